#pragma once
// Program-wide values and singletons, filled by start-up and read everywhere.
#include <string>

#include "app/AppSettings.h"
#include "app/LangTable.h"

struct CProgramValues {
    std::string productName = "ErrorApp";  // app.ini [main] AppName, at most 255 characters
    std::string windowTitle = "ErrorApp";  // copy of productName
    // productName with blanks as "_"; the engine changes it to a name of this copy's own when
    // another running copy holds that block (CConverterEngine::Open)
    std::string sharedMemoryName = "ErrorApp";
    bool skinActive = false;   // never on this platform
    bool joinMode = false;     // brand product name contains "Mergix"
    std::string settingsFile;  // where LoadSettings/SaveSettings read and write
    // each file at most this many bytes for this run only (the command line's --target-size),
    // 0: none
    long long targetBytes = 0;
};

CProgramValues& ProgramValues();
// " -sfm " and sharedMemoryName as one argument of the argument string (quoted when the name
// holds a blank, a tab or a double quote), the start of every tool's argument string.
std::string SfmArgument();
// The same for a block of another name (a row's own block when rows run side by side).
std::string SfmArgumentFor(const std::string& blockName);
CAppSettings& Settings();
CLangTable& Lang();

// Localised text of key in section (CLangTable::Lookup on the one table).
inline std::string Tr(const char* section, const char* key) {
    return Lang().Lookup(section, key);
}
