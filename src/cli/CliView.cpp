// The engine's view on a terminal: messages and questions on standard error, the rows in
// memory, the batch's start and end, the tools' messages pumped and Ctrl+C.
#include "cli/CliView.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "cli/CliViewParts.h"
#include "cli/JsonLine.h"
#include "engine/ConverterEngine.h"
#include "engine/SubtitleUse.h"
#include "media/DisplayAspect.h"
#include "media/LanguageNames.h"
#include "platform/System.h"
#include "platform/Utf8.h"

using cli_view::PrintJson;

namespace {

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) {
    g_stop = 1;
}

// A message box's lines without the boxes' padding (blanks and empty lines).
std::vector<std::string> MessageLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    auto flush = [&]() {
        size_t b = line.find_first_not_of(" \t");
        size_t e = line.find_last_not_of(" \t");
        if (b != std::string::npos)
            lines.push_back(line.substr(b, e - b + 1));
        line.clear();
    };
    for (char c : text) {
        if (c == '\n')
            flush();
        else
            line += c;
    }
    flush();
    return lines;
}

// The lines as one text for a terminal. The lines after the first are indented, so that no
// line of a message (a file name in it may hold a line break) reads as a result line, and
// each is made safe for the terminal.
std::string Compact(const std::string& text) {
    std::string out;
    for (const std::string& line : MessageLines(text)) {
        if (!out.empty())
            out += "\n  ";
        out += TerminalText(line);
    }
    return out;
}

// The lines as one text for a JSON string.
std::string Joined(const std::string& text) {
    std::string out;
    for (const std::string& line : MessageLines(text)) {
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out;
}

// The end-of-batch messages that tell of success or of the user's own stop: no error, so
// --quiet leaves them out and --json has the summary event for them.
bool IsEndMessage(const std::string& text) {
    const std::string lines = Joined(text);
    for (const char* key : {"Mission accomplished", "Aborted by user"}) {
        const std::string known = Joined(Tr("MainDialog", key));
        if (!known.empty() && lines == known)
            return true;
    }
    return false;
}

}  // namespace

CCliView::CCliView(bool answerYes, const CCliOutput& output)
    : answerYes_(answerYes), tty_(isatty(STDERR_FILENO) == 1), output_(output) {}

void CCliView::InstallStopHandler() {
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool CCliView::StopRequested() {
    return g_stop != 0;
}

void CCliView::ShowMessage(const std::string& text, MessageIcon icon) {
    DrainToolLog();
    EndProgressLine();
    // The count message after a batch that did not convert everything: the result lines and
    // the program's own summary line (or event) already say all of it.
    const bool endMessage = endMessageNext_;
    endMessageNext_ = false;
    if (endMessage)
        return;
    const bool notAnError = icon == MessageIcon::Information || IsEndMessage(text);
    if (output_.quiet && notAnError)
        return;
    std::fprintf(stderr, "%s: %s\n", TerminalText(ProgramValues().windowTitle).c_str(),
                 Compact(text).c_str());
    if (output_.json && !notAnError)
        PrintJson(CJsonLine("error").Text("message", Joined(text)));
}

bool CCliView::AskYesNo(const std::string& text) {
    DrainToolLog();
    EndProgressLine();
    std::fprintf(stderr, "%s: %s\n  -> %s\n", TerminalText(ProgramValues().windowTitle).c_str(),
                 Compact(text).c_str(),
                 answerYes_ ? "Yes (--yes)" : "No (give --yes to answer Yes)");
    if (output_.json)
        PrintJson(CJsonLine("question").Text("message", Joined(text)).Bool("answer", answerYes_));
    return answerYes_;
}

bool CCliView::AskOkCancel(const std::string& text, const std::string& caption, MessageIcon) {
    DrainToolLog();
    EndProgressLine();
    std::fprintf(stderr, "%s: %s\n  -> %s\n", TerminalText(caption).c_str(), Compact(text).c_str(),
                 answerYes_ ? "OK (--yes)" : "Cancel");
    if (output_.json)
        PrintJson(CJsonLine("question").Text("message", Joined(text)).Bool("answer", answerYes_));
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
    if (row >= 0 && row < RowCount())
        rows_[static_cast<size_t>(row)].checked = checked;
}

void CCliView::SetRowText(int row, int column, const std::string& text) {
    if (row < 0 || row >= RowCount() || column < 0 || column > 4)
        return;
    rows_[static_cast<size_t>(row)].text[static_cast<size_t>(column)] = text;
}

std::string CCliView::RowText(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column > 4)
        return "";
    return rows_[static_cast<size_t>(row)].text[static_cast<size_t>(column)];
}

void CCliView::SetHotRow(int row) {
    // -1 comes after the row's tool has ended: its log is complete.
    if (row < 0)
        DrainToolLog();
    hotRow_ = row;
    if (row >= 0) {
        // The engine started the row's tool just now, which emptied the log.
        toolLogOffset_ = 0;
        toolSpoke_ = false;
        position_ = 0;
        ShowProgress(false);
    }
}

void CCliView::SetProgressPosition(int position) {
    position_ = position;
}

void CCliView::SetElapsedLine(const std::string& text) {
    // The engine writes the elapsed line last in every progress update.
    elapsedLine_ = text;
    if (!engineProgress_)
        ShowProgress(true);
}

void CCliView::BatchProgressChanged(const BatchProgress& progress) {
    progress_ = progress;
    engineProgress_ = true;
    ShowProgress(true);
}

void CCliView::SetBusy(bool busy) {
    if (busy) {
        batchStarted_ = batchActive_ = true;
        batchStart_ = platform::TickCount();
        // The engine unticks rows as it converts them: the batch's rows are those ticked now.
        batchRows_ = 0;
        for (Row& r : rows_) {
            r.inBatch = r.checked;
            if (r.checked)
                ++batchRows_;
        }
        progress_ = BatchProgress();
        engineProgress_ = false;
        stageSeen_ = 0;
    } else {
        DrainToolLog();
        batchActive_ = false;
        EndProgressLine();
    }
    position_ = 0;
}

void CCliView::PumpMessages() {
    if (engine_) {
        // The tools' messages: the descriptor is non-blocking, so a zero timeout only looks.
        pollfd p = {engine_->MessageFd(), POLLIN, 0};
        if (p.fd >= 0 && poll(&p, 1, 0) > 0)
            engine_->DispatchToolMessages();
        // A tool runs after the rows (the join, an image tool) and has started with an empty
        // log: follow it from its start.
        const int stage = !engine_->Busy() || hotRow_ >= 0 ? 0 : engine_->Batch().joinStage ? 1 : 2;
        if (stage > stageSeen_) {
            stageSeen_ = stage;
            toolLogOffset_ = 0;
            toolSpoke_ = false;
        }
        DrainToolLog();
        if (g_stop && !stopSent_ && engine_->Busy()) {
            stopSent_ = true;
            // the stopping file's last figures are not drawn again: the results follow
            progress_ = BatchProgress();
            engineProgress_ = false;
            EndProgressLine();
            if (!output_.quiet)
                std::fprintf(stderr, "Stopping...\n");
            engine_->RequestStop();
        }
    }
}

bool CCliView::HasResult(int row) const {
    return row >= 0 && row < RowCount() && rows_[static_cast<size_t>(row)].result >= 0;
}

IConverterView::RowResult CCliView::ResultOf(int row) const {
    return static_cast<RowResult>(rows_[static_cast<size_t>(row)].result);
}

void CCliView::ClearResults() {
    for (Row& r : rows_)
        r.result = -1;
}
