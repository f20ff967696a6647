// Several copies of the program of one user at once, and copies that end badly: two windows
// in two desktop sessions (two runtime folders), command-line runs beside them and beside each
// other, runs killed with SIGKILL, windows ended by signals, a runtime folder another user
// took, product names that are not plain words. With the real program, CLI and tools.
//
// The tests run in a mount namespace of their own with a private /dev/shm, so that they see
// (and clean up) only the shared blocks of the copies they start.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "ReliabilityEnv.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "ui/main/SourceListFile.h"

namespace {

// The program's shared blocks in this test's /dev/shm.
std::vector<std::string> Blocks() {
    std::vector<std::string> blocks;
    for (const std::string& n : ListFolder("/dev/shm"))
        if (n.rfind("videoconverter.", 0) == 0)
            blocks.push_back(n);
    return blocks;
}

bool IsSocket(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The tools' message sockets in a folder and its sub-folders, as paths (not the window's
// hand-over socket "open-...", which goes and comes with the window's lock).
std::vector<std::string> Sockets(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& n : ListFolder(folder)) {
        const std::string path = folder + "/" + n;
        if (IsSocket(path) && n.rfind("open-", 0) != 0)
            found.push_back(path);
        if (platform::IsFolder(path) && !IsSocket(path)) {
            for (const std::string& s : Sockets(path))
                found.push_back(s);
        }
    }
    return found;
}

// Polls until what() holds; false when it still does not after a long while (a copy that
// never got there). Not a measure of speed: the bound only keeps a broken run from hanging.
template <typename F>
bool WaitFor(F what) {
    for (int i = 0; i < 1200; ++i) {
        if (what())
            return true;
        usleep(100 * 1000);
    }
    return false;
}

class Copies : public ::testing::Test {
protected:
    static std::string suite_;
    static std::string program_;

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vc-copies-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suite_ = std::string(pattern) + "/";
        program_ = suite_ + "program/";
        ASSERT_EQ(mkdir(program_.c_str(), 0755), 0);
        // The program finds its folder through its own executable: the two programs are
        // copied (their settings are written beside them), the rest of the folder is linked.
        const std::string real = VC_TEST_PROGRAM_DIR;
        for (const std::string& name : ListFolder(real)) {
            const std::string from = real + name, to = program_ + name;
            if (name == "videoconverter" || name == "videoconverter-cli") {
                std::ofstream(to, std::ios::binary) << ReadWholeFile(from);
                ASSERT_EQ(chmod(to.c_str(), 0755), 0);
            } else if (name != "app.ini" && name != "savedata.dll") {
                ASSERT_EQ(symlink(from.c_str(), to.c_str()), 0) << name;
            }
        }
        ASSERT_TRUE(MakeClip(CodedClip(3, "mpeg4", "mp3"), suite_ + "a.avi"));
        ASSERT_TRUE(MakeClip(CodedClip(60, "mpeg4", "mp3", "640x480"), suite_ + "long.avi"));
    }
    static void TearDownTestSuite() { platform::RemoveTree(suite_); }

    void SetUp() override {
        std::string why;
        if (!reliability::PrivateMounts(&why) || !reliability::MountTmpfs("/dev/shm", "8m", &why))
            GTEST_SKIP() << why;
        chmod("/dev/shm", 01777);
        char pattern[] = "/tmp/vc-copies-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = std::string(pattern) + "/";
        SetProductName("Video Converter");
        std::remove((program_ + "savedata.dll").c_str());
        std::remove((program_ + "sourcelist.json").c_str());
    }
    void TearDown() override {
        for (auto& c : running_) {
            if (c->Running()) {
                c->Kill(SIGKILL);
                c->Wait(10000);
            }
        }
        if (!tmp_.empty())
            platform::RemoveTree(tmp_);
    }

    void SetProductName(const std::string& name) {
        std::remove((program_ + "app.ini").c_str());
        std::ofstream(program_ + "app.ini") << "[main]\nAppName=" << name << "\n";
    }
    // The environment of a desktop session: its own runtime folder (empty: none set at all).
    std::vector<std::string> Session(const std::string& runtime) {
        if (!runtime.empty())
            mkdir(runtime.c_str(), 0700);
        return {"VC_RUNTIME_DIR=" + runtime,
                "XDG_RUNTIME_DIR=",
                "TMPDIR=" + tmp_,
                "HOME=" + tmp_,
                "XDG_CONFIG_HOME=" + tmp_ + "config",
                "XDG_CACHE_HOME=" + tmp_ + "cache",
                "QT_QPA_PLATFORM=offscreen"};
    }
    platform::ChildProcess& Start(const std::string& exe, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env, const std::string& log) {
        running_.push_back(std::make_unique<platform::ChildProcess>());
        platform::ChildProcess& c = *running_.back();
        EXPECT_TRUE(c.StartArgv(program_ + exe, args, tmp_ + log, env)) << c.ErrorText();
        return c;
    }
    // A window, once it listens for its tools (its socket is in the runtime folder).
    platform::ChildProcess& Window(const std::string& runtime, const std::string& log) {
        platform::ChildProcess& w = Start("videoconverter", {}, Session(runtime), log);
        const std::string suffix = "-" + std::to_string(w.Pid());
        EXPECT_TRUE(WaitFor([&] {
            for (const std::string& s : Sockets(runtime))
                if (s.size() > suffix.size() &&
                    s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
                    return true;
            return !w.Running();
        }));
        EXPECT_TRUE(w.Running()) << ReadWholeFile(tmp_ + log);
        return w;
    }
    int Finish(platform::ChildProcess& c) {
        while (!c.Wait(100)) {
        }
        return c.ExitCode();
    }
    std::vector<std::string> Convert(const std::string& profile, const std::string& out,
                                     const std::vector<std::string>& inputs) {
        std::vector<std::string> args = {"-p", profile, "-o", out};
        args.insert(args.end(), inputs.begin(), inputs.end());
        return args;
    }

    std::string tmp_;
    std::vector<std::unique_ptr<platform::ChildProcess>> running_;
};
std::string Copies::suite_;
std::string Copies::program_;

// Two desktop sessions of one user (two runtime folders) each run a window, and command-line
// runs convert beside them and beside each other: every copy has a block and a socket of its
// own, every run converts, and no copy's end takes anything from another.
TEST_F(Copies, WindowsOfTwoSessionsAndCommandLineRunsAtOnce) {
    const std::string rtA = tmp_ + "session-a", rtB = tmp_ + "session-b";
    platform::ChildProcess& a = Window(rtA, "window-a.log");
    platform::ChildProcess& b = Window(rtB, "window-b.log");
    ASSERT_TRUE(a.Running() && b.Running());
    EXPECT_EQ(Blocks().size(), 2u) << "a block for each window";

    // Two command-line runs at once, one in each session.
    platform::ChildProcess& c1 =
        Start("videoconverter-cli", Convert("generic-mpeg1", tmp_ + "out1", {suite_ + "a.avi"}),
              Session(rtA), "cli-1.log");
    platform::ChildProcess& c2 =
        Start("videoconverter-cli", Convert("generic-mpeg1", tmp_ + "out2", {suite_ + "a.avi"}),
              Session(rtA), "cli-2.log");
    platform::ChildProcess& c3 =
        Start("videoconverter-cli", Convert("generic-mpeg1", tmp_ + "out3", {suite_ + "a.avi"}),
              Session(rtB), "cli-3.log");
    EXPECT_EQ(Finish(c1), 0) << ReadWholeFile(tmp_ + "cli-1.log");
    EXPECT_EQ(Finish(c2), 0) << ReadWholeFile(tmp_ + "cli-2.log");
    EXPECT_EQ(Finish(c3), 0) << ReadWholeFile(tmp_ + "cli-3.log");
    for (const char* out : {"out1/a.mpg", "out2/a.mpg", "out3/a.mpg"})
        EXPECT_NEAR(ProbeDuration(tmp_ + out, tmp_ + "ffprobe.log"), 3.0, 0.5) << out;

    // The runs took their own blocks and sockets with them and left the windows' alone.
    EXPECT_EQ(Blocks().size(), 2u);
    EXPECT_EQ(Sockets(rtA).size(), 1u);
    EXPECT_EQ(Sockets(rtB).size(), 1u);

    // The first window ends (as the desktop does at log-out): the other keeps its block.
    a.Kill(SIGTERM);
    EXPECT_EQ(Finish(a), 0) << ReadWholeFile(tmp_ + "window-a.log");
    EXPECT_EQ(Blocks().size(), 1u);
    EXPECT_TRUE(Sockets(rtA).empty());
    EXPECT_EQ(Sockets(rtB).size(), 1u);
    // A run in the second session still converts while that window lives.
    platform::ChildProcess& c4 =
        Start("videoconverter-cli", Convert("generic-mpeg1", tmp_ + "out4", {suite_ + "a.avi"}),
              Session(rtB), "cli-4.log");
    EXPECT_EQ(Finish(c4), 0) << ReadWholeFile(tmp_ + "cli-4.log");
    b.Kill(SIGTERM);
    EXPECT_EQ(Finish(b), 0);
    EXPECT_TRUE(Blocks().empty());
    EXPECT_TRUE(Sockets(rtB).empty());
}

// SIGTERM, SIGINT and SIGHUP end a window as Exit does: settings saved, block and socket gone.
TEST_F(Copies, WindowEndsCleanlyOnSignals) {
    const std::string rt = tmp_ + "session";
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::remove((program_ + "savedata.dll").c_str());
        platform::ChildProcess& w = Window(rt, "window.log");
        ASSERT_TRUE(w.Running());
        w.Kill(sig);
        EXPECT_EQ(Finish(w), 0) << ReadWholeFile(tmp_ + "window.log");
        EXPECT_TRUE(Exists(program_ + "savedata.dll")) << "the choices are saved";
        EXPECT_TRUE(Blocks().empty());
        EXPECT_TRUE(Sockets(rt).empty());
    }
}

// Milliseconds from a signal to the window's end (-1: still running after a minute).
int MillisecondsToEnd(platform::ChildProcess& w, int sig) {
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    w.Kill(sig);
    if (!w.Wait(60000))
        return -1;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 +
                            (now.tv_nsec - start.tv_nsec) / 1000000);
}

// A signal ends the window whatever it is doing. The faults: while it added 60 files it went on
// probing them all (13 s); a hand-over of many missing files opened one box per file and the
// signal closed them one by one (minutes), so the desktop's SIGKILL at log-out took the saved
// choices with it. The bound below is not a speed figure: it tells an end from a hang.
TEST_F(Copies, WindowEndsOnSignalsWhileAddingAndUnderAHandOverFlood) {
    const int kEndsWithinMs = 5000;
    const std::string rt = tmp_ + "session";
    std::vector<std::string> clips;
    for (int i = 0; i < 60; ++i) {
        clips.push_back(tmp_ + "clip" + std::to_string(i) + ".avi");
        ASSERT_EQ(symlink((suite_ + "a.avi").c_str(), clips.back().c_str()), 0);
    }
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::remove((program_ + "savedata.dll").c_str());
        platform::ChildProcess& w = Start("videoconverter", clips, Session(rt), "adding.log");
        // Its tools' socket is there once the window is made; the adding starts once it shows.
        ASSERT_TRUE(WaitFor([&] { return Sockets(rt).size() == 1 || !w.Running(); }));
        usleep(1500 * 1000);
        ASSERT_TRUE(w.Running()) << ReadWholeFile(tmp_ + "adding.log");
        const int ms = MillisecondsToEnd(w, sig);
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, kEndsWithinMs) << "the window went on adding";
        EXPECT_EQ(w.ExitCode(), 0) << ReadWholeFile(tmp_ + "adding.log");
        EXPECT_TRUE(Exists(program_ + "savedata.dll")) << "the choices are saved";
        EXPECT_TRUE(Blocks().empty());
        EXPECT_TRUE(Sockets(rt).empty());
    }

    // A later start hands 2,000 files that do not exist to the window.
    std::remove((program_ + "savedata.dll").c_str());
    platform::ChildProcess& w = Window(rt, "flood.log");
    std::vector<std::string> missing;
    for (int i = 0; i < 2000; ++i)
        missing.push_back(tmp_ + "gone/missing-" + std::to_string(i) + ".avi");
    platform::ChildProcess& second = Start("videoconverter", missing, Session(rt), "second.log");
    EXPECT_EQ(Finish(second), 0) << ReadWholeFile(tmp_ + "second.log");
    usleep(2000 * 1000);  // the window refuses them and has its box open
    ASSERT_TRUE(w.Running()) << ReadWholeFile(tmp_ + "flood.log");
    const int ms = MillisecondsToEnd(w, SIGTERM);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, kEndsWithinMs) << "the boxes were closed one at a time";
    EXPECT_EQ(w.ExitCode(), 0) << ReadWholeFile(tmp_ + "flood.log");
    EXPECT_TRUE(Exists(program_ + "savedata.dll")) << "the choices are saved";
    EXPECT_TRUE(Blocks().empty());
    EXPECT_TRUE(Sockets(rt).empty());
}

// Copies killed with SIGKILL leave their run folder, socket and block; the next start of
// either program removes them, and nothing of a copy that still runs.
TEST_F(Copies, LeftoversOfKilledCopiesGoAtTheNextStart) {
    const std::string rt = tmp_ + "session";
    // A window and a command-line run in the middle of a conversion, both killed.
    platform::ChildProcess& killed = Window(rt, "killed.log");
    platform::ChildProcess& cli =
        Start("videoconverter-cli", Convert("generic-mpeg1", tmp_ + "out", {suite_ + "long.avi"}),
              Session(rt), "cli.log");
    const std::string runFolder = rt + "/cli-" + std::to_string(cli.Pid());
    ASSERT_TRUE(WaitFor([&] { return !Sockets(runFolder).empty() && Blocks().size() == 2; }))
        << ReadWholeFile(tmp_ + "cli.log");
    cli.Kill(SIGKILL);
    Finish(cli);
    killed.Kill(SIGKILL);
    Finish(killed);
    ASSERT_TRUE(platform::IsFolder(runFolder));
    ASSERT_EQ(Blocks().size(), 2u);
    ASSERT_EQ(Sockets(rt).size(), 2u);

    // A window of another session runs on through all of it.
    const std::string other = tmp_ + "other-session";
    platform::ChildProcess& living = Window(other, "living.log");

    // The next window of the first session clears what the killed ones left.
    platform::ChildProcess& next = Window(rt, "next.log");
    ASSERT_TRUE(next.Running()) << "a lock of a killed copy does not count as running";
    EXPECT_FALSE(Exists(runFolder));
    EXPECT_EQ(Sockets(rt).size(), 1u) << "only the new window's";
    EXPECT_EQ(Blocks().size(), 2u) << "the new window's and the living one's";
    EXPECT_EQ(Sockets(other).size(), 1u);
    for (platform::ChildProcess* w : {&next, &living}) {
        w->Kill(SIGTERM);
        EXPECT_EQ(Finish(*w), 0);
    }
    EXPECT_TRUE(Blocks().empty());

    // The same for the command line: a killed run's leftovers go with the next run.
    platform::ChildProcess& again =
        Start("videoconverter-cli", Convert("generic-mpeg1", tmp_ + "out2", {suite_ + "long.avi"}),
              Session(rt), "cli2.log");
    const std::string again_folder = rt + "/cli-" + std::to_string(again.Pid());
    ASSERT_TRUE(WaitFor([&] { return !Sockets(again_folder).empty(); }));
    again.Kill(SIGKILL);
    Finish(again);
    platform::ChildProcess& list =
        Start("videoconverter-cli", {"--list-profiles"}, Session(rt), "list.log");
    EXPECT_EQ(Finish(list), 0);
    EXPECT_FALSE(Exists(again_folder));
    EXPECT_TRUE(Blocks().empty());
    EXPECT_EQ(ListFolder(rt), std::vector<std::string>{"Video Converter.lock"});
}

// Another local user took the usual runtime folder (and the window's block name) first: both
// programs go on in a fresh folder of their own and leave the other user's things alone.
TEST_F(Copies, RuntimeFolderAndBlockNameTakenByAnotherUser) {
    const std::string taken = tmp_ + "videoconverter-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(taken.c_str(), 0777), 0);
    ASSERT_EQ(chmod(taken.c_str(), 0777), 0);
    ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
    const std::string planted =
        "/dev/shm/videoconverter.Video_Converter." + std::to_string(geteuid());
    std::ofstream(planted) << std::string(1912, 'x');
    ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);

    platform::ChildProcess& cli =
        Start("videoconverter-cli", Convert("generic-mpeg1", tmp_ + "out", {suite_ + "a.avi"}),
              Session(""), "cli.log");
    EXPECT_EQ(Finish(cli), 0) << ReadWholeFile(tmp_ + "cli.log");
    EXPECT_NEAR(ProbeDuration(tmp_ + "out/a.mpg", tmp_ + "ffprobe.log"), 3.0, 0.5);

    platform::ChildProcess& w = Start("videoconverter", {}, Session(""), "window.log");
    std::string fresh;
    ASSERT_TRUE(WaitFor([&] {
        for (const std::string& n : ListFolder(tmp_))
            if (n.rfind("videoconverter-fresh-", 0) == 0 && !Sockets(tmp_ + n).empty())
                fresh = tmp_ + n;
        return !fresh.empty() || !w.Running();
    }));
    ASSERT_TRUE(w.Running()) << ReadWholeFile(tmp_ + "window.log");
    EXPECT_EQ(Blocks().size(), 2u) << "the planted one and the window's own";
    w.Kill(SIGTERM);
    EXPECT_EQ(Finish(w), 0);
    for (const std::string& n : ListFolder(tmp_))
        EXPECT_NE(n.rfind("videoconverter-fresh-", 0), 0u) << "each copy removes its own: " << n;

    EXPECT_TRUE(ListFolder(taken).empty()) << "nothing written into the other user's folder";
    struct stat st;
    ASSERT_EQ(lstat(taken.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(ReadWholeFile(planted), std::string(1912, 'x'));
}

// Product names that are not plain words reach every tool as one -sfm argument: conversion,
// joining and both disc images go through.
TEST_F(Copies, ProductNamesWithQuotesTabsAndFullLength) {
    const std::vector<std::string> names = {"Say \"Hi\"\tto \\\"the\\ Tools\\",
                                            std::string(255, 'n')};
    const std::string rt = tmp_ + "session";
    int n = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        SetProductName(name);
        struct Case {
            std::vector<std::string> args;
            std::string folder;
            std::vector<std::string> files;
        };
        const std::string out = tmp_ + "out" + std::to_string(n++);
        const std::vector<Case> cases = {
            {Convert("generic-mpeg1", out + "c", {suite_ + "a.avi"}), out + "c", {"a.mpg"}},
            {{"--join", "-p", "generic-mpeg1", "-o", out + "j", suite_ + "a.avi", suite_ + "a.avi"},
             out + "j",
             {"a.mpg"}},
            {{"-p", "disc-vcdimg", "--disc-label", "L", "-o", out + "v", suite_ + "a.avi"},
             out + "v/L",
             {"VideoCD.bin", "VideoCD.cue"}},
            {{"-p", "disc-dvdimg", "--disc-label", "L", "-o", out + "d", suite_ + "a.avi"},
             out + "d/L",
             {"AUDIO_TS", "VIDEO_TS"}},
        };
        for (const Case& c : cases) {
            platform::ChildProcess& cli =
                Start("videoconverter-cli", c.args, Session(rt), "cli.log");
            EXPECT_EQ(Finish(cli), 0) << c.folder << "\n" << ReadWholeFile(tmp_ + "cli.log");
            EXPECT_EQ(ListFolder(c.folder), c.files) << c.folder;
        }
        platform::ChildProcess& w = Window(rt, "window.log");
        EXPECT_TRUE(w.Running());
        w.Kill(SIGTERM);
        EXPECT_EQ(Finish(w), 0);
        EXPECT_TRUE(Blocks().empty());
    }
}

}  // namespace

// --- the window's list across kills --------------------------------------------------------

namespace {

// The profile's index as the command line lists it ("N<tab>name<tab>short name<tab>ext").
int ProfileIndex(const std::string& program, const std::string& shortName,
                 const std::string& scratch) {
    const std::string log = scratch + "profiles.txt";
    RunProgram(program + "videoconverter-cli", {"--list-profiles"}, {log});
    std::istringstream lines(ReadWholeFile(log));
    for (std::string line; std::getline(lines, line);)
        if (line.find("\t" + shortName + "\t") != std::string::npos)
            return std::atoi(line.c_str());
    return -1;
}

CSavedList ReadList(const std::string& path) {
    CSavedList list;
    std::string why;
    EXPECT_EQ(ReadSourceList(path, list, &why), ListReadResult::Read) << why;
    return list;
}

bool Finished(const CSavedRow& row) {
    return row.result != 0;
}

}  // namespace

// SIGTERM, SIGINT and SIGHUP while a batch runs: the window stops it and ends within two
// seconds, with the choices saved and the list as it stood (the stopped row still ticked, and
// the run marked as not ended, so that the next start offers the list back).
TEST_F(Copies, WindowEndsWithinTwoSecondsOfASignalInTheMiddleOfABatchAndKeepsItsList) {
    const int kEndsWithinMs = 2000;
    const std::string rt = tmp_ + "session";
    const std::string list = program_ + "sourcelist.json";
    const int mpeg1 = ProfileIndex(program_, "generic-mpeg1", tmp_);
    ASSERT_GE(mpeg1, 0);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::remove(list.c_str());
        std::ofstream(program_ + "savedata.dll")
            << "[main]\nOutputFolder=" << tmp_ << "out/\nOutputFormat=" << mpeg1 << "\n";
        std::vector<std::string> env = Session(rt);
        env.push_back("VC_CONVERT_AT_START=1");
        platform::ChildProcess& w =
            Start("videoconverter", {suite_ + "a.avi", suite_ + "long.avi"}, env, "batch.log");
        // The second row's conversion runs (the first, three seconds long, is done by then).
        ASSERT_TRUE(WaitFor([&] {
            CSavedList now;
            std::string why;
            return !w.Running() || (ReadSourceList(list, now, &why) == ListReadResult::Read &&
                                    now.rows.size() == 2 && Finished(now.rows[0]) &&
                                    !reliability::ChildrenNamed("venc", w.Pid()).empty());
        }));
        ASSERT_TRUE(w.Running()) << ReadWholeFile(tmp_ + "batch.log");
        usleep(300 * 1000);
        const int ms = MillisecondsToEnd(w, sig);
        std::printf("%s in a batch: the window ended after %d ms\n", strsignal(sig), ms);
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, kEndsWithinMs);
        EXPECT_EQ(w.ExitCode(), 0) << ReadWholeFile(tmp_ + "batch.log");
        const CSavedList saved = ReadList(list);
        EXPECT_FALSE(saved.clean) << "a batch cut short is offered back";
        ASSERT_EQ(saved.rows.size(), 2u);
        EXPECT_EQ(saved.rows[0].statusKey, "Status OK");
        EXPECT_FALSE(saved.rows[0].checked);
        EXPECT_EQ(saved.rows[1].statusKey, "Status Abortive");
        EXPECT_TRUE(saved.rows[1].checked) << "not done: converted at the next Convert";
        EXPECT_NE(ReadWholeFile(program_ + "savedata.dll").find("KeepList=0"), std::string::npos)
            << "the choices are saved";
    }
}

// A batch of 30 short files in the window, during which its encoder is ended from outside at
// random moments (SIGTERM and SIGKILL) and the window itself is killed (SIGKILL) and started
// again twice. At the end every row has a true status (done, or failed as ended from outside,
// none stuck at a percentage), every done row's file is there, and the list kept its order.
TEST_F(Copies, SoakOfKilledEncodersAndAKilledWindow) {
    const unsigned seed = static_cast<unsigned>(time(nullptr));
    std::printf("soak seed %u\n", seed);
    std::fflush(stdout);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };

    const std::string rt = tmp_ + "session";
    const std::string list = program_ + "sourcelist.json";
    const std::string out = tmp_ + "out/";
    const int mpeg1 = ProfileIndex(program_, "generic-mpeg1", tmp_);
    ASSERT_GE(mpeg1, 0);
    const std::string clip = tmp_ + "one.avi";
    ASSERT_TRUE(MakeClip(CodedClip(1, "mpeg4", "mp3", "160x120"), clip));
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i) {
        paths.push_back(tmp_ + "clip " + std::to_string(100 + i) + ".avi");
        ASSERT_EQ(symlink(clip.c_str(), paths.back().c_str()), 0);
    }
    // The list comes back without a question (the question itself: tests/ui). Two rows at
    // once: encoders are killed beside a running one, and the batch still lasts long enough
    // for the window to be killed twice (Auto would run a row per core).
    std::ofstream(program_ + "savedata.dll")
        << "[main]\nOutputFolder=" << out << "\nOutputFormat=" << mpeg1
        << "\nKeepList=1\nConversionsAtOnce=2\n";
    std::vector<std::string> env = Session(rt);
    env.push_back("VC_CONVERT_AT_START=1");

    auto readNow = [&](CSavedList& now) {
        std::string why;
        return ReadSourceList(list, now, &why) == ListReadResult::Read;
    };
    auto doneCount = [](const CSavedList& l) {
        int n = 0;
        for (const CSavedRow& r : l.rows)
            n += Finished(r);
        return n;
    };

    platform::ChildProcess* w = &Start("videoconverter", paths, env, "soak-0.log");
    int windowKills = 0, encoderKills = 0;
    // The window is killed once a few rows are done, and again some rows later.
    int nextWindowKill = between(3, 10);
    CSavedList now;
    for (int round = 0; round < 2000; ++round) {
        usleep(static_cast<useconds_t>(between(100, 600)) * 1000);
        ASSERT_TRUE(w->Running()) << ReadWholeFile(tmp_ + "soak-" + std::to_string(windowKills) +
                                                   ".log");
        if (!readNow(now) || now.rows.size() != paths.size())
            continue;  // still adding
        const int done = doneCount(now);
        if (done == static_cast<int>(paths.size()) && now.batch.empty())
            break;
        // Rows are left for the batch that the next start runs.
        // On a fast machine several rows can end between two looks: the second kill comes
        // due early enough that it cannot be passed by.
        if (windowKills < 2 && done >= nextWindowKill &&
            done <= static_cast<int>(paths.size()) - 2) {
            const CSavedList before = now;
            w->Kill(SIGKILL);
            ASSERT_TRUE(w->Wait(10000));
            ++windowKills;
            std::printf("soak: window killed with %d rows done\n", done);
            nextWindowKill = std::min(done + between(3, 8), static_cast<int>(paths.size()) - 12);
            // The file the killed window left is whole, and the next start takes it up.
            const CSavedList left = ReadList(list);
            ASSERT_EQ(left.rows.size(), paths.size());
            EXPECT_FALSE(left.clean);
            w = &Start("videoconverter", {}, env, "soak-" + std::to_string(windowKills) + ".log");
            CSavedList restored;
            // Back and converting again.
            ASSERT_TRUE(WaitFor([&] {
                return !w->Running() ||
                       (readNow(restored) && restored.rows.size() == paths.size() &&
                        restored.batch == "plain");
            }));
            for (size_t i = 0; i < paths.size(); ++i) {
                EXPECT_EQ(restored.rows[i].item.path, paths[i]) << "the order of the list";
                // A row done before the kill is never converted again.
                if (before.rows[i].result == 1) {
                    EXPECT_EQ(restored.rows[i].result, 1) << paths[i];
                    EXPECT_FALSE(restored.rows[i].checked) << paths[i];
                }
                if (!Finished(before.rows[i])) {
                    EXPECT_TRUE(restored.rows[i].checked || Finished(restored.rows[i]))
                        << paths[i] << ": not done, so still ticked";
                }
            }
            continue;
        }
        if (between(0, 2) == 0) {
            for (int venc : reliability::ChildrenNamed("venc", w->Pid())) {
                kill(venc, between(0, 1) ? SIGTERM : SIGKILL);
                ++encoderKills;
            }
        }
    }
    std::printf("soak: %d encoder kills, %d window kills\n", encoderKills, windowKills);
    EXPECT_EQ(windowKills, 2);
    ASSERT_TRUE(readNow(now));
    ASSERT_EQ(doneCount(now), static_cast<int>(paths.size())) << "every row has its status";
    // The end message is open; the desktop's log-out ends the window.
    EXPECT_GE(MillisecondsToEnd(*w, SIGTERM), 0);
    EXPECT_EQ(w->ExitCode(), 0);

    const CSavedList last = ReadList(list);
    EXPECT_TRUE(last.clean);
    ASSERT_EQ(last.rows.size(), paths.size());
    int converted = 0, ended = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const CSavedRow& row = last.rows[i];
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(row.item.path, paths[i]);
        EXPECT_FALSE(row.checked) << "every row had its run";
        EXPECT_TRUE(row.statusText.empty()) << "no row left at " << row.statusText;
        if (row.result == 1) {
            ++converted;
            EXPECT_EQ(row.statusKey, "Status OK");
            const std::string file = out + "clip " + std::to_string(100 + i) + ".mpg";
            EXPECT_NEAR(ProbeDuration(file, tmp_ + "ffprobe.log"), 1.0, 0.5)
                << "the converted file";
        } else {
            ++ended;
            EXPECT_EQ(row.result, 2);
            EXPECT_EQ(row.statusKey, "Status Fail");
            EXPECT_EQ(row.code, "killed") << row.reason;
            EXPECT_FALSE(row.reason.empty());
        }
    }
    std::printf("soak: %d converted, %d ended from outside\n", converted, ended);
    EXPECT_GT(converted, 0);
}

// Two starts at once: the second hands its files to the first and never writes the list, so
// the list is the first window's, with the handed-over files after its own, in the order given.
TEST_F(Copies, OnlyTheWindowThatHoldsTheLockKeepsTheList) {
    const std::string rt = tmp_ + "session";
    const std::string list = program_ + "sourcelist.json";
    const std::string b = tmp_ + "b.avi", c = tmp_ + "c.avi";
    ASSERT_EQ(symlink((suite_ + "a.avi").c_str(), b.c_str()), 0);
    ASSERT_EQ(symlink((suite_ + "a.avi").c_str(), c.c_str()), 0);
    platform::ChildProcess& first =
        Start("videoconverter", {suite_ + "a.avi"}, Session(rt), "1.log");
    CSavedList now;
    std::string why;
    ASSERT_TRUE(WaitFor([&] {
        return !first.Running() ||
               (ReadSourceList(list, now, &why) == ListReadResult::Read && now.rows.size() == 1);
    }));
    platform::ChildProcess& second = Start("videoconverter", {c, b}, Session(rt), "2.log");
    EXPECT_EQ(Finish(second), 0) << ReadWholeFile(tmp_ + "2.log");
    ASSERT_TRUE(WaitFor([&] {
        return !first.Running() ||
               (ReadSourceList(list, now, &why) == ListReadResult::Read && now.rows.size() == 3);
    }));
    EXPECT_EQ(now.rows[0].item.path, suite_ + "a.avi");
    EXPECT_EQ(now.rows[1].item.path, c);
    EXPECT_EQ(now.rows[2].item.path, b);
    for (const std::string& name : ListFolder(program_))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << ": a write left behind";
    first.Kill(SIGTERM);
    EXPECT_EQ(Finish(first), 0);
    EXPECT_TRUE(ReadList(list).clean);
}
