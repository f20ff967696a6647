/*
 * Checks loudness targets from two sources: Effective turns a stored number outside the range into
 * 0, and Parse reads text without regard to case, using Effective as its range test.
 */
#include "engine/LoudnessTargets.h"

#include <cctype>
#include <cstdlib>

namespace loudness {

int Effective(int stored) {
    return stored >= -70 && stored <= -5 ? stored : 0;
}

bool Parse(const std::string& text, int* lufs) {
    std::string t;
    for (char c : text)
        t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "off" || t == "0") {
        *lufs = 0;
        return true;
    }
    if (t.size() > 4 && t.compare(t.size() - 4, 4, "lufs") == 0)
        t.erase(t.size() - 4);
    // Targets must be negative: "16" is refused, while "-16lufs" has become "-16".
    if (t.empty() || t[0] != '-')
        return false;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (*end || end == t.c_str() + 1)
        return false;
    if (Effective(static_cast<int>(v)) == 0)
        return false;
    *lufs = static_cast<int>(v);
    return true;
}

}  // namespace loudness
