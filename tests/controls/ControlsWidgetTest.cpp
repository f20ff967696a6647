// The three controls on the offscreen platform: real events in, pixels and signals out.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/controls/RangeSlider.h"
#include "ui/controls/SizeRange.h"
#include "ui/controls/mEdit.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "controls_widget_tests";
    static char* argv[] = {name, nullptr};
    // Window tests never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void SaveShot(QWidget& w, const char* name) {
    // $VC_SCREENSHOT_DIR (docs/screenshots/ when the pictures are retaken for the docs), else
    // a folder of this test program's own, removed when it ends: a test run leaves the source
    // tree as it was.
    static QTemporaryDir own;
    const QString dir = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                            : own.path();
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(dir + "/controls-" + name + ".png"));
}

QRgb At(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFF;
}

}  // namespace

// Readable QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class ControlsWidgets : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

}  // namespace

TEST_F(ControlsWidgets, SliderPaintsThumbsAndWhiteSpan) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* slider = new CRangeSlider;
    slider->setFixedSize(240, 20);
    layout->addWidget(slider);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    slider->SetMinMax(0, 100);
    slider->SetRange(25, 75);
    const QImage img = slider->grab().toImage();
    // Geometry: w 15, U 210, xL 53, xR 158; span 69..172, thumbs 53..67 and 173..187.
    EXPECT_EQ(At(img, 120, 10), 0xFFFFFFu);  // span
    EXPECT_EQ(At(img, 69, 1), 0xFFFFFFu);
    EXPECT_EQ(At(img, 20, 10), 0x808080u);                // grey track outside the span
    EXPECT_EQ(At(img, 0, 10), 0x000000u);                 // frame
    EXPECT_EQ(At(img, 53, 10), 0x000000u);                // left thumb's frame
    EXPECT_EQ(At(img, 53 + 15 / 3 + 1, 10), 0x000000u);   // triangle inside the left thumb
    EXPECT_EQ(At(img, 173 + 15 / 3 + 1, 10), 0x000000u);  // and inside the right one
    const QRgb face = slider->palette().color(QPalette::Button).rgb() & 0xFFFFFF;
    EXPECT_EQ(At(img, 53 + 3, 17), face);
    SaveShot(host, "rangeslider");
}

TEST_F(ControlsWidgets, SliderMouseAndKeysNotify) {
    CRangeSlider slider;
    slider.resize(240, 20);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    slider.SetMinMax(0, 210 * 2);
    slider.SetRange(100, 200);  // xL 50, xR 100
    QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);

    // Drag the span (between the boxes: 64..114) by 20 pixels: it keeps its width.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(90, 10));
    EXPECT_TRUE(slider.hasFocus());
    QMouseEvent move(QEvent::MouseMove, QPointF(110, 10), QPointF(110, 10),
                     slider.mapToGlobal(QPointF(110, 10)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(110, 10));
    double l, r;
    slider.GetRange(l, r);
    EXPECT_NEAR(r - l, 100, 1e-9);
    EXPECT_GT(l, 100);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 3);

    // A press on the frame left of the left thumb starts nothing.
    spy.clear();
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(2, 10));
    QMouseEvent move2(QEvent::MouseMove, QPointF(60, 10), QPointF(60, 10),
                      slider.mapToGlobal(QPointF(60, 10)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&slider, &move2);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(spy.count(), 0);

    // Arrow keys reach the slider: without Shift the span moves, code 3; Ctrl is not ours.
    slider.GetRange(l, r);
    QTest::keyClick(&slider, Qt::Key_Right);
    QTest::keyClick(&slider, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&slider, Qt::Key_Right, Qt::ControlModifier);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 3);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 1);
    double l2, r2;
    slider.GetRange(l2, r2);
    EXPECT_NEAR(l2, std::floor(l / 2 + 0.5) * 2 + 2, 1e-9);  // snapped, one pixel = 2 units
    EXPECT_NEAR(r2 - l2, std::floor(r / 2 + 0.5) * 2 - std::floor(l / 2 + 0.5) * 2 + 2, 1e-9);
}

TEST_F(ControlsWidgets, SliderDraggedThumbIsFlat) {
    CRangeSlider slider;
    slider.resize(240, 20);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    slider.SetMinMax(0, 100);
    slider.SetRange(25, 75);  // left thumb 53..67: its raised edge starts at (54, 1)
    const QRgb light = slider.palette().color(QPalette::Light).rgb() & 0xFFFFFF;
    const QRgb face = slider.palette().color(QPalette::Button).rgb() & 0xFFFFFF;
    ASSERT_NE(light, face);
    EXPECT_EQ(At(slider.grab().toImage(), 54, 1), light);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(At(slider.grab().toImage(), 54, 1), face);    // dragged: flat
    EXPECT_EQ(At(slider.grab().toImage(), 174, 1), light);  // the other thumb stays raised
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(At(slider.grab().toImage(), 54, 1), light);
}

TEST_F(ControlsWidgets, SliderSetRangeNotifiesDuringTheCall) {
    CRangeSlider slider;
    slider.SetMinMax(10, 0);
    QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);
    slider.SetRange(5, 20);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    double l, r;
    slider.GetRange(l, r);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(r, 10);
}

TEST_F(ControlsWidgets, TimeFieldTyping) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* edit = new CmEdit;
    auto* other = new CmEdit;
    layout->addWidget(edit);
    layout->addWidget(other);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    ASSERT_TRUE(edit->Init("[0-5][0-9]:[0-5][0-9]:[0-5][0-9]", "012345"));
    EXPECT_EQ(edit->text(), "01:23:45");
    other->Init("[0-5][0-9]:[0-5][0-9]:[0-5][0-9]", "");

    other->setFocus(Qt::TabFocusReason);
    edit->setFocus(Qt::TabFocusReason);  // focus selects the whole text
    QApplication::processEvents();
    EXPECT_EQ(edit->selectedText(), "01:23:45");
    QTest::keyClicks(edit, "1");
    EXPECT_EQ(edit->text(), "1_:__:__");
    EXPECT_EQ(edit->cursorPosition(), 1);
    QTest::keyClicks(edit, "9x0");  // x is refused, the rest fill in order
    EXPECT_EQ(edit->text(), "19:0_:__");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "1_:__:__");
    EXPECT_EQ(edit->GetData(), "1");
    // Paste is one of the other keys: it changes nothing.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "1_:__:__");
    // Tab leaves for the next field.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    SaveShot(host, "timefield");
}

TEST_F(ControlsWidgets, TimeFieldFailures) {
    CmEdit a, b;
    EXPECT_FALSE(a.Init("[0-5", "1"));
    EXPECT_EQ(a.text(), "Init failed.");
    EXPECT_FALSE(a.isEnabled());
    EXPECT_FALSE(b.Init("[-5]", "1"));
    EXPECT_EQ(b.text(), "SetValidChars failed.");
    EXPECT_FALSE(b.isEnabled());
    EXPECT_EQ(b.GetData(), "");
    // A failed field comes back with a good mask.
    EXPECT_TRUE(b.Init("[0-9]", "7"));
    EXPECT_TRUE(b.isEnabled());
    EXPECT_EQ(b.text(), "7");
}

namespace {

const char* const kTimeMask = "[0-5][0-9]:[0-5][0-9]:[0-5][0-9]";

// The middle of character i of a field's text, in widget coordinates.
QPoint CharacterCentre(CmEdit& field, int i) {
    // The nearest gap between characters turns from i to i + 1 at the middle of character i.
    const int y = field.height() / 2;
    for (int x = 0; x < field.width(); ++x)
        if (field.cursorPositionAt(QPoint(x, y)) > i)
            return {x > 0 ? x - 1 : 0, y};
    return {field.width() - 1, y};
}

// Two time fields in one active window; the second has the focus.
struct TwoFields {
    QWidget host;
    CmEdit* field = new CmEdit;
    CmEdit* other = new CmEdit;
    TwoFields(const char* data) {
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(field);
        layout->addWidget(other);
        field->setMinimumWidth(200);  // room right of the text, as in the dialog
        field->Init(kTimeMask, data);
        other->Init(kTimeMask, "");
        host.show();
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        other->setFocus(Qt::TabFocusReason);
    }
};

QMouseEvent MoveWithLeftHeld(QWidget& w, QPoint at) {
    return QMouseEvent(QEvent::MouseMove, QPointF(at), QPointF(at), w.mapToGlobal(QPointF(at)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
}

}  // namespace

// A time typed with its colons right after clicking into the field lands whole, wherever the
// click went: on a digit, on a colon, or right of the text.
TEST_F(ControlsWidgets, TimeFieldTakesATimeTypedAfterAClick) {
    const struct {
        int character;  // -1: right of the text
        const char* why;
    } clicks[] = {{0, "first digit"},
                  {2, "a colon"},
                  {5, "the second colon"},
                  {4, "a minute digit"},
                  {-1, "right of the text"}};
    for (const auto& c : clicks) {
        TwoFields f("000000");
        const QPoint at = c.character >= 0 ? CharacterCentre(*f.field, c.character)
                                           : QPoint(f.field->width() - 8, f.field->height() / 2);
        QTest::mouseClick(f.field, Qt::LeftButton, {}, at);
        ASSERT_TRUE(f.field->hasFocus()) << c.why;
        QTest::keyClicks(f.field, "00:00:15");
        EXPECT_EQ(f.field->text(), "00:00:15") << c.why;
        EXPECT_EQ(f.field->GetData(), "000015") << c.why;
    }
}

// In a field that has the focus already, a click places the insertion on the character
// clicked; on a colon, on the digit after it.
TEST_F(ControlsWidgets, TimeFieldClickInAFocusedField) {
    const struct {
        int character;
        const char* typed;
        const char* text;
    } cases[] = {
        {3, "4", "12:44:56"}, {4, "0", "12:30:56"}, {2, "05", "12:05:56"}, {6, "3:1", "12:34:31"}};
    for (const auto& c : cases) {
        TwoFields f("123456");
        f.field->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(f.field, Qt::LeftButton, {}, CharacterCentre(*f.field, c.character));
        EXPECT_FALSE(f.field->hasSelectedText());
        QTest::keyClicks(f.field, c.typed);
        EXPECT_EQ(f.field->text(), c.text) << c.character << " " << c.typed;
    }
}

// Edits that QLineEdit makes by itself never get around the mask: the field keeps showing
// exactly what its data holds.
TEST_F(ControlsWidgets, TimeFieldNoEditBypassesTheMask) {
    TwoFields f("000113");
    f.field->setFocus(Qt::TabFocusReason);
    f.field->setCursorPosition(3);
    f.field->insert("0200");  // what QLineEdit's own paste does
    EXPECT_EQ(f.field->text(), "00:01:13");
    EXPECT_EQ(f.field->GetData(), "000113");
    f.field->QLineEdit::setText("99:99:99");
    EXPECT_EQ(f.field->text(), "00:01:13");
    // The middle-click path: the primary selection set (where the platform has one) and a
    // middle click on the minutes.
    QGuiApplication::clipboard()->setText("02:00", QClipboard::Selection);
    QTest::mouseClick(f.field, Qt::MiddleButton, {}, CharacterCentre(*f.field, 3));
    const QString shown = f.field->text();
    EXPECT_EQ(shown.size(), 8);
    EXPECT_EQ(shown,
              QString::fromLatin1(QGuiApplication::clipboard()->supportsSelection() ? "00:02:00"
                                                                                    : "00:01:13"));
    EXPECT_EQ(QString(shown).remove(QLatin1Char(':')), f.field->GetData());
}

// A press whose taking of the focus ends another control's edit with a message box (the
// other control keeping the focus) starts no drag: neither then nor at the next press on the
// track.
TEST_F(ControlsWidgets, SliderPressInterruptedByAMessageBoxStartsNothing) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* edit = new QLineEdit;
    auto* slider = new CRangeSlider;
    slider->setFixedSize(240, 20);
    layout->addWidget(edit);
    layout->addWidget(slider);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    slider->SetMinMax(0, 420);
    slider->SetRange(100, 200);  // span between x 64 and 114
    slider->repaint();

    struct Refuser : QObject {
        QLineEdit* edit;
        bool takeBack = true;
        int boxes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::FocusOut)
                return false;
            ++boxes;
            QTimer::singleShot(0, [] {
                if (QWidget* box = QApplication::activeModalWidget())
                    box->close();
            });
            QMessageBox box(QMessageBox::NoIcon, "t", "refused", QMessageBox::Ok, edit->window());
            box.exec();
            if (takeBack)
                edit->setFocus(Qt::OtherFocusReason);
            return false;
        }
    } refuser;
    refuser.edit = edit;
    edit->installEventFilter(&refuser);
    edit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(edit->hasFocus());

    QSignalSpy spy(slider, &CRangeSlider::rangeChanged);
    auto press = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), QPointF(at),
                      slider->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(slider, &e);
        // Active again once the box is gone (the offscreen platform has no window manager
        // to hand the activation back).
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    };
    press({90, 10});  // on the span; the box eats the button-up
    EXPECT_EQ(refuser.boxes, 1);
    EXPECT_TRUE(edit->hasFocus());
    auto move = MoveWithLeftHeld(*slider, {150, 10});
    QApplication::sendEvent(slider, &move);
    EXPECT_EQ(spy.count(), 0);
    // The next press lands on the track outside the thumbs: it starts nothing either.
    press({2, 10});
    auto move2 = MoveWithLeftHeld(*slider, {60, 10});
    QApplication::sendEvent(slider, &move2);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(spy.count(), 0);
    double l = 0, r = 0;
    slider->GetRange(l, r);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(r, 200);

    // A box that leaves the focus with the slider still ate the press's button-up.
    edit->setFocus(Qt::TabFocusReason);
    refuser.takeBack = false;
    press({90, 10});
    EXPECT_EQ(refuser.boxes, 3);
    auto move3 = MoveWithLeftHeld(*slider, {150, 10});
    QApplication::sendEvent(slider, &move3);
    EXPECT_EQ(spy.count(), 0);
    // The slider has the focus now: a plain press on the span drags it as always.
    press({90, 10});
    QApplication::sendEvent(slider, &move3);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(150, 10));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 3);
}

// A drag that a modal window interrupts ends there: its button-up went to that window.
TEST_F(ControlsWidgets, SliderDragEndsWhenAModalWindowComesUp) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* slider = new CRangeSlider;
    slider->setFixedSize(240, 20);
    layout->addWidget(slider);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    slider->SetMinMax(0, 420);
    slider->SetRange(100, 200);
    slider->repaint();
    QSignalSpy spy(slider, &CRangeSlider::rangeChanged);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(90, 10));
    EXPECT_NE(slider->Model().DragPart(), controls::RangeSliderModel::Part::None);
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    QMessageBox box(QMessageBox::NoIcon, "t", "busy", QMessageBox::Ok, &host);
    box.exec();
    EXPECT_EQ(slider->Model().DragPart(), controls::RangeSliderModel::Part::None);
    auto move = MoveWithLeftHeld(*slider, {150, 10});
    QApplication::sendEvent(slider, &move);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ControlsWidgets, MeterPaintsBarAndRepaintsOnSetValue) {
    QWidget host;
    host.resize(340, 60);
    auto* placeholder = new QLabel("meter goes here", &host);
    placeholder->setGeometry(20, 10, 300, 40);
    auto* meter = new CSizeRange;
    ASSERT_TRUE(meter->AttachItem(1068, placeholder));
    EXPECT_EQ(meter->ControlId(), 1068);
    EXPECT_EQ(meter->parentWidget(), &host);
    EXPECT_EQ(meter->geometry(), QRect(20, 10, 300, 40));
    EXPECT_FALSE(placeholder->isVisibleTo(&host));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    meter->SetMaxValue(225);
    meter->SetMinorStep(5);
    meter->SetMajorStep(30);
    meter->SetUnit("m");
    meter->AddMark(74, QColor(0, 0, 255), false);
    meter->AddBand(0, QColor(0, 160, 0));
    meter->AddBand(74, QColor(220, 0, 0));
    const int before = meter->PaintCount();
    meter->SetValue(120);
    EXPECT_GT(meter->PaintCount(), before);  // painted before SetValue returned
    EXPECT_EQ(meter->GetValue(), 120);

    const QImage img = meter->grab().toImage();
    // k = 300 / 225; capacity at x 98, value at x 160; bar from y 4 to 15.
    EXPECT_EQ(At(img, 50, 8), 0x00A000u);    // first band left of the capacity
    EXPECT_EQ(At(img, 130, 8), 0xDC0000u);   // second band right of it
    EXPECT_EQ(At(img, 205, 8), 0xF0F0F0u);   // background beyond the value
    EXPECT_EQ(At(img, 160, 14), 0x323232u);  // shadow at the bar's right end
    EXPECT_EQ(At(img, 6, 2), 0x000000u);     // unlabelled tick at value 5 (x 6)
    EXPECT_EQ(At(img, 9, 2), 0xF0F0F0u);
    SaveShot(host, "sizerange");

    // Zero Max and steps draw the background only, without crashing.
    meter->SetMaxValue(0);
    meter->SetMinorStep(0);
    meter->SetMajorStep(0);
    meter->SetValue(10);
    const QImage empty = meter->grab().toImage();
    EXPECT_EQ(At(empty, 50, 8), 0xF0F0F0u);
    EXPECT_EQ(At(empty, 0, 2), 0xF0F0F0u);
}
