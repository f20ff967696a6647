/*
 * Parses an INI-style language file into sections held in memory and answers lookups from them.
 * Load() passes each entry line to SetEntry(), which creates what is missing, so a section header
 * that appears twice continues the same section. Names and keys are compared with exact case by
 * linear search in file order. A failed lookup leaves its text in lastError_, and a later success
 * does not clear it.
 */
#include "app/LangTable.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

// Lines longer than this end the reading of a language file.
constexpr size_t kMaxLineChars = 2047;

// A fixed ASCII set: the result does not depend on the locale, and bytes of UTF-8 characters are
// never trimmed.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string TrimBoth(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b]))
        ++b;
    while (e > b && IsSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string TrimRight(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && IsSpace(s[e - 1]))
        --e;
    return s.substr(0, e);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Stored keys are compared trimmed, the asked-for key as given; the first match wins.
int FindKey(const std::vector<std::string>& keys, const std::string& key) {
    for (size_t i = 0; i < keys.size(); ++i) {
        if (TrimBoth(keys[i]) == key)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

bool CLangTable::Load(const std::string& filePath) {
    // Recorded before any check, so FilePath() names the last file asked for even when loading it
    // failed.
    filePath_ = filePath;
    if (!PathExists(filePath))
        return false;
    sections_.clear();
    FILE* f = std::fopen(filePath.c_str(), "rb");
    struct stat st;
    if (f && (::fstat(::fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
        std::fclose(f);  // a folder opens but reads as nothing: it is no language file
        f = nullptr;
    }
    if (!f) {
        lastError_ = "Unable to open file: \"" + filePath + "\"!!";
        return false;
    }
    std::string current;  // entries before the first header belong to the unnamed section
    std::string line;
    bool more = true;
    while (more) {
        line.clear();
        int c;
        bool tooLong = false;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
            // One byte of slack for a carriage return that belongs to the line end.
            if (line.size() > kMaxLineChars + 1) {
                tooLong = true;
                break;
            }
        }
        // A last line without a newline is still handled below; an empty one means nothing is
        // left.
        if (c == EOF) {
            more = false;
            if (line.empty())
                break;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // 2047 characters plus a carriage return pass, 2048 characters do not. The entries read so
        // far stay and the result is still true.
        if (tooLong || line.size() > kMaxLineChars)
            break;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[' && line.back() == ']') {
            // All outer brackets go: "[[Main]]" gives "Main". For "[]" b is 1 and e is 0, so the
            // name is empty.
            size_t b = line.find_first_not_of('[');
            size_t e = line.find_last_not_of(']');
            current = (b == std::string::npos || e == std::string::npos || e < b)
                          ? std::string()
                          : line.substr(b, e - b + 1);
            continue;
        }
        // The first "=" splits, so "A=B=C" has the value "B=C". Blanks stay on both sides, and a
        // line without "=" is a key with an empty value.
        size_t eq = line.find('=');
        std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        SetEntry(current, key, value, true);
    }
    std::fclose(f);
    return true;
}

CLangTable::Section* CLangTable::FindSection(const std::string& name) {
    for (auto& s : sections_) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

const CLangTable::Section* CLangTable::FindSection(const std::string& name) const {
    for (const auto& s : sections_) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

bool CLangTable::SetEntry(const std::string& section, const std::string& key,
                          const std::string& value, bool create) {
    Section* s = FindSection(section);
    if (!s) {
        if (!create)
            return false;
        sections_.push_back(Section{section, {}, {}});
        // Taken anew after the insertion, which may move the sections; pointers from an earlier
        // FindSection() are no longer valid then.
        s = &sections_.back();
    }
    int i = FindKey(s->keys, key);
    if (i < 0) {
        if (!create)
            return false;
        // Keys and values are parallel lists, so both grow together and one index serves both.
        s->keys.push_back(key);
        s->values.emplace_back();
        i = static_cast<int>(s->keys.size()) - 1;
    }
    s->values[i] = value;
    return true;
}

std::string CLangTable::Lookup(const std::string& section, const std::string& key) const {
    // Only trailing blanks are dropped: a key asked for with a leading blank finds nothing,
    // because stored keys are compared without theirs.
    const std::string wanted = TrimRight(key);
    const Section* s = FindSection(section);
    if (!s) {
        lastError_ = "Unable to locate specified key: [" + section + "]";
        return std::string();
    }
    int i = FindKey(s->keys, wanted);
    if (i < 0) {
        lastError_ = "Unable to locate specified value: " + wanted + ".";
        return std::string();
    }
    // May also be empty for an entry that exists; lastError_ is not touched in that case.
    return s->values[i];
}

std::vector<std::string> CLangTable::SectionNames() const {
    std::vector<std::string> names;
    for (const auto& s : sections_)
        names.push_back(s.name);
    return names;
}
