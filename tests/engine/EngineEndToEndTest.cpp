// The batch with the real encoder, the real profile database and clips made at test time;
// results are read back with ffprobe.
#include <unistd.h>
#include <fstream>

#include "EngineTestEnv.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "app/LangTable.h"
#include "app/Utilities.h"
#include "platform/Folders.h"
#include "profiles/ProfileDatabase.h"

namespace {

// The suite's clips are coded once and shared. Each test copies what it needs into its own tmp_,
// so it can delete or rename sources without touching the others'. Results are judged by file
// names in out_, by durations read back, and by what the fake view recorded.
class EndToEnd : public EngineTest {
protected:
    static std::string clips_;  // made once for the suite

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vc-engine-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        clips_ = std::string(pattern) + "/";
        std::string why;
        // a, b and c are 4 s long each, so a result's length tells what went in: 4 s for a whole
        // clip, 2 s for a trimmed one, 12 s for all three joined.
        ASSERT_TRUE(MakeClip(CodedClip(4, "mpeg4", "mp3"), clips_ + "a.avi", &why)) << why;
        ASSERT_TRUE(
            MakeClip(CodedClip(4, "mpeg4", "mp3", "320x240", "testsrc2"), clips_ + "b.avi", &why))
            << why;
        ASSERT_TRUE(
            MakeClip(CodedClip(4, "mpeg4", "mp3", "320x240", "rgbtestsrc"), clips_ + "c.avi", &why))
            << why;
        // Sixty seconds at a larger size keep the encoder busy long enough for the stop test to
        // interrupt it after its first progress position.
        ASSERT_TRUE(MakeClip(CodedClip(60, "mpeg4", "mp3", "640x480"), clips_ + "long.avi", &why))
            << why;
        // p and q are coded as MPEG-1 video with MP2 sound from the start, so the "original"
        // profile can join them as they are. Their 3 s each make the 6 s expected there.
        ASSERT_TRUE(MakeClip(CodedClip(3, "mpeg1video", "mp2"), clips_ + "p.mpg", &why)) << why;
        ASSERT_TRUE(MakeClip(CodedClip(3, "mpeg1video", "mp2", "320x240", "testsrc2"),
                             clips_ + "q.mpg", &why))
            << why;
    }
    static void TearDownTestSuite() { platform::RemoveTree(clips_); }

    // The base must run first: it makes tmp_, out_ and the engine. UseShippedProgram then swaps
    // the fake program folder for the real one and opens that engine.
    void SetUp() override {
        EngineTest::SetUp();
        UseShippedProgram("generic-mpeg1");
    }
    // The output takes its name from the source, so the name given here decides what to look for
    // in out_: "first.avi" becomes "first.mpg".
    std::string Copy(const std::string& clip, const std::string& as) {
        return CopyFile(clips_ + clip, tmp_ + as);
    }
    double Duration(const std::string& file) { return ProbeDuration(file, tmp_ + "ffprobe.log"); }
    std::string Main(const char* key) { return Tr("MainDialog", key); }
};
std::string EndToEnd::clips_;

TEST_F(EndToEnd, AddsFilesAndConvertsTickedRowsInOrder) {
    // A test output left behind by a crashed earlier run does not block the probe.
    std::ofstream(CConverterEngine::TestOutputPath()) << "stale";
    // Two rejects that end in different messages: 600 bytes are refused with the "Fail in load the
    // file:" text, 5000 bytes of the letter Z with "Load video failed".
    std::ofstream(tmp_ + "small.avi") << std::string(600, 'x');
    std::ofstream(tmp_ + "noise.avi") << std::string(5000, '\x5a');
    const std::string a = Copy("a.avi", "a.avi");
    const std::string b = Copy("b.avi", "b.avi");
    const std::string c = Copy("c.avi", "c.avi");
    // The rejects stand between good files on purpose. They get no row, so a, b and c become rows
    // 0, 1 and 2, and the messages follow the order of the list.
    engine_->AddFiles({tmp_ + "small.avi", a, tmp_ + "noise.avi", b, c});
    ASSERT_EQ(engine_->Items().ItemCount(), 3);
    ASSERT_EQ(view_.messages.size(), 2u);
    EXPECT_NE(view_.messages[0].find("Fail in load the file:" + tmp_ + "small.avi"),
              std::string::npos);
    EXPECT_NE(view_.messages[1].find(Main("Load video failed") + tmp_ + "noise.avi"),
              std::string::npos);
    const CSourceItem& first = *engine_->Items().ItemAt(0);
    EXPECT_EQ(first.useDirectShow, 0);  // read directly, not through the fall-back path
    EXPECT_EQ(first.width, 320);
    EXPECT_EQ(first.height, 240);
    EXPECT_EQ(first.duration, 4u);
    EXPECT_EQ(view_.rows[0].text[1], "320 X 240");
    EXPECT_EQ(view_.rows[0].text[3], "00:00:04");

    // Row b unticked, row c trimmed to seconds 1..3.
    view_.rows[1].checked = false;
    // Trim points are in milliseconds while duration is in seconds: 1000 to 3000 leaves the 2 s
    // measured in c.mpg below.
    engine_->Items().ItemAt(2)->trimStart = 1000;
    engine_->Items().ItemAt(2)->trimEnd = 3000;
    // Drops the two load messages and the log of adding, so that the checks below count what the
    // conversion itself shows.
    view_.messages.clear();
    view_.log.clear();
    engine_->OnConvert();
    EXPECT_EQ(view_.rows[0].text[4], Main("Status OK"));
    EXPECT_EQ(view_.rows[1].text[4], "--");
    EXPECT_EQ(view_.rows[2].text[4], Main("Status OK"));
    // A converted row loses its tick, which is why the reruns below have to tick row 0 again. Row
    // 1 was unticked by the test.
    EXPECT_FALSE(view_.rows[0].checked);
    EXPECT_FALSE(view_.rows[1].checked);
    EXPECT_FALSE(view_.rows[2].checked);
    // The "hot" lines give the order in which rows were converted. "hot -1" stands for no row and
    // is left out; the unticked row 1 must not appear.
    std::vector<std::string> hot;
    for (const std::string& l : view_.log)
        if (l.rfind("hot ", 0) == 0 && l != "hot -1")
            hot.push_back(l);
    EXPECT_EQ(hot, (std::vector<std::string>{"hot 0", "hot 2"}));
    EXPECT_NEAR(Duration(out_ + "a.mpg"), 4.0, 0.5);
    EXPECT_NEAR(Duration(out_ + "c.mpg"), 2.0, 0.5);
    EXPECT_FALSE(Exists(out_ + "b.mpg"));
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_NE(view_.messages[0].find(Main("Mission accomplished")), std::string::npos);

    // The same rows again: numbered names, the first files untouched.
    const std::string before = ReadWholeFile(out_ + "a.mpg");
    // Row 2 stays unticked, so just a.avi runs again. With a.mpg present the first rerun writes
    // a_1.mpg and the second a_2.mpg.
    view_.rows[0].checked = true;
    engine_->OnConvert();
    view_.rows[0].checked = true;
    engine_->OnConvert();
    EXPECT_EQ(ReadWholeFile(out_ + "a.mpg"), before);
    EXPECT_NEAR(Duration(out_ + "a_1.mpg"), 4.0, 0.5);
    EXPECT_NEAR(Duration(out_ + "a_2.mpg"), 4.0, 0.5);
}

TEST_F(EndToEnd, AFailingFileDoesNotStopTheBatch) {
    const std::string a = Copy("a.avi", "a.avi");
    const std::string b = Copy("b.avi", "b.avi");
    engine_->AddFiles({a, b});
    ASSERT_EQ(engine_->Items().ItemCount(), 2);
    // Gone between adding and converting.
    ASSERT_EQ(unlink(a.c_str()), 0);
    // The source was probed while it still existed, so its row is listed and ticked, and the
    // failure comes up in the conversion itself.
    engine_->OnConvert();
    EXPECT_EQ(view_.rows[0].text[4], Main("Status Fail"));
    EXPECT_EQ(view_.rows[1].text[4], Main("Status OK"));
    EXPECT_NEAR(Duration(out_ + "b.mpg"), 4.0, 0.5);
    // Nothing, not even a part, under the failed file's name.
    EXPECT_FALSE(Exists(out_ + "a.mpg"));
}

TEST_F(EndToEnd, StopLeavesNoPartialOutput) {
    // One row after the other (the second not reached), and two side by side (both stopped).
    for (int atOnce : {1, 2}) {
        SCOPED_TRACE(atOnce);
        Settings().ConversionsAtOnce = atOnce;
        // Both rounds use the same engine and view. Items and rows are emptied together because
        // row n of the view stands for item n of the engine.
        engine_->Items().RemoveAllItems();
        view_.rows.clear();
        view_.messages.clear();
        // Positions left from the first round would make onPump stop the second one at its first
        // pump, before either conversion had shown progress.
        view_.positions.clear();
        const std::string longClip = Copy("long.avi", "long.avi");
        // With one conversion at a time the second source is not reached, so a short clip will do.
        // Side by side it must be long too, or it could finish before the stop.
        const std::string second = atOnce == 1 ? Copy("a.avi", "a.avi") : Copy("long.avi", "b.avi");
        engine_->AddFiles({longClip, second});
        ASSERT_EQ(engine_->Items().ItemCount(), 2);
        // Runs inside OnConvert, whenever the engine pumps messages. Waiting for a first position
        // makes sure that the stop hits a conversion already under way.
        view_.onPump = [&]() {
            if (!view_.positions.empty())
                engine_->RequestStop();
        };
        engine_->OnConvert();
        view_.onPump = nullptr;
        EXPECT_EQ(view_.rows[0].text[4], Main("Status Abortive"));
        EXPECT_EQ(view_.rows[1].text[4], atOnce == 1 ? "--" : Main("Status Abortive"));
        EXPECT_EQ(engine_->Block()->status, kStatusStopped);
        ASSERT_EQ(view_.messages.size(), 1u);
        // rfind with start 0 compares the beginning of the text, so the message has to open with
        // the abort line; what follows it is left open.
        EXPECT_EQ(view_.messages[0].rfind("\n      " + Main("Aborted by user") + "      \n", 0),
                  0u);
        // The output folder holds nothing at all: no final name, no temporary beside it.
        ASSERT_TRUE(FolderExists(out_));
        EXPECT_EQ(ListFolder(out_), std::vector<std::string>{});
    }
}

TEST_F(EndToEnd, JoinsThreeSourcesUnderTheFirstName) {
    ProgramValues().joinMode = true;
    const std::string a = Copy("a.avi", "first.avi");
    const std::string b = Copy("b.avi", "second.avi");
    const std::string c = Copy("c.avi", "third.avi");
    engine_->AddFiles({a, b, c});
    engine_->OnConvert();
    // Three clips of 4 s make 12 s. The tolerance is wider than for a single clip.
    EXPECT_NEAR(Duration(out_ + "first.mpg"), 12.0, 0.8);
    EXPECT_FALSE(Exists(out_ + "second.mpg"));
    EXPECT_EQ(ListFolder(out_), std::vector<std::string>{"first.mpg"});  // no work folder left
    ASSERT_FALSE(view_.messages.empty());
    EXPECT_NE(view_.messages.back().find(Main("Mission accomplished")), std::string::npos);
}

TEST_F(EndToEnd, OriginalProfileJoinsWithoutConverting) {
    ProgramValues().joinMode = true;
    UseShortName("original");
    const std::string p = Copy("p.mpg", "p.mpg");
    const std::string q = Copy("q.mpg", "q.mpg");
    engine_->AddFiles({p, q});
    // Cleared after adding, so the loop below looks at the lines from OnConvert. It is stricter
    // than in the first test: even a "hot -1" fails it.
    view_.log.clear();
    engine_->OnConvert();
    // No conversion run marks a row as being converted.
    for (const std::string& l : view_.log)
        EXPECT_TRUE(l.rfind("hot ", 0) != 0) << l;
    EXPECT_FALSE(view_.rows[0].checked);
    EXPECT_FALSE(view_.rows[1].checked);
    EXPECT_NEAR(Duration(out_ + "p.mpg"), 6.0, 0.8);
    EXPECT_EQ(engine_->Block()->status, kStatusSuccess);
}

TEST_F(EndToEnd, DecodeEngineTwoConvertsThroughTheScript) {
    // Set before LoadVideo, because the item's useDirectShow is already expected to be 1 when
    // loading returns. The space in the file name goes along through the script to the output
    // name.
    Settings().DecodeEngine = 2;
    const std::string a = Copy("a.avi", "script source.avi");
    ASSERT_TRUE(engine_->LoadVideo(a));
    EXPECT_EQ(engine_->Items().ItemAt(0)->useDirectShow, 1);
    engine_->OnConvert();
    EXPECT_EQ(view_.rows[0].text[4], Main("Status OK"));
    EXPECT_NEAR(Duration(out_ + "script source.mpg"), 4.0, 0.6);
    EXPECT_FALSE(Exists(engine_->ScriptPath()));
}

}  // namespace

namespace {

// The image step with the real encoder and image tools, when the tool is missing, cannot be
// run, or fails (vcdimage without vcdxbuild on the search path): the batch ends as a failure,
// never with the success message, and the converted title is kept where the message says.
TEST_F(EndToEnd, ImageStepsThatFailEndAsFailuresAndKeepTheTitles) {
    struct Case {
        const char* what;
        const char* profile;
        const char* tool;
        int toolState;  // 0 missing, 1 not executable, 2 the real one
        const char* part;
        std::string reason;
    } cases[] = {
        {"vcdimage missing", "disc-vcdimg", "vcdimage", 0, "001.mpg", "Error! Fail to load"},
        {"dvdimage not executable", "disc-dvdimg", "dvdimage", 1, "001.vob", "Error! Fail to load"},
        {"vcdimage fails", "disc-svcdimg", "vcdimage", 2, "001.mpg", Main("VCD image failed")},
    };
    // A program folder of the test's own, in which the real encoder is linked and the image tool
    // can be left out, spoiled or linked for each case.
    const std::string program = tmp_ + "program-copy/";
    ASSERT_TRUE(platform::MakeFolder(program));
    ASSERT_EQ(
        symlink((std::string(VC_TEST_PROGRAM_DIR) + "venc").c_str(), (program + "venc").c_str()),
        0);
    platform::SetProgramFolderOverride(program);
    // Copied into a string because setenv below may invalidate the pointer that getenv returned.
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    const std::string a = Copy("a.avi", "a.avi");
    engine_->AddFiles({a});
    Settings().DiscLabel = "TRIP";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseShortName(c.profile);
        // Empties the output of the previous case, so that ListFolder below sees what this one
        // left.
        platform::RemoveTree(out_);
        // The first and third case share the name vcdimage. The result is ignored, as there may be
        // nothing to remove; in state 0 nothing takes its place.
        unlink((program + c.tool).c_str());
        if (c.toolState == 1) {
            // A file written this way gets no execute bit. Its script would succeed if it ran, so
            // the failure can come just from not being able to start it.
            std::ofstream(program + c.tool) << "#!/bin/sh\nexit 0\n";
        } else if (c.toolState == 2) {
            ASSERT_EQ(symlink((std::string(VC_TEST_PROGRAM_DIR) + c.tool).c_str(),
                              (program + c.tool).c_str()),
                      0);
            setenv("PATH", (tmp_ + "no-such-folder").c_str(), 1);  // no vcdxbuild to run
        }
        view_.messages.clear();
        view_.rows[0].checked = true;
        engine_->OnConvert();
        // Put back before the checks, because an ASSERT that fails leaves the test at once and
        // would leave the changed path to later tests.
        setenv("PATH", path.c_str(), 1);

        // The row's status speaks for its conversion, which worked; the block's status speaks for
        // the batch, which the image step made fail.
        EXPECT_EQ(view_.rows[0].text[4], Main("Status OK"));
        EXPECT_EQ(engine_->Block()->status, kStatusFailure);
        bool said = false, success = false;
        // The reason may stand in any of the messages, while the success text must be in none of
        // them.
        for (const std::string& m : view_.messages) {
            said = said || m.find(c.reason) != std::string::npos;
            success = success || m.find(Main("Mission accomplished")) != std::string::npos;
        }
        EXPECT_TRUE(said) << testing::PrintToString(view_.messages);
        EXPECT_FALSE(success);
        const std::string kept = out_ + "TRIP_converted";
        ASSERT_FALSE(view_.messages.empty());
        EXPECT_EQ(view_.messages.back(), Main("Converted files kept") + "\n" + kept + "\n");
        EXPECT_EQ(ListFolder(out_), std::vector<std::string>{"TRIP_converted"});
        EXPECT_NEAR(Duration(kept + "/" + c.part), 4.0, 0.6);
    }
}

}  // namespace
