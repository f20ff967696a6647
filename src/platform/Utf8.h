#pragma once
// Reading and writing UTF-8 one character at a time, for writers that must treat every character
// the same way whatever the bytes around it (escaping for a terminal, character references).
#include <cstddef>
#include <string>

namespace platform {

// Length of the well-formed UTF-8 sequence at s[i] (1 for ASCII) and its code point in cp;
// 0 when the bytes there are not one: a stray continuation byte, a cut sequence, an overlong
// form, a surrogate or a value past U+10FFFF. i must be below s.size().
size_t DecodeUtf8(const std::string& s, size_t i, unsigned& cp);
// Appends the UTF-8 form of the code point cp (at most U+10FFFF; the caller keeps to it).
void AppendUtf8(std::string& out, unsigned cp);

}  // namespace platform
