// End-to-end tests of the disc tools on short clips made by the ffmpeg command: the images
// they build are read back with vcdimager's vcd-info and lsdvd; bad inputs must fail with a
// clear line instead of a broken image; progress reaches the owner window through the message
// channel; the abort request stops the child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestClips.h"
#include "TestFiles.h"
#include "disc/VcdXmlWriter.h"
#include "platform/CommandLine.h"
#include "platform/SharedMemory.h"
#include "platform/WindowMessage.h"
#include "protocol/SharedBlock.h"

extern char** environ;

namespace {

const std::string kProgramDir = VC_TEST_PROGRAM_DIR;

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/vc-disc-tools-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { Shell("rm -rf " + ShellQuote(path_)); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A running tool: argv without a shell, standard error to a file, optional PATH prefix.
class Tool {
public:
    Tool(const std::string& name, const std::vector<std::string>& args, const std::string& errFile,
         const std::string& pathPrefix = "", const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> argv = {kProgramDir + name};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv)
            cargv.push_back(&a[0]);
        cargv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            if (!pathPrefix.empty() && strncmp(*e, "PATH=", 5) == 0)
                continue;
            env.push_back(*e);
        }
        if (!pathPrefix.empty())
            env.push_back("PATH=" + pathPrefix + ":" + getenv("PATH"));
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> cenv;
        for (std::string& e : env)
            cenv.push_back(&e[0]);
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (posix_spawn(&pid_, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Tool() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    pid_t Pid() const { return pid_; }
    // Exit status; -1 when it did not end normally.
    int Wait() {
        if (pid_ <= 0)
            return -1;
        int st = 0;
        waitpid(pid_, &st, 0);
        done_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // True when it has ended within ms.
    bool WaitFor(int ms, int& code) {
        for (int waited = 0; waited < ms; waited += 20) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                done_ = true;
                code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    bool done_ = false;
};

int RunTool(const std::string& name, const std::vector<std::string>& args,
            const std::string& errFile) {
    return Tool(name, args, errFile).Wait();
}

// A short clip: ffmpeg's test picture and a tone, stereo, with the given target and options.
void MakeDiscClip(const std::string& path, const std::string& options, double seconds = 2) {
    Clip clip;
    clip.seconds = seconds;
    clip.channels = 2;
    clip.cutOutput = true;
    clip.extra = platform::SplitCommandLine(options);
    std::string why;
    ASSERT_TRUE(MakeClip(clip, path, &why)) << why;
}

std::string WriteDescription(const std::string& folder, int discType,
                             const std::vector<std::string>& files) {
    CVcdXmlWriter w;
    w.discType = discType;
    w.SetVolumeId("MYDISC");
    w.mpegFiles = files;
    const std::string xml = folder + "/vcd.xml";
    EXPECT_EQ(w.Write(xml, "VIDEO CONVERTER", "TEST"), 0);
    return xml;
}

bool HaveTools(const char* list) {
    return Shell(std::string("for t in ") + list +
                 "; do command -v $t >/dev/null || exit 1; done") == 0;
}

// The shared block and the owner's message channel, as the program has them.
class FakeOwner {
public:
    explicit FakeOwner(const std::string& runtimeDir) {
        setenv("VC_RUNTIME_DIR", runtimeDir.c_str(), 1);
        name_ = "VC_Disc_Test_" + std::to_string(getpid()) + "_" + std::to_string(++counter_);
        ok_ = memory_.Create(name_, kSharedBlockSize) &&
              receiver_.Listen(name_, static_cast<int32_t>(getpid()));
        if (ok_) {
            Block()->ownerWindow = getpid();
            Block()->status = 0;  // what the last conversion left
            Block()->abortRequest = 0;
        }
    }
    bool Ok() const { return ok_; }
    const std::string& Name() const { return name_; }
    SharedBlockLayout* Block() { return static_cast<SharedBlockLayout*>(memory_.View()); }
    // Every progress message received so far, in order: {stage, value}.
    std::vector<std::pair<int64_t, int64_t>> Drain() {
        platform::WindowMessage m;
        while (receiver_.Receive(m)) {
            if (m.message == WM_TOOL_PROGRESS)
                got_.push_back({m.first, m.second});
        }
        return got_;
    }

private:
    static int counter_;
    std::string name_;
    platform::SharedMemory memory_;
    platform::MessageReceiver receiver_;
    bool ok_ = false;
    std::vector<std::pair<int64_t, int64_t>> got_;
};
int FakeOwner::counter_ = 0;

std::string LsdvdOf(const std::string& dir) {
    const std::string out = dir + ".lsdvd";
    Shell("lsdvd " + ShellQuote(dir) + " > " + ShellQuote(out) + " 2>/dev/null");
    return ReadWholeFile(out);
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// A stand-in disc tool that announces its pid, leaves a partial file and then never ends.
void MakeHangingTool(const std::string& folder, const std::string& name,
                     const std::string& partialFile) {
    const std::string script = folder + "/" + name;
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo $$ > " << ShellQuote(folder + "/" + name + ".pid") << "\n"
                          << (partialFile.empty()
                                  ? ""
                                  : "echo partial > " + ShellQuote(partialFile) + "\n")
                          << "exec sleep 60\n";
    chmod(script.c_str(), 0755);
}

bool ProcessGone(const std::string& pidFile) {
    const int pid = atoi(ReadWholeFile(pidFile).c_str());
    if (pid <= 0)
        return false;
    for (int i = 0; i < 100; ++i) {
        if (kill(pid, 0) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

class VcdImageTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTools("ffmpeg vcdxbuild vcd-info"))
            GTEST_SKIP() << "ffmpeg or vcdimager missing";
    }
    TempDir dir_;
};

// Two NTSC clips, one with a name full of markup characters, give a Video CD 2.0 with two
// sequences; the cue names the image by its bare name; nothing else is left in the folder.
TEST_F(VcdImageTool, BuildsAVcdWithTwoSequences) {
    const std::string a = dir_.Path() + "/a&b <c> \"d\" \xC3\xA9.mpg";
    const std::string b = dir_.Path() + "/002.mpg";
    MakeDiscClip(a, "-target ntsc-vcd");
    MakeDiscClip(b, "-target ntsc-vcd", 3);
    const std::string xml = WriteDescription(dir_.Path(), 3, {a, b});
    const std::string img = dir_.Path() + "/My Disc";
    mkdir(img.c_str(), 0755);
    const std::string err = dir_.Path() + "/err";
    ASSERT_EQ(
        RunTool("vcdimage",
                {"-x", xml, "-c", img + "/VideoCD.cue", "-b", img + "/VideoCD.bin", "-p"}, err),
        0)
        << ReadWholeFile(err);

    const std::string info = dir_.Path() + "/info";
    Shell("vcd-info --no-banner --cue-file=" + ShellQuote(img + "/VideoCD.cue") + " > " +
          ShellQuote(info) + " 2>&1");
    const std::string report = ReadWholeFile(info);
    EXPECT_NE(report.find("VCD 2.0 detected"), std::string::npos) << report;
    EXPECT_NE(report.find("AVSEQ01.DAT"), std::string::npos) << report;
    EXPECT_NE(report.find("AVSEQ02.DAT"), std::string::npos) << report;
    EXPECT_EQ(report.find("AVSEQ03.DAT"), std::string::npos) << report;
    EXPECT_NE(ReadWholeFile(img + "/VideoCD.cue").find("FILE \"VideoCD.bin\" BINARY"),
              std::string::npos);
    EXPECT_EQ(Shell("test $(ls -A " + ShellQuote(img) + " | wc -l) -eq 2"), 0)
        << "scratch files left";
    // Standalone progress goes to standard error, up to the image's end.
    EXPECT_NE(ReadWholeFile(err).find("100"), std::string::npos);
}

TEST_F(VcdImageTool, BuildsASuperVideoCd) {
    const std::string a = dir_.Path() + "/001.mpg";
    const std::string b = dir_.Path() + "/002.mpg";
    MakeDiscClip(a, "-target pal-svcd");
    MakeDiscClip(b, "-target pal-svcd");
    const std::string xml = WriteDescription(dir_.Path(), 4, {a, b});
    const std::string err = dir_.Path() + "/err";
    ASSERT_EQ(RunTool("vcdimage",
                      {"-x", xml, "-c", dir_.Path() + "/VideoCD.cue", "-b",
                       dir_.Path() + "/VideoCD.bin", "-p"},
                      err),
              0)
        << ReadWholeFile(err);
    Shell("vcd-info --no-banner --cue-file=" + ShellQuote(dir_.Path() + "/VideoCD.cue") + " > " +
          ShellQuote(dir_.Path() + "/info") + " 2>&1");
    const std::string report = ReadWholeFile(dir_.Path() + "/info");
    EXPECT_NE(report.find("SVCD detected"), std::string::npos) << report;
    EXPECT_NE(report.find("AVSEQ02.MPG"), std::string::npos) << report;
}

// Files the disc tool would take without complaint (or reject with an obscure message) are
// refused with one line naming the file, and no image is left behind.
TEST_F(VcdImageTool, RefusesUnsuitableInputs) {
    const std::string good = dir_.Path() + "/good.mpg";
    MakeDiscClip(good, "-target ntsc-vcd");
    const std::string empty = dir_.Path() + "/empty.mpg";
    std::ofstream(empty).close();
    const std::string big = dir_.Path() + "/big.mpg";
    MakeDiscClip(big,
                 "-f vcd -c:v mpeg1video -s 640x480 -r 30000/1001 -c:a mp2 -ar 44100 -b:a 224k");
    const std::string svcd = dir_.Path() + "/svcd.mpg";
    MakeDiscClip(svcd, "-target ntsc-svcd");
    const std::string khz48 = dir_.Path() + "/48k.mpg";
    MakeDiscClip(khz48, "-f vcd -c:v mpeg1video -s 352x240 -r 30000/1001 -c:a mp2 -ar 48000");
    const std::string text = dir_.Path() + "/text.mpg";
    std::ofstream(text) << "not a video at all\n";

    struct Case {
        int discType;
        std::string file;
        const char* expect;  // in the error line
    } cases[] = {
        {3, empty, "empty"}, {3, dir_.Path() + "/missing.mpg", "no such file"},
        {3, big, "640x480"}, {3, svcd, "MPEG-1"},
        {3, khz48, "44100"}, {3, text, "text.mpg"},
        {4, good, "MPEG-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string xml = WriteDescription(dir_.Path(), c.discType, {good, c.file});
        const std::string err = dir_.Path() + "/err";
        EXPECT_EQ(
            RunTool("vcdimage",
                    {"-x", xml, "-c", dir_.Path() + "/x.cue", "-b", dir_.Path() + "/x.bin", "-p"},
                    err),
            1);
        const std::string e = ReadWholeFile(err);
        EXPECT_NE(e.find("vcdimage: "), std::string::npos) << e;
        EXPECT_NE(e.find(c.expect), std::string::npos) << e;
        EXPECT_FALSE(Exists(dir_.Path() + "/x.bin"));
        EXPECT_FALSE(Exists(dir_.Path() + "/x.cue"));
    }
    // A description without sequences, and a wrong command line.
    const std::string none = WriteDescription(dir_.Path(), 3, {});
    EXPECT_EQ(RunTool("vcdimage",
                      {"-x", none, "-c", dir_.Path() + "/x.cue", "-b", dir_.Path() + "/x.bin"},
                      dir_.Path() + "/err"),
              1);
    EXPECT_NE(ReadWholeFile(dir_.Path() + "/err").find("no MPEG files"), std::string::npos);
    EXPECT_EQ(RunTool("vcdimage", {"-x", none, "-q"}, dir_.Path() + "/err"), 1);
}

// Linked to a block: stage 3 and 4 messages reach the owner, the last one is 4/100, and the
// status goes from the conversion's 0 to the tool's 0.
TEST_F(VcdImageTool, ReportsStagesToTheOwnerAndWritesStatus) {
    FakeOwner owner(dir_.Path());
    ASSERT_TRUE(owner.Ok());
    const std::string a = dir_.Path() + "/001.mpg";
    MakeDiscClip(a, "-target pal-vcd");
    const std::string xml = WriteDescription(dir_.Path(), 3, {a});
    const std::string err = dir_.Path() + "/err";
    ASSERT_EQ(RunTool("vcdimage",
                      {"-sfm", owner.Name(), "-x", xml, "-c", dir_.Path() + "/VideoCD.cue", "-b",
                       dir_.Path() + "/VideoCD.bin", "-p"},
                      err),
              0)
        << ReadWholeFile(err);
    EXPECT_EQ(owner.Block()->status, 0);
    const auto msgs = owner.Drain();
    ASSERT_FALSE(msgs.empty());
    bool stage3 = false;
    for (const auto& m : msgs) {
        EXPECT_TRUE(m.first == 3 || m.first == 4) << m.first;
        EXPECT_GE(m.second, 0);
        EXPECT_LE(m.second, 100);
        stage3 = stage3 || m.first == 3;
    }
    EXPECT_TRUE(stage3);
    EXPECT_EQ(msgs.back(), std::make_pair(int64_t{4}, int64_t{100}));

    // A failing run writes status 1 over the conversion's 0.
    owner.Block()->status = 0;
    const std::string bad = WriteDescription(dir_.Path(), 3, {dir_.Path() + "/none.mpg"});
    EXPECT_EQ(RunTool("vcdimage",
                      {"-sfm", owner.Name(), "-x", bad, "-c", dir_.Path() + "/y.cue", "-b",
                       dir_.Path() + "/y.bin", "-p"},
                      err),
              1);
    EXPECT_EQ(owner.Block()->status, 1);
}

// The abort request ends a disc tool that would run forever: status 2, the child gone,
// no image files.
TEST_F(VcdImageTool, AbortRequestStopsTheChild) {
    FakeOwner owner(dir_.Path());
    ASSERT_TRUE(owner.Ok());
    const std::string a = dir_.Path() + "/001.mpg";
    MakeDiscClip(a, "-target ntsc-vcd");
    const std::string xml = WriteDescription(dir_.Path(), 3, {a});
    const std::string fake = dir_.Path() + "/fakebin";
    mkdir(fake.c_str(), 0755);
    MakeHangingTool(fake, "vcdxbuild", "");
    Tool tool("vcdimage",
              {"-sfm", owner.Name(), "-x", xml, "-c", dir_.Path() + "/VideoCD.cue", "-b",
               dir_.Path() + "/VideoCD.bin", "-p"},
              dir_.Path() + "/err", fake);
    for (int i = 0; i < 250 && !Exists(fake + "/vcdxbuild.pid"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(Exists(fake + "/vcdxbuild.pid")) << ReadWholeFile(dir_.Path() + "/err");
    StoreShared(owner.Block()->abortRequest, 1);
    int code = -1;
    ASSERT_TRUE(tool.WaitFor(10000, code)) << "the tool did not stop";
    EXPECT_EQ(code, 2);
    EXPECT_EQ(owner.Block()->status, 2);
    EXPECT_TRUE(ProcessGone(fake + "/vcdxbuild.pid"));
    EXPECT_FALSE(Exists(dir_.Path() + "/VideoCD.bin"));
    EXPECT_EQ(Shell("ls -A " + ShellQuote(dir_.Path()) + " | grep -q vcdimage"), 1)
        << "scratch left";

    // Standalone, SIGTERM (or Ctrl-C) is the stop request: exit status 2.
    unlink((fake + "/vcdxbuild.pid").c_str());
    Tool standalone(
        "vcdimage",
        {"-x", xml, "-c", dir_.Path() + "/VideoCD.cue", "-b", dir_.Path() + "/VideoCD.bin"},
        dir_.Path() + "/err", fake);
    for (int i = 0; i < 250 && !Exists(fake + "/vcdxbuild.pid"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(Exists(fake + "/vcdxbuild.pid"));
    kill(standalone.Pid(), SIGTERM);
    ASSERT_TRUE(standalone.WaitFor(10000, code));
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(ProcessGone(fake + "/vcdxbuild.pid"));
}

class DvdImageTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTools("ffmpeg dvdauthor lsdvd"))
            GTEST_SKIP() << "ffmpeg, dvdauthor or lsdvd missing";
        setenv("VC_RUNTIME_DIR", (dir_.Path()).c_str(), 1);
    }
    // Authors the files into a fresh folder (title set, then table of contents).
    std::string Author(const std::string& name, const std::vector<std::string>& titleArgs) {
        const std::string out = dir_.Path() + "/" + name;
        std::vector<std::string> args = {"-o", out};
        args.insert(args.end(), titleArgs.begin(), titleArgs.end());
        const std::string err = dir_.Path() + "/err";
        EXPECT_EQ(RunTool("dvdimage", args, err), 0) << ReadWholeFile(err);
        EXPECT_EQ(RunTool("dvdimage", {"-T", "-o", out}, err), 0) << ReadWholeFile(err);
        return out;
    }
    TempDir dir_;
};

// One title set; chapters follow the -c lists per file (points past a file's end dropped).
TEST_F(DvdImageTool, AuthorsOneTitleSetWithTheChapters) {
    const std::string a = dir_.Path() + "/001.vob";
    const std::string b = dir_.Path() + "/002 \"x\".vob";  // quotes in a file name
    MakeDiscClip(a, "-target ntsc-dvd -aspect 4:3", 3);
    MakeDiscClip(b, "-target ntsc-dvd -aspect 4:3", 3);
    const std::string fifteen = "0,900,1800,2700,3600,4500,5400,6300,7200,8100,9000,9900,10800";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int chapters;
    } cases[] = {
        {"none", {"-v", "ntsc+720x480+4:3", "-a", "AC3+en", "-f", a, "-f", b}, 2},
        {"fifteen",
         {"-v", "ntsc+720x480+4:3", "-a", "ac3+en", "-c", fifteen, "-f", a, "-c", fifteen, "-f", b},
         2},
        {"everysecond",
         {"-v", "ntsc+720x480+4:3", "-a", "ac3+en", "-c", "0,1", "-f", a, "-c", "0,1", "-f", b},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Author(c.name, c.args);
        const std::string report = LsdvdOf(out);
        EXPECT_EQ(Count(report, "Title: 0"), 1) << report;
        EXPECT_NE(report.find("Chapters: 0" + std::to_string(c.chapters)), std::string::npos)
            << report;
        EXPECT_TRUE(Exists(out + "/VIDEO_TS/VIDEO_TS.IFO"));
        EXPECT_TRUE(Exists(out + "/AUDIO_TS"));
    }
}

TEST_F(DvdImageTool, PalTitleSetAndItsTableOfContents) {
    const std::string a = dir_.Path() + "/001.vob";
    MakeDiscClip(a, "-target pal-dvd -aspect 16:9", 3);
    const std::string out =
        Author("pal", {"-v", "pal+720x576+16:9", "-a", "ac3+en", "-c", "0,600", "-f", a});
    const std::string report = LsdvdOf(out);
    EXPECT_NE(report.find("Title: 01"), std::string::npos) << report;
    // The table of contents run read PAL from the title set.
    Shell("lsdvd -v " + ShellQuote(out) + " > " + ShellQuote(dir_.Path() + "/v") + " 2>/dev/null");
    EXPECT_NE(ReadWholeFile(dir_.Path() + "/v").find("PAL"), std::string::npos)
        << ReadWholeFile(dir_.Path() + "/v");
}

// The disc image of an authored folder reads back as a DVD (lsdvd, and GStreamer's DVD
// source where it is installed), its volume id the label in the characters a volume id
// allows, cut to 32; an existing file is never overwritten, a folder without a disc is
// refused and nothing is left.
TEST_F(DvdImageTool, WritesADiscImageOfTheFolderWithTheLabel) {
    if (!HaveTools("genisoimage isoinfo"))
        GTEST_SKIP() << "genisoimage missing";
    const std::string a = dir_.Path() + "/001.vob";
    MakeDiscClip(a, "-target pal-dvd -aspect 16:9", 3);
    const std::string folder =
        Author("Fotos Größe", {"-v", "pal+720x576+16:9", "-a", "ac3+en", "-c", "0,1", "-f", a});
    const struct {
        const char* label;
        const char* volumeId;
    } cases[] = {
        {"MyDisc", "MYDISC"},
        {"Urlaub 2026 – Größe", "URLAUB_2026___GR__E"},
        {"a-very-long-label-of-forty-characters-xx", "A_VERY_LONG_LABEL_OF_FORTY_CHARA"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string iso = dir_.Path() + "/Bild " + std::to_string(++n) + ".iso";
        const std::string err = dir_.Path() + "/err";
        ASSERT_EQ(RunTool("dvdimage", {"-I", iso, "-V", c.label, "-o", folder}, err), 0)
            << ReadWholeFile(err);
        const std::string report = LsdvdOf(iso);
        EXPECT_NE(report.find(std::string("Disc Title: ") + c.volumeId + "\n"), std::string::npos)
            << report;
        EXPECT_NE(report.find("Title: 01, Length: 00:00:03"), std::string::npos) << report;
        // the same title, chapters and cells as the folder
        const std::string fromFolder = LsdvdOf(folder);
        const size_t line = fromFolder.find("Title: 01");
        ASSERT_NE(line, std::string::npos) << fromFolder;
        EXPECT_NE(report.find(fromFolder.substr(line, fromFolder.find('\n', line) - line)),
                  std::string::npos)
            << report;
        Shell("isoinfo -d -i " + ShellQuote(iso) + " > " + ShellQuote(dir_.Path() + "/pvd"));
        EXPECT_NE(ReadWholeFile(dir_.Path() + "/pvd")
                      .find(std::string("Volume id: ") + c.volumeId + "\n"),
                  std::string::npos)
            << ReadWholeFile(dir_.Path() + "/pvd");
        if (n == 1 && Shell("gst-inspect-1.0 dvdreadsrc >/dev/null 2>&1") == 0) {
            // GStreamer reads the image as a disc: a title's MPEG data comes out
            EXPECT_EQ(Shell("timeout 60 gst-launch-1.0 -q dvdreadsrc device=" + ShellQuote(iso) +
                            " title=1 num-buffers=20 ! fakesink >/dev/null 2>&1"),
                      0);
        }
    }
    // never over an existing file; a folder without an authored disc is refused
    const std::string taken = dir_.Path() + "/Bild 1.iso";
    const std::string before = ReadWholeFile(taken);
    const std::string err = dir_.Path() + "/err";
    EXPECT_EQ(RunTool("dvdimage", {"-I", taken, "-V", "X", "-o", folder}, err), 1);
    EXPECT_NE(ReadWholeFile(err).find("exists already"), std::string::npos) << ReadWholeFile(err);
    EXPECT_EQ(ReadWholeFile(taken), before);
    const std::string empty = dir_.Path() + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    EXPECT_EQ(RunTool("dvdimage", {"-I", empty + ".iso", "-o", empty}, err), 1);
    EXPECT_FALSE(Exists(empty + ".iso"));
    EXPECT_EQ(RunTool("dvdimage", {"-I", empty + ".iso", "-T", "-o", empty}, err), 1);
    EXPECT_EQ(RunTool("dvdimage", {"-V", "X", "-T", "-o", empty}, err), 1);
}

// Inputs dvdauthor would author into a wrong disc, or reject obscurely, fail with one line
// before it runs, and nothing is left in VIDEO_TS.
TEST_F(DvdImageTool, RefusesUnsuitableInputs) {
    const std::string ntsc = dir_.Path() + "/ntsc.vob";
    MakeDiscClip(ntsc, "-target ntsc-dvd -aspect 4:3");
    const std::string mp2 = dir_.Path() + "/mp2.vob";
    MakeDiscClip(mp2, "-target ntsc-dvd -aspect 4:3 -c:a mp2 -b:a 224k");
    const std::string vga = dir_.Path() + "/vga.vob";
    MakeDiscClip(vga, "-target ntsc-dvd -aspect 4:3 -s 640x480");
    const std::string mpeg1 = dir_.Path() + "/mpeg1.mpg";
    MakeDiscClip(mpeg1, "-target ntsc-vcd");
    const std::string empty = dir_.Path() + "/empty.vob";
    std::ofstream(empty).close();

    struct Case {
        std::vector<std::string> args;
        const char* expect;
    } cases[] = {
        {{"-v", "pal+720x576+4:3", "-a", "ac3+en", "-f", ntsc}, "the title is pal"},
        {{"-v", "ntsc+720x480+4:3", "-a", "ac3+en", "-f", mp2}, "declares ac3"},
        {{"-v", "ntsc+720x480+4:3", "-a", "ac3+en", "-f", vga}, "640x480"},
        {{"-v", "ntsc+640x480+4:3", "-a", "ac3+en", "-f", vga}, "not a DVD picture size"},
        {{"-v", "ntsc+720x480+4:3", "-a", "ac3+en", "-f", mpeg1}, "MPEG-2"},
        {{"-v", "ntsc+720x480+4:3", "-a", "ac3+en", "-f", ntsc, "-f", empty}, "empty"},
        {{"-v", "ntsc+720x480+4:3", "-a", "ac3+en", "-f", dir_.Path() + "/gone.vob"}, "no such"},
        {{"-v", "secam+720x576+4:3", "-a", "ac3+en", "-f", ntsc}, "ntsc or pal"},
        {{"-v", "ntsc+720x480+4:3", "-a", "wma+en", "-f", ntsc}, "audio format"},
        {{"-v", "ntsc+720x480+4:3", "-a", "ac3+en", "-c", "0,x", "-f", ntsc}, "chapter"},
        {{"-v", "ntsc+720x480+4:3", "-a", "ac3+en"}, "-f"},
    };
    const std::string out = dir_.Path() + "/out";
    const std::string err = dir_.Path() + "/err";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        std::vector<std::string> args = {"-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(RunTool("dvdimage", args, err), 1);
        const std::string e = ReadWholeFile(err);
        EXPECT_NE(e.find("dvdimage: "), std::string::npos) << e;
        EXPECT_NE(e.find(c.expect), std::string::npos) << e;
        EXPECT_EQ(Shell("ls -A " + ShellQuote(out + "/VIDEO_TS") + " 2>/dev/null | grep -q ."), 1);
    }
    // A table of contents needs a title set.
    mkdir(out.c_str(), 0755);
    mkdir((out + "/VIDEO_TS").c_str(), 0755);
    EXPECT_EQ(RunTool("dvdimage", {"-T", "-o", out}, err), 1);
    EXPECT_NE(ReadWholeFile(err).find("no title set"), std::string::npos) << ReadWholeFile(err);
}

TEST_F(DvdImageTool, ReportsStagesToTheOwnerAndWritesStatus) {
    FakeOwner owner(dir_.Path());
    ASSERT_TRUE(owner.Ok());
    const std::string a = dir_.Path() + "/001.vob";
    MakeDiscClip(a, "-target pal-dvd -aspect 4:3", 3);
    const std::string out = dir_.Path() + "/img";
    const std::string err = dir_.Path() + "/err";
    ASSERT_EQ(
        RunTool("dvdimage",
                {"-sfm", owner.Name(), "-o", out, "-v", "pal+720x576+4:3", "-a", "ac3+en", "-f", a},
                err),
        0)
        << ReadWholeFile(err);
    EXPECT_EQ(owner.Block()->status, 0);
    const auto msgs = owner.Drain();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.front(), std::make_pair(int64_t{1}, int64_t{0}));
    EXPECT_EQ(msgs.back(), std::make_pair(int64_t{2}, int64_t{100}));
    for (const auto& m : msgs)
        EXPECT_TRUE(m.first == 1 || m.first == 2) << m.first;

    owner.Block()->status = 0;
    ASSERT_EQ(RunTool("dvdimage", {"-sfm", owner.Name(), "-T", "-o", out}, err), 0)
        << ReadWholeFile(err);
    EXPECT_EQ(owner.Block()->status, 0);
    EXPECT_TRUE(Exists(out + "/VIDEO_TS/VIDEO_TS.IFO"));
}

TEST_F(DvdImageTool, AbortRequestStopsTheChildAndRemovesItsOutput) {
    FakeOwner owner(dir_.Path());
    ASSERT_TRUE(owner.Ok());
    const std::string a = dir_.Path() + "/001.vob";
    MakeDiscClip(a, "-target ntsc-dvd -aspect 4:3");
    const std::string out = dir_.Path() + "/img";
    mkdir(out.c_str(), 0755);
    mkdir((out + "/VIDEO_TS").c_str(), 0755);
    std::ofstream(out + "/VIDEO_TS/KEEP.TXT") << "was there before";
    const std::string fake = dir_.Path() + "/fakebin";
    mkdir(fake.c_str(), 0755);
    MakeHangingTool(fake, "dvdauthor", out + "/VIDEO_TS/VTS_01_1.VOB");
    Tool tool("dvdimage",
              {"-sfm", owner.Name(), "-o", out, "-v", "ntsc+720x480+4:3", "-a", "ac3+en", "-f", a},
              dir_.Path() + "/err", fake);
    for (int i = 0; i < 250 && !Exists(fake + "/dvdauthor.pid"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(Exists(fake + "/dvdauthor.pid")) << ReadWholeFile(dir_.Path() + "/err");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StoreShared(owner.Block()->abortRequest, 1);
    int code = -1;
    ASSERT_TRUE(tool.WaitFor(10000, code)) << "the tool did not stop";
    EXPECT_EQ(code, 2);
    EXPECT_EQ(owner.Block()->status, 2);
    EXPECT_TRUE(ProcessGone(fake + "/dvdauthor.pid"));
    EXPECT_FALSE(Exists(out + "/VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_TRUE(Exists(out + "/VIDEO_TS/KEEP.TXT"));
}

namespace {

// The stand-ins pace their lines (0.4 s) so that the tool's 100 ms rate limit lets each one
// through even on a loaded machine.
void WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

bool Has(const std::vector<std::pair<int64_t, int64_t>>& msgs, int64_t stage, int64_t value) {
    for (const auto& m : msgs) {
        if (m.first == stage && m.second == value)
            return true;
    }
    return false;
}

// Values never go back within a stage, stages never go back, nothing exceeds 100 (stage 1
// counts mebibytes and has no upper bound).
void ExpectOrdered(const std::vector<std::pair<int64_t, int64_t>>& msgs) {
    for (size_t i = 1; i < msgs.size(); ++i) {
        EXPECT_GE(msgs[i].first, msgs[i - 1].first) << i;
        if (msgs[i].first == msgs[i - 1].first) {
            EXPECT_GE(msgs[i].second, msgs[i - 1].second) << i;
        }
    }
    for (const auto& m : msgs) {
        if (m.first != 1) {
            EXPECT_LE(m.second, 100);
        }
    }
}

}  // namespace

// vcdxbuild's progress lines of a long run: the scan is spread over the sequences, the write
// position is clamped at 100 per cent.
TEST_F(VcdImageTool, TranslatesProgressLinesIntoStages) {
    FakeOwner owner(dir_.Path());
    ASSERT_TRUE(owner.Ok());
    const std::string a = dir_.Path() + "/001.mpg";
    const std::string b = dir_.Path() + "/002.mpg";
    MakeDiscClip(a, "-target ntsc-vcd");
    MakeDiscClip(b, "-target ntsc-vcd");
    const std::string xml = WriteDescription(dir_.Path(), 3, {a, b});
    const std::string fake = dir_.Path() + "/fakebin";
    mkdir(fake.c_str(), 0755);
    WriteScript(
        fake + "/vcdxbuild",
        "for a in \"$@\"; do case \"$a\" in --cue-file=*) cue=\"${a#--cue-file=}\";;"
        " --bin-file=*) bin=\"${a#--bin-file=}\";; esac; done\n"
        "say() { echo \"$1\"; sleep 0.4; }\n"
        "say '<log level=\"information\">scanning mpeg sequence item #0 for scanpoints...</log>'\n"
        "say '<progress operation=\"scan\" id=\"seq-1\" position=\"50\" size=\"100\" />'\n"
        "say '<log level=\"information\">scanning mpeg sequence item #1 for scanpoints...</log>'\n"
        "say '<progress operation=\"scan\" id=\"seq-2\" position=\"50\" size=\"100\" />'\n"
        "say '<log level=\"information\">writing track 1 (ISO9660)...</log>'\n"
        "say '<progress operation=\"write\" position=\"30\" size=\"100\" />'\n"
        "say '<progress operation=\"write\" position=\"4654\" size=\"4504\" />'\n"
        "printf 'FILE \"%s\" BINARY\\n  TRACK 01 MODE2/2352\\n' \"$bin\" > \"$cue\"\n"
        "echo data > \"$bin\"\n");
    Tool tool("vcdimage",
              {"-sfm", owner.Name(), "-x", xml, "-c", dir_.Path() + "/VideoCD.cue", "-b",
               dir_.Path() + "/VideoCD.bin", "-p"},
              dir_.Path() + "/err", fake);
    ASSERT_EQ(tool.Wait(), 0) << ReadWholeFile(dir_.Path() + "/err");
    const auto msgs = owner.Drain();
    EXPECT_TRUE(Has(msgs, 3, 25)) << "half of the first of two sequences";
    EXPECT_TRUE(Has(msgs, 3, 75));
    EXPECT_TRUE(Has(msgs, 3, 100));
    EXPECT_TRUE(Has(msgs, 4, 30));
    EXPECT_EQ(msgs.back(), std::make_pair(int64_t{4}, int64_t{100}));
    ExpectOrdered(msgs);
    EXPECT_EQ(ReadWholeFile(dir_.Path() + "/VideoCD.cue"),
              "FILE \"VideoCD.bin\" BINARY\n  TRACK 01 MODE2/2352\n");

    // An error line fails the run even when the child exits 0, and leaves no image.
    WriteScript(fake + "/vcdxbuild",
                "echo '<log level=\"error\">sequence item is not MPEG</log>'\n");
    Tool failing("vcdimage",
                 {"-x", xml, "-c", dir_.Path() + "/e.cue", "-b", dir_.Path() + "/e.bin"},
                 dir_.Path() + "/err", fake);
    EXPECT_EQ(failing.Wait(), 1);
    EXPECT_NE(ReadWholeFile(dir_.Path() + "/err").find("sequence item is not MPEG"),
              std::string::npos);
    EXPECT_FALSE(Exists(dir_.Path() + "/e.bin"));
}

TEST_F(DvdImageTool, TranslatesStatLinesIntoStages) {
    FakeOwner owner(dir_.Path());
    ASSERT_TRUE(owner.Ok());
    // Over 8 MiB of input: one clip repeated, still one readable program stream.
    const std::string clip = dir_.Path() + "/clip.vob";
    MakeDiscClip(clip, "-target pal-dvd -aspect 4:3");
    const std::string a = dir_.Path() + "/001.vob";
    struct stat st;
    ASSERT_EQ(stat(clip.c_str(), &st), 0);
    const int copies = static_cast<int>((8 << 20) / st.st_size) + 1;
    Shell("for i in $(seq " + std::to_string(copies) + "); do cat " + ShellQuote(clip) +
          "; done > " + ShellQuote(a));
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    const int64_t inputMiB = st.st_size >> 20;
    const std::string out = dir_.Path() + "/img";
    const std::string fake = dir_.Path() + "/fakebin";
    mkdir(fake.c_str(), 0755);
    WriteScript(fake + "/dvdauthor",
                "say() { printf '%s\\r' \"$1\" >&2; sleep 0.4; }\n"
                "[ \"$VIDEO_FORMAT\" = PAL ] || { echo 'ERR: no video format' >&2; exit 1; }\n"
                "say 'STAT: Processing 001.vob...'\n"
                "say 'STAT: VOBU 16 at 3MB, 1 PGCs'\n"
                "say 'STAT: VOBU 40 at 7MB, 1 PGCs'\n"
                "say 'STAT: VOBU 90 at 999MB, 1 PGCs'\n"
                "say 'STAT: fixing VOBU at 3MB (33/68, 47%)'\n"
                "say 'STAT: fixed 68 VOBUs'\n"
                "echo DVDVIDEO-VTS > \"$2/VIDEO_TS/VTS_01_0.IFO\"\n");
    Tool tool("dvdimage",
              {"-sfm", owner.Name(), "-o", out, "-v", "pal+720x576+4:3", "-a", "ac3+en", "-f", a},
              dir_.Path() + "/err", fake);
    ASSERT_EQ(tool.Wait(), 0) << ReadWholeFile(dir_.Path() + "/err");
    const auto msgs = owner.Drain();
    EXPECT_TRUE(Has(msgs, 1, 3));
    EXPECT_TRUE(Has(msgs, 1, 7));
    // What dvdauthor has written can run past the input: never more than the input's total.
    EXPECT_TRUE(Has(msgs, 1, inputMiB));
    for (const auto& m : msgs) {
        if (m.first == 1) {
            EXPECT_LE(m.second, inputMiB);
        }
    }
    EXPECT_TRUE(Has(msgs, 2, 47));
    EXPECT_EQ(msgs.back(), std::make_pair(int64_t{2}, int64_t{100}));
    ExpectOrdered(msgs);

    // dvdauthor's ERR line and exit status fail the run and take back what it wrote.
    WriteScript(fake + "/dvdauthor",
                "echo x > \"$2/VIDEO_TS/VTS_02_1.VOB\"; echo 'ERR:  cannot parse' >&2; exit 1\n");
    Tool failing("dvdimage", {"-o", out, "-v", "pal+720x576+4:3", "-a", "ac3+en", "-f", a},
                 dir_.Path() + "/err", fake);
    EXPECT_EQ(failing.Wait(), 1);
    EXPECT_NE(ReadWholeFile(dir_.Path() + "/err").find("cannot parse"), std::string::npos);
    EXPECT_FALSE(Exists(out + "/VIDEO_TS/VTS_02_1.VOB"));
    EXPECT_TRUE(Exists(out + "/VIDEO_TS/VTS_01_0.IFO"));
}

namespace {

// The environment of a German desktop: LC_ALL=de_DE.UTF-8, from a private copy of the
// locale made with localedef when the system has none. Empty when it cannot be had.
std::vector<std::string> GermanLocaleEnv(const std::string& folder) {
    if (Shell("locale -a 2>/dev/null | grep -qi '^de_DE\\.utf-\\?8$'") == 0)
        return {"LC_ALL=de_DE.UTF-8"};
    const std::string dir = folder + "/locales";
    mkdir(dir.c_str(), 0755);
    if (Shell("localedef -i de_DE -f UTF-8 " + ShellQuote(dir + "/de_DE.UTF-8") +
              " >/dev/null 2>&1") != 0 &&
        !Exists(dir + "/de_DE.UTF-8/LC_NUMERIC"))
        return {};
    return {"LOCPATH=" + dir, "LC_ALL=de_DE.UTF-8"};
}

// Folder names users have: Cyrillic, Japanese, Danish letters outside the Latin-1 table of
// the description format, bytes that are no UTF-8 at all, and a path of about 1.5 KB.
std::vector<std::string> AwkwardFolders() {
    std::string deep;
    for (int i = 0; i < 6; ++i)
        deep += "/" + std::string(60, 'L') +
                "\xD0\x94\xD0\xBB\xD0\xB8\xD0\xBD\xD0\xBD\xD0\xB0\xD1\x8F " + std::string(150, 'x');
    return {"\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE", "\xE3\x83\x93\xE3\x83\x87\xE3\x82\xAA",
            "\xC3\x86r\xC3\xB8", "raw \xFF\xFE bytes", deep.substr(1)};
}

bool IsUtf8(const std::string& s) {
    return Shell("printf '%s' " + ShellQuote(s) + " | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1") ==
           0;
}

// xmllint against the DTD vcdxbuild declares, offline.
std::string DtdProblems(const std::string& xml, const std::string& scratch) {
    const std::string dtd = scratch + "/videocd.dtd";
    const std::string catalog = scratch + "/catalog.xml";
    if (!Exists(dtd)) {
        Shell("vcdxbuild --dump-dtd > " + ShellQuote(dtd));
        std::ofstream(catalog)
            << "<?xml version=\"1.0\"?>\n"
               "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n"
               "  <public publicId=\""
            << kVideoCdPublicId << "\" uri=\"file://" << dtd << "\"/>\n  <system systemId=\""
            << kVideoCdSystemId << "\" uri=\"file://" << dtd << "\"/>\n</catalog>\n";
    }
    const std::string err = scratch + "/xmllint.err";
    if (Shell("XML_CATALOG_FILES=" + ShellQuote(catalog) + " xmllint --nonet --noout --valid " +
              ShellQuote(xml) + " 2>" + ShellQuote(err)) == 0)
        return std::string();
    return "invalid: " + ReadWholeFile(err);
}

}  // namespace

// A Video CD and a Super Video CD build in every folder the file system allows, with the work
// files in that folder too, as the program lays them out; vcd-info reads the images back.
// vcdxbuild itself misreads every such path, so this is the tool's own doing.
TEST_F(VcdImageTool, BuildsImagesInFoldersOfAnyName) {
    if (Shell("command -v xmllint >/dev/null") != 0)
        GTEST_SKIP() << "xmllint missing";
    const std::string vcdClip = dir_.Path() + "/vcd.mpg";
    const std::string svcdClip = dir_.Path() + "/svcd.mpg";
    MakeDiscClip(vcdClip, "-target pal-vcd", 1);
    MakeDiscClip(svcdClip, "-target ntsc-svcd", 1);
    struct Kind {
        int discType;
        const std::string& clip;
        const char* detected;
    } kinds[] = {{3, vcdClip, "VCD 2.0 detected"}, {4, svcdClip, "SVCD detected"}};
    for (const std::string& name : AwkwardFolders()) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(name + " / type " + std::to_string(k.discType));
            const std::string base = dir_.Path() + "/" + name + "/" + std::to_string(k.discType);
            ASSERT_EQ(
                Shell("mkdir -p " + ShellQuote(base + "/work") + " " + ShellQuote(base + "/Disc") +
                      " && cp " + ShellQuote(k.clip) + " " + ShellQuote(base + "/work/001.mpg") +
                      " && cp " + ShellQuote(k.clip) + " " + ShellQuote(base + "/work/002.mpg")),
                0);
            const std::string xml = WriteDescription(
                base, k.discType, {base + "/work/001.mpg", base + "/work/002.mpg"});
            if (IsUtf8(name)) {
                EXPECT_EQ(DtdProblems(xml, dir_.Path()), "");
            }
            const std::string err = dir_.Path() + "/err";
            ASSERT_EQ(RunTool("vcdimage",
                              {"-x", xml, "-c", base + "/Disc/VideoCD.cue", "-b",
                               base + "/Disc/VideoCD.bin", "-p"},
                              err),
                      0)
                << ReadWholeFile(err);
            EXPECT_EQ(ListFolder(base + "/Disc"),
                      (std::vector<std::string>{"VideoCD.bin", "VideoCD.cue"}));
            // The links the tool made for vcdxbuild went with its scratch folder, the files
            // they pointed at did not.
            EXPECT_EQ(ReadWholeFile(base + "/work/002.mpg"), ReadWholeFile(k.clip));
            EXPECT_NE(ReadWholeFile(base + "/Disc/VideoCD.cue").find("FILE \"VideoCD.bin\" BINARY"),
                      std::string::npos);
            const std::string info = dir_.Path() + "/info";
            Shell("vcd-info --no-banner --cue-file=" + ShellQuote(base + "/Disc/VideoCD.cue") +
                  " > " + ShellQuote(info) + " 2>&1");
            const std::string report = ReadWholeFile(info);
            EXPECT_NE(report.find(k.detected), std::string::npos) << report;
            EXPECT_EQ(Count(report, "AVSEQ02"), 1) << report;
        }
    }
}

// A relative description and relative items, as a user running the tool by hand gives them;
// a complaint of vcdxbuild names the user's file, not the name the tool gave vcdxbuild.
TEST_F(VcdImageTool, RelativePathsAndMessagesNameTheUsersFiles) {
    const std::string folder = dir_.Path() + "/\xC3\x86r\xC3\xB8";
    mkdir(folder.c_str(), 0755);
    MakeDiscClip(folder + "/a.mpg", "-target ntsc-vcd", 1);
    MakeDiscClip(folder + "/b b.mpg", "-target ntsc-vcd", 1);
    WriteDescription(folder, 3, {"a.mpg", "b b.mpg"});
    const std::string run = "cd " + ShellQuote(folder) + " && " +
                            ShellQuote(kProgramDir + "vcdimage") +
                            " -x vcd.xml -c o.cue -b o.bin 2>" + ShellQuote(dir_.Path() + "/err");
    ASSERT_EQ(Shell(run), 0) << ReadWholeFile(dir_.Path() + "/err");
    Shell("vcd-info --no-banner --cue-file=" + ShellQuote(folder + "/o.cue") + " > " +
          ShellQuote(dir_.Path() + "/info") + " 2>&1");
    EXPECT_NE(ReadWholeFile(dir_.Path() + "/info").find("AVSEQ02"), std::string::npos);

    const std::string fake = dir_.Path() + "/fakebin";
    mkdir(fake.c_str(), 0755);
    WriteScript(
        fake + "/vcdxbuild",
        "echo \"<log level=\\\"error\\\">could not stat() file \\`item2.mpg': gone</log>\"\n"
        "exit 1\n");
    EXPECT_EQ(Shell("PATH=" + ShellQuote(fake) + ":$PATH; " + run), 1);
    const std::string err = ReadWholeFile(dir_.Path() + "/err");
    EXPECT_NE(err.find("could not stat() file `b b.mpg': gone"), std::string::npos) << err;
    EXPECT_EQ(err.find("item2"), std::string::npos) << err;
}

namespace {

// The process has ended: it is gone, or it is a zombie that nobody reaps (a container's first
// process may not). Waits up to five seconds.
bool Ended(pid_t pid) {
    for (int i = 0; i < 250; ++i) {
        if (kill(pid, 0) != 0)
            return true;
        const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The number a file holds once something has written it (up to five seconds); 0 if never.
pid_t PidFrom(const std::string& file) {
    for (int i = 0; i < 250; ++i) {
        const int pid = atoi(ReadWholeFile(file).c_str());
        if (pid > 0)
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

}  // namespace

// Whoever started a disc tool may die without a word (a killed program, a closed terminal):
// the tool then stops, cleaning up, and stops its child; a tool killed outright still takes
// its child along.
TEST(DiscToolLifetime, ToolAndChildEndWithTheParent) {
    if (!HaveTools("ffmpeg"))
        GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    const std::string mpg = dir.Path() + "/001.mpg";
    const std::string vob = dir.Path() + "/001.vob";
    MakeDiscClip(mpg, "-target ntsc-vcd", 1);
    MakeDiscClip(vob, "-target ntsc-dvd -aspect 4:3", 1);
    const std::string xml = WriteDescription(dir.Path(), 3, {mpg});
    const std::string dvd = dir.Path() + "/DVD";
    mkdir(dvd.c_str(), 0755);
    mkdir((dvd + "/VIDEO_TS").c_str(), 0755);
    const std::string fake = dir.Path() + "/fakebin";
    mkdir(fake.c_str(), 0755);
    MakeHangingTool(fake, "vcdxbuild", "");
    MakeHangingTool(fake, "dvdauthor", dvd + "/VIDEO_TS/VTS_01_1.VOB");
    struct Case {
        const char* tool;
        const char* child;
        std::vector<std::string> args;
    } cases[] = {
        {"vcdimage",
         "vcdxbuild",
         {"-x", xml, "-c", dir.Path() + "/V.cue", "-b", dir.Path() + "/V.bin"}},
        {"dvdimage", "dvdauthor", {"-o", dvd, "-v", "ntsc+720x480+4:3", "-a", "ac3+en", "-f", vob}},
    };
    for (const Case& c : cases) {
        for (const bool killParent : {true, false}) {
            SCOPED_TRACE(std::string(c.tool) + (killParent ? ": its parent killed" : ": killed"));
            const std::string childPidFile = fake + "/" + c.child + ".pid";
            const std::string toolPidFile = dir.Path() + "/tool.pid";
            unlink(childPidFile.c_str());
            unlink(toolPidFile.c_str());
            // The parent: a shell that starts the tool in the background and waits.
            std::vector<std::string> argv = {"/bin/sh", "-c",
                                             "PATH=\"$0:$PATH\" \"$@\" 2>/dev/null & echo $! > " +
                                                 ShellQuote(toolPidFile) + "; wait",
                                             fake, kProgramDir + c.tool};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            std::vector<char*> cargv;
            for (std::string& a : argv)
                cargv.push_back(&a[0]);
            cargv.push_back(nullptr);
            pid_t parent = -1;
            ASSERT_EQ(posix_spawn(&parent, "/bin/sh", nullptr, nullptr, cargv.data(), environ), 0);
            const pid_t tool = PidFrom(toolPidFile);
            const pid_t child = PidFrom(childPidFile);
            ASSERT_GT(tool, 0);
            ASSERT_GT(child, 0) << "the disc tool's child never started";
            kill(killParent ? parent : tool, SIGKILL);
            EXPECT_TRUE(Ended(tool));
            EXPECT_TRUE(Ended(child));
            if (killParent) {
                // A stop, not a crash: the tool took back what its child had written.
                EXPECT_FALSE(Exists(dvd + "/VIDEO_TS/VTS_01_1.VOB"));
                EXPECT_EQ(Shell("ls -A " + ShellQuote(dir.Path()) + " | grep -q vcdimage"), 1);
            }
            kill(parent, SIGKILL);
            waitpid(parent, nullptr, 0);
            Shell("rm -rf " + ShellQuote(dir.Path()) + "/.vcdimage-* " +
                  ShellQuote(dvd + "/VIDEO_TS") + "/VTS_01_1.VOB");
        }
    }
}

// Under a comma-decimal locale the tools and their children read and write the same numbers:
// the stages arrive, the images are whole, fractional chapter points keep their place.
TEST(DiscToolLocale, ImagesAndProgressUnderGermanLocale) {
    if (!HaveTools("ffmpeg vcdxbuild vcd-info dvdauthor lsdvd"))
        GTEST_SKIP() << "ffmpeg, vcdimager, dvdauthor or lsdvd missing";
    TempDir dir;
    const std::vector<std::string> german = GermanLocaleEnv(dir.Path());
    if (german.empty())
        GTEST_SKIP() << "no de_DE.UTF-8 locale and localedef cannot make one";
    FakeOwner owner(dir.Path());
    ASSERT_TRUE(owner.Ok());
    const std::string folder = dir.Path() + "/\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE";
    mkdir(folder.c_str(), 0755);
    const std::string mpg = folder + "/001.mpg";
    MakeDiscClip(mpg, "-target pal-vcd", 2);
    const std::string xml = WriteDescription(folder, 3, {mpg});
    Tool vcd(
        "vcdimage",
        {"-sfm", owner.Name(), "-x", xml, "-c", folder + "/V.cue", "-b", folder + "/V.bin", "-p"},
        dir.Path() + "/err", "", german);
    ASSERT_EQ(vcd.Wait(), 0) << ReadWholeFile(dir.Path() + "/err");
    auto msgs = owner.Drain();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.front(), std::make_pair(int64_t{3}, int64_t{0}));
    EXPECT_EQ(msgs.back(), std::make_pair(int64_t{4}, int64_t{100}));
    Shell("vcd-info --no-banner --cue-file=" + ShellQuote(folder + "/V.cue") + " > " +
          ShellQuote(dir.Path() + "/info") + " 2>&1");
    EXPECT_NE(ReadWholeFile(dir.Path() + "/info").find("VCD 2.0 detected"), std::string::npos);

    const std::string vob = folder + "/001.vob";
    MakeDiscClip(vob, "-target pal-dvd -aspect 16:9", 6);
    const std::string out = folder + "/DVD";
    Tool title("dvdimage",
               {"-sfm", owner.Name(), "-o", out, "-v", "pal+720x576+16:9", "-a", "ac3+en", "-c",
                "0,2.5,0:04.5", "-f", vob},
               dir.Path() + "/err", "", german);
    ASSERT_EQ(title.Wait(), 0) << ReadWholeFile(dir.Path() + "/err");
    Tool toc("dvdimage", {"-sfm", owner.Name(), "-T", "-o", out}, dir.Path() + "/err", "", german);
    ASSERT_EQ(toc.Wait(), 0) << ReadWholeFile(dir.Path() + "/err");
    msgs = owner.Drain();
    EXPECT_TRUE(Has(msgs, 2, 100));
    Shell("lsdvd -c " + ShellQuote(out) + " > " + ShellQuote(dir.Path() + "/lsdvd") +
          " 2>/dev/null");
    const std::string report = ReadWholeFile(dir.Path() + "/lsdvd");
    EXPECT_EQ(Count(report, "Chapter: "), 3) << report;
}
