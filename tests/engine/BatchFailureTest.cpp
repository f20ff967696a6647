// How a batch ends when something fails after the conversions, and where its files go: disc
// image steps that cannot run end as failures and keep the converted titles; a disc is never
// made without one of its titles; the work folder is the run's own; output names are claimed
// when the file is complete. With the fake encoder (tests/engine/fake_venc.cpp).
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include "EngineTestEnv.h"
#include "app/LangTable.h"
#include "app/Utilities.h"
#include "engine/OutputNames.h"
#include "platform/Folders.h"

namespace {

const char kFacts[] =
    "width=352\nheight=288\nduration=20\nvcodec=mpeg1video\nacodec=mp2\n"
    "srate=44100\nfps=25";

class BatchFailureTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        OpenEngine();
        Settings().DiscLabel = "DISC";
        // The shipped English texts, so that every message checked has words to find.
        ASSERT_TRUE(Lang().Load(std::string(VC_TEST_SOURCE_DIR) + "data/Languages/English.ini"));
        for (const char* key : {"Mission accomplished", "Image not made", "Converted files kept",
                                "Disc label too long", "VCD image failed", "Create XML failed"})
            ASSERT_FALSE(Tr("MainDialog", key).empty()) << key;
    }
    std::string AddSource(const std::string& name, const std::string& extra = "") {
        const std::string path = WriteFixture(name, std::string(kFacts) + "\n" + extra);
        EXPECT_TRUE(engine_->LoadVideo(path)) << name;
        return path;
    }
    void ImageProfile(const char* shortName, const char* ext) {
        CProfile& p = UseProfile(shortName, ext);
        CopyField(p.command1, "-of mpeg");
        CopyField(p.command2, "-of mpeg");
    }
    // An image tool in the fake program folder: a shell script with that body and mode.
    void Tool(const char* name, const std::string& body, mode_t mode = 0755) {
        const std::string path = program_ + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
    int32_t Status() const { return LoadShared(engine_->Block()->status); }
    bool Said(const std::string& part) const {
        for (const std::string& m : view_.messages)
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::string Converted(const std::string& source) const {
        return "converted " + source + " ss=-1 endpos=-1\n";
    }
    // Nothing of the batch's own is left in the output folder but what is listed.
    void ExpectOutputFolder(const std::vector<std::string>& names, const std::string& what) {
        EXPECT_EQ(ListFolder(out_), names) << what;
    }
};

// Every way the image step can fail after the titles were converted: the batch ends as a
// failure (status, its reason, never the success message), the converted titles are kept in a
// visible folder named in the last message, and no empty image folder is left behind.
TEST_F(BatchFailureTest, AnImageStepThatCannotRunEndsAsAFailureAndKeepsTheTitles) {
    struct Case {
        const char* what;
        const char* shortName;
        const char* ext;
        std::function<void()> arrange;
        std::string reason;  // part of a message
    } cases[] = {
        {"vcdimage missing", "vcdimg_pal", ".mpg", [] {},
         "Error! Fail to load " + program_ + "vcdimage ."},
        {"vcdimage not executable", "svcdimg_pal", ".mpg",
         [this] { Tool("vcdimage", "exit 0", 0644); },
         "Error! Fail to load " + program_ + "vcdimage ."},
        {"vcdimage ends without a word", "vcdimg_ntsc", ".mpg",
         [this] { Tool("vcdimage", "exit 0"); }, Tr("MainDialog", "VCD image failed")},
        {"vcd.xml cannot be written", "vcdimg_pal", ".mpg",
         [this] {
             Tool("vcdimage", "exit 0");
             ASSERT_TRUE(platform::MakeFolder(TempFolder() + "vcd.xml"));
         },
         Tr("MainDialog", "Create XML failed")},
        {"dvdimage missing", "dvdimg_pal", ".vob", [] {},
         "Error! Fail to load " + program_ + "dvdimage ."},
        {"dvdimage not executable", "dvdimg_ntsc", ".vob",
         [this] { Tool("dvdimage", "exit 0", 0600); },
         "Error! Fail to load " + program_ + "dvdimage ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::RemoveTree(out_);
        platform::RemoveTree(TempFolder() + "vcd.xml");
        unlink((program_ + "vcdimage").c_str());
        unlink((program_ + "dvdimage").c_str());
        engine_->Items().RemoveAllItems();
        view_.rows.clear();
        view_.messages.clear();
        ImageProfile(c.shortName, c.ext);
        const std::string a = AddSource("a.avi");
        const std::string b = AddSource("b.avi");
        c.arrange();

        engine_->OnConvert();
        EXPECT_EQ(Status(), kStatusFailure);
        EXPECT_TRUE(Said(c.reason)) << testing::PrintToString(view_.messages);
        EXPECT_FALSE(Said(Tr("MainDialog", "Mission accomplished")));
        const std::string kept = out_ + "DISC_converted";
        EXPECT_EQ(engine_->Batch().keptFolder, kept);
        ASSERT_FALSE(view_.messages.empty());
        EXPECT_EQ(view_.messages.back(),
                  Tr("MainDialog", "Converted files kept") + "\n" + kept + "\n");
        const std::string ext = std::string(c.ext);
        EXPECT_EQ(ReadWholeFile(kept + "/001" + ext), Converted(a));
        EXPECT_EQ(ReadWholeFile(kept + "/002" + ext), Converted(b));
        ExpectOutputFolder({"DISC_converted"}, c.what);
    }
}

// An output folder so deep that the image folder's full path is too long for the system: the
// titles cannot be kept under a visible name beside it either, so they stay in the work folder,
// and the message says where that is.
TEST_F(BatchFailureTest, AnImageFolderThatCannotBeMadeEndsAsAFailure) {
    std::string deep = tmp_ + "deep";
    while (deep.size() < 3900)
        deep += "/" + std::string(200, 'd');
    out_ = deep + "/";
    Settings().OutputFolder = out_;
    Settings().DiscLabel = std::string(240, 'L');
    ImageProfile("vcdimg_pal", ".mpg");
    Tool("vcdimage", "exit 0");
    const std::string a = AddSource("a.avi");
    engine_->OnConvert();
    EXPECT_EQ(Status(), kStatusFailure);
    EXPECT_TRUE(Said(Tr("MainDialog", "VCD image failed")));
    EXPECT_FALSE(Said(Tr("MainDialog", "Mission accomplished")));
    EXPECT_EQ(engine_->Batch().keptFolder + "/", engine_->Batch().workFolder);
    EXPECT_EQ(view_.messages.back(),
              Tr("MainDialog", "Converted files kept") + "\n" + engine_->Batch().keptFolder + "\n");
    EXPECT_EQ(ReadWholeFile(engine_->Batch().workFolder + "001.mpg"), Converted(a));
}

// A title that fails to convert, in the middle or at the end: no disc is made without it, the
// batch says so and ends as a failure, and the titles converted before it are kept.
TEST_F(BatchFailureTest, AFailedTitleMakesNoDisc) {
    for (const bool lastRow : {false, true}) {
        SCOPED_TRACE(lastRow ? "last row failed" : "middle row failed");
        platform::RemoveTree(out_);
        engine_->Items().RemoveAllItems();
        view_.rows.clear();
        view_.messages.clear();
        ImageProfile("vcdimg_pal", ".mpg");
        Tool("vcdimage", "echo ran >> " + tmp_ + "vcdimage-runs\nexit 0");
        const std::string a = AddSource("a.avi");
        AddSource("b.avi", "convert=fail");
        if (!lastRow)
            AddSource("c.avi");

        engine_->OnConvert();
        EXPECT_EQ(Status(), kStatusFailure);
        EXPECT_FALSE(Exists(tmp_ + "vcdimage-runs"));
        EXPECT_EQ(view_.rows[1].text[4], Tr("MainDialog", "Status Fail"));
        if (!lastRow) {
            EXPECT_EQ(view_.rows[2].text[4], "--");  // not converted for a disc never made
            EXPECT_TRUE(view_.rows[2].checked);
        }
        EXPECT_TRUE(Said(Tr("MainDialog", "Image not made")));
        EXPECT_FALSE(Said(Tr("MainDialog", "Mission accomplished")));
        const std::string kept = out_ + "DISC_converted";
        EXPECT_EQ(view_.messages.back(),
                  Tr("MainDialog", "Converted files kept") + "\n" + kept + "\n");
        EXPECT_EQ(ListFolder(kept), std::vector<std::string>{"001.mpg"});
        EXPECT_EQ(ReadWholeFile(kept + "/001.mpg"), Converted(a));
        ExpectOutputFolder({"DISC_converted"}, "");
    }
}

TEST_F(BatchFailureTest, ADiscLabelThatCannotNameAFolderIsRefusedBeforeConverting) {
    ImageProfile("dvdimg_pal", ".vob");
    const std::string eAcute = "\xc3\xa9";
    std::string twoByte;
    for (int i = 0; i < 125; ++i)
        twoByte += eAcute;  // 250 bytes
    const std::pair<std::string, int> cases[] = {
        {std::string(249, 'x'), 1},  {std::string(250, 'x'), 0},
        {twoByte.substr(0, 248), 1}, {twoByte, 0},
        {std::string(259, 'y'), 0},
    };
    for (const auto& c : cases) {
        view_.messages.clear();
        EXPECT_EQ(engine_->CheckDiscLabel(c.first), c.second) << c.first.size();
        if (c.second == 0) {
            ASSERT_EQ(view_.messages.size(), 1u);
            EXPECT_EQ(view_.messages[0].rfind(Tr("MainDialog", "Disc label too long") + "\n", 0),
                      0u);
            EXPECT_NE(view_.messages[0].find(std::to_string(c.first.size()) + " / 249 bytes"),
                      std::string::npos)
                << view_.messages[0];
        } else {
            EXPECT_TRUE(view_.messages.empty());
        }
    }

    // Through Convert: refused before anything runs or is made.
    Settings().DiscLabel = std::string(259, 'y');
    AddSource("a.avi");
    view_.messages.clear();
    const size_t runs = ToolRuns().size();
    engine_->OnConvert();
    EXPECT_EQ(ToolRuns().size(), runs);
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_FALSE(Exists(out_));
    EXPECT_FALSE(engine_->Busy());
}

// The work folder is made new for each run, private to it, and removed by it alone: folders of
// the user's, whatever their names, are never touched.
TEST_F(BatchFailureTest, TheWorkFolderIsTheRunsOwn) {
    CProfile& p = UseProfile("mp4", ".mp4");
    CopyField(p.command1, "-of lavf");
    CopyField(p.joincmd, "-of lavf");
    ProgramValues().joinMode = true;
    ASSERT_TRUE(platform::MakeFolder(out_));
    for (const char* mine : {"__tempFolder__", ".videoconverter-work-AAAAAA"}) {
        ASSERT_TRUE(platform::MakeFolder(out_ + mine));
        std::ofstream(out_ + mine + "/001.mp4") << "the user's own";
    }
    const std::string a = AddSource("a.avi");
    const std::string b = AddSource("b.avi");
    std::string during;
    mode_t mode = 0;
    view_.onPump = [&]() {
        if (!during.empty())
            return;
        during = engine_->Batch().workFolder;
        struct stat st {};
        if (lstat(during.c_str(), &st) == 0)
            mode = st.st_mode;
    };
    engine_->OnConvert();
    EXPECT_EQ(during.rfind(out_ + ".videoconverter-work-", 0), 0u) << during;
    EXPECT_NE(during, out_ + ".videoconverter-work-AAAAAA/");
    EXPECT_TRUE(S_ISDIR(mode));
    EXPECT_EQ(mode & 0777, 0700u);
    EXPECT_FALSE(Exists(during));
    EXPECT_EQ(ReadWholeFile(out_ + "a.mp4"), Converted(a) + Converted(b));
    for (const char* mine : {"__tempFolder__", ".videoconverter-work-AAAAAA"})
        EXPECT_EQ(ReadWholeFile(out_ + mine + "/001.mp4"), "the user's own") << mine;
    ExpectOutputFolder({".videoconverter-work-AAAAAA", "__tempFolder__", "a.mp4"}, "join");

    // A plain batch leaves only its file.
    ProgramValues().joinMode = false;
    view_.rows[0].checked = true;
    view_.rows[1].checked = false;
    engine_->OnConvert();
    ExpectOutputFolder({".videoconverter-work-AAAAAA", "__tempFolder__", "a.mp4", "a_1.mp4"},
                       "plain");
}

// The final name is taken when the file is complete: a link that leads nowhere, a name
// taken while the encoder ran, and a name of 255 bytes converted twice each end with the next
// free name, and the row, the end message and lastOutputPath tell the real one.
TEST_F(BatchFailureTest, OutputNamesAreClaimedWhenTheFileIsComplete) {
    CProfile& p = UseProfile("mp4", ".mp4");
    CopyField(p.command1, "-of lavf");
    CopyField(p.joincmd, "-of lavf");
    ASSERT_TRUE(platform::MakeFolder(out_));

    // A dangling link at clip.mp4.
    const std::string clip = AddSource("clip.avi");
    ASSERT_EQ(symlink((tmp_ + "nowhere").c_str(), (out_ + "clip.mp4").c_str()), 0);
    engine_->OnConvert();
    EXPECT_EQ(view_.rows[0].text[4], Tr("MainDialog", "Status OK"));
    EXPECT_EQ(engine_->Batch().lastOutputPath, out_ + "clip_1.mp4");
    EXPECT_EQ(ReadWholeFile(out_ + "clip_1.mp4"), Converted(clip));
    EXPECT_FALSE(Exists(tmp_ + "nowhere"));

    // clip_2.mp4 appears while the encoder works on it.
    view_.rows[0].checked = true;
    view_.onPump = [&]() {
        if (!Exists(out_ + "clip_2.mp4"))
            std::ofstream(out_ + "clip_2.mp4") << "another program's";
    };
    engine_->OnConvert();
    view_.onPump = nullptr;
    EXPECT_EQ(view_.rows[0].text[4], Tr("MainDialog", "Status OK"));
    EXPECT_EQ(engine_->Batch().lastOutputPath, out_ + "clip_3.mp4");
    EXPECT_EQ(ReadWholeFile(out_ + "clip_2.mp4"), "another program's");
    EXPECT_EQ(ReadWholeFile(out_ + "clip_3.mp4"), Converted(clip));
    EXPECT_EQ(view_.messages.back(), Tr("MainDialog", "Mission accomplished") + "      ");

    // A source whose output name is 255 bytes, twice.
    const std::string stem(251, 's');
    const std::string longSource = AddSource(stem + ".avi");
    for (auto& row : view_.rows)
        row.checked = false;
    view_.rows.back().checked = true;
    engine_->OnConvert();
    view_.rows.back().checked = true;
    engine_->OnConvert();
    EXPECT_EQ(view_.rows.back().text[4], Tr("MainDialog", "Status OK"));
    const std::string second = out_ + std::string(249, 's') + "_1.mp4";
    EXPECT_EQ(engine_->Batch().lastOutputPath, second);
    EXPECT_EQ(ReadWholeFile(out_ + stem + ".mp4"), Converted(longSource));
    EXPECT_EQ(ReadWholeFile(second), Converted(longSource));

    // The join's name, taken while the join runs.
    ProgramValues().joinMode = true;
    for (auto& row : view_.rows)
        row.checked = false;
    view_.rows[0].checked = view_.rows[1].checked = true;
    view_.onPump = [&]() {
        if (engine_->Batch().joinStage && !Exists(out_ + "clip_4.mp4"))
            std::ofstream(out_ + "clip_4.mp4") << "another program's";
    };
    engine_->OnConvert();
    EXPECT_EQ(engine_->Batch().lastOutputPath, out_ + "clip_5.mp4");
    EXPECT_EQ(ReadWholeFile(out_ + "clip_4.mp4"), "another program's");
    EXPECT_EQ(ReadWholeFile(out_ + "clip_5.mp4"), Converted(clip) + Converted(longSource));
    EXPECT_EQ(view_.messages.back(), Tr("MainDialog", "Mission accomplished") + "      ");
}

// Converting each source on its own needs no common format: only a join does.
TEST_F(BatchFailureTest, SameAsOriginalConvertsDifferentSourcesOutsideJoinMode) {
    CProfile& p = UseProfile("original", "");
    CopyField(p.command1, "-ovc copy -oac copy__output_format__");
    const std::string a = AddSource("one.mpg");
    const std::string b = AddSource("two.avi", "width=640\nacodec=ac3");
    engine_->OnConvert();
    EXPECT_EQ(ReadWholeFile(out_ + "one.mpg"), Converted(a));
    EXPECT_EQ(ReadWholeFile(out_ + "two.avi"), Converted(b));
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], Tr("MainDialog", "Mission accomplished") + "      ");

    ProgramValues().joinMode = true;
    for (auto& row : view_.rows)
        row.checked = true;
    EXPECT_FALSE(engine_->CheckJoinCompatibility());
}

}  // namespace
