// The command line's progress: the progress line on standard error (redrawn in place on a
// terminal), the progress events, and under -v the running tool's own lines as they come.
#include <cstdio>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "cli/CliView.h"
#include "cli/CliViewParts.h"
#include "cli/JsonLine.h"
#include "engine/ConverterEngine.h"
#include "platform/System.h"

using cli_view::PrintJson;

namespace {

// The tool whose log is being followed: the image tools after the rows of an image profile,
// the encoder otherwise.
std::string RunningTool(const CConverterEngine& engine, int hotRow) {
    const CProfile* profile = Settings().CurrentProfile();
    if (hotRow >= 0 || engine.Batch().joinStage || !profile || !profile->IsDiscImage())
        return "venc";
    return profile->IsDvdImage() ? "dvdimage" : "vcdimage";
}

}  // namespace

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
        name = cli_view::FileNameOf(rows_[static_cast<size_t>(row)].text[0]);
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
    const std::vector<std::string> lines = cli_view::OutputLines(text.substr(0, end + 1));
    if (lines.empty())
        return false;
    EndProgressLine();
    const std::string tool = RunningTool(*engine_, hotRow_);
    for (const std::string& line : lines)
        cli_view::PrintToolLine(line, tool);
    std::fflush(stderr);
    toolSpoke_ = true;
    return true;
}
