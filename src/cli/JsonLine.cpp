/*
 * Builds a JSON object as text in one growing string. The constructor opens the brace with the
 * event's name, the value methods append members in call order and return the object for chaining,
 * and Line() closes a copy, so the string itself stays open. Keys aren't checked for repeats: one
 * given twice appears twice.
 */
#include "cli/JsonLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/Utf8.h"

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    size_t i = 0;
    while (i < text.size()) {
        unsigned cp = 0;
        const size_t len = platform::DecodeUtf8(text, i, cp);
        // Stepping one byte lets decoding resume right after the bad one; without it the loop
        // would not end.
        if (len == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for the stray byte
            ++i;
            continue;
        }
        switch (cp) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (cp < 0x20 || cp == 0x7F || cp == 0x2028 || cp == 0x2029) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\u%04x", cp);
                    out += hex;
                } else {
                    out.append(text, i, len);
                }
        }
        i += len;
    }
    out += '"';
    return out;
}

std::string JsonNumber(double value, int decimals) {
    if (!std::isfinite(value))
        return "null";
    char buffer[64];
    // to_chars ignores the locale set in main, under which printf could write a decimal comma.
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A value too long for the buffer, such as 1e70, ends up as null.
    if (r.ec != std::errc())
        return "null";
    std::string out(buffer, r.ptr);
    // Tested after rounding: -0.004 with two decimals gives "-0.00", then "0.00", while "-0.01"
    // keeps its sign.
    if (out == "-0" || out.find_first_not_of("-0.") == std::string::npos) {
        // -0.00 reads oddly; it is 0.
        if (out[0] == '-')
            out.erase(0, 1);
    }
    return out;
}

CJsonLine::CJsonLine(const char* event) : text_("{\"event\":" + JsonString(event)) {}

// The comma needs no first-member check, because the constructor has already written one.
void CJsonLine::Key(const char* key) {
    text_ += ',';
    text_ += JsonString(key);
    text_ += ':';
}

CJsonLine& CJsonLine::Text(const char* key, const std::string& value) {
    Key(key);
    text_ += JsonString(value);
    return *this;
}

CJsonLine& CJsonLine::Int(const char* key, int64_t value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}

CJsonLine& CJsonLine::TextOrNull(const char* key, const std::string& value) {
    return value.empty() ? Null(key) : Text(key, value);
}

CJsonLine& CJsonLine::IntOrNull(const char* key, int64_t value) {
    return value < 0 ? Null(key) : Int(key, value);
}

CJsonLine& CJsonLine::Number(const char* key, double value, int decimals) {
    Key(key);
    text_ += JsonNumber(value, decimals);
    return *this;
}

// NaN fails the comparison and goes on to Number, where JsonNumber makes it null too.
CJsonLine& CJsonLine::NumberOrNull(const char* key, double value, int decimals) {
    return value < 0 ? Null(key) : Number(key, value, decimals);
}

CJsonLine& CJsonLine::Bool(const char* key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

CJsonLine& CJsonLine::Null(const char* key) {
    Key(key);
    text_ += "null";
    return *this;
}
