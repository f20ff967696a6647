#pragma once
// A main window on a private copy of the program folder: the real profiles, language files,
// brand and icon sets, with settings and runtime files kept in the test's own folder. Message
// boxes, file choosers and desktop links are answered by the fixture.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestClips.h"
#include "app/Brand.h"
#include "app/LangTable.h"
#include "app/MainApp.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "platform/Folders.h"
#include "ui/main/MainDialog.h"
#include "ui/main/UiHooks.h"

namespace uitest {

// One QApplication for the whole test program, on the offscreen platform.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

inline std::string Main(const char* key) {
    return Tr("MainDialog", key);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString() + "/";
        prog_ = root_ + "prog/";
        namespace fs = std::filesystem;
        fs::copy(VC_TEST_PROGRAM_DIR, prog_,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::create_directories(root_ + "run");
        fs::create_directories(root_ + "out");
        setenv("VC_RUNTIME_DIR", (root_ + "run").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ + "cache").c_str(), 1);  // the thumbnails' cache
        platform::SetProgramFolderOverride(prog_);
        StartUp();
        uihooks::messageBox = [this](const CBoxRequest& r) {
            boxes.push_back(r);
            if (onBox)
                onBox(r);
            if (!answers.empty()) {
                BoxAnswer a = answers.front();
                answers.pop_front();
                return a;
            }
            return r.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
        };
        uihooks::openFiles = [this](const QString&, const QString&, const QString& filter) {
            lastFilter = filter;
            return filesToOpen;
        };
        uihooks::browseForFolder = [this](const QString&, const QString&, const QString&) {
            return folderToChoose;
        };
        uihooks::openUrl = [this](const QString& url) { opened.push_back(url); };
    }

    void TearDown() override {
        window_.reset();
        uihooks::messageBox = nullptr;
        uihooks::openFiles = nullptr;
        uihooks::browseForFolder = nullptr;
        uihooks::openUrl = nullptr;
        platform::SetProgramFolderOverride("");
    }

    // The start-up sequence up to the window, as the program runs it (without the lock).
    void StartUp() {
        ProgramValues() = CProgramValues();
        Settings() = CAppSettings();
        CMainApp::ReadProgramValues(prog_);
        // Test programs run side by side without the single-instance lock: each gets its
        // own shared block.
        ProgramValues().sharedMemoryName += "_test" + std::to_string(::getpid());
        std::string error;
        ASSERT_TRUE(CMainApp::LoadDatabaseAndSettings(&error)) << error;
        CMainApp::LoadLanguage();
        LoadBrandFrom(prog_);
        // No notification on the desktop of whoever runs the tests (the notification's own
        // tests turn it on, on a bus of their own).
        Settings().NotifyWhenDone = 0;
    }

    CMainDialog& Open() {
        window_ = std::make_unique<CMainDialog>();
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }
    void Close() { window_.reset(); }
    CMainDialog& W() { return *window_; }

    template <class T>
    T* Control(int id) {
        T* w = window_->findChild<T*>(QStringLiteral("c%1").arg(id));
        EXPECT_NE(w, nullptr) << "control " << id;
        return w;
    }
    QComboBox* Box(int id) { return Control<QComboBox>(id); }
    QTreeWidget* List() { return Control<QTreeWidget>(1003); }
    QString StatusLine() { return Control<QLabel>(1036)->text(); }

    // First profile of a kind: 0 plain, 1 disc, 2 disc image.
    static int ProfileOfKind(int kind) {
        const CProfileTable& t = Settings().profiles;
        for (int i = 0; i < t.Count(); ++i) {
            const CProfile& p = t.profiles[i];
            const int k = p.IsDiscImage() ? 2 : p.IsDisc() ? 1 : 0;
            if (k == kind && (kind != 0 || i > 0))
                return i;  // skip "Same as original"
        }
        return -1;
    }
    static int ProfileNamed(const char* shortNamePart) {
        const CProfileTable& t = Settings().profiles;
        for (int i = 0; i < t.Count(); ++i)
            if (t.profiles[i].Has(shortNamePart))
                return i;
        return -1;
    }

    // Picks a profile in the Output Format box as the user does.
    void PickProfile(int profile) {
        QComboBox* box = Box(1007);
        for (int i = 0; i < box->count(); ++i) {
            if (ProfileFromFormatIndex(Settings(), i) == profile) {
                box->setCurrentIndex(i);
                emit box->activated(i);
                return;
            }
        }
        ADD_FAILURE() << "profile " << profile << " not listed";
    }
    void Choose(int id, int index) {
        QComboBox* box = Box(id);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    // A row with its item as the probe makes them, without running the probe.
    void AddFakeRow(const std::string& path, uint32_t seconds, int w = 640, int h = 480) {
        CSourceItem item;
        item.path = path;
        item.duration = seconds;
        item.trimEnd = item.DurationMs();
        item.width = w;
        item.height = h;
        window_->Engine().Items().AddItem(item);
        window_->AppendRow(path, std::to_string(w) + " X " + std::to_string(h), "00:00:00",
                           TimeText(seconds), "--");
    }
    std::vector<std::string> RowPaths() {
        std::vector<std::string> paths;
        for (int r = 0; r < window_->RowCount(); ++r) {
            paths.push_back(window_->RowText(r, 0));
            // the rows and the items stay parallel
            EXPECT_EQ(window_->Engine().Items().ItemAt(r)->path, paths.back()) << "row " << r;
        }
        return paths;
    }
    // Cancels the next modal dialog that opens (as a user pressing Cancel), so that a test
    // can walk through an opener without a dialog waiting for input.
    static void CancelNextDialog() {
        auto* timer = new QTimer(qApp);
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, tries] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog)
                dialog->reject();
            if (dialog || ++*tries > 500) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(10);
    }

    // What the last tool run printed, to explain a failed row.
    std::string ToolLog() {
        QFile f(QString::fromStdString(window_->Engine().ToolLogPath()));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(no log)");
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // A small clip made by ffmpeg's test sources.
    std::string MakeClip(const std::string& name, int seconds, const char* size = "160x120") {
        const std::string path = root_ + name;
        Clip clip = CodedClip(seconds, "mpeg4", "mp2", size);
        clip.extra = {"-q:v", "5"};
        std::string why;
        EXPECT_TRUE(::MakeClip(clip, path, &why)) << why;
        return path;
    }

    std::vector<CBoxRequest> boxes;
    std::deque<BoxAnswer> answers;
    std::function<void(const CBoxRequest&)> onBox;
    std::optional<QStringList> filesToOpen;
    std::optional<QString> folderToChoose;
    std::vector<QString> opened;
    QString lastFilter;

    QTemporaryDir tmp_;
    std::string root_;
    std::string prog_;
    std::unique_ptr<CMainDialog> window_;
};

}  // namespace uitest
