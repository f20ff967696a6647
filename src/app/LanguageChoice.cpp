// Choosing the language file at start-up (reads the installer's INI file through the
// platform layer, which the table itself does not use).
#include <sys/stat.h>

#include <cstdio>

#include "app/LangTable.h"
#include "platform/IniFile.h"

namespace {
bool PathExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}
}  // namespace

std::string LanguageFilePath(const std::string& programFolder, const std::string& name) {
    return programFolder + "Languages/" + name + ".ini";
}

void ChooseLanguageFile(CLangTable& table, const std::string& programFolder,
                        std::string& languageFileName) {
    // The installer leaves its language choice behind once; it wins over the settings.
    const std::string inno = programFolder + "InnoLanguage.ini";
    if (PathExists(inno)) {
        languageFileName =
            platform::GetPrivateProfileString("DefaultLanguage", "Language", "English", inno, 255);
        std::remove(inno.c_str());
    }
    std::string path = LanguageFilePath(programFolder, languageFileName);
    if (!PathExists(path))
        path = LanguageFilePath(programFolder, "English");
    table.Load(path);
}
