// Measures, in one run:
//  1. adding 50 files (the probe's test conversion per file) against ffprobe on the same
//     files, per file;
//  2. the batch's own overhead: a batch of 10 short clips minus the time its encoder runs
//     took (each run timed from its start to its end inside the batch).
// Runs against the program folder of the build (the real encoder and profile database).
// Usage: engine_bench [files=50] [clips=10]
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "profiles/ProfileDatabase.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

bool RunAndWait(const std::string& exe, const std::vector<std::string>& args,
                const std::string& log) {
    platform::ChildProcess child;
    if (!child.StartArgv(exe, args, log))
        return false;
    while (!child.Wait(1000)) {
    }
    return child.ExitCode() == 0;
}

// A silent view that notes when each encoder run starts and ends.
class CBenchView : public IConverterView {
public:
    struct Row {
        bool checked = true;
    };
    std::vector<Row> rows;
    Clock::time_point runStart;
    double runTotalMs = 0;
    int runs = 0;

    void ShowMessage(const std::string&, MessageIcon) override {}
    bool AskYesNo(const std::string&) override { return true; }
    bool AskOkCancel(const std::string&, const std::string&, MessageIcon) override { return false; }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    void AppendRow(const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&) override {
        rows.push_back(Row());
    }
    bool RowChecked(int row) const override { return rows[static_cast<size_t>(row)].checked; }
    void SetRowChecked(int row, bool c) override { rows[static_cast<size_t>(row)].checked = c; }
    void SetRowText(int, int, const std::string&) override {}
    std::string RowText(int, int) const override { return ""; }
    // Called right after the encoder was started.
    void SetHotRow(int row) override {
        if (row >= 0)
            runStart = Clock::now();
    }
    void SetProgressPosition(int) override {}
    void SetStatusLine(const std::string&) override {}
    void SetElapsedLine(const std::string&) override {}
    void SetBusy(bool) override {}
    void UpdateTotals() override {}
    void SaveChoices() override {}
    void ShowScanPanel(bool) override {}
    void SetScanningText(const std::string&) override {}
    void PumpMessages() override {}
    void RunShutdownDialog() override {}
    // Called right after the run ended and its status was read.
    void RowFinished(int, const RowReport&) override {
        runTotalMs += Ms(Clock::now() - runStart);
        ++runs;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 50;
    const int clips = argc > 2 ? std::atoi(argv[2]) : 10;
    char pattern[] = "/tmp/vc-engine-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string tmp = std::string(pattern) + "/";
    mkdir((tmp + "runtime").c_str(), 0700);
    setenv("VC_RUNTIME_DIR", (tmp + "runtime").c_str(), 1);
    platform::SetProgramFolderOverride(VC_BENCH_PROGRAM_DIR);

    // Sources: one 5 s 320x240 MPEG-4/MP3 clip, copied under as many names as needed.
    const std::string clip = tmp + "source.avi";
    if (!RunAndWait(
            "/usr/bin/ffmpeg",
            {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
             "testsrc=size=320x240:rate=25:duration=5", "-f", "lavfi", "-i",
             "sine=frequency=440:duration=5", "-c:v", "mpeg4", "-c:a", "mp3", "-shortest", clip},
            tmp + "ffmpeg.log")) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        std::string p = tmp + "clip" + std::to_string(i) + ".avi";
        std::ifstream in(clip, std::ios::binary);
        std::ofstream(p, std::ios::binary) << in.rdbuf();
        paths.push_back(p);
    }

    CProgramValues& pv = ProgramValues();
    pv.productName = pv.windowTitle = "Engine Bench";
    pv.sharedMemoryName = "Engine_Bench_" + std::to_string(getpid());
    CAppSettings& s = Settings();
    std::string error;
    if (!LoadProfileDatabase(VC_BENCH_PROGRAM_DIR, TempFolder(), s.profiles, s.sectionNames,
                             &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    s.profileCount = s.profiles.Count();
    s.choices.assign(static_cast<size_t>(s.profileCount), CProfileChoice());
    for (int i = 0; i < s.profiles.Count(); ++i)
        if (s.profiles.At(i)->ShortName() == "generic-mpeg1")
            s.OutputFormat = i;
    s.OutputFolder = tmp + "out/";

    // 1. Adding files against ffprobe.
    CBenchView view;
    CConverterEngine engine(view);
    if (!engine.Open(getpid()))
        return 1;
    auto t0 = Clock::now();
    engine.AddFiles(paths);
    const double addMs = Ms(Clock::now() - t0);
    if (engine.Items().ItemCount() != files) {
        std::fprintf(stderr, "only %d of %d files added\n", engine.Items().ItemCount(), files);
        return 1;
    }
    t0 = Clock::now();
    for (const std::string& p : paths)
        RunAndWait("/usr/bin/ffprobe", {"-v", "error", "-show_format", "-show_streams", p},
                   tmp + "ffprobe.log");
    const double probeMs = Ms(Clock::now() - t0);

    // 2. A batch of the first `clips` rows.
    for (int r = 0; r < view.RowCount(); ++r)
        view.rows[static_cast<size_t>(r)].checked = r < clips;
    t0 = Clock::now();
    engine.OnConvert();
    const double batchMs = Ms(Clock::now() - t0);

    std::printf("files added                 %d\n", files);
    std::printf("add files, per file         %.1f ms\n", addMs / files);
    std::printf("ffprobe, per file           %.1f ms\n", probeMs / files);
    std::printf("batch of %d clips (5 s each) %.0f ms\n", clips, batchMs);
    std::printf("encoder runs inside it      %.0f ms (%d runs)\n", view.runTotalMs, view.runs);
    std::printf("batch overhead              %.0f ms (%.1f ms per clip)\n",
                batchMs - view.runTotalMs, (batchMs - view.runTotalMs) / clips);
    platform::RemoveTree(tmp);
    return 0;
}
