// The middle-click paste of the X11 primary selection into a time field, on a real X server:
// the offscreen platform has no primary selection, so that path never runs there. The test
// starts a private Xvfb (listening on no socket file and taking no lock file) when one is
// installed, and is skipped otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <string>

#include <gtest/gtest.h>

#include "ui/controls/mEdit.h"

namespace {

pid_t xvfb = -1;
QApplication* app = nullptr;

// The display number of a fresh Xvfb, or empty when there is none to start.
std::string StartXvfb() {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (exe.isEmpty())
        return {};
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const std::string path = exe.toStdString();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        const std::string fd = std::to_string(fds[1]);
        execl(path.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
              "-nolisten", "tcp", "-nolisten", "unix", "-nolock", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return {};
    }
    xvfb = pid;
    return number;
}

class X11Environment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string display = StartXvfb();
        if (display.empty())
            return;
        qputenv("DISPLAY", QByteArray(":") + display.c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "controls_x11_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    void TearDown() override {
        // The application goes before its server does.
        delete app;
        app = nullptr;
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
    }
};
const auto* const kX11 = ::testing::AddGlobalTestEnvironment(new X11Environment);

QPoint CharacterCentre(CmEdit& field, int i) {
    // The nearest gap between characters turns from i to i + 1 at the middle of character i.
    const int y = field.height() / 2;
    for (int x = 0; x < field.width(); ++x)
        if (field.cursorPositionAt(QPoint(x, y)) > i)
            return {x > 0 ? x - 1 : 0, y};
    return {field.width() - 1, y};
}

}  // namespace

TEST(TimeFieldX11, MiddleClickPasteGoesThroughTheMask) {
    if (!app)
        GTEST_SKIP() << "no Xvfb to give the test a primary selection";
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* field = new CmEdit;
    field->setMinimumWidth(200);
    layout->addWidget(field);
    ASSERT_TRUE(field->Init("[0-5][0-9]:[0-5][0-9]:[0-5][0-9]", "000000"));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());

    struct Case {
        const char* shown;  // data before the paste
        const char* pasted;
        int clicked;  // character under the middle click
        const char* text;
    } cases[] = {
        {"000000", "00:01:13", 0, "00:01:13"},
        {"000113", "00:01:13", 3, "00:00:01"},  // the paste starts at the minutes
        {"000113", "02:00", 3, "00:02:00"},
        {"000113", "hello", 0, "00:01:13"},  // nothing in it fits: nothing changes
    };
    for (const Case& c : cases) {
        field->SetData(QString::fromLatin1(c.shown));
        clipboard->setText(QString::fromLatin1(c.pasted), QClipboard::Selection);
        ASSERT_EQ(clipboard->text(QClipboard::Selection), QString::fromLatin1(c.pasted));
        QTest::mouseClick(field, Qt::MiddleButton, {}, CharacterCentre(*field, c.clicked));
        EXPECT_EQ(field->text().toStdString(), c.text) << c.pasted;
        EXPECT_EQ(field->text().remove(QLatin1Char(':')), field->GetData()) << c.pasted;
    }
}
