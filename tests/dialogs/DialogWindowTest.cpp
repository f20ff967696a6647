// The secondary dialogs on the offscreen platform: opened, changed as a user would, and
// checked for what they hand back, what they refuse and what they show.
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "DialogTestKit.h"
#include "app/AppSettings.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/SourceItem.h"
#include "ui/controls/RangeSlider.h"
#include "ui/controls/mEdit.h"
#include "ui/dialogs/AdvancedDiscDialog.h"
#include "ui/dialogs/CustomResolutionDialog.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/OutputFormatDialog.h"
#include "ui/dialogs/PropertiesDialog.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/dialogs/ShutdownDialog.h"
#include "ui/dialogs/SplitDialog.h"
#include "ui/dialogs/SubtitleDialog.h"
#include "ui/dialogs/TrackPropertiesDialog.h"

using testkit::Messages;
namespace fs = std::filesystem;

namespace {

void ShowActive(QWidget& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Types a time into a field: Home, then the six digits (the colons are skipped by the field).
void TypeTime(CmEdit* field, const char* digits) {
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, QString::fromLatin1(digits));
}

// Drags a thumb of the slider with the mouse to the x position given.
void DragThumb(CRangeSlider* slider, bool left, int toX) {
    slider->repaint();  // the layout the mouse works on is the painted one
    const auto& g = slider->Model().LastLayout();
    const auto& box = left ? g.leftBox : g.rightBox;
    const QPoint from((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    const QPointF to(toX, from.y());
    QMouseEvent move(QEvent::MouseMove, to, to, slider->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to.toPoint());
}

QPushButton* Button(QWidget& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

}  // namespace

// --- split -----------------------------------------------------------------------------------

class SplitDialogTest : public DialogTest {};

TEST_F(SplitDialogTest, UntrimmedItemOpensWithWholeSpan) {
    CSplitDialog d(5025, 0, 5025);
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Marked Time Length: 01:23:45"));
    EXPECT_EQ(d.StartField()->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(d.EndField()->text(), QStringLiteral("01:23:45"));
    EXPECT_EQ(d.findChild<QLineEdit*>("minTime")->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(d.findChild<QLineEdit*>("maxTime")->text(), QStringLiteral("01:23:45"));
    double l = -1, r = -1;
    d.Slider()->GetRange(l, r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 5025);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Split Video"));
    ShowActive(d);
    testkit::SaveShot(d, "split");
}

TEST_F(SplitDialogTest, SliderTruncatesToWholeSecondsAndSaves) {
    CSplitDialog d(100, 0, 100);
    ShowActive(d);
    // The right end is corrected to the maximum, which reports the range at once.
    d.Slider()->SetRange(12.9, 150.5);
    EXPECT_EQ(d.Start(), 12u);
    EXPECT_EQ(d.End(), 100u);
    EXPECT_EQ(d.StartField()->text(), QStringLiteral("00:00:12"));
    EXPECT_EQ(d.EndField()->text(), QStringLiteral("00:01:40"));
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Marked Time Length: 00:01:28"));
    // Dragging the right thumb to the middle.
    DragThumb(d.Slider(), false, d.Slider()->width() / 2);
    EXPECT_GT(d.End(), 30u);
    EXPECT_LT(d.End(), 70u);
    EXPECT_EQ(d.EndField()->GetData().toStdString(), TimeDigits(d.End()));
    QTest::mouseClick(Button(d, "ok"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(SplitDialogTest, TimeFieldsTakenOnLeavingOrRefused) {
    CSplitDialog d(600, 10, 300);
    ShowActive(d);

    // A start at the end is refused with the start message; the field is restored.
    TypeTime(d.StartField(), "000500");
    d.EndField()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], QStringLiteral("The start time must be before the end time."));
    EXPECT_EQ(d.Start(), 10u);
    EXPECT_EQ(d.StartField()->text(), QStringLiteral("00:00:10"));
    EXPECT_TRUE(d.StartField()->hasFocus());

    // An accepted start moves the slider and shows the span in the fixed English form.
    TypeTime(d.StartField(), "000100");
    d.EndField()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_EQ(d.Start(), 60u);
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Length: 00:04:00"));
    double l = 0, r = 0;
    d.Slider()->GetRange(l, r);
    EXPECT_EQ(l, 60);

    // An end beyond the duration gets the end message, as does one not above the start.
    for (const char* typed : {"001001", "000100", "000030"}) {
        Messages().clear();
        TypeTime(d.EndField(), typed);
        d.StartField()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(Messages().size(), 1) << typed;
        EXPECT_EQ(Messages()[0], QStringLiteral("The end time must be after the start time."));
        EXPECT_EQ(d.End(), 300u);
        EXPECT_EQ(d.EndField()->text(), QStringLiteral("00:05:00"));
        EXPECT_TRUE(d.EndField()->hasFocus());
    }

    // The end at the duration itself is taken.
    Messages().clear();
    TypeTime(d.EndField(), "001000");
    d.StartField()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(d.End(), 600u);
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Length: 00:09:00"));
}

TEST_F(SplitDialogTest, EnterInAFieldSavesTheTypedTime) {
    CSplitDialog d(600, 0, 600);
    ShowActive(d);
    TypeTime(d.EndField(), "000200");
    QTest::keyClick(d.EndField(), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.End(), 120u);
}

TEST_F(SplitDialogTest, EmptySpanCannotBeSaved) {
    CSplitDialog d(100, 0, 100);
    ShowActive(d);
    DragThumb(d.Slider(), true, d.Slider()->width());  // left thumb onto the right one
    EXPECT_EQ(d.Start(), d.End());
    QTest::mouseClick(Button(d, "ok"), Qt::LeftButton);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], QStringLiteral("The end time must be after the start time."));
}

TEST_F(SplitDialogTest, ZeroDurationCannotBeSaved) {
    CSplitDialog d(0, 0, 0);
    ShowActive(d);
    TypeTime(d.EndField(), "000001");
    d.StartField()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Messages().size(), 1);
    TypeTime(d.StartField(), "000000");
    d.EndField()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Messages().size(), 2);
    Messages().clear();
    d.accept();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Messages().size(), 1);
}

TEST_F(SplitDialogTest, HoursAboveFiftyNineShowThePrompt) {
    CSplitDialog d(70 * 3600, 0, 70 * 3600);
    EXPECT_EQ(d.findChild<QLineEdit*>("maxTime")->text(), QStringLiteral("70:00:00"));
    EXPECT_EQ(d.EndField()->text(), QStringLiteral("_0:00:00"));
}

TEST_F(SplitDialogTest, GermanTexts) {
    testkit::LoadLanguage("German");
    CSplitDialog d(3600, 600, 1200);
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Markierte Länge: 00:10:00"));
    ShowActive(d);
    testkit::SaveShot(d, "split-german");
}
