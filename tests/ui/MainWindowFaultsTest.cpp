// The main window where a user got stuck: a close while files are probed, a language change
// with unsaved choices, F1, the language list, hidden and dot-ending output folders and the
// disc meter's first label.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "WindowFixture.h"
#include "ui/controls/SizeRange.h"
#include "ui/main/FolderBrowser.h"

using namespace uitest;

namespace {

// Runs fn on the next modal dialog other than the main window once it is open, then closes
// it with Cancel. The opener that shows the dialog must be called right after.
void OnNextDialog(QWidget* mainWindow, std::function<void(QDialog&)> fn) {
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        const bool found = dialog && dialog != mainWindow;
        if (found) {
            fn(*dialog);
            dialog->reject();
        }
        if (found || ++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

std::vector<std::string> TinyFiles(const std::string& dir,
                                   std::initializer_list<const char*> names) {
    QDir().mkpath(QString::fromStdString(dir));
    std::vector<std::string> paths;
    for (const char* n : names) {
        QFile f(QString::fromStdString(dir + n));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a video");  // under 1 KiB: refused before any tool runs
        paths.push_back(dir + n);
    }
    return paths;
}

}  // namespace

TEST_F(WindowTest, CloseWhileAddingEndsAfterTheFileInHandThenSavesAndCloses) {
    Open();
    const int p = ProfileNamed("mpeg1");
    PickProfile(p);
    Choose(1102, 1);
    QStringList files;
    for (const std::string& f : TinyFiles(root_ + "in/", {"a.avi", "b.avi", "c.avi"}))
        files << QString::fromStdString(f);
    filesToOpen = files;
    bool visibleAfterClose = false;
    onBox = [&](const CBoxRequest&) {
        if (boxes.size() != 1)
            return;
        W().close();  // the user closes the window while the first file's message is up
        visibleAfterClose = W().isVisible();
        EXPECT_TRUE(W().Adding());
    };
    W().OnAddFiles();
    EXPECT_TRUE(visibleAfterClose) << "the window vanished while files were still probed";
    // b.avi and c.avi were never probed: no message of theirs outlives the window.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("a.avi")));
    EXPECT_FALSE(W().isVisible());
    EXPECT_FALSE(W().Adding());
    CAppSettings reread;
    reread.profileCount = Settings().profileCount;
    reread.sectionNames = Settings().sectionNames;
    LoadSettings(reread, ProgramValues().settingsFile);
    EXPECT_EQ(reread.choices[p].audio_quality, 1);

    // Without a close the whole list is probed, and the window stays.
    Close();
    Open();
    boxes.clear();
    onBox = nullptr;
    W().OnAddFiles();
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(W().isVisible());
    EXPECT_TRUE(W().isEnabled());
}

TEST_F(WindowTest, LanguageChangeKeepsUnsavedChoicesAndRelabelsRows) {
    // A plain profile with every selector, then a disc image with TV type and disc label.
    const int plain = ProfileNamed("mpeg1");
    const int image = ProfileNamed("dvdimg");
    ASSERT_GE(plain, 0);
    ASSERT_GE(image, 0);
    Open();
    PickProfile(image);
    Choose(1016, 1);
    Control<QLineEdit>(1113)->setText(QStringLiteral("Urlaub"));
    PickProfile(plain);
    ASSERT_GE(Box(1102)->count(), 3);
    ASSERT_GE(Box(1015)->count(), 2);
    ASSERT_GE(Box(1062)->count(), 2);
    ASSERT_GE(Box(1106)->count(), 3);
    Choose(1100, 2);
    Choose(1102, 2);
    Choose(1015, 1);
    Choose(1062, 1);
    Choose(1106, 2);
    const bool letterbox = !Control<QCheckBox>(1063)->isChecked();
    Control<QCheckBox>(1063)->setChecked(letterbox);
    AddFakeRow("/home/user/a.avi", 60);
    AddFakeRow("/home/user/b.avi", 60);
    AddFakeRow("/home/user/c.avi", 60);
    W().SetRowText(0, 4, Main("Status OK"));
    W().SetRowText(1, 4, Main("Status Abortive"));
    W().SetRowText(2, 4, Main("Status Fail"));

    // The settings dialog takes the language at once, as the user picks it.
    bool switched = false;
    OnNextDialog(&W(), [&](QDialog& d) {
        auto* language = d.findChild<QComboBox*>(QStringLiteral("language"));
        ASSERT_NE(language, nullptr);
        // (listed as "Deutsch"; the item's data is the file it stands for)
        const int german = language->findData(QStringLiteral("German"));
        ASSERT_GE(german, 0);
        language->setCurrentIndex(german);
        switched = true;
    });
    W().OnSettings();
    ASSERT_TRUE(switched);
    EXPECT_EQ(Settings().LanguageFileName, "German");
    EXPECT_EQ(Control<QLabel>(1142)->text(), QStringLiteral("Audioqualität"));

    EXPECT_EQ(W().ProfileFromFormatList(), plain);
    EXPECT_EQ(Box(1100)->currentIndex(), 2);
    EXPECT_EQ(Box(1102)->currentIndex(), 2);
    EXPECT_EQ(Box(1015)->currentIndex(), 1);
    EXPECT_EQ(Box(1062)->currentIndex(), 1);
    EXPECT_EQ(Box(1106)->currentIndex(), 2);
    EXPECT_EQ(Control<QCheckBox>(1063)->isChecked(), letterbox);
    EXPECT_EQ(W().RowText(0, 4), "Fertig");
    EXPECT_EQ(W().RowText(1, 4), "Abgebrochen");
    EXPECT_EQ(W().RowText(2, 4), "Fehlgeschlagen");
    PickProfile(image);
    EXPECT_EQ(Box(1016)->currentIndex(), 1);
    EXPECT_EQ(Control<QLineEdit>(1113)->text(), QStringLiteral("Urlaub"));
}

TEST_F(WindowTest, F1OpensTheHelpAsTheHelpButtonDoes) {
    Open();
    W().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    QTest::keyClick(List(), Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toStdString(), prog_ + "Help/Overview/Overview.htm");
    Control<QToolButton>(1012)->click();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], opened[0]);
    // Also with a selector in focus, and while a batch runs (help refuses nothing).
    Box(1100)->setFocus();
    QTest::keyClick(Box(1100), Qt::Key_F1);
    EXPECT_EQ(opened.size(), 3u);
    W().SetBusy(true);
    QTest::keyClick(List(), Qt::Key_F1);
    W().SetBusy(false);
    EXPECT_EQ(opened.size(), 4u);
}

TEST_F(WindowTest, LanguageListHoldsOnlyWhatLoads) {
    const QString languages = QString::fromStdString(prog_ + "Languages/");
    ASSERT_TRUE(QFile::copy(languages + "German.ini", languages + "Deutsch.INI"));
    ASSERT_TRUE(QDir().mkpath(languages + "Ordner.ini"));
    ASSERT_TRUE(QFile::copy(languages + "German.ini", languages + "Français.ini"));
    Open();
    QStringList listed;
    OnNextDialog(&W(), [&](QDialog& d) {
        auto* language = d.findChild<QComboBox*>(QStringLiteral("language"));
        ASSERT_NE(language, nullptr);
        for (int i = 0; i < language->count(); ++i)
            listed << language->itemData(i).toString();  // the file each entry stands for
    });
    W().OnSettings();
    EXPECT_EQ(listed, (QStringList{"English", "Français", "German"}));
    for (const QString& name : listed) {
        CLangTable table;
        EXPECT_TRUE(table.Load(LanguageFilePath(prog_, name.toStdString()))) << name.toStdString();
    }
}

TEST_F(WindowTest, OutputFolderBrowserTakesWhatLinuxCanUse) {
    Open();
    struct Case {
        std::string path;
        int result;
        bool made;
    } cases[] = {
        {root_ + "home/.local/out", 0, true},
        {root_ + "Season 1.", 0, true},
        {root_ + " Filme /Ende ", 0, true},
        {root_ + "Ä ö/ü", 0, true},
        {root_ + "a/../b", 1, false},
        {root_ + "x//y", 1, false},
        {root_ + std::string(256, 'n'), 1, false},
    };
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_EQ(ValidateFolder(&W(), QString::fromStdString(c.path)), c.result) << c.path;
        EXPECT_EQ(QFileInfo(QString::fromStdString(c.path)).isDir(), c.made) << c.path;
        // A new folder is offered first (Yes/No); a refused one says why (OK).
        ASSERT_FALSE(boxes.empty()) << c.path;
        EXPECT_EQ(boxes[0].buttons, c.result == 0 ? BoxButtons::YesNo : BoxButtons::Ok) << c.path;
    }
    // Chosen through the window, the folder is taken as it is.
    folderToChoose = QString::fromStdString(root_ + "home/.local/out");
    W().OnChangeOutputFolder();
    EXPECT_EQ(Settings().OutputFolder, root_ + "home/.local/out/");
}

TEST_F(WindowTest, DiscMeterLabelsStayInsideTheMeter) {
    Open();
    auto* meter = W().findChild<CSizeRange*>(QStringLiteral("meter"));
    ASSERT_NE(meter, nullptr);
    for (const char* profile : {"disc-vcdimg", "disc-svcdimg", "disc-dvdimg"}) {
        const int p = ProfileNamed(profile);
        ASSERT_GE(p, 0) << profile;
        PickProfile(p);
        for (int q = 0; q < Box(1100)->count(); ++q) {
            Choose(1100, q);
            Settle();
            ASSERT_TRUE(meter->isVisible());
            const std::vector<QRect> labels = meter->LabelRects();
            ASSERT_GE(labels.size(), 2u) << profile;
            // "0min" starts at the meter's left edge instead of half outside it.
            EXPECT_EQ(labels.front().left(), 0) << profile << " q" << q;
            EXPECT_GT(labels.front().width(), 20) << profile;  // the whole "0min"
            for (const QRect& r : labels) {
                EXPECT_GE(r.left(), 0) << profile << " q" << q;
                EXPECT_LE(r.right(), meter->width() - 1) << profile << " q" << q;
            }
        }
    }
}
