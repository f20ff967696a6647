#pragma once
// INI files with the semantics the settings file, app.ini and the profile database rely on:
// section and key names compared case-insensitively, values trimmed of blanks and tabs at
// both ends (and of one pair of enclosing double quotes), lines beginning with ';' are
// comments, a write changes one key and keeps every other line and section as it was, a
// missing file reads as empty and is created by the first write, integers read as their
// leading digits (an optional sign, then digits; 0 when there are none).
//
// Files are bytes (UTF-8 in practice); "\r\n" and "\n" line ends are both read, writes keep
// the line end style of the file (LF for a new file).
#include <string>
#include <vector>

namespace platform {

// Parsed content of one INI file, kept in its original line order so that a write can
// change one value and leave everything else untouched.
class IniDocument {
public:
    // Reads the file; a missing or unreadable file gives an empty document (false).
    bool Load(const std::string& path);
    // Parses text already in memory.
    void Parse(const std::string& text);
    // Serialises the document back into text (the original lines, with edits applied).
    std::string Text() const;
    // Writes Text() to the path (through a temporary file and a rename). False on failure.
    bool Save(const std::string& path) const;

    // Value of the first entry in file order whose section and key match, or nullptr.
    // Entries before the first section header and lines without '=' are not entries.
    const std::string* Find(const std::string& section, const std::string& key) const;
    std::vector<std::string> SectionNames() const;  // in file order, each name once
    // Sets (creates when missing) the key; a new key goes after the last entry of the
    // section's first block, a missing section is appended at the end. Refuses (false, no
    // change) a key, section or value that holds a line break, a key that is empty, holds
    // '=' or begins with '[' or ';', and a section name that holds ']': written out, each
    // of them would change other entries of the file.
    bool Set(const std::string& section, const std::string& key, const std::string& value);

private:
    struct Line {
        std::string raw;      // the line as read (without its line end)
        std::string section;  // section the line belongs to ("" before the first header)
        bool header = false;
        bool entry = false;
        std::string key;    // trimmed key of an entry line
        std::string value;  // trimmed value of an entry line
    };
    std::vector<Line> lines_;
    std::string eol_ = "\n";
    std::string bom_;  // a UTF-8 byte order mark at the start is kept as it was
};

// Win32-style wrappers; each reads the file afresh (the profile database loader uses an
// IniDocument directly instead, to parse once).
// Returns the value (cut to maxChars characters) or def when the key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file,
                                    size_t maxChars = 4095);
// Leading integer of the value (optional sign, digits), def when the key is missing or its
// value is empty.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& file);
// Writes one key; false when the file cannot be written (nothing else changes then).
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file);
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file);

// atoi semantics: leading blanks skipped, optional sign, digits to the first non-digit.
int LeadingInt(const std::string& text);

}  // namespace platform
