#pragma once
// The main window opens its secondary dialogs through these functions, one per dialog. Each
// copies what the dialog needs in and, when the user confirms, the results back.
#include <string>

class QWidget;
class CSourceItem;
class CMainDialog;

// Split: trim span of the item. True when saved (item.trimStart/trimEnd changed).
bool OpenSplitDialog(QWidget* parent, CSourceItem& item);
// Subtitle file, character set and text size of the item. True when confirmed.
bool OpenSubtitleDialog(QWidget* parent, CSourceItem& item);
// Media properties; withTracks: the dialog with audio/subtitle track choice. True when the
// item's track and subtitle choices were changed.
bool OpenPropertiesDialog(QWidget* parent, CSourceItem& item, bool withTracks);
// Program settings (language, decode engine, processor share, automatic shutdown). The
// dialog calls ApplyCaptions and FillFormatList of the window after a language change.
void OpenSettingsDialog(CMainDialog& window);
// Codec settings of the current profile; discProfile selects the disc variant.
void OpenAdvancedDialog(QWidget* parent, bool discProfile);
// Custom picture size; the texts are decimal numbers. True on OK.
bool OpenCustomResolutionDialog(QWidget* parent, std::string& width, std::string& height);
// Which formats the Output Format box lists. True on OK with firstShown (the first visible
// profile) and keptCurrent (1 when the current profile stayed visible).
bool OpenOutputFormatDialog(QWidget* parent, int& firstShown, int& keptCurrent);
// The countdown before the automatic shutdown.
void RunShutdownDialog(QWidget* parent);
