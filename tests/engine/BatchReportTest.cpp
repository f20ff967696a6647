// What a batch reports to its view: every row's result with its reason, the summary, the end
// message, the progress of the whole batch, and the logs of its tool runs. With the fake
// encoder (tests/engine/fake_venc.cpp).
#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <fstream>

#include "CommaLocale.h"
#include "EngineTestEnv.h"
#include "app/LangTable.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/SizeEstimate.h"

namespace {

const char kFacts[] =
    "width=320\nheight=240\nduration=20\nvcodec=mpeg4\nacodec=mp3\nsrate=44100\n"
    "fps=25";
using RowResult = IConverterView::RowResult;

class BatchReportTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(Lang().Load(std::string(VC_TEST_SOURCE_DIR) + "data/Languages/English.ini"));
        CProfile& p = UseProfile("mp4", ".mp4");
        CopyField(p.command1, "-of lavf");
        OpenEngine();
    }
    std::string AddSource(const std::string& name, const std::string& extra = "") {
        const std::string path = WriteFixture(name, std::string(kFacts) + "\n" + extra);
        EXPECT_TRUE(engine_->LoadVideo(path)) << name;
        return path;
    }
    std::string Report(const char* key) const { return Tr("BatchReport", key); }
    RowResult ResultOf(int row) const {
        RowResult last = RowResult::Converted;
        bool found = false;
        for (const auto& [r, report] : view_.reports)
            if (r == row)
                last = report.result, found = true;
        EXPECT_TRUE(found) << "row " << row << " not reported";
        return last;
    }
};

TEST_F(BatchReportTest, EveryRowIsReportedAndTheSummaryCountsThem) {
    AddSource("a.avi");
    AddSource("b.avi", "convert=fail");
    AddSource("c.avi");
    AddSource("d.avi");
    view_.rows[3].checked = false;  // not part of the batch
    engine_->offerRetry = true;
    view_.answer = true;
    engine_->OnConvert();

    ASSERT_EQ(view_.reports.size(), 3u);
    EXPECT_EQ(ResultOf(0), RowResult::Converted);
    EXPECT_EQ(ResultOf(1), RowResult::Failed);
    EXPECT_EQ(ResultOf(2), RowResult::Converted);
    for (const auto& [r, report] : view_.reports)
        EXPECT_EQ(report.reason.empty(), report.result == RowResult::Converted) << r;
    ASSERT_EQ(view_.summaries.size(), 1u);
    EXPECT_EQ(view_.summaries[0].converted, 2);
    EXPECT_EQ(view_.summaries[0].failed, 1);
    EXPECT_EQ(view_.summaries[0].stopped, 0);
    // One question at the end, naming the failed file with its reason; Yes is kept for the
    // window to act on.
    EXPECT_TRUE(view_.messages.empty());
    ASSERT_EQ(view_.questions.size(), 1u);
    const std::string& end = view_.questions[0];
    EXPECT_NE(end.find("b.avi: " + Report("Unknown failure")), std::string::npos) << end;
    EXPECT_NE(end.find(Report("Retry question")), std::string::npos);
    EXPECT_TRUE(engine_->TakeRetryRequest());
    EXPECT_FALSE(engine_->TakeRetryRequest());

    // Without the offer (the command line): the same text as a message, no question.
    view_.questions.clear();
    engine_->offerRetry = false;
    view_.rows[1].checked = true;
    engine_->OnConvert();
    EXPECT_TRUE(view_.questions.empty());
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_NE(view_.messages[0].find(Report("Failed count") + " 1"), std::string::npos);
    EXPECT_FALSE(engine_->TakeRetryRequest());
}

TEST_F(BatchReportTest, RowsAStopKeptFromRunningAreCountedStopped) {
    AddSource("a.avi");
    AddSource("b.avi", "steps=200");
    AddSource("c.avi");
    AddSource("d.avi");
    view_.answer = true;
    view_.onPump = [&] {
        if (engine_->Batch().currentRow == 1)
            engine_->RequestStop();
    };
    engine_->OnConvert();
    EXPECT_EQ(ResultOf(0), RowResult::Converted);
    for (int r : {1, 2, 3}) {
        EXPECT_EQ(ResultOf(r), RowResult::Stopped) << r;
        EXPECT_EQ(view_.rows[static_cast<size_t>(r)].text[4],
                  r == 1 ? Tr("MainDialog", "Status Abortive") : "--");
    }
    ASSERT_EQ(view_.summaries.size(), 1u);
    EXPECT_EQ(view_.summaries[0].converted, 1);
    EXPECT_EQ(view_.summaries[0].stopped, 3);
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_NE(view_.messages[0].find(Report("Stopped count") + " 3"), std::string::npos);
}

TEST_F(BatchReportTest, ProgressCoversTheWholeBatchByMediaTime) {
    // 10 s and 30 s: the first file is a quarter of the batch.
    // Enough steps that a loaded machine still serves some of each file's progress messages
    // while its tool runs.
    AddSource("short.avi", "duration=10\nsteps=12");
    AddSource("long.avi", "duration=30\nsteps=12");
    engine_->OnConvert();
    ASSERT_FALSE(view_.progress.empty());
    double last = -1;
    bool sawSecond = false;
    for (const auto& p : view_.progress) {
        EXPECT_EQ(p.fileCount, 2);
        ASSERT_TRUE(p.fileIndex == 1 || p.fileIndex == 2);
        const double expected = p.fileIndex == 1 ? p.filePercent * 0.25 : 25 + p.filePercent * 0.75;
        EXPECT_NEAR(p.batchPercent, expected, 1e-6);
        EXPECT_GE(p.batchPercent, last);
        last = p.batchPercent;
        sawSecond = sawSecond || p.fileIndex == 2;
        // not steady within a fraction of a second
        EXPECT_EQ(p.fileSecondsLeft, -1);
        EXPECT_EQ(p.batchSecondsLeft, -1);
        // the profile's command sets no bit rate: no size to predict
        EXPECT_EQ(p.predictedBytes, -1);
    }
    EXPECT_TRUE(sawSecond);
}

// While the encoder measures the loudness (the block says so) the progress says it and the
// status line names the step; once the pass is over, or when the batch asks for no loudness
// (whatever the block holds), it is the conversion again.
TEST_F(BatchReportTest, LoudnessMeasuringShowsInTheProgress) {
    Settings().Loudness = -16;
    AddSource("a.avi", "loudness=20\nsteps=20");
    engine_->OnConvert();
    ASSERT_FALSE(view_.progress.empty());
    bool measured = false, converted = false;
    for (const auto& p : view_.progress) {
        if (p.measuringLoudness) {
            EXPECT_FALSE(converted) << "the measuring pass comes first";
            EXPECT_LE(p.filePercent, 10.0);
            EXPECT_EQ(p.speed, -1) << "no speed from the measuring pass";
        }
        measured = measured || p.measuringLoudness;
        converted = converted || !p.measuringLoudness;
    }
    EXPECT_TRUE(measured);
    EXPECT_TRUE(converted);
    EXPECT_FALSE(view_.progress.back().measuringLoudness);
    const std::string caption = Tr("MainDialog", "Measuring loudness");
    EXPECT_TRUE(std::any_of(view_.statusLines.begin(), view_.statusLines.end(),
                            [&](const std::string& l) { return l.rfind(caption, 0) == 0; }));

    Settings().Loudness = 0;
    view_.progress.clear();
    view_.rows[0].checked = true;
    engine_->OnConvert();
    ASSERT_FALSE(view_.progress.empty());
    for (const auto& p : view_.progress)
        EXPECT_FALSE(p.measuringLoudness);
}

TEST_F(BatchReportTest, PredictedSizeComesFromTheChosenBitRates) {
    CProfile& p = UseProfile("mp4", ".mp4");
    CopyField(p.command1, "-lavcopts vbitrate=__video_bitrate__:abitrate=__audio_bitrate__");
    p.video_bitrate.values[0] = 800;
    p.audio_bitrate.values[0] = 128;
    AddSource("a.avi", "duration=10\nsteps=20");
    engine_->OnConvert();
    ASSERT_FALSE(view_.progress.empty());
    EXPECT_EQ(view_.progress.back().predictedBytes, (800 + 128) * 1000 / 8 * 10);

    // A constant-quality encode is estimated from the measured bits per pixel of its step for
    // the row's picture (320x240 at 25 fps), not from its ceiling (which it used to show:
    // "about 17 MB" for a 3.6 MB file).
    CopyField(p.command1,
              "-ovc x265 -x265encopts crf=__vqscale__:vbv_maxrate=__video_bitrate__ "
              "-lavcopts acodec=aac:abitrate=__audio_bitrate__");
    p.video_qscale.values[0] = 23;
    p.video_bitrate.values[0] = 40000;
    view_.progress.clear();
    view_.rows[0].checked = true;
    engine_->OnConvert();
    ASSERT_FALSE(view_.progress.empty());
    const double bits =
        size_estimate::QualityBitsPerPixel(size_estimate::Codec::H265, 23, size_estimate::kSmall) *
        320 * 240 * 25;
    const int64_t estimate = std::llround((bits + 128000) / 8 * 10);
    EXPECT_EQ(view_.progress.back().predictedBytes, estimate);

    // Under a size target (the command line's --target-size, the batch's limit) the smaller of
    // the target and the estimate: the encoder lowers its rate to meet it.
    ProgramValues().targetBytes = estimate / 2;
    view_.progress.clear();
    view_.rows[0].checked = true;
    engine_->OnConvert();
    ProgramValues().targetBytes = 0;
    ASSERT_FALSE(view_.progress.empty());
    EXPECT_EQ(view_.progress.back().predictedBytes, estimate / 2);
    Settings().MaxFileMB = static_cast<int>(estimate * 3 / 1000000 + 1);
    view_.progress.clear();
    view_.rows[0].checked = true;
    engine_->OnConvert();
    Settings().MaxFileMB = 0;
    ASSERT_FALSE(view_.progress.empty());
    EXPECT_EQ(view_.progress.back().predictedBytes, estimate);
}

TEST_F(BatchReportTest, EachRunKeepsItsOwnLogUntilTheNextBatch) {
    AddSource("a.avi");
    AddSource("b.avi");
    const size_t probeLogs = engine_->ToolLogs().size();
    EXPECT_EQ(probeLogs, 2u);
    engine_->OnConvert();
    const std::vector<std::string> logs = engine_->ToolLogs();
    ASSERT_EQ(logs.size(), 2u);  // the probes' logs went with the new batch
    EXPECT_NE(logs[0], logs[1]);
    for (const std::string& log : logs) {
        EXPECT_TRUE(Exists(log)) << log;
        EXPECT_EQ(log.rfind(TempFolder(), 0), 0u) << log;
    }
    view_.rows[0].checked = true;
    engine_->OnConvert();
    for (const std::string& log : logs)
        EXPECT_FALSE(Exists(log)) << log;
    ASSERT_EQ(engine_->ToolLogs().size(), 1u);
    const std::string kept = engine_->ToolLogs()[0];
    engine_->ClearToolLogs();
    EXPECT_FALSE(Exists(kept));
    EXPECT_TRUE(engine_->ToolLogPath().empty());
}

}  // namespace

namespace {

// Each cause a tool writes into the block reaches its row: the reason in words (with the
// refused setting or the signal), the stable word, and the end message. The tool's words in
// the log play no part: here it prints none.
TEST_F(BatchReportTest, EachCauseTheToolWritesReachesItsRow) {
    struct Case {
        ToolCause cause;
        const char* detail;
        std::string reason;
        const char* code;
    } cases[] = {
        {ToolCause::MissingSource, "", Report("Source missing"), "missing-source"},
        {ToolCause::UnreadableSource, "", Report("Source unreadable"), "unreadable-source"},
        {ToolCause::SourceNotAllowed, "", Report("Source not allowed"), "source-not-allowed"},
        {ToolCause::NoStream, "", Report("No stream"), "no-stream"},
        {ToolCause::TrackMissing, "", Report("Track missing"), "track-missing"},
        {ToolCause::DiskFull, "", Report("Disk full"), "disk-full"},
        {ToolCause::FolderNotWritable, "", Report("Folder not writable"), "folder-not-writable"},
        {ToolCause::SettingsRefused, "crf=99", "The encoder refused the settings: crf=99",
         "settings-refused"},
        {ToolCause::Killed, "15", "The converter was ended from outside (signal 15).", "killed"},
        {ToolCause::TargetTooSmall, "2400000",
         "The size limit is too small for this length: the smallest this file can be is 2.4 MB.",
         "target-too-small"},
        {ToolCause::None, "", Report("Unknown failure"), "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        engine_->Items().RemoveAllItems();
        view_.rows.clear();
        view_.reports.clear();
        view_.messages.clear();
        AddSource("a.avi", "convert=fail\ncause=" + std::to_string(static_cast<int>(c.cause)) +
                               "\ndetail=" + c.detail);
        engine_->OnConvert();
        ASSERT_EQ(view_.reports.size(), 1u);
        const IConverterView::RowReport& report = view_.reports[0].second;
        EXPECT_EQ(report.result, RowResult::Failed);
        EXPECT_EQ(report.reason, c.reason);
        EXPECT_EQ(report.code, c.code);
        EXPECT_EQ(view_.rows[0].text[4], Tr("MainDialog", "Status Fail"));
        ASSERT_EQ(view_.messages.size(), 1u);
        EXPECT_NE(view_.messages[0].find("a.avi: " + c.reason), std::string::npos)
            << view_.messages[0];
    }
}

// A tool that ends as stopped when nobody asked (an older encoder's answer to a signal from
// outside) has failed, ended from outside: the row fails with that reason and the batch goes
// on, counted and told as a failure, never as a stop.
TEST_F(BatchReportTest, AStopNobodyAskedForIsAFailure) {
    AddSource("a.avi", "convert=stopped");
    AddSource("b.avi");
    engine_->OnConvert();
    ASSERT_EQ(view_.reports.size(), 2u);
    EXPECT_EQ(ResultOf(0), RowResult::Failed);
    EXPECT_EQ(view_.reports[0].second.reason, Report("Tool ended"));
    EXPECT_EQ(view_.reports[0].second.code, "killed");
    EXPECT_EQ(view_.rows[0].text[4], Tr("MainDialog", "Status Fail"));
    EXPECT_FALSE(view_.rows[0].checked);
    EXPECT_EQ(ResultOf(1), RowResult::Converted);
    ASSERT_EQ(view_.summaries.size(), 1u);
    EXPECT_EQ(view_.summaries[0].converted, 1);
    EXPECT_EQ(view_.summaries[0].failed, 1);
    EXPECT_EQ(view_.summaries[0].stopped, 0);
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_NE(view_.messages[0].find(Report("Failed count") + " 1"), std::string::npos)
        << view_.messages[0];
}

// A tool that made its file but noted a problem (the source ended early): the row is done with
// problems, its file is kept, the reason names the times, and the batch does not claim that
// everything went well. A join made of such a part is made, with problems.
TEST_F(BatchReportTest, AFileThatFellShortIsDoneWithProblemsAndKept) {
    // The tool's times use the full stop; the program reads them under a comma locale too.
    SKIP_WITHOUT_COMMA_LOCALE();
    testlocale::ScopedCommaDecimal german;
    const std::string cutShort = "problem=14\ndetail=13.040 30.000";
    AddSource("a.avi", cutShort);
    AddSource("b.avi");
    engine_->OnConvert();

    EXPECT_EQ(ResultOf(0), RowResult::DoneWithProblems);
    EXPECT_EQ(ResultOf(1), RowResult::Converted);
    const std::string reason = view_.reports[0].second.reason;
    EXPECT_EQ(reason, "The source ended at 0:13 of 0:30: it was cut short while converting.");
    EXPECT_EQ(view_.reports[0].second.code, "source-cut-short");
    EXPECT_EQ(view_.rows[0].text[4], Tr("MainDialog", "Status Problems"));
    EXPECT_EQ(view_.rows[1].text[4], Tr("MainDialog", "Status OK"));
    EXPECT_TRUE(Exists(out_ + "a.mp4"));  // kept under its final name
    ASSERT_EQ(view_.summaries.size(), 1u);
    EXPECT_EQ(view_.summaries[0].converted, 1);
    EXPECT_EQ(view_.summaries[0].problems, 1);
    EXPECT_EQ(view_.summaries[0].failed, 0);
    ASSERT_EQ(view_.messages.size(), 1u);
    const std::string& end = view_.messages[0];
    EXPECT_EQ(end.find(Tr("MainDialog", "Mission accomplished")), std::string::npos) << end;
    EXPECT_NE(end.find(Report("Problems count") + " 1"), std::string::npos) << end;
    EXPECT_NE(end.find("a.avi: " + reason), std::string::npos) << end;

    // A problem this program does not know (a newer tool's) is no problem to it; an unreadable
    // end names what does not play.
    struct Case {
        const char* facts;
        RowResult result;
        const char* reason;
    } cases[] = {
        {"problem=77\ndetail=x", RowResult::Converted, ""},
        {"problem=15\ndetail=end", RowResult::DoneWithProblems, "Output end broken"},
        {"problem=15\ndetail=audio", RowResult::DoneWithProblems, "Output without audio"},
        {"problem=14\ndetail=garbage", RowResult::DoneWithProblems, "Source cut short unknown"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facts);
        engine_->Items().RemoveAllItems();
        view_.rows.clear();
        view_.reports.clear();
        AddSource("c" + std::to_string(n++) + ".avi", c.facts);
        engine_->OnConvert();
        EXPECT_EQ(ResultOf(0), c.result);
        EXPECT_EQ(view_.reports.back().second.reason, *c.reason ? Report(c.reason) : "");
    }
}

TEST_F(BatchReportTest, AJoinOfAPartThatFellShortIsMadeWithProblems) {
    ProgramValues().joinMode = true;
    AddSource("a.avi", "problem=14\ndetail=13.040 30.000");
    AddSource("b.avi");
    engine_->OnConvert();
    EXPECT_EQ(ResultOf(0), RowResult::DoneWithProblems);
    EXPECT_EQ(engine_->Batch().stepProblem, Report("Titles with problems"));
    EXPECT_EQ(engine_->Batch().stepProblemCode, "source-cut-short");
    EXPECT_TRUE(Exists(engine_->Batch().lastOutputPath));
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_NE(view_.messages[0].find(Report("Titles with problems")), std::string::npos);
}

}  // namespace
