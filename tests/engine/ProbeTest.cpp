// Adding files: the size test, the decoder order, the facts taken from the block, the row,
// the failure messages; and the decode script's exact bytes.
#include <unistd.h>
#include <fstream>

#include "EngineTestEnv.h"
#include "app/Utilities.h"
#include "platform/CommandLine.h"
#include "platform/Folders.h"

namespace {

// Drives the engine's file probing with small key=value fixtures whose settings decide what each
// encoder test run reports. Files go in through LoadVideo or AddFiles, and the results are read
// back from the item list, the recorded view (rows, messages, log) and the list of encoder runs.
// These records build up within a test, so a test that probes several files either clears them or
// counts on from the earlier ones. The later tests call the engine's helpers directly: bitrate
// estimate, folder filter, script text and script file.
const char kGood[] =
    "width=640\nheight=480\nduration=100\nvcodec=mpeg4\nacodec=mp3\nvbitrate=900\n"
    "abitrate=128\nsrate=44100\nchannels=2\nfps=25\ntracks=3";

// Gives each test a freshly opened engine with the mp4 profile selected; the item list starts
// empty, so the first file accepted is item 0.
class ProbeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UseProfile("mp4", ".mp4");
        OpenEngine();
    }
};

TEST_F(ProbeTest, AddsRowsAndItemsForGoodFilesAndRefusesTheRest) {
    const std::string good1 = WriteFixture("b good.avi", std::string(kGood) + "\nsar=64:45");
    // WriteFixture adds one byte to the text here, so 1022 characters make a 1023-byte file, one
    // byte under the accepted minimum. The size assert below catches a change in that padding,
    // which would otherwise move the case over the limit unnoticed.
    const std::string small = WriteFixture("small.avi", std::string(1023 - 1, 'x'), false);
    const std::string unreadable = WriteFixture("broken.avi", "probe=fail");
    const std::string good2 = WriteFixture("a good.avi", std::string(kGood) + "\nexit=7");
    ASSERT_EQ(FileSize64(small), 1023);
    engine_->AddFiles({good1, small, unreadable, good2});

    // Calling order: panel shown, one file after the other, panel hidden.
    EXPECT_EQ(view_.log.front(), "panel 1");
    EXPECT_EQ(view_.log.back(), "panel 0");
    ASSERT_EQ(view_.scanningTexts.size(), 4u);
    // Index 1 is the undersized file: the scanning text is shown for a file that is then refused.
    EXPECT_EQ(view_.scanningTexts[1], Tr("MainDialog", "Scanning video") + "\n\n" + small);

    ASSERT_EQ(engine_->Items().ItemCount(), 2);
    ASSERT_EQ(view_.RowCount(), 2);
    EXPECT_EQ(engine_->Items().ItemAt(0)->path, good1);
    EXPECT_EQ(engine_->Items().ItemAt(1)->path, good2);  // the tool's exit code is not read
    const CFakeView::Row& row = view_.rows[0];
    EXPECT_TRUE(row.checked);
    EXPECT_EQ(row.text[0], good1);
    EXPECT_EQ(row.text[1], "640 X 480");
    EXPECT_EQ(row.text[2], "00:00:00");
    // 100 seconds is 1 minute 40. The item keeps the duration in seconds but the trim end in
    // milliseconds, hence 100 and 100000 below.
    EXPECT_EQ(row.text[3], "00:01:40");
    EXPECT_EQ(row.text[4], "--");

    const CSourceItem& item = *engine_->Items().ItemAt(0);
    EXPECT_EQ(item.duration, 100u);
    EXPECT_EQ(item.trimStart, 0u);
    EXPECT_EQ(item.trimEnd, 100000u);
    EXPECT_EQ(item.videoCodec, "mpeg4");
    EXPECT_EQ(item.audioCodec, "mp3");
    EXPECT_EQ(item.videoBitrate, 900);
    EXPECT_EQ(item.audioBitrate, 128);
    EXPECT_EQ(item.sampleRate, 44100);
    EXPECT_EQ(item.channels, 2);
    EXPECT_DOUBLE_EQ(item.frameRate, 25.0);
    EXPECT_EQ(item.UsedTracks(), 3);
    EXPECT_EQ(item.audioTrack, 0);
    // -1 means no track is chosen, while 0 is a real index, the first audio track.
    EXPECT_EQ(item.subtitleTrack, -1);
    EXPECT_EQ(item.subtitleTextScale, 4);
    EXPECT_EQ(item.useDirectShow, 0);
    EXPECT_EQ(item.sampleAspectNum, 64);
    EXPECT_EQ(item.sampleAspectDen, 45);
    // The next file's encoder says nothing of its pixels: square, nothing kept from the first.
    EXPECT_EQ(engine_->Items().ItemAt(1)->sampleAspectNum, 0);
    EXPECT_EQ(engine_->Items().ItemAt(1)->sampleAspectDen, 0);

    // Two refusals, in order, with their own texts.
    ASSERT_EQ(view_.messages.size(), 2u);
    // This text is compared literally, double space included, while the next message is built from
    // the language table.
    EXPECT_EQ(view_.messages[0],
              "    Fail in load the file:" + small + "\n\n    Unsupported  file!\n");
    EXPECT_EQ(view_.messages[1], "    " + Tr("MainDialog", "Load video failed") + unreadable +
                                     "\n\n    " + Tr("MainDialog", "Unsupported  video") + "\n");
    // Nothing of the test runs stays behind.
    EXPECT_FALSE(Exists(CConverterEngine::TestOutputPath()));
    EXPECT_FALSE(Exists(engine_->ScriptPath()));
}

TEST_F(ProbeTest, SizeLimitAndAFullStreamTable) {
    // 1024 bytes exactly is no longer "too small": the tools decide.
    std::string facts = "probe=fail\n#";
    // "probe=fail", the line break and '#' take 12 characters, so 1011 fillers follow and the
    // added byte brings the file to 1024.
    facts += std::string(1024 - facts.size() - 1, 'x');
    const std::string edge = WriteFixture("edge.avi", facts, false);
    ASSERT_EQ(FileSize64(edge), 1024);
    // No decoder setting is made in this test; the two runs counted below show that the default
    // behaves like setting 0.
    EXPECT_FALSE(engine_->LoadVideo(edge));
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_NE(view_.messages[0].find(Tr("MainDialog", "Load video failed")), std::string::npos);
    EXPECT_EQ(ToolRuns().size(), 2u);  // built-in test, then the script's

    // Sixteen streams: all copied, and copying stops at the table's end.
    ASSERT_TRUE(engine_->LoadVideo(WriteFixture("many.mkv", std::string(kGood) + "\ntracks=16")));
    // The refused edge file left no item behind, so this one is item 0. Its fixture names tracks
    // twice, 3 and then 16, and the later value counts.
    const CSourceItem& item = *engine_->Items().ItemAt(0);
    EXPECT_EQ(item.UsedTracks(), 16);
    // Stream ids in this table start at 1, so index 15 holds id 16.
    EXPECT_EQ(item.tracks[15].streamId, 16);
    EXPECT_EQ(item.audioTrack, 0);
}

TEST_F(ProbeTest, TestConversionArguments) {
    // Spaces and quotes in the name make the test depend on correct quoting: a wrong escape would
    // split the path into several arguments or change it.
    const std::string good = WriteFixture("clip \"1\".avi", kGood);
    ASSERT_TRUE(engine_->LoadVideo(good));
    auto runs = ToolRuns();
    ASSERT_EQ(runs.size(), 1u);
    const std::string expected = " -sfm " + ProgramValues().sharedMemoryName + " -endpos 3 " +
                                 platform::QuoteArgument(good) +
                                 " -oac mp3lame -ovc lavc -of mpeg -lameopts abr:br=192:mode=0"
                                 " -lavcopts vcodec=mpeg1video:keyint=12 -mpegopts format=mpeg1"
                                 " -vf scale=320:240 -ofps 23.976025 -o " +
                                 platform::QuoteArgument(CConverterEngine::TestOutputPath());
    // Checked twice: here as the raw command string, then as the separate arguments the encoder
    // received, which the run log joins with " | ".
    EXPECT_EQ(CConverterEngine::TestConversionArgs(good, CConverterEngine::TestOutputPath()),
              expected);
    std::string joined;
    for (const std::string& a : platform::SplitCommandLine(expected))
        joined += (joined.empty() ? "" : " | ") + a;
    EXPECT_EQ(runs[0], joined);
}

// The backslash in the script-only file's name also sends a path that needs escaping through the
// decode script.
TEST_F(ProbeTest, DecoderOrderBySetting) {
    // Readable only through the decode script.
    const std::string scriptOnly =
        WriteFixture("only\\script.wmv", std::string(kGood) + "\nbuiltin=fail");
    const std::string bad = WriteFixture("bad.avi", "probe=fail");
    struct Case {
        int engine;
        std::string path;
        bool added;
        int runs;  // tool runs made
        int useDirectShow;
        const char* failureKey;
    } cases[] = {
        {0, scriptOnly, true, 2, 1, nullptr},    {1, scriptOnly, false, 1, 0, "Change decoder"},
        {2, scriptOnly, true, 1, 1, nullptr},    {0, bad, false, 2, 0, "Unsupported  video"},
        {2, bad, false, 1, 0, "Change decoder"},
    };
    // Setting 0 tries the built-in decoder and then the script, 1 the built-in alone, 2 the script
    // alone. The script-only file therefore takes two runs under 0, fails after one under 1 and
    // succeeds after one under 2.
    for (const Case& c : cases) {
        Settings().DecodeEngine = c.engine;
        // Without removing the run log, the counts of earlier cases would be added to this one.
        std::remove((tmp_ + "venc-runs.log").c_str());
        view_.messages.clear();
        // Items from earlier cases stay in the list, so the old count is the index of the item
        // this case may add.
        const int before = engine_->Items().ItemCount();
        EXPECT_EQ(engine_->LoadVideo(c.path), c.added) << c.engine << " " << c.path;
        EXPECT_EQ(static_cast<int>(ToolRuns().size()), c.runs) << c.engine << " " << c.path;
        if (c.added) {
            EXPECT_EQ(engine_->Items().ItemAt(before)->useDirectShow, c.useDirectShow);
        } else {
            ASSERT_EQ(view_.messages.size(), 1u);
            EXPECT_NE(view_.messages[0].find(Tr("MainDialog", c.failureKey)), std::string::npos);
            if (c.engine != 0) {
                EXPECT_EQ(view_.messages[0].substr(view_.messages[0].size() - 2), ".\n");
            }
        }
        EXPECT_FALSE(Exists(engine_->ScriptPath()));
    }
}

TEST_F(ProbeTest, VideoBitrateEstimate) {
    struct Case {
        int64_t size;
        uint32_t duration;
        int audio;
        int expected;
    } cases[] = {
        {12800000, 100, 128, 872},
        {12800000, 0, 128, 0},
        {1408, 1, 2, 9 - 9},                  // 11 - 2 = 9: below 10 gives 0
        {1536, 1, 2, 10},                     // 12 - 2
        {int64_t(6) << 32, 1000, 0, 201326},  // sizes above 4 GiB are not cut
    };
    // The estimate is size / 128 / duration minus the audio rate, with 1024 bytes to the kilobyte:
    // 12800000 / 128 / 100 = 1000, less 128 gives 872. A zero duration yields 0 instead of a
    // division.
    for (const Case& c : cases)
        EXPECT_EQ(CConverterEngine::EstimateVideoBitrate(c.size, c.duration, c.audio), c.expected)
            << c.size << "/" << c.duration;

    // Through the probe: no video rate reported, an audio rate reported.
    const std::string file = WriteFixture(
        "est.avi", "width=320\nheight=240\nduration=1\nvbitrate=0\nabitrate=2\nvcodec=h264\n#" +
                       std::string(4000, 'p'));
    // The 4000 filler bytes alone are worth 31 over one second, so the result stays above the
    // cut-off of 10 after the audio rate of 2 is taken off.
    const int64_t size = FileSize64(file);
    ASSERT_TRUE(engine_->LoadVideo(file));
    EXPECT_EQ(engine_->Items().ItemAt(0)->videoBitrate,
              CConverterEngine::EstimateVideoBitrate(size, 1, 2));
    // Guards the comparison above, which would also hold if both sides were 0.
    EXPECT_GT(engine_->Items().ItemAt(0)->videoBitrate, 0);
    // No audio rate either: nothing to estimate from.
    const std::string silent = WriteFixture("silent.avi", "width=320\nheight=240\nduration=1");
    ASSERT_TRUE(engine_->LoadVideo(silent));
    EXPECT_EQ(engine_->Items().ItemAt(1)->videoBitrate, 0);
    EXPECT_EQ(engine_->Items().ItemAt(1)->audioTrack, -1);
}

TEST_F(ProbeTest, MissingEncoderCountsAsAFailedTest) {
    ASSERT_EQ(unlink((program_ + "venc").c_str()), 0);
    // Setting 1 allows a single test run, so the start failure is reported once; the other message
    // is the usual refusal of the file.
    Settings().DecodeEngine = 1;
    EXPECT_FALSE(engine_->LoadVideo(WriteFixture("a.avi", kGood)));
    ASSERT_EQ(view_.messages.size(), 2u);
    EXPECT_EQ(view_.messages[0], "Error! Fail to load " + program_ + "venc .");
    EXPECT_EQ(engine_->Items().ItemCount(), 0);
}

TEST_F(ProbeTest, AddFolderTakesEntriesWhoseExtensionIsInTheFilter) {
    const std::string folder = tmp_ + "clips";
    ASSERT_TRUE(platform::MakeFolder(folder));
    ASSERT_TRUE(platform::MakeFolder(folder + "/more"));
    ASSERT_TRUE(platform::MakeFolder(folder + "/sub.avi"));
    for (const char* name : {"x.avi", "notes.txt", "movie.AVI", "noext"})
        std::ofstream(folder + "/" + name) << "x";
    auto entries = CConverterEngine::FolderEntriesToAdd(folder, "Video Files|*.avi;*.mpg||");
    // The order of a folder listing is not fixed, so the entries are sorted before they are
    // compared.
    std::sort(entries.begin(), entries.end());
    // Case-sensitive; a folder whose name passes is handed on (the probe refuses it).
    EXPECT_EQ(entries, (std::vector<std::string>{folder + "/sub.avi", folder + "/x.avi"}));
}

// Backslashes in the path are doubled inside the script, and the second line ends without a line
// break. The C++ literals double them once more, so four in the expected text stand for two in the
// file.
TEST(DecodeScriptTest, ExactBytes) {
    EXPECT_EQ(CConverterEngine::DecoderScriptText("/v/a.wmv"),
              "DirectShowSource(\"/v/a.wmv\",fps=30.0,convertfps=true)\n"
              "Subtitle(\" \",size=12,x=-1,y=-1)");
    EXPECT_EQ(CConverterEngine::DecoderScriptText("D:\\Clips\\a\\b.wmv"),
              "DirectShowSource(\"D:\\\\Clips\\\\a\\\\b.wmv\",fps=30.0,convertfps=true)\n"
              "Subtitle(\" \",size=12,x=-1,y=-1)");
}

TEST_F(ProbeTest, ScriptFileIsReplacedAndNeverFollowsALink) {
    // WriteDecoderScript returns 1 when the script was written and 0 when it refused. The name is
    // fixed, so the second call has to replace the first script completely.
    ASSERT_EQ(engine_->WriteDecoderScript("/v/first.wmv"), 1);
    const std::string path = engine_->ScriptPath();
    EXPECT_EQ(path, SystemFolder() + "/temp_0000_vconv.aok");
    ASSERT_EQ(engine_->WriteDecoderScript("/v/second.wmv"), 1);
    EXPECT_EQ(ReadWholeFile(path), CConverterEngine::DecoderScriptText("/v/second.wmv"));

    // A link planted at the script's name is not written through.
    const std::string victim = tmp_ + "victim.txt";
    std::ofstream(victim) << "keep";
    std::remove(path.c_str());
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    EXPECT_EQ(engine_->WriteDecoderScript("/v/third.wmv"), 0);
    EXPECT_EQ(ReadWholeFile(victim), "keep");
    // The link must go before the next check: left in place, it could cause the refusal itself,
    // and Exists would find the file it points to.
    std::remove(path.c_str());

    // A line break in the name would make a third line: refused.
    EXPECT_EQ(engine_->WriteDecoderScript("/v/two\nlines.wmv"), 0);
    EXPECT_FALSE(Exists(path));
}

}  // namespace
