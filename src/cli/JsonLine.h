#pragma once
// One JSON object on one line, for scripts that read the command line's events. Numbers are
// written in the C form whatever the locale; texts are valid UTF-8 JSON strings whatever
// bytes they came from.
#include <cstdint>
#include <string>

// text as a JSON string with its quotes: '"', '\\' and the control characters escaped
// (\n, \t, \r, \b, \f, others \u00XX), U+2028 and U+2029 escaped too (some readers take
// them for line ends), and every byte that is not part of well-formed UTF-8 replaced by
// U+FFFD, so that no file name can break the line or the document.
std::string JsonString(const std::string& text);
// value with exactly `decimals` digits after a dot (none when 0), in the C form.
std::string JsonNumber(double value, int decimals);

class CJsonLine {
public:
    explicit CJsonLine(const char* event);
    CJsonLine& Text(const char* key, const std::string& value);
    // An empty text is written as null: "none".
    CJsonLine& TextOrNull(const char* key, const std::string& value);
    CJsonLine& Int(const char* key, int64_t value);
    // -1 (or any negative value) is written as null: "not known".
    CJsonLine& IntOrNull(const char* key, int64_t value);
    CJsonLine& Number(const char* key, double value, int decimals);
    CJsonLine& NumberOrNull(const char* key, double value, int decimals);
    CJsonLine& Bool(const char* key, bool value);
    CJsonLine& Null(const char* key);
    // The object, closed, with a line feed.
    std::string Line() const { return text_ + "}\n"; }

private:
    void Key(const char* key);
    std::string text_;
};
