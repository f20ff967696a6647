#pragma once
// Shared set-up of the dialog window tests: the application on the offscreen platform, the
// English texts, a recorder for message boxes, a shut-down handler that never powers off,
// temporary folders and screenshots.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>

#include <gtest/gtest.h>

namespace testkit {

void EnsureApp();
// Loads Languages/<name>.ini of the source tree into the language table.
void LoadLanguage(const char* name);
// Every message the dialogs showed since the last Clear (text only; the caption is checked
// to be the window title when recorded).
QStringList& Messages();
// Every shut-down command requested since the last clear.
QStringList& ShutdownRequests();
// A fresh temporary folder for one test (removed by the caller's fixture).
std::string FreshFolder(const std::string& tag);
void SaveShot(QWidget& w, const char* name);
// The same under a file name of its own ("properties-aspect.png").
void SaveShotFile(QWidget& w, const char* fileName);

}  // namespace testkit

// The base of every window test: app, English texts, recorders emptied.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string folder_;
};

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
