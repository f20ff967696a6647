// videoconverter-cli as a user runs it: a program folder of its own (the real encoder and
// data linked in), clips made at test time, results read back with ffprobe.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "CommaLocale.h"
#include "ProgramFolder.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "platform/Folders.h"
#include "platform/Process.h"

namespace {

using Result = ProgramRun;  // standard output and error together

// Runs the command-line converter as a child process and judges it by its exit status, its printed
// text and the files it leaves behind. The suite folder, with the copied program and the source
// clips, is built once and shared. Each test gets a fresh folder of its own for output, logs,
// settings and the runtime folder, so what one run leaves cannot be mistaken for another's. Cli()
// runs the program to its end and hands back the result, while Start() leaves it running for tests
// that send a signal or run two at once; those must wait for the end before they read the exit
// code.
class CliTest : public ::testing::Test {
protected:
    static std::string suite_;    // clips and the program folder, made once
    static std::string program_;  // ends with "/"

    static void SetUpTestSuite() {
        // mkdtemp writes the real name over the X's in place, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vc-cli-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suite_ = std::string(pattern) + "/";
        program_ = suite_ + "program/";
        // The program finds its folder through its own executable: copy it; the rest may be
        // links. Settings written here would show.
        ASSERT_EQ(MakeProgramFolder(program_, {"venc", "vcdimage", "app.ini", "dsp_data.dll",
                                               "Languages", "libbrandkit.so", "fonts"}),
                  "");
        ASSERT_TRUE(platform::MakeFolder(suite_ + "clips"));
        std::string why;
        // The two clips differ in length, 3 and 2 seconds, so a length check tells which one was
        // converted, and a joined file must come to 5.
        ASSERT_TRUE(MakeClip(CodedClip(3, "mpeg4", "mp3"), suite_ + "clips/one.avi", &why)) << why;
        ASSERT_TRUE(MakeClip(CodedClip(2, "libx264", "aac", "320x240", "testsrc2"),
                             suite_ + "clips/two.mp4", &why))
            << why;
        // Lies among the clips so that converting the folder has to pass over a file that is no
        // video.
        std::ofstream(suite_ + "clips/notes.txt") << "not a video";
        // A minute of larger video keeps a conversion busy long enough to be interrupted. It stays
        // outside "clips", or every test that converts that folder would convert it too.
        ASSERT_TRUE(MakeClip(CodedClip(60, "mpeg4", "mp3", "640x480"), suite_ + "long.avi", &why))
            << why;
    }
    static void TearDownTestSuite() { platform::RemoveTree(suite_); }

    void SetUp() override {
        char pattern[] = "/tmp/vc-cli-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = std::string(pattern) + "/";
        runtime_ = tmp_ + "runtime";
        // The runtime folder is separate from the logs and output in tmp_, so a test can list it
        // after a run and expect it to be empty.
        ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    }
    void TearDown() override { platform::RemoveTree(tmp_); }

    // The program's environment: its runtime folder, home and settings in the test's folder.
    std::vector<std::string> Env(const std::vector<std::string>& extraEnv = {}) const {
        // The "config" folder is named here but not created. If it exists after a run, the program
        // has written settings.
        std::vector<std::string> env = {"VC_RUNTIME_DIR=" + runtime_, "HOME=" + tmp_,
                                        "XDG_CONFIG_HOME=" + tmp_ + "config"};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return env;
    }
    // Returns once the child is started, with its output going to log, which tests read while the
    // program still runs. Call Wait until it returns true before asking for the exit code.
    bool Start(platform::ChildProcess& child, const std::vector<std::string>& args,
               const std::string& log, const std::vector<std::string>& extraEnv = {}) {
        return child.StartArgv(program_ + "videoconverter-cli", args, log, Env(extraEnv));
    }
    // Unlike Start, this comes back only when the program has ended. The variables in env are
    // added after the usual ones.
    Result Cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return RunProgram(program_ + "videoconverter-cli", args, {tmp_ + "cli.log", Env(env)});
    }
    double Duration(const std::string& file) { return ProbeDuration(file, tmp_ + "ffprobe.log"); }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    // tmp_ ends with "/" and names are appended to it directly; runtime_ has no trailing slash.
    std::string tmp_, runtime_;
};
std::string CliTest::suite_;
std::string CliTest::program_;

TEST_F(CliTest, ListsProfilesWithIndexNameShortNameAndExtension) {
    Result r = Cli({"--list-profiles"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Compares the first line with its newline. If the output holds no newline, npos + 1 wraps to
    // 0, the text is empty and the check fails as it should. The last field is empty because this
    // profile has no extension of its own: the source's container is kept.
    EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1),
              "0\tSame as original video\toriginal\t\n");
    // The text starts at the tab after the index, so the profile may move within the list without
    // breaking this test.
    EXPECT_TRUE(Has(r.output, "\tgeneric-mpeg1\t.mpg\n")) << r.output;
}

TEST_F(CliTest, ConvertsAFolderLikeTheReadmeExample) {
    const std::string out = tmp_ + "converted";
    Result r = Cli({"--profile", "generic-mpeg1", "--output", out, suite_ + "clips"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The text stops after the whole seconds, which leaves any fraction or further detail on the
    // line open.
    EXPECT_TRUE(Has(r.output, "Added    " + suite_ + "clips/one.avi  (320 X 240 (4:3), 00:00:03"))
        << r.output;
    // A stray file inside a folder is skipped without a word and the status stays 0, whereas an
    // unusable file named on the command line gives status 1 (see FailuresGiveExitStatusOne).
    EXPECT_FALSE(Has(r.output, "notes.txt")) << r.output;
    EXPECT_TRUE(Has(r.output, "OK       " + suite_ + "clips/one.avi -> " + out + "/one.mpg"));
    EXPECT_TRUE(Has(r.output, "OK       " + suite_ + "clips/two.mp4 -> " + out + "/two.mpg"));
    // Lengths are compared with a margin because encoding works in whole frames and audio packets.
    // Half a second still tells the 3 second clip from the 2 second one.
    EXPECT_NEAR(Duration(out + "/one.mpg"), 3.0, 0.5);
    EXPECT_NEAR(Duration(out + "/two.mpg"), 2.0, 0.5);
    // Never the settings file; nothing left in the runtime folder.
    EXPECT_FALSE(Exists(program_ + "savedata.dll"));
    EXPECT_FALSE(Exists(tmp_ + "config"));
    EXPECT_EQ(ListFolder(runtime_), std::vector<std::string>{});
}

TEST_F(CliTest, SameAsOriginalKeepsTodaysContainers) {
    // Matroska, WebM and a camcorder's MPEG-TS keep their container (and their name).
    ASSERT_TRUE(platform::MakeFolder(suite_ + "today"));
    std::string why;
    ASSERT_TRUE(MakeClip(CodedClip(2, "libx264", "aac", "320x240", "testsrc2"),
                         suite_ + "today/film.mkv", &why))
        << why;
    ASSERT_TRUE(MakeClip(CodedClip(2, "libvpx-vp9", "libopus", "320x240", "testsrc2"),
                         suite_ + "today/clip.webm", &why))
        << why;
    ASSERT_TRUE(MakeClip(CodedClip(2, "mpeg2video", "mp2", "320x240", "testsrc2"),
                         suite_ + "today/cam.mts", &why))
        << why;
    const std::string out = tmp_ + "same";
    Result r = Cli({"-p", "original", "-o", out, suite_ + "today"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // ffprobe has one name, "matroska,webm", for both formats, so the format check cannot tell
    // film.mkv from clip.webm. The kept file name does that.
    const struct {
        const char* name;
        const char* format;
    } cases[] = {
        {"film.mkv", "matroska,webm"}, {"clip.webm", "matroska,webm"}, {"cam.mts", "mpegts"}};
    for (const auto& c : cases) {
        const std::string file = out + "/" + c.name;
        EXPECT_NEAR(Duration(file), 2.0, 0.3) << c.name << "\n" << r.output;
        // Only a status of -1 ends the test here. A probe that fails in another way shows up in
        // the next check, since its message lands in the log in place of the format name.
        ASSERT_NE(RunProgram("/usr/bin/ffprobe",
                             {"-v", "error", "-show_entries", "format=format_name", "-of",
                              "default=nw=1:nk=1", file},
                             {tmp_ + "format.log"})
                      .exitCode,
                  -1);
        EXPECT_EQ(ReadWholeFile(tmp_ + "format.log"), std::string(c.format) + "\n") << c.name;
    }
}

TEST_F(CliTest, OptionsReachTheConversion) {
    const std::string out = tmp_ + "o";
    Result r = Cli({"-p", "generic-mpeg1", "-o", out, "--size", "160x120", "--trim", "1-2",
                    suite_ + "clips/one.avi"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Seconds 1 to 2 of a 3 second clip leave 1 second. The margin of 0.5 would not let an
    // untrimmed file pass.
    EXPECT_NEAR(Duration(out + "/one.mpg"), 1.0, 0.5);
    ASSERT_NE(RunProgram("/usr/bin/ffprobe",
                         {"-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=width,height", "-of", "csv=p=0", out + "/one.mpg"},
                         {tmp_ + "size.log"})
                  .exitCode,
              -1);
    // The source is 320x240, so this size can only come from the option.
    EXPECT_EQ(ReadWholeFile(tmp_ + "size.log"), "160,120\n");
}

// --loudness reaches the encoder in place of the volume step: the file's sound stands at the
// target (the ffmpeg command's own meter) whatever --volume says, its true peak under -1 dBTP.
TEST_F(CliTest, LoudnessTargetReplacesTheVolume) {
    const std::string out = tmp_ + "loud";
    Result r = Cli({"-p", "generic-mp4", "-o", out, "--volume", "16", "--loudness", "-14", "--json",
                    suite_ + "clips/one.avi"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "\"result\"")) << r.output;
    ASSERT_NE(RunProgram("/usr/bin/ffmpeg",
                         {"-nostdin", "-hide_banner", "-nostats", "-i", out + "/one.mp4", "-af",
                          "ebur128=peak=true", "-f", "null", "-"},
                         {tmp_ + "meter.log"})
                  .exitCode,
              -1);
    const std::string log = ReadWholeFile(tmp_ + "meter.log");
    // While it runs, the ebur128 filter also logs lines that hold "I:" with the loudness so far.
    // Only the figures after the last "Summary:" cover the whole file, so both searches below
    // start there.
    const size_t summary = log.rfind("Summary:");
    ASSERT_NE(summary, std::string::npos) << log;
    // The search is case-sensitive, so "Peak:" passes over the heading "True peak:" and finds the
    // line with the figure.
    const size_t i = log.find("I:", summary), peak = log.find("Peak:", summary);
    ASSERT_NE(i, std::string::npos);
    ASSERT_NE(peak, std::string::npos);
    // Adding 2 steps over "I:". atof then skips the blanks and stops at the unit, so "I:   -14.1
    // LUFS" reads as -14.1. The peak works the same way with the 5 characters of "Peak:".
    EXPECT_NEAR(std::atof(log.c_str() + i + 2), -14, 1.0) << log.substr(summary);
    EXPECT_LT(std::atof(log.c_str() + peak + 5), -1.0) << log.substr(summary);
}

TEST_F(CliTest, SubtitleWithACharacterSet) {
    // The blank and the double quotes in the name check that the path reaches the encoder whole.
    const std::string srt = tmp_ + "words \"1\".srt";
    // The one cue, from 0.5 to 2.5 seconds, lies inside the 3 second clip.
    std::ofstream(srt) << "1\n00:00:00,500 --> 00:00:02,500\nHello\n";
    Result r = Cli({"-p", "generic-mpeg1", "-o", tmp_ + "out", "--subtitle", srt, "--charset",
                    "cp1251", suite_ + "clips/one.avi"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NEAR(Duration(tmp_ + "out/one.mpg"), 3.0, 0.5);

    // The set by its name in the subtitle dialog or in its key, in any case.
    for (const char* name : {"CYRILLIC", "Cyrillic (Windows-1251)", "russian"}) {
        // The name's length, here 8, 23 and 7, gives each run its own folder without blanks or
        // parentheses in the path. A further name of the same length as one of these would share
        // its folder.
        const std::string out = tmp_ + "named-" + std::to_string(std::strlen(name));
        r = Cli({"-p", "generic-mpeg1", "-o", out, "--subtitle", srt, "--charset", name,
                 suite_ + "clips/one.avi"});
        EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.output;
        EXPECT_NEAR(Duration(out + "/one.mpg"), 3.0, 0.5) << name;
    }

    for (const char* wrong : {"26", "Klingon", "Russian (CP1251)"}) {
        Result unknown = Cli({"-p", "generic-mpeg1", "--subtitle", srt, "--charset", wrong,
                              suite_ + "clips/one.avi"});
        // Status 2 means the command line was refused; status 1 is for a batch in which something
        // failed.
        EXPECT_EQ(unknown.exitCode, 2) << wrong;
        EXPECT_TRUE(Has(unknown.output, "unknown character set")) << unknown.output;
    }
}

TEST_F(CliTest, VideoCdImageFromTwoFiles) {
    const std::string out = tmp_ + "discs";
    // Uses the same output folder as the run below, so the last listing in this test also shows
    // that the refused batch left nothing there.
    Result noLabel =
        Cli({"-p", "disc-vcdimg", "--disc-label", "", "-o", out, suite_ + "clips/one.avi"});
    EXPECT_EQ(noLabel.exitCode, 1) << noLabel.output;  // the label check refuses the batch
    Result r = Cli({"-p", "disc-vcdimg", "--disc-label", "HOLIDAY", "-o", out,
                    suite_ + "clips/one.avi", suite_ + "clips/two.mp4"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "IMAGE    " + out + "/HOLIDAY")) << r.output;
    EXPECT_EQ(ListFolder(out + "/HOLIDAY"),
              (std::vector<std::string>{"VideoCD.bin", "VideoCD.cue"}));
    EXPECT_EQ(ListFolder(out), std::vector<std::string>{"HOLIDAY"});  // the work folder is gone
}

TEST_F(CliTest, TwoRunsSideBySide) {
    // Each run has its own block, channel and test file: neither disturbs the other.
    platform::ChildProcess first, second;
    // Both runs get the same runtime folder from Env and read the same clips. Only the output
    // folders and the logs differ, so any clash over shared names would show here.
    ASSERT_TRUE(Start(first, {"-p", "generic-mpeg1", "-o", tmp_ + "a", suite_ + "clips"},
                      tmp_ + "first.log"));
    ASSERT_TRUE(Start(second, {"-p", "generic-mpeg1", "-o", tmp_ + "b", suite_ + "clips"},
                      tmp_ + "second.log"));
    // The second run goes on while this loop waits for the first, so the order of the two loops
    // does not matter.
    while (!first.Wait(100)) {
    }
    while (!second.Wait(100)) {
    }
    EXPECT_EQ(first.ExitCode(), 0) << ReadWholeFile(tmp_ + "first.log");
    EXPECT_EQ(second.ExitCode(), 0) << ReadWholeFile(tmp_ + "second.log");
    EXPECT_EQ(ListFolder(tmp_ + "a"), (std::vector<std::string>{"one.mpg", "two.mpg"}));
    EXPECT_EQ(ListFolder(tmp_ + "b"), (std::vector<std::string>{"one.mpg", "two.mpg"}));
}

TEST_F(CliTest, FailuresGiveExitStatusOne) {
    // 5000 equal letters under a video's extension: the refusal has to come from the content, not
    // from the name.
    std::ofstream(tmp_ + "noise.avi") << std::string(5000, 'z');
    Result r = Cli(
        {"-p", "generic-mpeg1", "-o", tmp_ + "out", tmp_ + "noise.avi", suite_ + "clips/one.avi"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(Has(r.output, tmp_ + "noise.avi")) << r.output;  // its refusal message
    // One bad file does not end the batch. The good one after it is still converted, though the
    // status stays 1.
    EXPECT_TRUE(Has(r.output, "OK       " + suite_ + "clips/one.avi")) << r.output;

    // Mistakes in the options give status 2, with a message that names the bad value or the option
    // that lists the good ones.
    Result usage = Cli({"-p", "no-such-profile", suite_ + "clips/one.avi"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(Has(usage.output, "no profile \"no-such-profile\"")) << usage.output;
    Result index = Cli({"-p", "generic-mpeg1", "--video-quality", "15", suite_ + "clips/one.avi"});
    EXPECT_EQ(index.exitCode, 2);
    EXPECT_TRUE(Has(index.output, "--list-options")) << index.output;
}

TEST_F(CliTest, JoinMakesOneFile) {
    const std::string out = tmp_ + "joined";
    Result r = Cli({"--join", "-p", "generic-mpeg1", "-o", out, suite_ + "clips/one.avi",
                    suite_ + "clips/two.mp4"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The joined file takes its name from the first source.
    EXPECT_TRUE(Has(r.output, "JOINED   " + out + "/one.mpg")) << r.output;
    EXPECT_EQ(ListFolder(out), std::vector<std::string>{"one.mpg"});
    // 3 + 2 seconds. If either clip were left out the length would be 2 or 3, well outside the
    // margin.
    EXPECT_NEAR(Duration(out + "/one.mpg"), 5.0, 0.8);
}

TEST_F(CliTest, InterruptStopsLikeStop) {
    platform::ChildProcess child;
    const std::string log = tmp_ + "stop.log";
    const std::string out = tmp_ + "stopped";
    ASSERT_TRUE(Start(
        child, {"-p", "generic-mpeg1", "-o", out, suite_ + "long.avi", suite_ + "clips/one.avi"},
        log));
    // Wait until the conversion shows progress, then Ctrl+C.
    for (int i = 0; i < 300 && !Has(ReadWholeFile(log), "%  "); ++i)
        child.Wait(100);
    ASSERT_TRUE(Has(ReadWholeFile(log), "Added    " + suite_ + "long.avi"));
    child.Kill(SIGINT);
    while (!child.Wait(100)) {
    }
    const std::string output = ReadWholeFile(log);
    // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl+C.
    EXPECT_EQ(child.ExitCode(), 130) << output;
    EXPECT_TRUE(Has(output, "STOPPED  " + suite_ + "long.avi")) << output;
    EXPECT_TRUE(Has(output, "STOPPED  " + suite_ + "clips/one.avi")) << output;
    // The half-written output must be gone as well.
    EXPECT_EQ(ListFolder(out), std::vector<std::string>{});
    EXPECT_EQ(ListFolder(runtime_), std::vector<std::string>{});
}

TEST_F(CliTest, InterruptUnderJsonEndsWithStoppedResultsAndTheSummary) {
    // Standard output alone, as a script reads it.
    const std::string out = tmp_ + "events", err = tmp_ + "messages";
    platform::ChildProcess child;
    // The shell is there only to send the two streams to separate files. exec then puts the
    // converter in the shell's place under the same process id, so Kill reaches the converter
    // itself. The argument after the script becomes $0, the program to run, and the rest become
    // "$@", where the quotes keep each path in one piece.
    ASSERT_TRUE(child.StartArgv(
        "/bin/sh",
        {"-c", "exec \"$0\" \"$@\" >" + ShellQuote(out) + " 2>" + ShellQuote(err),
         // one after the other: the second file is not reached when the first is stopped
         program_ + "videoconverter-cli", "--json", "--jobs", "1", "-p", "generic-mpeg1", "-o",
         tmp_ + "stopped", suite_ + "long.avi", suite_ + "clips/one.avi"},
        "", {"VC_RUNTIME_DIR=" + runtime_, "HOME=" + tmp_, "XDG_CONFIG_HOME=" + tmp_ + "config"}));
    for (int i = 0; i < 300 && !Has(ReadWholeFile(out), "\"event\":\"progress\""); ++i)
        child.Wait(100);
    ASSERT_TRUE(Has(ReadWholeFile(out), "\"event\":\"progress\"")) << ReadWholeFile(err);
    child.Kill(SIGINT);
    while (!child.Wait(100)) {
    }
    EXPECT_EQ(child.ExitCode(), 130) << ReadWholeFile(err);

    std::vector<QJsonObject> events;
    std::istringstream lines(ReadWholeFile(out));
    // Each line has to be a complete JSON document by itself, so a message that strayed into
    // standard output would fail the parse.
    for (std::string line; std::getline(lines, line);) {
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &e);
        ASSERT_EQ(e.error, QJsonParseError::NoError) << line;
        events.push_back(doc.object());
    }
    std::vector<std::pair<int, QString>> results;
    for (const QJsonObject& e : events)
        if (e["event"].toString() == "result")
            results.emplace_back(e["row"].toInt(-1), e["result"].toString());
    EXPECT_EQ(results, (std::vector<std::pair<int, QString>>{{0, "stopped"}, {1, "stopped"}}));
    ASSERT_FALSE(events.empty());
    // back() needs at least one event, hence the assertion above. Taking the last one also checks
    // that nothing is printed after the summary.
    const QJsonObject summary = events.back();
    EXPECT_EQ(summary["event"].toString(), "summary");
    EXPECT_EQ(summary["stopped"].toInt(), 2);
    EXPECT_EQ(summary["converted"].toInt(), 0);
    EXPECT_EQ(summary["exit_status"].toInt(), 130);
    EXPECT_EQ(ListFolder(tmp_ + "stopped"), std::vector<std::string>{});
    EXPECT_EQ(ListFolder(runtime_), std::vector<std::string>{});
}

// Processes whose parent is pid (from /proc).
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> found;
    for (const std::string& name : ListFolder("/proc")) {
        // In /proc only the folders named entirely in digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ReadWholeFile("/proc/" + name + "/stat");
        const size_t close = stat.rfind(')');  // the name in parentheses may hold blanks
        // A process can end between the listing and this read. Text without a closing parenthesis
        // is passed over.
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        // Reading starts after the last ")", because a process name may contain one too: in "57
        // (a) b) S 12 ..." what remains is " S 12 ...", so the state is S and the parent 12.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

TEST_F(CliTest, InterruptWhileAddingStopsBeforeTheRemainingFiles) {
    // Many files to add; the last one would print its refusal if it were ever probed.
    std::vector<std::string> args = {"-p", "generic-mpeg1", "-o", tmp_ + "out"};
    // Links give 40 separate paths to add without making 40 clips.
    for (int i = 0; i < 40; ++i) {
        const std::string link = tmp_ + "clip" + std::to_string(i) + ".avi";
        ASSERT_EQ(symlink((suite_ + "long.avi").c_str(), link.c_str()), 0);
        args.push_back(link);
    }
    // This file does not exist. The program names a missing file when it refuses it, so its name
    // in the output would prove that adding went on after the signal.
    args.push_back(tmp_ + "last-never-probed.avi");
    platform::ChildProcess child;
    const std::string log = tmp_ + "adding.log";
    ASSERT_TRUE(Start(child, args, log));
    // Ctrl+C once the first test conversion runs.
    for (int i = 0; i < 600 && ChildrenOf(child.Pid()).empty(); ++i)
        child.Wait(50);
    ASSERT_FALSE(ChildrenOf(child.Pid()).empty()) << ReadWholeFile(log);
    child.Kill(SIGINT);
    while (!child.Wait(100)) {
    }
    const std::string output = ReadWholeFile(log);
    EXPECT_EQ(child.ExitCode(), 130) << output;
    EXPECT_TRUE(Has(output, "stopped while adding files")) << output;
    EXPECT_FALSE(Has(output, "last-never-probed.avi")) << output;
    // With its capital A this does not match the expected message "stopped while adding files".
    EXPECT_FALSE(Has(output, "Added ")) << output;
    // A stop during adding comes before the output folder is made.
    EXPECT_FALSE(Exists(tmp_ + "out"));
    EXPECT_EQ(ListFolder(runtime_), std::vector<std::string>{});
}

// Ctrl+C while 60 good files are added (the fault: every file not in the list yet was
// counted "refused", and the files already probed were never reported). The files probed
// before the stop are reported added; the rest are "not_added", none refused.
TEST_F(CliTest, InterruptWhileAddingReportsTheAddedFilesAndRefusesNone) {
    const std::string out = tmp_ + "events", err = tmp_ + "messages";
    std::vector<std::string> args = {
        "-c", "exec \"$0\" \"$@\" >" + ShellQuote(out) + " 2>" + ShellQuote(err),
        program_ + "videoconverter-cli", "--json",
        // one test after the other: two files are in when the third test starts
        "--jobs", "1", "-p", "generic-mpeg1", "-o", tmp_ + "out"};
    const int kFiles = 60;
    for (int i = 0; i < kFiles; ++i) {
        const std::string link = tmp_ + "clip" + std::to_string(i) + ".avi";
        ASSERT_EQ(symlink((suite_ + "clips/one.avi").c_str(), link.c_str()), 0);
        args.push_back(link);
    }
    platform::ChildProcess shell;
    ASSERT_TRUE(shell.StartArgv(
        "/bin/sh", args, "",
        {"VC_RUNTIME_DIR=" + runtime_, "HOME=" + tmp_, "XDG_CONFIG_HOME=" + tmp_ + "config"}));
    // Ctrl+C once the third test conversion runs (two files are in by then).
    std::vector<pid_t> seen;
    // Collects the different children seen so far, until there are three, the program ends or 3000
    // looks have been made. A test too short to be noticed does no harm: the third child seen is
    // then a later one, and at least two files are still in. The children are found under the
    // shell's process id because exec keeps it.
    for (int i = 0; i < 3000 && seen.size() < 3 && !shell.Wait(0); ++i) {
        for (pid_t c : ChildrenOf(shell.Pid()))
            if (std::find(seen.begin(), seen.end(), c) == seen.end())
                seen.push_back(c);
        // The pause is short because each test conversion lives only briefly and has to be caught
        // while it runs.
        usleep(5 * 1000);
    }
    ASSERT_GE(seen.size(), 3u) << ReadWholeFile(err);
    shell.Kill(SIGINT);
    while (!shell.Wait(100)) {
    }
    EXPECT_EQ(shell.ExitCode(), 130) << ReadWholeFile(err);

    int added = 0;
    QJsonObject summary;
    std::istringstream lines(ReadWholeFile(out));
    for (std::string line; std::getline(lines, line);) {
        // A line that does not parse gives an empty object, which matches neither event and is
        // passed over.
        const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (e["event"].toString() == "added") {
            // Rows count up from 0 in the order the files are reported, without gaps.
            EXPECT_EQ(e["row"].toInt(), added);
            ++added;
        }
        if (e["event"].toString() == "summary")
            summary = e;
    }
    EXPECT_GE(added, 2) << "the files probed before the stop";
    // If all 60 were in, the signal came too late and the counts below would prove nothing.
    EXPECT_LT(added, kFiles);
    // Must come before the counts: toInt() gives 0 for a missing key, so without a summary the
    // check for no refused files would pass by itself.
    ASSERT_EQ(summary["event"].toString(), "summary") << ReadWholeFile(out);
    EXPECT_EQ(summary["refused"].toInt(), 0);
    // Every file is either added or not: with 2 added, 58 must be counted here.
    EXPECT_EQ(summary["not_added"].toInt(), kFiles - added);
    EXPECT_EQ(summary["exit_status"].toInt(), 130);
    EXPECT_FALSE(Exists(tmp_ + "out"));
}

TEST_F(CliTest, MissingFileIsReportedAsMissing) {
    Result r = Cli(
        {"-p", "generic-mpeg1", "-o", tmp_ + "out", tmp_ + "gone.avi", suite_ + "clips/one.avi"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(Has(r.output, tmp_ + "gone.avi")) << r.output;
    EXPECT_TRUE(Has(r.output, "does not exist")) << r.output;
    // A missing file must not be described as one in an unsupported format.
    EXPECT_FALSE(Has(r.output, "not supported")) << r.output;
    EXPECT_TRUE(Has(r.output, "OK       " + suite_ + "clips/one.avi")) << r.output;
}

// An anamorphic PAL DVD picture is added as the wide picture it is, and so is one stored a
// quarter turn from upright (its display aspect is the upright one).
TEST_F(CliTest, AddedLineShowsTheDisplayAspect) {
    const std::string wide = tmp_ + "wide.mkv", turned = tmp_ + "turned.mp4";
    std::string why;
    ASSERT_TRUE(MakeClip(WidePalClip(0.4), wide, &why)) << why;
    // The streams are copied and only the rotation tag is added, so the stored picture stays
    // 720x576. The turned size in the Added line has to come from reading that tag.
    const ProgramRun turn = RunProgram("/usr/bin/ffmpeg",
                                       {"-nostdin", "-loglevel", "error", "-y", "-i", wide, "-c",
                                        "copy", "-metadata:s:v:0", "rotate=90", turned},
                                       {tmp_ + "ffmpeg.log"});
    ASSERT_TRUE(Exists(turned)) << turn.output;
    Result r = Cli({"-p", "generic-mpeg1", "-o", tmp_ + "out", wide, turned});
    // 720 to 576 is 1.25, while 16:9 is about 1.78, so the aspect shown cannot have been worked
    // out from the pixel counts alone.
    EXPECT_TRUE(Has(r.output, "Added    " + wide + "  (720 X 576 (16:9), 00:00:00")) << r.output;
    EXPECT_TRUE(Has(r.output, "Added    " + turned + "  (576 X 720 (9:16), 00:00:00")) << r.output;
    r = Cli({"--json", "-p", "generic-mpeg1", "-o", tmp_ + "out2", wide});
    EXPECT_TRUE(Has(r.output, "\"width\":720,\"height\":576,\"display_aspect\":\"16:9\""))
        << r.output;
}

TEST_F(CliTest, FourKSourceIntoANonAsciiFolderUnderACommaLocale) {
    // Ends the test as skipped on a system that has no locale with a decimal comma.
    SKIP_WITHOUT_COMMA_LOCALE();
    const std::string source = tmp_ + "dci 4k.avi";
    Clip clip = CodedClip(1, "mpeg4", "mp2", "4096x2160");
    // Five frames a second for one second keeps the very large clip quick to make and convert.
    clip.rate = "5";
    clip.extra = {"-q:v", "20"};
    std::string why;
    ASSERT_TRUE(MakeClip(clip, source, &why)) << why;
    const std::string out = tmp_ + "Видео";
    // Under this locale a number formatted the usual way would be written "1,5", which could spoil
    // the values passed to the encoder.
    Result r = Cli(
        {"-p", "generic-mpeg1", "--size", "640x480", "-o", out, source, suite_ + "clips/two.mp4"},
        testlocale::CommaDecimalEnvironment());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // 4096 / 2160 is 1.896, shown as 1.90:1, and still with a point despite the comma locale.
    EXPECT_TRUE(Has(r.output, "Added    " + source + "  (4096 X 2160 (1.90:1), 00:00:01"))
        << r.output;
    EXPECT_TRUE(Has(r.output, "OK       " + source + " -> " + out + "/dci 4k.mpg")) << r.output;
    EXPECT_NEAR(Duration(out + "/dci 4k.mpg"), 1.0, 0.5);
    EXPECT_NEAR(Duration(out + "/two.mpg"), 2.0, 0.5);
}

}  // namespace
