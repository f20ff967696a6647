/*
 * Turns one argument string into separate arguments and back, and picks the paths out of a
 * program's argv. The splitter and the quoting functions are a matched pair: the backslash counts
 * written by one are halved again by the other, so a change to either must be mirrored. The argv
 * part works on arguments already separated and uses neither.
 */
#include "platform/CommandLine.h"

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& args) {
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = args.size();
    while (true) {
        while (i < n && (args[i] == ' ' || args[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        std::string cur;
        bool quoted = false;
        while (i < n) {
            char c = args[i];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            if (c == '\\') {
                size_t nb = 0;
                while (i < n && args[i] == '\\') {
                    ++nb;
                    ++i;
                }
                if (i < n && args[i] == '"') {
                    // With three backslashes before a quote, nb / 2 adds one and the odd one makes
                    // the quote literal; with two, one is added and i stays on the quote.
                    cur.append(nb / 2, '\\');
                    if (nb % 2) {
                        cur.push_back('"');
                        ++i;
                    }
                    // an even count leaves the quote to toggle quoting below
                } else {
                    cur.append(nb, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && args[i + 1] == '"') {
                    cur.push_back('"');  // "" inside a quoted part is one literal quote
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            cur.push_back(c);
            ++i;
        }
        // Pushed even when cur is empty, so "" yields an empty argument. An unclosed quote runs to
        // the end of the string without an error.
        out.push_back(cur);
    }
    return out;
}

std::string QuoteArgument(const std::string& arg) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        // A run is only counted here, because how many backslashes to write depends on the
        // character after it.
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // backslashes before a quote are doubled, the quote itself escaped
            out.append(backslashes * 2 + 1, '\\');
            out.push_back('"');
        } else {
            out.append(backslashes, '\\');
            out.push_back(c);
        }
        backslashes = 0;
    }
    // backslashes before the closing quote are doubled so that it stays a closing quote
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string QuoteArgumentIfNeeded(const std::string& arg) {
    // Backslashes alone need no quotes, since the splitter doubles or halves nothing unless a
    // quote follows them.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    return QuoteArgument(arg);
}

std::vector<std::string> WindowPathArguments(int argc, const char* const* argv,
                                             const std::string& currentFolder) {
    std::vector<std::string> paths;
    bool options = true;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string arg = argv[i];
        // Only the first "--" is dropped; a later one is taken as a path.
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (arg.empty() || (options && arg[0] == '-'))
            continue;
        if (arg[0] == '/' || currentFolder.empty()) {
            paths.push_back(arg);
        } else {
            // Avoids a double slash when the folder is "/".
            const bool slash = currentFolder.back() == '/';
            paths.push_back(currentFolder + (slash ? "" : "/") + arg);
        }
    }
    return paths;
}

}  // namespace platform
