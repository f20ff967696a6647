// The program: start-up, then the main window until the user closes it.
#include <QApplication>
#include <QMessageBox>

#include "app/MainApp.h"
#include "app/ProgramValues.h"
#include "ui/main/MainDialog.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CMainApp theApp;
    theApp.InitInstance(
        [](const std::string& text) {
            QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(ProgramValues().windowTitle),
                            QString::fromStdString(text), QMessageBox::Ok);
            box.exec();
        },
        [] {
            CMainDialog window;
            window.exec();
        });
    return theApp.ExitInstance();
}
