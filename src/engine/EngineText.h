#pragma once
// Small text helpers shared by the engine's source files (not part of its interface).
#include <locale.h>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace engine_text {

// The language-file sections the engine's texts come from.
constexpr const char kMain[] = "MainDialog";
constexpr const char kReport[] = "BatchReport";

// Shown when the decode script of the second decoding path cannot be written (the probe's test
// and a conversion alike). The language files have no key for it: it stays English.
constexpr const char kDecoderScriptFailed[] = "Failed to write decoder setting file.";

inline std::string FormatList(const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        vsnprintf(&out[0], out.size(), fmt, ap);
        out.resize(static_cast<size_t>(n));
    }
    return out;
}

// printf into a std::string; never truncates. Numbers follow the user's locale: for texts
// the user reads.
inline std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out = FormatList(fmt, ap);
    va_end(ap);
    return out;
}

// The "C" locale as a locale object, made once; (locale_t)0 if the C library has none, and
// then the calling thread's locale is used as it is.
inline locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Format for what another program reads (tool arguments, scripts, description files): numbers
// always in the C form ("23.976025"), whatever locale the window runs under; a comma there
// would change the value or be refused.
inline std::string FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string FormatC(const char* fmt, ...) {
    const locale_t c = CLocale();
    const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    va_list ap;
    va_start(ap, fmt);
    std::string out = FormatList(fmt, ap);
    va_end(ap);
    if (c)
        uselocale(previous);
    return out;
}

// strtod that reads the C form ("29.97") under any locale; a comma-decimal locale would stop
// at the dot and read 29.
inline double ParseDoubleC(const char* text, char** end = nullptr) {
    const locale_t c = CLocale();
    return c ? strtod_l(text, end, c) : std::strtod(text, end);
}

inline bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

inline std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

inline std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Replaces every occurrence of from by to, scanning left to right once.
inline std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    if (from.empty())
        return s;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

// A translated text with "%s" for a value (a name, a reason, a time): the text is never used as a
// format, so a translation cannot make it read arguments that are not there. Without "%s" the
// value follows after a blank.
inline std::string WithValue(std::string text, const std::string& value) {
    const size_t at = text.find("%s");
    if (at == std::string::npos)
        return text + " " + value;
    return text.replace(at, 2, value);
}

}  // namespace engine_text
