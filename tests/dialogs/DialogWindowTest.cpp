// The secondary dialogs on the offscreen platform: opened, changed as a user would, and
// checked for what they hand back, what they refuse and what they show.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "../subtitle/SubtitleSamples.h"
#include "DialogTestKit.h"
#include "app/AppSettings.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/SourceItem.h"
#include "subtitle/SubtitleCharsets.h"
#include "ui/controls/RangeSlider.h"
#include "ui/controls/mEdit.h"
#include "ui/dialogs/AdvancedDiscDialog.h"
#include "ui/dialogs/CustomResolutionDialog.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/DiscImageGroup.h"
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

// Keyboard focus in Qt works in the active window, so tests that type or check hasFocus() go
// through here first. A failed ASSERT leaves just this helper: the failure is recorded, but the
// calling test carries on with its next line.
void ShowActive(QWidget& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Types a time into a field: Home, then the six digits (the colons are skipped by the field).
void TypeTime(CmEdit* field, const char* digits) {
    // Home drops the selection made by focusing, so the digits typed overwrite from the first
    // place on and places not typed over keep their old value. With six digits the milliseconds
    // stay: "000500" over 00:00:10.000 gives 00:05:00.000. The time is not taken here; the caller
    // moves the focus or presses Enter for that.
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, QString::fromLatin1(digits));
}

// Drags a thumb of the slider with the mouse to the x position given.
void DragThumb(CRangeSlider* slider, bool left, int toX) {
    slider->repaint();  // the layout the mouse works on is the painted one
    // The press point is the centre of the thumb's painted box, so the drag starts on the thumb
    // whatever size the slider was given. The point is worked out before the press, since the
    // layout may change once the thumb moves.
    const auto& g = slider->Model().LastLayout();
    const auto& box = left ? g.leftBox : g.rightBox;
    const QPoint from((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    const QPointF to(toX, from.y());
    // A move has no button of its own, hence NoButton first, while LeftButton in the next argument
    // says that it is still held down. Building the event by hand keeps that state under the
    // test's control, and sendEvent returns after the slider has handled it.
    QMouseEvent move(QEvent::MouseMove, to, to, slider->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to.toPoint());
}

// A name without a match is recorded as a failure that shows the name, and null is returned.
// Callers use the result at once, so the name has to be an object name the dialog really sets,
// such as "ok", "cancel" or "browse".
QPushButton* Button(QWidget& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

}  // namespace

// --- split -----------------------------------------------------------------------------------

class SplitDialogTest : public DialogTest {};

TEST_F(SplitDialogTest, UntrimmedItemOpensWithWholeSpan) {
    // The duration is given in seconds, the start and the end in milliseconds. 5025 s is 3600 + 23
    // * 60 + 45, hence 01:23:45 in the label, the end field and the maximum.
    CSplitDialog d(5025, 0, 5025000);
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Marked Time Length: 01:23:45"));
    EXPECT_EQ(d.StartField()->text(), QStringLiteral("00:00:00.000"));
    EXPECT_EQ(d.EndField()->text(), QStringLiteral("01:23:45.000"));
    EXPECT_EQ(d.findChild<QLineEdit*>("minTime")->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(d.findChild<QLineEdit*>("maxTime")->text(), QStringLiteral("01:23:45"));
    // The slider works in seconds, so its right end is 5025 and not 5025000. Starting from -1
    // makes a GetRange that writes nothing fail the checks below.
    double l = -1, r = -1;
    d.Slider()->GetRange(l, r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 5025);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Split Video"));
    ShowActive(d);
    testkit::SaveShot(d, "split");
}

TEST_F(SplitDialogTest, SliderTakesMillisecondsAndSaves) {
    CSplitDialog d(100, 0, 100000);
    ShowActive(d);
    // The right end is corrected to the maximum, which reports the range at once.
    d.Slider()->SetRange(12.9, 150.5);
    // 12.9 s becomes 12900 ms, and 150.5 is limited to the duration of 100 s, so the end is
    // 100000. The span is 100000 - 12900 = 87100 ms, shown as 00:01:27.100.
    EXPECT_EQ(d.Start(), 12900u);
    EXPECT_EQ(d.End(), 100000u);
    EXPECT_EQ(d.StartField()->text(), QStringLiteral("00:00:12.900"));
    EXPECT_EQ(d.EndField()->text(), QStringLiteral("00:01:40.000"));
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Marked Time Length: 00:01:27.100"));
    // A part of a millisecond is cut, never rounded up past the frame.
    d.Slider()->SetRange(12.3456, 150);
    // 12.3456 s is 12345.6 ms; cutting gives 12345 where rounding would give 12346.
    EXPECT_EQ(d.Start(), 12345u);
    // Dragging the right thumb to the middle.
    DragThumb(d.Slider(), false, d.Slider()->width() / 2);
    // Half the width stands for about 50000 ms of the 100000, but the exact value depends on the
    // slider's margins and the pixel hit. The wide bounds keep the check independent of style and
    // window size.
    EXPECT_GT(d.End(), 30000u);
    EXPECT_LT(d.End(), 70000u);
    char ms[8];
    std::snprintf(ms, sizeof ms, "%03u", d.End() % 1000u);
    // The field's data is compared as bare digits without colons or dot: six for the time from
    // TimeDigits, then three for the milliseconds. "%03u" pads a remainder such as 7 to "007";
    // without the padding the digits would not line up with the field.
    EXPECT_EQ(d.EndField()->GetData().toStdString(), TimeDigits(d.End() / 1000u) + ms);
    QTest::mouseClick(Button(d, "ok"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(SplitDialogTest, TimeFieldsTakenOnLeavingOrRefused) {
    // The dialog opens with 10 s to 300 s of a 600 s video. A typed time is judged when the focus
    // leaves its field, so in this test each TypeTime is followed by setFocus on the other field,
    // and the state left by one step is the start of the next.
    CSplitDialog d(600, 10000, 300000);
    ShowActive(d);

    // A start at the end is refused with the start message; the field is restored.
    TypeTime(d.StartField(), "000500");
    d.EndField()->setFocus(Qt::TabFocusReason);
    // ASSERT and not EXPECT, because the next line reads the first message and an empty list has
    // none to read.
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], QStringLiteral("The start time must be before the end time."));
    // "000500" is 300 s, equal to the end, so the start must lie strictly below it. A refusal
    // leaves the stored value, puts the old text back and returns the focus to the field that was
    // refused.
    EXPECT_EQ(d.Start(), 10000u);
    EXPECT_EQ(d.StartField()->text(), QStringLiteral("00:00:10.000"));
    EXPECT_TRUE(d.StartField()->hasFocus());

    // An accepted start moves the slider and shows the span in the fixed English form.
    TypeTime(d.StartField(), "000100");
    d.EndField()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_EQ(d.Start(), 60000u);
    // 300000 - 60000 = 240000 ms, four minutes. A span of whole seconds is shown without
    // milliseconds; a later step here, with 539750 ms, shows them as .750.
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Length: 00:04:00"));
    double l = 0, r = 0;
    d.Slider()->GetRange(l, r);
    EXPECT_EQ(l, 60);

    // An end beyond the duration gets the end message, as does one not above the start.
    for (const char* typed : {"001001", "000100", "000030"}) {
        // The three inputs are 601 s, one second past the duration, 60 s, equal to the start, and
        // 30 s, below it. Each refusal leaves the end at 300000, so the turns do not depend on one
        // another, and clearing the recorder lets each expect exactly one message.
        Messages().clear();
        TypeTime(d.EndField(), typed);
        d.StartField()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(Messages().size(), 1) << typed;
        EXPECT_EQ(Messages()[0], QStringLiteral("The end time must be after the start time."));
        EXPECT_EQ(d.End(), 300000u);
        EXPECT_EQ(d.EndField()->text(), QStringLiteral("00:05:00.000"));
        EXPECT_TRUE(d.EndField()->hasFocus());
    }

    // The end at the duration itself is taken.
    Messages().clear();
    // 001000 is 600 s, the duration itself: the upper bound is inclusive, whereas the start and
    // the end may not be equal. The span becomes 600 - 60 = 540 s, nine minutes.
    TypeTime(d.EndField(), "001000");
    d.StartField()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(d.End(), 600000u);
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Length: 00:09:00"));

    // Milliseconds typed after the seconds are taken with them.
    TypeTime(d.StartField(), "000100250");
    d.EndField()->setFocus(Qt::TabFocusReason);
    // 000100250 is 60 s and 250 ms. The end is 600000, so 539750 ms remain, which is 00:08:59.750,
    // and the slider gets the same start as 60.25 s without losing the fraction.
    EXPECT_EQ(d.Start(), 60250u);
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Length: 00:08:59.750"));
    d.Slider()->GetRange(l, r);
    EXPECT_DOUBLE_EQ(l, 60.25);
}

TEST_F(SplitDialogTest, EnterInAFieldSavesTheTypedTime) {
    CSplitDialog d(600, 0, 600000);
    ShowActive(d);
    // The field still has the focus when Return is pressed, so no change of focus has taken the
    // time beforehand. The accepted dialog must nevertheless hand back 120000 and not the 600000
    // it was opened with.
    TypeTime(d.EndField(), "000200");
    QTest::keyClick(d.EndField(), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.End(), 120000u);
}

TEST_F(SplitDialogTest, EmptySpanCannotBeSaved) {
    CSplitDialog d(100, 0, 100000);
    ShowActive(d);
    // The slider lets its thumbs meet, so a span of zero length can exist while the dialog is
    // open. It is turned down at OK: the dialog stays open, its result is not Accepted and the end
    // message appears.
    DragThumb(d.Slider(), true, d.Slider()->width());  // left thumb onto the right one
    EXPECT_EQ(d.Start(), d.End());
    QTest::mouseClick(Button(d, "ok"), Qt::LeftButton);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], QStringLiteral("The end time must be after the start time."));
}

TEST_F(SplitDialogTest, ZeroDurationCannotBeSaved) {
    // With a duration of 0 no span fits. An end of 1 s lies beyond the duration, a start of 0 is
    // not below the end of 0, and accept() finds the span empty, so each of the three attempts
    // brings one message.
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
    // 70 hours are 252000 s, or 252000000 ms. The maximum label shows 70:00:00 in full, while the
    // field leaves the tens place of the hours blank and keeps the 0 after it.
    CSplitDialog d(70 * 3600, 0, 70 * 3600 * 1000u);
    EXPECT_EQ(d.findChild<QLineEdit*>("maxTime")->text(), QStringLiteral("70:00:00"));
    EXPECT_EQ(d.EndField()->text(), QStringLiteral("_0:00:00.000"));
}

// A partly typed time is read by position, its blanks as zeros; the field then shows the
// time taken.
TEST_F(SplitDialogTest, PartlyTypedTimeCountsBlanksAsZeros) {
    CSplitDialog d(600, 0, 600000);
    ShowActive(d);
    // Typed over the selection that focusing makes: the digits not typed stay blank.
    auto typePartly = [](CmEdit* field, const char* digits) {
        // Unlike TypeTime this presses no Home, so the selection made by focusing is still there
        // and the first digit replaces the whole text. That is what leaves blanks behind the
        // digits typed, where TypeTime leaves the old ones.
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, QString::fromLatin1(digits));
    };
    typePartly(d.EndField(), "00013");
    EXPECT_EQ(d.EndField()->text(), QStringLiteral("00:01:3_.___"));
    d.StartField()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(Messages().isEmpty());
    // 00:01:3_ has a 3 in the tens place of the seconds; with the blank read as 0 it is 30, so the
    // end is 60 + 30 = 90 s. Closing the digits up instead would have read a 3 in the units place.
    EXPECT_EQ(d.End(), 90000u);
    EXPECT_EQ(d.EndField()->text(), QStringLiteral("00:01:30.000"));
    typePartly(d.StartField(), "0001");
    EXPECT_EQ(d.StartField()->text(), QStringLiteral("00:01:__.___"));
    d.EndField()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(d.Start(), 60000u);
    EXPECT_EQ(d.StartField()->text(), QStringLiteral("00:01:00.000"));
    // The end is 90000 and the start 60000, so 30 s are left. Both come from partly typed fields,
    // which shows that the completed time is used for the span as well as for the text.
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Length: 00:00:30"));
    // A blank in the middle stays in its place too: 0_:02:00 is two minutes.
    typePartly(d.EndField(), "0");
    // Key_Right steps over the units place of the hours without filling it, so the four digits
    // that follow land in the minutes and seconds.
    QTest::keyClick(d.EndField(), Qt::Key_Right);
    QTest::keyClicks(d.EndField(), QStringLiteral("0200"));
    EXPECT_EQ(d.EndField()->text(), QStringLiteral("0_:02:00.___"));
    // Enter saves it the same way.
    QTest::keyClick(d.EndField(), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The hours 0_ count as 0, the minutes are 02 and the seconds 00, giving 120000 ms. That lies
    // above the start of 60000, so Enter can close the dialog.
    EXPECT_EQ(d.End(), 120000u);
}

// Ctrl+A selects the whole time wherever the insertion is, so typing replaces all of it.
TEST_F(SplitDialogTest, CtrlASelectsTheWholeTime) {
    CSplitDialog d(600, 0, 600000);
    ShowActive(d);
    CmEdit* field = d.EndField();
    field->setFocus(Qt::TabFocusReason);
    // End puts the insertion at the far end, where a selection counted from the insertion alone
    // could miss the text before it.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), field->text());
    QTest::keyClicks(field, QStringLiteral("0002001"));
    EXPECT_EQ(field->text(), QStringLiteral("00:02:00.1__"));
    d.StartField()->setFocus(Qt::TabFocusReason);
    // The 1 stands in the tenths place, so .1__ is 100 ms and the end 120000 + 100. Reading it as
    // a bare number would give 1 ms.
    EXPECT_EQ(d.End(), 120100u);
}

// The pictures' keys move their handle: a frame, a second, ten seconds, the ends; I and O set
// the start and the end at the frame a picture shows. The slider and the fields follow.
TEST_F(SplitDialogTest, FrameViewKeysMoveTheirHandle) {
    CSplitDialog d(100, 10000, 50000);
    ShowActive(d);
    CFrameView* start = d.StartView();
    start->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(start->hasFocus());
    // The rows form one walk: the start reached by a row is where the next one sets out, so they
    // cannot be reordered on their own. From 10000 it goes 10040, 10080, 10040, then a second and
    // ten seconds on and back, to 0, where a further Left stays at 0.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        uint32_t start;
    } steps[] = {
        {Qt::Key_Right, Qt::NoModifier, 10040},  // one frame at 25 frames per second
        {Qt::Key_Right, Qt::NoModifier, 10080},    {Qt::Key_Left, Qt::NoModifier, 10040},
        {Qt::Key_Right, Qt::ShiftModifier, 11040}, {Qt::Key_PageDown, Qt::NoModifier, 21040},
        {Qt::Key_PageUp, Qt::NoModifier, 11040},   {Qt::Key_Left, Qt::ShiftModifier, 10040},
        {Qt::Key_Home, Qt::NoModifier, 0},         {Qt::Key_Left, Qt::NoModifier, 0},
        {Qt::Key_End, Qt::NoModifier, 49999},  // the start stays before the end
    };
    for (const auto& s : steps) {
        QTest::keyClick(start, s.key, s.mods);
        EXPECT_EQ(d.Start(), s.start) << s.key;
        // The end must not move while the start's picture has the keys, not even when End sends
        // the start to 49999, one millisecond below it.
        EXPECT_EQ(d.End(), 50000u);
    }
    EXPECT_EQ(d.StartField()->text(), QStringLiteral("00:00:49.999"));
    double l = 0, r = 0;
    d.Slider()->GetRange(l, r);
    EXPECT_DOUBLE_EQ(l, 49.999);

    CFrameView* end = d.EndView();
    end->setFocus(Qt::TabFocusReason);
    QTest::keyClick(end, Qt::Key_End);
    // On the end's picture the same key goes to the duration, 100000, as there is no handle above
    // it. Two steps of ten seconds then bring it down to 80000.
    EXPECT_EQ(d.End(), 100000u);
    QTest::keyClick(end, Qt::Key_PageUp);
    QTest::keyClick(end, Qt::Key_PageUp);
    EXPECT_EQ(d.End(), 80000u);
    QTest::keyClick(start, Qt::Key_Home);
    EXPECT_EQ(d.Start(), 0u);
    QTest::keyClick(end, Qt::Key_I);  // the start where the end's picture is
    EXPECT_EQ(d.Start(), 80000u - 1u);
    QTest::keyClick(start, Qt::Key_PageUp);
    QTest::keyClick(start, Qt::Key_O);  // the end where the start's picture is
    EXPECT_EQ(d.End(), 69999u + 1u);
    EXPECT_EQ(d.EndField()->text(), QStringLiteral("00:01:10.000"));
    // The slider keeps its own keys.
    QTest::keyClick(end, Qt::Key_End);
    d.Slider()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d.Slider(), Qt::Key_Left);
    // One press of Left on the slider lowers both ends, which is how it differs from the picture
    // keys that move one handle. The end was put back to 100000 before, so that both have a known
    // value to fall below.
    EXPECT_LT(d.Start(), 69999u);
    EXPECT_LT(d.End(), 100000u);
    QTest::mouseClick(Button(d, "ok"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted) << Messages().join(QLatin1Char('|')).toStdString();
}

// Refusing a time ends the press on the slider that left the field: neither it nor the next
// press on the track drags anything. Once with the recorded box, once with a real one.
TEST_F(SplitDialogTest, PressThatEndsInARefusalDragsNothing) {
    // The recorded turn comes first because the second one sets the message hook to null and does
    // not set it again within this test. In that second turn the Messages() list gets nothing,
    // hence the count is checked for the first turn alone.
    for (const bool realBox : {false, true}) {
        SCOPED_TRACE(realBox ? "real message box" : "recorded message");
        Messages().clear();
        if (realBox)
            dialogs::messageBox = nullptr;
        // Closes whatever modal box comes up, as a user would.
        QTimer closer;
        // A modal box runs an event loop of its own inside the mousePress call below. A timer with
        // interval 0 fires in that loop and closes the box; without it the call would not return.
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        CSplitDialog d(420, 100000, 300000);
        ShowActive(d);
        CRangeSlider* slider = d.Slider();
        slider->repaint();
        // Both points come from the painted layout: one midway between the thumbs on the span, the
        // other halfway from the left edge to the left thumb. The start of 100 s in 420 s leaves
        // room for the second, and the ASSERT below checks that it has a positive x.
        const auto& g = slider->Model().LastLayout();
        const QPoint onSpan((g.span.left + g.span.right) / 2, slider->height() / 2);
        const QPoint onTrack(g.leftThumb.left / 2, slider->height() / 2);
        ASSERT_LT(0, onTrack.x());
        // Moves the mouse with the left button held, as DragThumb does, but without press or
        // release, so that the press and the move can be checked apart.
        auto moveTo = [&](QPoint at) {
            QMouseEvent move(QEvent::MouseMove, at, at, slider->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
        };

        TypeTime(d.StartField(), "000500");  // not below the end: refused on leaving
        closer.start();
        // The press takes the focus away from the start field, and 300 s is not below the end of
        // 300 s, so the refusal happens while this call is still handling the press. The timer
        // runs just around the call so that it cannot close something else later.
        QTest::mousePress(slider, Qt::LeftButton, {}, onSpan);
        closer.stop();
        d.activateWindow();  // back from the box: the offscreen platform has no window manager
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        if (!realBox)
            EXPECT_EQ(Messages().size(), 1);
        EXPECT_TRUE(d.StartField()->hasFocus());
        // The field is back at 100 s and has the focus again. The mouse button has not been
        // released yet, so the move that follows is what would drag the span if the slider still
        // held on to the press.
        EXPECT_EQ(d.StartField()->text(), QStringLiteral("00:01:40.000"));
        moveTo(onSpan + QPoint(slider->width() / 4, 0));
        EXPECT_EQ(d.Start(), 100000u);
        EXPECT_EQ(d.End(), 300000u);

        // The next press on the track, away from the thumbs and the span: no drag either.
        closer.start();
        // This time the field holds the valid 100 s. The timer runs again all the same, so that a
        // box coming up unexpectedly would be closed and the test could go on to its checks.
        QTest::mousePress(slider, Qt::LeftButton, {}, onTrack);
        closer.stop();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        // A quarter of the slider's width is far more than a stray pixel, so a drag would show
        // clearly in the start or the end.
        moveTo(onTrack + QPoint(slider->width() / 4, 0));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, onTrack);
        EXPECT_EQ(d.Start(), 100000u);
        EXPECT_EQ(d.End(), 300000u);
        d.reject();
    }
}

TEST_F(SplitDialogTest, GermanTexts) {
    // The language is loaded before the dialog is made, because the label is checked straight
    // after construction. 1200000 - 600000 ms is ten minutes.
    testkit::LoadLanguage("German");
    CSplitDialog d(3600, 600000, 1200000);
    EXPECT_EQ(d.SpanLabel()->text(), QStringLiteral("Markierte Länge: 00:10:00"));
    ShowActive(d);
    testkit::SaveShot(d, "split-german");
}

// --- subtitle --------------------------------------------------------------------------------

namespace {
// A fonts folder holding only the given files (names in any letter case).
std::string FontsWith(const std::string& parent, std::initializer_list<const char*> files) {
    // create_directories accepts a folder that is already there, so a second call with the same
    // parent adds files to it; one test uses this to let a font appear while its dialog is open.
    // The files hold just the word "font", so what counts for these tests is their names.
    const std::string dir = parent + "/fonts";
    fs::create_directories(dir);
    for (const char* f : files)
        std::ofstream(dir + "/" + f) << "font";
    return dir;
}
}  // namespace

class SubtitleDialogTest : public DialogTest {};

TEST_F(SubtitleDialogTest, DefaultCharsetFromSystemLanguage) {
    const std::string fonts = FontsWith(folder_, {"arial.ttf"});
    struct Case {
        // langId is the system language handed to the dialog and itemCharset the set stored
        // before, with -1 for none. kSubtitleCharsetCount is one past the last row, so it is
        // treated like -1 and the language decides; the last row stores 5 and that beats the
        // Cyrillic the language would give.
        uint16_t langId;
        int itemCharset;
        const char* shown;
    } cases[] = {
        {0x0419, -1, "Cyrillic (Windows-1251)"},
        {0x0804, -1, "Simplified Chinese (GBK)"},
        {0x0809, -1, "Western European (Windows-1252)"},
        {0x0C01, kSubtitleCharsetCount, "Arabic (Windows-1256)"},  // outside the table: not chosen
        {0x0419, 5, "Hebrew (Windows-1255)"},  // a chosen set wins over the language
    };
    for (const Case& c : cases) {
        CSubtitleDialog d(nullptr, c.langId, fonts);
        d.charsetIndex = c.itemCharset;
        // Queued before Run so that it fires once the dialog's event loop is going; Run would
        // otherwise wait for a user. The list can still be read after Run has returned false.
        QTimer::singleShot(0, &d, &QDialog::reject);
        EXPECT_FALSE(d.Run());
        EXPECT_EQ(d.CharsetList()->currentText(), QString::fromLatin1(c.shown)) << c.langId;
    }
}

TEST_F(SubtitleDialogTest, OkStoresCodePageFontAndSize) {
    // Of the four Arabic fonts only the third exists, written in other letter case.
    const std::string fonts = FontsWith(folder_, {"ANDLSO.TTF"});
    CSubtitleDialog d(nullptr, 0x0409, fonts);
    // The video's folder is the one the file picker is expected to open in: "/videos/film one.mkv"
    // leads to "/videos/", with the slash kept. The text scale of 4 is the entry "Normal".
    d.videoPath = "/videos/film one.mkv";
    d.textScale = 4;
    QString askedTitle, askedDir, askedFilter;
    // The hook stands in for the file picker: it notes what was asked and returns a path, where an
    // empty optional would mean that the user cancelled. It writes to locals by reference and is
    // called while Run is going on, so they are still alive.
    dialogs::openFile = [&](const QString& title, const QString& dir, const QString& filter) {
        askedTitle = title;
        askedDir = dir;
        askedFilter = filter;
        return std::optional<QString>(QStringLiteral("/videos/film one.ar.srt"));
    };
    // This runs inside Run's event loop, and click() returns after the dialog has handled it. The
    // steps therefore happen in order: a refused OK, the choice of a file, the two lists, then the
    // OK that ends Run.
    QTimer::singleShot(0, &d, [&] {
        EXPECT_EQ(d.SizeList()->currentText(), QStringLiteral("Normal"));
        EXPECT_EQ(d.findChild<QLineEdit*>("videoPath")->text(),
                  QStringLiteral("/videos/film one.mkv"));
        // OK without a file is refused even though the fonts exist.
        Button(d, "ok")->click();
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Please select a subtitle file.")});
        EXPECT_TRUE(d.isVisible());
        Button(d, "browse")->click();
        d.CharsetList()->setCurrentIndex(1);
        d.SizeList()->setCurrentIndex(2);
        testkit::SaveShot(d, "subtitle");
        Button(d, "ok")->click();
    });
    ASSERT_TRUE(d.Run());
    EXPECT_EQ(askedTitle, QStringLiteral("Open subtitle file"));
    EXPECT_EQ(askedDir, QStringLiteral("/videos/"));
    EXPECT_EQ(askedFilter, QStringLiteral("All Files(*.srt,*.sub,*.ssa,*.ass,*.smi) "
                                          "(*.srt *.sub *.ssa *.ass *.smi)"));
    // Run hands its results back in the dialog's fields. Row 1 gives CP1256, and the size entry at
    // index 2 gives scale 5, as the entries count up from 3.
    EXPECT_EQ(d.subtitlePath, "/videos/film one.ar.srt");
    EXPECT_EQ(d.codePage, "CP1256");
    EXPECT_EQ(d.fontFile, "andlso.ttf");  // the table's spelling
    EXPECT_EQ(d.charsetIndex, 1);
    EXPECT_EQ(d.textScale, 5);
}

TEST_F(SubtitleDialogTest, CharsetWithoutFontsKeepsTheDialogOpen) {
    const std::string fonts = FontsWith(folder_, {"ARIAL.TTF", "BATANG.TTC"});
    CSubtitleDialog d(nullptr, 0x0411, fonts);  // Japanese system: row 6
    d.subtitlePath = "/videos/a.srt";
    // A marker value: if it is still there after the refused OK and after Cancel, neither wrote
    // the code page.
    d.codePage = "unchanged";
    QTimer::singleShot(0, &d, [&] {
        // The row follows from the Japanese system language. Neither of the two fonts in the
        // folder belongs to that row, so OK has nothing to draw with and refuses although a
        // subtitle file is set.
        EXPECT_EQ(d.CharsetList()->currentIndex(), 6);
        Button(d, "ok")->click();
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_EQ(Messages()[0], QStringLiteral("Fail to load the font resource, please change the "
                                                "\"Subtilte Charset\" to try again."));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.codePage, "unchanged");
        // A browse that is cancelled changes nothing.
        dialogs::openFile = [](const QString&, const QString&, const QString&) {
            // An empty optional is the answer of a picker that was cancelled; the path set before
            // Run must survive it.
            return std::optional<QString>();
        };
        Button(d, "browse")->click();
        Button(d, "cancel")->click();
    });
    EXPECT_FALSE(d.Run());
    EXPECT_EQ(d.subtitlePath, "/videos/a.srt");
    EXPECT_EQ(d.codePage, "unchanged");
    // The row selected on opening is found in charsetIndex even though the dialog was cancelled,
    // while the path and the code page keep what they had before Run.
    EXPECT_EQ(d.charsetIndex, 6);
}

namespace {
// A subtitle file of the samples written into folder.
std::string WriteSample(const std::string& folder, const char* name) {
    // Written in binary mode so that the sample's bytes reach the file unchanged; a translated
    // line end would alter encoded text. An unknown name is recorded as a failure and gives an
    // empty path.
    for (const SubtitleSample& s : SubtitleSamples())
        if (std::string(s.name) == name) {
            const std::string path = folder + "/" + name + ".srt";
            std::ofstream(path, std::ios::binary) << s.Bytes();
            return path;
        }
    ADD_FAILURE() << "no sample " << name;
    return "";
}
}  // namespace

TEST_F(SubtitleDialogTest, DetectedSetIsPreselectedAndPreviewed) {
    const std::string fonts = FontsWith(folder_, {"ARIAL.TTF", "simhei.ttf"});
    const std::string russian = WriteSample(folder_, "cp1251");
    const std::string chinese = WriteSample(folder_, "gb18030");
    for (const char* language : {"English", "German"}) {
        // The language is switched before the dialog is made, and the whole flow runs once in
        // each, since the width of the note and the screenshots depend on the texts.
        testkit::LoadLanguage(language);
        // An English system, a file written in CP1251 and no set chosen yet: Russian.
        CSubtitleDialog d(nullptr, 0x0409, fonts);
        d.tracksTaken = false;
        d.videoPath = "/home/user/Videos/Фильм.mkv";
        d.subtitlePath = russian;
        d.textScale = 4;
        QTimer::singleShot(0, &d, [&] {
            // No set is stored and the system language is English, so row 8 can come from nothing
            // but the bytes of the file.
            EXPECT_EQ(d.CharsetList()->currentIndex(), 8);
            const QString readable = d.Preview()->toPlainText();
            EXPECT_TRUE(readable.startsWith(QStringLiteral("Где ты был всю ночь?")))
                << readable.toStdString();
            EXPECT_EQ(readable.count('\n'), 3);  // four lines, no counters or timings
            ShowActive(d);
            testkit::SaveShot(d, std::string("subtitle-preview-")
                                     .append(std::string(language) == "English" ? "en" : "de")
                                     .c_str());
            // The preview follows the list: read as Western Europe it is no longer Russian.
            d.CharsetList()->setCurrentIndex(0);
            // Row 0 decodes the same bytes with another table, so the text has to change and the
            // Russian word has to be gone. Row 8 is selected again afterwards for the steps that
            // follow.
            EXPECT_NE(d.Preview()->toPlainText(), readable);
            EXPECT_FALSE(d.Preview()->toPlainText().contains(QStringLiteral("Где")));
            d.CharsetList()->setCurrentIndex(8);
            // A format without subtitle tracks says so under the list, in full.
            d.UseList()->setCurrentIndex(1);
            const QString note = d.UseNote()->text();
            EXPECT_FALSE(note.isEmpty());
            // The note's text is measured with the label's own font and compared with the label's
            // width, so a translation too long for the space fails here and is printed.
            EXPECT_LE(d.UseNote()->fontMetrics().horizontalAdvance(note), d.UseNote()->width())
                << note.toStdString();
            d.UseList()->setCurrentIndex(0);
            EXPECT_TRUE(d.UseNote()->text().isEmpty());
            // Browsing to another file detects anew.
            dialogs::openFile = [&](const QString&, const QString&, const QString&) {
                return std::optional<QString>(QString::fromStdString(chinese));
            };
            Button(d, "browse")->click();
            // The row moves from 8 to 20 with no choice made in the list: the newly picked file is
            // what decides. The preview is checked too, so that a right row with the wrong text
            // would be noticed.
            EXPECT_EQ(d.CharsetList()->currentIndex(), 20);
            EXPECT_TRUE(
                d.Preview()->toPlainText().startsWith(QStringLiteral("你昨天晚上去哪里了")));
            Button(d, "ok")->click();
        });
        ASSERT_TRUE(d.Run());
        EXPECT_EQ(d.subtitlePath, chinese);
        EXPECT_EQ(d.charsetIndex, 20);
        // rfind with position 0 can match at the very start and nowhere else, so this says that
        // the font is an absolute path. For the rows with listed fonts the tests above get a bare
        // file name such as "andlso.ttf" instead, so users of fontFile have to cope with both
        // forms.
        EXPECT_EQ(d.codePage, "GB18030");
        // An appended set's font is the one fontconfig finds for the text's script.
        EXPECT_EQ(d.fontFile.rfind('/', 0), 0u) << d.fontFile;
        EXPECT_TRUE(fs::is_regular_file(d.fontFile)) << d.fontFile;
    }
    testkit::LoadLanguage("English");
}

TEST_F(SubtitleDialogTest, ChosenSetWinsOverTheDetectedOne) {
    const std::string fonts = FontsWith(folder_, {"ARIAL.TTF"});
    CSubtitleDialog d(nullptr, 0x0409, fonts);
    // The file is KOI8-R but row 8 is stored. A stored row has to win on opening even though the
    // detection would answer otherwise.
    d.subtitlePath = WriteSample(folder_, "koi8r");
    d.charsetIndex = 8;  // the user chose CP1251 before, although the file is KOI8-R
    QTimer::singleShot(0, &d, [&] {
        EXPECT_EQ(d.CharsetList()->currentIndex(), 8);
        // The user sees why the choice looks wrong, and takes the detected set by keyboard.
        EXPECT_FALSE(d.Preview()->toPlainText().contains(QStringLiteral("Где")));
        d.CharsetList()->setFocus();
        // Counting from 8 to 15 makes eight presses of Down, which end on row 16. Stepping by
        // keyboard passes through the rows between, and the preview is checked for the row finally
        // reached.
        for (int i = 8; i < 16; ++i)
            QTest::keyClick(d.CharsetList(), Qt::Key_Down);
        EXPECT_TRUE(d.Preview()->toPlainText().startsWith(QStringLiteral("Где ты был")));
        // Sent to the dialog and not to the list, so it reaches the default button and ends Run as
        // accepted.
        QTest::keyClick(&d, Qt::Key_Return);
    });
    ASSERT_TRUE(d.Run());
    EXPECT_EQ(d.charsetIndex, 16);
    EXPECT_EQ(d.codePage, "KOI8-R");
}

// --- properties ------------------------------------------------------------------------------

namespace {
CSourceItem ProbedItem(const std::string& folder) {
    CSourceItem item;
    item.path = folder + "/clip.mp4";
    // A real file of 3 * 1024 * 1024 bytes stands behind the item so that the dialog has a size to
    // show, "3.00 MB". The duration of 3725 s is 01:02:05.
    std::ofstream(item.path) << std::string(3 * 1024 * 1024, 'x');
    item.duration = 3725;
    item.videoCodec = "h264";
    item.frameRate = 29.97;
    item.videoBitrate = 872;
    item.width = 720;
    item.height = 576;
    // The picture is wider than its coded size says: 720 * 64 / 45 = 1024, and 1024 to 576 is
    // 16:9.
    item.sampleAspectNum = 64;  // a wide PAL DVD picture
    item.sampleAspectDen = 45;
    item.audioCodec = "aac";
    item.audioBitrate = 128;
    item.sampleRate = 48000;
    item.channels = 2;
    return item;
}

// language and name are arrays inside the track, so sizeof gives their capacity and snprintf cuts
// a longer text and still ends it with a null. In the tests below, tracks of kind 2 turn up in the
// audio list and those of kind 3 in the subtitle list.
void SetTrack(CTrackInfo& t, int kind, int stream, const char* language, const char* name) {
    t.kind = kind;
    t.streamId = stream;
    std::snprintf(t.language, sizeof t.language, "%s", language);
    std::snprintf(t.name, sizeof t.name, "%s", name);
}

QStringList Lines(QComboBox* box) {
    QStringList lines;
    for (int i = 0; i < box->count(); ++i)
        lines << box->itemText(i);
    return lines;
}
}  // namespace

class PropertiesDialogTest : public DialogTest {};

// Numbers are shown in the user's locale: "3.00 MB" in English, "3,00 MB" under de_DE.
QString InLocale(const char* number) {
    // Replaces each dot in the text, so it suits texts whose dots are decimal points, not ones
    // with a dot in a word or a file name.
    QString text = QString::fromLatin1(number);
    return text.replace(QLatin1Char('.'), QString::fromLocal8Bit(localeconv()->decimal_point));
}

TEST_F(PropertiesDialogTest, PlainDialogShowsTheFacts) {
    CSourceItem item = ProbedItem(folder_);
    {
        // The block ends this dialog before the item is changed further down; the later dialog is
        // made from the changed item.
        CPropertiesDialog d(item);
        EXPECT_EQ(d.FactText("location"), QString::fromStdString(item.path));
        EXPECT_EQ(d.FactText("duration"), QStringLiteral("01:02:05"));
        EXPECT_EQ(d.FactText("fileSize"), InLocale("3.00 MB"));
        EXPECT_EQ(d.FactText("frameRate"), InLocale("29.970"));
        EXPECT_EQ(d.FactText("pictureSize"), QStringLiteral("720x576 (16:9)"));
        EXPECT_EQ(d.FactText("videoBitrate"), QStringLiteral("872 kbps"));
        EXPECT_EQ(d.FactText("audioBitrate"), QStringLiteral("128 kbps"));
        EXPECT_EQ(d.FactText("sampleRate"), QStringLiteral("48000"));
        EXPECT_EQ(d.FactText("channels"), QStringLiteral("2"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Properties"));
    }
    {
        CSourceItem shown = item;  // a path that does not change from run to run
        shown.path = "/home/user/Videos/Holiday at the sea.mp4";
        CPropertiesDialog d(shown);
        ShowActive(d);
        testkit::SaveShot(d, "properties");
    }
    // Read through the decode script: five facts are unknown, the others shown.
    item.useDirectShow = 1;
    // The same item with the flag set: codecs, bit rates and frame rate are no longer vouched for,
    // while duration, file size, picture size, sample rate and channels must read exactly as
    // before.
    CPropertiesDialog d(item);
    for (const char* unknown :
         {"videoCodec", "videoBitrate", "frameRate", "audioCodec", "audioBitrate"})
        EXPECT_EQ(d.FactText(unknown), QStringLiteral("UNKNOW")) << unknown;
    EXPECT_EQ(d.FactText("duration"), QStringLiteral("01:02:05"));
    EXPECT_EQ(d.FactText("fileSize"), InLocale("3.00 MB"));
    EXPECT_EQ(d.FactText("pictureSize"), QStringLiteral("720x576 (16:9)"));
    EXPECT_EQ(d.FactText("sampleRate"), QStringLiteral("48000"));
    EXPECT_EQ(d.FactText("channels"), QStringLiteral("2"));
}

// The size field shows the shape the picture is seen at beside the coded size, whole.
TEST_F(PropertiesDialogTest, SizeShowsTheDisplayAspect) {
    // The shape is width * sarNum / sarDen to height. 720 * 16 / 15 = 768, and 768 to 576 is 4:3.
    // With 0 and 0 the pixels count as square, so 720 / 576 = 1.25. Familiar shapes appear as a
    // pair of whole numbers, the others with two decimals: 4096 / 2160 = 1.896 is shown as 1.90:1.
    struct Case {
        int w, h, sarNum, sarDen;
        const char* text;
    } cases[] = {
        {720, 576, 64, 45, "720x576 (16:9)"},
        {720, 576, 16, 15, "720x576 (4:3)"},
        {720, 576, 0, 0, "720x576 (1.25:1)"},  // an encoder that does not say: square
        {1080, 1920, 1, 1, "1080x1920 (9:16)"},
        {1998, 1080, 1, 1, "1998x1080 (1.85:1)"},
        {4096, 2160, 1, 1, "4096x2160 (1.90:1)"},
        {0, 0, 0, 0, "0x0"},  // nothing known: no shape to show
    };
    for (const Case& c : cases) {
        CSourceItem item = ProbedItem(folder_);
        item.width = c.w;
        item.height = c.h;
        item.sampleAspectNum = c.sarNum;
        item.sampleAspectDen = c.sarDen;
        CPropertiesDialog d(item);
        EXPECT_EQ(d.FactText("pictureSize"), QString::fromLatin1(c.text));
        ShowActive(d);
        auto* field = d.findChild<QLineEdit*>(QStringLiteral("pictureSize"));
        ASSERT_NE(field, nullptr);
        // the whole text fits in the field: nothing scrolled out of sight
        const int room = field->contentsRect().width() - field->textMargins().left() -
                         field->textMargins().right() - 4;
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), room) << c.text;
        // True for the first row alone, so one picture is saved. It comes from a second dialog
        // with a fixed path, as the temporary folder's name would differ between runs.
        if (c.w == 720 && c.sarNum == 64) {
            CSourceItem shown = item;
            shown.path = "/home/user/Videos/Holiday at the sea.mp4";
            CPropertiesDialog s(shown);
            ShowActive(s);
            testkit::SaveShotFile(s, "properties-aspect.png");
        }
    }
}

TEST_F(PropertiesDialogTest, TrackDialogListsAndChoices) {
    const std::string fonts = FontsWith(folder_, {"arial.ttf"});
    CSourceItem item = ProbedItem(folder_);
    item.useDirectShow = 1;  // the dialog with tracks shows the facts all the same
    SetTrack(item.tracks[0], 1, 0, "und", "");
    SetTrack(item.tracks[1], 2, 1, "eng", "Main");
    SetTrack(item.tracks[2], 3, 3, "fre", "");
    SetTrack(item.tracks[3], 3, 4, "ger", "");
    // The number counts audio tracks, not places in the tracks array: 0 is the first audio track,
    // which sits in tracks[1]. -1 for the subtitle means that none is chosen.
    item.audioTrack = 0;
    item.subtitleTrack = -1;
    item.subtitleTextScale = 4;
    item.subtitleCharset = -1;
    CTrackPropertiesDialog d(item, nullptr, 0x0409, fonts);
    EXPECT_EQ(d.FactText("videoCodec"), QStringLiteral("h264"));
    // An entry is the stream number, the language and the track's name with three spaces between
    // them. An empty name leaves the spaces at the end, as in "3   French   ", so the texts must
    // not be trimmed when compared.
    EXPECT_EQ(Lines(d.AudioList()), QStringList{QStringLiteral("1   English   Main")});
    EXPECT_EQ(Lines(d.SubtitleList()),
              (QStringList{QStringLiteral("No Subtitle"), QStringLiteral("3   French   "),
                           QStringLiteral("4   German   ")}));
    EXPECT_EQ(d.SubtitleList()->currentIndex(), 0);
    EXPECT_EQ(d.SizeList()->currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(d.CharsetList()->currentIndex(), 0);
    {
        CSourceItem shown = item;
        shown.path = "/home/user/Videos/Holiday at the sea.mkv";
        CTrackPropertiesDialog s(shown, nullptr, 0x0409, fonts);
        ShowActive(s);
        testkit::SaveShot(s, "properties-tracks");
    }
    ShowActive(d);

    // Entry 0 is "No Subtitle", so list index 2 is the second subtitle track, and the result below
    // is 1. Code that maps between the two has to shift by this one entry.
    d.SubtitleList()->setCurrentIndex(2);
    d.CharsetList()->setCurrentIndex(8);  // Russian: arial.ttf draws it
    d.SizeList()->setCurrentIndex(0);
    Button(d, "ok")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.chosenAudioTrack, 0);
    EXPECT_EQ(d.chosenSubtitleTrack, 1);
    EXPECT_EQ(d.charsetIndex, 8);
    // The size list starts at scale 3, so index 0 gives 3. The font comes back as ARIAL.TTF
    // although the file is arial.ttf: the name is matched without regard to case and returned in
    // the table's spelling.
    EXPECT_EQ(d.textScale, 3);
    EXPECT_EQ(d.codePage, "CP1251");
    EXPECT_EQ(d.fontFile, "ARIAL.TTF");

    // With a subtitle file attached, the first entry names it instead of "No Subtitle".
    item.subtitleFile = "/home/user/Videos/film.ru.srt";
    item.subtitleLanguage = "rus";
    CTrackPropertiesDialog attached(item, nullptr, 0x0409, fonts);
    // Entry 0 stays in place and changes its text, so the shift between list index and subtitle
    // track is the same with an attached file. The text shows the file name without its folder,
    // and "rus" as Russian.
    EXPECT_EQ(attached.SubtitleList()->itemText(0),
              QStringLiteral("Subtitle file: film.ru.srt (Russian)"));
    EXPECT_FALSE(Lines(attached.SubtitleList()).contains(QStringLiteral("No Subtitle")));
}

TEST_F(PropertiesDialogTest, TrackDialogWithoutAudioOrFonts) {
    const std::string fonts = FontsWith(folder_, {});
    CSourceItem item = ProbedItem(folder_);
    SetTrack(item.tracks[0], 3, 2, "", "Signs");
    // The item asks for audio track 0 although it has no audio track. The list is then empty with
    // index -1, and the same -1 is handed back on OK where 0 would point at nothing.
    item.audioTrack = 0;  // no such entry: no selection
    item.subtitleTrack = 0;
    item.subtitleCharset = 3;
    CTrackPropertiesDialog d(item, nullptr, 0x0409, fonts);
    EXPECT_EQ(d.AudioList()->count(), 0);
    EXPECT_EQ(d.AudioList()->currentIndex(), -1);
    // An empty language code is shown as "Undetermined", so an entry still has its three parts.
    EXPECT_EQ(d.SubtitleList()->currentText(), QStringLiteral("2   Undetermined   Signs"));
    EXPECT_EQ(d.CharsetList()->currentIndex(), 3);
    ShowActive(d);
    Button(d, "ok")->click();
    EXPECT_TRUE(d.isVisible());  // no font for East Europe in this folder
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Fail to load the font resource")));
    // Adds the file to the folder the open dialog already knows. The second OK has to look at the
    // folder again; a search result kept from the first one would refuse once more.
    FontsWith(folder_, {"cour.ttf"});  // a font appears: looked for again at the next OK
    Button(d, "ok")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.chosenAudioTrack, -1);
    EXPECT_EQ(d.chosenSubtitleTrack, 0);
    EXPECT_EQ(d.fontFile, "COUR.TTF");
}

// --- advanced --------------------------------------------------------------------------------

namespace {
// Gives each list two entries, so that moving a choice from index 0 to 1 is a visible change. The
// names are cut to the profile's arrays by snprintf.
CProfile MakeProfile(const char* section, const char* shortName) {
    CProfile p;
    std::snprintf(p.sectionName, sizeof p.sectionName, "%s", section);
    std::snprintf(p.profile_shortname, sizeof p.profile_shortname, "%s", shortName);
    p.video_codec.Set(0, "mpeg4");
    p.video_codec.Set(1, "h264");
    p.audio_codec.Set(0, "aac");
    p.audio_codec.Set(1, "mp3");
    p.audio_sample.Set(0, "44100");
    p.audio_sample.Set(1, "48000");
    p.video_size.Set(0, "352x240");
    p.video_size.Set(1, "352x288");
    p.video_frame.Set(0, "29.97");
    p.video_frame.Set(1, "25");
    return p;
}

// choices runs in step with the profiles and is read by the same index, so it is resized to match
// and profileCount is set to the same number. Volume 5 and DVDChapter 2 differ from 0, so a dialog
// that stores a default by mistake is noticed.
CAppSettings OneProfile(const CProfile& p) {
    CAppSettings s;
    s.profiles.profiles.push_back(p);
    s.choices.resize(1);
    s.profileCount = 1;
    s.OutputFormat = 0;
    s.Volume = 5;
    s.DVDChapter = 2;
    return s;
}
}  // namespace

class AdvancedDialogTest : public DialogTest {};

TEST_F(AdvancedDialogTest, OkStoresCodecsSampleAndVolume) {
    CAppSettings s = OneProfile(MakeProfile("MP4 Video", "generic-mp4"));
    s.choices[0].audio_codec = 1;
    // The dialog keeps working on s: OK writes the choices into it, which is why s has to outlive
    // the dialog and why the checks read s afterwards.
    CAdvancedDialog d(s, 0);
    EXPECT_EQ(d.findChild<QComboBox*>("outputFormat")->currentText(), QStringLiteral("MP4 Video"));
    EXPECT_FALSE(d.findChild<QComboBox*>("outputFormat")->isEnabled());
    EXPECT_EQ(d.AudioCodecList()->currentText(), QStringLiteral("mp3"));
    // The list index is the stored volume step. Step 8 of 0 to 16 is "Original", and the stored 5
    // lies three steps below it and reads 70%.
    EXPECT_EQ(d.VolumeList()->count(), 17);
    EXPECT_EQ(d.VolumeList()->itemText(8), QStringLiteral("Original"));
    EXPECT_EQ(d.VolumeList()->currentText(), QStringLiteral("70%"));
    ShowActive(d);
    testkit::SaveShot(d, "advanced");
    d.VideoCodecList()->setCurrentIndex(1);
    d.SampleList()->setCurrentIndex(1);
    d.VolumeList()->setCurrentIndex(12);
    Button(d, "ok")->click();
    EXPECT_EQ(s.choices[0].video_codec, 1);
    // The audio codec was not touched in the dialog; it must keep the 1 it opened with, which
    // shows that the list was filled from the stored choice.
    EXPECT_EQ(s.choices[0].audio_codec, 1);
    EXPECT_EQ(s.choices[0].audio_sample, 1);
    EXPECT_EQ(s.Volume, 12);
}

TEST_F(AdvancedDialogTest, SameFormatProfileKeepsTheVolume) {
    CAppSettings s = OneProfile(MakeProfile("Same as original video", "original"));
    CAdvancedDialog d(s, 0);
    // The list shows "Original" and is disabled although step 5 is stored. What is shown must
    // therefore not be written back: after accept the 5 is still there, while the video codec is
    // stored as usual.
    EXPECT_EQ(d.VolumeList()->currentText(), QStringLiteral("Original"));
    EXPECT_FALSE(d.VolumeList()->isEnabled());
    d.VideoCodecList()->setCurrentIndex(1);
    d.accept();
    EXPECT_EQ(s.Volume, 5);
    EXPECT_EQ(s.choices[0].video_codec, 1);
}

TEST_F(AdvancedDialogTest, CancelStoresNothing) {
    CAppSettings s = OneProfile(MakeProfile("MP4 Video", "generic-mp4"));
    // Both dialogs work on the same settings. A value leaking from the first one on reject would
    // show in the final checks, after the second was cancelled through its button.
    CAdvancedDiscDialog disc(s, 0);  // also the disc variant
    disc.VideoCodecList()->setCurrentIndex(1);
    disc.reject();
    CAdvancedDialog d(s, 0);
    d.VideoCodecList()->setCurrentIndex(1);
    d.VolumeList()->setCurrentIndex(0);
    Button(d, "cancel")->click();
    EXPECT_EQ(s.choices[0].video_codec, 0);
    EXPECT_EQ(s.Volume, 5);
}

TEST_F(AdvancedDialogTest, CopyAndDeinterlaceBoxesStoreOnlyOnOk) {
    CAppSettings s = OneProfile(MakeProfile("MP4 Video", "generic-mp4"));
    s.Deinterlace = 0;
    {
        CAdvancedDialog d(s, 0);
        // Nothing in this test sets CopyWhenFits, so the ticked box shows the default of the
        // settings, 1. The first dialog unticks it and is cancelled; the second starts again from
        // the stored value.
        EXPECT_TRUE(d.CopyWhenFitsBox()->isChecked());
        EXPECT_FALSE(d.DeinterlaceBox()->isChecked());
        d.CopyWhenFitsBox()->setChecked(false);
        Button(d, "cancel")->click();
        EXPECT_EQ(s.CopyWhenFits, 1);
    }
    CAdvancedDialog d(s, 0);
    d.CopyWhenFitsBox()->setChecked(false);
    d.DeinterlaceBox()->setChecked(true);
    Button(d, "ok")->click();
    EXPECT_EQ(s.CopyWhenFits, 0);
    EXPECT_EQ(s.Deinterlace, 1);
    // the disc variant has neither and leaves them alone
    CAdvancedDiscDialog disc(s, 0);
    // The getter gives null for the disc variant, so shared code has to test it before use.
    // Accepting the disc dialog must leave the 0 stored a moment ago.
    EXPECT_EQ(disc.CopyWhenFitsBox(), nullptr);
    disc.accept();
    EXPECT_EQ(s.CopyWhenFits, 0);
}

// "Normalise loudness": Off and the three targets, the choice stored on OK only, the volume
// list given up while a target is chosen (the loudness replaces it), a target set by hand in
// the settings file shown as it is rather than lost; "Keep all audio tracks" beside it.
TEST_F(AdvancedDialogTest, LoudnessChoiceReplacesTheVolume) {
    CAppSettings s = OneProfile(MakeProfile("MP4 Video", "generic-mp4"));
    {
        CAdvancedDialog d(s, 0);
        QComboBox* list = d.LoudnessList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(
            Lines(list),
            (QStringList{QStringLiteral("Off"), QStringLiteral("EBU R128 (-23 LUFS)"),
                         QStringLiteral("-16 LUFS"), QStringLiteral("-14 LUFS (streaming)")}));
        EXPECT_EQ(list->currentIndex(), 0);
        EXPECT_TRUE(d.VolumeList()->isEnabled());
        list->setCurrentIndex(2);
        // The volume list is disabled as soon as a target is picked, before OK. Cancel then has to
        // leave Loudness at 0, the value for Off.
        EXPECT_FALSE(d.VolumeList()->isEnabled());
        ShowActive(d);
        testkit::SaveShot(d, "advanced-loudness");
        Button(d, "cancel")->click();
        EXPECT_EQ(s.Loudness, 0);
    }
    {
        CAdvancedDialog d(s, 0);
        d.LoudnessList()->setCurrentIndex(3);
        EXPECT_FALSE(d.KeepAllAudioBox()->isChecked());
        d.KeepAllAudioBox()->setChecked(true);
        Button(d, "ok")->click();
        // What is stored is the target itself, -14, and not the list index 3. A new entry in the
        // middle of the list would therefore not change the meaning of stored settings.
        EXPECT_EQ(s.Loudness, -14);
        EXPECT_EQ(s.KeepAllAudio, 1);
        EXPECT_EQ(s.Volume, 5) << "the volume step is kept for when the loudness is off";
    }
    s.Loudness = -20;
    CAdvancedDialog d(s, 0);
    // -20 matches none of the three targets, so the dialog shows an entry for it. Falling back to
    // Off would make a plain OK overwrite the value with 0.
    EXPECT_EQ(d.LoudnessList()->currentText(), QStringLiteral("-20 LUFS"));
    d.accept();
    EXPECT_EQ(s.Loudness, -20);
    CAdvancedDiscDialog disc(s, 0);
    EXPECT_EQ(disc.LoudnessList(), nullptr);
    EXPECT_EQ(disc.KeepAllAudioBox(), nullptr);
}

TEST_F(AdvancedDialogTest, GermanLoudnessListWithItsPopupShown) {
    testkit::LoadLanguage("German");
    CAppSettings s = OneProfile(MakeProfile("MP4 Video", "generic-mp4"));
    CAdvancedDialog d(s, 0);
    QComboBox* list = d.LoudnessList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Lines(list),
              (QStringList{QStringLiteral("Aus"), QStringLiteral("EBU R128 (-23 LUFS)"),
                           QStringLiteral("-16 LUFS"), QStringLiteral("-14 LUFS (Streaming)")}));
    list->setCurrentIndex(2);
    EXPECT_FALSE(d.VolumeList()->isEnabled());
    ShowActive(d);
    // The open list is a window of its own: drawn onto the dialog's picture where it lies.
    list->showPopup();
    // The list's view lives in a separate top-level window, so grabbing the dialog does not
    // include it. Waiting until that window is exposed makes sure it has been laid out before it
    // is measured and grabbed.
    QWidget* popup = list->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QPixmap shot = d.grab();
    const QPoint at = d.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
    // The list may reach past the dialog's right or bottom edge, so the picture takes the larger
    // of the two extents in each direction. A dialog 300 high with a list ending at 340 gives 340.
    // A new pixmap holds undefined pixels, hence the fill that follows.
    QPixmap whole(shot.size().expandedTo(QSize(at.x() + popup->width(), at.y() + popup->height())));
    whole.fill(d.palette().color(QPalette::Window));
    {
        // The block ends the painter before the pixmap is handed on; a pixmap should not be copied
        // or shown while it is still being painted on.
        QPainter painter(&whole);
        painter.drawPixmap(0, 0, shot);
        painter.drawPixmap(at, popup->grab());
    }
    list->hidePopup();
    // SaveShot takes a widget, so the finished picture is put into a label of exactly its size.
    QLabel picture;
    picture.setPixmap(whole);
    picture.resize(whole.size());
    testkit::SaveShot(picture, "advanced-loudness-german");
    Button(d, "cancel")->click();
    EXPECT_EQ(s.Loudness, 0);
}

TEST_F(AdvancedDialogTest, DiscVariantSizeFrameAndChapters) {
    {
        CAppSettings s = OneProfile(MakeProfile("Super VCD Image", "disc-svcdimg"));
        // The profile offers two sizes and two frame rates, and with this TV type one of each is
        // left: 352x288 and 25. An index in these lists is therefore not the index in the profile.
        s.choices[0].video_tvtype = 1;
        CAdvancedDiscDialog d(s, 0);
        ShowActive(d);
        EXPECT_EQ(Lines(d.SizeList()), QStringList{QStringLiteral("352x288")});
        EXPECT_EQ(Lines(d.FrameList()), QStringList{QStringLiteral("25")});
        // isVisible() is false for children of a window not yet shown, so the dialog is shown
        // first; otherwise this check would pass for the wrong reason. A hidden list can still be
        // given an index, and accept must not store the 4 over the 2.
        EXPECT_FALSE(d.ChapterList()->isVisible());
        d.ChapterList()->setCurrentIndex(4);
        d.accept();
        EXPECT_EQ(s.DVDChapter, 2);
    }
    CAppSettings s = OneProfile(MakeProfile("DVD Image", "disc-dvdimg"));
    CAdvancedDiscDialog d(s, 0);
    ShowActive(d);
    EXPECT_TRUE(d.ChapterList()->isVisible());
    // The stored DVDChapter is used as the list index: 2 is the entry of 15 minutes, and 4 is what
    // OK stores below.
    EXPECT_EQ(d.ChapterList()->currentText(), QStringLiteral("15minutes/chapter"));
    EXPECT_EQ(Button(d, "ok")->text(), QStringLiteral("OK"));
    testkit::SaveShot(d, "advanced-disc");
    d.ChapterList()->setCurrentIndex(4);
    d.AudioCodecList()->setCurrentIndex(1);
    Button(d, "ok")->click();
    EXPECT_EQ(s.DVDChapter, 4);
    EXPECT_EQ(s.choices[0].audio_codec, 1);
}

// --- custom resolution -----------------------------------------------------------------------

class CustomResolutionTest : public DialogTest {};

TEST_F(CustomResolutionTest, RangeIsSixteenTo1920) {
    // The first row takes both bounds at once, so they are inclusive. The next two miss by one, 15
    // below and 1921 above, and the last has no number at all, which is refused like a number out
    // of range.
    struct Case {
        const char* w;
        const char* h;
        bool ok;
    } cases[] = {
        {"16", "1920", true}, {"15", "100", false}, {"100", "1921", false}, {"", "100", false}};
    for (const Case& c : cases) {
        Messages().clear();
        // "0" is outside the range too, yet the dialog opens with it: the check is made at OK and
        // not on the values passed in.
        CCustomResolutionDialog d("0", "0");
        ShowActive(d);
        d.WidthField()->setText(QString::fromLatin1(c.w));
        d.HeightField()->setText(QString::fromLatin1(c.h));
        Button(d, "ok")->click();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.ok) << c.w << "x" << c.h;
        EXPECT_EQ(Messages().size(), c.ok ? 0 : 1);
        if (!c.ok) {
            EXPECT_EQ(
                Messages()[0],
                QStringLiteral("\n   Width and height must be between 16 and 1920 pixels.\n\n"));
            // After a refusal the dialog keeps what was typed, so the user can correct it; this
            // differs from the time fields of the split dialog, which go back to the last accepted
            // time.
            EXPECT_EQ(d.WidthField()->text(), QString::fromLatin1(c.w));  // typed values stay
        }
    }
}

TEST_F(CustomResolutionTest, DigitsOnlyFourAtMost) {
    CCustomResolutionDialog d("0", "480");
    EXPECT_EQ(d.WidthField()->text(), QStringLiteral("0"));
    ShowActive(d);
    d.WidthField()->clear();
    // The letters and the minus sign are dropped key by key, which leaves 7, 2, 0 and 5. The 9
    // would be a fifth digit and is dropped as well.
    QTest::keyClicks(d.WidthField(), QStringLiteral("7a2-05x9"));
    EXPECT_EQ(d.WidthText(), "7205");
    d.WidthField()->setText(QStringLiteral("720"));
    testkit::SaveShot(d, "custom-resolution");
    QTest::keyClick(d.WidthField(), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.WidthText(), "720");
    EXPECT_EQ(d.HeightText(), "480");
}

// --- settings --------------------------------------------------------------------------------

class SettingsDialogTest : public DialogTest {
protected:
    // The base comes first, because program_ is built from its folder_. Working on copies of the
    // language files lets a test add one without touching the source tree. The macro is joined to
    // the literal after it, so it has to end with a slash.
    void SetUp() override {
        DialogTest::SetUp();
        program_ = folder_ + "/";
        fs::create_directories(program_ + "Languages");
        for (const char* name : {"English", "German"})
            fs::copy_file(std::string(VC_TEST_SOURCE_DIR "data/Languages/") + name + ".ini",
                          program_ + "Languages/" + name + ".ini");
        // The stored values differ from the first entries where a list is checked, so a dialog
        // that ignored them and opened at index 0 would fail.
        settings_.LanguageFileName = "English";
        settings_.DecodeEngine = 1;
        settings_.CPUUsage = 2;
        settings_.ConversionsAtOnce = 2;
        settings_.AutoShutdown = 0;
    }
    std::string program_;
    CAppSettings settings_;
};

TEST_F(SettingsDialogTest, OpensWithStoredValuesAndOkStoresThem) {
    CSettingsDialog d(settings_, program_, nullptr);
    // each language in its own words; the decoders named for what they are here
    EXPECT_EQ(Lines(d.LanguageList()), (QStringList{"English", "Deutsch"}));
    EXPECT_EQ(d.LanguageList()->currentText(), QStringLiteral("English"));
    // The text of an entry is the language's own name and its data the file name without the
    // ending. Code that stores or loads a language has to use the data, as "Deutsch" is no file
    // here.
    EXPECT_EQ(d.LanguageList()->itemData(1).toString(), QStringLiteral("German"));
    EXPECT_EQ(d.EngineList()->currentText(), QStringLiteral("Built-in decoder (FFmpeg)"));
    EXPECT_EQ(Lines(d.ProcessorList()),
              (QStringList{"100% CPU usage", "85% CPU usage", "70% CPU usage"}));
    EXPECT_EQ(d.ProcessorList()->currentIndex(), 2);
    // Auto, then 1 up to the processors (the stored 2 stays a choice on a one-core machine).
    QComboBox* atOnce = d.AtOnceList();
    // Auto, 1 and 2 are there on a machine with one processor too; with more processors the list
    // is longer, so its full length is not checked.
    ASSERT_GE(atOnce->count(), 3);
    EXPECT_EQ(atOnce->itemText(0), QStringLiteral("Auto"));
    EXPECT_EQ(atOnce->itemText(1), QStringLiteral("1"));
    EXPECT_EQ(atOnce->currentText(), QStringLiteral("2"));
    EXPECT_FALSE(d.ShutdownBox()->isChecked());
    ShowActive(d);
    testkit::SaveShot(d, "settings");
    d.EngineList()->setCurrentIndex(2);
    d.ProcessorList()->setCurrentIndex(0);
    d.ShutdownBox()->setChecked(true);
    atOnce->setCurrentIndex(0);
    Button(d, "ok")->click();
    // The index is the number of conversions, with Auto at 0. The untouched language stays
    // "English", the file name.
    EXPECT_EQ(settings_.ConversionsAtOnce, 0);  // Auto
    EXPECT_EQ(settings_.DecodeEngine, 2);
    EXPECT_EQ(settings_.CPUUsage, 0);
    EXPECT_EQ(settings_.AutoShutdown, 1);
    EXPECT_EQ(settings_.LanguageFileName, "English");
}

// The disc image formats' group: fit to disc (off or one of five discs, in the stored
// numbering) and the DVD image's form; OK stores both, Cancel neither, a stored value the
// lists lack shows as off / a folder. The group lies between the general group and the
// buttons, inside the dialog, and its labels leave room for their lists in both languages.
TEST_F(SettingsDialogTest, DiscImageGroupShowsAndStoresFitToDiscAndTheDvdForm) {
    settings_.FitDisc = 4;
    settings_.DvdImageForm = 2;
    {
        CSettingsDialog d(settings_, program_, nullptr);
        const CDiscImageGroup& g = d.DiscImages();
        EXPECT_EQ(g.Box()->title(), QStringLiteral("VCD, SVCD and DVD images"));
        EXPECT_EQ(Lines(g.FitDiscList()), (QStringList{"Off", "CD 650 MB", "CD 700 MB", "CD 800 MB",
                                                       "DVD-5 (4.7 GB)", "DVD-9 (8.5 GB)"}));
        // The stored numbers are the list indexes: 4 is the DVD-5 entry and 2 the form with both a
        // folder and a file. Reordering the entries would change what stored settings mean.
        EXPECT_EQ(g.FitDiscList()->currentText(), QStringLiteral("DVD-5 (4.7 GB)"));
        EXPECT_EQ(Lines(g.DvdFormList()),
                  (QStringList{"A folder (VIDEO_TS)", "A disc image file (.iso)",
                               "A folder and a disc image file"}));
        EXPECT_EQ(g.DvdFormList()->currentIndex(), 2);
        ShowActive(d);
        // findChildren returns children in the order they were added, so the first group box is
        // the general group. The comparisons below read the geometries as places in the dialog,
        // and they need the layout that showing it brings about.
        const QRect general = d.findChildren<QGroupBox*>().first()->geometry();
        EXPECT_GE(g.Box()->geometry().top(), general.bottom());
        EXPECT_LT(g.Box()->geometry().bottom(), Button(d, "ok")->geometry().top());
        EXPECT_TRUE(d.rect().contains(g.Box()->geometry()));
        testkit::SaveShot(d, "settings-disc-images");
        g.FitDiscList()->setCurrentIndex(2);
        g.DvdFormList()->setCurrentIndex(1);
        Button(d, "cancel")->click();
    }
    EXPECT_EQ(settings_.FitDisc, 4);
    EXPECT_EQ(settings_.DvdImageForm, 2);
    {
        CSettingsDialog d(settings_, program_, nullptr);
        d.DiscImages().FitDiscList()->setCurrentIndex(2);
        d.DiscImages().DvdFormList()->setCurrentIndex(1);
        Button(d, "ok")->click();
    }
    EXPECT_EQ(settings_.FitDisc, 2);
    EXPECT_EQ(settings_.DvdImageForm, 1);

    // One value lies above its list and the other below zero, so both ends of the range check are
    // covered. The language is loaded by hand here as well, since the setting alone does not
    // change the text table.
    settings_.FitDisc = 9;
    settings_.DvdImageForm = -3;
    settings_.LanguageFileName = "German";
    Lang().Load(program_ + "Languages/German.ini");
    CSettingsDialog d(settings_, program_, nullptr);
    const CDiscImageGroup& g = d.DiscImages();
    EXPECT_EQ(g.FitDiscList()->currentText(), QStringLiteral("Aus"));
    EXPECT_EQ(g.DvdFormList()->currentText(), QStringLiteral("Ordner (VIDEO_TS)"));
    EXPECT_EQ(g.FitDiscList()->itemText(4), QStringLiteral("DVD-5 (4,7 GB)"));
    ShowActive(d);
    for (QLabel* label : d.findChildren<QLabel*>()) {
        // The labels wanted are found by their buddy, the control a label belongs to, so the check
        // does not depend on object names or on the translated text. The others are skipped.
        if (label->buddy() != g.FitDiscList() && label->buddy() != g.DvdFormList())
            continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->text().toStdString();
        // The label has to end before its list begins, in addition to being wide enough for its
        // text; two controls laid over each other could pass the width check alone.
        EXPECT_LT(label->geometry().right(), label->buddy()->geometry().left());
        EXPECT_LE(label->buddy()->geometry().right(), d.width());
    }
    testkit::SaveShot(d, "settings-disc-images-german");
    Button(d, "ok")->click();
    // Plain OK replaces the two unusable numbers with what the lists showed, Off and a folder, so
    // the settings are in range afterwards.
    EXPECT_EQ(settings_.FitDisc, 0);
    EXPECT_EQ(settings_.DvdImageForm, 0);
}

TEST_F(SettingsDialogTest, LanguageChangeRelabelsAtOnceAndOutlivesCancel) {
    int relabelled = 0;
    QString mainTitleSeen;
    // The callback stands for the main window. It looks up a text at the moment it is called, so
    // the new table must already be loaded then; the counter shows that one change of language
    // brings one call.
    CSettingsDialog d(settings_, program_, [&] {
        ++relabelled;
        mainTitleSeen = dialogs::TrQ("MainDialog", "Start Time");
    });
    ShowActive(d);
    d.EngineList()->setCurrentIndex(0);  // unsaved changes ...
    d.ShutdownBox()->setChecked(true);
    d.LanguageList()->setCurrentIndex(1);  // ... are lost on a language change
    EXPECT_EQ(relabelled, 1);
    EXPECT_EQ(mainTitleSeen, QStringLiteral("Startzeit"));  // the window saw the new texts
    EXPECT_EQ(settings_.LanguageFileName, "German");
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(Button(d, "cancel")->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(d.ProcessorList()->count(), 3);
    // The lists are filled anew in the other language. Clearing a list loses its index, so the
    // stored values have to be selected again: 2 for the processor and 1 for the engine, not the 0
    // picked before the change.
    EXPECT_EQ(d.ProcessorList()->currentIndex(), 2);
    EXPECT_EQ(d.EngineList()->currentIndex(), 1);
    EXPECT_FALSE(d.ShutdownBox()->isChecked());
    testkit::SaveShot(d, "settings-german");
    Button(d, "cancel")->click();
    EXPECT_EQ(settings_.LanguageFileName, "German");  // Cancel does not undo it
    EXPECT_EQ(settings_.DecodeEngine, 1);
    EXPECT_EQ(Lang().Lookup("General", "Cancel"), "Abbrechen");
}

// The lists line up (one left edge, one width) in every language, and none covers the words
// of the label on its line.
TEST_F(SettingsDialogTest, ListsLineUpUnderEachOtherInEveryLanguage) {
    CSettingsDialog d(settings_, program_, nullptr);
    ShowActive(d);
    for (int language : {0, 1}) {
        d.LanguageList()->setCurrentIndex(language);
        // Lets pending layout work finish after the texts have changed, so that the positions read
        // below are the final ones.
        QCoreApplication::processEvents();
        SCOPED_TRACE(d.LanguageList()->currentText().toStdString());
        // Direct children alone are taken, which leaves out the lists inside a group box: their x
        // counts from the box and could not be compared with these.
        const QList<QComboBox*> boxes = d.findChildren<QComboBox*>(Qt::FindDirectChildrenOnly);
        ASSERT_GE(boxes.size(), 3);
        for (QComboBox* box : boxes) {
            EXPECT_EQ(box->x(), boxes[0]->x()) << box->objectName().toStdString();
            EXPECT_EQ(box->width(), boxes[0]->width()) << box->objectName().toStdString();
            // QRect::right() is x + width - 1, so the last column inside the dialog is d.width() -
            // 1.
            EXPECT_LE(box->geometry().right(), d.width() - 1);
        }
        for (QLabel* l : d.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            // The end of the words is measured, not of the label, because a label may be wider
            // than its text. A list is on the label's line when its rectangle covers the height of
            // the label's centre; the lists of the other lines are passed over.
            const int words = l->x() + l->fontMetrics().horizontalAdvance(l->text());
            for (QComboBox* box : boxes)
                if (box->geometry().contains(box->x(), l->geometry().center().y()))
                    EXPECT_LT(words, box->x()) << l->text().toStdString();
        }
    }
}

TEST_F(SettingsDialogTest, SimilarNamesSelectTheLanguageInForce) {
    fs::copy_file(program_ + "Languages/English.ini", program_ + "Languages/English2.ini");
    CSettingsDialog d(settings_, program_, nullptr);
    // "English" is part of "English2" as well, so a search for a contained name alone could pick
    // the wrong file. The exact name has to be tried first.
    EXPECT_EQ(d.LanguageList()->currentText(), QStringLiteral("English"));
    settings_.LanguageFileName = "Engl";  // no file of that exact name: the last containing it
    CSettingsDialog d2(settings_, program_, nullptr);
    // (the copy names its language "English" too: the file it stands for is the item's data)
    EXPECT_EQ(d2.LanguageList()->currentData().toString(), QStringLiteral("English2"));
}

// --- shut-down -------------------------------------------------------------------------------

class ShutdownDialogTest : public DialogTest {};

TEST_F(ShutdownDialogTest, CountsDownThenRequestsTheShutdown) {
    CShutdownDialog d("systemctl poweroff -i");
    // The countdown starts with construction, without the dialog being shown. The test calls
    // OnTick itself, so it does not have to wait half a minute.
    ASSERT_TRUE(d.Timer()->isActive());
    EXPECT_EQ(d.Timer()->interval(), 1000);
    EXPECT_EQ(d.CountdownLabel()->text(),
              QStringLiteral("The computer will shut down in 30 seconds."));
    ShowActive(d);
    testkit::SaveShot(d, "shutdown");
    d.OnTick();
    EXPECT_EQ(d.CountdownLabel()->text(),
              QStringLiteral("The computer will shut down in 29 seconds."));
    // One tick has brought 30 to 29, and 29 more bring it to 0. At 0 nothing has been requested
    // yet; the request comes with the 31st tick, which also stops the timer and accepts the
    // dialog.
    for (int i = 0; i < 29; ++i)
        d.OnTick();
    EXPECT_EQ(d.CountdownLabel()->text(),
              QStringLiteral("The computer will shut down in 0 seconds."));
    EXPECT_TRUE(testkit::ShutdownRequests().isEmpty());
    d.OnTick();  // the tick after 0
    EXPECT_EQ(testkit::ShutdownRequests(), QStringList{QStringLiteral("systemctl poweroff -i")});
    EXPECT_FALSE(d.Timer()->isActive());
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ShutdownDialogTest, EnterShutsDownAtOnceCancelNever) {
    {
        CShutdownDialog d("/sbin/poweroff");
        ShowActive(d);
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_EQ(testkit::ShutdownRequests(), QStringList{QStringLiteral("/sbin/poweroff")});
    }
    // Emptied so that the second half starts from nothing and a request after Escape could not be
    // confused with the one just checked.
    testkit::ShutdownRequests().clear();
    CShutdownDialog d("/sbin/poweroff");
    ShowActive(d);
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.Timer()->isActive());
    // 40 ticks are more than the 31 that a running countdown needs, so a dialog that went on
    // counting after Escape would have made its request by now.
    for (int i = 0; i < 40; ++i)
        d.OnTick();  // a stray tick after Cancel changes nothing
    EXPECT_TRUE(testkit::ShutdownRequests().isEmpty());
}

TEST_F(ShutdownDialogTest, TextWithoutTheNumberStays) {
    // Puts a text without a number into the language table, where the tick has nothing to replace.
    // It must then be shown unchanged, without a number added.
    Lang().SetEntry("ShutDownDialog", "30 Seconds", "Shutting down shortly.", true);
    CShutdownDialog d("x");
    d.OnTick();
    EXPECT_EQ(d.CountdownLabel()->text(), QStringLiteral("Shutting down shortly."));
    d.reject();
}

// --- output format visibility ----------------------------------------------------------------

namespace {
// The order of the rows gives the profile indexes the tests use: 0 original, 1 MP4, 2 AVI, 3 DVD,
// 4 VCD, 5 iPod. Profile 4 starts hidden and 1 is the current one, so moving a row means adjusting
// these numbers and the checks.
CAppSettings FormatSettings() {
    CAppSettings s;
    const std::pair<const char*, const char*> rows[] = {
        {"Same as original video", "original"}, {"MP4 Video", "generic-mp4"},
        {"AVI Video", "generic-avi"},           {"DVD Image", "disc-dvdimg"},
        {"VCD Image", "disc-vcdimg"},           {"iPod Video", "apple-ipod"},
    };
    for (const auto& r : rows)
        s.profiles.profiles.push_back(MakeProfile(r.first, r.second));
    s.choices.resize(s.profiles.profiles.size());
    s.profileCount = static_cast<int>(s.choices.size());
    s.choices[4].showprofile = 0;
    s.OutputFormat = 1;
    return s;
}
}  // namespace

class OutputFormatDialogTest : public DialogTest {};

TEST_F(OutputFormatDialogTest, TicksFollowTheRulesAndReachTheirProfiles) {
    CAppSettings s = FormatSettings();
    COutputFormatDialog d(s);
    QTreeWidget* tree = d.Tree();
    // There are 13 categories whatever profiles exist. MP4 and AVI fall under item 0, DVD and VCD
    // under item 1. A category is ticked when none of its profiles is hidden, which also makes one
    // without profiles ticked.
    ASSERT_EQ(tree->topLevelItemCount(), 13);
    QTreeWidgetItem* generic = tree->topLevelItem(0);
    QTreeWidgetItem* disc = tree->topLevelItem(1);
    EXPECT_TRUE(generic->isExpanded());
    ASSERT_EQ(generic->childCount(), 2);
    EXPECT_EQ(generic->child(0)->text(0), QStringLiteral("MP4 Video"));
    EXPECT_EQ(generic->checkState(0), Qt::Checked);
    EXPECT_EQ(disc->checkState(0), Qt::Unchecked);                 // the VCD image is hidden
    EXPECT_EQ(tree->topLevelItem(3)->checkState(0), Qt::Checked);  // no profiles
    ShowActive(d);
    testkit::SaveShot(d, "output-formats");

    // Unticking a profile unticks its category; ticking the category ticks all again.
    generic->child(0)->setCheckState(0, Qt::Unchecked);
    // The tick travels both ways, up from a child and down from the category. Items 0 and 1 are
    // then left with AVI unticked and VCD ticked, so the stored values below show one change in
    // each direction.
    EXPECT_EQ(generic->checkState(0), Qt::Unchecked);
    generic->setCheckState(0, Qt::Checked);
    EXPECT_EQ(generic->child(0)->checkState(0), Qt::Checked);
    disc->setCheckState(0, Qt::Checked);
    EXPECT_EQ(disc->child(1)->checkState(0), Qt::Checked);
    generic->child(1)->setCheckState(0, Qt::Unchecked);  // AVI Video, profile 2

    Button(d, "ok")->click();
    // OK writes the ticks to the choices by profile index. Profile 2 goes from 1 to 0 and profile
    // 4 from 0 to 1; the others keep their 1.
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(s.choices[0].showprofile, 1);  // in no category: as it was
    EXPECT_EQ(s.choices[1].showprofile, 1);
    EXPECT_EQ(s.choices[2].showprofile, 0);
    EXPECT_EQ(s.choices[3].showprofile, 1);
    EXPECT_EQ(s.choices[4].showprofile, 1);
    EXPECT_EQ(s.choices[5].showprofile, 1);
    EXPECT_EQ(d.keptCurrent, 1);
    // Profile 0 also has showprofile 1, but it is in no category of the tree, so the first shown
    // one is 1, the MP4 profile.
    EXPECT_EQ(d.firstShown, 1);
}

TEST_F(OutputFormatDialogTest, NothingTickedIsRefusedAndCancelKeepsAll) {
    CAppSettings s = FormatSettings();
    COutputFormatDialog d(s);
    ShowActive(d);
    // The profiles are unticked one by one. Categories without profiles keep their tick, and OK is
    // refused all the same: what counts is a ticked profile, not a ticked category.
    for (int c = 0; c < d.Tree()->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = d.Tree()->topLevelItem(c);
        for (int n = 0; n < category->childCount(); ++n)
            category->child(n)->setCheckState(0, Qt::Unchecked);
    }
    Button(d, "ok")->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Messages(),
              QStringList{QStringLiteral("\n   You must select one output format at least.\n\n")});
    Button(d, "cancel")->click();
    // Neither the refused OK nor Cancel writes: profile 4 is still the hidden one and the other
    // five are shown, as FormatSettings made them.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.choices[i].showprofile, i == 4 ? 0 : 1) << i;
}

TEST_F(OutputFormatDialogTest, ClickOnACheckBoxTogglesIt) {
    CAppSettings s = FormatSettings();
    COutputFormatDialog d(s);
    ShowActive(d);
    QTreeWidget* tree = d.Tree();
    QTreeWidgetItem* mp4 = tree->topLevelItem(0)->child(0);
    const QRect row = tree->visualItemRect(mp4);
    // The check box sits at the start of the row, after the indentation.
    QStyleOptionViewItem option;
    // The style works out where the check box lies. It needs the row's rectangle and the flag
    // saying that the item has a check box, without which no place for one is reserved.
    option.initFrom(tree);
    option.rect = row;
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    // visualItemRect is given in viewport coordinates, so the click goes to the viewport and not
    // to the tree, whose frame and header would shift it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(mp4->checkState(0), Qt::Unchecked);
    EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
}

// --- Enter on every dialog -----------------------------------------------------------------

namespace {
// Tab from the focused control until pred holds for the focused one; false if it never does.
template <typename Pred>
bool TabUntil(QDialog& d, Pred pred) {
    // The focused control is tested before Tab is pressed, so one that already fits is taken
    // without moving. The limit of 40 ends the search when the focus goes round without a match,
    // and the window test skips a focus still held by another dialog.
    for (int i = 0; i < 40; ++i) {
        QWidget* f = QApplication::focusWidget();
        if (f && f->window() == &d && pred(f))
            return true;
        QTest::keyClick(f ? f : static_cast<QWidget*>(&d), Qt::Key_Tab);
    }
    return false;
}
// Sends Return to the control that has the focus, as a real keyboard would; sending it to the
// dialog would reach the default button and skip the rule for focused buttons.
void PressEnterOnFocus(QDialog& d) {
    QWidget* f = QApplication::focusWidget();
    QTest::keyClick(f ? f : static_cast<QWidget*>(&d), Qt::Key_Return);
}
}  // namespace

// Enter on a focused push button presses that button; Enter on any other control presses the
// default button. Cancel reached with Tab must never store anything or power anything off.
TEST_F(DialogTest, EnterPressesTheFocusedButtonElseTheDefault) {
    // The folders and the item are shared by the rows below. The font lets the dialogs with a
    // character set accept OK, and the language file gives the settings dialog an entry to select.
    const std::string fonts = folder_ + "/fonts";
    fs::create_directories(fonts);
    std::ofstream(fonts + "/arial.ttf") << "font";
    const std::string program = folder_ + "/";
    fs::create_directories(program + "Languages");
    fs::copy_file(std::string(VC_TEST_SOURCE_DIR "data/Languages/English.ini"),
                  program + "Languages/English.ini");
    CAppSettings s;
    CSourceItem item = ProbedItem(folder_);
    SetTrack(item.tracks[0], 2, 1, "eng", "Main");

    struct Row {
        const char* name;
        // Makes the dialog with its state reset and a change made that OK would store.
        std::function<std::unique_ptr<QDialog>()> make;
        // Whether OK's effect is there, for dialogs whose OK changes more than their result.
        std::function<bool()> stored;
        // Says whether there is a control to move to besides the buttons; the shut-down dialog has
        // none, so its third step is left out.
        bool hasOtherControl;
    };
    // An empty std::function tests as false. Rows using it are judged by the dialog's result
    // alone.
    const std::function<bool()> none;
    // The lambdas hold s and item by reference, and make runs anew for each step of a row.
    // Resetting s inside make removes what an earlier OK stored, so that stored() speaks for the
    // current dialog. s must not be assigned while a dialog working on it is open.
    const Row rows[] = {
        {"shutdown", [] { return std::make_unique<CShutdownDialog>("poweroff"); },
         [] { return !testkit::ShutdownRequests().isEmpty(); }, false},
        {"settings",
         [&] {
             s = CAppSettings();
             s.LanguageFileName = "English";
             s.DecodeEngine = 1;
             auto d = std::make_unique<CSettingsDialog>(s, program, nullptr);
             d->EngineList()->setCurrentIndex(2);
             return d;
         },
         [&] { return s.DecodeEngine == 2; }, true},
        {"advanced",
         [&] {
             s = OneProfile(MakeProfile("MP4 Video", "generic-mp4"));
             auto d = std::make_unique<CAdvancedDialog>(s, 0);
             d->VideoCodecList()->setCurrentIndex(1);
             return d;
         },
         [&] { return s.choices[0].video_codec == 1; }, true},
        {"advanced disc",
         [&] {
             s = OneProfile(MakeProfile("DVD Image", "disc-dvdimg"));
             auto d = std::make_unique<CAdvancedDiscDialog>(s, 0);
             d->ChapterList()->setCurrentIndex(4);
             return d;
         },
         [&] { return s.DVDChapter == 4; }, true},
        {"custom size", [] { return std::make_unique<CCustomResolutionDialog>("720", "480"); },
         none, true},
        {"split", [] { return std::make_unique<CSplitDialog>(600, 0, 600000); }, none, true},
        {"subtitle",
         [&] {
             auto d = std::make_unique<CSubtitleDialog>(nullptr, 0x0409, fonts);
             // Without a file OK would be refused with a message, and the row could not tell that
             // from Enter having gone to the wrong button.
             d->subtitlePath = "/videos/a.srt";
             return d;
         },
         none, true},
        {"properties", [&] { return std::make_unique<CPropertiesDialog>(item); }, none, true},
        {"track properties",
         [&] { return std::make_unique<CTrackPropertiesDialog>(item, nullptr, 0x0409, fonts); },
         none, true},
        {"output formats",
         [&] {
             s = FormatSettings();
             auto d = std::make_unique<COutputFormatDialog>(s);
             // Item 0's second child is the AVI profile, index 2 in the settings, which is what
             // stored() reads.
             d->Tree()->topLevelItem(0)->child(1)->setCheckState(0, Qt::Unchecked);
             return d;
         },
         [&] { return s.choices[2].showprofile == 0; }, true},
    };
    auto isButton = [](const char* objectName) {
        return [objectName](QWidget* w) { return w->objectName() == objectName; };
    };
    auto notAButton = [](QWidget* w) { return !qobject_cast<QPushButton*>(w); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::ShutdownRequests().clear();
        Messages().clear();
        {  // Cancel focused with Tab, then Enter.
            auto d = row.make();
            ShowActive(*d);
            // ASSERT, since Enter on some other control would press the default button and make
            // the checks below speak about the wrong key press.
            ASSERT_TRUE(TabUntil(*d, isButton("cancel")));
            PressEnterOnFocus(*d);
            EXPECT_EQ(d->result(), QDialog::Rejected);
            EXPECT_FALSE(d->isVisible());
            if (row.stored)
                EXPECT_FALSE(row.stored());
            // Checked for all rows, not just the shut-down dialog; the list was emptied at the
            // start of the row.
            EXPECT_TRUE(testkit::ShutdownRequests().isEmpty());
        }
        {  // OK focused, then Enter.
            auto d = row.make();
            ShowActive(*d);
            // The accepting button is called "ok" except in the shut-down dialog, where it is
            // "shutDownNow".
            ASSERT_TRUE(TabUntil(*d, [](QWidget* w) {
                return w->objectName() == "ok" || w->objectName() == "shutDownNow";
            }));
            PressEnterOnFocus(*d);
            EXPECT_EQ(d->result(), QDialog::Accepted);
            if (row.stored)
                EXPECT_TRUE(row.stored());
        }
        if (!row.hasOtherControl)
            continue;
        {  // Cancel had the focus, then another control: Enter presses OK again.
            auto d = row.make();
            ShowActive(*d);
            // In a Qt dialog a focused push button can take over the role of default. Going to
            // Cancel first and then on to another control checks that the role returns to OK and
            // does not stay with Cancel.
            ASSERT_TRUE(TabUntil(*d, isButton("cancel")));
            ASSERT_TRUE(TabUntil(*d, notAButton));
            PressEnterOnFocus(*d);
            EXPECT_EQ(d->result(), QDialog::Accepted);
            if (row.stored)
                EXPECT_TRUE(row.stored());
        }
        // A refusal would have left a message; none may appear, so each OK of the row was accepted
        // at the first attempt.
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join('|').toStdString();
    }
}

// --- every dialog, every language ------------------------------------------------------------

namespace {
// Texts wider than their control are cut off: every label, button and check box must hold
// its text, and no two of them may overlap.
void ExpectNothingClipped(QWidget& d, const char* language) {
    // Showing the dialog runs its layout. Before that the widths and positions read below would
    // not be the ones a user sees.
    d.show();
    QList<QWidget*> texts;
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&d))
            continue;
        int need = -1;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // A wrapped label breaks its text into lines, so a single line's width says nothing
            // about it, and an empty one has nothing to cut off.
            if (l->wordWrap() || l->text().isEmpty())
                continue;
            // A label's margin lies on both sides of the text, hence twice. Buttons and check
            // boxes use their size hint instead, which includes the frame or the box beside the
            // text.
            need = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->margin();
        } else if (qobject_cast<QPushButton*>(w) || qobject_cast<QCheckBox*>(w)) {
            need = w->sizeHint().width();
        } else {
            continue;
        }
        texts << w;
        EXPECT_LE(need, w->width()) << language << " " << d.objectName().toStdString() << ": "
                                    << w->property("text").toString().toStdString();
    }
    // j starts at i + 1, so a control is not compared with itself and a pair is reported once.
    for (int i = 0; i < texts.size(); ++i)
        for (int j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(texts[i]->geometry().intersects(texts[j]->geometry()))
                << language << " " << d.objectName().toStdString() << ": "
                << texts[i]->property("text").toString().toStdString() << " / "
                << texts[j]->property("text").toString().toStdString();
}
}  // namespace

TEST_F(DialogTest, EveryDialogHoldsItsTextsInEveryLanguage) {
    for (const char* language : {"English", "German"}) {
        testkit::LoadLanguage(language);
        CSourceItem item = ProbedItem(folder_);
        SetTrack(item.tracks[0], 2, 1, "eng", "Main");
        // These settings serve the two advanced dialogs and the settings dialog. None of them is
        // accepted here, so they do not change what the next one reads.
        CAppSettings disc = OneProfile(MakeProfile("DVD Image", "disc-dvdimg"));
        CAppSettings formats = FormatSettings();
        const std::string program = folder_ + "/";
        fs::create_directories(program + "Languages");
        fs::copy_file(std::string(VC_TEST_SOURCE_DIR "data/Languages/") + language + ".ini",
                      program + "Languages/" + language + ".ini",
                      fs::copy_options::overwrite_existing);
        disc.LanguageFileName = language;

        CSplitDialog split(3600, 0, 3600000);
        ExpectNothingClipped(split, language);
        // The folder passed for the fonts holds none, which does no harm here: the tests above
        // show the fonts being asked for at OK, and these dialogs are just opened and measured.
        CSubtitleDialog subtitle(nullptr, 0x0409, folder_);
        ExpectNothingClipped(subtitle, language);
        CPropertiesDialog properties(item);
        ExpectNothingClipped(properties, language);
        CTrackPropertiesDialog tracks(item, nullptr, 0x0409, folder_);
        ExpectNothingClipped(tracks, language);
        CAdvancedDialog advanced(disc, 0);
        ExpectNothingClipped(advanced, language);
        CAdvancedDiscDialog advancedDisc(disc, 0);
        ExpectNothingClipped(advancedDisc, language);
        CCustomResolutionDialog custom("0", "0");
        ExpectNothingClipped(custom, language);
        CSettingsDialog settings(disc, program, nullptr);
        ExpectNothingClipped(settings, language);
        CShutdownDialog shutdown("x");
        ExpectNothingClipped(shutdown, language);
        // Stops the countdown at once, so that it does not go on ticking while the next dialog is
        // built and measured.
        shutdown.reject();
        COutputFormatDialog output(formats);
        ExpectNothingClipped(output, language);
    }
}
