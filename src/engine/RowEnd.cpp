// A row's end in a batch: its tool's run concluded (its file published, its status text, its
// result), and the bookkeeping every row's result goes through.
#include "app/ProgramValues.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"
#include "engine/FailureReason.h"

using engine_text::WithValue;

namespace {
using engine_text::kMain;
using engine_text::kReport;
using RowResult = IConverterView::RowResult;
}  // namespace

void CConverterEngine::FinishRow(int row, const IConverterView::RowReport& report) {
    switch (report.result) {
        case RowResult::Converted:
            ++summary_.converted;
            convertedRows_.push_back(row);
            break;
        case RowResult::Failed:
            ++summary_.failed;
            failures_.emplace_back(row, report.reason);
            break;
        case RowResult::Stopped:
            ++summary_.stopped;
            break;
        case RowResult::DoneWithProblems:
            ++summary_.problems;
            convertedRows_.push_back(row);
            problemRows_.emplace_back(row, report.reason);
            if (problemCode_.empty())
                problemCode_ = report.code;
            break;
    }
    view_.RowFinished(row, report);
}

void CConverterEngine::FailConvertedRows(const std::string& reason, const std::string& details,
                                         const std::string& code) {
    // Their Status keeps what their own conversion gave ("OK": the title or part is made and
    // kept); the result and its reason are the batch's.
    const std::vector<int> rows = std::move(convertedRows_);
    convertedRows_.clear();
    for (int r : rows) {
        bool hadProblem = false;
        for (auto it = problemRows_.begin(); it != problemRows_.end(); ++it) {
            if (it->first == r) {
                problemRows_.erase(it);
                hadProblem = true;
                break;
            }
        }
        --(hadProblem ? summary_.problems : summary_.converted);
        FinishRow(r, {RowResult::Failed, reason, details, false, code});
    }
}

IConverterView::RowReport CConverterEngine::ToolMissingReport() {
    return {RowResult::Failed,
            Tr(kReport, "Tool missing"),
            {},
            false,
            failure_reason::CauseWord(failure_reason::Cause::ToolMissing)};
}

CConverterEngine::RowEnd CConverterEngine::ConcludeRow(int r, const CSourceItem* item,
                                                       SharedBlockLayout* block,
                                                       const IToolRunner& run,
                                                       const std::string& log, const JobRecord& job,
                                                       bool clearHot, std::string& why,
                                                       std::string& whyCode) {
    concludingLog_ = log;
    const RowEnd end = ConcludeRowRun(r, item, block, run, log, job, clearHot, why, whyCode);
    concludingLog_.clear();
    return end;
}

CConverterEngine::RowEnd CConverterEngine::ConcludeRowRun(int r, const CSourceItem* item,
                                                          SharedBlockLayout* block,
                                                          const IToolRunner& run,
                                                          const std::string& log,
                                                          const JobRecord& job, bool clearHot,
                                                          std::string& why, std::string& whyCode) {
    if (!block || LoadShared(block->status) != kStatusSuccess)
        ::RemoveEncoderLeftovers(batch_.lastOutputPath, run.LastPid());
    if (!block) {
        if (clearHot)
            view_.SetHotRow(-1);
        view_.SetRowChecked(r, false);
        view_.SetRowText(r, 4, Tr(kMain, "Status Fail"));
        FinishRow(r, run.FailedRunReport(false));
        return RowEnd::Next;
    }
    if (LoadShared(block->abortRequest) == 1) {
        view_.SetRowText(r, 4, Tr(kMain, "Status Abortive"));
        // A tool that finished its file just as Stop was confirmed still ends the batch as
        // stopped: no image or join step, and the end message says so.
        StoreShared(block->status, kStatusStopped);
        FinishRow(r, run.FailedRunReport(true));
        return RowEnd::Stopped;
    }
    if (clearHot)
        view_.SetHotRow(-1);
    view_.SetRowChecked(r, false);
    bool moveFailed = false;
    const int32_t status = PublishRowFile(item, block, job, moveFailed);
    if (status == kStatusSuccess)
        ReportRowDone(r, block, log);
    else if (status == kStatusFailure || status == kStatusFailure99)
        return ReportRowFailed(r, run, job, moveFailed, why, whyCode);
    return RowEnd::Next;
}

int32_t CConverterEngine::PublishRowFile(const CSourceItem* item, SharedBlockLayout* block,
                                         const JobRecord& job, bool& moveFailed) {
    int32_t status = LoadShared(block->status);
    if (status == kStatusSuccess && item && StagesPlainOutput(job) &&
        !PublishConvertedFile(*item, job)) {
        // The file is finished but cannot reach the output folder: the row fails, and the file
        // stays where the end message says.
        view_.ShowMessage(Tr(kMain, "Move video failed"));
        keepWork_ = true;
        StoreShared(block->status, kStatusFailure);
        status = kStatusFailure;
        moveFailed = true;
    }
    if (status == kStatusSuccess && StagesPlainOutput(job) &&
        !OutputFileThere(batch_.lastOutputPath)) {
        // Published, but not there under its name (removed at once from outside).
        StoreShared(block->status, kStatusFailure);
        status = kStatusFailure;
        moveFailed = true;
    }
    return status;
}

void CConverterEngine::ReportRowDone(int r, const SharedBlockLayout* block,
                                     const std::string& log) {
    const bool copied = LoadShared(block->copied) == 1;
    IConverterView::RowReport report = RunProblemReportOf(block, log);
    report.copied = copied;
    report.shrunk = LoadShared(block->sizeShrunk) == 1;
    if (report.result == RowResult::DoneWithProblems)
        view_.SetRowText(r, 4, Tr(kMain, "Status Problems"));
    else
        view_.SetRowText(r, 4, Tr(kMain, copied ? "Status Copied" : "Status OK"));
    FinishRow(r, report);
}

CConverterEngine::RowEnd CConverterEngine::ReportRowFailed(int r, const IToolRunner& run,
                                                           const JobRecord& job, bool moveFailed,
                                                           std::string& why, std::string& whyCode) {
    view_.SetRowText(r, 4, Tr(kMain, "Status Fail"));
    IConverterView::RowReport report = run.FailedRunReport(false);
    if (moveFailed) {
        report.reason = Tr(kReport, "Move failed");
        report.code.clear();  // the program's own step, not the tool's
    }
    FinishRow(r, report);
    if (job.joinMode) {
        ShowJoinFailure(job);
        // The join is made of every row: none of them has its output, and the rows not
        // reached (their Status stays "--") fail with it.
        why = WithValue(Tr(kReport, "Join failed"), report.reason);
        whyCode = report.code;
        FailConvertedRows(why, {}, report.code);
        return RowEnd::JoinFailed;
    }
    if (job.MakesImage())
        return RowEnd::TitleFailed;
    return RowEnd::Next;
}
