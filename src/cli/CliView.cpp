#include "cli/CliView.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "cli/JsonLine.h"
#include "engine/ConverterEngine.h"
#include "engine/SubtitleUse.h"
#include "media/DisplayAspect.h"
#include "media/LanguageNames.h"
#include "platform/System.h"
#include "platform/Utf8.h"

namespace {

volatile sig_atomic_t g_stop = 0;
CCliOutput g_output;

void PrintJson(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

void PrintJson(const CJsonLine& line) {
    PrintJson(line.Line());
}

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

const char* ResultName(IConverterView::RowResult result) {
    switch (result) {
        case IConverterView::RowResult::Converted:
            return "converted";
        case IConverterView::RowResult::Failed:
            return "failed";
        case IConverterView::RowResult::Stopped:
            return "stopped";
        case IConverterView::RowResult::DoneWithProblems:
            return "done_with_problems";
    }
    return "failed";
}

// Characters a terminal acts on or that change how the line reads: C0 and C1 controls,
// DEL, the line and paragraph separators, and the bidirectional embeddings, overrides and
// isolates.
bool NeedsEscape(unsigned cp) {
    return cp < 0x20 || cp == '\\' || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E ||
           cp == 0x200F || cp == 0x061C;
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A tool's line on standard error, under the result line it explains.
void PrintToolLine(const std::string& line, const std::string& tool = "venc") {
    // venc names itself in its own messages; other lines (the decoders') get its name.
    const std::string prefix = tool + ": ";
    const bool named = line.compare(0, prefix.size(), prefix) == 0;
    std::fprintf(stderr, "  %s%s\n", named ? "" : prefix.c_str(), TerminalText(line).c_str());
}

// The tool whose log is being followed: the image tools after the rows of an image profile,
// the encoder otherwise.
std::string RunningTool(const CConverterEngine& engine, int hotRow) {
    const CProfile* profile = Settings().CurrentProfile();
    if (hotRow >= 0 || engine.Batch().joinStage || !profile || !profile->IsDiscImage())
        return "venc";
    return profile->IsDvdImage() ? "dvdimage" : "vcdimage";
}

// Lines of a tool's output; progress is redrawn with carriage returns: those end lines too.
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

void SetCliOutput(const CCliOutput& output) {
    g_output = output;
}

void CliError(const std::string& text) {
    std::fprintf(stderr, "videoconverter-cli: %s\n", TerminalText(text).c_str());
    if (g_output.json)
        PrintJson(CJsonLine("error").Text("message", text));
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

void CCliView::CountResult(RowResult result) {
    switch (result) {
        case RowResult::Converted:
            ++converted_;
            break;
        case RowResult::Failed:
            ++failed_;
            break;
        case RowResult::Stopped:
            ++stopped_;
            break;
        case RowResult::DoneWithProblems:
            ++problems_;
            break;
    }
}

void CCliView::RowFinished(int row, const RowReport& report) {
    const RowResult result = report.result;
    if (row < 0 || row >= RowCount())
        return;
    const bool spoke = DrainToolLog() || toolSpoke_;
    rows_[static_cast<size_t>(row)].result = static_cast<int>(result);
    CountResult(result);
    EndProgressLine();
    const std::string& path = rows_[static_cast<size_t>(row)].text[0];
    const std::string source = TerminalPath(path);
    // Joined parts and disc-image parts are work files; their result comes at the end.
    std::string output;
    const bool made = result == RowResult::Converted || result == RowResult::DoneWithProblems;
    if (made && engine_ && !ProgramValues().joinMode &&
        !(Settings().CurrentProfile() && Settings().CurrentProfile()->IsDiscImage()))
        output = engine_->Batch().lastOutputPath;
    if (output_.json) {
        CJsonLine line("result");
        line.Int("row", row).Text("path", CleanPath(path));
        if (output.empty())
            line.Null("output");
        else
            line.Text("output", CleanPath(output));
        line.Text("result", ResultName(result));
        if (report.reason.empty())
            line.Null("reason");
        else
            line.Text("reason", report.reason);
        if (report.code.empty())
            line.Null("code");
        else
            line.Text("code", report.code);
        if (report.details.empty())
            line.Null("details");
        else
            line.Text("details", report.details);
        line.Bool("copied", report.copied);
        line.Bool("size_reduced", report.shrunk);
        PrintJson(line);
    }
    switch (result) {
        case RowResult::Converted:
            if (output_.json || output_.quiet)
                break;
            {
                // a custom size made smaller for the device is said on the line
                const std::string shrunk =
                    report.shrunk
                        ? "  (" + TerminalText(Tr("MainDialog", "Size made smaller")) + ")"
                        : std::string();
                if (!output.empty())
                    std::printf("OK       %s -> %s%s%s\n", source.c_str(),
                                TerminalPath(output).c_str(),
                                report.copied ? "  (streams copied)" : "", shrunk.c_str());
                else
                    std::printf("OK       %s%s\n", source.c_str(), shrunk.c_str());
            }
            break;
        case RowResult::Failed:
            if (!output_.json) {
                if (report.reason.empty())
                    std::printf("FAILED   %s\n", source.c_str());
                else
                    std::printf("FAILED   %s: %s\n", source.c_str(),
                                TerminalText(report.reason).c_str());
                std::fflush(stdout);
            }
            // The tool's own words: under -v they have been printed as they came; otherwise
            // only while the reason is not known (it says it better), or with --json, where
            // standard error is the place for them.
            if (output_.verbose ? !spoke : (report.reason.empty() || output_.json)) {
                if (!report.details.empty()) {
                    for (const std::string& l : OutputLines(report.details))
                        PrintToolLine(l);
                } else if (engine_) {
                    PrintToolLogTail(engine_->ToolLogPath());
                }
            }
            break;
        case RowResult::Stopped:
            if (!output_.json && !output_.quiet)
                std::printf("STOPPED  %s\n", source.c_str());
            break;
        case RowResult::DoneWithProblems:
            // The file is kept: where it is, and what is wrong with it (even under -q: the
            // exit status alone would not say which file).
            if (output_.json)
                break;
            if (!output.empty())
                std::printf("PROBLEM  %s -> %s: %s\n", source.c_str(), TerminalPath(output).c_str(),
                            TerminalText(report.reason).c_str());
            else
                std::printf("PROBLEM  %s: %s\n", source.c_str(),
                            TerminalText(report.reason).c_str());
            break;
    }
    std::fflush(stdout);
}

void CCliView::ReportAdded(int row, const CSourceItem& item) {
    const std::string aspect =
        display_aspect::Text(item.width, item.height, item.sampleAspectNum, item.sampleAspectDen);
    if (output_.json) {
        struct stat st = {};
        const int64_t bytes =
            stat(item.path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
        CJsonLine line("added");
        line.Int("row", row)
            .Text("path", CleanPath(item.path))
            .Int("duration", item.duration)
            .IntOrNull("size", bytes)
            .Int("width", item.width)
            .Int("height", item.height);
        if (aspect.empty())
            line.Null("display_aspect");
        else
            line.Text("display_aspect", aspect);
        if (item.videoCodec.empty())
            line.Null("video_codec");
        else
            line.Text("video_codec", item.videoCodec);
        if (item.audioCodec.empty())
            line.Null("audio_codec");
        else
            line.Text("audio_codec", item.audioCodec);
        line.Bool("decode_script", item.useDirectShow != 0);
        if (item.subtitleFile.empty())
            line.Null("subtitle");
        else
            line.Text("subtitle", CleanPath(item.subtitleFile));
        if (item.subtitleLanguage.empty())
            line.Null("subtitle_language");
        else
            line.Text("subtitle_language", item.subtitleLanguage);
        const char* uses[] = {nullptr, "burn", "track", "unused"};
        const char* use = uses[int(ShownSubtitleUse(item, CurrentOutputTakesSubtitleTracks(item)))];
        if (use)
            line.Text("subtitle_use", use);
        else
            line.Null("subtitle_use");
        PrintJson(line);
        return;
    }
    if (output_.quiet)
        return;
    // the display aspect beside the size: "720 X 576 (16:9)"
    const std::string shape = aspect.empty() ? std::string() : " (" + aspect + ")";
    // the subtitle file, its language and how it is used: ", subtitles film.ru.srt
    // (Russian) as a track"
    std::string subtitles;
    if (!item.subtitleFile.empty()) {
        const size_t slash = item.subtitleFile.rfind('/');
        subtitles =
            ", subtitles " +
            TerminalText(item.subtitleFile.substr(slash == std::string::npos ? 0 : slash + 1));
        if (!item.subtitleLanguage.empty())
            subtitles += " (" + LanguageName(item.subtitleLanguage) + ")";
        switch (ShownSubtitleUse(item, CurrentOutputTakesSubtitleTracks(item))) {
            case SubtitleUseShown::Track:
                subtitles += " as a track";
                break;
            case SubtitleUseShown::NotUsed:
                subtitles += " not used (this format takes no subtitle tracks)";
                break;
            default:
                subtitles += " burnt in";
        }
    }
    std::printf("Added    %s  (%d X %d%s, %s, video %s, audio %s%s%s)\n",
                TerminalPath(item.path).c_str(), item.width, item.height, shape.c_str(),
                TimeText(item.duration).c_str(),
                item.videoCodec.empty() ? "none" : TerminalText(item.videoCodec).c_str(),
                item.audioCodec.empty() ? "none" : TerminalText(item.audioCodec).c_str(),
                item.useDirectShow ? ", through the decode script" : "", subtitles.c_str());
    std::fflush(stdout);
}

void CCliView::ReportUnreached(int row, bool stopped) {
    if (row < 0 || row >= RowCount())
        return;
    const RowResult result = stopped ? RowResult::Stopped : RowResult::Failed;
    rows_[static_cast<size_t>(row)].result = static_cast<int>(result);
    CountResult(result);
    const std::string& path = rows_[static_cast<size_t>(row)].text[0];
    if (output_.json) {
        PrintJson(CJsonLine("result")
                      .Int("row", row)
                      .Text("path", CleanPath(path))
                      .Null("output")
                      .Text("result", ResultName(result))
                      .Null("reason")
                      .Null("code")
                      .Null("details")
                      .Bool("copied", false));
        return;
    }
    if (stopped && output_.quiet)
        return;
    std::printf("%s %s\n", stopped ? "STOPPED " : "FAILED  ", TerminalPath(path).c_str());
    std::fflush(stdout);
}

void CCliView::ReportStep(const char* step, bool made, bool stopped, const std::string& output,
                          const std::string& problem, const std::string& problemCode) {
    const bool withProblems = made && !problem.empty();
    if (output_.json) {
        CJsonLine line("result");
        line.Null("row").Text("step", step).Null("path");
        if (made)
            line.Text("output", CleanPath(output));
        else
            line.Null("output");
        line.Text("result", withProblems ? "done_with_problems"
                            : made       ? "converted"
                            : stopped    ? "stopped"
                                         : "failed");
        if (withProblems)
            line.Text("reason", problem);
        else
            line.Null("reason");
        if (withProblems && !problemCode.empty())
            line.Text("code", problemCode);
        else
            line.Null("code");
        line.Null("details").Bool("copied", false);
        PrintJson(line);
        return;
    }
    const bool image = std::string(step) == "image";
    if (withProblems) {
        std::printf("%s %s  (with problems: %s)\n", image ? "IMAGE   " : "JOINED  ",
                    TerminalPath(output).c_str(), TerminalText(problem).c_str());
    } else if (made) {
        if (!output_.quiet)
            std::printf("%s %s\n", image ? "IMAGE   " : "JOINED  ", TerminalPath(output).c_str());
    } else if (!(stopped && output_.quiet)) {
        std::printf("%s %s\n", stopped ? "STOPPED " : "FAILED  ", step);
    }
    std::fflush(stdout);
}

void CCliView::ReportSummary(int refused, int exitStatus, int notAdded) {
    if (output_.json) {
        PrintJson(CJsonLine("summary")
                      .Int("converted", converted_)
                      .Int("done_with_problems", problems_)
                      .Int("failed", failed_)
                      .Int("stopped", stopped_)
                      .Int("refused", refused)
                      .Int("not_added", notAdded)
                      .Int("exit_status", exitStatus));
        return;
    }
    // A batch that went well has said so in its message; one that did not gets its count.
    if (output_.quiet ||
        (failed_ == 0 && stopped_ == 0 && refused == 0 && notAdded == 0 && problems_ == 0))
        return;
    std::fprintf(stderr, "videoconverter-cli: %d converted, ", converted_);
    if (problems_ > 0)
        std::fprintf(stderr, "%d done with problems, ", problems_);
    std::fprintf(stderr, "%d failed, %d stopped, %d refused", failed_, stopped_, refused);
    if (notAdded > 0)
        std::fprintf(stderr, ", %d not added (stopped)", notAdded);
    std::fprintf(stderr, "\n");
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

std::string ProgressEventLine(const IConverterView::BatchProgress& p, const char* stage, int row,
                              int64_t elapsedSeconds) {
    CJsonLine line("progress");
    line.Text("stage", stage);
    if (row >= 0)
        line.Int("row", row);
    else
        line.Null("row");
    line.Int("file", p.fileIndex)
        .Int("files", p.fileCount)
        .Number("percent", p.filePercent, 2)
        .NumberOrNull("batch_percent", p.batchPercent, 2)
        .NumberOrNull("fps", p.fps, 1)
        .NumberOrNull("speed", p.speed, 2)
        .IntOrNull("file_seconds_left", p.fileSecondsLeft)
        .IntOrNull("batch_seconds_left", p.batchSecondsLeft)
        .IntOrNull("predicted_bytes", p.predictedBytes)
        .Int("elapsed", elapsedSeconds)
        .Int("running", p.running);
    if (p.measuringLoudness)
        line.Bool("measuring_loudness", true);
    return line.Line();
}

std::string ProgressLineText(const IConverterView::BatchProgress& p, const std::string& elapsed,
                             const std::string& name) {
    // Under the user's locale, as the window shows it: the numbers may have a decimal comma.
    char part[128];
    std::string line;
    if (p.fileCount > 0) {
        std::snprintf(part, sizeof part, "%d/%d  ", p.fileIndex, p.fileCount);
        line += part;
    }
    std::snprintf(part, sizeof part, "%6.2f%%", p.filePercent);
    line += part;
    if (p.fileCount > 1 && p.batchPercent >= 0) {
        std::snprintf(part, sizeof part, "  (all %.1f%%)", p.batchPercent);
        line += part;
    }
    if (p.measuringLoudness)
        line += "  measuring loudness";
    if (p.fps >= 0) {
        std::snprintf(part, sizeof part, "  %.1f fps", p.fps);
        line += part;
    }
    if (p.speed >= 0) {
        std::snprintf(part, sizeof part, "  %.2fx", p.speed);
        line += part;
    }
    if (p.fileSecondsLeft >= 0) {
        line += "  left " + TimeText(p.fileSecondsLeft);
        if (p.fileCount > 1 && p.batchSecondsLeft >= 0)
            line += " (all " + TimeText(p.batchSecondsLeft) + ")";
    } else if (p.batchSecondsLeft >= 0) {
        line += "  left " + TimeText(p.batchSecondsLeft) + " in all";
    }
    if (p.predictedBytes >= 0)
        line += "  ~" + FileSizeTextOf(p.predictedBytes);
    if (!elapsed.empty())
        line += "  " + TerminalText(elapsed);
    line += "  " + TerminalText(name);
    if (p.running > 1) {
        std::snprintf(part, sizeof part, "  (%d at once)", p.running);
        line += part;
    }
    return line;
}

IConverterView::BatchProgress CCliView::OwnProgress() const {
    // What the view knows itself: the row's place among the batch's rows, the position, and
    // the batch's share done, weighed by the rows' spans. Speed and time left stay unknown.
    BatchProgress p;
    p.fileCount = batchRows_;
    p.filePercent = position_ * 0.01;
    double before = 0, total = 0, current = 0;
    for (int r = 0; r < RowCount(); ++r) {
        if (!rows_[static_cast<size_t>(r)].inBatch)
            continue;
        const CSourceItem* item = engine_ ? engine_->Items().ItemAt(r) : nullptr;
        const double span = item ? item->Span() : 0;
        total += span;
        if (r < hotRow_) {
            before += span;
            ++p.fileIndex;
        } else if (r == hotRow_) {
            current = span;
            ++p.fileIndex;
        }
    }
    if (hotRow_ < 0)
        p.fileIndex = batchRows_;  // the join or the image step after the rows
    // Not known after the rows, nor for rows without a span.
    p.batchPercent =
        hotRow_ >= 0 && total > 0 ? (before + current * p.filePercent / 100) * 100 / total : -1;
    return p;
}

void CCliView::ShowProgress(bool step) {
    if (!batchActive_ || stopSent_)
        return;
    // A row's start shows the row's own place; the engine's figures come with its steps.
    if (!engineProgress_ || !step)
        progress_ = OwnProgress();
    const bool joining = engine_ && engine_->Batch().joinStage;
    // Rows side by side: the step names the row it is about.
    const int row = engineProgress_ && progress_.row >= 0 ? progress_.row : hotRow_;
    if (step && output_.json)
        PrintJson(ProgressEventLine(progress_,
                                    joining    ? "join"
                                    : row >= 0 ? "convert"
                                               : "image",
                                    row, (platform::TickCount() - batchStart_) / 1000));
    if (output_.json || output_.quiet)
        return;
    std::string name;
    if (joining)
        name = "join";
    else if (row >= 0 && row < RowCount())
        name = FileNameOf(rows_[static_cast<size_t>(row)].text[0]);
    const std::string line = ProgressLineText(progress_, elapsedLine_, name);
    if (tty_) {
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        lineOpen_ = true;
    } else {
        // Logs get a plain line now and then instead of a line redrawn in place.
        const uint32_t now = platform::TickCount();
        if (lastPlainLine_ != 0 && now - lastPlainLine_ < 2000)
            return;
        lastPlainLine_ = now;
        std::fprintf(stderr, "%s\n", line.c_str());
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

bool CCliView::DrainToolLog() {
    // The probe's runs while adding are not followed: their logs say little to a user.
    if (!output_.verbose || !engine_ || !batchActive_)
        return false;
    const std::string path = engine_->ToolLogPath();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    if (size < toolLogOffset_)
        toolLogOffset_ = 0;  // a new tool's log
    std::string text;
    if (size > toolLogOffset_) {
        std::fseek(f, toolLogOffset_, SEEK_SET);
        text.resize(static_cast<size_t>(size - toolLogOffset_));
        text.resize(std::fread(&text[0], 1, text.size(), f));
    }
    std::fclose(f);
    // Whole lines only; a line still being written waits for its end.
    const size_t end = text.find_last_of("\r\n");
    if (end == std::string::npos)
        return false;
    toolLogOffset_ += static_cast<long>(end + 1);
    const std::vector<std::string> lines = OutputLines(text.substr(0, end + 1));
    if (lines.empty())
        return false;
    EndProgressLine();
    const std::string tool = RunningTool(*engine_, hotRow_);
    for (const std::string& line : lines)
        PrintToolLine(line, tool);
    std::fflush(stderr);
    toolSpoke_ = true;
    return true;
}
