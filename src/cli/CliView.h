#pragma once
// The engine's user on a terminal: rows in memory, messages and the progress line on
// standard error, results on standard output.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ConverterView.h"

class CConverterEngine;

// A text as it may reach a terminal: control characters, the backslash, bytes that are not
// UTF-8 and the characters that reorder or break lines are written as escapes (\n, \t, \r,
// \\, \xHH for each byte of the others), so no name can move the cursor, change the
// terminal or start a line of its own.
std::string TerminalText(const std::string& text);
// A path for a result line: "." and ".." steps and doubled slashes removed by the text alone
// (no link is followed), then TerminalText.
std::string TerminalPath(const std::string& path);

class CCliView : public IConverterView {
public:
    explicit CCliView(bool answerYes);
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
    void DrawProgress(bool final);
    void EndProgressLine();

    struct Row {
        std::array<std::string, 5> text;
        bool checked = true;
        int result = -1;  // RowResult, -1 none yet
    };
    std::vector<Row> rows_;
    CConverterEngine* engine_ = nullptr;
    bool answerYes_;
    bool tty_;
    bool lineOpen_ = false;
    bool stopSent_ = false;
    bool batchStarted_ = false;
    int hotRow_ = -1;
    int position_ = 0;
    std::string statusLine_, elapsedLine_;
    uint32_t lastPlainLine_ = 0;
};
