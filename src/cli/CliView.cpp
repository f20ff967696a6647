#include "cli/CliView.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

#include "app/ProgramValues.h"
#include "engine/ConverterEngine.h"
#include "platform/System.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

// A message box's text as lines for a terminal: the boxes pad with blanks and empty lines.
std::string Compact(const std::string& text) {
    std::string out, line;
    auto flush = [&]() {
        size_t b = line.find_first_not_of(" \t");
        size_t e = line.find_last_not_of(" \t");
        if (b != std::string::npos) {
            if (!out.empty()) out += '\n';
            out += line.substr(b, e - b + 1);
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

std::string FileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The encoder's last words explain a failure better than any status code.
void PrintToolLogTail(const std::string& logPath) {
    std::FILE* f = std::fopen(logPath.c_str(), "rb");
    if (!f) return;
    std::vector<std::string> lines;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, f)) {
        lines.emplace_back(buffer);
        if (lines.size() > 5) lines.erase(lines.begin());
    }
    std::fclose(f);
    for (const std::string& line : lines) std::fprintf(stderr, "  venc: %s", line.c_str());
    if (!lines.empty() && lines.back().back() != '\n') std::fputc('\n', stderr);
}

}  // namespace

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
    std::fprintf(stderr, "%s: %s\n", ProgramValues().windowTitle.c_str(), Compact(text).c_str());
}

bool CCliView::AskYesNo(const std::string& text) {
    EndProgressLine();
    std::fprintf(stderr, "%s: %s\n  -> %s\n", ProgramValues().windowTitle.c_str(),
                 Compact(text).c_str(), answerYes_ ? "Yes (--yes)" : "No (give --yes to answer Yes)");
    return answerYes_;
}

bool CCliView::AskOkCancel(const std::string& text, const std::string& caption, MessageIcon) {
    EndProgressLine();
    std::fprintf(stderr, "%s: %s\n  -> %s\n", caption.c_str(), Compact(text).c_str(),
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

void CCliView::RowFinished(int row, RowResult result) {
    if (row < 0 || row >= RowCount()) return;
    rows_[static_cast<size_t>(row)].result = static_cast<int>(result);
    EndProgressLine();
    const std::string& source = rows_[static_cast<size_t>(row)].text[0];
    switch (result) {
    case RowResult::Converted:
        // Joined parts and disc-image parts are work files; their result comes at the end.
        if (engine_ && !ProgramValues().joinMode && !engine_->lastOutputPath.empty() &&
            !(Settings().CurrentProfile() && Settings().CurrentProfile()->IsDiscImage()))
            std::printf("OK       %s -> %s\n", source.c_str(), engine_->lastOutputPath.c_str());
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
        name = FileNameOf(rows_[static_cast<size_t>(hotRow_)].text[0]);
    char line[512];
    std::snprintf(line, sizeof line, "%6.2f%%  %s  %s", position_ * 0.01, elapsedLine_.c_str(),
                  name.c_str());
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
