// Texts for a terminal and the program's own errors: escapes for what a terminal acts on,
// clean paths; and the pieces the view's files share (CliViewParts.h).
#include <cstdio>

#include "cli/CliView.h"
#include "cli/CliViewParts.h"
#include "cli/JsonLine.h"
#include "platform/Utf8.h"

namespace {

CCliOutput g_output;

// Characters a terminal acts on or that change how the line reads: C0 and C1 controls,
// DEL, the line and paragraph separators, and the bidirectional embeddings, overrides and
// isolates.
bool NeedsEscape(unsigned cp) {
    return cp < 0x20 || cp == '\\' || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E ||
           cp == 0x200F || cp == 0x061C;
}

}  // namespace

namespace cli_view {

void PrintJson(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

void PrintJson(const CJsonLine& line) {
    PrintJson(line.Line());
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PrintToolLine(const std::string& line, const std::string& tool) {
    // venc names itself in its own messages; other lines (the decoders') get its name.
    const std::string prefix = tool + ": ";
    const bool named = line.compare(0, prefix.size(), prefix) == 0;
    std::fprintf(stderr, "  %s%s\n", named ? "" : prefix.c_str(), TerminalText(line).c_str());
}

std::vector<std::string> OutputLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The encoder's last words explain a failure better than any status code.
void PrintToolLogTail(const std::string& logPath) {
    std::FILE* f = std::fopen(logPath.c_str(), "rb");
    if (!f)
        return;
    // The last lines are at the end: a long log is read from its last 64 KiB.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        std::fseek(f, size > 65536 ? size - 65536 : 0, SEEK_SET);
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    std::vector<std::string> lines = OutputLines(text);
    if (lines.size() > 5)
        lines.erase(lines.begin(), lines.end() - 5);
    for (const std::string& line : lines)
        PrintToolLine(line);
}

}  // namespace cli_view

std::string TerminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned cp = 0;
        const size_t len = platform::DecodeUtf8(text, i, cp);
        if (len > 0 && !NeedsEscape(cp)) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        if (len == 1 && cp == '\n') {
            out += "\\n";
        } else if (len == 1 && cp == '\t') {
            out += "\\t";
        } else if (len == 1 && cp == '\r') {
            out += "\\r";
        } else if (len == 1 && cp == '\\') {
            out += "\\\\";
        } else {
            // Every byte of the character (or the one stray byte) in hexadecimal.
            for (size_t k = 0; k < (len ? len : 1); ++k) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[i + k]));
                out += hex;
            }
        }
        i += len ? len : 1;
    }
    return out;
}

void SetCliOutput(const CCliOutput& output) {
    g_output = output;
}

void CliError(const std::string& text) {
    std::fprintf(stderr, "videoconverter-cli: %s\n", TerminalText(text).c_str());
    if (g_output.json)
        cli_view::PrintJson(CJsonLine("error").Text("message", text));
}

std::string CleanPath(const std::string& path) {
    if (path.empty())
        return path;
    const bool absolute = path[0] == '/';
    std::vector<std::string> steps;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string step = path.substr(start, end - start);
        if (step == "..") {
            if (!steps.empty() && steps.back() != "..")
                steps.pop_back();
            else if (!absolute)
                steps.push_back(step);  // above the root is the root
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < steps.size(); ++k) {
        if (k)
            out += '/';
        out += steps[k];
    }
    if (out.empty())
        out = ".";
    return out;
}

std::string TerminalPath(const std::string& path) {
    return TerminalText(CleanPath(path));
}
