#pragma once
// The engine's user on a terminal: rows in memory, messages and the progress line on
// standard error, results on standard output; or, with --json, one JSON object per event on
// standard output and the rest on standard error.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ConverterView.h"

class CConverterEngine;
struct CSourceItem;

// What the user asked to see.
struct CCliOutput {
    bool quiet = false;    // only what went wrong
    bool verbose = false;  // the tools' own output too
    bool json = false;     // events as JSON lines on standard output
};

// The output the user chose, for CliError and the view; set once, before either is used.
void SetCliOutput(const CCliOutput& output);
// The program's own error text ("videoconverter-cli: " and text) on standard error, and with
// --json as an "error" event too.
void CliError(const std::string& text);

// A text as it may reach a terminal: control characters, the backslash, bytes that are not
// UTF-8 and the characters that reorder or break lines are written as escapes (\n, \t, \r,
// \\, \xHH for each byte of the others), so no name can move the cursor, change the
// terminal or start a line of its own.
std::string TerminalText(const std::string& text);
// A path with "." and ".." steps and doubled slashes removed by the text alone (no link is
// followed).
std::string CleanPath(const std::string& path);
// A path for a result line: CleanPath, then TerminalText.
std::string TerminalPath(const std::string& path);

// A progress event (one JSON line, numbers in the C form; -1 figures as null) and the
// progress line for people (under the user's locale; the figures not known are left out).
std::string ProgressEventLine(const IConverterView::BatchProgress& progress, const char* stage,
                              int row, int64_t elapsedSeconds);
std::string ProgressLineText(const IConverterView::BatchProgress& progress,
                             const std::string& elapsed, const std::string& name);

class CCliView : public IConverterView {
public:
    CCliView(bool answerYes, const CCliOutput& output);
    void Attach(CConverterEngine* engine) { engine_ = engine; }

    void ShowMessage(const std::string& text, MessageIcon icon) override;
    bool AskYesNo(const std::string& text) override;
    bool AskOkCancel(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;

    int RowCount() const override { return static_cast<int>(rows_.size()); }
    void AppendRow(const std::string& c0, const std::string& c1, const std::string& c2,
                   const std::string& c3, const std::string& c4) override;
    bool RowChecked(int row) const override;
    void SetRowChecked(int row, bool checked) override;
    void SetRowText(int row, int column, const std::string& text) override;
    std::string RowText(int row, int column) const override;
    void SetHotRow(int row) override;

    void SetProgressPosition(int position) override;
    void SetStatusLine(const std::string& text) override { statusLine_ = text; }
    void SetElapsedLine(const std::string& text) override;
    void SetBusy(bool busy) override;
    void UpdateTotals() override {}

    void SaveChoices() override {}  // the command line never writes the settings file
    void ShowScanPanel(bool) override {}
    void SetScanningText(const std::string&) override {}
    void PumpMessages() override;
    void RunShutdownDialog() override {}
    bool StopAddingRequested() const override { return StopRequested(); }
    void RowFinished(int row, const RowReport& report) override;
    void BatchProgressChanged(const BatchProgress& progress) override;
    // A batch that did not convert everything is followed by the engine's count message,
    // which the command line leaves out (see ShowMessage).
    void BatchFinished(const BatchSummary& summary) override {
        endMessageNext_ = summary.failed > 0 || summary.stopped > 0;
    }

    // --- what the program itself reports around the engine's batch ---------------------------
    // A file accepted into the list (row) with what the probe found.
    void ReportAdded(int row, const CSourceItem& item);
    // A row the batch did not reach (a failed or stopped batch ends before it).
    void ReportUnreached(int row, bool stopped);
    // The join or the disc image after the rows: step "join" or "image", its output when made.
    // problem: the step made its output with problems (the reason), empty when made whole.
    void ReportStep(const char* step, bool made, bool stopped, const std::string& output,
                    const std::string& problem = std::string(),
                    const std::string& problemCode = std::string());
    // The end of the run: counts of the rows' results, files refused when adding, exit status,
    // and the files a stop while adding left out (neither added nor refused).
    void ReportSummary(int refused, int exitStatus, int notAdded = 0);

    // Result of every row that took part in the batch; rows without one are reported at
    // the end of the batch by the caller.
    bool HasResult(int row) const;
    RowResult ResultOf(int row) const;
    void ClearResults();
    bool BatchStarted() const { return batchStarted_; }
    // Ctrl+C arrived (set from the signal handler through a flag).
    static void InstallStopHandler();
    static bool StopRequested();

private:
    // Where the batch stands as far as the rows and the position tell.
    BatchProgress OwnProgress() const;
    // Prints the progress: step is an engine's progress step (else a row's start).
    void ShowProgress(bool step);
    void EndProgressLine();
    // -v: prints what the running tool wrote since the last call. True when it printed any.
    bool DrainToolLog();
    void CountResult(RowResult result);

    struct Row {
        std::array<std::string, 5> text;
        bool checked = true;
        bool inBatch = false;  // ticked when the batch started
        int result = -1;       // RowResult, -1 none yet
    };
    std::vector<Row> rows_;
    CConverterEngine* engine_ = nullptr;
    bool answerYes_;
    bool tty_;
    bool endMessageNext_ = false;
    bool lineOpen_ = false;
    bool stopSent_ = false;
    bool batchStarted_ = false;
    bool batchActive_ = false;  // between SetBusy(true) and SetBusy(false)
    int hotRow_ = -1;
    int position_ = 0;
    std::string statusLine_, elapsedLine_;
    uint32_t lastPlainLine_ = 0;
    uint32_t batchStart_ = 0;
    CCliOutput output_;
    // Where the batch stands; the engine's own figures once it sends them.
    BatchProgress progress_;
    bool engineProgress_ = false;
    int batchRows_ = 0;  // ticked rows when the batch started
    int converted_ = 0, failed_ = 0, stopped_ = 0, problems_ = 0;
    // -v: how far the tool's log has been printed, and whether the running tool printed.
    long toolLogOffset_ = 0;
    bool toolSpoke_ = false;
    int stageSeen_ = 0;  // the last step after the rows whose log is followed: 1 join, 2 image
};
