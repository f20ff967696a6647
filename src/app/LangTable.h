#pragma once
// The language table: one language file in memory, looked up by section and English key.
#include <string>
#include <vector>

class CLangTable {
public:
    // Reads the file; false when it does not exist (previous contents stay) or cannot be
    // opened (table emptied, lastError set).
    bool Load(const std::string& filePath);
    // The value, or "" (lastError set) when the section or key is missing.
    std::string Lookup(const std::string& section, const std::string& key) const;
    bool SetEntry(const std::string& section, const std::string& key, const std::string& value,
                  bool create);

    const std::string& FilePath() const { return filePath_; }
    const std::string& LastError() const { return lastError_; }
    std::vector<std::string> SectionNames() const;

private:
    struct Section {
        std::string name;
        std::vector<std::string> keys;
        std::vector<std::string> values;
    };
    Section* FindSection(const std::string& name);
    const Section* FindSection(const std::string& name) const;

    std::string filePath_;
    std::vector<Section> sections_;
    mutable std::string lastError_;
};

// Chooses and loads the language file at start-up: InnoLanguage.ini once (then deleted),
// then Languages/<LanguageFileName>.ini, else Languages/English.ini.
void ChooseLanguageFile(CLangTable& table, const std::string& programFolder,
                        std::string& languageFileName);
// "<programFolder>Languages/<name>.ini"
std::string LanguageFilePath(const std::string& programFolder, const std::string& name);
