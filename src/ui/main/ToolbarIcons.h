#pragma once
// The toolbar icon sets: "TarvoIcons.rcc" or "WelkIcons.rcc" in the program folder, Qt binary
// resources holding one PNG per resource id ("<id>.png").
#include <QIcon>
#include <QString>

class CToolbarIcons {
public:
    // The set's file name for a company name: "WelkIcons.rcc" when it begins with "Welk"
    // (case-sensitive), else "TarvoIcons.rcc".
    static QString LibraryFor(const std::string& company);
    // Registers the set from the program folder; false when it is missing (no icons then).
    bool Load(const QString& programFolder, const std::string& company);
    void Unload();
    ~CToolbarIcons() { Unload(); }

    bool Welk() const { return welk_; }
    bool Loaded() const { return loaded_; }
    const QString& FilePath() const { return file_; }
    // The icon of a resource id; null when the set or the id is missing.
    QIcon Icon(int id) const;

private:
    QString file_;
    bool loaded_ = false;
    bool welk_ = false;
};
