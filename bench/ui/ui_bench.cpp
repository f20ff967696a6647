// ui_bench [runs]
//
// 1. Start to first paint: a child process of this program runs the start-up sequence on a
//    copy of the program folder, builds the main window and shows it; the time from the
//    child's first instruction in main() to the window's first paint event is reported
//    (median and worst of `runs`, default 10).
// 2. Event gaps during a batch: the window converts a generated 60-second 640x480 clip with
//    the real venc while a 5 ms heartbeat timer runs; the longest interval between two
//    heartbeats (how long the window went without dispatching events) is reported, with the
//    99th percentile, over the whole batch.
//
// Runs offscreen (QT_QPA_PLATFORM=offscreen unless set).
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Brand.h"
#include "app/MainApp.h"
#include "app/ProgramValues.h"
#include "platform/Folders.h"
#include "ui/main/MainDialog.h"
#include "ui/main/UiHooks.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string CopyProgramFolder(const QTemporaryDir& dir) {
    const std::string prog = dir.path().toStdString() + "/prog/";
    std::filesystem::copy(
        VC_BENCH_PROGRAM_DIR, prog,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    std::filesystem::create_directories(dir.path().toStdString() + "/run");
    setenv("VC_RUNTIME_DIR", (dir.path().toStdString() + "/run").c_str(), 1);
    platform::SetProgramFolderOverride(prog);
    return prog;
}

void StartUp(const std::string& prog) {
    CMainApp::ReadProgramValues(prog);
    ProgramValues().sharedMemoryName += "_bench" + std::to_string(::getpid());
    std::string error;
    if (!CMainApp::LoadDatabaseAndSettings(&error)) {
        std::fprintf(stderr, "ui_bench: %s\n", error.c_str());
        std::exit(1);
    }
    CMainApp::LoadLanguage();
    LoadBrandFrom(prog);
}

// The window with its event pumps timed.
class CTimedWindow : public CMainDialog {
public:
    void PumpMessages() override {
        const auto t = Clock::now();
        CMainDialog::PumpMessages();
        pumps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::vector<double> pumps;
};

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !painted) {
            painted = true;
            at = Clock::now();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
    bool painted = false;
    Clock::time_point at;
};

// Child mode: prints the milliseconds from main() to the first paint.
int FirstPaintOnce(int argc, char** argv, Clock::time_point start) {
    QApplication app(argc, argv);
    // A copy of the program folder the parent made (the window saves its choices there as it
    // ends, which must not change the build's folder); runtime files go to a private folder.
    const std::string prog = argc > 2 ? std::string(argv[2]) + "/" : VC_BENCH_PROGRAM_DIR;
    QTemporaryDir dir;
    setenv("VC_RUNTIME_DIR", dir.path().toLocal8Bit().constData(), 1);
    platform::SetProgramFolderOverride(prog);
    StartUp(prog);
    CMainDialog window;
    FirstPaint probe;
    window.installEventFilter(&probe);
    window.show();
    app.exec();
    const double ms = std::chrono::duration<double, std::milli>(probe.at - start).count();
    std::printf("%.1f\n", ms);
    return probe.painted ? 0 : 1;
}

int EventGaps(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string prog = CopyProgramFolder(dir);
    StartUp(prog);
    const std::string clip = dir.path().toStdString() + "/clip.avi";
    const std::string cmd =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=25:duration=60 -f lavfi "
        "-i sine=duration=60 -c:v mpeg4 -q:v 4 -c:a mp2 -shortest '" +
        clip + "'";
    if (std::system(cmd.c_str()) != 0)
        return 1;
    Settings().OutputFolder = dir.path().toStdString() + "/out/";
    uihooks::messageBox = [](const CBoxRequest&) { return BoxAnswer::Ok; };
    uihooks::openFiles = [&](const QString&, const QString&, const QString&) {
        return std::optional<QStringList>(QStringList{QString::fromStdString(clip)});
    };
    CTimedWindow window;
    window.show();
    // the MP4 (H.264) profile: the slowest conversion, so the longest run to watch
    for (int i = 0; i < Settings().profiles.Count(); ++i) {
        if (Settings().profiles.profiles[i].Has("mp4")) {
            auto* box = window.findChild<QComboBox*>("c1007");
            for (int e = 0; e < box->count(); ++e)
                if (ProfileFromFormatIndex(Settings(), e) == i) {
                    box->setCurrentIndex(e);
                    emit box->activated(e);
                }
            break;
        }
    }
    window.OnAddFiles();
    if (window.RowCount() != 1)
        return 1;

    std::vector<double> gaps;
    double worst = 0, worstAt = 0;
    auto t0 = Clock::now();
    QElapsedTimer last;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (!window.Busy())
            return;
        if (last.isValid()) {
            const double g = last.nsecsElapsed() / 1e6;
            gaps.push_back(g);
            if (g > worst) {
                worst = g;
                worstAt = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            }
        }
        last.restart();
    });
    heartbeat.start(5);
    t0 = Clock::now();
    window.OnConvert();
    const double batchMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    heartbeat.stop();
    if (gaps.empty())
        return 1;
    std::sort(gaps.begin(), gaps.end());
    std::printf("batch: %.0f ms, status \"%s\", %zu heartbeats\n", batchMs,
                window.RowText(0, 4).c_str(), gaps.size());
    std::printf("event gap: longest %.1f ms, p99 %.1f ms, median %.1f ms (heartbeat 5 ms)\n",
                gaps.back(), gaps[gaps.size() * 99 / 100], gaps[gaps.size() / 2]);
    std::printf("longest gap ended %.0f ms after the batch started\n", worstAt);
    std::sort(window.pumps.begin(), window.pumps.end());
    if (!window.pumps.empty())
        std::printf("one event pump: longest %.1f ms, median %.1f ms (%zu pumps)\n",
                    window.pumps.back(), window.pumps[window.pumps.size() / 2],
                    window.pumps.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto start = Clock::now();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::string(argv[1]) == "--first-paint-once")
        return FirstPaintOnce(argc, argv, start);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<double> times;
    QTemporaryDir copies;
    const QString prog = copies.path() + QStringLiteral("/prog");
    std::filesystem::copy(
        VC_BENCH_PROGRAM_DIR, prog.toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--first-paint-once"), prog});
        if (!child.waitForFinished(30000) || child.exitCode() != 0) {
            std::fprintf(stderr, "ui_bench: first-paint run failed\n");
            return 1;
        }
        times.push_back(child.readAllStandardOutput().trimmed().toDouble());
    }
    std::sort(times.begin(), times.end());
    std::printf("start to first paint: median %.1f ms, worst %.1f ms (%d runs)\n",
                times[times.size() / 2], times.back(), runs);
    return EventGaps(argc, argv);
}
