// The terminal view on its own, fed as the engine feeds it: the figures the engine sends (speed,
// time left, predicted size) reach the progress line and the progress events, unknown ones
// stay out or null; a failure's reason reaches the result line and the event, and the tool's
// lines show where each output mode promises them.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>

#include "TestFiles.h"
#include "cli/CliView.h"
#include "engine/ConverterEngine.h"

namespace {

using Progress = IConverterView::BatchProgress;
using Report = IConverterView::RowReport;
using Result = IConverterView::RowResult;

struct Captured {
    std::string out, err;
};

// What f writes to standard output and standard error.
template <class F>
Captured Capture(F f) {
    std::fflush(stdout);
    std::fflush(stderr);
    char outName[] = "/tmp/vc-cliview-out-XXXXXX";
    char errName[] = "/tmp/vc-cliview-err-XXXXXX";
    const int outFile = mkstemp(outName), errFile = mkstemp(errName);
    const int savedOut = dup(1), savedErr = dup(2);
    dup2(outFile, 1);
    dup2(errFile, 2);
    f();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    for (int fd : {outFile, errFile, savedOut, savedErr})
        close(fd);
    Captured c{ReadWholeFile(outName), ReadWholeFile(errName)};
    unlink(outName);
    unlink(errName);
    return c;
}

TEST(CliView, ProgressShowsWhatTheEngineKnowsAndLeavesOutTheRest) {
    Progress known;
    known.fileIndex = 2;
    known.fileCount = 3;
    known.filePercent = 40;
    known.batchPercent = 71.25;
    known.fps = 24.96;
    known.speed = 1.5;
    known.fileSecondsLeft = 70;
    known.batchSecondsLeft = 3 * 3600 + 5;
    known.predictedBytes = 3 * 1048576;
    Progress unknown;
    unknown.fileIndex = 1;
    unknown.fileCount = 1;
    unknown.filePercent = 5;
    unknown.batchPercent = 5;
    Progress batchOnly = unknown;
    batchOnly.batchSecondsLeft = 61;
    Progress measuring = unknown;
    measuring.measuringLoudness = true;
    // Rows side by side: the line says how many run.
    Progress twoAtOnce = unknown;
    twoAtOnce.fileIndex = 2;
    twoAtOnce.fileCount = 4;
    twoAtOnce.batchPercent = 30;
    twoAtOnce.running = 2;

    const struct {
        Progress progress;
        std::string line, event;
    } cases[] = {
        {known,
         "2/3   40.00%  (all 71.2%)  25.0 fps  1.50x  left 00:01:10 (all 03:00:05)  ~3.00 MB"
         "  Elapsed Time:00:00:09  a\\nb.avi",
         "{\"event\":\"progress\",\"stage\":\"convert\",\"row\":4,\"file\":2,\"files\":3,"
         "\"percent\":40.00,\"batch_percent\":71.25,\"fps\":25.0,\"speed\":1.50,"
         "\"file_seconds_left\":70,\"batch_seconds_left\":10805,\"predicted_bytes\":3145728,"
         "\"elapsed\":9,\"running\":1}\n"},
        {unknown, "1/1    5.00%  Elapsed Time:00:00:09  a\\nb.avi",
         "{\"event\":\"progress\",\"stage\":\"convert\",\"row\":4,\"file\":1,\"files\":1,"
         "\"percent\":5.00,\"batch_percent\":5.00,\"fps\":null,\"speed\":null,"
         "\"file_seconds_left\":null,\"batch_seconds_left\":null,\"predicted_bytes\":null,"
         "\"elapsed\":9,\"running\":1}\n"},
        {batchOnly, "1/1    5.00%  left 00:01:01 in all  Elapsed Time:00:00:09  a\\nb.avi", ""},
        {measuring, "1/1    5.00%  measuring loudness  Elapsed Time:00:00:09  a\\nb.avi",
         "{\"event\":\"progress\",\"stage\":\"convert\",\"row\":4,\"file\":1,\"files\":1,"
         "\"percent\":5.00,\"batch_percent\":5.00,\"fps\":null,\"speed\":null,"
         "\"file_seconds_left\":null,\"batch_seconds_left\":null,\"predicted_bytes\":null,"
         "\"elapsed\":9,\"running\":1,\"measuring_loudness\":true}\n"},
        {twoAtOnce, "2/4    5.00%  (all 30.0%)  Elapsed Time:00:00:09  a\\nb.avi  (2 at once)",
         "{\"event\":\"progress\",\"stage\":\"convert\",\"row\":4,\"file\":2,\"files\":4,"
         "\"percent\":5.00,\"batch_percent\":30.00,\"fps\":null,\"speed\":null,"
         "\"file_seconds_left\":null,\"batch_seconds_left\":null,\"predicted_bytes\":null,"
         "\"elapsed\":9,\"running\":2}\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressLineText(c.progress, "Elapsed Time:00:00:09", "a\nb.avi"), c.line);
        if (!c.event.empty()) {
            EXPECT_EQ(ProgressEventLine(c.progress, "convert", 4, 9), c.event);
        }
    }
}

// A view with two rows in a running batch, the second one running.
struct Batch {
    explicit Batch(const CCliOutput& output) : view(false, output), engine(view) {
        SetCliOutput(output);
        view.Attach(&engine);
        view.AppendRow("/videos/a.avi", "", "", "", "");
        view.AppendRow("/videos/b.avi", "", "", "", "");
        view.SetBusy(true);
    }
    CCliView view;
    CConverterEngine engine;
};

TEST(CliView, TheEnginesProgressIsOneEventPerStep) {
    Batch b({false, false, true});
    Progress p;
    p.fileIndex = 2;
    p.fileCount = 2;
    p.filePercent = 50;
    p.batchPercent = 75;
    p.speed = 2;
    const Captured c = Capture([&] {
        b.view.SetHotRow(1);  // a row's start is no event
        b.view.SetProgressPosition(5000);
        b.view.SetElapsedLine("Elapsed Time:00:00:01");  // the view's own step: one event
        b.view.BatchProgressChanged(p);                  // the engine's step: its figures
        b.view.SetElapsedLine("Elapsed Time:00:00:01");  // from now on the engine's only
    });
    EXPECT_EQ(c.err, "");
    const size_t first = c.out.find('\n');
    ASSERT_NE(first, std::string::npos) << c.out;
    EXPECT_EQ(c.out.find('\n', first + 1), c.out.size() - 1) << c.out;  // two lines
    // The view's own step counts the row among the batch's rows, with the speed unknown.
    EXPECT_NE(c.out.find("\"row\":1,\"file\":2,\"files\":2,\"percent\":50.00,\"batch_percent\":"
                         "null,\"fps\":null,\"speed\":null"),
              std::string::npos)
        << c.out;
    EXPECT_NE(c.out.find("\"percent\":50.00,\"batch_percent\":75.00,\"fps\":null,\"speed\":2.00"),
              first)
        << c.out;
}

TEST(CliView, AFailuresReasonAndTheToolsLinesWhereEachModeShowsThem) {
    const Report failure{Result::Failed, "The source file no longer exists.",
                         "venc: opening\nvenc: cannot open /videos/b.avi", false, "missing-source"};
    const Report unexplained{Result::Failed, "", "venc: cannot open /videos/b.avi", false, {}};
    const struct {
        const char* mode;
        CCliOutput output;
        Report report;
        std::string out, err;
    } cases[] = {
        // The reason says it: the tool's lines only under -v (and for --json's readers).
        {"normal", {}, failure, "FAILED   /videos/b.avi: The source file no longer exists.\n", ""},
        {"quiet",
         {true, false, false},
         failure,
         "FAILED   /videos/b.avi: The source file no longer exists.\n",
         ""},
        {"verbose",
         {false, true, false},
         failure,
         "FAILED   /videos/b.avi: The source file no longer exists.\n",
         "  venc: opening\n  venc: cannot open /videos/b.avi\n"},
        {"json",
         {false, false, true},
         failure,
         "{\"event\":\"result\",\"row\":1,\"path\":\"/videos/b.avi\",\"output\":null,"
         "\"result\":\"failed\",\"reason\":\"The source file no longer exists.\",\"code\":"
         "\"missing-source\",\"details\":"
         "\"venc: opening\\nvenc: cannot open "
         "/videos/b.avi\",\"copied\":false,\"size_reduced\":false}\n",
         "  venc: opening\n  venc: cannot open /videos/b.avi\n"},
        // No reason yet: the tool's last lines explain it.
        {"normal, no reason",
         {},
         unexplained,
         "FAILED   /videos/b.avi\n",
         "  venc: cannot open /videos/b.avi\n"},
    };
    for (const auto& c : cases) {
        Batch b(c.output);
        const Captured got = Capture([&] { b.view.RowFinished(1, c.report); });
        EXPECT_EQ(got.out, c.out) << c.mode;
        EXPECT_EQ(got.err, c.err) << c.mode;
    }
}

}  // namespace
