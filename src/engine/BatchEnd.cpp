// A batch after its rows: the disc image or the join, the results the step gives its rows, and
// the end (the end message, the work folder's end, automatic shutdown).
#include <cstdio>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"
#include "engine/FailureReason.h"
#include "engine/OutputNames.h"
#include "platform/System.h"

using engine_text::Format;
using engine_text::WithValue;

namespace {
using engine_text::kMain;
using engine_text::kReport;
using RowResult = IConverterView::RowResult;
}  // namespace

void CConverterEngine::RunStepAfterRows(const JobRecord& batchJob,
                                        const std::vector<int>& batchRows, RowsOutcome& rows) {
    SharedBlockLayout* block = link_.Block();
    if (block && rows.titleFailed) {
        FailDiscOfTitles(rows.notReached);
    } else if (block && LoadShared(block->status) == kStatusSuccess) {
        RunImageOrJoin(batchJob, batchRows, rows.directJoin);
    }
    for (int r : rows.notReached)
        FinishRow(r, {RowResult::Stopped,
                      Tr(kReport, "Stopped by user"),
                      {},
                      false,
                      failure_reason::CauseWord(failure_reason::Cause::Stopped)});
}

void CConverterEngine::FailDiscOfTitles(std::vector<int>& notReached) {
    StoreShared(link_.Block()->status, kStatusFailure);
    keepWork_ = true;
    if (job_.autoShutdown == 0)
        view_.ShowMessage(Tr(kMain, "Image not made"));
    const std::string why = Tr(kReport, "Disc title failed");
    FailConvertedRows(why, {});
    // Rows not reached keep their "--" (they were not converted) but fail with the disc.
    for (int r : notReached)
        FinishRow(r, {RowResult::Failed, why, {}, false, {}});
    notReached.clear();
}

void CConverterEngine::RunImageOrJoin(const JobRecord& batchJob, const std::vector<int>& batchRows,
                                      bool directJoin) {
    const CProfile* profile = batchJob.profile;
    const bool joinMode = batchJob.joinMode;
    const bool imageProfile = batchJob.MakesImage();
    if (profile && profile->IsVcdImage()) {
        BuildVcdImage(job_);
    } else if (profile && profile->IsDvdImage()) {
        BuildDvdImage(job_);
    } else if (joinMode) {
        batch_.joinStage = true;
        JoinConvertedParts(job_);
    }
    const int32_t stepStatus = LoadShared(link_.Block()->status);
    // The join's file (made by the tool) may fall short itself; an image or a join made of
    // titles that fell short is made with problems too.
    if (stepStatus == kStatusSuccess && (joinMode || imageProfile)) {
        const IConverterView::RowReport own =
            joinMode ? RunProblemReport() : IConverterView::RowReport();
        if (own.result == RowResult::DoneWithProblems) {
            batch_.stepProblem = own.reason;
            batch_.stepProblemCode = own.code;
        } else if (summary_.problems > 0) {
            batch_.stepProblem = Tr(kReport, "Titles with problems");
            batch_.stepProblemCode = problemCode_;
        }
    }
    if (directJoin)
        ReportDirectJoinRows(batchRows, stepStatus);
    if (stepStatus == kStatusFailure || stepStatus == kStatusFailure99) {
        const char* key = imageProfile ? "Image failed" : "Join failed";
        FailConvertedRows(WithValue(Tr(kReport, key), stepReport_.reason), stepReport_.details,
                          stepReport_.code);
    }
}

void CConverterEngine::ReportDirectJoinRows(const std::vector<int>& batchRows, int32_t stepStatus) {
    for (int r : batchRows) {
        if (stepStatus == kStatusSuccess && !batch_.stepProblem.empty()) {
            view_.SetRowText(r, 4, Tr(kMain, "Status Problems"));
            FinishRow(r, {RowResult::DoneWithProblems,
                          batch_.stepProblem,
                          {},
                          false,
                          batch_.stepProblemCode});
        } else if (stepStatus == kStatusSuccess) {
            view_.SetRowText(r, 4, Tr(kMain, "Status OK"));
            FinishRow(r, {RowResult::Converted, {}, {}, false, {}});
        } else {
            convertedRows_.push_back(r);  // failed with the join just below
            ++summary_.converted;
        }
    }
}

void CConverterEngine::EndBatch() {
    EnterBusy(false);

    view_.BatchFinished(summary_);
    const int autoShutdown = job_.autoShutdown;
    SharedBlockLayout* block = link_.Block();
    const int32_t status = block ? LoadShared(block->status) : kStatusFailure;
    const bool stopped = status == kStatusStopped;
    const bool allDone = summary_.failed == 0 && summary_.stopped == 0 && summary_.problems == 0 &&
                         batch_.stepProblem.empty() && status == kStatusSuccess;
    const uint32_t seconds = (platform::TickCount() - batch_.batchStartTime + 500) / 1000;
    IConverterView::BatchEnd end;
    end.outputFolder = output_names::FolderPath(job_.outputFolder);
    // A batch that did not do everything says so first; where its converted files were kept
    // (FinishWorkFolder) stays the last word, as it always was.
    if (autoShutdown == 0 && !allDone) {
        end.askRetry = summary_.failed > 0 && offerRetry;
        end.message = EndOfBatchText(summary_, stopped, false, seconds);
        end.report = EndOfBatchText(summary_, stopped, true, seconds);
        if (end.askRetry) {
            end.message += "\n\n" + Tr(kReport, "Retry question");
            end.report += "\n\n" + Tr(kReport, "Retry question");
        }
        retryRequested_ = view_.ShowBatchEnd(end);
    }
    FinishWorkFolder(job_);
    if (!scriptPath_.empty() && FileExists(scriptPath_))
        std::remove(scriptPath_.c_str());

    if (autoShutdown == 0 && allDone) {
        end.message = Format("%s      ", Tr(kMain, "Mission accomplished").c_str());
        end.report = EndOfBatchText(summary_, false, true, seconds);
        view_.ShowBatchEnd(end);
    }
    if (autoShutdown == 1 && !stopped)
        view_.RunShutdownDialog();
}

std::string CConverterEngine::EndOfBatchText(const IConverterView::BatchSummary& s, bool stopped,
                                             bool whole, uint32_t seconds) const {
    std::string text;
    // The box told whole keeps the message's first line first: all done, or stopped.
    const bool allDone = s.failed == 0 && s.stopped == 0 && s.problems == 0 && !stopped &&
                         batch_.stepProblem.empty();
    if (whole && allDone)
        text = Tr(kMain, "Mission accomplished") + "\n\n";
    else if (whole && stopped)
        text = Tr(kMain, "Aborted by user") + "\n\n";
    else if (stopped)
        text = Format("\n      %s      \n\n", Tr(kMain, "Aborted by user").c_str());
    text += Format("%s %d\n", Tr(kReport, "Converted count").c_str(), s.converted);
    if (s.problems > 0 || whole)
        text += Format("%s %d\n", Tr(kReport, "Problems count").c_str(), s.problems);
    text += Format("%s %d\n%s %d\n", Tr(kReport, "Failed count").c_str(), s.failed,
                   Tr(kReport, "Stopped count").c_str(), s.stopped);
    if (whole)
        text += WithValue(Tr(kReport, "Time taken"), Format("%u:%02u:%02u", seconds / 3600,
                                                            (seconds % 3600) / 60, seconds % 60)) +
                "\n";
    // Each failed row with its reason, then the rows done with problems, and the join's or
    // image's own.
    text += RowReasonLines(failures_) + RowReasonLines(problemRows_);
    if (!batch_.stepProblem.empty())
        text += "\n" + batch_.stepProblem;
    return text;
}

std::string CConverterEngine::RowReasonLines(
    const std::vector<std::pair<int, std::string>>& rows) const {
    // A long list is cut; the rows keep every reason.
    constexpr size_t kListed = 8;
    std::string text;
    for (size_t i = 0; i < rows.size() && i < kListed; ++i) {
        const CSourceItem* item = items_.ItemAt(rows[i].first);
        std::string name = item ? item->path : view_.RowText(rows[i].first, 0);
        name = name.substr(name.rfind('/') + 1);  // the file's name as the user knows it
        text += "\n" + name + ": " + rows[i].second;
    }
    if (rows.size() > kListed)
        text += "\n...";
    return text;
}
