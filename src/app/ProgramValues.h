#pragma once
// Program-wide values and singletons, filled by start-up and read everywhere.
#include <string>

#include "app/AppSettings.h"
#include "app/LangTable.h"

struct CProgramValues {
    std::string productName = "ErrorApp";       // app.ini [main] AppName, at most 255 characters
    std::string windowTitle = "ErrorApp";       // copy of productName
    std::string sharedMemoryName = "ErrorApp";  // productName with blanks as "_"
    bool skinActive = false;                    // never on this platform
    bool joinMode = false;                      // brand product name contains "Mergix"
    std::string settingsFile;                   // where LoadSettings/SaveSettings read and write
};

CProgramValues& ProgramValues();
CAppSettings& Settings();
CLangTable& Lang();

// Localised text of key in section (CLangTable::Lookup on the one table).
inline std::string Tr(const char* section, const char* key) {
    return Lang().Lookup(section, key);
}
