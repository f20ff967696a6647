#pragma once
// Start-up: the sequence that runs before the main window opens, and the single-instance
// rule. The window layer supplies how a message is shown and how the main window runs.
#include <functional>
#include <string>

#include "platform/InstanceLock.h"

class CMainApp {
public:
    // Runs the start-up sequence in its order: product name from app.ini, the profile
    // database and the settings, the language file, the removal of what killed copies left
    // behind, the single-instance lock; then runMainWindow(). A second instance (the lock is
    // held by another copy) gets showMessage(localised "Only one instance") and the run ends. A missing profile database prints its error to standard output and ends
    // the process with status 1. Always returns false (the run ends when the window closes).
    bool InitInstance(const std::function<void(const std::string&)>& showMessage,
                      const std::function<void()>& runMainWindow);
    int ExitInstance() { return 0; }

    // Steps of InitInstance, usable on their own (the CLI runs them without the window).
    static void ReadProgramValues(const std::string& programFolder);  // app.ini -> values
    static bool LoadDatabaseAndSettings(std::string* errorText);      // profiles, settings
    static void LoadLanguage();                                       // language file

    bool skinActive = false;
    platform::InstanceLock instanceLock;
};
