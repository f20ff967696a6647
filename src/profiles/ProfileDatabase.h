#pragma once
// The scrambled profile database: descrambling, list parsing and loading into the table.
#include <string>
#include <vector>

#include "profiles/Profile.h"

// The program's fixed 7-character key (printable ASCII). The build scrambles the shipped
// database with it.
extern const char kProfileKey[8];

// XOR with the key characters in the repeating pattern 0..6,0 (eight positions). Its own
// inverse. Returns false when the input cannot be opened or the output cannot be created
// (errorText: "cannot open in-file.\n" or "cannot open or create out-file.\n").
bool DescrambleFile(const std::string& inPath, const char* key, const std::string& outPath,
                    std::string* errorText = nullptr);
// The same on bytes in memory.
std::string DescrambleBytes(const std::string& bytes, const char* key);

// Section names of an INI file in file order; returns the count.
int ReadSectionNames(std::vector<std::string>& names, const std::string& filePath);

// Fills cells from a braced list value "{a,b,c}". False (list left empty) without "{".
template <int N>
bool ParseTextList(const std::string& value, TextList<N>& cells);
template <int N>
bool ParseNumberList(const std::string& value, NumberList<N>& numbers);

// The items of a braced list value, as written (nothing trimmed); found is false without "{".
// Items are cut to 31 bytes; a list never has more than maxItems items (the rest is dropped).
std::vector<std::string> SplitBracedList(const std::string& value, int maxItems, bool* found);
// atoi on one item: leading blanks, an optional sign, digits; 0 when there are none; values
// beyond the 32-bit range are clamped.
int32_t ItemToInt(const std::string& item);

template <int N>
bool ParseTextList(const std::string& value, TextList<N>& cells) {
    cells.Clear();
    bool found = false;
    std::vector<std::string> items = SplitBracedList(value, N, &found);
    for (size_t i = 0; i < items.size(); ++i)
        cells.Set(static_cast<int>(i), items[i]);
    return found;
}

template <int N>
bool ParseNumberList(const std::string& value, NumberList<N>& numbers) {
    numbers = NumberList<N>();
    bool found = false;
    std::vector<std::string> items = SplitBracedList(value, N, &found);
    for (size_t i = 0; i < items.size(); ++i)
        numbers.values[i] = ItemToInt(items[i]);
    return found;
}

// The profile table: at most 64 profiles in database order.
struct CProfileTable {
    std::vector<CProfile> profiles;  // index i = i-th section
    int Count() const { return static_cast<int>(profiles.size()); }
    CProfile* At(int i) { return (i >= 0 && i < Count()) ? &profiles[i] : nullptr; }
    const CProfile* At(int i) const { return (i >= 0 && i < Count()) ? &profiles[i] : nullptr; }
};

// Reads the profiles from an unscrambled database file into the table and the section names.
// Sections beyond 64 are ignored.
void ReadProfiles(const std::string& plainPath, CProfileTable& table,
                  std::vector<std::string>& sectionNames);

// The same from the unscrambled text in memory.
void ReadProfilesFromText(const std::string& plainText, CProfileTable& table,
                          std::vector<std::string>& sectionNames);

// Start-up load: descrambles programFolder + "dsp_data.dll" in memory and reads the profiles
// from it (no copy is written; tempFolder is no longer used). False with errorText
// ("cannot open in-file.") when the database cannot be read (the caller prints it and ends
// the process with status 1).
bool LoadProfileDatabase(const std::string& programFolder, const std::string& tempFolder,
                         CProfileTable& table, std::vector<std::string>& sectionNames,
                         std::string* errorText);
