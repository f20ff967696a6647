// The settings dialog's opener, apart from the others because it re-labels the main window.
#include "app/AppSettings.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "ui/dialogs/HookBridge.h"
#include "ui/dialogs/Openers.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/main/MainDialog.h"

void OpenSettingsDialog(CMainDialog& window) {
    CHookBridge bridge;
    CAppSettings& settings = Settings();
    CSettingsDialog dialog(
        settings, ProgramFolder(), [&window] { window.Relocalise(); }, &window);
    dialog.exec();
    // The language is taken at once and the other values on OK; write them now so that they
    // outlive a run that ends without another save.
    SaveSettings(settings, ProgramValues().settingsFile);
}
