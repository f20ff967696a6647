// frames_bench: the pictures of the Split dialog and of the source list.
//
// 1. Scrub latency: on a generated 1080p H.264 clip (25 fps, key frames 2 s apart, 20 s), the
//    time from asking venc's frame mode for a picture to having it in the window process: the
//    key frame before a time, and the exact frame; with a child per picture, and with one venc
//    serving the pictures (as the Split dialog asks).
// 2. The Split dialog while its start handle is moved a second at a time every 60 ms for 3 s
//    (five rounds): from the last move to the key frame and to the exact frame on screen, and
//    the longest gap between two beats of a 5 ms heartbeat (how long the event loop went
//    without dispatching) over the whole run.
// 3. Thumbnails: 50 files added to the main window with thumbnails off, on with an empty
//    cache, and on with the cache filled: the time the adding takes, and with thumbnails on
//    the time from the end of the adding to the last picture in the list.
//
// Runs offscreen (QT_QPA_PLATFORM=offscreen unless set). Usage: frames_bench [rounds]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/Brand.h"
#include "app/MainApp.h"
#include "app/ProgramValues.h"
#include "platform/Folders.h"
#include "ui/dialogs/FrameGrabber.h"
#include "ui/dialogs/SplitDialog.h"
#include "ui/main/MainDialog.h"
#include "ui/main/UiHooks.h"

namespace {

struct Stats {
    double median, p90, worst;
};
Stats Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {0, 0, 0};
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 9 / 10)], v.back()};
}
void Print(const char* what, const std::vector<double>& v) {
    const Stats s = Of(v);
    std::printf("%-44s median %7.1f ms  p90 %7.1f ms  worst %7.1f ms  (%zu)\n", what, s.median,
                s.p90, s.worst, v.size());
}

bool Run(const std::string& cmd) {
    if (std::system(cmd.c_str()) == 0)
        return true;
    std::fprintf(stderr, "frames_bench: failed: %s\n", cmd.c_str());
    return false;
}

// 1. One child per picture, as the dialog asks.
void ScrubLatency(const QString& venc, const QString& clip, bool persistent) {
    CFrameGrabber grabber(venc, clip, QSize(480, 270), 2, nullptr, persistent);
    std::mt19937 random(7);
    for (const bool exact : {false, true}) {
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            const uint32_t at = 500 + random() % 19000;
            QElapsedTimer t;
            bool done = false;
            auto c = QObject::connect(&grabber, &CFrameGrabber::FrameReady, [&] { done = true; });
            auto f = QObject::connect(&grabber, &CFrameGrabber::FrameFailed, [&] { done = true; });
            t.start();
            grabber.Request(exact ? 1 : 0, at, exact);
            while (!done && t.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            times.push_back(t.nsecsElapsed() / 1e6);
            QObject::disconnect(c);
            QObject::disconnect(f);
        }
        if (persistent)
            times.erase(times.begin());  // the first starts the server
        Print(exact
                  ? (persistent ? "1080p exact frame (serving venc)"
                                : "1080p exact frame (one child)")
                  : (persistent ? "1080p key frame (serving venc)" : "1080p key frame (one child)"),
              times);
    }
}

// 2. The dialog while a handle moves.
void DialogScrub(const QString& venc, const QString& clip, int rounds) {
    CSplitDialog d(20, 0, 20000);
    d.SetSource(venc, clip, 25);
    d.show();
    (void)QTest::qWaitForWindowExposed(&d);
    QTest::qWait(1500);
    double worstGap = 0;
    QElapsedTimer last;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (last.isValid())
            worstGap = std::max(worstGap, last.nsecsElapsed() / 1e6);
        last.restart();
    });
    std::vector<double> keyTimes, exactTimes;
    QElapsedTimer sinceMove;
    uint32_t target = 0;
    bool gotKey = false, gotExact = false;
    QObject::connect(&d, &CSplitDialog::FrameShown, [&](int view, uint32_t ms, bool exact) {
        if (view != 0 || ms != target)
            return;
        if (!exact && !gotKey) {
            gotKey = true;
            keyTimes.push_back(sinceMove.nsecsElapsed() / 1e6);
        }
        if (exact && !gotExact) {
            gotExact = true;
            exactTimes.push_back(sinceMove.nsecsElapsed() / 1e6);
        }
    });
    heartbeat.start(5);
    d.StartView()->setFocus();
    for (int r = 0; r < rounds; ++r) {
        QTest::keyClick(d.StartView(), Qt::Key_Home);
        gotKey = gotExact = true;
        for (int i = 0; i < 50; ++i) {
            QTest::keyClick(d.StartView(), (i / 17) % 2 ? Qt::Key_Left : Qt::Key_Right,
                            Qt::ShiftModifier);
            QTest::qWait(60);
        }
        QTest::keyClick(d.StartView(), Qt::Key_Right);  // the last move: one frame
        target = d.Start();
        gotKey = gotExact = false;
        sinceMove.start();
        while (!gotExact && sinceMove.elapsed() < 10000)
            QTest::qWait(5);
        if (!gotKey)
            std::printf("round %d: the exact frame came before the key frame was shown\n", r);
    }
    heartbeat.stop();
    Print("dialog: last move to key frame shown", keyTimes);
    Print("dialog: last move to exact frame shown", exactTimes);
    std::printf("dialog: longest event gap while scrubbing %.1f ms (heartbeat 5 ms)\n", worstGap);
}

// 3. Thumbnails of 50 files added to the window.
void Thumbnails(const std::string& prog, const std::string& folder) {
    const std::string one = folder + "clip00.avi";
    if (!Run("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=30 "
             "-f lavfi -i sine=duration=30 -c:v mpeg4 -q:v 5 -g 50 -c:a mp2 -shortest '" +
             one + "'"))
        return;
    QStringList files{QString::fromStdString(one)};
    for (int i = 1; i < 50; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "clip%02d.avi", i);
        std::filesystem::copy_file(one, folder + name);
        files << QString::fromStdString(folder + name);
    }
    uihooks::messageBox = [](const CBoxRequest&) { return BoxAnswer::Ok; };
    uihooks::openFiles = [&](const QString&, const QString&, const QString&) {
        return std::optional<QStringList>(files);
    };
    const char* runs[] = {"thumbnails off", "thumbnails on, empty cache",
                          "thumbnails on, cache filled"};
    for (int run = 0; run < 3; ++run) {
        Settings().ShowThumbnails = run == 0 ? 0 : 1;
        CMainDialog window;
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QElapsedTimer t;
        t.start();
        window.OnAddFiles();
        const double adding = t.nsecsElapsed() / 1e6;
        auto* list = window.findChild<QTreeWidget*>("c1003");
        t.restart();
        int shown = 0;
        while (run > 0 && t.elapsed() < 120000) {
            shown = 0;
            for (int r = 0; r < list->topLevelItemCount(); ++r)
                shown += !list->topLevelItem(r)->icon(0).isNull();
            if (shown == list->topLevelItemCount())
                break;
            QTest::qWait(10);
        }
        std::printf("%-28s adding %d files %7.0f ms", runs[run], window.RowCount(), adding);
        if (run > 0)
            std::printf(", then all %d pictures %6.0f ms later", shown, t.nsecsElapsed() / 1e6);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    const std::string prog = root + "prog/";
    std::filesystem::copy(
        VC_BENCH_PROGRAM_DIR, prog,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    std::filesystem::create_directories(root + "run");
    std::filesystem::create_directories(root + "files");
    setenv("VC_RUNTIME_DIR", (root + "run").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "cache").c_str(), 1);
    platform::SetProgramFolderOverride(prog);
    CMainApp::ReadProgramValues(prog);
    ProgramValues().sharedMemoryName += "_bench" + std::to_string(::getpid());
    std::string error;
    if (!CMainApp::LoadDatabaseAndSettings(&error)) {
        std::fprintf(stderr, "frames_bench: %s\n", error.c_str());
        return 1;
    }
    CMainApp::LoadLanguage();
    LoadBrandFrom(prog);
    Settings().NotifyWhenDone = 0;

    const std::string clip = root + "hd.mp4";
    if (!Run("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=20 "
             "-c:v libx264 -preset veryfast -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p "
             "'" +
             clip + "'"))
        return 1;
    const QString venc = QString::fromStdString(prog + "venc");
    ScrubLatency(venc, QString::fromStdString(clip), false);
    ScrubLatency(venc, QString::fromStdString(clip), true);
    DialogScrub(venc, QString::fromStdString(clip), rounds);
    Thumbnails(prog, root + "files/");
    return 0;
}
