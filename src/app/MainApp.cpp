#include "app/MainApp.h"

#include <time.h>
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

std::string CMainApp::InstanceKey() {
    return ProgramValues().productName + '\n' + ProgramFolder();
}

bool CMainApp::InitInstance(const std::function<void(const std::string&)>& showMessage,
                            const std::function<void()>& runMainWindow,
                            const std::vector<std::string>& paths) {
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
    if (!TakeInstanceLock(showMessage, paths))
        return false;
    ListenForHandOvers();

    // This platform reports major version 6: no server libraries, no skin.
    skinActive = ProgramValues().skinActive = false;

    runMainWindow();
    return false;
}

bool CMainApp::TakeInstanceLock(const std::function<void(const std::string&)>& showMessage,
                                const std::vector<std::string>& paths) {
    // Only a lock another copy holds means "already running"; a lock file that cannot be made
    // at all (no runtime folder) costs the single-instance rule, not the start.
    if (!instanceLock.Acquire(ProgramValues().productName) && instanceLock.HeldElsewhere()) {
        // The running window takes the files and comes to the front. It starts listening just
        // after it takes the lock, so a start in that moment waits a little for it; a window
        // of another program folder (same product) never listens under our key.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const platform::HandOverResult sent = platform::SendHandOver(InstanceKey(), paths);
            if (sent == platform::HandOverResult::Delivered) {
                handedOver = true;
                return false;
            }
            if (sent == platform::HandOverResult::Failed)
                break;
            timespec pause{0, 50 * 1000 * 1000};
            nanosleep(&pause, nullptr);
            if (instanceLock.Acquire(ProgramValues().productName))
                break;  // it has just ended
        }
        if (!handedOver && instanceLock.HeldElsewhere()) {
            showMessage(Tr("MainDialog", "Only one instance"));
            return false;
        }
    }
    return true;
}

void CMainApp::ListenForHandOvers() {
    // Without the lock (no runtime folder) there is no single window to hand files to either.
    if (instanceLock.Held()) {
        const bool listening = handOver.Listen(InstanceKey());
        // Something that is not our socket at a hand-over name (a link, a file) is left
        // alone; the window listens under the next name, where later starts look too.
        const std::string& name = ProgramValues().productName;
        for (const std::string& path : handOver.PassedOver())
            std::fprintf(stderr, "%s: %s is not this program's socket; it is left alone\n",
                         name.c_str(), path.c_str());
        if (listening && !handOver.PassedOver().empty())
            std::fprintf(stderr, "%s: later starts hand their files over at %s\n", name.c_str(),
                         handOver.Path().c_str());
        if (!listening)
            std::fprintf(stderr, "%s: no hand-over socket; later starts cannot reach this window\n",
                         name.c_str());
    }
}
