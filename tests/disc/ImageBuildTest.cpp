// The engine's image builds: the image folder's name and subfolders, the dvdimage argument
// string with its chapter table, the VOB total, and builds with the real tools.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TestClips.h"
#include "TestFiles.h"
#include "app/ProgramValues.h"
#include "engine/ConverterEngine.h"
#include "platform/CommandLine.h"
#include "platform/Folders.h"
#include "platform/SharedMemory.h"

namespace {

// Two seconds of ffmpeg's test picture at 30 fps and a stereo tone, for an NTSC disc target.
void MakeNtscClip(const std::string& path, const std::string& target) {
    Clip clip;
    clip.rate = "30";
    clip.channels = 2;
    clip.cutOutput = true;
    clip.extra = platform::SplitCommandLine(target);
    std::string why;
    ASSERT_TRUE(MakeClip(clip, path, &why)) << why;
}

// Creates the file or empties an existing one, then sets its length without writing data, so even
// gigabyte sizes cost almost no disk space. The ASSERT only leaves this helper: a failure marks
// the test as failed, but the calling test runs on.
void Touch(const std::string& path, off_t size = 1) {
    std::ofstream(path).close();
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

// Stands in for the main window, so the engine runs without a user: questions are answered with
// yes, the row list is empty, and shown messages are kept for the tests to compare.
class FakeView : public IConverterView {
public:
    // In the order shown. Tests clear it between builds so that a message from one build is not
    // counted for the next.
    std::vector<std::string> messages;
    std::vector<std::pair<int, std::string>> statusLines;
    void ShowMessage(const std::string& text, MessageIcon) override { messages.push_back(text); }
    bool AskYesNo(const std::string&) override { return true; }
    bool AskOkCancel(const std::string&, const std::string&, MessageIcon) override { return true; }
    int RowCount() const override { return 0; }
    void AppendRow(const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&) override {}
    bool RowChecked(int) const override { return false; }
    void SetRowChecked(int, bool) override {}
    void SetRowText(int, int, const std::string&) override {}
    std::string RowText(int, int) const override { return std::string(); }
    void SetHotRow(int) override {}
    void SetProgressPosition(int) override {}
    void SetStatusLine(const std::string& text) override { statusLines.push_back({0, text}); }
    void SetElapsedLine(const std::string&) override {}
    void SetBusy(bool) override {}
    void UpdateTotals() override {}
    void SaveChoices() override {}
    void ShowScanPanel(bool) override {}
    void SetScanningText(const std::string&) override {}
    void PumpMessages() override {
        // Calling an empty std::function throws std::bad_function_call, and most tests set no
        // hook.
        if (onPump)
            onPump();
    }
    std::function<void()> onPump;  // what the user does while a tool runs
    void RunShutdownDialog() override {}
};

// A shell line for a fake image tool: writes status 0 (success) into the shared block, as the
// real tools do when they end well. A tool that writes nothing has failed: the engine sets the
// status to 1 before it starts one.
std::string ReportSuccessLine() {
    // On Linux, POSIX shared memory objects appear as files under /dev/shm. No slash is added
    // here, so ObjectName has to bring its own. The name is fixed into the returned text, so
    // sharedMemoryName must be set before this is called.
    const std::string shm =
        "/dev/shm" + platform::SharedMemory::ObjectName(ProgramValues().sharedMemoryName);
    // Four zero bytes overwrite the status field in place: bs=1 makes seek count in bytes, so
    // offsetof can be used as it is, and conv=notrunc keeps dd from cutting off the block behind
    // the field. The doubled backslashes leave \000 for the shell's printf to turn into a zero
    // byte.
    return "printf '\\000\\000\\000\\000' | dd of=" + ShellQuote(shm) +
           " bs=1 seek=" + std::to_string(offsetof(SharedBlockLayout, status)) +
           " conv=notrunc 2>/dev/null\n";
}

// Chapter starts in seconds, one every 600 from 0 to 10800: 19 entries covering three hours.
const char* const kTen =
    "0,600,1200,1800,2400,3000,3600,4200,4800,5400,6000,6600,7200,7800,8400,9000,9600,10200,"
    "10800";
// The same with steps of 1800 seconds up to 14400: 9 entries covering four hours.
const char* const kThirty = "0,1800,3600,5400,7200,9000,10800,12600,14400";

// Gives each test its own temporary tree with runtime, out and work folders, and resets the
// process-wide settings to one NTSC DVD image profile. Tests then change only the values they are
// about.
class ImageBuild : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vc-image-build-XXXXXX";
        root_ = mkdtemp(tmpl);
        // The engine's runtime files go here; the VCD test reads vcd.xml back from this folder.
        setenv("VC_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
        mkdir((root_ + "/runtime").c_str(), 0700);
        mkdir((root_ + "/out").c_str(), 0755);
        mkdir((root_ + "/work").c_str(), 0755);
        // The process id keeps test programs running at the same time from sharing one block.
        ProgramValues().sharedMemoryName = "Image_Build_Test_" + std::to_string(getpid());
        // The message texts are set equal to their keys, so the tests can compare with fixed
        // strings whatever language is loaded.
        Lang().SetEntry("MainDialog", "VCD image failed", "VCD image failed", true);
        Lang().SetEntry("MainDialog", "DVD image failed", "DVD image failed", true);
        Lang().SetEntry("MainDialog", "Create XML failed", "Create XML failed", true);

        CProfile p;
        CopyName(p.profile_shortname, "dvdimg_ntsc");
        // Index 0 holds the NTSC size and index 1 the PAL size. The engine picks the index by TV
        // type, so a PAL choice ends up with 720x576.
        p.video_width.values[0] = 720;
        p.video_height.values[0] = 480;
        p.video_width.values[1] = 720;
        p.video_height.values[1] = 576;
        // Only the text before "(" reaches the tool. The three entries cover the possible shapes:
        // "4:3(Normal)" gives "4:3", "16:9 (Wide)" gives "16:9 " with its blank, and "16:9"
        // without a parenthesis gives nothing.
        p.video_aspect.Set(0, "4:3(Normal)");
        p.video_aspect.Set(1, "16:9 (Wide)");
        p.video_aspect.Set(2, "16:9");
        p.audio_codec.Set(0, "AC3");
        p.audio_codec.Set(1, "Mp2");
        // Exactly one profile and one choice: SetShortName and Choice both work on index 0.
        Settings().profiles.profiles = {p};
        Settings().choices = {CProfileChoice()};
        Settings().OutputFormat = 0;
        // The folder settings end with a slash because names are appended to them directly.
        Settings().OutputFolder = root_ + "/out/";
        Settings().DiscLabel = "MyDisc";
        Settings().DVDChapter = 2;
        // No batch is run in these tests, so the work folder it would normally provide is set by
        // hand.
        engine_.BatchForTests().workFolder = root_ + "/work/";
    }
    void TearDown() override {
        // The override is process-wide and would otherwise send the next test to a folder that is
        // deleted here.
        platform::SetProgramFolderOverride("");
        Shell("rm -rf " + ShellQuote(root_));
    }
    // Taking the array by reference makes the compiler check its size of 32. Longer names are cut
    // to 31 characters and still end with a zero.
    static void CopyName(char (&dst)[32], const char* name) {
        snprintf(dst, sizeof(dst), "%s", name);
    }
    // The start of the short name decides the kind of image: vcdimg and svcdimg, dvdimg, or
    // anything else for no image at all.
    void SetShortName(const char* name) {
        CopyName(Settings().profiles.profiles[0].profile_shortname, name);
    }
    CProfileChoice& Choice() { return Settings().choices[0]; }

    std::string root_;
    // Must stay declared before engine_, which is constructed with a reference to it. Members are
    // destroyed in reverse order, so the view also outlives the engine.
    FakeView view_;
    CConverterEngine engine_{view_};
};

}  // namespace

// PrepareImageFolder returns 1 on success and 0 on failure. Each successful call for an image
// profile makes a new folder, trying the plain label first and then _1, _2 and so on, so an
// earlier image is never written into.
TEST_F(ImageBuild, ImageFolderTakesTheFirstFreeName) {
    SetShortName("vcdimg_pal");
    const std::string base = root_ + "/out/MyDisc";
    ASSERT_EQ(engine_.PrepareImageFolder(), 1);
    EXPECT_EQ(engine_.ImageFolder(), base);
    EXPECT_TRUE(platform::IsFolder(base));
    ASSERT_EQ(engine_.PrepareImageFolder(), 1);
    EXPECT_EQ(engine_.ImageFolder(), base + "_1");
    Touch(base + "_2");  // a plain file of the name is taken as well
    ASSERT_EQ(engine_.PrepareImageFolder(), 1);
    EXPECT_EQ(engine_.ImageFolder(), base + "_3");
    EXPECT_TRUE(view_.messages.empty());

    // DVD: the folder with VIDEO_TS and AUDIO_TS.
    SetShortName("dvdimg_ntsc");
    ASSERT_EQ(engine_.PrepareImageFolder(), 1);
    EXPECT_EQ(engine_.ImageFolder(), base + "_4");
    EXPECT_TRUE(platform::IsFolder(base + "_4/VIDEO_TS"));
    EXPECT_TRUE(platform::IsFolder(base + "_4/AUDIO_TS"));

    // Not an image profile: nothing to prepare.
    SetShortName("mp4_ipod");
    // Success is returned without touching anything, so ImageFolder still names the folder of the
    // previous call.
    ASSERT_EQ(engine_.PrepareImageFolder(), 1);
    EXPECT_EQ(engine_.ImageFolder(), base + "_4");
    EXPECT_FALSE(platform::IsFolder(base + "_5"));
}

TEST_F(ImageBuild, ImageFolderThatCannotBeMadeShowsTheKindsMessage) {
    // A plain file used as the parent folder makes the creation fail even for root, which missing
    // write permission would not.
    Touch(root_ + "/blocker");
    Settings().OutputFolder = root_ + "/blocker/";
    SetShortName("svcdimg_ntsc");
    EXPECT_EQ(engine_.PrepareImageFolder(), 0);
    SetShortName("dvdimg_pal");
    EXPECT_EQ(engine_.PrepareImageFolder(), 0);
    // One message per failed call, in call order; the SVCD profile shares the VCD text.
    EXPECT_EQ(view_.messages, (std::vector<std::string>{"VCD image failed", "DVD image failed"}));
}

TEST_F(ImageBuild, DvdAuthorArgsFollowTheChoicesAndTheChapterTable) {
    ASSERT_EQ(engine_.PrepareImageFolder(), 1);
    const std::string img = engine_.ImageFolder();
    const std::string w = root_ + "/work/";
    // The missing 004 is deliberate: work files are taken in number order and the first gap ends
    // the list.
    for (const char* f : {"001.vob", "002.vob", "003.vob", "005.vob"})
        Touch(w + f);

    struct Case {
        const char* what;
        int chapter, tvtype, size, aspect, audio;
        const char* video;
        const char* audioArg;
        const char* chapters;  // nullptr: no -c
    } cases[] = {
        {"no chapters", 0, 0, 0, 0, 0, "ntsc+720x480+4:3", "ac3+en", nullptr},
        {"10 minutes", 1, 0, 0, 0, 0, "ntsc+720x480+4:3", "ac3+en", kTen},
        {"30 minutes, pal", 4, 1, 0, 1, 1, "pal+720x576+16:9 ", "mp2+en", kThirty},
        {"other value as 1", 7, 2, 0, 0, 0, "pal+720x576+4:3", "ac3+en", kTen},
        {"aspect without parenthesis", 0, 0, 0, 2, 0, "ntsc+720x480+", "ac3+en", nullptr},
        // The size follows the TV type, whatever video_size holds.
        {"ntsc, size choice 1", 0, 0, 1, 0, 0, "ntsc+720x480+4:3", "ac3+en", nullptr},
    };
    // The folder was prepared once before the loop, so -o stays the same while each pass builds
    // the arguments anew from the changed choices.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings().DVDChapter = c.chapter;
        Choice().video_tvtype = c.tvtype;
        Choice().video_size = c.size;
        Choice().video_aspect = c.aspect;
        Choice().audio_codec = c.audio;
        const std::string args = engine_.BuildDvdAuthorArgs();
        // rfind with position 0 is a prefix test. The leading blank lets the string be appended
        // straight to a program name.
        EXPECT_EQ(args.rfind(" -sfm ", 0), 0u) << args;
        std::vector<std::string> expected = {"-sfm", ProgramValues().sharedMemoryName, "-o", img,
                                             "-v"};
        // "16:9 (Wide)" keeps its blank before "(": it ends the -v argument.
        std::string video = c.video;
        // Splitting the command line swallows the trailing blank as a separator, so the expected
        // argument must lose it too. This concerns only the "16:9 " row.
        if (!video.empty() && video.back() == ' ')
            video.pop_back();
        expected.push_back(video);
        expected.insert(expected.end(), {"-a", c.audioArg});
        for (const char* f : {"001.vob", "002.vob", "003.vob"}) {  // 005 is after the gap
            // The chapter table is repeated before each file, since it applies to the file that
            // follows and not to the whole title.
            if (c.chapters)
                expected.insert(expected.end(), {"-c", c.chapters});
            expected.insert(expected.end(), {"-f", w + f});
        }
        EXPECT_EQ(platform::SplitCommandLine(args), expected) << args;
    }
}

// The folder name contains quotes, blanks and something that looks like a second -o option. With
// faulty quoting it would fall apart into several arguments, or redirect the output.
TEST_F(ImageBuild, PathsWithQuotesAndBlanksStayOneArgument) {
    Settings().OutputFolder = root_ + "/out/a \"b\" -o x/";
    ASSERT_EQ(engine_.PrepareImageFolder(), 1);
    engine_.BatchForTests().workFolder = root_ + "/work \"w\"/";
    mkdir(engine_.Batch().workFolder.c_str(), 0755);
    Touch(engine_.Batch().workFolder + "001.vob");
    const std::vector<std::string> argv = platform::SplitCommandLine(engine_.BuildDvdAuthorArgs());
    ASSERT_GE(argv.size(), 4u);
    // Index 3 is the value of -o, after -sfm, the memory name and -o itself.
    EXPECT_EQ(argv[3], root_ + "/out/a \"b\" -o x/MyDisc");
    EXPECT_EQ(argv.back(), engine_.Batch().workFolder + "001.vob");
}

TEST_F(ImageBuild, TotalVobMegabytesSumsUpToTheFirstGap) {
    EXPECT_EQ(engine_.TotalVobMegabytes(), 0);
    const std::string w = root_ + "/work/";
    // The shift is done in off_t because 3 << 30 does not fit into a 32-bit int. The sum of 5 GiB
    // also exceeds 32 bits, so the engine has to add up in a wider type.
    Touch(w + "001.vob", off_t{3} << 30);  // sparse: 3 GiB
    Touch(w + "002.vob", off_t{2} << 30);
    Touch(w + "004.vob", off_t{1} << 30);  // after the gap
    EXPECT_EQ(engine_.TotalVobMegabytes(), 5120);
    // Once 003 exists the gap is closed and 004 would count, so the 1 GiB file has to go first.
    unlink((w + "004.vob").c_str());
    // One byte short of a MiB. The single byte of 004 below completes it: 1048575 + 1 = 1048576,
    // which lifts the total from 5120 to 5121. This shows that bytes are summed first and divided
    // once; rounding per file would stay at 5120.
    Touch(w + "003.vob", (1 << 20) - 1);
    EXPECT_EQ(engine_.TotalVobMegabytes(), 5120);  // the remainder is dropped
    Touch(w + "004.vob", 1);
    EXPECT_EQ(engine_.TotalVobMegabytes(), 5121);
}

// Work files 001, 002 and 004: the image has two sequences, in a fresh folder, built by the
// real vcdimage through the engine's runner.
TEST_F(ImageBuild, VcdImageFromTheWorkFiles) {
    if (Shell("command -v ffmpeg >/dev/null && command -v vcd-info >/dev/null") != 0) {
        GTEST_SKIP() << "ffmpeg or vcdimager missing";
    }
    platform::SetProgramFolderOverride(VC_TEST_PROGRAM_DIR);
    ASSERT_TRUE(engine_.Open(getpid()));
    SetShortName("vcdimg_ntsc");
    const std::string w = root_ + "/work/";
    for (const char* f : {"001.mpg", "002.mpg", "004.mpg"}) {
        MakeNtscClip(w + f, "-target ntsc-vcd");
    }
    mkdir((root_ + "/out/MyDisc").c_str(), 0755);
    engine_.Block()->status = 0;
    engine_.BuildVcdImage();
    EXPECT_TRUE(view_.messages.empty());
    const std::string img = root_ + "/out/MyDisc_1";
    ASSERT_EQ(engine_.ImageFolder(), img);
    EXPECT_EQ(engine_.Block()->status, 0) << ReadWholeFile(engine_.ToolLogPath());
    const std::string xml = ReadWholeFile(root_ + "/runtime/vcd.xml");
    EXPECT_NE(xml.find("seq_1_movie"), std::string::npos);
    EXPECT_EQ(xml.find("004.mpg"), std::string::npos);
    Shell("vcd-info --no-banner --cue-file=" + ShellQuote(img + "/VideoCD.cue") + " > " +
          ShellQuote(root_ + "/info") + " 2>&1");
    const std::string info = ReadWholeFile(root_ + "/info");
    EXPECT_NE(info.find("VCD 2.0 detected"), std::string::npos) << info;
    EXPECT_NE(info.find("AVSEQ02.DAT"), std::string::npos) << info;
    EXPECT_EQ(info.find("AVSEQ03.DAT"), std::string::npos) << info;
}

// Two VOB files with the 15-minute setting: one title set with one title of two chapters,
// and a table of contents (the second run).
TEST_F(ImageBuild, DvdImageFromTheWorkFiles) {
    if (Shell("command -v ffmpeg >/dev/null && command -v lsdvd >/dev/null && "
              "command -v dvdauthor >/dev/null") != 0) {
        GTEST_SKIP() << "ffmpeg, dvdauthor or lsdvd missing";
    }
    platform::SetProgramFolderOverride(VC_TEST_PROGRAM_DIR);
    ASSERT_TRUE(engine_.Open(getpid()));
    const std::string w = root_ + "/work/";
    for (const char* f : {"001.vob", "002.vob"}) {
        MakeNtscClip(w + f, "-target ntsc-dvd -aspect 4:3");
    }
    engine_.Block()->status = 0;
    engine_.BuildDvdImage();
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_EQ(engine_.Batch().vobTotalMB, 0);  // two small clips: under one MiB
    const std::string img = root_ + "/out/MyDisc";
    EXPECT_EQ(engine_.Block()->status, 0) << ReadWholeFile(engine_.ToolLogPath());
    Shell("lsdvd " + ShellQuote(img) + " > " + ShellQuote(root_ + "/info") + " 2>/dev/null");
    const std::string info = ReadWholeFile(root_ + "/info");
    EXPECT_NE(info.find("Title: 01, Length: 00:00:0"), std::string::npos) << info;
    EXPECT_NE(info.find("Chapters: 02"), std::string::npos) << info;
    EXPECT_EQ(info.find("Title: 02"), std::string::npos) << info;
}

// The DVD image as a folder, a disc image or both: the image beside where the folder goes,
// named like it, read back by lsdvd with the label as its title; an image alone leaves no
// folder, and the next image of the same label takes the next name free for both a folder
// and an image, so a folder and an image of one name are always one disc.
TEST_F(ImageBuild, DvdImageAsFolderDiscImageOrBoth) {
    if (Shell("command -v ffmpeg >/dev/null && command -v lsdvd >/dev/null && "
              "command -v dvdauthor >/dev/null && command -v genisoimage >/dev/null") != 0) {
        GTEST_SKIP() << "ffmpeg, dvdauthor, genisoimage or lsdvd missing";
    }
    platform::SetProgramFolderOverride(VC_TEST_PROGRAM_DIR);
    ASSERT_TRUE(engine_.Open(getpid()));
    const std::string w = root_ + "/work/";
    MakeNtscClip(w + "001.vob", "-target ntsc-dvd -aspect 4:3");
    Settings().DiscLabel = "Ferien Größe";
    const std::string out = root_ + "/out/";
    const struct {
        int form;
        const char* folder;  // "" none
        const char* iso;
    } cases[] = {
        {1, "", "Ferien Größe.iso"},
        {2, "Ferien Größe_1", "Ferien Größe_1.iso"},
        {0, "Ferien Größe_2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        Settings().DvdImageForm = c.form;
        engine_.Block()->status = 0;
        engine_.BuildDvdImage();
        EXPECT_TRUE(view_.messages.empty());
        EXPECT_EQ(engine_.Block()->status, 0) << ReadWholeFile(engine_.ToolLogPath());
        if (*c.folder)
            EXPECT_TRUE(Exists(out + c.folder + "/VIDEO_TS/VIDEO_TS.IFO"));
        if (*c.iso) {
            Shell("lsdvd " + ShellQuote(out + c.iso) + " > " + ShellQuote(root_ + "/info") +
                  " 2>/dev/null");
            const std::string info = ReadWholeFile(root_ + "/info");
            EXPECT_NE(info.find("Disc Title: FERIEN_GR__E"), std::string::npos) << info;
            EXPECT_NE(info.find("Title: 01, Length: 00:00:0"), std::string::npos) << info;
        }
    }
    // an image alone took the first folder name and left no folder behind it
    std::vector<std::string> names = ListFolder(out);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ferien Größe.iso", "Ferien Größe_1",
                                               "Ferien Größe_1.iso", "Ferien Größe_2"}));
}

// Stop confirmed while the title set is authored: the table-of-contents run is skipped. Without
// Stop both runs happen, the second with -T and the image folder.
TEST_F(ImageBuild, StopDuringTheDvdBuildSkipsTheTableOfContents) {
    const std::string fakeFolder = root_ + "/fakeprogram/";
    mkdir(fakeFolder.c_str(), 0755);
    const std::string calls = root_ + "/calls";
    {
        // The inner block closes the script before it is run: its text must be flushed, and Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream script(fakeFolder + "dvdimage");
        // Each run adds one line to the calls file with every argument in brackets, so the number
        // of newlines is the number of runs. The short sleep gives the engine time to pump
        // messages while the tool is still running.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> "
               << ShellQuote(calls) << "\necho >> " << ShellQuote(calls) << "\nsleep 0.3\n"
               << ReportSuccessLine();
    }
    chmod((fakeFolder + "dvdimage").c_str(), 0755);
    platform::SetProgramFolderOverride(fakeFolder);
    ASSERT_TRUE(engine_.Open(getpid()));
    Touch(root_ + "/work/001.vob", 3 << 20);

    engine_.BuildDvdImage();
    std::string log = ReadWholeFile(calls);
    const std::string img = root_ + "/out/MyDisc";
    EXPECT_EQ(engine_.Batch().vobTotalMB, 3);
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("[-f][" + root_ + "/work/001.vob]\n"), std::string::npos) << log;
    // The line breaks at both ends tie the match to one whole line, so the second run has exactly
    // these arguments and no VOB files.
    EXPECT_NE(log.find("\n[-sfm][" + ProgramValues().sharedMemoryName + "][-T][-o][" + img + "]\n"),
              std::string::npos)
        << log;

    // Starts the record afresh, so the counts below cover only the stopped build.
    unlink(calls.c_str());
    // Sets the abort flag from inside the message pump, while the tool is running. The fake tool
    // still reports success, so the skipped second run comes from the flag and not from a failed
    // status.
    view_.onPump = [this] { StoreShared(engine_.Block()->abortRequest, 1); };
    engine_.BuildDvdImage();
    log = ReadWholeFile(calls);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.find("[-T]"), std::string::npos) << log;
    // The stopped build had already taken its own folder, as MyDisc was left by the first one.
    EXPECT_EQ(engine_.ImageFolder(), img + "_1");
}

// An image tool that ends without success (it leaves the block's status at 1, as a crash
// would) is reported with the kind's message; a failed title set gets no table of contents.
TEST_F(ImageBuild, FailedImageToolIsReported) {
    const std::string fakeFolder = root_ + "/fakeprogram/";
    mkdir(fakeFolder.c_str(), 0755);
    const std::string calls = root_ + "/calls";
    // These fakes only record their name and exit normally without touching the shared block, so a
    // clean exit alone must not count as success.
    for (const char* tool : {"dvdimage", "vcdimage"}) {
        std::ofstream script(fakeFolder + tool);
        script << "#!/bin/sh\necho " << tool << " >> " << ShellQuote(calls) << "\n";
        script.close();
        chmod((fakeFolder + tool).c_str(), 0755);
    }
    platform::SetProgramFolderOverride(fakeFolder);
    ASSERT_TRUE(engine_.Open(getpid()));
    Touch(root_ + "/work/001.vob", 1 << 20);
    Touch(root_ + "/work/001.mpg", 1 << 20);

    StoreShared(engine_.Block()->status, kStatusFailure);
    engine_.BuildDvdImage();
    // A single line: the -T run, which would have added a second one, did not take place.
    EXPECT_EQ(ReadWholeFile(calls), "dvdimage\n");
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], "DVD image failed");

    SetShortName("vcdimg_pal");
    view_.messages.clear();
    engine_.BuildVcdImage();
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], "VCD image failed");

    // A tool that ends without writing a status has failed too, whatever the block held before.
    StoreShared(engine_.Block()->status, kStatusSuccess);
    view_.messages.clear();
    engine_.BuildVcdImage();
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], "VCD image failed");

    // A successful run says nothing here; the batch's end message follows.
    std::ofstream(fakeFolder + "vcdimage") << "#!/bin/sh\n" << ReportSuccessLine();
    view_.messages.clear();
    engine_.BuildVcdImage();
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_EQ(LoadShared(engine_.Block()->status), kStatusSuccess);
}
