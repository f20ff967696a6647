/*
 * Checks that a script's first line has the fixed opening, then cuts out the quoted path and
 * halves its doubled backslashes.
 */
#include "DecodeScriptReader.h"

#include <fstream>

namespace venc {

bool ReadScriptSource(const std::string& script, std::string* source, std::string* error) {
    std::ifstream in(script, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) {
        *error = "cannot read the decode script '" + script + "'";
        return false;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const std::string head = "DirectShowSource(\"";
    // With no closing quote, rfind finds the opening one at 17, below head.size() of 18, and the
    // line is refused.
    size_t close = line.rfind('"');
    if (line.compare(0, head.size(), head) != 0 || close == std::string::npos ||
        close < head.size()) {
        *error = "'" + script + "' is not a decode script";
        return false;
    }
    std::string doubled = line.substr(head.size(), close - head.size());
    source->clear();
    for (size_t i = 0; i < doubled.size(); ++i) {
        source->push_back(doubled[i]);
        // Skipping a pair's second backslash turns \\\\srv\\a into \\srv\a; a lone one is kept.
        if (doubled[i] == '\\' && i + 1 < doubled.size() && doubled[i + 1] == '\\')
            ++i;
    }
    if (source->empty()) {
        *error = "the decode script '" + script + "' names no source";
        return false;
    }
    return true;
}

}  // namespace venc
