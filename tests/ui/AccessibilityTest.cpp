// What a screen reader finds: every control a user can reach with the keyboard has a name, in
// the main window (a plain and a disc-image profile, English and German after a switch) and in
// every dialog; a combo box is named by its label, not by its choice.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>

#include "WindowFixture.h"
#include "engine/SourceItem.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/controls/AccessibleValues.h"
#include "ui/controls/Announcer.h"
#include "ui/controls/RangeSlider.h"
#include "ui/controls/SizeRange.h"
#include "ui/dialogs/AdvancedDialog.h"
#include "ui/dialogs/AdvancedDiscDialog.h"
#include "ui/dialogs/CustomResolutionDialog.h"
#include "ui/dialogs/OutputFormatDialog.h"
#include "ui/dialogs/PropertiesDialog.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/dialogs/ShutdownDialog.h"
#include "ui/dialogs/SplitDialog.h"
#include "ui/dialogs/SubtitleDialog.h"
#include "ui/dialogs/TrackPropertiesDialog.h"
#include "ui/main/AboutDialog.h"
#include "ui/main/FailureDialog.h"
#include "ui/main/HelpWindow.h"

using namespace uitest;

namespace {

// "objectName (class): problem" for each reachable control a reader cannot name.
std::vector<std::string> Unnamed(QWidget& window) {
    std::vector<std::string> found;
    // The search goes through the whole widget tree, so pages the user has not opened and plain
    // labels come back too; the next test drops them.
    QList<QWidget*> all = window.findChildren<QWidget*>();
    for (QWidget* w : all) {
        // isVisibleTo asks whether the widget would show once the window does, so only what was
        // hidden on purpose is skipped, along with what can never take the focus.
        if (!w->isVisibleTo(&window) || w->focusPolicy() == Qt::NoFocus)
            continue;
        // Only the direct parent is looked at, which covers a view's viewport and a combo box's
        // inner editor; the view or box itself is still checked on its own turn.
        if (qobject_cast<QAbstractItemView*>(w->parentWidget()) ||
            qobject_cast<QComboBox*>(w->parentWidget()))
            continue;  // a part of a control
        const QString id = w->objectName().isEmpty() ? QStringLiteral("?") : w->objectName();
        const std::string what = id.toStdString() + " (" + w->metaObject()->className() + ")";
        const QString name = a11y::AccessibleName(w);
        // Setting this variable to any value, even an empty one, prints each name the check reads,
        // the good ones included.
        if (qEnvironmentVariableIsSet("VC_DUMP_NAMES"))
            std::printf("%s = \"%s\"\n", what.c_str(), name.toUtf8().constData());
        // A name made only of spaces counts as none. An empty name ends here, so the combo box
        // test below compares real words only.
        if (name.trimmed().isEmpty()) {
            found.push_back(what + ": no name");
        } else if (auto* box = qobject_cast<QComboBox*>(w);
                   box && box->count() > 0 && name == box->currentText()) {
            found.push_back(what + ": named by its choice \"" + name.toStdString() + "\"");
        }
    }
    return found;
}

// Fixture for the tests below. Both helpers report each nameless control as a failure of its own
// and go on, so one run lists them all.
class AccessibilityTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Done here so that it comes before any test calls Open() or shows a dialog.
        a11y::NameWindowsAsShown(App());  // as the program's main does
    }
    void ExpectAllNamed(QWidget& window, const std::string& where) {
        SCOPED_TRACE(where);
        for (const std::string& u : Unnamed(window))
            ADD_FAILURE() << where << ": " << u;
    }
    // Uses show() and not exec(), so no nested event loop waits for a user. A failed ASSERT leaves
    // only this helper; the calling test goes on with its next dialog.
    void Check(QDialog& dialog, const std::string& where) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << where;
        ExpectAllNamed(dialog, where);
        dialog.reject();
    }
};

TEST_F(AccessibilityTest, EveryReachableControlOfTheMainWindowHasAName) {
    Open();
    AddFakeRow("/home/user/Videos/holiday.avi", 754, 1280, 720);
    for (const char* kind : {"mp4", "dvdimg"}) {
        PickProfile(ProfileNamed(kind));
        Settle();
        ExpectAllNamed(W(), std::string("main window, ") + kind);
    }
    // Combo boxes: the label's words, the choice as the value.
    QComboBox* quality = Box(1100);
    EXPECT_EQ(a11y::AccessibleName(quality).toStdString(), Main("Video Quality"));
    // Qt owns and caches the interface, so the test must not delete it.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(quality);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Value), quality->currentText());

    // After a switch to German the names are German too.
    Settings().LanguageFileName = "German";
    // Loading changes only the texts that Main() looks up; the open window takes them over in
    // Relocalise().
    ASSERT_TRUE(Lang().Load(LanguageFilePath(prog_, "German")));
    W().Relocalise();
    EXPECT_EQ(a11y::AccessibleName(quality).toStdString(), Main("Video Quality"));
    // Without this the check above could pass with English on both sides, and the switch would
    // prove nothing.
    EXPECT_NE(Main("Video Quality"), "Video Quality") << "the German file names it otherwise";
    ExpectAllNamed(W(), "main window, German");
}

TEST_F(AccessibilityTest, EveryReachableControlOfEachDialogHasAName) {
    Open();
    CSourceItem item;
    item.path = "/home/user/Videos/holiday.avi";
    item.duration = 754;
    // Milliseconds, while duration is in seconds: 754 * 1000, so the item is untrimmed at its end.
    item.trimEnd = 754000;
    item.width = 720;
    item.height = 576;
    item.videoCodec = "mpeg2video";
    item.audioCodec = "ac3";
    const int mp4 = ProfileNamed("mp4");
    const int dvd = ProfileNamed("dvdimg");
    {
        // Each dialog lives in a block of its own, so it is destroyed before the next one is built
        // on the same window and settings.
        CSettingsDialog d(
            Settings(), prog_, [] {}, &W());
        Check(d, "Settings");
    }
    {
        CAdvancedDialog d(Settings(), mp4, &W());
        Check(d, "Advanced");
    }
    {
        CAdvancedDiscDialog d(Settings(), dvd, &W());
        Check(d, "Advanced (disc)");
    }
    {
        CCustomResolutionDialog d("640", "480", &W());
        Check(d, "Custom size");
    }
    {
        COutputFormatDialog d(Settings(), &W());
        Check(d, "Output formats");
    }
    {
        CPropertiesDialog d(item, &W());
        Check(d, "Properties");
    }
    {
        CSplitDialog d(754, 10000, 700000, &W());
        Check(d, "Split");
    }
    {
        CSubtitleDialog d(&W(), 0x0409, prog_ + "fonts");
        Check(d, "Subtitle");
    }
    {
        CTrackPropertiesDialog d(item, &W(), 0x0409, prog_ + "fonts");
        Check(d, "Tracks");
    }
    {
        CAboutDialog d(&W());
        Check(d, "About");
    }
    {
        CFailureDialog d(&W(), QStringLiteral("/home/user/a.avi"), QStringLiteral("Disk full"),
                         QStringLiteral("venc: No space left on device"));
        Check(d, "Failure");
    }
    {
        CShutdownDialog d("true", &W());
        Check(d, "Shut down");
    }
    {
        CHelpWindow d(&W(), QString::fromStdString(prog_ + "Help/Overview/Overview.htm"));
        Check(d, "Help window");
    }
}

// What readers are told of a batch: the milestones through the announcer (a status bar whose
// name changes), not each percent; the slider and the disc meter read out their values.
TEST_F(AccessibilityTest, MilestonesAreToldAndPercentsAreNot) {
    Open();
    AddFakeRow("/home/user/Videos/a.avi", 60);
    AddFakeRow("/home/user/Videos/b.avi", 60);
    AddFakeRow("/home/user/Videos/c.avi", 60);
    auto* announcer = W().findChild<CAnnouncer*>(QStringLiteral("announcer"));
    ASSERT_NE(announcer, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(announcer);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StatusBar);
    EXPECT_EQ(a->text(QAccessible::Description).toStdString(), Main("Milestones description"));

    std::vector<std::pair<QAccessible::Event, QObject*>> events;
    // The watcher holds a reference to the local list, so it has to be taken off before the test
    // returns.
    a11y::eventWatcher = [&events](const QAccessibleEvent& e) {
        events.push_back({e.type(), e.object()});
    };
    std::vector<std::string> told;
    // Reads the announcer's name as it is now, not as it was at the event. It must therefore run
    // after each step: two changes in one step would give the later text twice. Clearing the list
    // keeps an event from being counted again.
    auto toldNow = [&] {
        for (const auto& [type, object] : events)
            if (object == announcer && type == QAccessible::NameChanged)
                told.push_back(a->text(QAccessible::Name).toStdString());
        events.clear();
    };

    W().SetBusy(true);
    IConverterView::BatchProgress p;
    p.fileCount = 3;
    for (int percent = 0; percent <= 100; percent += 5) {
        // With 34 as divisor the file number is 1 for 0 to 30 percent, 2 for 35 to 65 and 3 for 70
        // to 100, so the file changes are covered as well and must stay silent too.
        p.fileIndex = 1 + percent / 34;
        p.batchPercent = percent;
        W().BatchProgressChanged(p);
    }
    toldNow();
    EXPECT_TRUE(told.empty()) << "no milestone while the percent moves: " << told.size();
    IConverterView::RowReport ok, failed;
    failed.result = IConverterView::RowResult::Failed;
    // The untouched report counts as a row that did not fail: the first expected text mentions no
    // failure.
    W().RowFinished(0, ok);
    toldNow();
    W().RowFinished(1, failed);
    toldNow();
    W().RowFinished(2, failed);
    toldNow();
    IConverterView::BatchSummary summary;
    // The two counts left alone appear as 0 in the last expected text.
    summary.converted = 1;
    summary.failed = 2;
    W().BatchFinished(summary);
    toldNow();
    W().SetBusy(false);
    // Leaving the busy state must add nothing: the expected list ends with the batch's own
    // message.
    toldNow();
    a11y::eventWatcher = nullptr;

    const std::vector<std::string> expected = {
        "File 1 of 3 done", "File 2 of 3 done, 1 failed", "File 3 of 3 done, 2 failed",
        "Batch done: 1 converted, 0 with problems, 2 failed, 0 stopped"};
    EXPECT_EQ(told, expected);
}

TEST_F(AccessibilityTest, SliderAndDiscMeterReadOutTheirValues) {
    Open();
    {
        CSplitDialog d(754, 10000, 700000, &W());  // the span in milliseconds
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(d.Slider());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Slider);
        // 10000 ms is 10 s, and 700000 ms is 700 s, that is 11 minutes 40 seconds.
        EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("00:00:10 \u2013 00:11:40"));
        QAccessibleValueInterface* v = a->valueInterface();
        ASSERT_NE(v, nullptr);
        // The numeric interface counts in seconds from 0 to the full 754 and has room for one
        // number only, so it gives the left end of the span.
        EXPECT_EQ(v->minimumValue().toDouble(), 0.0);
        EXPECT_EQ(v->maximumValue().toDouble(), 754.0);
        EXPECT_EQ(v->currentValue().toDouble(), 10.0);
        int valueEvents = 0;
        a11y::eventWatcher = [&](const QAccessibleEvent& e) {
            // The comparison adds 1 or 0; events of other objects are not counted.
            valueEvents += e.type() == QAccessible::ValueChanged && e.object() == d.Slider();
        };
        // 3661 and 3662 seconds, against an end of 754.
        d.Slider()->SetRange(3600 + 61, 3600 + 62);  // beyond the end: the slider corrects it
        a11y::eventWatcher = nullptr;
        EXPECT_GE(valueEvents, 1) << "readers are told of the new span";
        double left = 0, right = 0;
        // The corrected span is asked of the slider, so the test requires the spoken text to match
        // it without fixing how the correction is made.
        d.Slider()->GetRange(left, right);
        EXPECT_EQ(
            a->text(QAccessible::Value),
            QStringLiteral("%1 \u2013 %2").arg(a11y::ClockText(left), a11y::ClockText(right)));
        d.reject();
    }
    PickProfile(ProfileNamed("dvdimg"));
    // Two rows of 1800 s make one hour for the meter to show.
    AddFakeRow("/home/user/Videos/a.avi", 1800);
    AddFakeRow("/home/user/Videos/b.avi", 1800);
    W().UpdateTotals();
    Settle();
    auto* meter = W().findChild<CSizeRange*>(QStringLiteral("meter"));
    ASSERT_NE(meter, nullptr);
    QAccessibleInterface* m = QAccessible::queryAccessibleInterface(meter);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->role(), QAccessible::ProgressBar);
    ASSERT_NE(m->valueInterface(), nullptr);
    EXPECT_EQ(m->valueInterface()->currentValue().toInt(), meter->GetValue());
    // Rules out that the comparison above held merely because both sides were 0.
    EXPECT_GT(meter->GetValue(), 0);
    const QString text = m->text(QAccessible::Value);
    // Only the start, value and maximum, is fixed; whatever follows it in the text is left free.
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("%1 / %2").arg(meter->GetValue()).arg(meter->State().maxValue)))
        << text.toStdString();
}

}  // namespace
