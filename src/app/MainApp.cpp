#include "app/MainApp.h"

#include <cstdio>
#include <cstdlib>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "platform/IniFile.h"
#include "platform/Leftovers.h"

void CMainApp::ReadProgramValues(const std::string& programFolder) {
    CProgramValues& v = ProgramValues();
    v.productName = CutText(
        platform::GetPrivateProfileString("main", "AppName", "ErrorApp", programFolder + "app.ini"),
        255);
    v.windowTitle = v.productName;
    v.sharedMemoryName = v.productName;
    for (char& c : v.sharedMemoryName) {
        if (c == ' ')
            c = '_';  // blanks only: tabs and everything else stay
    }
    v.skinActive = false;
}

bool CMainApp::LoadDatabaseAndSettings(std::string* errorText) {
    CAppSettings& s = Settings();
    // Profiles first: the choices are read per profile section.
    if (!LoadProfileDatabase(ProgramFolder(), TempFolder(), s.profiles, s.sectionNames, errorText))
        return false;
    s.profileCount = s.profiles.Count();
    ProgramValues().settingsFile = SettingsFilePath(ProgramFolder(), ProgramValues().productName);
    LoadSettings(s, ProgramValues().settingsFile);
    return true;
}

void CMainApp::LoadLanguage() {
    ChooseLanguageFile(Lang(), ProgramFolder(), Settings().LanguageFileName);
}

bool CMainApp::InitInstance(const std::function<void(const std::string&)>& showMessage,
                            const std::function<void()>& runMainWindow) {
    ReadProgramValues(ProgramFolder());

    std::string error;
    if (!LoadDatabaseAndSettings(&error)) {
        // No window yet: the text goes to standard output and the run ends here.
        std::fputs(error.c_str(), stdout);
        std::fflush(stdout);
        std::exit(1);
    }

    LoadLanguage();

    // What copies of ours that were killed left behind goes first; a running copy's stays.
    platform::RemoveLeftovers();
    // Only a lock another copy holds means "already running"; a lock file that cannot be made
    // at all (no runtime folder) costs the single-instance rule, not the start.
    if (!instanceLock.Acquire(ProgramValues().productName) && instanceLock.HeldElsewhere()) {
        showMessage(Tr("MainDialog", "Only one instance"));
        return false;
    }

    // This platform reports major version 6: no server libraries, no skin.
    skinActive = ProgramValues().skinActive = false;

    runMainWindow();
    return false;
}
