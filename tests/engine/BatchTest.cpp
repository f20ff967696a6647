// The batch with the fake encoder: rows in order, status texts, Stop, failures, progress,
// the free-space rule, clean-up and end messages; and joining.
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <map>

#include "EngineTestEnv.h"
#include "FakeLogind.h"
#include "app/Utilities.h"
#include "engine/DiscFit.h"
#include "platform/CommandLine.h"
#include "platform/DiskSpace.h"
#include "platform/Folders.h"
#include "platform/System.h"

namespace {

// Minimal description of a source: 320x240, 20 seconds, 25 fps. Other tests count on these
// numbers: three such sources join to a span of 60 seconds, and the 20 seconds come out as 0 whole
// minutes in the free-space test. Changing a value here changes those expectations too.
const char kFacts[] =
    "width=320\nheight=240\nduration=20\nvcodec=mpeg4\nacodec=mp3\nsrate=44100\nfps=25";

// Drives engine_ directly and reads the outcome from what view_ recorded: its log, row texts,
// ticks, messages and questions. Tests that must act in the middle of a batch do so through
// view_.onPump, because OnConvert returns only when the batch is over.
class BatchTest : public EngineTest {
protected:
    // The base set-up comes first, then the mp4 profile and its two templates, and OpenEngine
    // last, so the engine opens with a usable profile. A test that needs another one calls
    // UseProfile again afterwards.
    void SetUp() override {
        EngineTest::SetUp();
        CProfile& p = UseProfile("mp4", ".mp4");
        // This template has no placeholders, so with it volume, size and codec choices do not show
        // in the command. Tests about such values put their own template in command1.
        CopyField(p.command1, "-of lavf");
        CopyField(p.joincmd, "-of lavf -lavfopts format=mp4");
        OpenEngine();
    }
    // A fixture added through the probe, like the window does.
    std::string AddSource(const std::string& name, const std::string& extra = "") {
        // kFacts does not end in a line break, so one is put in before the extra text; without it
        // "steps=12" would run into the last fact as "fps=25steps=12". Extra lines come after the
        // facts, which lets a test give width=640 for a single source.
        std::string path = WriteFixture(name, std::string(kFacts) + "\n" + extra);
        // Loading runs the tool once as a probe, so each source added here counts as one entry in
        // ToolRuns. The check is an EXPECT because GoogleTest's ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(engine_->LoadVideo(path)) << name;
        return path;
    }
    // Keeps only the status, check and busy entries in their logged order, so a test can compare a
    // whole sequence without being upset by others such as "hot". The rfind(prefix, 0) == 0 form
    // is a starts-with test.
    std::vector<std::string> StatusLog() const {
        std::vector<std::string> out;
        for (const std::string& l : view_.log)
            if (l.rfind("status ", 0) == 0 || l.rfind("check ", 0) == 0 || l.rfind("busy", 0) == 0)
                out.push_back(l);
        return out;
    }
    // The expected text is looked up through Tr like the engine's other texts, so the comparisons
    // do not depend on which language is loaded.
    std::string Ok() const { return Tr("MainDialog", "Status OK"); }
};

TEST_F(BatchTest, ConvertsTickedRowsInOrderAndSkipsUnticked) {
    const std::string a = AddSource("a.avi");
    AddSource("b.avi");
    // Only row 2 is given steps, and only for row 2 does the test demand a visible percentage. Row
    // 0 may finish with or without one, as percentages are taken out before the sequences are
    // compared.
    const std::string c = AddSource("c.avi", "steps=12");
    view_.rows[1].checked = false;
    // Leaves only what OnConvert logs, so entries from adding the files or changing the tick
    // cannot get into the exact comparison below.
    view_.log.clear();
    engine_->OnConvert();

    EXPECT_EQ(view_.saveChoicesCalls, 1);
    // The order matters here: both ticked rows are reset to "--" before the window turns busy,
    // then each row loses its tick just before its result is written, and "busy 0" comes last. Row
    // 1 must not appear at all.
    const std::vector<std::string> expected = {
        "status 0 --",      "status 2 --", "busy 1",           "check 0 0",
        "status 0 " + Ok(), "check 2 0",   "status 2 " + Ok(), "busy 0"};
    std::vector<std::string> log = StatusLog();
    // Row 2 shows its running percentage between "--" and its result.
    std::vector<std::string> withoutPercent;
    bool sawPercentOfRow2 = false;
    // Percentages depend on timing, so their number and values cannot be part of the expected
    // list. They are taken out here, and the loop only notes whether row 2 showed at least one.
    for (const std::string& l : log) {
        if (l.find('%') != std::string::npos) {
            // Three blanks: one separates the row number from the text, and the percentage text
            // itself begins with two, as in "  100.00%".
            if (l.rfind("status 2   ", 0) == 0)
                sawPercentOfRow2 = true;
            continue;
        }
        withoutPercent.push_back(l);
    }
    EXPECT_EQ(withoutPercent, expected);
    EXPECT_TRUE(sawPercentOfRow2);
    EXPECT_FALSE(view_.rows[1].checked);  // left as it was
    EXPECT_EQ(view_.rows[1].text[4], "--");
    // The fake encoder writes the source path and the span it was given into its output. The -1
    // values stand for a source converted whole, without -ss and -endpos.
    EXPECT_EQ(ReadWholeFile(out_ + "a.mp4"), "converted " + a + " ss=-1 endpos=-1\n");
    EXPECT_EQ(ReadWholeFile(out_ + "c.mp4"), "converted " + c + " ss=-1 endpos=-1\n");
    EXPECT_FALSE(Exists(out_ + "b.mp4"));
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], Tr("MainDialog", "Mission accomplished") + "      ");
}

// The trim is stored in milliseconds, while the tool gets a start and a length in seconds: 5000 to
// 12000 becomes ss=5 and endpos=7, since 12 - 5 = 7. The shared block carries the same length as
// spanLength.
TEST_F(BatchTest, TrimmedSpanAndRunParametersReachTheTool) {
    AddSource("a.avi");
    CSourceItem& item = *engine_->Items().ItemAt(0);
    item.trimStart = 5000;
    item.trimEnd = 12000;
    Settings().CPUUsage = 2;
    engine_->OnConvert();
    EXPECT_EQ(ReadWholeFile(out_ + "a.mp4"), "converted " + item.path + " ss=5 endpos=7\n");
    const SharedBlockLayout* block = engine_->Block();
    EXPECT_EQ(block->spanLength, 7);
    EXPECT_EQ(block->cpuUsage, 2);
    EXPECT_EQ(block->conversionRun, 1);
    // The field holds the id of the process that runs the engine, which in this test is the test
    // process itself, cast to the field's 32 bits.
    EXPECT_EQ(block->ownerWindow, static_cast<int32_t>(getpid()));
}

// The settings dialog stays open during a batch: what is changed while a row runs reaches the
// rows after it, never the running row, whose file still goes where that row was to put it.
TEST_F(BatchTest, EachRowTakesTheSettingsAsItStarts) {
    CProfile& p = UseProfile("mp4", ".mp4");
    // The volume placeholder makes the setting visible in each run's arguments, so the test can
    // tell which value a row was started with.
    CopyField(p.command1, "-of lavf -af volume=__volume__");
    Settings().Volume = 8;
    Settings().CopyWhenFits = 1;
    Settings().Deinterlace = 1;
    Settings().CPUUsage = 0;
    // Both sources get steps so that the hook has a chance to sample the block while each of them
    // runs. The checks on empty samples further down fail the test if it never did.
    const std::string a = AddSource("a.avi", "steps=12");
    const std::string b = AddSource("b.avi", "steps=12");
    const std::string second = tmp_ + "second/";
    ASSERT_TRUE(platform::MakeFolder(second));
    std::map<int, std::vector<int>> cpuWhileRunning;  // the block's CPU share, by running row
    // Runs inside the batch's message pump. The last "hot" entry in the log tells which row is
    // running; until there is one, nothing is sampled or changed.
    view_.onPump = [&]() {
        int hot = -1;
        for (const std::string& l : view_.log)
            if (l.rfind("hot ", 0) == 0)
                hot = std::stoi(l.substr(4));
        if (hot < 0)
            return;
        cpuWhileRunning[hot].push_back(engine_->Block()->cpuUsage);
        // The settings are changed while row 0 runs. Later pumps of the same row assign the same
        // values again, which changes nothing, and during row 1 they are left alone.
        if (hot == 0) {
            Settings().Volume = 11;
            Settings().CopyWhenFits = 0;
            Settings().Deinterlace = 0;
            Settings().CPUUsage = 2;
            Settings().OutputFolder = second;
        }
    };
    // The probes from adding the sources are already in the list of runs, so this count is the
    // index of the first conversion.
    const size_t probes = ToolRuns().size();
    engine_->OnConvert();

    const std::vector<std::string> runs = ToolRuns();
    ASSERT_EQ(runs.size(), probes + 2);
    // Splits one recorded run at its " | " separators, so "-o | x" gives "-o" and "x". The line is
    // taken by value because the loop cuts off each part it has stored, and the 3 is the length of
    // the separator. What is left after the last separator is the final argument.
    auto argsOf = [](std::string line) {
        std::vector<std::string> args;
        for (size_t at; (at = line.find(" | ")) != std::string::npos; line.erase(0, at + 3))
            args.push_back(line.substr(0, at));
        args.push_back(line);
        return args;
    };
    // Compares whole arguments, so a search for "volume=0" is not met by a longer argument that
    // merely contains it.
    auto has = [](const std::vector<std::string>& args, const std::string& arg) {
        return std::find(args.begin(), args.end(), arg) != args.end();
    };
    const std::vector<std::string> first = argsOf(runs[probes]);
    const std::vector<std::string> next = argsOf(runs[probes + 1]);
    ASSERT_TRUE(has(first, a));
    ASSERT_TRUE(has(next, b));
    // The volume setting counts in steps of two around 8: setting 8 gives (8 - 8) * 2 = 0 for the
    // first row, and 11 gives (11 - 8) * 2 = 6 for the second.
    EXPECT_TRUE(has(first, "volume=0"));
    EXPECT_TRUE(has(first, "-copyfit"));
    EXPECT_FALSE(has(first, "-nodeint"));
    EXPECT_TRUE(has(next, "volume=6"));
    EXPECT_FALSE(has(next, "-copyfit"));
    EXPECT_TRUE(has(next, "-nodeint"));

    // operator[] creates an empty list for a row that was never sampled, and a loop over an empty
    // list would pass without checking anything. These two assertions rule that out.
    ASSERT_FALSE(cpuWhileRunning[0].empty());
    ASSERT_FALSE(cpuWhileRunning[1].empty());
    for (int cpu : cpuWhileRunning[0])
        EXPECT_EQ(cpu, 0);
    for (int cpu : cpuWhileRunning[1])
        EXPECT_EQ(cpu, 2);

    // Each finished file is named in its own row's output folder.
    EXPECT_TRUE(Exists(out_ + "a.mp4"));
    EXPECT_FALSE(Exists(second + "a.mp4"));
    EXPECT_TRUE(Exists(second + "b.mp4"));
    EXPECT_FALSE(Exists(out_ + "b.mp4"));
    EXPECT_EQ(engine_->Batch().lastOutputPath, second + "b.mp4");
    EXPECT_EQ(view_.summaries.back().converted, 2);
}

TEST_F(BatchTest, ExistingOutputGetsNumberedNames) {
    AddSource("clip.avi");
    ASSERT_TRUE(platform::MakeFolder(out_));
    // A file already stands under the plain name before the first batch. It must keep its content,
    // so the two conversions have to take "_1" and then "_2".
    std::ofstream(out_ + "clip.mp4") << "earlier";
    engine_->OnConvert();
    // A converted row has lost its tick, so it must be ticked again or the second batch would find
    // nothing to do.
    view_.rows[0].checked = true;
    engine_->OnConvert();
    EXPECT_EQ(ReadWholeFile(out_ + "clip.mp4"), "earlier");
    EXPECT_TRUE(Exists(out_ + "clip_1.mp4"));
    EXPECT_TRUE(Exists(out_ + "clip_2.mp4"));
}

// Three different endings: convert=fail and convert=status99 both count as failed, while the
// source with exit=5 still ends as OK with its output in place. Failed rows lose their tick like
// converted ones; only a stopped row keeps it.
TEST_F(BatchTest, AFailingFileDoesNotStopTheBatch) {
    AddSource("a.avi", "convert=fail");
    AddSource("b.avi", "convert=status99");
    AddSource("c.avi", "exit=5");
    engine_->OnConvert();
    EXPECT_EQ(view_.rows[0].text[4], Tr("MainDialog", "Status Fail"));
    EXPECT_EQ(view_.rows[1].text[4], Tr("MainDialog", "Status Fail"));
    EXPECT_EQ(view_.rows[2].text[4], Ok());
    for (const auto& row : view_.rows)
        EXPECT_FALSE(row.checked);
    EXPECT_FALSE(Exists(out_ + "a.mp4"));
    EXPECT_TRUE(Exists(out_ + "c.mp4"));
    // Not "all processed" because the last one was: the end tells what failed.
    ASSERT_EQ(view_.messages.size(), 1u);
    // The summary must count two failed and one converted, and the message must differ from the
    // one for a batch that went well throughout.
    EXPECT_NE(view_.messages[0], Tr("MainDialog", "Mission accomplished") + "      ");
    ASSERT_EQ(view_.summaries.size(), 1u);
    EXPECT_EQ(view_.summaries[0].failed, 2);
    EXPECT_EQ(view_.summaries[0].converted, 1);
}

TEST_F(BatchTest, StopEndsTheBatchAsAborted) {
    AddSource("a.avi");
    // The many steps keep row 1 running long enough for the hook to stop the batch in the middle
    // of it.
    AddSource("b.avi", "steps=200");
    AddSource("c.avi");
    bool asked = false;
    view_.answer = true;  // OK to "Are you sure"
    view_.onPump = [&]() {
        // Waiting for row 1 lets the first row finish, so the test covers a finished, a stopped
        // and an untouched row in one batch. The flag is set before OnStop is called, so a pump
        // that comes while the question is open cannot ask again.
        if (!asked && engine_->Batch().currentRow == 1) {
            asked = true;
            engine_->OnStop();
        }
    };
    engine_->OnConvert();
    ASSERT_TRUE(asked);
    ASSERT_EQ(view_.questions.size(), 1u);
    EXPECT_EQ(view_.questions[0],
              "Warning:\n  " + Tr("MainDialog", "Are you sure") + "         \n\n");
    EXPECT_EQ(view_.rows[0].text[4], Ok());
    EXPECT_EQ(view_.rows[1].text[4], Tr("MainDialog", "Status Abortive"));
    EXPECT_TRUE(view_.rows[1].checked);  // stays ticked for the next Convert
    EXPECT_EQ(view_.rows[2].text[4], "--");
    EXPECT_FALSE(Exists(out_ + "b.mp4"));
    EXPECT_FALSE(Exists(out_ + "c.mp4"));
    ASSERT_EQ(view_.messages.size(), 1u);
    // Only the start of the message is compared; whatever follows the "Aborted by user" line is
    // left open.
    EXPECT_EQ(
        view_.messages[0].rfind("\n      " + Tr("MainDialog", "Aborted by user") + "      \n", 0),
        0u);
    EXPECT_FALSE(engine_->Busy());
}

// The machine stays awake while a batch runs, and only then: logind's lock is taken when the
// batch starts, held through every row, and let go at its end whether it converted, failed or
// was stopped.
TEST_F(BatchTest, TheMachineStaysAwakeForTheBatchAndNoLonger) {
    // The fake takes the folder without its trailing slash, so the last character of tmp_ is cut
    // off.
    FakeLogind logind(tmp_.substr(0, tmp_.size() - 1));
    ASSERT_TRUE(logind.Running()) << logind.Error();
    AddSource("a.avi", "steps=12");
    AddSource("b.avi", "convert=fail");
    AddSource("c.avi", "steps=200");
    bool heldDuringRows = true;
    bool stopped = false;
    view_.answer = true;
    view_.onPump = [&]() {
        // Checked on every pump while the engine is busy, against the newest call. A single moment
        // without the lock, between two rows for example, clears the flag for good.
        if (engine_->Busy() && !logind.LockHeld(logind.Calls().size() - 1))
            heldDuringRows = false;
        if (!stopped && engine_->Batch().currentRow == 2) {
            stopped = true;
            engine_->OnStop();
        }
    };
    EXPECT_TRUE(logind.Calls().empty()) << "adding files does not keep the machine awake";
    engine_->OnConvert();  // a converted, a failed and a stopped row
    ASSERT_TRUE(stopped);
    ASSERT_EQ(view_.rows[2].text[4], Tr("MainDialog", "Status Abortive"));
    auto calls = logind.Calls();
    // One call for three rows shows that the lock is taken once for the whole batch and not once
    // per row.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "sleep:idle");
    EXPECT_EQ(calls[0].why, Tr("BatchReport", "Keep awake reason"));
    EXPECT_TRUE(heldDuringRows);
    EXPECT_FALSE(logind.LockHeld(0, 1000)) << "the lock outlived a stopped batch";

    // The next batch takes it again; a batch whose tool cannot start lets it go as well.
    view_.onPump = nullptr;
    view_.rows[2].checked = true;
    // Without the encoder the batch cannot get past its start. The second logind call expected
    // below shows that the lock is taken before this is noticed, so this way out has to release it
    // too.
    unlink((program_ + "venc").c_str());
    engine_->OnConvert();
    ASSERT_EQ(logind.Calls().size(), 2u);
    EXPECT_FALSE(logind.LockHeld(1, 1000)) << "the lock outlived a batch whose tool is missing";
}

TEST_F(BatchTest, StopAnsweredCancelLetsTheBatchRun) {
    AddSource("a.avi", "steps=10");
    // The question is answered with Cancel, so OnStop must leave the running row alone, and it
    // ends as OK like any other.
    view_.answer = false;
    bool asked = false;
    view_.onPump = [&]() {
        if (!asked) {
            asked = true;
            engine_->OnStop();
        }
    };
    engine_->OnConvert();
    EXPECT_TRUE(asked);
    EXPECT_EQ(view_.rows[0].text[4], Ok());
}

// Three refusals, one after the other on the same engine: nothing ticked, an output folder that
// cannot be made, and a second Convert while one is running. The messages are cleared in between
// so that each is checked alone.
TEST_F(BatchTest, ChecksBeforeTheBatch) {
    // Nothing ticked: the message, and the window never becomes busy.
    AddSource("a.avi");
    view_.rows[0].checked = false;
    view_.log.clear();
    engine_->OnConvert();
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0],
              "\n        " + Tr("MainDialog", "One video at least") + "          \n\n");
    EXPECT_EQ(std::count(view_.log.begin(), view_.log.end(), "busy 1"), 0);
    EXPECT_TRUE(ToolRuns().size() == 1);  // the probe only

    // An output folder that cannot be made.
    view_.rows[0].checked = true;
    view_.messages.clear();
    // A plain file stands where the path needs a folder, so "file/out/" cannot be created below
    // it, whatever rights the test runs with.
    std::ofstream(tmp_ + "file") << "x";
    Settings().OutputFolder = tmp_ + "file/out/";
    engine_->OnConvert();
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], Tr("MainDialog", "Create folder failed"));

    // Busy: refused, after the choices were saved.
    Settings().OutputFolder = out_;
    view_.messages.clear();
    // Calls OnConvert again from inside the running batch. Once the refusal has been shown the
    // message list is no longer empty, so this happens just once.
    view_.onPump = [&]() {
        if (view_.messages.empty())
            engine_->OnConvert();
    };
    const int saves = view_.saveChoicesCalls;
    engine_->OnConvert();
    // Two more saves: one for the batch itself and one for the refused call, which saves the
    // choices before it finds the engine busy.
    EXPECT_EQ(view_.saveChoicesCalls, saves + 2);
    ASSERT_GE(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], Tr("MainDialog", "Not allow operation"));
}

TEST_F(BatchTest, DiscLabelRule) {
    CProfile& p = UseProfile("dvdimg", ".vob");
    (void)p;
    // Each refused label holds a character from the list in the message, apart from the empty one.
    // In "50%#1" that is the '#'; the '%' is not on the list.
    const std::pair<const char*, int> cases[] = {
        {"My Disc", 1}, {"A:B", 0}, {"Tom's", 0}, {"50%#1", 0}, {"", 0}, {"a/b", 0}, {"x;y", 0},
    };
    for (auto& c : cases) {
        view_.messages.clear();
        EXPECT_EQ(engine_->CheckDiscLabel(c.first), c.second) << c.first;
        if (c.second == 0) {
            ASSERT_EQ(view_.messages.size(), 1u);
            // An empty label has a message of its own, so the two reasons for refusal are told
            // apart here.
            if (*c.first)
                EXPECT_EQ(view_.messages[0],
                          Tr("MainDialog", "Not special char") + "\n\" * / : < > ? \\ | ' & ; #");
            else
                EXPECT_EQ(view_.messages[0], Tr("MainDialog", "Disc label enmpty"));
        }
    }
    UseProfile("mp4", ".mp4");
    // Under a profile that writes no disc image the label does not matter, so even an empty one
    // passes.
    EXPECT_EQ(engine_->CheckDiscLabel(""), 1);
}

TEST_F(BatchTest, ProgressThrottleAndTexts) {
    AddSource("a.avi");
    // Half way through a batch, by hand: busy and a start time 3725 s ago.
    view_.log.clear();
    engine_->BatchForTests().currentRow = 0;
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, which gives the ":01:02:05" expected
    // below.
    engine_->BatchForTests().batchStartTime = platform::TickCount() - 3725000u;
    // The last report is put one second back so that the throttle lets the next one through.
    engine_->BatchForTests().lastProgressTime = platform::TickCount() - 1000;
    // Not busy: OnToolProgress still draws (the message filter is the busy test).
    engine_->OnToolProgress(0, 12345);
    // Stage 0 reports hundredths of a percent, and 12345 lies above the full 10000, so position
    // and texts must stop at 100.00%.
    EXPECT_EQ(view_.positions.back(), 10000);
    EXPECT_EQ(view_.rows[0].text[4], "  100.00%");
    EXPECT_EQ(view_.statusLines.back(), Tr("MainDialog", "Converting Video") + ": 100.00%");
    EXPECT_EQ(view_.elapsedLines.back(), Tr("MainDialog", "Elapsed Time") + ":01:02:05");
    // 150 ms later: nothing changes.
    const size_t shown = view_.positions.size();
    engine_->OnToolProgress(0, 500);
    EXPECT_EQ(view_.positions.size(), shown);
    // The next row's first report is shown however soon it follows the last row's (a short
    // row would otherwise end without a sign that it ran); its second one waits again.
    engine_->BatchForTests().rowReported = false;
    engine_->OnToolProgress(0, 700);
    ASSERT_EQ(view_.positions.size(), shown + 1);
    EXPECT_EQ(view_.positions.back(), 700);
    engine_->OnToolProgress(0, 900);
    EXPECT_EQ(view_.positions.size(), shown + 1);

    // Stages 2 to 4 report whole percents, so 50 becomes 5000. Stage 1 reports megabytes out of
    // vobTotal: 30 of 120 is a quarter, hence 2500. With a total of 0, a value of 0 stays at 0 and
    // 1 goes straight to 10000. An unknown stage passes its value through and has no caption.
    struct Case {
        int stage, value, vobTotal;
        int position;
        const char* caption;
        bool joinStage;
    } cases[] = {
        {4, 50, 0, 5000, "Creating BIN/CUE", false},
        {3, 7, 0, 700, "Scanning MPEG Files", false},
        {2, 100, 0, 10000, "Creating DVD Image", false},
        {1, 30, 120, 2500, "Checking VOB files", false},
        {1, 0, 0, 0, "Checking VOB files", false},  // nothing to divide by: no crash
        {1, 1, 0, 10000, "Checking VOB files", false},
        {0, 2500, 0, 2500, "Joinning Videoes", true},
        {9, 77, 0, 77, nullptr, false},
    };
    for (const Case& c : cases) {
        // Put back for every case, as the report before it has just started the waiting time
        // again.
        engine_->BatchForTests().lastProgressTime = platform::TickCount() - 1000;
        engine_->BatchForTests().vobTotalMB = c.vobTotal;
        engine_->BatchForTests().joinStage = c.joinStage;
        const std::string rowBefore = view_.rows[0].text[4];
        engine_->OnToolProgress(c.stage, c.value);
        EXPECT_EQ(view_.positions.back(), c.position) << c.stage << "/" << c.value;
        char pct[32];
        snprintf(pct, sizeof pct, ": %.2f%%", c.position * 0.01);
        EXPECT_EQ(view_.statusLines.back(), (c.caption ? Tr("MainDialog", c.caption) : "") + pct);
        EXPECT_EQ(view_.rows[0].text[4], rowBefore);  // only stage 0 outside a join writes it
    }
}

TEST_F(BatchTest, FreeSpaceChoosesTheWorkFolder) {
    CProfile& p = UseProfile("dvdimg", ".vob");
    (void)p;
    Settings().DiscLabel = "DISC";
    AddSource("a.avi");  // 20 s: 0 minutes on the meter, so nothing is needed
    EXPECT_TRUE(engine_->PrepareFolders());
    // Only the start of the name is compared, since the rest of the work folder's name is not
    // fixed by this test.
    EXPECT_EQ(engine_->Batch().workFolder.rfind(out_ + ".videoconverter-work-", 0), 0u);
    EXPECT_TRUE(FolderExists(engine_->Batch().workFolder));

    // More than the disk holds: the question, answered No, refuses the batch.
    const long long freeMB = platform::FreeMegabytes(out_);
    ASSERT_GT(freeMB, 0);
    CSourceItem& item = *engine_->Items().ItemAt(0);
    // Makes the source too long for the real disk, whatever its size. With 10000 MB free, 10000 /
    // 4435 = 2, plus 2 gives 4 discs of 120 minutes or 480 minutes, and these need 480 * 4435 * 2
    // / 120 = 35480 MB.
    item.duration = static_cast<uint32_t>((freeMB / 4435 + 2) * 60 * 120);
    // The trimmed span is what counts, so its end must move along with the new duration.
    item.trimEnd = item.DurationMs();
    engine_->SetDiscCapacity(120);
    view_.answer = false;
    EXPECT_FALSE(engine_->PrepareFolders());
    ASSERT_EQ(view_.questions.size(), 1u);
    const std::string mount = platform::MountPointOf(out_);
    EXPECT_EQ(
        view_.questions[0].rfind("There is not enough free space on dirive " + mount + ".", 0), 0u)
        << view_.questions[0];
    view_.answer = true;
    EXPECT_TRUE(engine_->PrepareFolders());
    EXPECT_EQ(engine_->Batch().workFolder.rfind(out_ + ".videoconverter-work-", 0), 0u);
}

TEST_F(BatchTest, FreeSpaceRuleWithOtherDisks) {
    // Three disks stand in: the output's, B and C (C not writable). 100 ticked minutes of a
    // DVD image with capacity 120 need 100 * 4435 * 2 / 120 = 7391 MB.
    UseProfile("dvdimg", ".vob");
    CSourceItem& item = AddItem("/v/a.mpg", 100 * 60);
    (void)item;
    engine_->SetDiscCapacity(120);
    const std::string diskB = tmp_ + "diskB/", diskC = tmp_ + "diskC/";
    ASSERT_TRUE(platform::MakeFolder(diskB));
    ASSERT_TRUE(platform::MakeFolder(diskC));
    std::map<std::string, long long> freeMB;
    engine_->disk.mountPointOf = [&](const std::string&) { return std::string("/out-disk/"); };
    // Folders with an entry of their own get that value; any other path, such as the output
    // folder, counts as lying on the output's disk. The count test keeps operator[] from adding a
    // zero for an unknown path.
    engine_->disk.freeMegabytes = [&](const std::string& p) {
        return freeMB.count(p) ? freeMB[p] : freeMB["/out-disk/"];
    };
    // The disk that cannot be written to is listed before the one that can, so taking the first
    // disk with enough room without asking writableFolder would be caught.
    engine_->disk.fixedFileSystems = [&]() {
        return std::vector<platform::MountPoint>{{"/out-disk/", "/dev/a", "ext4", "8:1"},
                                                 {diskC, "/dev/c", "ext4", "8:3"},
                                                 {diskB, "/dev/b", "ext4", "8:2"}};
    };
    engine_->disk.writableFolder = [&](const std::string& p) { return p != diskC; };
    // The work folder may go to another disk only if that has more than the need: with 7391 MB
    // needed, 9000 on diskB is enough and exactly 7391 is not. In the first case diskC has the
    // most room but must be passed over.
    struct Case {
        const char* what;
        long long outFree, freeB, freeC;
        bool answer;
        bool ok;
        std::string parent;    // where the work folder is made
        const char* question;  // start of the question asked, or nullptr
    } cases[] = {
        {"another disk has room", 8000, 9000, 99999, false, true, diskB, nullptr},
        {"exactly the need", 7391, 0, 0, false, true, out_, nullptr},
        {"twice the need", 14782, 0, 0, false, true, out_, nullptr},
        {"other disk not above the need", 8000, 7391, 0, false, false, "",
         "There is not enough free space on drive /out-disk/.\nAbout required space on dirive "
         "/out-disk/ is 14782 MB."},
        {"none, answered Yes", 8000, 100, 0, true, true, out_,
         "There is not enough free space on drive /out-disk/."},
        {"below the need, answered No", 7390, 0, 0, false, false, "",
         "There is not enough free space on dirive /out-disk/.\n\nAbout required space on dirive "
         "/out-disk/ is 7391 MB.\nFree space on drive /out-disk/ is 7390 MB."},
    };
    for (const Case& c : cases) {
        freeMB = {{"/out-disk/", c.outFree}, {diskB, c.freeB}, {diskC, c.freeC}};
        view_.answer = c.answer;
        view_.questions.clear();
        // Forgets the folder of the previous case, so that a leftover name cannot satisfy the
        // check below.
        engine_->BatchForTests().workFolder.clear();
        EXPECT_EQ(engine_->PrepareFolders(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(engine_->Batch().workFolder.rfind(c.parent + ".videoconverter-work-", 0), 0u)
                << c.what << ": " << engine_->Batch().workFolder;
            EXPECT_TRUE(FolderExists(engine_->Batch().workFolder)) << c.what;
        }
        if (c.question) {
            ASSERT_EQ(view_.questions.size(), 1u) << c.what;
            EXPECT_EQ(view_.questions[0].rfind(c.question, 0), 0u) << c.what << "\n"
                                                                   << view_.questions[0];
        } else {
            EXPECT_TRUE(view_.questions.empty()) << c.what;
        }
    }
}

// What a DVD image needs on disk counts its disc image file when one is written (the folder
// stays until the file is made, so an image alone needs it too), and while fit to disc is on
// the disc's planned bytes rather than the meter's minutes.
TEST_F(BatchTest, FreeSpaceRuleCountsTheDiscImageFileAndThePlannedFill) {
    UseProfile("dvdimg", ".vob");
    AddItem("/v/a.mpg", 100 * 60);
    engine_->SetDiscCapacity(120);
    engine_->disk.mountPointOf = [&](const std::string&) { return std::string("/out-disk/"); };
    // Ten megabytes are too few for every case, so each one ends in the question, and the need can
    // be read from its text.
    engine_->disk.freeMegabytes = [&](const std::string&) { return 10LL; };
    engine_->disk.fixedFileSystems = [] { return std::vector<platform::MountPoint>{}; };
    // Rounds the planned bytes up to whole megabytes, since adding 999999 before the division
    // lifts any started megabyte to the next one.
    const long long plannedMB =
        (disc_fit::PlanFit(disc_fit::Disc::Dvd5, disc_fit::Format::Dvd, {100 * 60.0}, 224)
             .plannedBytes +
         999999) /
        1000000;
    ASSERT_GT(plannedMB, 4400);  // 100 minutes fill a DVD-5
    ASSERT_LE(plannedMB, 4700);
    // The need is two times the size for a folder alone and three times with an image file: 100 *
    // 4435 * 3 / 120 = 11087.5, cut to 11087. With fit to disc on, the same factors apply to the
    // planned megabytes.
    const struct {
        int form, fit;
        long long need;
    } cases[] = {
        {0, 0, 7391},  // 100 * 4435 * 2 / 120: work files and folder
        {1, 0, 11087}, {2, 0, 11087}, {0, 4, plannedMB * 2}, {2, 4, plannedMB * 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.form) + " " + std::to_string(c.fit));
        Settings().DvdImageForm = c.form;
        Settings().FitDisc = c.fit;
        view_.answer = false;
        view_.questions.clear();
        EXPECT_FALSE(engine_->PrepareFolders());
        ASSERT_EQ(view_.questions.size(), 1u);
        EXPECT_NE(view_.questions[0].find("About required space on dirive /out-disk/ is " +
                                          std::to_string(c.need) + " MB."),
                  std::string::npos)
            << view_.questions[0];
    }
}

TEST_F(BatchTest, WorkFolderAndScriptAreRemovedAtTheEnd) {
    ProgramValues().joinMode = true;
    // Decode engine 2 makes each source go through a script, and join mode needs a work folder, so
    // both kinds of temporary files exist and have to be cleaned up.
    Settings().DecodeEngine = 2;
    AddSource("a.avi");
    AddSource("b.avi");
    engine_->OnConvert();
    // The batch keeps the folder's name after removing the folder, which is what makes the next
    // check possible.
    EXPECT_EQ(engine_->Batch().workFolder.rfind(out_ + ".videoconverter-work-", 0), 0u);
    EXPECT_FALSE(Exists(engine_->Batch().workFolder));
    EXPECT_FALSE(Exists(engine_->ScriptPath()));
    EXPECT_TRUE(Exists(out_ + "a.mp4"));
}

TEST_F(BatchTest, AutoShutdownReplacesTheEndMessage) {
    Settings().AutoShutdown = 1;
    AddSource("a.avi");
    engine_->OnConvert();
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_EQ(view_.shutdownDialogs, 1);

    // Stopped: neither the message nor the dialog.
    view_.rows[0].checked = true;
    view_.answer = true;
    // RequestStop ends the batch without asking first, and it may be called on every pump. The
    // count of shutdown dialogs must stay at the 1 from the first batch.
    view_.onPump = [&]() { engine_->RequestStop(); };
    engine_->OnConvert();
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_EQ(view_.shutdownDialogs, 1);
}

TEST_F(BatchTest, MissingEncoderLeavesTheBusyStateAtOnce) {
    AddSource("a.avi");
    // Asserted, because with the encoder still in place the batch would simply convert and the
    // checks below would say nothing about a missing tool.
    ASSERT_EQ(unlink((program_ + "venc").c_str()), 0);
    engine_->OnConvert();
    EXPECT_FALSE(engine_->Busy());
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], "Error! Fail to load " + program_ + "venc .");
    EXPECT_EQ(view_.rows[0].text[4], "--");
}

// --- joining -----------------------------------------------------------------------------

class JoinTest : public BatchTest {
protected:
    // Join mode is switched on after the base set-up, so the mp4 profile stays current until a
    // test picks another.
    void SetUp() override {
        BatchTest::SetUp();
        ProgramValues().joinMode = true;
    }
};

TEST_F(JoinTest, ConvertsPartsAndJoinsThemUnderTheFirstName) {
    CProfile& p = UseProfile("avi", ".avi");
    CopyField(p.command1, "-of avi");
    const std::string a = AddSource("first.mkv");
    const std::string b = AddSource("second.mkv");
    const std::string c = AddSource("third.mkv");
    engine_->OnConvert();
    auto runs = ToolRuns();
    // Three probes, three conversions and one join, so the join is the run at index 6.
    ASSERT_EQ(runs.size(), 3u + 3u + 1u);
    // The join is written in the work folder and moved to its name when complete.
    const std::string work = engine_->Batch().workFolder;
    EXPECT_EQ(runs[6],
              "-sfm | " + ProgramValues().sharedMemoryName +
                  " | -oac | copy | -ovc | copy | -idx | -noodml | -ffourcc | DX50 | -o | " + work +
                  "joined.avi | " + work + "001.avi | " + work + "002.avi | " + work + "003.avi");
    EXPECT_EQ(engine_->Batch().lastOutputPath, out_ + "first.avi");
    // The finished file holds the three parts one after the other, which shows that they were
    // joined in row order.
    EXPECT_EQ(ReadWholeFile(out_ + "first.avi"), "converted " + a + " ss=-1 endpos=-1\nconverted " +
                                                     b + " ss=-1 endpos=-1\nconverted " + c +
                                                     " ss=-1 endpos=-1\n");
    EXPECT_EQ(engine_->Block()->spanLength, 60);  // the summed spans
    EXPECT_FALSE(Exists(work));
    EXPECT_EQ(view_.messages.back(), Tr("MainDialog", "Mission accomplished") + "      ");

    // Again: the joined name is taken, so "_1".
    for (auto& row : view_.rows)
        row.checked = true;
    // The other codec choice must also change the tag given to the join, from DX50 to XVID.
    Choice().video_codec = 1;
    engine_->OnConvert();
    EXPECT_TRUE(Exists(out_ + "first_1.avi"));
    EXPECT_NE(ToolRuns().back().find("-ffourcc | XVID"), std::string::npos);
}

// With a single source there is nothing to join: the converted part is moved to its final name,
// and no third run of the tool may appear.
TEST_F(JoinTest, OneSourceIsMovedNotJoined) {
    const std::string a = AddSource("only.avi");
    engine_->OnConvert();
    EXPECT_EQ(ToolRuns().size(), 2u);  // probe and conversion
    EXPECT_EQ(ReadWholeFile(out_ + "only.mp4"), "converted " + a + " ss=-1 endpos=-1\n");
    EXPECT_EQ(view_.messages.back(), Tr("MainDialog", "Mission accomplished") + "      ");
}

TEST_F(JoinTest, OriginalProfileJoinsUntrimmedSourcesWithoutConverting) {
    CProfile& p = UseProfile("original", "");
    // The placeholder follows "copy" without a blank because its text brings one along. The
    // sources are .mpg, so it becomes " -of mpeg" in the join's command.
    CopyField(p.command1, "-ovc copy -oac copy__output_format__");
    const std::string a = AddSource("one.mpg");
    AddSource("other size.avi");
    // This width would make the sources incompatible if the row were ticked.
    engine_->Items().ItemAt(1)->width = 640;  // unticked rows do not count
    view_.rows[1].checked = false;
    const std::string b = AddSource("two.mpg");
    engine_->OnConvert();
    auto runs = ToolRuns();
    ASSERT_EQ(runs.size(), 4u);  // three probes and the join
    EXPECT_EQ(runs[3], "-sfm | " + ProgramValues().sharedMemoryName +
                           " | -ovc | copy | -oac | copy | -of | mpeg | -o | " +
                           engine_->Batch().workFolder + "joined.mpg | " + a + " | " + b);
    // No part was converted, so the result must be the bytes of the two sources in row order.
    EXPECT_EQ(ReadWholeFile(out_ + "one.mpg"), ReadWholeFile(a) + ReadWholeFile(b));
    EXPECT_FALSE(view_.rows[0].checked);
    EXPECT_FALSE(view_.rows[2].checked);
    EXPECT_EQ(view_.rows[1].text[4], "--");

    // A trimmed source: the parts are converted first.
    for (int r : {0, 2})
        view_.rows[static_cast<size_t>(r)].checked = true;
    // Cuts the 20-second source to its first 10 seconds. A join that only copies would bring in
    // the whole file, so now both parts are converted and then joined: three more runs.
    engine_->Items().ItemAt(2)->trimEnd = 10000;
    engine_->OnConvert();
    EXPECT_EQ(ToolRuns().size(), 4u + 3u);
}

TEST_F(JoinTest, OriginalProfileRefusesDifferentSources) {
    UseProfile("original", "");
    AddSource("one.mpg");
    AddSource("two.mpg", "width=640");
    engine_->OnConvert();
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], "\n\n" + Tr("MainDialog", "Not original join") + "\n\n" +
                                     Tr("MainDialog", "Same video format") + "\n\n");
    // Only the two probes have run: the refusal comes before any conversion.
    EXPECT_EQ(ToolRuns().size(), 2u);
    // Codec names compare without regard to case.
    engine_->Items().ItemAt(1)->width = 320;
    engine_->Items().ItemAt(1)->videoCodec = "MPEG4";
    EXPECT_TRUE(engine_->CheckJoinCompatibility());
}

TEST_F(JoinTest, AFailedPartEndsTheBatchWithoutJoining) {
    AddSource("a.avi");
    AddSource("b.avi", "convert=fail");
    AddSource("c.avi");
    engine_->OnConvert();
    EXPECT_EQ(view_.rows[1].text[4], Tr("MainDialog", "Status Fail"));
    EXPECT_EQ(view_.rows[2].text[4], "--");
    // Three probes and two conversions. The third source is not started once a part has failed,
    // because the join can no longer be made.
    EXPECT_EQ(ToolRuns().size(), 3u + 2u);
    // The join's own message, then the batch's count.
    ASSERT_EQ(view_.messages.size(), 2u);
    EXPECT_EQ(view_.messages[0], "\n  " + Tr("MainDialog", "Fail to join") + "  \n\n");
    ASSERT_EQ(view_.summaries.size(), 1u);
    EXPECT_EQ(view_.summaries[0].converted, 0);  // a joined part is no result on its own
    // All three rows count as failed, the converted first part and the part never started
    // included, since the one file they were meant for does not exist.
    EXPECT_EQ(view_.summaries[0].failed, 3);
    EXPECT_EQ(view_.summaries[0].stopped, 0);
    EXPECT_FALSE(Exists(out_ + "a.mp4"));
    EXPECT_FALSE(Exists(engine_->Batch().workFolder));
    // The output folder must be empty, so neither the finished part nor the work folder may be
    // left behind.
    EXPECT_EQ(ListFolder(out_), std::vector<std::string>{});
}

}  // namespace
