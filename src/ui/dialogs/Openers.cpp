// The main window's openers: each copies the item's or the settings' fields into its dialog
// and, when the user confirms, the results back.
#include "ui/dialogs/Openers.h"

#include <QFile>

#include "app/AppSettings.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/SubtitleUse.h"
#include "media/SideSubtitle.h"
#include "platform/System.h"
#include "subtitle/SubtitleCharsets.h"
#include "ui/dialogs/AdvancedDiscDialog.h"
#include "ui/dialogs/CustomResolutionDialog.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/HookBridge.h"
#include "ui/dialogs/OutputFormatDialog.h"
#include "ui/dialogs/PropertiesDialog.h"
#include "ui/dialogs/ShutdownDialog.h"
#include "ui/dialogs/SplitDialog.h"
#include "ui/dialogs/SubtitleDialog.h"
#include "ui/dialogs/TrackPropertiesDialog.h"
#include "ui/main/Preview.h"

namespace {

std::string FontsFolder() {
    return WindowsFolder() + "/fonts";
}

}  // namespace

bool OpenSplitDialog(QWidget* parent, CSourceItem& item) {
    // Declared before the dialog, so it is destroyed after it: the hooks stay bridged for the
    // dialog's whole life and are cleared on each way out of the function.
    CHookBridge bridge;
    CSplitDialog dialog(item.duration, item.trimStart, item.trimEnd, parent);
    dialog.SetSource(dialogs::VencPath(), QFile::decodeName(QByteArray::fromStdString(item.path)),
                     item.frameRate);
    // The preview plays a copy of the item that carries the span being tried, so item keeps its
    // old trim until OK. The captures by reference hold because exec() below blocks while the
    // dialog can call this.
    dialog.SetPreview([&](uint32_t start, uint32_t end) {
        CSourceItem marked = item;
        marked.trimStart = start;
        marked.trimEnd = end;
        CPreviewDialog preview(marked, dialogs::VencPath(), &dialog);
        preview.exec();
    });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only after OK; a cancelled dialog leaves the old span in place.
    item.trimStart = dialog.Start();
    item.trimEnd = dialog.End();
    return true;
}

bool OpenSubtitleDialog(QWidget* parent, CSourceItem& item) {
    CHookBridge bridge;
    CSubtitleDialog dialog(parent, platform::SystemDefaultLangID(), FontsFolder());
    dialog.videoPath = item.path;
    dialog.subtitlePath = item.subtitleFile;
    // Kept to tell a newly chosen file from the old one confirmed again, whose language must not
    // be replaced.
    const std::string before = item.subtitleFile;
    dialog.charsetIndex = item.subtitleCharset;
    dialog.textScale = item.subtitleTextScale;
    dialog.subtitleUse = item.subtitleUse;
    dialog.tracksTaken = CurrentOutputTakesSubtitleTracks(item);
    if (!dialog.Run())
        return false;
    item.subtitleFile = dialog.subtitlePath;
    // Nothing was handed in for the code page and the font file; both come from the dialog alone.
    item.subtitleCodePage = dialog.codePage;
    item.subtitleFont = dialog.fontFile;
    item.subtitleCharset = dialog.charsetIndex;
    item.subtitleTextScale = dialog.textScale;
    // A file chosen anew: its language is what its name gives.
    if (item.subtitleFile != before)
        item.subtitleLanguage = LanguageOfSubtitleName(item.subtitleFile);
    // Copied back even when the file is unchanged, as are the other choices above.
    item.subtitleUse = dialog.subtitleUse;
    return true;
}

bool OpenPropertiesDialog(QWidget* parent, CSourceItem& item, bool withTracks) {
    CHookBridge bridge;
    // The plain dialog only shows facts, so how it was closed does not matter and the caller is
    // told that nothing changed.
    if (!withTracks) {
        CPropertiesDialog dialog(item, parent);
        dialog.exec();
        return false;
    }
    CTrackPropertiesDialog dialog(item, parent, platform::SystemDefaultLangID(), FontsFolder());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog read its starting values from item in its constructor, so only the results are
    // copied here. The subtitle file, its language and subtitleUse are not touched.
    item.audioTrack = dialog.chosenAudioTrack;
    item.subtitleTrack = dialog.chosenSubtitleTrack;
    item.subtitleCharset = dialog.charsetIndex;
    item.subtitleTextScale = dialog.textScale;
    item.subtitleCodePage = dialog.codePage;
    item.subtitleFont = dialog.fontFile;
    return true;
}

void OpenAdvancedDialog(QWidget* parent, bool discProfile) {
    CHookBridge bridge;
    // A reference to the program's settings, not a copy: what is saved below is the same object
    // the dialog was given.
    CAppSettings& settings = Settings();
    // Carries the answer out of the two blocks, so either dialog is already destroyed when the
    // settings are saved.
    bool confirmed = false;
    if (discProfile) {
        CAdvancedDiscDialog dialog(settings, settings.OutputFormat, parent);
        confirmed = dialog.exec() == QDialog::Accepted;
    } else {
        CAdvancedDialog dialog(settings, settings.OutputFormat, parent);
        confirmed = dialog.exec() == QDialog::Accepted;
    }
    // The settings file is written only after OK.
    if (confirmed)
        SaveSettings(settings, ProgramValues().settingsFile);
}

bool OpenCustomResolutionDialog(QWidget* parent, std::string& width, std::string& height) {
    CHookBridge bridge;
    CCustomResolutionDialog dialog(width, height, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The texts serve as both input and output; on Cancel the caller's strings stay as they were.
    width = dialog.WidthText();
    height = dialog.HeightText();
    return true;
}

bool OpenOutputFormatDialog(QWidget* parent, int& firstShown, int& keptCurrent) {
    CHookBridge bridge;
    COutputFormatDialog dialog(Settings(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Both values are set only on OK, so the caller must check the return value before using them.
    // The settings file is not written here.
    firstShown = dialog.firstShown;
    keptCurrent = dialog.keptCurrent;
    return true;
}

void RunShutdownDialog(QWidget* parent) {
    CHookBridge bridge;
    // Run without a parent as the batch's last step; the parent only places it.
    CShutdownDialog dialog(dialogs::ShutdownCommandLine(ProgramFolder() + "app.ini"), parent);
    // Blocks until the countdown dialog closes; its result is not passed on.
    dialog.exec();
}
