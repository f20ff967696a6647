// The program: start-up, then the main window until the user closes it.
#include <unistd.h>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BuildInfo.h"
#include "app/MainApp.h"
#include "app/ProgramValues.h"
#include "platform/CommandLine.h"
#include "platform/Leftovers.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/main/MainDialog.h"
#include "ui/main/SourceListFile.h"

namespace {

std::string CurrentFolder() {
    char* cwd = ::getcwd(nullptr, 0);
    std::string folder = cwd ? cwd : "";
    std::free(cwd);
    return folder;
}

// VC_SMOKE_TEST=1: once the window is shown and has added the files of its command line, it
// prints its size and one line per row on standard output and ends as Exit does. The install
// check starts the installed program this way, with no timing to guess. VC_SMOKE_ROWS=N waits
// (at most 30 s) until the list holds N rows, so a check can hand files over from a second
// start first; VC_SMOKE_SCREENSHOT=FILE draws the window into that PNG before it ends.
void SmokeReportAndExit(CMainDialog& window, int waitedMs = 0) {
    const int rows = qEnvironmentVariableIntValue("VC_SMOKE_ROWS");
    if (window.RowCount() < rows && waitedMs < 30000) {
        QTimer::singleShot(100, &window,
                           [&window, waitedMs] { SmokeReportAndExit(window, waitedMs + 100); });
        return;
    }
    const QString shot = qEnvironmentVariable("VC_SMOKE_SCREENSHOT");
    if (!shot.isEmpty() && !window.grab().save(shot))
        std::printf("screenshot not saved: %s\n", shot.toLocal8Bit().constData());
    std::printf("platform %s\n", QGuiApplication::platformName().toUtf8().constData());
    std::printf("shown %dx%d\n", window.width(), window.height());
    for (int r = 0; r < window.RowCount(); ++r)
        std::printf("row %s\n", window.RowText(r, 0).c_str());
    std::fflush(stdout);
    window.OnExit();
}

// SIGTERM, SIGINT and SIGHUP (log-out, kill, Ctrl+C) end the window as Exit does, whatever it
// is doing: see CMainDialog::EndSoon. The notifier lives as long as the window.
std::unique_ptr<QSocketNotifier> EndOnStopSignal(CMainDialog& window, int stopFd) {
    if (stopFd < 0)
        return nullptr;
    auto stop = std::make_unique<QSocketNotifier>(stopFd, QSocketNotifier::Read);
    QObject::connect(stop.get(), &QSocketNotifier::activated, &window, [&window, stopFd] {
        char drained[16];
        while (::read(stopFd, drained, sizeof drained) > 0) {
        }
        window.EndSoon();
    });
    return stop;
}

// The window of the copy that runs: the list kept, the files of this and of later starts
// added, until it ends.
void RunWindow(CMainApp& theApp, const std::vector<std::string>& paths, int stopFd, bool smoke,
               bool convertAtStart) {
    CMainDialog window;
    const std::unique_ptr<QSocketNotifier> stop = EndOnStopSignal(window, stopFd);
    // Only the copy that holds the single-instance lock keeps the list: a second copy hands its
    // files over and never gets here, and without a lock there is no telling whose list it
    // would be.
    if (theApp.instanceLock.Held())
        window.KeepListIn(SourceListPath(ProgramValues().settingsFile));
    // Files of later starts: added as these are, and the window comes to the front.
    window.ListenForHandOver(theApp.handOver);
    // After the window is shown: the probe's panel and messages need it.
    QTimer::singleShot(0, &window, [&window, &paths, smoke, convertAtStart] {
        window.RestoreList();
        window.OpenPaths(paths);
        if (convertAtStart && !window.Quitting())
            window.OnConvert();
        if (smoke)
            SmokeReportAndExit(window);
    });
    window.exec();
    window.SaveList(true);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The desktop entry this window belongs to: its icon and name in the task switcher.
    QGuiApplication::setDesktopFileName(QStringLiteral(VC_APP_ID));
    // Screen readers get every control's name from the words beside it.
    a11y::NameWindowsAsShown(app);
    // Qt has taken its own options out of argv; the rest are files and folders, byte for byte.
    const std::vector<std::string> paths =
        platform::WindowPathArguments(argc, argv, CurrentFolder());
    const bool smoke = qEnvironmentVariableIntValue("VC_SMOKE_TEST") == 1;
    // VC_CONVERT_AT_START=1: once the list is back and the command line's files are added, the
    // window converts as Convert does. The end-to-end tests drive the real window this way.
    const bool convertAtStart = qEnvironmentVariableIntValue("VC_CONVERT_AT_START") == 1;
    // Caught from the start: a signal that arrives while the window is still being made waits
    // in the pipe and ends the window once it runs, instead of killing a copy whose block and
    // socket already exist.
    const int stopFd = platform::StopSignalPipe();
    CMainApp theApp;
    theApp.InitInstance(
        [](const std::string& text) {
            QMessageBox box(QMessageBox::NoIcon,
                            QString::fromStdString(ProgramValues().windowTitle),
                            QString::fromStdString(text), QMessageBox::Ok);
            box.exec();
        },
        [stopFd, &theApp, &paths, smoke, convertAtStart] {
            RunWindow(theApp, paths, stopFd, smoke, convertAtStart);
        },
        paths);
    return theApp.ExitInstance();
}
