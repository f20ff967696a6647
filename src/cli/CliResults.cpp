// The command line's result lines and events: a file added, a row's result, the rows not
// reached, the join's or image's own result and the summary.
#include <sys/stat.h>
#include <cstdio>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "cli/CliView.h"
#include "cli/CliViewParts.h"
#include "cli/JsonLine.h"
#include "engine/ConverterEngine.h"
#include "engine/SubtitleUse.h"
#include "media/DisplayAspect.h"
#include "media/LanguageNames.h"

using cli_view::PrintJson;

namespace {

using RowResult = IConverterView::RowResult;

// These words are the "result" values of the JSON events that ResultEvent and ReportUnreached
// build; ReportStep spells the same ones itself, so a changed word has to change there too. The
// switch has no default, and the return after it reports a value outside the enumerators as
// failed.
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

// Takes the row's path and output as stored, not in their terminal form, since CleanPath prepares
// them for JSON here. RowFinished leaves output empty when nothing was made or the file is only a
// part of a join or disc image.
CJsonLine ResultEvent(int row, const std::string& path, const std::string& output,
                      const IConverterView::RowReport& report) {
    CJsonLine line("result");
    line.Int("row", row)
        .Text("path", CleanPath(path))
        .TextOrNull("output", CleanPath(output))
        .Text("result", ResultName(report.result))
        .TextOrNull("reason", report.reason)
        .TextOrNull("code", report.code)
        .TextOrNull("details", report.details)
        .Bool("copied", report.copied)
        .Bool("size_reduced", report.shrunk);
    return line;
}

// The source must already have gone through TerminalPath, as RowFinished does; the output comes
// raw and is converted here. Without an output the line names the source alone and leaves out the
// note on copied streams.
void PrintConverted(const std::string& source, const std::string& output,
                    const IConverterView::RowReport& report) {
    // a custom size made smaller for the device is said on the line
    const std::string shrunk =
        report.shrunk ? "  (" + TerminalText(Tr("MainDialog", "Size made smaller")) + ")"
                      : std::string();
    if (!output.empty())
        std::printf("OK       %s -> %s%s%s\n", source.c_str(), TerminalPath(output).c_str(),
                    report.copied ? "  (streams copied)" : "", shrunk.c_str());
    else
        std::printf("OK       %s%s\n", source.c_str(), shrunk.c_str());
}

// Works in two steps: the result line on standard output, left out under --json because
// ResultEvent has told it, then the tool's own lines where they add something. The quiet flag is
// not looked at, so a failure is told under -q as well.
void PrintFailed(const std::string& source, const IConverterView::RowReport& report,
                 const CCliOutput& out, bool spoke, const CConverterEngine* engine) {
    if (!out.json) {
        if (report.reason.empty())
            std::printf("FAILED   %s\n", source.c_str());
        else
            std::printf("FAILED   %s: %s\n", source.c_str(), TerminalText(report.reason).c_str());
        std::fflush(stdout);
    }
    // The tool's own words: under -v they have been printed as they came; otherwise
    // only while the reason is not known (it says it better), or with --json, where
    // standard error is the place for them.
    if (out.verbose ? !spoke : (report.reason.empty() || out.json)) {
        // Details carried by the report come before the log on disk; the log's tail is read only
        // when there are none, and without an engine nothing is printed.
        if (!report.details.empty()) {
            for (const std::string& l : cli_view::OutputLines(report.details))
                cli_view::PrintToolLine(l);
        } else if (engine) {
            cli_view::PrintToolLogTail(engine->ToolLogPath());
        }
    }
}

void PrintProblem(const std::string& source, const std::string& output,
                  const IConverterView::RowReport& report) {
    // The file is kept: where it is, and what is wrong with it (even under -q: the
    // exit status alone would not say which file).
    if (!output.empty())
        std::printf("PROBLEM  %s -> %s: %s\n", source.c_str(), TerminalPath(output).c_str(),
                    TerminalText(report.reason).c_str());
    else
        std::printf("PROBLEM  %s: %s\n", source.c_str(), TerminalText(report.reason).c_str());
}

void PrintAddedEvent(int row, const CSourceItem& item, const std::string& aspect) {
    struct stat st = {};
    // The size is read from the disk when the row is added; -1 marks a file that stat could not
    // read and goes to IntOrNull as the unknown value.
    const int64_t bytes = stat(item.path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    CJsonLine line("added");
    line.Int("row", row)
        .Text("path", CleanPath(item.path))
        .Int("duration", item.duration)
        .IntOrNull("size", bytes)
        .Int("width", item.width)
        .Int("height", item.height)
        .TextOrNull("display_aspect", aspect)
        .TextOrNull("video_codec", item.videoCodec)
        .TextOrNull("audio_codec", item.audioCodec)
        .Bool("decode_script", item.useDirectShow != 0)
        .TextOrNull("subtitle", CleanPath(item.subtitleFile))
        .TextOrNull("subtitle_language", item.subtitleLanguage);
    // Indexed by the numeric value of the shown use, so the order here must follow the
    // enumerators, and a new one needs its own entry or the lookup reads past the end. The first
    // entry is a null pointer and becomes a JSON null.
    const char* uses[] = {nullptr, "burn", "track", "unused"};
    const char* use = uses[int(ShownSubtitleUse(item, CurrentOutputTakesSubtitleTracks(item)))];
    if (use)
        line.Text("subtitle_use", use);
    else
        line.Null("subtitle_use");
    PrintJson(line);
}

// The subtitle file, its language and how it is used: ", subtitles film.ru.srt (Russian) as a
// track"; empty without one.
std::string SubtitlesPart(const CSourceItem& item) {
    // This has to come first: the switch below says "burnt in" for whatever is not Track or
    // NotUsed, which would be wrong for a row with no subtitle file.
    if (item.subtitleFile.empty())
        return std::string();
    const size_t slash = item.subtitleFile.rfind('/');
    // Only the file name is shown: in "/v/film.ru.srt" the last slash is at 2, so the text starts
    // at 3; a name without a slash is taken from 0.
    std::string subtitles =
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
    return subtitles;
}

}  // namespace

// Called once for each row reported by RowFinished or ReportUnreached, and ReportSummary prints
// the totals. ReportStep does not call it, so the outcome of a join or image is not among these
// counts.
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
    // DrainToolLog stands on the left so that it runs each time and brings out the tool's last
    // lines before the row's result. With the operands swapped, a tool that had spoken earlier
    // would make the call be skipped. toolSpoke_ remembers lines printed by earlier calls.
    const bool spoke = DrainToolLog() || toolSpoke_;
    rows_[static_cast<size_t>(row)].result = static_cast<int>(result);
    CountResult(result);
    // The drain clears the progress line only when it has lines to print, so it is cleared here
    // for the other cases; otherwise the result would be written onto it on a terminal.
    EndProgressLine();
    const std::string& path = rows_[static_cast<size_t>(row)].text[0];
    const std::string source = TerminalPath(path);
    // Joined parts and disc-image parts are work files; their result comes at the end.
    std::string output;
    // A row done with problems has kept its file, so it gets an output path just as a converted
    // one does.
    const bool made = result == RowResult::Converted || result == RowResult::DoneWithProblems;
    if (made && engine_ && !ProgramValues().joinMode &&
        !(Settings().CurrentProfile() && Settings().CurrentProfile()->IsDiscImage()))
        output = engine_->Batch().lastOutputPath;
    // The event goes out for each result, quiet or not. The switch still runs afterwards, because
    // PrintFailed has tool lines for standard error even under --json; the other cases print
    // nothing then.
    if (output_.json)
        PrintJson(ResultEvent(row, path, output, report));
    switch (result) {
        case RowResult::Converted:
            if (!output_.json && !output_.quiet)
                PrintConverted(source, output, report);
            break;
        case RowResult::Failed:
            PrintFailed(source, report, output_, spoke, engine_);
            break;
        case RowResult::Stopped:
            if (!output_.json && !output_.quiet)
                std::printf("STOPPED  %s\n", source.c_str());
            break;
        case RowResult::DoneWithProblems:
            if (!output_.json)
                PrintProblem(source, output, report);
            break;
    }
    // Standard output is usually buffered when it goes to a file or pipe; flushing after each row
    // lets a reader follow the batch as it runs.
    std::fflush(stdout);
}

void CCliView::ReportAdded(int row, const CSourceItem& item) {
    const std::string aspect =
        display_aspect::Text(item.width, item.height, item.sampleAspectNum, item.sampleAspectDen);
    if (output_.json) {
        PrintAddedEvent(row, item, aspect);
        return;
    }
    // Checked after the JSON branch, so -q silences the text line but not the "added" event.
    if (output_.quiet)
        return;
    // the display aspect beside the size: "720 X 576 (16:9)"
    const std::string shape = aspect.empty() ? std::string() : " (" + aspect + ")";
    const std::string subtitles = SubtitlesPart(item);
    std::printf("Added    %s  (%d X %d%s, %s, video %s, audio %s%s%s)\n",
                TerminalPath(item.path).c_str(), item.width, item.height, shape.c_str(),
                TimeText(item.duration).c_str(),
                item.videoCodec.empty() ? "none" : TerminalText(item.videoCodec).c_str(),
                item.audioCodec.empty() ? "none" : TerminalText(item.audioCodec).c_str(),
                item.useDirectShow ? ", through the decode script" : "", subtitles.c_str());
    std::fflush(stdout);
}

// For a row the batch did not get to. There is no RowReport for it, so reason, code and details
// are null, and only the stopped flag decides between stopped and failed. The row's result and the
// counts are updated as in RowFinished.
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
    // Under -q a stopped row is passed over, while a failed one is still named.
    if (stopped && output_.quiet)
        return;
    // The labels are padded to eight characters and followed by a space, so the path starts in the
    // same column as after "OK" or "PROBLEM" in the other result lines.
    std::printf("%s %s\n", stopped ? "STOPPED " : "FAILED  ", TerminalPath(path).c_str());
    std::fflush(stdout);
}

// Reports the join or the image made after the rows, which belongs to no single row: the event has
// a null row and path and is told apart by its step. The flag made is judged before stopped, so a
// finished output is not reported as stopped.
void CCliView::ReportStep(const char* step, bool made, bool stopped, const std::string& output,
                          const std::string& problem, const std::string& problemCode) {
    // A problem text counts only beside a made output. With made false, the result is stopped or
    // failed and the text is dropped, in the JSON event as well, where reason and code become
    // null.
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
    // Any step other than "image" is labelled as a join in the text lines.
    const bool image = std::string(step) == "image";
    // Printed under -q too, like a row's PROBLEM line; a plain success in the next branch is not.
    if (withProblems) {
        std::printf("%s %s  (with problems: %s)\n", image ? "IMAGE   " : "JOINED  ",
                    TerminalPath(output).c_str(), TerminalText(problem).c_str());
    } else if (made) {
        if (!output_.quiet)
            std::printf("%s %s\n", image ? "IMAGE   " : "JOINED  ", TerminalPath(output).c_str());
    } else if (!(stopped && output_.quiet)) {
        // No output exists to name here, so the line ends with the step itself, for example
        // "FAILED   join".
        std::printf("%s %s\n", stopped ? "STOPPED " : "FAILED  ", step);
    }
    std::fflush(stdout);
}

// The exit status is only passed on in the JSON event; the text form does not show it. The text
// goes to standard error, apart from the result lines on standard output.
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
    // The line is built in pieces, with the rarer counts added only when above zero. Three
    // converted and one failed give "3 converted, 1 failed, 0 stopped, 0 refused"; two with
    // problems would add "2 done with problems, " after the first count.
    std::fprintf(stderr, "videoconverter-cli: %d converted, ", converted_);
    if (problems_ > 0)
        std::fprintf(stderr, "%d done with problems, ", problems_);
    std::fprintf(stderr, "%d failed, %d stopped, %d refused", failed_, stopped_, refused);
    if (notAdded > 0)
        std::fprintf(stderr, ", %d not added (stopped)", notAdded);
    std::fprintf(stderr, "\n");
}
