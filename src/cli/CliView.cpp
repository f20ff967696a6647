#include "cli/CliView.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

#include "app/ProgramValues.h"
#include "engine/ConverterEngine.h"
#include "platform/System.h"
#include "platform/Utf8.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

// A message box's text as lines for a terminal: the boxes pad with blanks and empty lines.
// The lines after the first are indented, so that no line of a message (a file name in it
// may hold a line break) reads as a result line, and each is made safe for the terminal.
std::string Compact(const std::string& text) {
    std::string out, line;
    auto flush = [&]() {
        size_t b = line.find_first_not_of(" \t");
        size_t e = line.find_last_not_of(" \t");
        if (b != std::string::npos) {
            if (!out.empty()) out += "\n  ";
            out += TerminalText(line.substr(b, e - b + 1));
        }
        line.clear();
    };
    for (char c : text) {
        if (c == '\n') flush();
        else line += c;
    }
    flush();
    return out;
}


// Characters a terminal acts on or that change how the line reads: C0 and C1 controls,
// DEL, the line and paragraph separators, and the bidirectional embeddings, overrides and
// isolates.
bool NeedsEscape(unsigned cp) {
    return cp < 0x20 || cp == '\\' || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 ||
           cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
           cp == 0x200E || cp == 0x200F || cp == 0x061C;
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The encoder's last words explain a failure better than any status code.
void PrintToolLogTail(const std::string& logPath) {
    std::FILE* f = std::fopen(logPath.c_str(), "rb");
    if (!f) return;
    // The last lines are at the end: a long log is read from its last 64 KiB.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        std::fseek(f, size > 65536 ? size - 65536 : 0, SEEK_SET);
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    // Progress is redrawn with carriage returns: those end lines too.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() > 5) lines.erase(lines.begin(), lines.end() - 5);
    for (const std::string& line : lines) {
        // venc names itself in its own messages; other lines (the decoders') get its name.
        const char* prefix = line.compare(0, 6, "venc: ") == 0 ? "" : "venc: ";
        std::fprintf(stderr, "  %s%s\n", prefix, TerminalText(line).c_str());
    }
}

}  // namespace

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

std::string TerminalPath(const std::string& path) {
    if (path.empty()) return path;
    const bool absolute = path[0] == '/';
    std::vector<std::string> steps;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string step = path.substr(start, end - start);
        if (step == "..") {
            if (!steps.empty() && steps.back() != "..") steps.pop_back();
            else if (!absolute) steps.push_back(step);  // above the root is the root
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < steps.size(); ++k) {
        if (k) out += '/';
        out += steps[k];
    }
    if (out.empty()) out = ".";
    return TerminalText(out);
}

CCliView::CCliView(bool answerYes) : answerYes_(answerYes), tty_(isatty(STDERR_FILENO) == 1) {}

void CCliView::InstallStopHandler() {
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool CCliView::StopRequested() { return g_stop != 0; }

void CCliView::ShowMessage(const std::string& text, MessageIcon) {
    EndProgressLine();
    std::fprintf(stderr, "%s: %s\n", TerminalText(ProgramValues().windowTitle).c_str(),
                 Compact(text).c_str());
}

bool CCliView::AskYesNo(const std::string& text) {
    EndProgressLine();
    std::fprintf(stderr, "%s: %s\n  -> %s\n", TerminalText(ProgramValues().windowTitle).c_str(),
                 Compact(text).c_str(), answerYes_ ? "Yes (--yes)" : "No (give --yes to answer Yes)");
    return answerYes_;
}

bool CCliView::AskOkCancel(const std::string& text, const std::string& caption, MessageIcon) {
    EndProgressLine();
    std::fprintf(stderr, "%s: %s\n  -> %s\n", TerminalText(caption).c_str(), Compact(text).c_str(),
                 answerYes_ ? "OK (--yes)" : "Cancel");
    return answerYes_;
}

void CCliView::AppendRow(const std::string& c0, const std::string& c1, const std::string& c2,
                         const std::string& c3, const std::string& c4) {
    Row row;
    row.text = {c0, c1, c2, c3, c4};
    rows_.push_back(row);
}

bool CCliView::RowChecked(int row) const {
    return row >= 0 && row < RowCount() && rows_[static_cast<size_t>(row)].checked;
}

void CCliView::SetRowChecked(int row, bool checked) {
    if (row >= 0 && row < RowCount()) rows_[static_cast<size_t>(row)].checked = checked;
}

void CCliView::SetRowText(int row, int column, const std::string& text) {
    if (row < 0 || row >= RowCount() || column < 0 || column > 4) return;
    rows_[static_cast<size_t>(row)].text[static_cast<size_t>(column)] = text;
}

std::string CCliView::RowText(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column > 4) return "";
    return rows_[static_cast<size_t>(row)].text[static_cast<size_t>(column)];
}

void CCliView::SetHotRow(int row) {
    hotRow_ = row;
    if (row >= 0) {
        position_ = 0;
        DrawProgress(false);
    }
}

void CCliView::SetProgressPosition(int position) { position_ = position; }

void CCliView::SetElapsedLine(const std::string& text) {
    // The engine writes the elapsed line last in every progress update.
    elapsedLine_ = text;
    DrawProgress(false);
}

void CCliView::SetBusy(bool busy) {
    if (busy) batchStarted_ = true;
    if (!busy) EndProgressLine();
    position_ = 0;
}

void CCliView::PumpMessages() {
    if (engine_) {
        // The tools' messages: the descriptor is non-blocking, so a zero timeout only looks.
        pollfd p = {engine_->MessageFd(), POLLIN, 0};
        if (p.fd >= 0 && poll(&p, 1, 0) > 0) engine_->DispatchToolMessages();
        if (g_stop && !stopSent_ && engine_->Busy()) {
            stopSent_ = true;
            EndProgressLine();
            std::fprintf(stderr, "Stopping...\n");
            engine_->RequestStop();
        }
    }
}

void CCliView::RowFinished(int row, const RowReport& report) {
    const RowResult result = report.result;
    if (row < 0 || row >= RowCount()) return;
    rows_[static_cast<size_t>(row)].result = static_cast<int>(result);
    EndProgressLine();
    const std::string source = TerminalPath(rows_[static_cast<size_t>(row)].text[0]);
    switch (result) {
    case RowResult::Converted:
        // Joined parts and disc-image parts are work files; their result comes at the end.
        if (engine_ && !ProgramValues().joinMode && !engine_->lastOutputPath.empty() &&
            !(Settings().CurrentProfile() && Settings().CurrentProfile()->IsDiscImage()))
            std::printf("OK       %s -> %s\n", source.c_str(),
                        TerminalPath(engine_->lastOutputPath).c_str());
        else
            std::printf("OK       %s\n", source.c_str());
        break;
    case RowResult::Failed:
        std::printf("FAILED   %s\n", source.c_str());
        if (engine_) PrintToolLogTail(engine_->ToolLogPath());
        break;
    case RowResult::Stopped:
        std::printf("STOPPED  %s\n", source.c_str());
        break;
    }
    std::fflush(stdout);
}

bool CCliView::HasResult(int row) const {
    return row >= 0 && row < RowCount() && rows_[static_cast<size_t>(row)].result >= 0;
}

IConverterView::RowResult CCliView::ResultOf(int row) const {
    return static_cast<RowResult>(rows_[static_cast<size_t>(row)].result);
}

void CCliView::ClearResults() {
    for (Row& r : rows_) r.result = -1;
}

void CCliView::DrawProgress(bool) {
    if (!engine_ || !engine_->Busy()) return;
    std::string name;
    if (engine_->joinStage) name = "join";
    else if (hotRow_ >= 0 && hotRow_ < RowCount())
        name = TerminalText(FileNameOf(rows_[static_cast<size_t>(hotRow_)].text[0]));
    char line[512];
    std::snprintf(line, sizeof line, "%6.2f%%  %s  %s", position_ * 0.01,
                  TerminalText(elapsedLine_).c_str(), name.c_str());
    if (tty_) {
        std::fprintf(stderr, "\r\033[K%s", line);
        lineOpen_ = true;
    } else {
        // Logs get a plain line now and then instead of a line redrawn in place.
        const uint32_t now = platform::TickCount();
        if (now - lastPlainLine_ < 2000) return;
        lastPlainLine_ = now;
        std::fprintf(stderr, "%s\n", line);
    }
    std::fflush(stderr);
}

void CCliView::EndProgressLine() {
    if (lineOpen_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        lineOpen_ = false;
    }
}
