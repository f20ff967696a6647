// Whole batches of the disc-image profiles through the command-line front end, with the real
// encoder and disc tools, in a copy of the program folder: two clips give a Video CD, a Super
// Video CD or a DVD that the independent readers accept, in a fresh folder each time.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TestClips.h"
#include "TestFiles.h"

namespace {

class DiscBatch : public ::testing::Test {
protected:
    void SetUp() override {
        if (Shell(
                "exec >/dev/null; command -v ffmpeg && command -v vcd-info && command -v lsdvd && "
                "command -v dvdauthor && command -v vcdxbuild >/dev/null") != 0) {
            GTEST_SKIP() << "ffmpeg, vcdimager, dvdauthor or lsdvd missing";
        }
        char tmpl[] = "/tmp/vc-disc-batch-XXXXXX";
        root_ = mkdtemp(tmpl);
        // The program writes its settings beside itself: it runs from a copy.
        const std::string from = VC_TEST_PROGRAM_DIR;
        ASSERT_EQ(Shell("mkdir -p " + ShellQuote(root_ + "/prog") + " && cd " + ShellQuote(from) +
                        " && cp -r videoconverter-cli venc vcdimage dvdimage libbrandkit.so"
                        " app.ini dsp_data.dll Languages " +
                        ShellQuote(root_ + "/prog/")),
                  0);
        for (const char* clip : {"one.mp4", "two.mp4"}) {
            Clip two;
            two.channels = 2;
            two.cutOutput = true;
            two.extra = {"-pix_fmt", "yuv420p"};
            std::string why;
            ASSERT_TRUE(MakeClip(two, root_ + "/" + clip, &why)) << why;
        }
    }
    void TearDown() override {
        if (!root_.empty())
            Shell("rm -rf " + ShellQuote(root_));
    }
    // Runs one batch; the exit status of the front end.
    int Convert(const std::string& profile, int tvType, int aspect = 0,
                const std::string& outFolder = "") {
        const std::string cmd =
            "cd " + ShellQuote(root_) + " && VC_RUNTIME_DIR=" + ShellQuote(root_ + "/rt") +
            " HOME=" + ShellQuote(root_) + " XDG_CONFIG_HOME=" + ShellQuote(root_ + "/cfg") +
            " ./prog/videoconverter-cli -p " + profile + " -o " +
            ShellQuote(outFolder.empty() ? root_ + "/out" : outFolder) +
            " --disc-label MyDisc --aspect " + std::to_string(aspect) + " --tv-type " +
            std::to_string(tvType) + " one.mp4 two.mp4 > " + ShellQuote(root_ + "/cli.out") +
            " 2>&1";
        return Shell(cmd);
    }
    std::string VcdInfo(const std::string& folder) {
        Shell("vcd-info --no-banner --cue-file=" + ShellQuote(folder + "/VideoCD.cue") + " > " +
              ShellQuote(root_ + "/info") + " 2>&1");
        return ReadWholeFile(root_ + "/info");
    }
    std::string root_;
};

}  // namespace

TEST_F(DiscBatch, VideoCdAndSuperVideoCdImages) {
    ASSERT_EQ(Convert("disc-vcdimg", 0), 0) << ReadWholeFile(root_ + "/cli.out");
    std::string info = VcdInfo(root_ + "/out/MyDisc");
    EXPECT_NE(info.find("VCD 2.0 detected"), std::string::npos) << info;
    EXPECT_NE(info.find("AVSEQ02.DAT"), std::string::npos) << info;
    EXPECT_EQ(info.find("AVSEQ03.DAT"), std::string::npos) << info;

    // The same label again: a new folder, the first image untouched.
    ASSERT_EQ(Convert("disc-svcdimg", 1), 0) << ReadWholeFile(root_ + "/cli.out");
    info = VcdInfo(root_ + "/out/MyDisc_1");
    EXPECT_NE(info.find("SVCD detected"), std::string::npos) << info;
    EXPECT_NE(info.find("AVSEQ02.MPG"), std::string::npos) << info;
    EXPECT_NE(VcdInfo(root_ + "/out/MyDisc").find("VCD 2.0 detected"), std::string::npos);
    // The work folder is gone, and nothing but the images is left.
    EXPECT_EQ(Shell("test \"$(ls -A " + ShellQuote(root_ + "/out") +
                    ")\" = \"$(printf 'MyDisc\\nMyDisc_1')\""),
              0);
}

// PAL and NTSC DVDs: one title set with one title; the default chapter setting (every 15
// minutes from each file's start) gives one chapter per two-second clip.
TEST_F(DiscBatch, DvdFolders) {
    // PAL with the 16:9 aspect choice ("16:9(Widescreen)"), NTSC with "Auto".
    for (int tv : {1, 0}) {
        SCOPED_TRACE(tv);
        ASSERT_EQ(Convert("disc-dvdimg", tv, tv == 1 ? 2 : 0), 0)
            << ReadWholeFile(root_ + "/cli.out");
        const std::string folder = root_ + (tv == 1 ? "/out/MyDisc" : "/out/MyDisc_1");
        Shell("lsdvd -v " + ShellQuote(folder) + " > " + ShellQuote(root_ + "/info") +
              " 2>/dev/null");
        const std::string info = ReadWholeFile(root_ + "/info");
        EXPECT_NE(info.find("Title: 01"), std::string::npos) << info;
        EXPECT_EQ(info.find("Title: 02"), std::string::npos) << info;
        EXPECT_NE(info.find("Chapters: 02"), std::string::npos) << info;
        EXPECT_NE(info.find(tv == 1 ? "PAL" : "NTSC"), std::string::npos) << info;
        EXPECT_NE(info.find(tv == 1 ? "Aspect ratio: 16/9" : "Aspect ratio: 4/3"),
                  std::string::npos)
            << info;
        struct stat st;
        EXPECT_EQ(stat((folder + "/AUDIO_TS").c_str(), &st), 0);
    }
}

// The output folders of users whose letters are not Latin-1, and a deep one: the images build
// there as anywhere else (the work files live in that folder too).
TEST_F(DiscBatch, ImagesInNonLatinAndLongOutputFolders) {
    std::string deep = root_;
    for (int i = 0; i < 5; ++i)
        deep += "/" + std::string(40, 'v') + "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE " +
                std::string(160, 'w');
    const std::string folders[] = {root_ + "/\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE",
                                   root_ + "/\xE3\x83\x93\xE3\x83\x87\xE3\x82\xAA",
                                   root_ + "/\xC3\x86r\xC3\xB8", deep};
    for (const std::string& folder : folders) {
        ASSERT_EQ(Shell("mkdir -p " + ShellQuote(folder)), 0);
        for (const bool super : {false, true}) {
            SCOPED_TRACE(folder.substr(root_.size()) + (super ? " SVCD" : " VCD"));
            ASSERT_EQ(Convert(super ? "disc-svcdimg" : "disc-vcdimg", 1, 0, folder), 0)
                << ReadWholeFile(root_ + "/cli.out");
            const std::string image = folder + (super ? "/MyDisc_1" : "/MyDisc");
            const std::string info = VcdInfo(image);
            EXPECT_NE(info.find(super ? "SVCD detected" : "VCD 2.0 detected"), std::string::npos)
                << info;
            EXPECT_NE(info.find(super ? "AVSEQ02.MPG" : "AVSEQ02.DAT"), std::string::npos) << info;
            EXPECT_NE(ReadWholeFile(root_ + "/cli.out").find("IMAGE    " + image + "\n"),
                      std::string::npos)
                << ReadWholeFile(root_ + "/cli.out");
        }
    }
}
