// The main window driven by keys alone: add files (Ctrl+O), a row's properties (Enter), its
// menu (Shift+F10, the Menu key), convert (Ctrl+Return), stop (Escape, with the Stop
// question); a key that cannot act says why; the buttons' tool tips name their keys.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "WindowFixture.h"
#include "ui/dialogs/PropertiesDialog.h"

using namespace uitest;

namespace {

// Runs what while a timer closes the first modal dialog or popup menu that opens, and says
// which kind it was ("properties", "menu", "other" or "" for none).
template <class Action>
std::string OpenedBy(QWidget* mainWindow, Action what) {
    std::string seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            seen = qobject_cast<QMenu*>(popup) ? "menu" : "other";
            popup->close();
        } else if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                   d && d != mainWindow) {
            seen = qobject_cast<CPropertiesDialog*>(d) ? "properties" : "other";
            d->reject();
        }
    });
    closer.start(20);
    what();
    QTest::qWait(100);
    closer.stop();
    // The offscreen platform gives the window back its activation only when told (a desktop
    // does it when the menu or dialog closes); window-wide keys need it.
    QApplication::setActiveWindow(mainWindow);
    return seen;
}

TEST_F(WindowTest, AddConvertStopAndPropertiesWithKeysAlone) {
    const std::string a = MakeClip("long.avi", 60, "640x480");
    const std::string b = MakeClip("next.avi", 3);
    Settings().OutputFolder = root_ + "out/";
    Open();
    PickProfile(ProfileNamed("mp4"));
    QTreeWidget* list = List();
    QLabel* status = Control<QLabel>(1036);

    // Keys that cannot act yet say why.
    QTest::keyClick(&W(), Qt::Key_Escape);
    EXPECT_EQ(status->text().toStdString(), Main("Key nothing to stop"));
    QTest::keyClick(&W(), Qt::Key_S, Qt::ControlModifier);  // focus outside the list
    ASSERT_FALSE(boxes.empty()) << "Ctrl+S with no row selected says so";
    EXPECT_EQ(boxes.back().text.toStdString(), Main("Select a video"));
    EXPECT_TRUE(W().isVisible()) << "Escape never closes the window";

    filesToOpen = QStringList{QString::fromStdString(a), QString::fromStdString(b)};
    QTest::keyClick(&W(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(W().RowCount(), 2) << "Ctrl+O adds files";

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    ASSERT_EQ(list->currentItem(), list->topLevelItem(0));
    list->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(OpenedBy(&W(), [&] { QTest::keyClick(list, Qt::Key_Return); }), "properties");
    EXPECT_EQ(OpenedBy(&W(), [&] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); }),
              "menu");
    EXPECT_EQ(OpenedBy(&W(), [&] { QTest::keyClick(list, Qt::Key_Menu); }), "menu");

    // Ctrl+Return converts; Escape while it runs asks the Stop question, and OK stops it.
    bool pressed = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (pressed || !W().Busy() || W().RowText(0, 4).find('%') == std::string::npos)
            return;
        pressed = true;
        QTest::keyClick(&W(), Qt::Key_O, Qt::ControlModifier);  // refused while busy
        EXPECT_EQ(status->text().toStdString(), Main("Key busy"));
        boxes.clear();
        answers = {BoxAnswer::Ok};
        QTest::keyClick(&W(), Qt::Key_Escape);
    });
    driver.start(20);
    QTest::keyClick(&W(), Qt::Key_Return, Qt::ControlModifier);
    driver.stop();
    ASSERT_TRUE(pressed) << "the batch did not run: " << ToolLog() << " row0: " << W().RowText(0, 4)
                         << " status: " << status->text().toStdString()
                         << " boxes: " << boxes.size()
                         << (boxes.empty() ? "" : boxes[0].text.toStdString());
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].text.toStdString().find(Main("Are you sure")), std::string::npos)
        << boxes[0].text.toStdString();
    EXPECT_FALSE(W().Busy());
    EXPECT_EQ(W().RowText(0, 4), Main("Status Abortive"));

    // The tool tips name the keys.
    EXPECT_TRUE(Control<QToolButton>(1000)->toolTip().endsWith(QStringLiteral("(Ctrl+O)")))
        << Control<QToolButton>(1000)->toolTip().toStdString();
    EXPECT_TRUE(Control<QPushButton>(1018)->toolTip().endsWith(QStringLiteral("(Esc)")))
        << Control<QPushButton>(1018)->toolTip().toStdString();
}

}  // namespace
