// How a tool runs a child of its own: the lines of its output as it runs, how it ended, a stop
// that ends it, and a child that cannot start.
#include "protocol/ChildRunner.h"

#include <gtest/gtest.h>
#include <csignal>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestFiles.h"

namespace {

struct ChildRun {
    ChildRunResult result;
    std::vector<std::string> lines;
};

ChildRun RunShell(const std::string& script, const std::string& log,
                  const std::function<bool(const std::vector<std::string>&)>& stop = {},
                  const std::vector<std::string>& env = {}, const std::string& workDir = "") {
    ChildRun run;
    run.result = RunChildFollowingOutput(
        "/bin/sh", {"-c", script}, env, log,
        [&](const std::string& line) { run.lines.push_back(line); },
        [&]() { return stop && stop(run.lines); }, 20, workDir);
    return run;
}

}  // namespace

TEST(ChildRunner, LinesEndAtEitherBreakAndTheLastNeedsNone) {
    TempDir dir;
    struct Case {
        const char* script;
        std::vector<std::string> lines;
        int exitCode;
    };
    const std::vector<Case> cases = {
        // progress rewritten with "\r", empty lines dropped, a last line without a break
        {"printf 'one\\rtwo\\n\\nthree'", {"one", "two", "three"}, 0},
        // standard error reaches the log too; the exit status is kept
        {"echo out; echo err >&2; exit 4", {"out", "err"}, 4},
        {"kill -9 $$", {}, 128 + SIGKILL},
    };
    for (const Case& c : cases) {
        const ChildRun run = RunShell(c.script, dir / "child.log");
        EXPECT_EQ(run.result.outcome, ChildRunResult::Finished) << c.script;
        EXPECT_EQ(run.result.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(run.lines, c.lines) << c.script;
    }
}

TEST(ChildRunner, TheChildGetsItsEnvironmentAndFolder) {
    TempDir dir;
    const std::string work = dir / "w\xC3\xB6rk";
    ASSERT_EQ(Shell("mkdir " + ShellQuote(work)), 0);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const ChildRun run =
        RunShell("echo \"$LC_ALL\"; pwd", dir / "child.log", {}, {"LC_ALL=C"}, work);
    unsetenv("LC_ALL");
    EXPECT_EQ(run.lines, (std::vector<std::string>{"C", work}));
}

TEST(ChildRunner, AStopEndsTheChildAndAStopBeforeTheStartStartsNothing) {
    TempDir dir;
    const auto once = [](const std::vector<std::string>& lines) { return !lines.empty(); };
    // SIGTERM ends the child, and what it wrote before is still handed out; one that ignores
    // SIGTERM is killed two seconds later. Either way it is gone when the run returns.
    for (const char* script :
         {"echo $$; exec sleep 30", "trap '' TERM; echo $$; while :; do sleep 0.05; done"}) {
        const ChildRun stopped = RunShell(script, dir / "child.log", once);
        EXPECT_EQ(stopped.result.outcome, ChildRunResult::Stopped) << script;
        ASSERT_EQ(stopped.lines.size(), 1u) << script;
        EXPECT_NE(kill(std::stoi(stopped.lines[0]), 0), 0) << script << ": still running";
    }

    const ChildRun early = RunShell("echo never", dir / "early.log",
                                    [](const std::vector<std::string>&) { return true; });
    EXPECT_EQ(early.result.outcome, ChildRunResult::Stopped);
    EXPECT_FALSE(Exists(dir / "early.log"));
}

TEST(ChildRunner, AChildThatCannotStartNamesItselfAndTheReason) {
    TempDir dir;
    const ChildRunResult r = RunChildFollowingOutput(
        dir / "no-such-tool", {}, {}, dir / "child.log", [](const std::string&) {},
        []() { return false; });
    EXPECT_EQ(r.outcome, ChildRunResult::NotStarted);
    EXPECT_EQ(r.error, "cannot start " + (dir / "no-such-tool") + ": No such file or directory");
}
