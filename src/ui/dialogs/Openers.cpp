// Stand-ins until the secondary dialogs exist: each behaves as if the user cancelled.
#include "ui/dialogs/Openers.h"

bool OpenSplitDialog(QWidget*, CSourceItem&) { return false; }
bool OpenSubtitleDialog(QWidget*, CSourceItem&) { return false; }
bool OpenPropertiesDialog(QWidget*, CSourceItem&, bool) { return false; }
void OpenSettingsDialog(CMainDialog&) {}
void OpenAdvancedDialog(QWidget*, bool) {}
bool OpenCustomResolutionDialog(QWidget*, std::string&, std::string&) { return false; }
bool OpenOutputFormatDialog(QWidget*, int&, int&) { return false; }
void RunShutdownDialog(QWidget*) {}
