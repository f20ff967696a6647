#pragma once
// What the engine's tests share: a fake view that records what the engine shows, and a
// fixture with a fresh temporary folder, a private runtime folder, a program folder whose
// "venc" is the fake encoder, and one profile in memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "app/ProgramValues.h"
#include "engine/ConverterEngine.h"

class CFakeView : public IConverterView {
public:
    struct Row {
        std::string text[5];
        bool checked = true;
    };
    std::vector<Row> rows;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer = false;           // answer to every question
    std::vector<std::string> log;  // "status r text", "check r 0", "busy 1", "finished r n"
    std::vector<std::string> statusLines, elapsedLines;
    std::vector<int> positions;
    int saveChoicesCalls = 0;
    int shutdownDialogs = 0;
    int scanPanelShown = 0;
    std::vector<std::string> scanningTexts;
    std::function<void()> onPump;      // called on every pump (tests press Stop here)
    std::function<bool()> stopAdding;  // answers StopAddingRequested (Ctrl+C while adding)

    void ShowMessage(const std::string& text, MessageIcon) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    bool AskOkCancel(const std::string& text, const std::string& caption, MessageIcon) override {
        questions.push_back(caption + ":" + text);
        return answer;
    }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    void AppendRow(const std::string& c0, const std::string& c1, const std::string& c2,
                   const std::string& c3, const std::string& c4) override {
        Row r;
        r.text[0] = c0, r.text[1] = c1, r.text[2] = c2, r.text[3] = c3, r.text[4] = c4;
        rows.push_back(r);
    }
    bool RowChecked(int row) const override { return rows.at(static_cast<size_t>(row)).checked; }
    void SetRowChecked(int row, bool checked) override {
        rows.at(static_cast<size_t>(row)).checked = checked;
        log.push_back("check " + std::to_string(row) + " " + (checked ? "1" : "0"));
    }
    void SetRowText(int row, int column, const std::string& text) override {
        rows.at(static_cast<size_t>(row)).text[column] = text;
        if (column == 4)
            log.push_back("status " + std::to_string(row) + " " + text);
    }
    std::string RowText(int row, int column) const override {
        return rows.at(static_cast<size_t>(row)).text[column];
    }
    void SetHotRow(int row) override { log.push_back("hot " + std::to_string(row)); }
    void SetProgressPosition(int position) override { positions.push_back(position); }
    void SetStatusLine(const std::string& text) override { statusLines.push_back(text); }
    void SetElapsedLine(const std::string& text) override { elapsedLines.push_back(text); }
    void SetBusy(bool busy) override { log.push_back(busy ? "busy 1" : "busy 0"); }
    void UpdateTotals() override { log.push_back("totals"); }
    void SaveChoices() override { ++saveChoicesCalls; }
    void ShowScanPanel(bool show) override {
        log.push_back(show ? "panel 1" : "panel 0");
        if (show)
            ++scanPanelShown;
    }
    void SetScanningText(const std::string& text) override { scanningTexts.push_back(text); }
    void PumpMessages() override {
        if (onPump)
            onPump();
    }
    void RunShutdownDialog() override { ++shutdownDialogs; }
    bool StopAddingRequested() const override { return stopAdding && stopAdding(); }
    void RowFinished(int row, const RowReport& report) override {
        log.push_back("finished " + std::to_string(row) + " " +
                      std::to_string(static_cast<int>(report.result)) +
                      (report.copied ? " copied" : ""));
        reports.emplace_back(row, report);
    }
    void BatchProgressChanged(const BatchProgress& p) override { progress.push_back(p); }
    void BatchFinished(const BatchSummary& s) override { summaries.push_back(s); }
    std::vector<std::pair<int, RowReport>> reports;
    std::vector<BatchProgress> progress;
    std::vector<BatchSummary> summaries;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A profile with the given short name and extension, made current, with one choice.
    CProfile& UseProfile(const std::string& shortName, const std::string& ext);
    CProfileChoice& Choice() { return *Settings().CurrentChoice(); }
    // An item (and its ticked row) added directly, without probing.
    CSourceItem& AddItem(const std::string& path, uint32_t duration = 100, int width = 640,
                         int height = 480);
    // Writes a fixture the fake encoder reads ("key=value" lines), padded past 1 KiB.
    std::string WriteFixture(const std::string& name, const std::string& facts, bool pad = true);
    // Opens the engine (block and channel); needed for every tool run.
    void OpenEngine();
    // The real program folder instead of the fake one: its venc, shipped profile database and
    // English texts, with the profile of that short name current; opens the engine.
    void UseShippedProgram(const std::string& shortName);
    // Makes the shipped profile of that short name current.
    void UseShortName(const std::string& shortName);
    // Lines of the fake encoder's run log.
    std::vector<std::string> ToolRuns() const;

    std::string tmp_;      // fresh temporary folder of this test, ends with "/"
    std::string program_;  // program folder (with the fake venc), ends with "/"
    std::string out_;      // output folder, ends with "/"
    CFakeView view_;
    std::unique_ptr<CConverterEngine> engine_;
};
