/*
 * Starts a small helper program as a real child process and checks what it receives, where its
 * output goes and how its end is reported. The helper's first argument picks what it does, and
 * whatever it prints lands in a log inside a temporary folder. Tests read that log only after Wait
 * has returned true, since a running child may still be writing to it. Start takes one command
 * line that is split into words, while StartArgv and StartWith take the words as a list.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "TempDir.h"
#include "TestFiles.h"
#include "platform/CommandLine.h"

using namespace platform;

namespace {

// Decodes the child's "<length>:<bytes>\n" lines.
std::vector<std::string> DecodeArgs(const std::string& text) {
    // The length comes first so that an argument may itself hold line breaks or colons. For
    // "3:a\nb\n" the colon is at 1, three bytes are taken, and pos becomes 1 + 1 + 3 + 1 = 6, the
    // end of the text.
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t colon = text.find(':', pos);
        // Text without a further colon ends the decoding; what was read so far is returned, and
        // the comparison in the test then fails.
        if (colon == std::string::npos)
            break;
        size_t len = std::stoul(text.substr(pos, colon - pos));
        out.push_back(text.substr(colon + 1, len));
        pos = colon + 1 + len + 1;
    }
    return out;
}

const std::string kChild = VC_TEST_CHILD;

}  // namespace

TEST(Process, TheChildGetsTheArgumentsExactlyAsSplit) {
    TempDir dir;
    const std::string log = dir / "tool.log";
    const std::vector<std::string> names = {
        "a\" -o \"/x", "trailing\\",           " blank ", "-o", "$(id) `id`",
        "line\nbreak", "\xE8\xA7\x86 \xD7\x95"};
    std::string args = " argv -sfm Video_Converter";
    for (const std::string& n : names)
        args += " " + QuoteArgument(n);
    ChildProcess child;
    ASSERT_TRUE(child.Start(kChild, args, log)) << child.ErrorText();
    ASSERT_TRUE(child.Wait(10000));
    EXPECT_EQ(child.ExitCode(), 0);
    std::vector<std::string> expected = SplitCommandLine(args);
    expected.erase(expected.begin());  // the mode word
    EXPECT_EQ(DecodeArgs(ReadWholeFile(log)), expected);
    // Both sides of the comparison above come from the same split, so a name broken in two by bad
    // quoting would match itself. The count catches that: "-sfm", "Video_Converter" and seven
    // names make 9.
    EXPECT_EQ(expected.size(), 2 + names.size());
}

TEST(Process, OutputGoesToTheLogAndTheExitCodeIsKept) {
    TempDir dir;
    const std::string log = dir / "tool.log";
    {
        // The inner scope closes the stream, so the old text is on disk before the child opens the
        // log.
        std::ofstream old(log);
        old << "left over from the last run, longer than the new output";
    }
    ChildProcess child;
    ASSERT_TRUE(child.Start(kChild, " exit 3", log));
    // The child may already have ended here; then Running may be false, and a Wait of 0 must
    // report the end at once.
    EXPECT_TRUE(child.Running() || child.Wait(0));
    ASSERT_TRUE(child.Wait(10000));
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.ExitCode(), 3);
    EXPECT_EQ(ReadWholeFile(log), "to stdout\nto stderr\n") << "truncated, both streams captured";

    // no log: output is discarded, the run still works
    ChildProcess quiet;
    ASSERT_TRUE(quiet.Start(kChild, " exit 0", ""));
    ASSERT_TRUE(quiet.Wait(10000));
    EXPECT_EQ(quiet.ExitCode(), 0);
}

TEST(Process, StdinIsEmptyAndNoDescriptorLeaks) {
    TempDir dir;
    // a descriptor of ours without close-on-exec must still not reach the tool
    int leaky = open((dir / "leak").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leaky, 0);
    ChildProcess a;
    ASSERT_TRUE(a.Start(kChild, " fds", dir / "fds.log"));
    ChildProcess b;
    ASSERT_TRUE(b.Start(kChild, " stdin", dir / "stdin.log"));
    ASSERT_TRUE(a.Wait(10000));
    ASSERT_TRUE(b.Wait(10000));
    // Our descriptor stays open until both children have ended, so it was there to be inherited at
    // each start.
    close(leaky);
    EXPECT_EQ(ReadWholeFile(dir / "fds.log"), "");
    EXPECT_EQ(ReadWholeFile(dir / "stdin.log"), "0\n");
}

TEST(Process, ExtraEnvironmentReplacesInheritedValues) {
    TempDir dir;
    // Set in our own environment first, so the child would print "inherited" if the extra entry
    // did not win.
    setenv("VC_TEST_VALUE", "inherited", 1);
    ChildProcess child;
    ASSERT_TRUE(child.StartArgv(kChild, {"env", "VC_TEST_VALUE"}, dir / "env.log",
                                {"VC_TEST_VALUE=given"}));
    ASSERT_TRUE(child.Wait(10000));
    unsetenv("VC_TEST_VALUE");
    EXPECT_EQ(ReadWholeFile(dir / "env.log"), "given\n");
}

TEST(Process, FailuresToStartAreReported) {
    TempDir dir;
    ChildProcess child;
    EXPECT_FALSE(child.Start(dir / "no-such-tool", " -sfm X", dir / "log"));
    EXPECT_FALSE(child.ErrorText().empty());
    EXPECT_FALSE(child.Running());

    // a file that is not executable
    const std::string notExe = dir / "plain.txt";
    // A newly created file gets no execute bit, and without one not even root can run it, despite
    // the valid script line.
    std::ofstream(notExe) << "#!/bin/sh\necho hi\n";
    EXPECT_FALSE(child.Start(notExe, "", ""));

    // a log path behind a symbolic link is not followed
    const std::string target = dir / "elsewhere";
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), (dir / "link.log").c_str()), 0);
    // Refusing to start and running without touching the target are both accepted. The wait lets a
    // started child finish, so a write through the link would show in the check below.
    if (child.Start(kChild, " exit 0", dir / "link.log"))
        child.Wait(10000);
    EXPECT_EQ(ReadWholeFile(target), "keep");
}

TEST(Process, WaitTimesOutAndAKilledChildReportsItsSignal) {
    ChildProcess child;
    ASSERT_TRUE(child.Start(kChild, " sleep 20000", ""));
    // A wait that times out leaves the child running and the object usable for Kill and another
    // Wait.
    EXPECT_FALSE(child.Wait(50));
    EXPECT_TRUE(child.Running());
    child.Kill(SIGKILL);
    ASSERT_TRUE(child.Wait(10000));
    // A death by signal is reported the way shells do it: SIGKILL is 9, so the code is 137.
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
}

// A child started to end with its starter is forked rather than spawned: it must get all that
// a spawned one gets, and the options work alike in both ways.
TEST(Process, BothWaysOfStartingGiveTheChildTheSameStart) {
    TempDir dir;
    const std::vector<std::string> names = {"a\" -o \"/x", "trailing\\", "line\nbreak", "-o"};
    const std::string work = dir / "w\xC3\xBCrk folder";
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    int leaky = open((dir / "leak").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leaky, 0);
    setenv("VC_TEST_VALUE", "inherited", 1);
    for (const bool forked : {false, true}) {
        SCOPED_TRACE(forked ? "forked" : "spawned");
        struct Case {
            std::vector<std::string> args;
            ChildOptions options;
            std::string output;
        };
        std::string argvOutput;
        // Expected text in the helper's own format: "-o" becomes "2:-o" and a line feed.
        for (const std::string& n : names)
            argvOutput += std::to_string(n.size()) + ":" + n + "\n";
        std::vector<std::string> argvArgs = {"argv"};
        argvArgs.insert(argvArgs.end(), names.begin(), names.end());
        // The options are filled by position: extra environment, work folder, endsWithStarter. The
        // last is overwritten in the loop, so each case runs in both ways.
        std::vector<Case> cases = {
            {argvArgs, {}, argvOutput},
            {{"stdin"}, {}, "0\n"},
            {{"fds"}, {}, ""},
            {{"env", "VC_TEST_VALUE"}, {{"VC_TEST_VALUE=given"}, "", false}, "given\n"},
            {{"cwd"}, {{}, work, false}, work + "\n"},
        };
        for (Case& c : cases) {
            c.options.endsWithStarter = forked;
            const std::string log = dir / "child.log";
            // Refilled for each case: "fds" expects an empty log, which proves something only if
            // the file held text before the start.
            std::ofstream(log) << "left over from the last run, longer than the new output";
            ChildProcess child;
            ASSERT_TRUE(child.StartWith(kChild, c.args, log, c.options)) << child.ErrorText();
            ASSERT_TRUE(child.Wait(10000));
            EXPECT_EQ(child.ExitCode(), 0) << c.args[0];
            EXPECT_EQ(ReadWholeFile(log), c.output) << c.args[0];
        }
        ChildProcess failing;
        ChildOptions options;
        options.endsWithStarter = forked;
        ASSERT_TRUE(failing.StartWith(kChild, {"exit", "3"}, "", options));
        ASSERT_TRUE(failing.Wait(10000));
        EXPECT_EQ(failing.ExitCode(), 3);

        // Not started: a missing executable (the system's reason alone), a folder that is not
        // there to start in.
        ChildProcess missing;
        EXPECT_FALSE(missing.StartWith(dir / "no-such-tool", {}, "", options));
        // In the forked way the exec fails inside the new process, so its reason has to get back
        // to the starter to be reported here.
        EXPECT_EQ(missing.ErrorText(), "No such file or directory");
        EXPECT_FALSE(missing.Running());
        options.workDir = dir / "no-such-folder";
        EXPECT_FALSE(missing.StartWith(kChild, {"cwd"}, "", options));
        EXPECT_FALSE(missing.ErrorText().empty());
    }
    unsetenv("VC_TEST_VALUE");
    close(leaky);
}

// A tool's own child must not outlive the tool: one started to end with its starter is killed
// by the kernel when the starting thread ends; an ordinary child lives on.
TEST(Process, AChildThatEndsWithItsStarterDiesWithTheStartingThread) {
    for (const bool endsWithStarter : {true, false}) {
        SCOPED_TRACE(endsWithStarter ? "ends with its starter" : "ordinary");
        ChildProcess child;
        bool started = false;
        // The child object lives outside the thread and outlasts it; started is read only after
        // the join, so the two threads never touch it at once.
        std::thread starter([&] {
            ChildOptions options;
            options.endsWithStarter = endsWithStarter;
            started = child.StartWith(kChild, {"sleep", "20000"}, "", options);
        });
        // Joining makes sure the starting thread has ended while the test process itself lives on,
        // which is the event under test.
        starter.join();
        ASSERT_TRUE(started) << child.ErrorText();
        if (endsWithStarter) {
            ASSERT_TRUE(child.Wait(10000));
            EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
        } else {
            // Time enough for a wrongly sent kill to show; afterwards the child is killed here so
            // that it does not sleep on beyond the test.
            EXPECT_FALSE(child.Wait(300));
            child.Kill(SIGKILL);
            ASSERT_TRUE(child.Wait(10000));
        }
    }
}
