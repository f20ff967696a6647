// Where the small dialogs start and what they show: the custom size at the source's size, the
// folder chooser at the output folder, Help in a window of our own without a browser, and the
// failure dialog's long lines wrapped.
#include <QAbstractItemView>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTreeView>

#include "WindowFixture.h"
#include "ui/dialogs/CustomResolutionDialog.h"
#include "ui/main/FailureDialog.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/HelpWindow.h"

using namespace uitest;

namespace {

// Runs f on the next modal dialog of type T once it is up, then closes it.
template <class T, class F>
void OnNextDialog(F f) {
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, f] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog) {
            f(*dialog);
            dialog->reject();
        }
        if (dialog || ++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

}  // namespace

class SmallDialogsTest : public WindowTest {};

TEST_F(SmallDialogsTest, CustomSizeStartsAtTheSourcesSize) {
    Open();
    const int p = ProfileNamed("mpeg1");
    PickProfile(p);
    struct Case {
        std::vector<int> selected;
        std::string width, height;
    } cases[] = {
        {{}, "0", "0"},         // no rows: nothing to start from
        {{1}, "1440", "1080"},  // the selected row's (anamorphic source: its stored size)
        {{}, "720", "576"},     // none selected: the first row's
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (i == 1) {
            AddFakeRow(root_ + "erste.avi", 60, 720, 576);
            AddFakeRow(root_ + "zweite.avi", 60, 1440, 1080);
        }
        W().SelectRows(c.selected);
        std::string width = "?", height = "?";
        OnNextDialog<CCustomResolutionDialog>([&](CCustomResolutionDialog& d) {
            width = d.WidthField()->text().toStdString();
            height = d.HeightField()->text().toStdString();
        });
        Choose(1106, 1);
        EXPECT_EQ(width, c.width) << i;
        EXPECT_EQ(height, c.height) << i;
        EXPECT_EQ(Settings().choices[p].custom_width, 0) << "cancelled: nothing stored";
    }
    // A size chosen before wins over the source's.
    Settings().choices[p].custom_width = 400;
    Settings().choices[p].custom_height = 300;
    std::string width;
    OnNextDialog<CCustomResolutionDialog>(
        [&](CCustomResolutionDialog& d) { width = d.WidthField()->text().toStdString(); });
    Choose(1106, 1);
    EXPECT_EQ(width, "400");
}

TEST_F(SmallDialogsTest, FolderChooserShowsTheCurrentOutputFolder) {
    const std::string deep = root_ + "Filme/Ä Sommer 2026/fertig";
    std::filesystem::create_directories(deep);
    CFolderBrowser browser(nullptr, "x", "y", QString::fromStdString(deep + "/"));
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    auto* path = browser.findChild<QLineEdit*>(QStringLiteral("path"));
    auto* tree = browser.findChild<QTreeView*>();
    ASSERT_NE(path, nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(path->text().toStdString(), deep);
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    // Once the folders are read, the output folder is the current row and in view.
    QRect shown;
    for (int i = 0; i < 300 && !tree->viewport()->rect().contains(shown); ++i) {
        QTest::qWait(10);
        shown = tree->visualRect(tree->currentIndex());
    }
    EXPECT_EQ(model->filePath(tree->currentIndex()).toStdString(), deep);
    EXPECT_TRUE(tree->viewport()->rect().contains(shown))
        << shown.y() << " in " << tree->viewport()->height();
    EXPECT_TRUE(tree->isExpanded(tree->currentIndex().parent()));
}

TEST_F(SmallDialogsTest, HelpWithoutABrowserOpensInAWindowOfOurOwn) {
    Open();
    uihooks::desktopOpensWebPages = [] { return false; };
    W().OnHelp();
    Settle();
    auto* help = W().findChild<CHelpWindow*>(QStringLiteral("helpWindow"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(opened.empty()) << "nothing handed to the desktop";
    const QString text = help->Browser()->toPlainText();
    EXPECT_FALSE(text.trimmed().isEmpty());
    EXPECT_EQ(help->Browser()->source().toLocalFile().toStdString(),
              prog_ + "Help/Overview/Overview.htm");
    const QString dir = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                            : QString::fromStdString(root_);
    QDir().mkpath(dir);
    EXPECT_TRUE(help->grab().save(dir + "/help-window-en.png"));
    // A link of the page's own list (resolved as a click resolves it) reads in the same window.
    help->Browser()->setSource(
        help->Browser()->source().resolved(QUrl(QStringLiteral("../Using/AddingVideos.htm"))));
    EXPECT_EQ(help->Browser()->source().toLocalFile().toStdString(),
              prog_ + "Help/Using/AddingVideos.htm");
    EXPECT_NE(help->Browser()->toPlainText(), text);
    // Home (the page that ships with the default brand) comes into the same window.
    W().OnHome();
    Settle();
    EXPECT_EQ(W().findChildren<CHelpWindow*>().size(), 1);
    EXPECT_EQ(help->Browser()->source().toLocalFile().toStdString(), prog_ + "Help/Home/Home.htm");
    // With a browser the desktop gets the page, as before.
    uihooks::desktopOpensWebPages = [] { return true; };
    W().OnHelp();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toStdString(), prog_ + "Help/Overview/Overview.htm");
    uihooks::desktopOpensWebPages = nullptr;
    help->close();
}

TEST_F(SmallDialogsTest, FailureDialogWrapsItsLongLines) {
    const QString line = QStringLiteral("[mpeg4 @ 0x55d0] ") + QString(40, QLatin1Char('x')) +
                         QStringLiteral("/") +
                         QString(300, QChar(0x00e4));  // one word far wider than the box
    CFailureDialog d(nullptr, QString::fromStdString(root_ + "film.avi"),
                     QStringLiteral("The converter stopped."), line + "\n" + line);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* details = d.findChild<QPlainTextEdit*>(QStringLiteral("failureDetails"));
    ASSERT_NE(details, nullptr);
    Settle();
    EXPECT_FALSE(details->horizontalScrollBar()->isVisible()) << "nothing hidden to the right";
    // A long path breaks at its slashes instead of widening the box past the screen.
    std::string longPath;
    for (int i = 0; i < 30; ++i)
        longPath += "/Verzeichnis-" + std::to_string(i);
    CFailureDialog wide(nullptr, QString::fromStdString(longPath + "/film.avi"),
                        QStringLiteral("x"), QStringLiteral("y"));
    wide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wide));
    EXPECT_LT(wide.width(), 1000);
    EXPECT_NE(wide.CopyText().indexOf(QString::fromStdString(longPath)), -1)
        << "the copied text keeps the path as it is";
    const QTextBlock first = details->document()->firstBlock();
    ASSERT_NE(first.layout(), nullptr);
    EXPECT_GT(first.layout()->lineCount(), 1) << "the long line goes on in the next row";
}
