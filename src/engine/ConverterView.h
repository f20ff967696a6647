#pragma once
// What the engine needs from its user: the window (Qt), the command-line front end, or a
// test fake. Every message box is captioned with the program's windowTitle by the view.
#include <cstdint>
#include <string>

enum class MessageIcon { None, Information, Warning, Question, Error };

class IConverterView {
public:
    virtual ~IConverterView() = default;

    // --- message boxes ---------------------------------------------------------------
    // A box with an OK button only.
    virtual void ShowMessage(const std::string& text, MessageIcon icon = MessageIcon::None) = 0;
    // Yes/No question (question icon); true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // OK/Cancel question with its own caption (Stop uses "Warning"); true for OK.
    virtual bool AskOkCancel(const std::string& text, const std::string& caption,
                             MessageIcon icon) = 0;

    // --- the source list: rows parallel to the engine's items ---------------------------
    virtual int RowCount() const = 0;
    // Appends a row with the five column texts, ticked.
    virtual void AppendRow(const std::string& c0, const std::string& c1, const std::string& c2,
                           const std::string& c3, const std::string& c4) = 0;
    virtual bool RowChecked(int row) const = 0;
    virtual void SetRowChecked(int row, bool checked) = 0;
    virtual void SetRowText(int row, int column, const std::string& text) = 0;
    virtual std::string RowText(int row, int column) const = 0;
    // Marks the row being converted and scrolls it into view; -1 clears the mark.
    virtual void SetHotRow(int row) = 0;

    // --- status row -----------------------------------------------------------------------
    virtual void SetProgressPosition(int position) = 0;        // 0..10000
    virtual void SetStatusLine(const std::string& text) = 0;   // the totals / stage line
    virtual void SetElapsedLine(const std::string& text) = 0;  // elapsed time of a batch
    // Enter (true) or leave the busy state: disable or enable the selectors, show the
    // progress arrangement, Stop enabled while busy.
    virtual void SetBusy(bool busy) = 0;
    // Recompute and show the totals line and the meter from the ticked rows.
    virtual void UpdateTotals() = 0;

    // --- other collaborators --------------------------------------------------------------
    // Copy the window's selectors, output folder and disc label into the settings and save.
    virtual void SaveChoices() = 0;
    // The wait panel while files are probed: true disables the main window, shows the panel
    // and repaints; false enables the window and hides the panel.
    virtual void ShowScanPanel(bool show) = 0;
    // The panel's whole text, already formatted by the engine ("Scanning video", two line
    // feeds, the path); the view shows it as it is and repaints at once.
    virtual void SetScanningText(const std::string& text) = 0;
    // Dispatch waiting events (repaints, clicks, the tools' progress messages).
    virtual void PumpMessages() = 0;
    // Run the automatic-shutdown countdown modally.
    virtual void RunShutdownDialog() = 0;
    // True once the user asked to stop while files are being added (Ctrl+C of the command
    // line): no further file is probed. The window disables itself while adding and never asks.
    virtual bool StopAddingRequested() const { return false; }
    // Adding refused a file: its path, the reason in the user's words and the whole message
    // that names both. The window gathers these while it adds (several refusals make one
    // list); by default the message is shown at once.
    virtual void FileRefused(const std::string& path, const std::string& reason,
                             const std::string& message) {
        (void)path;
        (void)reason;
        ShowMessage(message);
    }

    // A row's run has ended (after its Status text was written). Optional: the window keeps
    // the reason for the row's tooltip and its "why" dialog; the command line prints it.
    // DoneWithProblems: the file was made and kept, but falls short of what was asked (the
    // source ended early, a stream or the file's end does not play); reason says how.
    // Stored as numbers by the window: a result is only ever appended.
    enum class RowResult { Converted, Failed, Stopped, DoneWithProblems };
    struct RowReport {
        RowResult result = RowResult::Converted;
        // A failure's cause or a problem in the user's words (already translated); empty
        // otherwise.
        std::string reason;
        // The tool's last output lines, as the tool wrote them, for the curious and for
        // bug reports.
        std::string details;
        // The streams were copied into the new container instead of being encoded.
        bool copied = false;
        // The same cause as a stable lower-case word for scripts ("disk-full"); empty when
        // the reason has none (a converted row, a step of the program's own).
        std::string code;
        // A size the user chose was made smaller to fit the device's frame.
        bool shrunk = false;
    };
    virtual void RowFinished(int row, const RowReport& report) {
        (void)row;
        (void)report;
    }

    // Where a running batch stands, sent with every progress step of a conversion.
    struct BatchProgress {
        int fileIndex = 0;  // 1-based among the rows taking part
        int fileCount = 0;
        double filePercent = 0;       // 0..100
        double batchPercent = 0;      // 0..100
        double fps = -1;              // frames encoded per second; -1 while unknown
        double speed = -1;            // media seconds per wall-clock second; -1 while unknown
        int fileSecondsLeft = -1;     // -1 until the speed is steady
        int batchSecondsLeft = -1;    // -1 until the speed is steady
        int64_t predictedBytes = -1;  // the output's size where the bit rates tell it; else -1
        // The encoder is measuring the sound's loudness, the first part of the file's
        // progress (normalised loudness), before it encodes.
        bool measuringLoudness = false;
        // Rows side by side: the row this step is about (-1: the hot row) and how many rows
        // run now. fileIndex is that row's place, filePercent its own; batchPercent and
        // batchSecondsLeft are the whole batch's.
        int row = -1;
        int running = 1;
    };
    virtual void BatchProgressChanged(const BatchProgress& progress) { (void)progress; }

    // The batch has ended (after its rows' results, before the end message).
    struct BatchSummary {
        int converted = 0;  // done without problems
        int failed = 0;
        int stopped = 0;
        int problems = 0;  // done with problems (their files are kept)
    };
    virtual void BatchFinished(const BatchSummary& summary) { (void)summary; }

    // The end message of a batch that was not cancelled by automatic shutdown.
    struct BatchEnd {
        // The message as a plain box or line says it (the command line prints it).
        std::string message;
        // The same end told whole, for a box: the message's first line, then the counts
        // (converted, with problems, failed, stopped), the time taken and the rows' reasons.
        std::string report;
        std::string outputFolder;  // where the converted files went
        bool askRetry = false;     // failed rows may be converted again: a Yes/No question
    };
    // Shows it; true when the user asked to convert the failed rows again.
    virtual bool ShowBatchEnd(const BatchEnd& end) {
        if (end.askRetry)
            return AskYesNo(end.message);
        ShowMessage(end.message);
        return false;
    }
};
