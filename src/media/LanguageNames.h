#pragma once
// English names of the languages of a source's audio and subtitle streams, from their
// ISO 639-2 three-letter codes.
#include <cstddef>
#include <string>

struct LanguageNameRow {
    const char* code;  // three lower-case letters
    const char* name;  // English name, at most 31 bytes
};

extern const LanguageNameRow LanguageNames[];
extern const size_t kLanguageNameCount;

// The English name for the first three characters of code, compared case-sensitively with
// each row in order; "Undetermined" when no row matches (also for shorter or empty codes).
std::string LanguageName(const std::string& code);
