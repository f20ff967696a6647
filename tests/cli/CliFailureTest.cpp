// videoconverter-cli when a batch's last steps fail or its names are contested, with the real
// encoder: a disc image step that cannot run, a title that fails, a disc label too long for a
// folder, names taken before or during the run, two runs into one folder, and a file system
// without hard links. Each run gets a program folder of its own, so that a tool can be missing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "ProgramFolder.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"

namespace {

using Result = ProgramRun;  // standard output and error together

class CliFailureTest : public ::testing::Test {
protected:
    static std::string suite_;  // clips, made once, ends with "/"

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vc-cli-fail-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suite_ = std::string(pattern) + "/";
        std::string why;
        ASSERT_TRUE(MakeClip(CodedClip(3, "mpeg4", "mp3"), suite_ + "one.avi", &why)) << why;
        ASSERT_TRUE(MakeClip(CodedClip(2, "libx264", "aac"), suite_ + "two.mp4", &why)) << why;
        ASSERT_TRUE(MakeClip(CodedClip(30, "mpeg4", "mp3", "640x480"), suite_ + "long.avi", &why))
            << why;
        // an MP4 whose index comes first, so that a cut leaves a file that still opens
        Clip indexFirst = CodedClip(30, "libx264", "aac");
        indexFirst.extra = {"-movflags", "+faststart"};
        ASSERT_TRUE(MakeClip(indexFirst, suite_ + "long.mp4", &why)) << why;
    }
    static void TearDownTestSuite() { platform::RemoveTree(suite_); }

    void SetUp() override {
        char pattern[] = "/tmp/vc-cli-fail-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = std::string(pattern) + "/";
        runtime_ = tmp_ + "runtime";
        ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
        // The program finds its folder through its own executable: copy it; the rest may be
        // links, and the image tools are added by each test as it needs them.
        program_ = tmp_ + "program/";
        ASSERT_EQ(MakeProgramFolder(program_, {"venc", "app.ini", "dsp_data.dll", "Languages",
                                               "libbrandkit.so", "fonts"}),
                  "");
    }
    void TearDown() override { platform::RemoveTree(tmp_); }

    void LinkTool(const char* name) {
        ASSERT_EQ(
            symlink((std::string(VC_TEST_PROGRAM_DIR) + name).c_str(), (program_ + name).c_str()),
            0);
    }
    bool Start(platform::ChildProcess& child, const std::vector<std::string>& args,
               const std::string& log, std::vector<std::string> env = {}) {
        env.push_back("VC_RUNTIME_DIR=" + runtime_);
        env.push_back("HOME=" + tmp_);
        env.push_back("XDG_CONFIG_HOME=" + tmp_ + "config");
        return child.StartArgv(program_ + "videoconverter-cli", args, log, env);
    }
    Result Wait(platform::ChildProcess& child, const std::string& log) {
        while (!child.Wait(100)) {
        }
        Result r;
        r.exitCode = child.ExitCode();
        r.output = ReadWholeFile(log);
        return r;
    }
    Result Cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        platform::ChildProcess child;
        const std::string log = tmp_ + "cli.log";
        if (!Start(child, args, log, env))
            return Result();
        return Wait(child, log);
    }
    double Duration(const std::string& file) { return ProbeDuration(file, tmp_ + "ffprobe.log"); }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    std::string tmp_, runtime_, program_;
};
std::string CliFailureTest::suite_;

TEST_F(CliFailureTest, AnImageToolThatCannotStartFailsTheRunAndKeepsTheTitles) {
    struct Case {
        const char* what;
        const char* profile;
        const char* tool;
        bool present;  // there, but not executable
        const char* part;
    } cases[] = {
        {"vcdimage missing", "disc-vcdimg", "vcdimage", false, "001.mpg"},
        {"vcdimage not executable", "disc-vcdimg", "vcdimage", true, "001.mpg"},
        {"dvdimage missing", "disc-dvdimg", "dvdimage", false, "001.vob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = tmp_ + "discs";
        platform::RemoveTree(out);
        unlink((program_ + c.tool).c_str());
        if (c.present) {
            std::ofstream(program_ + c.tool) << "#!/bin/sh\nexit 0\n";
            ASSERT_EQ(chmod((program_ + c.tool).c_str(), 0644), 0);
        }
        Result r = Cli({"-p", c.profile, "--disc-label", "HOLIDAY", "-o", out, suite_ + "one.avi"});
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(Has(r.output, "Error! Fail to load " + program_ + c.tool)) << r.output;
        EXPECT_TRUE(Has(r.output, "FAILED   image")) << r.output;
        EXPECT_FALSE(Has(r.output, "IMAGE ")) << r.output;
        EXPECT_FALSE(Has(r.output, "All videos have been processed")) << r.output;
        // The title stays, in the folder the message names; no empty image folder.
        const std::string kept = out + "/HOLIDAY_converted";
        EXPECT_TRUE(Has(r.output, kept)) << r.output;
        EXPECT_EQ(ListFolder(out), std::vector<std::string>{"HOLIDAY_converted"});
        EXPECT_EQ(ListFolder(kept), std::vector<std::string>{c.part});
        EXPECT_NEAR(Duration(kept + "/" + c.part), 3.0, 0.6);
    }
}

TEST_F(CliFailureTest, ATitleThatFailsMakesNoDisc) {
    LinkTool("vcdimage");
    // The middle source is sound when it is added and broken by the time it is converted.
    const std::string middle = tmp_ + "middle.avi";
    ASSERT_EQ(Shell("cp " + ShellQuote(suite_ + "one.avi") + " " + ShellQuote(middle)), 0);
    const std::string out = tmp_ + "discs";
    const std::string log = tmp_ + "middle.log";
    platform::ChildProcess child;
    ASSERT_TRUE(Start(child,
                      // one title after the other: the middle one is broken while the
                      // first converts
                      {"--jobs", "1", "-p", "disc-vcdimg", "--disc-label", "TRIP", "-o", out,
                       suite_ + "long.avi", middle, suite_ + "two.mp4"},
                      log));
    for (int i = 0; i < 600 && !Has(ReadWholeFile(log), "%  "); ++i)
        child.Wait(100);
    ASSERT_TRUE(Has(ReadWholeFile(log), "Added    " + middle)) << ReadWholeFile(log);
    ASSERT_FALSE(Has(ReadWholeFile(log), "OK       " + suite_ + "long.avi"))
        << "the first title ended before the second could be broken";
    std::ofstream(middle, std::ios::trunc) << std::string(5000, 'z');
    Result r = Wait(child, log);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(Has(r.output, "OK       " + suite_ + "long.avi")) << r.output;
    EXPECT_TRUE(Has(r.output, "FAILED   " + middle)) << r.output;
    EXPECT_TRUE(Has(r.output, "FAILED   " + suite_ + "two.mp4")) << r.output;  // not reached
    EXPECT_TRUE(Has(r.output, "FAILED   image")) << r.output;
    EXPECT_TRUE(Has(r.output, "no disc image was made")) << r.output;
    const std::string kept = out + "/TRIP_converted";
    EXPECT_TRUE(Has(r.output, kept)) << r.output;
    EXPECT_EQ(ListFolder(out), std::vector<std::string>{"TRIP_converted"});
    EXPECT_EQ(ListFolder(kept), std::vector<std::string>{"001.mpg"});
}

TEST_F(CliFailureTest, ADiscLabelTooLongForAFolderIsRefusedBeforeConverting) {
    LinkTool("vcdimage");
    const std::string out = tmp_ + "discs";
    Result r = Cli({"-p", "disc-vcdimg", "--disc-label", std::string(250, 'L'), "-o", out,
                    suite_ + "one.avi"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(Has(r.output, "too long")) << r.output;
    EXPECT_FALSE(Has(r.output, "OK ")) << r.output;
    EXPECT_FALSE(Exists(out));
}

TEST_F(CliFailureTest, NamesTakenBeforeTheRunAreSkipped) {
    const std::string out = tmp_ + "out";
    ASSERT_TRUE(platform::MakeFolder(out));
    // A link that leads nowhere holds one.mpg.
    ASSERT_EQ(symlink((tmp_ + "nowhere").c_str(), (out + "/one.mpg").c_str()), 0);
    Result r = Cli({"-p", "generic-mpeg1", "-o", out, suite_ + "one.avi"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "OK       " + suite_ + "one.avi -> " + out + "/one_1.mpg"))
        << r.output;
    EXPECT_NEAR(Duration(out + "/one_1.mpg"), 3.0, 0.6);
    EXPECT_FALSE(Exists(tmp_ + "nowhere"));

    // A source whose output name is 255 bytes, converted twice.
    const std::string stem(251, 's');
    const std::string source = tmp_ + stem + ".avi";
    ASSERT_EQ(symlink((suite_ + "one.avi").c_str(), source.c_str()), 0);
    for (const std::string& expected : {stem + ".mpg", std::string(249, 's') + "_1.mpg"}) {
        Result again = Cli({"-p", "generic-mpeg1", "-o", out, source});
        EXPECT_EQ(again.exitCode, 0) << again.output;
        EXPECT_TRUE(Has(again.output, "-> " + out + "/" + expected)) << again.output;
        EXPECT_NEAR(Duration(out + "/" + expected), 3.0, 0.6);
    }
}

TEST_F(CliFailureTest, ANameTakenDuringTheRunGoesToTheNextName) {
    const std::string out = tmp_ + "out";
    const std::string log = tmp_ + "taken.log";
    platform::ChildProcess child;
    ASSERT_TRUE(Start(child, {"-p", "generic-mpeg1", "-o", out, suite_ + "long.avi"}, log));
    for (int i = 0; i < 600 && !Has(ReadWholeFile(log), "%  "); ++i)
        child.Wait(100);
    ASSERT_TRUE(Has(ReadWholeFile(log), "%  ")) << ReadWholeFile(log);
    ASSERT_FALSE(Has(ReadWholeFile(log), "OK ")) << "the run ended before the name was taken";
    std::ofstream(out + "/long.mpg") << "another program's";
    Result r = Wait(child, log);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "OK       " + suite_ + "long.avi -> " + out + "/long_1.mpg"))
        << r.output;
    EXPECT_EQ(ReadWholeFile(out + "/long.mpg"), "another program's");
    EXPECT_NEAR(Duration(out + "/long_1.mpg"), 30.0, 1.0);
    EXPECT_EQ(ListFolder(out), (std::vector<std::string>{"long.mpg", "long_1.mpg"}));
}

TEST_F(CliFailureTest, TwoJoinsIntoOneFolderAtOnce) {
    const std::string out = tmp_ + "joined";
    ASSERT_TRUE(platform::MakeFolder(out));
    ASSERT_TRUE(platform::MakeFolder(out + "/__tempFolder__"));
    std::ofstream(out + "/__tempFolder__/001.mpg") << "the user's own";
    platform::ChildProcess first, second;
    const std::vector<std::string> args = {
        "--join", "-p", "generic-mpeg1", "-o", out, suite_ + "one.avi", suite_ + "two.mp4"};
    ASSERT_TRUE(Start(first, args, tmp_ + "first.log"));
    ASSERT_TRUE(Start(second, args, tmp_ + "second.log"));
    const Result a = Wait(first, tmp_ + "first.log");
    const Result b = Wait(second, tmp_ + "second.log");
    EXPECT_EQ(a.exitCode, 0) << a.output;
    EXPECT_EQ(b.exitCode, 0) << b.output;
    const bool firstGotPlain = Has(a.output, "JOINED   " + out + "/one.mpg\n");
    EXPECT_TRUE(Has((firstGotPlain ? b : a).output, "JOINED   " + out + "/one_1.mpg\n"))
        << a.output << b.output;
    EXPECT_EQ(ListFolder(out),
              (std::vector<std::string>{"__tempFolder__", "one.mpg", "one_1.mpg"}));
    EXPECT_NEAR(Duration(out + "/one.mpg"), 5.0, 0.8);
    EXPECT_NEAR(Duration(out + "/one_1.mpg"), 5.0, 0.8);
    EXPECT_EQ(ReadWholeFile(out + "/__tempFolder__/001.mpg"), "the user's own");
}

// A file system without hard links and without an exclusive rename, for the program and the
// encoder alike: the shim is loaded into both.
TEST_F(CliFailureTest, FilesArriveWithoutHardLinks) {
    std::string asan = "verify_asan_link_order=0";
    if (const char* given = getenv("ASAN_OPTIONS"))
        asan = std::string(given) + ":" + asan;
    const std::vector<std::string> env = {"LD_PRELOAD=" VC_TEST_NOLINK_SHIM, "VC_SHIM_NO_RENAME2=1",
                                          "ASAN_OPTIONS=" + asan};
    const std::string out = tmp_ + "stick";
    ASSERT_TRUE(platform::MakeFolder(out));
    std::ofstream(out + "/one.mpg") << "earlier";
    Result plain = Cli({"-p", "generic-mpeg1", "-o", out, suite_ + "one.avi"}, env);
    EXPECT_EQ(plain.exitCode, 0) << plain.output;
    Result join = Cli({"--join", "-p", "generic-mpeg1", "-o", out, suite_ + "one.avi"}, env);
    EXPECT_EQ(join.exitCode, 0) << join.output;
    EXPECT_TRUE(Has(join.output, "JOINED   " + out + "/one_2.mpg")) << join.output;
    EXPECT_EQ(ReadWholeFile(out + "/one.mpg"), "earlier");
    EXPECT_NEAR(Duration(out + "/one_1.mpg"), 3.0, 0.6);
    EXPECT_NEAR(Duration(out + "/one_2.mpg"), 3.0, 0.6);
    EXPECT_EQ(ListFolder(out), (std::vector<std::string>{"one.mpg", "one_1.mpg", "one_2.mpg"}));
}

}  // namespace

namespace {

// The encoder run by the program of that process id (its conversion, not a probe), or -1.
int EncoderOf(int parent) {
    int found = -1;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const int pid = std::atoi(e->d_name);
            if (pid <= 0)
                continue;
            const std::string stat = ReadWholeFile("/proc/" + std::string(e->d_name) + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos || stat.find("(venc)") == std::string::npos)
                continue;
            if (std::atoi(stat.c_str() + close + 4) == parent)
                found = pid;
        }
        closedir(d);
    }
    return found;
}

// The line of the first "result" event of a row.
std::string ResultLine(const std::string& output, int row) {
    const std::string head = "{\"event\":\"result\",\"row\":" + std::to_string(row) + ",";
    const size_t at = output.find(head);
    if (at == std::string::npos)
        return std::string();
    return output.substr(at, output.find('\n', at) - at);
}

// An encoder ended from outside (a system monitor's End process sends SIGTERM, a terminal's
// interrupt SIGINT to it alone) fails its row with that reason and code; the batch goes on
// and counts a failure, not a stop.
TEST_F(CliFailureTest, AnEncoderEndedFromOutsideFailsItsRowWithTheSignal) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const std::string out = tmp_ + "out" + std::to_string(sig);
        platform::ChildProcess cli;
        const std::string log = tmp_ + "cli" + std::to_string(sig) + ".log";
        ASSERT_TRUE(Start(cli,
                          // one after the other: the encoder running is the first row's
                          {"--json", "--jobs", "1", "-p", "generic-mpeg1", "-o", out,
                           suite_ + "long.avi", suite_ + "one.avi"},
                          log));
        bool sent = false;
        while (!cli.Wait(50)) {
            if (sent || !Has(ReadWholeFile(log), "\"event\":\"progress\""))
                continue;
            const int venc = EncoderOf(cli.Pid());
            if (venc > 0)
                sent = kill(venc, sig) == 0;
        }
        ASSERT_TRUE(sent);
        const std::string output = ReadWholeFile(log);
        const std::string first = ResultLine(output, 0);
        EXPECT_TRUE(Has(first, "\"result\":\"failed\"")) << output;
        EXPECT_TRUE(Has(first, "\"code\":\"killed\"")) << first;
        EXPECT_TRUE(Has(first, "(signal " + std::to_string(sig) + ")")) << first;
        EXPECT_TRUE(Has(ResultLine(output, 1), "\"result\":\"converted\"")) << output;
        EXPECT_TRUE(Has(output, "\"failed\":1")) << output;
        EXPECT_TRUE(Has(output, "\"stopped\":0")) << output;
        EXPECT_EQ(cli.ExitCode(), 1) << output;
    }
}

// An encoder killed while it keeps every audio track (SIGKILL: it cannot clean up) leaves no
// scratch folder behind: the whole converted picture waits in it for the join.
TEST_F(CliFailureTest, AnEncoderKilledWhileKeepingEveryTrackLeavesNoScratchFolder) {
    const std::string clip = tmp_ + "zwei Spuren.mkv";
    {
        ASSERT_NE(RunProgram(
                      "/usr/bin/ffmpeg",
                      {"-nostdin", "-loglevel", "error", "-y",
                       "-f",       "lavfi",     "-i",    "testsrc=size=320x240:rate=25:duration=20",
                       "-f",       "lavfi",     "-i",    "sine=duration=20",
                       "-f",       "lavfi",     "-i",    "sine=frequency=880:duration=20",
                       "-map",     "0",         "-map",  "1",
                       "-map",     "2",         "-c:v",  "mpeg4",
                       "-c:a",     "mp2",       clip},
                      {tmp_ + "ffmpeg.log"})
                      .exitCode,
                  -1);
        ASSERT_TRUE(Exists(clip)) << ReadWholeFile(tmp_ + "ffmpeg.log");
    }
    const std::string scratch = tmp_ + "scratch/";
    ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
    platform::ChildProcess cli;
    const std::string log = tmp_ + "cli.log";
    ASSERT_TRUE(Start(cli,
                      {"--json", "-p", "generic-mkv", "-o", tmp_ + "out", "--audio-tracks", "all",
                       "--loudness", "-23", clip},
                      log, {"TMPDIR=" + scratch}));
    bool killed = false;
    while (!cli.Wait(20)) {
        if (killed)
            continue;
        bool tracks = false;
        for (const std::string& name : ListFolder(scratch))
            tracks = tracks || name.rfind("venc-tracks-", 0) == 0;
        const int venc = tracks ? EncoderOf(cli.Pid()) : -1;
        if (venc > 0)
            killed = kill(venc, SIGKILL) == 0;
    }
    ASSERT_TRUE(killed) << ReadWholeFile(log);
    const std::string output = ReadWholeFile(log);
    EXPECT_TRUE(Has(ResultLine(output, 0), "\"code\":\"killed\"")) << output;
    for (const std::string& name : ListFolder(scratch))
        EXPECT_NE(name.rfind("venc-", 0), 0u) << name;
    EXPECT_EQ(ListFolder(tmp_ + "out"), std::vector<std::string>{});
}

// Where process pid stands in the file at path (its open descriptor's offset), -1 if it has
// the file not open.
long long ReadOffset(int pid, const std::string& path) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    long long offset = -1;
    if (DIR* d = opendir(fds.c_str())) {
        while (dirent* e = readdir(d)) {
            char target[4096];
            const ssize_t n = readlink((fds + e->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0 || std::string(target, static_cast<size_t>(n)) != path)
                continue;
            const std::string info =
                ReadWholeFile("/proc/" + std::to_string(pid) + "/fdinfo/" + e->d_name);
            const size_t at = info.find("pos:");
            if (at != std::string::npos)
                offset = std::max(offset, std::atoll(info.c_str() + at + 4));
        }
        closedir(d);
    }
    return offset;
}

// A source whose data stops at about 12 s while its index promises 30 s: it was cut short
// (a copy still being written, a download cut off). The file is made and kept, but the row is
// done with problems, not converted, and the run ends with exit status 1; text output names
// it on a line of its own.
TEST_F(CliFailureTest, ASourceCutShortIsDoneWithProblemsAndItsFileKept) {
    const std::string source = CopyFile(suite_ + "long.mp4", tmp_ + "gekürzt long.mp4");
    struct stat st = {};
    ASSERT_EQ(stat(source.c_str(), &st), 0);
    ASSERT_EQ(truncate(source.c_str(), st.st_size * 45 / 100), 0);
    const std::string out = tmp_ + "out/";
    const Result r = Cli({"-p", "generic-mpeg1", "-o", out, source});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const std::vector<std::string> made = ListFolder(out);
    ASSERT_EQ(made.size(), 1u) << r.output;
    const double seconds = Duration(out + made[0]);
    EXPECT_GT(seconds, 5) << r.output;
    EXPECT_LT(seconds, 20) << r.output;
    EXPECT_TRUE(Has(r.output, "PROBLEM  " + source + " -> " + out + made[0] + ": ")) << r.output;
    EXPECT_TRUE(Has(r.output, " of 0:30: it was cut short while converting")) << r.output;
    EXPECT_TRUE(Has(r.output, "1 done with problems")) << r.output;
    EXPECT_FALSE(Has(r.output, "All videos have been processed")) << r.output;
}

// The same cut made while the encoder reads an AVI: the encoder is held still while its source
// is cut some way past where it reads, then goes on.
TEST_F(CliFailureTest, ASourceCutWhileItConvertsIsDoneWithProblems) {
    const std::string source = CopyFile(suite_ + "long.avi", tmp_ + "wächst.avi");
    struct stat st = {};
    ASSERT_EQ(stat(source.c_str(), &st), 0);
    const std::string out = tmp_ + "out/";
    platform::ChildProcess cli;
    const std::string log = tmp_ + "cli.log";
    ASSERT_TRUE(Start(cli, {"--json", "-p", "generic-mpeg1", "-o", out, source}, log));
    long long cutAt = -1;
    while (!cli.Wait(20)) {
        if (cutAt >= 0 || !Has(ReadWholeFile(log), "\"event\":\"progress\""))
            continue;
        const int venc = EncoderOf(cli.Pid());
        if (venc <= 0 || kill(venc, SIGSTOP) != 0)
            continue;
        const long long at = ReadOffset(venc, source);
        if (at >= 0 && at < st.st_size * 7 / 10) {
            cutAt = std::max(at + st.st_size / 10, static_cast<long long>(st.st_size * 4 / 10));
            EXPECT_EQ(truncate(source.c_str(), cutAt), 0);
        }
        kill(venc, SIGCONT);
        if (at >= st.st_size * 7 / 10)
            break;  // read too far before it could be held: the assertion below says so
    }
    while (!cli.Wait(100)) {
    }
    const std::string output = ReadWholeFile(log);
    ASSERT_GE(cutAt, 0) << "the encoder was not caught before it read most of its source";
    const std::string line = ResultLine(output, 0);
    EXPECT_TRUE(Has(line, "\"result\":\"done_with_problems\"")) << output;
    EXPECT_TRUE(Has(line, "\"code\":\"source-cut-short\"")) << line;
    EXPECT_TRUE(Has(line, " of 0:30: it was cut short while converting")) << line;
    EXPECT_TRUE(Has(output, "\"done_with_problems\":1")) << output;
    EXPECT_TRUE(Has(output, "\"exit_status\":1")) << output;
    EXPECT_EQ(cli.ExitCode(), 1) << output;
    const std::vector<std::string> made = ListFolder(out);
    ASSERT_EQ(made.size(), 1u) << output;
    EXPECT_TRUE(Has(line, "\"output\":\"" + out + made[0] + "\"")) << line;  // kept
    EXPECT_LT(Duration(out + made[0]), 28) << output;
}

// A join whose part was cut short is still made and kept; its own result says so, and the run
// ends with exit status 1.
TEST_F(CliFailureTest, AJoinWithAPartCutShortIsMadeWithProblems) {
    const std::string cut = CopyFile(suite_ + "long.mp4", tmp_ + "teil eins.mp4");
    struct stat st = {};
    ASSERT_EQ(stat(cut.c_str(), &st), 0);
    ASSERT_EQ(truncate(cut.c_str(), st.st_size * 30 / 100), 0);
    const std::string out = tmp_ + "out/";
    const Result r =
        Cli({"--json", "--join", "-p", "generic-mpeg1", "-o", out, cut, suite_ + "two.mp4"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(Has(ResultLine(r.output, 0), "\"result\":\"done_with_problems\"")) << r.output;
    const size_t step = r.output.find("\"step\":\"join\"");
    ASSERT_NE(step, std::string::npos) << r.output;
    const std::string line = r.output.substr(step, r.output.find('\n', step) - step);
    EXPECT_TRUE(Has(line, "\"result\":\"done_with_problems\"")) << line;
    EXPECT_TRUE(Has(line, "\"code\":\"source-cut-short\"")) << line;
    const std::vector<std::string> made = ListFolder(out);
    ASSERT_EQ(made.size(), 1u) << r.output;
    EXPECT_GT(Duration(out + made[0]), 3) << r.output;
}

}  // namespace

// The run cannot make its shared block, because every name it may take is held: it fails
// before converting, and the message says which part and under what name.
TEST_F(CliFailureTest, ABlockThatCannotBeMadeIsNamedInTheError) {
    // The shell's process id is the program's after the exec: the names are known in advance.
    const std::string fifo = tmp_ + "go", pidFile = tmp_ + "pid";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    platform::ChildProcess child;
    const std::string log = tmp_ + "cli.log";
    ASSERT_TRUE(child.StartArgv("/bin/sh",
                                {"-c", "echo $$ > \"$1\"; read go < \"$2\"; shift 2; exec \"$@\"",
                                 "sh", pidFile, fifo, program_ + "videoconverter-cli", "-y", "-p",
                                 "generic-mpeg1", "-o", tmp_ + "out", suite_ + "one.avi"},
                                log,
                                {"VC_RUNTIME_DIR=" + runtime_, "HOME=" + tmp_,
                                 "XDG_CONFIG_HOME=" + tmp_ + "config", "LC_ALL=C"}));
    // Whatever happens below, the shell goes on (a failed check must not leave it waiting).
    struct Release {
        std::string fifo;
        bool done = false;
        void Go() {  // waits for the shell to open its end, which it does after the echo
            const int fd = done ? -1 : open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            done = true;
            if (fd >= 0) {
                (void)!write(fd, "go\n", 3);
                close(fd);
            }
        }
        ~Release() { Go(); }
    } release{fifo};
    std::string pid;
    for (int i = 0; i < 500 && pid.empty(); ++i) {
        pid = ReadWholeFile(pidFile);
        if (pid.empty() || pid.back() != '\n')
            pid.clear(), usleep(10 * 1000);
    }
    ASSERT_FALSE(pid.empty());
    pid.pop_back();
    const std::string name = "Video_Converter_cli_" + pid;
    // Every name it tries: its own, then with its process id, then with "_2" to "_50".
    std::vector<std::string> names = {name, name + "_" + pid};
    for (int n = 2; n <= 50; ++n)
        names.push_back(name + "_" + pid + "_" + std::to_string(n));
    std::vector<std::unique_ptr<platform::SharedMemory>> held;
    for (const std::string& each : names) {
        held.push_back(std::make_unique<platform::SharedMemory>());
        ASSERT_TRUE(held.back()->Create(each, 64)) << each;
    }
    release.Go();
    const Result r = Wait(child, log);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(
        Has(r.output, "shared block /videoconverter." + name + "." + std::to_string(geteuid())))
        << r.output;
    EXPECT_FALSE(Has(r.output, "cannot create the shared block or the message channel"))
        << r.output;
    EXPECT_FALSE(Exists(tmp_ + "out/one.mpg"));
}
