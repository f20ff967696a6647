// The program: start-up, then the main window until the user closes it.
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <unistd.h>

#include <memory>

#include "app/MainApp.h"
#include "app/ProgramValues.h"
#include "platform/Leftovers.h"
#include "ui/main/MainDialog.h"

namespace {

// SIGTERM, SIGINT and SIGHUP (log-out, kill, Ctrl+C in a terminal) end the window as Exit
// does, so that the choices are saved and the block and the socket go away with it: a running
// tool is stopped first and open boxes are closed, then the window closes.
void EndOnSignal(CMainDialog& window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != &window) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(QDialog::Rejected);
        } else {
            modal->close();
        }
    } else if (window.Busy()) {
        window.Engine().RequestStop();
    } else {
        window.SaveChoices();
        window.done(QDialog::Rejected);
        return;
    }
    QTimer::singleShot(50, &window, [&window] { EndOnSignal(window); });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Caught from the start: a signal that arrives while the window is still being made waits
    // in the pipe and ends the window once it runs, instead of killing a copy whose block and
    // socket already exist.
    const int stopFd = platform::StopSignalPipe();
    CMainApp theApp;
    theApp.InitInstance(
        [](const std::string& text) {
            QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(ProgramValues().windowTitle),
                            QString::fromStdString(text), QMessageBox::Ok);
            box.exec();
        },
        [stopFd] {
            CMainDialog window;
            std::unique_ptr<QSocketNotifier> stop;
            if (stopFd >= 0) {
                stop = std::make_unique<QSocketNotifier>(stopFd, QSocketNotifier::Read);
                QObject::connect(stop.get(), &QSocketNotifier::activated, &window,
                                 [&window, stopFd] {
                                     char drained[16];
                                     while (::read(stopFd, drained, sizeof drained) > 0) {
                                     }
                                     EndOnSignal(window);
                                 });
            }
            window.exec();
        });
    return theApp.ExitInstance();
}
