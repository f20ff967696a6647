// What a screen reader finds: every control a user can reach with the keyboard has a name, in
// the main window (a plain and a disc-image profile, English and German after a switch) and in
// every dialog; a combo box is named by its label, not by its choice.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>

#include "WindowFixture.h"
#include "engine/SourceItem.h"
#include "ui/controls/AccessibleNames.h"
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

using namespace uitest;

namespace {

// "objectName (class): problem" for each reachable control a reader cannot name.
std::vector<std::string> Unnamed(QWidget& window) {
    std::vector<std::string> found;
    QList<QWidget*> all = window.findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(&window) || w->focusPolicy() == Qt::NoFocus)
            continue;
        if (qobject_cast<QAbstractItemView*>(w->parentWidget()) ||
            qobject_cast<QComboBox*>(w->parentWidget()))
            continue;  // a part of a control
        const QString id = w->objectName().isEmpty() ? QStringLiteral("?") : w->objectName();
        const std::string what = id.toStdString() + " (" + w->metaObject()->className() + ")";
        const QString name = a11y::AccessibleName(w);
        if (qEnvironmentVariableIsSet("VC_DUMP_NAMES"))
            std::printf("%s = \"%s\"\n", what.c_str(), name.toUtf8().constData());
        if (name.trimmed().isEmpty()) {
            found.push_back(what + ": no name");
        } else if (auto* box = qobject_cast<QComboBox*>(w);
                   box && box->count() > 0 && name == box->currentText()) {
            found.push_back(what + ": named by its choice \"" + name.toStdString() + "\"");
        }
    }
    return found;
}

class AccessibilityTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        a11y::NameWindowsAsShown(App());  // as the program's main does
    }
    void ExpectAllNamed(QWidget& window, const std::string& where) {
        SCOPED_TRACE(where);
        for (const std::string& u : Unnamed(window))
            ADD_FAILURE() << where << ": " << u;
    }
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
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(quality);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Value), quality->currentText());

    // After a switch to German the names are German too.
    Settings().LanguageFileName = "German";
    ASSERT_TRUE(Lang().Load(LanguageFilePath(prog_, "German")));
    W().Relocalise();
    EXPECT_EQ(a11y::AccessibleName(quality).toStdString(), Main("Video Quality"));
    EXPECT_NE(Main("Video Quality"), "Video Quality") << "the German file names it otherwise";
    ExpectAllNamed(W(), "main window, German");
}

TEST_F(AccessibilityTest, EveryReachableControlOfEachDialogHasAName) {
    Open();
    CSourceItem item;
    item.path = "/home/user/Videos/holiday.avi";
    item.duration = 754;
    item.trimEnd = 754000;
    item.width = 720;
    item.height = 576;
    item.videoCodec = "mpeg2video";
    item.audioCodec = "ac3";
    const int mp4 = ProfileNamed("mp4");
    const int dvd = ProfileNamed("dvdimg");
    {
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
}

}  // namespace
