#pragma once
// Start-up: the sequence that runs before the main window opens, and the single-instance
// rule. The window layer supplies how a message is shown and how the main window runs.
#include <functional>
#include <string>
#include <vector>

#include "platform/InstanceLock.h"
#include "platform/WindowMessage.h"

class CMainApp {
public:
    // Runs the start-up sequence in its order: product name from app.ini, the profile
    // database and the settings, the language file, the removal of what killed copies left
    // behind, the single-instance lock and the hand-over socket; then runMainWindow(). A
    // second instance (the lock is held by another copy) hands `paths` to the running window
    // of the same program folder and ends quietly; only when that window cannot be reached
    // does it get showMessage(localised "Only one instance"). A missing profile database
    // prints its error to standard output and ends the process with status 1. Always returns
    // false (the run ends when the window closes).
    bool InitInstance(const std::function<void(const std::string&)>& showMessage,
                      const std::function<void()>& runMainWindow,
                      const std::vector<std::string>& paths = {});
    int ExitInstance() { return 0; }

    // Steps of InitInstance, usable on their own (the CLI runs them without the window).
    static void ReadProgramValues(const std::string& programFolder);  // app.ini -> values
    static bool LoadDatabaseAndSettings(std::string* errorText);      // profiles, settings
    static void LoadLanguage();                                       // language file
    // What names one running window: the product name and the program folder, so that a copy
    // installed in another folder is never handed files meant for this one.
    static std::string InstanceKey();

    bool skinActive = false;
    platform::InstanceLock instanceLock;
    // Files of later starts arrive here while the window runs (see HandOverSocketPath).
    platform::HandOverReceiver handOver;
    // True when this start handed its files to the running window instead of opening one.
    bool handedOver = false;

private:
    // The single-instance lock: false when this start ends here (its files handed to the
    // running window, or "Only one instance" shown).
    bool TakeInstanceLock(const std::function<void(const std::string&)>& showMessage,
                          const std::vector<std::string>& paths);
    // With the lock, the hand-over socket the later starts send their files to.
    void ListenForHandOvers();
};
