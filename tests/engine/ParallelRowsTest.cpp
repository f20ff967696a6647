// Rows side by side with the fake encoder: how many run at once, every row's true ending under a
// failure, a stop and a join, distinct blocks and output names, and the rows' order kept.
#include <algorithm>
#include <map>
#include <set>

#include "EngineTestEnv.h"
#include "app/Utilities.h"
#include "engine/RowSlots.h"

namespace {

using row_slots::EncoderLoad;
using Result = IConverterView::RowResult;

const char kFacts[] =
    "width=320\nheight=240\nduration=20\nvcodec=mpeg4\nacodec=mp3\nsrate=44100\nfps=25";

TEST(RowSlots, EncoderLoadFromTheArgumentString) {
    const struct {
        const char* args;
        EncoderLoad load;
    } cases[] = {
        {" -sfm b in -oac lavc -ovc lavc -lavcopts vcodec=mpeg2video:vbitrate=5000 -o x",
         EncoderLoad::OneCore},                                                    // DVD
        {" -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=800", EncoderLoad::OneCore},  // AVI
        {" -ovc xvid -xvidencopts bitrate=800", EncoderLoad::OneCore},
        {" -ovc lavc -lavcopts vcodec=wmv2:vbitrate=800", EncoderLoad::OneCore},
        {" -ovc lavc -lavcopts vcodec=flv:vbitrate=800", EncoderLoad::OneCore},
        {" -novideo -oac mp3lame -lameopts cbr:br=128", EncoderLoad::OneCore},
        {" -oac copy -ovc copy -of lavf", EncoderLoad::OneCore},  // same as the original
        {" -ovc x264 -x264encopts bitrate=800", EncoderLoad::FillsCores},
        {" -ovc lavc -lavcopts vcodec=libx264:vbitrate=800", EncoderLoad::FillsCores},
        {" -ovc x265 -x265encopts crf=28", EncoderLoad::FillsCores},
        {" -ovc av1 -av1encopts crf=30", EncoderLoad::FillsCores},
        {" -ovc lavc -lavcopts vcodec=libvpx:vbitrate=800", EncoderLoad::FillsCores},
        // a file named like a codec is no codec
        {" -sfm b /v/vcodec=mpeg4.avi -ovc x264", EncoderLoad::FillsCores},
        {"", EncoderLoad::FillsCores},  // nothing known: never more at once than before
    };
    for (const auto& c : cases)
        EXPECT_EQ(row_slots::LoadOf(c.args), c.load) << c.args;
}

TEST(RowSlots, CountFollowsTheEncoderTheShareAndTheRows) {
    row_slots::Plan base;
    base.processors = 2;
    base.rows = 8;
    base.load = EncoderLoad::OneCore;
    base.largestPixels = 720 * 576;
    base.longestSpan = 30;
    auto with = [&](auto change) {
        row_slots::Plan p = base;
        change(p);
        return row_slots::Count(p);
    };
    EXPECT_EQ(with([](auto&) {}), 2);  // one per core
    EXPECT_EQ(with([](auto& p) { p.processors = 8; }), 8);
    EXPECT_EQ(with([](auto& p) { p.processors = 8, p.rows = 3; }), 3);  // no more than rows
    EXPECT_EQ(with([](auto& p) { p.rows = 1; }), 1);
    EXPECT_EQ(with([](auto& p) { p.rows = 0; }), 1);
    // The share is the batch's: 85 % of 8 cores is 6 rows, 70 % of 2 cores one.
    EXPECT_EQ(with([](auto& p) { p.processors = 8, p.cpuUsage = 1; }), 6);
    EXPECT_EQ(with([](auto& p) { p.cpuUsage = 2; }), 1);
    // An encoder that fills the cores runs alone, except over short small files.
    EXPECT_EQ(with([](auto& p) { p.load = EncoderLoad::FillsCores; }), 1);
    EXPECT_EQ(with([](auto& p) { p.load = EncoderLoad::FillsCores, p.processors = 16; }), 1);
    EXPECT_EQ(with([](auto& p) {
                  p.load = EncoderLoad::FillsCores, p.processors = 8, p.longestSpan = 5;
              }),
              4);
    EXPECT_EQ(with([](auto& p) {
                  p.load = EncoderLoad::FillsCores, p.processors = 8, p.longestSpan = 5;
                  p.largestPixels = 1920 * 1080;
              }),
              1);
    // Asked for by count: that many, within the rows and the share; the one decode script
    // keeps rows one at a time.
    EXPECT_EQ(with([](auto& p) { p.asked = 3, p.load = EncoderLoad::FillsCores; }), 3);
    EXPECT_EQ(with([](auto& p) { p.asked = 1; }), 1);
    EXPECT_EQ(with([](auto& p) { p.asked = 500, p.rows = 100, p.processors = 128; }),
              row_slots::kMost);
    EXPECT_EQ(with([](auto& p) { p.asked = 4, p.processors = 4, p.cpuUsage = 2; }), 2);
    EXPECT_EQ(with([](auto& p) { p.sharedInput = true; }), 1);
}

TEST(RowSlots, RowsSideBySideShareTheCoresOutAmongTheirThreads) {
    const struct {
        int processors, cpuUsage, running, threads;
    } cases[] = {
        {2, 0, 2, 1},  {8, 0, 8, 1},  {8, 0, 4, 2},
        {8, 0, 3, 2},  {16, 1, 2, 6},  // 85 % of 16 cores is 13, six each
        {2, 2, 2, 1},                  // the share leaves one core: never fewer than one thread
        {1, 0, 64, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(row_slots::ThreadsEach(c.processors, c.cpuUsage, c.running), c.threads)
            << c.processors << " cores, share " << c.cpuUsage << ", " << c.running << " rows";
        EXPECT_EQ(row_slots::ThreadsArgument(c.processors, c.cpuUsage, c.running),
                  " -threads " + std::to_string(c.threads));
    }
    // A lone run keeps its threads automatic: its argument string is as it always was.
    EXPECT_EQ(row_slots::ThreadsArgument(8, 0, 1), "");
    EXPECT_EQ(row_slots::ThreadsArgument(8, 0, 0), "");
}

class ParallelRowsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        CProfile& p = UseProfile("avi", ".avi");
        CopyField(p.command1, "-ovc lavc -lavcopts vcodec=mpeg4 -of avi");
        CopyField(p.joincmd, "-of avi");
        Settings().ConversionsAtOnce = 2;
        OpenEngine();
        // The most rows seen running at one time, and the rows seen running.
        view_.onPump = [this] {
            mostRunning_ = std::max(mostRunning_, engine_->RunningRows());
            if (onPump_)
                onPump_();
        };
    }
    std::string AddSource(const std::string& name, const std::string& extra = "") {
        const std::string path = WriteFixture(name, std::string(kFacts) + "\n" + extra);
        EXPECT_TRUE(engine_->LoadVideo(path)) << name;
        return path;
    }
    std::map<int, Result> Results() const {
        std::map<int, Result> out;
        for (const auto& [row, report] : view_.reports)
            out[row] = report.result;
        return out;
    }
    const IConverterView::RowReport* ReportOf(int row) const {
        for (const auto& [r, report] : view_.reports)
            if (r == row)
                return &report;
        return nullptr;
    }
    // The conversion runs of the fake's log (the probe's test runs left out): -sfm's block name
    // and the input.
    std::vector<std::pair<std::string, std::string>> ConversionRuns() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& run : ToolRuns()) {
            if (run.find("-endpos | 3") != std::string::npos)
                continue;
            const size_t a = run.find(" | ") + 3;
            const size_t b = run.find(" | ", a);
            const size_t c = run.find(" | ", b + 3);
            out.emplace_back(run.substr(a, b - a), run.substr(b + 3, c - b - 3));
        }
        return out;
    }
    std::string Status(int row) const { return view_.rows.at(static_cast<size_t>(row)).text[4]; }
    int mostRunning_ = 0;
    std::function<void()> onPump_;
};

TEST_F(ParallelRowsTest, RowsRunTwoAtOnceInTheirOrderEachInABlockOfItsOwn) {
    std::vector<std::string> sources;
    for (const char* name : {"a.avi", "b.avi", "c.avi", "d.avi", "e.avi"})
        sources.push_back(AddSource(name, "steps=20"));
    // Row 1 is ticked off: it takes no part.
    view_.rows[1].checked = false;
    engine_->OnConvert();

    EXPECT_EQ(mostRunning_, 2);
    EXPECT_EQ(engine_->RunningRows(), 0);
    const std::map<int, Result> expected = {{0, Result::Converted},
                                            {2, Result::Converted},
                                            {3, Result::Converted},
                                            {4, Result::Converted}};
    EXPECT_EQ(Results(), expected);
    for (int r : {0, 2, 3, 4}) {
        EXPECT_EQ(Status(r), Tr("MainDialog", "Status OK")) << r;
        EXPECT_FALSE(view_.rows[static_cast<size_t>(r)].checked);
        const std::string name = BaseName(sources[static_cast<size_t>(r)]) + ".avi";
        EXPECT_EQ(ReadWholeFile(out_ + name),
                  "converted " + sources[static_cast<size_t>(r)] + " ss=-1 endpos=-1\n");
    }
    EXPECT_FALSE(Exists(out_ + "b.avi"));
    // Started in the rows' order, each run in a block that is neither the engine's own nor
    // the other running row's.
    const auto runs = ConversionRuns();
    ASSERT_EQ(runs.size(), 4u);
    // Two started together write their first line in either order: the first two runs are
    // rows 0 and 2, the two after them rows 3 and 4.
    const std::set<std::string> firstTwo = {runs[0].second, runs[1].second};
    const std::set<std::string> lastTwo = {runs[2].second, runs[3].second};
    EXPECT_EQ(firstTwo, (std::set<std::string>{sources[0], sources[2]}));
    EXPECT_EQ(lastTwo, (std::set<std::string>{sources[3], sources[4]}));
    for (const auto& run : runs)
        EXPECT_NE(run.first, ProgramValues().sharedMemoryName);
    // Each of the two rows was given its half of the cores to decode, filter and encode with.
    const std::string threads =
        " | -threads | " + std::to_string(row_slots::ThreadsEach(row_slots::Processors(), 0, 2));
    for (const std::string& run : ToolRuns()) {
        if (run.find("-endpos | 3") == std::string::npos) {
            EXPECT_NE(run.find(threads), std::string::npos) << run;
        }
    }
    EXPECT_NE(runs[0].first, runs[1].first);
    // Every row showed its own percentage, and one batch progress that never goes back.
    std::set<int> rowsWithPercent;
    for (const std::string& l : view_.log)
        if (l.rfind("status ", 0) == 0 && l.find('%') != std::string::npos)
            rowsWithPercent.insert(std::stoi(l.substr(7)));
    EXPECT_EQ(rowsWithPercent, (std::set<int>{0, 2, 3, 4}));
    double last = -1;
    bool twoSeen = false;
    for (const auto& p : view_.progress) {
        EXPECT_GE(p.batchPercent, last);
        last = p.batchPercent;
        twoSeen |= p.running == 2;
    }
    EXPECT_TRUE(twoSeen);
    ASSERT_FALSE(view_.messages.empty());
    EXPECT_EQ(view_.messages.back(), Tr("MainDialog", "Mission accomplished") + "      ");
}

TEST_F(ParallelRowsTest, RowsOneAtATimeKeepTheirThreadsAutomatic) {
    Settings().ConversionsAtOnce = 1;
    AddSource("a.avi", "steps=3");
    AddSource("b.avi", "steps=3");
    engine_->OnConvert();
    EXPECT_EQ(mostRunning_, 0);  // the engine's own block, no slots
    ASSERT_EQ(ConversionRuns().size(), 2u);
    for (const std::string& run : ToolRuns())
        EXPECT_EQ(run.find("-threads"), std::string::npos) << run;
}

TEST_F(ParallelRowsTest, SameNamesAtOnceNeverShareAnOutput) {
    // Two sources of one name in two folders, converted at the same moment.
    mkdir((tmp_ + "x").c_str(), 0700);
    mkdir((tmp_ + "y").c_str(), 0700);
    const std::string a = AddSource("x/clip.avi", "steps=10");
    const std::string b = AddSource("y/clip.avi", "steps=10");
    engine_->OnConvert();
    EXPECT_EQ(mostRunning_, 2);
    EXPECT_EQ(ListFolder(out_), (std::vector<std::string>{"clip.avi", "clip_1.avi"}));
    std::set<std::string> contents = {ReadWholeFile(out_ + "clip.avi"),
                                      ReadWholeFile(out_ + "clip_1.avi")};
    EXPECT_EQ(contents, (std::set<std::string>{"converted " + a + " ss=-1 endpos=-1\n",
                                               "converted " + b + " ss=-1 endpos=-1\n"}));
    // Two work files of one batch never had one name either.
    std::set<std::string> outputs;
    for (const std::string& run : ToolRuns()) {
        const size_t o = run.find(" | -o | ");
        if (run.find("-endpos | 3") == std::string::npos && o != std::string::npos)
            outputs.insert(run.substr(o + 8, run.find(" | ", o + 8) - o - 8));
    }
    EXPECT_EQ(outputs.size(), 2u);
}

TEST_F(ParallelRowsTest, AFailingRowFailsAloneWithItsReason) {
    AddSource("a.avi", "steps=15");
    AddSource("b.avi", "steps=5\nconvert=fail\ncause=6");
    AddSource("c.avi", "steps=15");
    AddSource("d.avi", "steps=5");
    engine_->OnConvert();
    EXPECT_EQ(mostRunning_, 2);
    const std::map<int, Result> expected = {{0, Result::Converted},
                                            {1, Result::Failed},
                                            {2, Result::Converted},
                                            {3, Result::Converted}};
    EXPECT_EQ(Results(), expected);
    ASSERT_NE(ReportOf(1), nullptr);
    EXPECT_EQ(ReportOf(1)->code, "disk-full");
    EXPECT_EQ(Status(1), Tr("MainDialog", "Status Fail"));
    EXPECT_EQ(ListFolder(out_), (std::vector<std::string>{"a.avi", "c.avi", "d.avi"}));
    ASSERT_EQ(view_.summaries.size(), 1u);
    EXPECT_EQ(view_.summaries[0].converted, 3);
    EXPECT_EQ(view_.summaries[0].failed, 1);
}

TEST_F(ParallelRowsTest, StopEndsEveryRunningRowAndTheRowsNotStarted) {
    AddSource("a.avi", "steps=400");
    AddSource("b.avi", "steps=400");
    AddSource("c.avi", "steps=400");
    bool stopped = false;
    onPump_ = [&] {
        if (!stopped && engine_->RunningRows() == 2) {
            stopped = true;
            engine_->RequestStop();
        }
    };
    engine_->OnConvert();
    ASSERT_TRUE(stopped);
    const std::map<int, Result> expected = {
        {0, Result::Stopped}, {1, Result::Stopped}, {2, Result::Stopped}};
    EXPECT_EQ(Results(), expected);
    EXPECT_EQ(Status(0), Tr("MainDialog", "Status Abortive"));
    EXPECT_EQ(Status(1), Tr("MainDialog", "Status Abortive"));
    EXPECT_EQ(Status(2), "--");
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(view_.rows[static_cast<size_t>(r)].checked) << r;  // for the next Convert
    EXPECT_TRUE(ListFolder(out_).empty());
    EXPECT_EQ(engine_->Block()->status, kStatusStopped);
    ASSERT_FALSE(view_.messages.empty());
    EXPECT_EQ(view_.messages[0].rfind("\n      " + Tr("MainDialog", "Aborted by user"), 0), 0u);
    EXPECT_FALSE(engine_->Busy());
}

TEST_F(ParallelRowsTest, AnEncoderEndedFromOutsideFailsItsRowOnly) {
    // A row whose encoder ends as "stopped" though nobody here asked: ended from outside.
    AddSource("a.avi", "steps=5\nconvert=stopped");
    AddSource("b.avi", "steps=20");
    engine_->OnConvert();
    EXPECT_EQ(mostRunning_, 2);
    EXPECT_EQ(Results(), (std::map<int, Result>{{0, Result::Failed}, {1, Result::Converted}}));
    ASSERT_NE(ReportOf(0), nullptr);
    EXPECT_EQ(ReportOf(0)->code, "killed");
    EXPECT_EQ(ListFolder(out_), std::vector<std::string>{"b.avi"});
}

class ParallelJoinTest : public ParallelRowsTest {
protected:
    void SetUp() override {
        ParallelRowsTest::SetUp();
        ProgramValues().joinMode = true;
    }
};

TEST_F(ParallelJoinTest, PartsConvertedAtOnceAreJoinedInTheRowsOrder) {
    // The first part takes longest, so the parts end in another order than they started.
    const std::string a = AddSource("first.mkv", "steps=40");
    const std::string b = AddSource("second.mkv", "steps=5");
    const std::string c = AddSource("third.mkv", "steps=5");
    engine_->OnConvert();
    EXPECT_EQ(mostRunning_, 2);
    EXPECT_EQ(ReadWholeFile(out_ + "first.avi"), "converted " + a + " ss=-1 endpos=-1\nconverted " +
                                                     b + " ss=-1 endpos=-1\nconverted " + c +
                                                     " ss=-1 endpos=-1\n");
    const std::string work = engine_->Batch().workFolder;
    const std::string join = ToolRuns().back();
    EXPECT_NE(join.find(work + "001.avi | " + work + "002.avi | " + work + "003.avi"),
              std::string::npos)
        << join;
    // The join runs in the engine's own block, after every part.
    EXPECT_EQ(join.rfind("-sfm | " + ProgramValues().sharedMemoryName + " | ", 0), 0u);
    EXPECT_EQ(Results(),
              (std::map<int, Result>{
                  {0, Result::Converted}, {1, Result::Converted}, {2, Result::Converted}}));
}

TEST_F(ParallelJoinTest, AFailedPartEndsTheOthersAndNoJoinIsMade) {
    AddSource("first.mkv", "steps=300");
    AddSource("second.mkv", "steps=5\nconvert=fail");
    AddSource("third.mkv", "steps=5");
    engine_->OnConvert();
    // Every row fails with the join; the part that ran beside the failed one was ended.
    EXPECT_EQ(Results(), (std::map<int, Result>{
                             {0, Result::Failed}, {1, Result::Failed}, {2, Result::Failed}}));
    const std::string why = ReportOf(0)->reason;
    EXPECT_NE(why.find(Tr("BatchReport", "Join failed").substr(0, 8)), std::string::npos) << why;
    EXPECT_EQ(ReportOf(2)->reason, why);
    EXPECT_EQ(Status(0), "--");
    EXPECT_EQ(Status(1), Tr("MainDialog", "Status Fail"));
    EXPECT_EQ(Status(2), "--");
    EXPECT_TRUE(ListFolder(out_).empty());
    // Three test runs and two parts, the third never started; no join run.
    EXPECT_EQ(ToolRuns().size(), 5u);
    EXPECT_EQ(ConversionRuns().size(), 2u);
}

TEST_F(ParallelRowsTest, DiscTitlesAreNumberedInTheRowsOrder) {
    UseProfile("disc-vcdimg", ".mpg");
    CopyField(Settings().profiles.profiles[0].command1,
              "-ovc lavc -lavcopts vcodec=mpeg1video -of mpeg");
    std::vector<std::string> sources;
    // The first title takes longest: the titles end in another order than they start.
    for (const char* extra : {"steps=30", "steps=3", "steps=3"})
        sources.push_back(AddSource("t" + std::to_string(sources.size()) + ".avi", extra));
    engine_->OnConvert();
    EXPECT_EQ(mostRunning_, 2);
    // Title k is row k's, whatever order they ended in.
    std::map<std::string, std::string> titleOf;  // source -> its numbered title
    for (const std::string& run : ToolRuns()) {
        const size_t o = run.find(" | -o | ");
        if (run.find("-endpos | 3") != std::string::npos || o == std::string::npos)
            continue;
        const std::string output = run.substr(o + 8, run.find(" | ", o + 8) - o - 8);
        const size_t a = run.find(" | ", run.find(" | ") + 3) + 3;
        titleOf[run.substr(a, run.find(" | ", a) - a)] = BaseName(output);
    }
    ASSERT_EQ(titleOf.size(), 3u);
    EXPECT_EQ(titleOf[sources[0]], "001");
    EXPECT_EQ(titleOf[sources[1]], "002");
    EXPECT_EQ(titleOf[sources[2]], "003");
}

// --- adding files with their tests side by side -------------------------------------------

class ParallelAddingTest : public ParallelRowsTest {
protected:
    void SetUp() override {
        ParallelRowsTest::SetUp();
        Settings().DecodeEngine = 1;  // a failed test is refused at once, without the script
    }
    // The block names the test runs were told.
    std::set<std::string> TestBlocks() const {
        std::set<std::string> names;
        for (const std::string& run : ToolRuns())
            if (run.find("-endpos | 3") != std::string::npos)
                names.insert(run.substr(7, run.find(" | ", 7) - 7));
        return names;
    }
};

TEST_F(ParallelAddingTest, RowsComeInTheOrderGivenWhateverOrderTheTestsEndIn) {
    // The first file's test takes longest; the third is refused by its test.
    const std::string slow = WriteFixture("1.avi", std::string(kFacts) + "\nprobesteps=25");
    const std::string fast = WriteFixture("2.avi", std::string(kFacts) + "\nwidth=640");
    const std::string bad = WriteFixture("3.avi", std::string(kFacts) + "\nprobe=fail");
    const std::string last = WriteFixture("4.avi", std::string(kFacts) + "\nwidth=720");
    const CProber::AddResult r = engine_->AddFiles({slow, fast, bad, last});
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(r.refused, 1);
    ASSERT_EQ(engine_->Items().ItemCount(), 3);
    EXPECT_EQ(engine_->Items().ItemAt(0)->path, slow);
    EXPECT_EQ(engine_->Items().ItemAt(1)->path, fast);
    EXPECT_EQ(engine_->Items().ItemAt(2)->path, last);
    // Each row has its own file's facts, not those of a test beside it.
    EXPECT_EQ(engine_->Items().ItemAt(0)->width, 320);
    EXPECT_EQ(engine_->Items().ItemAt(1)->width, 640);
    EXPECT_EQ(engine_->Items().ItemAt(2)->width, 720);
    ASSERT_EQ(view_.rows.size(), 3u);
    EXPECT_EQ(view_.rows[0].text[0], slow);
    EXPECT_EQ(view_.rows[2].text[1], "720 X 240");
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_NE(view_.messages[0].find(bad), std::string::npos);
    // Two tests at once, in blocks of their own. Their threads stay automatic: a damaged
    // file's verdict follows how its decoder is threaded, and must be what it was.
    for (const std::string& run : ToolRuns())
        EXPECT_EQ(run.find("-threads"), std::string::npos) << run;
    const std::set<std::string> blocks = TestBlocks();
    EXPECT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks.count(ProgramValues().sharedMemoryName), 0u);
    EXPECT_EQ(view_.log.back(), "panel 0");
}

TEST_F(ParallelAddingTest, StopEndsEveryTestAndAddsNothingMore) {
    const std::string a = WriteFixture("1.avi", "probe=wait");
    const std::string b = WriteFixture("2.avi", "probe=wait");
    const std::string c = WriteFixture("3.avi", kFacts);
    bool stop = false;
    view_.stopAdding = [&] { return stop; };
    onPump_ = [&] {
        if (ToolRuns().size() == 2)
            stop = true;
    };
    const CProber::AddResult r = engine_->AddFiles({a, b, c});
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(r.refused, 0);
    EXPECT_EQ(r.notAdded, 3);
    EXPECT_EQ(engine_->Items().ItemCount(), 0);
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_EQ(ToolRuns().size(), 2u);  // the third never tested
    EXPECT_EQ(view_.log.back(), "panel 0");
    for (const std::string& f : ListFolder(TempFolder()))
        EXPECT_EQ(f.rfind("test_", 0), std::string::npos) << f;
}

}  // namespace
