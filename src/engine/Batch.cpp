// The batch behind Convert: its checks and rows, and the rows converted one at a time (side by
// side: ParallelRows.cpp; a row's end: RowEnd.cpp; the step after the rows: BatchEnd.cpp).
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"
#include "media/DisplayAspect.h"
#include "platform/System.h"

using engine_text::Format;

namespace {
using engine_text::kMain;
using RowResult = IConverterView::RowResult;
}  // namespace

std::vector<int> CConverterEngine::TickedRows() const {
    std::vector<int> ticked;
    const int rows = view_.RowCount();
    for (int r = 0; r < rows; ++r)
        if (view_.RowChecked(r))
            ticked.push_back(r);
    return ticked;
}

void CConverterEngine::OnConvert() {
    view_.SaveChoices();
    if (busy_) {
        view_.ShowMessage(Tr(kMain, "Not allow operation"));
        return;
    }
    // The batch's checks and folders take the settings as they are now; each row takes its own
    // record as it starts, and the join or image step and the end one after the rows.
    job_ = JobRecord::FromSettings();
    if (!CheckJoinCompatibility(job_))
        return;
    if (!CheckDiscLabel(job_.discLabel, job_))
        return;
    if (!PrepareFolders(job_))
        return;
    const std::vector<int> batchRows = StartBatchRows();
    if (batch_.tickedCount == 0) {
        FinishWorkFolder(job_);
        view_.ShowMessage(
            Format("\n        %s          \n\n", Tr(kMain, "One video at least").c_str()));
        return;
    }
    if (!PlanDiscFit(job_, batchRows)) {
        FinishWorkFolder(job_);
        return;
    }
    ResetBatchReport();
    // The profile, join mode and image kind of the whole batch are the checks' record's.
    const JobRecord batchJob = job_;
    const bool allWhole = NoteJoinSources(batchJob, batchRows);
    ChooseDiscAspect(batchJob, batchRows);

    EnterBusy(true);
    batch_.joinStage = false;
    batch_.currentRow = 0;
    RowsOutcome rows = ConvertBatchRows(batchJob, batchRows, allWhole);
    if (rows.toolMissing) {
        EnterBusy(false);
        keepWork_ = batchJob.MakesImage();
        FinishWorkFolder(job_);
        view_.BatchFinished(summary_);
        return;
    }
    // The step after the rows and the batch's end: a record of their own.
    job_ = JobRecord::FromSettings();
    RunStepAfterRows(batchJob, batchRows, rows);
    EndBatch();
}

std::vector<int> CConverterEngine::StartBatchRows() {
    batch_.tickedCount = 0;
    batchSeconds_ = 0;
    const std::vector<int> batchRows = TickedRows();
    for (int r : batchRows) {
        view_.SetRowText(r, 4, "--");
        ++batch_.tickedCount;
        if (const CSourceItem* item = items_.ItemAt(r))
            batchSeconds_ += item->Span();
    }
    return batchRows;
}

void CConverterEngine::ResetBatchReport() {
    // What the last batch's tools said goes now: the new batch's runs keep theirs.
    ClearToolLogs();
    summary_ = IConverterView::BatchSummary();
    failures_.clear();
    problemRows_.clear();
    problemCode_.clear();
    batch_.stepProblem.clear();
    batch_.stepProblemCode.clear();
    convertedRows_.clear();
    claimedNames_.clear();
    stepReport_ = IConverterView::RowReport();
    retryRequested_ = false;
    fileIndex_ = 0;
    doneSeconds_ = rowSeconds_ = rowFrameRate_ = 0;
}

bool CConverterEngine::NoteJoinSources(const JobRecord& batchJob,
                                       const std::vector<int>& batchRows) {
    bool allWhole = true;
    if (!batchJob.joinMode)
        return allWhole;
    batch_.joinTotal = 0;
    bool first = true;
    for (int r : batchRows) {
        const CSourceItem* item = items_.ItemAt(r);
        if (!item)
            continue;
        batch_.joinTotal += item->Span();
        if (item->Trimmed())
            allWhole = false;
        if (first) {
            batch_.firstSourcePath = item->path;
            batch_.firstSourceWidth = item->width;
            batch_.firstSourceHeight = item->height;
            first = false;
        }
    }
    return allWhole;
}

void CConverterEngine::ChooseDiscAspect(const JobRecord& batchJob,
                                        const std::vector<int>& batchRows) {
    // A DVD holds one title set and one aspect: the user's, else the one most titles have
    // (16:9 from about 1.55:1 up); each title is encoded at it, the others boxed in.
    batch_.discAspect.clear();
    const CProfile* profile = batchJob.profile;
    if (!profile || !profile->IsDvdImage() || batchJob.joinMode)
        return;
    int wide = 0, narrow = 0;
    for (int r : batchRows) {
        const CSourceItem* item = items_.ItemAt(r);
        const double shape = item ? display_aspect::Of(item->width, item->height,
                                                       item->sampleAspectNum, item->sampleAspectDen)
                                  : 0;
        if (shape > 0)
            ++(shape >= 1.55 ? wide : narrow);
    }
    if (wide + narrow > 0)
        batch_.discAspect = wide > narrow ? "16/9" : "4/3";
}

CConverterEngine::RowsOutcome CConverterEngine::ConvertBatchRows(const JobRecord& batchJob,
                                                                 const std::vector<int>& batchRows,
                                                                 bool allWhole) {
    RowsOutcome out;
    SharedBlockLayout* block = link_.Block();
    const std::string venc = ProgramFolder() + "venc";
    const CProfile* profile = batchJob.profile;
    if (block && batchJob.joinMode && profile && profile->IsOriginal() && allWhole) {
        // The join reads the sources themselves: its rows are reported after it.
        StoreShared(block->status, kStatusSuccess);
        out.directJoin = true;
    } else if (const int atOnce = block ? RowsAtOnce(batchRows) : 1;
               atOnce > 1 && PrepareRowSlots(atOnce) > 1) {
        const SideBySide side = ConvertSideBySide(batchRows, venc);
        if (side.toolMissing) {
            out.toolMissing = true;
            return out;
        }
        out.titleFailed = side.titleFailed;
        out.notReached = side.notReached;
        if (side.joinFailed) {
            for (int r : out.notReached)
                FinishRow(r, {RowResult::Failed, side.why, {}, false, side.whyCode});
            out.notReached.clear();
        }
    } else {
        ConvertOneAtATime(batchRows, venc, out);
    }
    return out;
}

void CConverterEngine::ConvertOneAtATime(const std::vector<int>& batchRows, const std::string& venc,
                                         RowsOutcome& out) {
    for (size_t k = 0; k < batchRows.size(); ++k) {
        const int r = batchRows[k];
        const CSourceItem* item = items_.ItemAt(r);
        if (!RunRowAlone(r, item, venc)) {
            FinishRow(r, ToolMissingReport());
            out.toolMissing = true;
            return;
        }
        doneSeconds_ += rowSeconds_;
        std::string why, whyCode;
        const RowEnd end =
            ConcludeRow(r, item, link_.Block(), toolRun_, ToolLogPath(), job_, true, why, whyCode);
        const auto after = batchRows.begin() + static_cast<long>(k) + 1;
        if (end == RowEnd::Stopped) {
            out.notReached.assign(after, batchRows.end());
            break;
        }
        if (end == RowEnd::JoinFailed) {
            for (auto n = after; n != batchRows.end(); ++n)
                FinishRow(*n, {RowResult::Failed, why, {}, false, whyCode});
            break;
        }
        if (end == RowEnd::TitleFailed) {
            out.titleFailed = true;
            out.notReached.assign(after, batchRows.end());
            break;
        }
    }
}

bool CConverterEngine::RunRowAlone(int r, const CSourceItem* item, const std::string& venc) {
    batch_.currentRow = r;
    ++fileIndex_;
    rowSeconds_ = item ? item->Span() : 0;
    rowFrameRate_ = item ? item->frameRate : 0;
    rowStartTime_ = platform::TickCount();
    // The row's record: what was changed in the settings so far reaches this row.
    job_ = RowJob(r);
    if (link_.Block())
        link_.PrepareConversionRun(ownerWindow_, job_.cpuUsage,
                                   item ? static_cast<int32_t>(item->Span()) : 0);
    batch_.lastOutputPath.clear();
    batch_.rowReported = false;
    const std::string args = BuildConvertCommand(r, job_);
    if (!RunTool(venc, args))
        return false;
    view_.SetHotRow(r);
    WaitForTool();
    return true;
}

JobRecord CConverterEngine::RowJob(int r) const {
    JobRecord job = JobRecord::FromSettings();
    const auto share = discTitleBytes_.find(r);
    if (share != discTitleBytes_.end())
        job.discTitleBytes = share->second;
    return job;
}
