/*
 * Gives the dialog window tests one shared application, the English texts and recorders in place
 * of message boxes and the power-off command. The shutdown handler is set once for the whole
 * program, while the fixture's SetUp empties the recorders and installs the message hook before
 * each test. TearDown takes the hooks out again and deletes the test's folder.
 */
#include "DialogTestKit.h"

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <filesystem>

#include "app/ProgramValues.h"
#include "platform/Folders.h"
#include "platform/System.h"
#include "ui/dialogs/DialogKit.h"

namespace testkit {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "dialogs_window_test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, which is why they are static too. Later
    // calls find the object already made.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

void LoadLanguage(const char* name) {
    // A failed ASSERT leaves only this function; the calling test is marked as failed but runs on.
    ASSERT_TRUE(Lang().Load(std::string(VC_TEST_SOURCE_DIR "data/Languages/") + name + ".ini"));
}

QStringList& Messages() {
    static QStringList list;
    return list;
}

QStringList& ShutdownRequests() {
    static QStringList list;
    return list;
}

std::string FreshFolder(const std::string& tag) {
    namespace fs = std::filesystem;
    const fs::path p =
        fs::temp_directory_path() / ("vc_dialogwin_" + tag + "_" + std::to_string(::getpid()));
    // The name holds the process number, so parallel runs do not share a folder; what an earlier
    // call left under the same name is removed.
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

void SaveShot(QWidget& w, const char* name) {
    SaveShotFile(w, ("dialog-" + std::string(name) + ".png").c_str());
}

void SaveShotFile(QWidget& w, const char* fileName) {
    // $VC_SCREENSHOT_DIR (docs/screenshots/ when the pictures are retaken for the docs), else
    // a folder of this test program's own, removed when it ends: a test run leaves the source
    // tree as it was.
    static QTemporaryDir own;
    const QString dir = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                            : own.path();
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(dir + "/" + QString::fromUtf8(fileName)));
}

}  // namespace testkit

namespace {
// No test may ever power the machine off: the handler is in place before any test runs.
class NoPowerOff : public ::testing::Environment {
public:
    void SetUp() override {
        platform::SetShutdownHandler([](const std::string& command) {
            testkit::ShutdownRequests().push_back(QString::fromStdString(command));
        });
    }
};
const auto* const kNoPowerOff = ::testing::AddGlobalTestEnvironment(new NoPowerOff);
}  // namespace

void DialogTest::SetUp() {
    // The application comes first because widgets cannot be made without it. The window title is
    // set before the hook that compares captions with it can run.
    testkit::EnsureApp();
    testkit::LoadLanguage("English");
    ProgramValues().windowTitle = "Test Converter";
    testkit::Messages().clear();
    testkit::ShutdownRequests().clear();
    dialogs::messageBox = [](const QString& text, const QString& caption) {
        EXPECT_EQ(caption, QStringLiteral("Test Converter"));
        testkit::Messages().push_back(text);
    };
    // Left empty on purpose: a test that browses for a file sets its own function.
    dialogs::openFile = nullptr;
    folder_ = testkit::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

void DialogTest::TearDown() {
    dialogs::messageBox = nullptr;
    dialogs::openFile = nullptr;
    platform::SetProgramFolderOverride("");
    std::filesystem::remove_all(folder_);
}
