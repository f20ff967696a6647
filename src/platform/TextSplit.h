#pragma once
// Splitting a text at a separator, as the brand's filters, the settings' lists and the disc
// tools' arguments need it.
#include <string>
#include <vector>

namespace platform {

// The parts between separators, empty ones included: "a||b" gives "a", "", "b"; "" gives "".
inline std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(sep, start);
        parts.push_back(
            s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

}  // namespace platform
