// The batch behind Convert: checks, one encoder run per ticked row, the final image or join
// step, clean-up and the end message.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "engine/DiscFit.h"
#include "engine/EngineText.h"
#include "engine/FailureReason.h"
#include "engine/OutputNames.h"
#include "engine/SizeEstimate.h"
#include "media/DisplayAspect.h"
#include "platform/DiskSpace.h"
#include "platform/Folders.h"
#include "platform/System.h"

using engine_text::Contains;
using engine_text::Format;

namespace {
constexpr const char kMain[] = "MainDialog";
constexpr const char kReport[] = "BatchReport";
constexpr const char kWorkFolderPattern[] = ".videoconverter-work-XXXXXX";

bool FolderHasEntries(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string FreeSpaceQuestion(const std::string& m, int need, long long freeMB) {
    return "There is not enough free space on dirive " + m +
           ".\n\nAbout required space on dirive " + m +
           Format(" is %d MB.\nFree space on drive ", need) + m +
           Format(" is %lld MB.\n\nPlease make sure there is enough free space on drive ", freeMB) +
           m +
           ", then click \"Yes\" button to continue, or click \"No\" button to cancel the job.\n";
}

std::string NoOtherDriveQuestion(const std::string& m, int need2) {
    return "There is not enough free space on drive " + m + ".\nAbout required space on dirive " +
           m +
           Format(" is %d MB.\n\nPlease make sure there is enough free space on drive ", need2) +
           m +
           ", then click \"Yes\" button to continue, or click \"No\" button to cancel the job.\n";
}
// A translated text with "%s" for a value; the text is never used as a format.
std::string WithValue(std::string text, const std::string& value) {
    const size_t at = text.find("%s");
    if (at == std::string::npos)
        return text + " " + value;
    return text.replace(at, 2, value);
}

using RowResult = IConverterView::RowResult;
}  // namespace

bool CConverterEngine::PrepareFolders(const JobRecord& job) {
    const std::string output = output_names::FolderPath(job.outputFolder);
    if (!FolderExists(output) && !CreateFolderPath(output)) {
        view_.ShowMessage(Tr(kMain, "Create folder failed"));
        return false;
    }
    // The folder that receives the work folder: the output folder, or for a disc image that
    // would leave its disk too full, another local disk with room.
    std::string parent = output;
    if (job.IsDiscImage()) {
        const int need = static_cast<int>(ImageNeedMegabytes(job));
        const std::string mount = disk.mountPointOf(output);
        const long long freeMB = disk.freeMegabytes(output);
        if (freeMB < need) {
            if (!view_.AskYesNo(FreeSpaceQuestion(mount, need, freeMB)))
                return false;
        } else if (freeMB == need || freeMB >= 2LL * need) {
            // room enough on the output's own disk
        } else {
            // The work files would leave the output file system too full: look for another
            // local disk with room, in mount order.
            std::string other;
            for (const platform::MountPoint& m : disk.fixedFileSystems()) {
                if (m.path == mount)
                    continue;
                if (!disk.writableFolder(m.path))
                    continue;
                if (disk.freeMegabytes(m.path) > need) {
                    other = m.path;
                    break;
                }
            }
            if (!other.empty()) {
                parent = other;
            } else if (!view_.AskYesNo(NoOtherDriveQuestion(mount, 2 * need))) {
                return false;
            }
        }
    }
    // Every batch has a work folder of its own, made new under a name no other run can have:
    // the encoder writes there, and only finished files leave it. A folder that was there
    // before, whatever its name, is never used or removed.
    const std::string made = output_names::MakeWorkFolder(parent);
    if (made.empty()) {
        view_.ShowMessage(
            Format("Fail to create the temp folder:%s\n", (parent + kWorkFolderPattern).c_str()));
        return false;
    }
    batch_.workFolder = made;
    workFolderMade_ = true;
    keepWork_ = false;
    batch_.keptFolder.clear();
    return true;
}

bool CConverterEngine::StagesPlainOutput(const JobRecord& job) const {
    return workFolderMade_ && !job.joinMode && !job.MakesImage();
}

bool CConverterEngine::PublishConvertedFile(const CSourceItem& item, const JobRecord& job) {
    // The row's final name is chosen here, once, when its file is complete.
    std::string base, ext;
    OutputNameParts(job, item.path, base, ext);
    const std::string final = output_names::MoveToFreeName(
        batch_.lastOutputPath, output_names::FolderPath(job.outputFolder), base, ext);
    if (final.empty())
        return false;
    batch_.lastOutputPath = final;
    return true;
}

void CConverterEngine::FinishWorkFolder(const JobRecord& job) {
    if (!workFolderMade_)
        return;
    workFolderMade_ = false;
    const int autoShutdown = job.autoShutdown;
    if (keepWork_ && FolderHasEntries(batch_.workFolder)) {
        // A failed batch keeps what it converted, under a name the user can see, beside where
        // the work folder was.
        std::string folder = batch_.workFolder;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const std::string parent = FolderPart(folder);
        std::string stem = job.joinMode        ? BaseName(batch_.firstSourcePath)
                           : job.IsDiscImage() ? job.discLabel
                                               : std::string("videos");
        stem += "_converted";
        batch_.keptFolder = output_names::RenameFolderToFreeName(folder, parent, stem);
        if (batch_.keptFolder.empty())
            batch_.keptFolder = folder;
        else
            chmod(batch_.keptFolder.c_str(), 0755);  // an ordinary folder of the user's now
        if (autoShutdown == 0)
            view_.ShowMessage(Format("%s\n%s\n", Tr(kMain, "Converted files kept").c_str(),
                                     batch_.keptFolder.c_str()));
        return;
    }
    if (FolderExists(batch_.workFolder) && !DeleteFolderTree(batch_.workFolder) &&
        autoShutdown == 0) {
        view_.ShowMessage(Format("%s%s\n%s\n", Tr(kMain, "Delete temp failed").c_str(),
                                 batch_.workFolder.c_str(),
                                 Tr(kMain, "Delete temp yourself").c_str()));
    }
}

int CConverterEngine::OnToolProgress(int64_t stage, int64_t value) {
    const uint32_t now = platform::TickCount();
    if (batch_.rowReported && now - batch_.lastProgressTime < 200)
        return 0;
    batch_.lastProgressTime = now;
    batch_.rowReported = true;

    int64_t position = value;
    const char* caption = nullptr;
    switch (stage) {
        case 0:
            position = value > 10000 ? 10000 : value;
            caption = batch_.joinStage ? "Joinning Videoes" : "Converting Video";
            if (MeasuringLoudness())
                caption = "Measuring loudness";
            break;
        case 1:
            // Less than one mebibyte of VOB files in all: whatever was examined is all of it.
            position =
                batch_.vobTotalMB > 0 ? value * 10000 / batch_.vobTotalMB : (value > 0 ? 10000 : 0);
            caption = "Checking VOB files";
            break;
        case 2:
            position = value * 100;
            caption = "Creating DVD Image";
            break;
        case 3:
            position = value * 100;
            caption = "Scanning MPEG Files";
            break;
        case 4:
            position = value * 100;
            caption = "Creating BIN/CUE";
            break;
        default:
            break;
    }
    if (position < 0)
        position = 0;
    if (position > 0x7fffffff)
        position = 0x7fffffff;
    const int pos = static_cast<int>(position);
    view_.SetProgressPosition(pos);
    const float percent = static_cast<float>(pos) * 0.01f;
    if (stage == 0 && !batch_.joinStage)
        view_.SetRowText(batch_.currentRow, 4, Format("  %.2f%%", static_cast<double>(percent)));
    const std::string captionText = caption ? Tr(kMain, caption) : std::string();
    view_.SetStatusLine(Format("%s: %.2f%%", captionText.c_str(), static_cast<double>(percent)));
    const uint32_t s = (now - batch_.batchStartTime) / 1000;
    view_.SetElapsedLine(Format("%s:%02u:%02u:%02u", Tr(kMain, "Elapsed Time").c_str(), s / 3600,
                                (s % 3600) / 60, s % 60));
    if (stage == 0 && !batch_.joinStage)
        SendBatchProgress(static_cast<double>(percent));
    return 0;
}

int64_t CConverterEngine::PredictedBytes(uint32_t seconds) const {
    return PredictedBytesFor(job_, seconds, items_.ItemAt(batch_.currentRow));
}

// One calculation for the window and the command line (src/engine/SizeEstimate.h).
int64_t CConverterEngine::PredictedBytesFor(const JobRecord& job, uint32_t seconds,
                                            const CSourceItem* item) {
    const CProfile* profile = job.profile;
    const CProfileChoice* choice = job.Choice();
    if (!profile || !choice || seconds == 0)
        return -1;
    size_estimate::Picture source;
    if (item) {
        source.width = item->width;
        source.height = item->height;
        source.fps = item->frameRate;
    }
    return size_estimate::PredictedBytes(
        *profile, *choice, source, seconds,
        size_estimate::SizeTarget(*profile, *choice, job.targetBytes, job.discTitleBytes));
}

bool CConverterEngine::MeasuringLoudness() const {
    const SharedBlockLayout* block = link_.Block();
    if (!block || batch_.joinStage || job_.loudness == 0)
        return false;
    const int32_t pass = LoadShared(block->loudnessProgress);
    return pass > 0 && pass < 10000;
}

void CConverterEngine::SendBatchProgress(double filePercent) {
    IConverterView::BatchProgress p;
    p.measuringLoudness = MeasuringLoudness();
    p.fileIndex = fileIndex_;
    p.fileCount = batch_.tickedCount;
    p.filePercent = filePercent < 0 ? 0 : filePercent > 100 ? 100 : filePercent;
    const double mediaDone = p.filePercent / 100.0 * rowSeconds_;
    if (batchSeconds_ > 0)
        p.batchPercent = (doneSeconds_ + mediaDone) * 100.0 / batchSeconds_;
    else if (batch_.tickedCount > 0)
        p.batchPercent = ((fileIndex_ - 1) + p.filePercent / 100.0) * 100.0 / batch_.tickedCount;
    if (p.batchPercent > 100)
        p.batchPercent = 100;
    // The encoder tells how far it is in the file: its speed is media time over wall time.
    const double wall = static_cast<double>(platform::TickCount() - rowStartTime_) / 1000.0;
    if (wall > 0.5 && mediaDone > 0 && !p.measuringLoudness) {
        p.speed = mediaDone / wall;
        if (rowFrameRate_ > 0)
            p.fps = rowFrameRate_ * p.speed;
        // The first seconds (the tool starting, the encoder filling its buffers) say little.
        if (wall >= 3.0 && p.filePercent >= 2.0) {
            p.fileSecondsLeft = static_cast<int>((rowSeconds_ - mediaDone) / p.speed + 0.5);
            const double rest = batchSeconds_ - doneSeconds_ - mediaDone;
            p.batchSecondsLeft = static_cast<int>((rest > 0 ? rest : 0) / p.speed + 0.5);
        }
    }
    p.predictedBytes = PredictedBytes(static_cast<uint32_t>(rowSeconds_));
    view_.BatchProgressChanged(p);
}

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
    // Each failed row with its reason; a long list is cut, the rows keep every reason.
    constexpr size_t kListed = 8;
    for (size_t i = 0; i < failures_.size() && i < kListed; ++i) {
        const CSourceItem* item = items_.ItemAt(failures_[i].first);
        std::string name = item ? item->path : view_.RowText(failures_[i].first, 0);
        name = name.substr(name.rfind('/') + 1);  // the file's name as the user knows it
        text += "\n" + name + ": " + failures_[i].second;
    }
    if (failures_.size() > kListed)
        text += "\n...";
    // Then the rows done with problems, and the join's or image's own.
    for (size_t i = 0; i < problemRows_.size() && i < kListed; ++i) {
        const CSourceItem* item = items_.ItemAt(problemRows_[i].first);
        std::string name = item ? item->path : view_.RowText(problemRows_[i].first, 0);
        name = name.substr(name.rfind('/') + 1);
        text += "\n" + name + ": " + problemRows_[i].second;
    }
    if (problemRows_.size() > kListed)
        text += "\n...";
    if (!batch_.stepProblem.empty())
        text += "\n" + batch_.stepProblem;
    return text;
}

// Fit to disc: the rate that fills the chosen disc with the ticked titles, each title's
// share as its size target; false with a message when the minutes are too many.
bool CConverterEngine::PlanDiscFit(const JobRecord& job, const std::vector<int>& rows) {
    discTitleBytes_.clear();
    const CProfile* profile = job.profile;
    if (!job.fitDisc || !job.MakesImage() || !job.hasChoice)
        return true;
    const disc_fit::Format format = profile->IsSvcdImage()  ? disc_fit::Format::Svcd
                                    : profile->IsVcdImage() ? disc_fit::Format::Vcd
                                                            : disc_fit::Format::Dvd;
    std::vector<double> seconds;
    for (int r : rows) {
        const CSourceItem* item = items_.ItemAt(r);
        seconds.push_back(item ? item->Span() : 0);
    }
    const int audioKbit = profile->audio_bitrate.At(job.choice.audio_quality);
    const disc_fit::Plan plan = disc_fit::PlanFit(static_cast<disc_fit::Disc>(job.fitDisc), format,
                                                  seconds, audioKbit > 0 ? audioKbit : 224);
    if (!plan.ok) {
        view_.ShowMessage(Format(Tr(kMain, "Fit disc too many").c_str(),
                                 std::to_string(plan.minutesTooMany).c_str()));
        return false;
    }
    // A Video CD keeps its fixed rate: its titles need no target.
    if (format != disc_fit::Format::Vcd)
        for (size_t i = 0; i < rows.size() && i < plan.titleBytes.size(); ++i)
            discTitleBytes_[rows[i]] = plan.titleBytes[i];
    return true;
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
    int32_t status = LoadShared(block->status);
    bool moveFailed = false;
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
    if (status == kStatusSuccess) {
        const bool copied = LoadShared(block->copied) == 1;
        IConverterView::RowReport report = RunProblemReportOf(block, log);
        report.copied = copied;
        report.shrunk = LoadShared(block->sizeShrunk) == 1;
        if (report.result == RowResult::DoneWithProblems)
            view_.SetRowText(r, 4, Tr(kMain, "Status Problems"));
        else
            view_.SetRowText(r, 4, Tr(kMain, copied ? "Status Copied" : "Status OK"));
        FinishRow(r, report);
    } else if (status == kStatusFailure || status == kStatusFailure99) {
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
    }
    return RowEnd::Next;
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
    const CProfile* profile = job_.profile;
    if (!CheckJoinCompatibility(job_))
        return;
    if (!CheckDiscLabel(job_.discLabel, job_))
        return;
    if (!PrepareFolders(job_))
        return;

    batch_.tickedCount = 0;
    const int rows = view_.RowCount();
    std::vector<int> batchRows;
    batchSeconds_ = 0;
    for (int r = 0; r < rows; ++r) {
        if (view_.RowChecked(r)) {
            view_.SetRowText(r, 4, "--");
            ++batch_.tickedCount;
            batchRows.push_back(r);
            if (const CSourceItem* item = items_.ItemAt(r))
                batchSeconds_ += item->Span();
        }
    }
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

    const bool joinMode = job_.joinMode;
    bool allWhole = true;
    if (joinMode) {
        batch_.joinTotal = 0;
        bool first = true;
        for (int r = 0; r < rows; ++r) {
            if (!view_.RowChecked(r))
                continue;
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
    }

    // A DVD holds one title set and one aspect: the user's, else the one most titles have
    // (16:9 from about 1.55:1 up); each title is encoded at it, the others boxed in.
    batch_.discAspect.clear();
    if (profile && profile->IsDvdImage() && !joinMode) {
        int wide = 0, narrow = 0;
        for (int r : batchRows) {
            const CSourceItem* item = items_.ItemAt(r);
            const double shape =
                item ? display_aspect::Of(item->width, item->height, item->sampleAspectNum,
                                          item->sampleAspectDen)
                     : 0;
            if (shape > 0)
                ++(shape >= 1.55 ? wide : narrow);
        }
        if (wide + narrow > 0)
            batch_.discAspect = wide > narrow ? "16/9" : "4/3";
    }

    EnterBusy(true);
    batch_.joinStage = false;
    batch_.currentRow = 0;
    SharedBlockLayout* block = link_.Block();
    const std::string venc = ProgramFolder() + "venc";
    const bool imageProfile = job_.MakesImage();
    // A disc made without one of its titles is no result: the first failed title ends the
    // batch, and the titles converted so far are kept for the user.
    bool titleFailed = false;
    // The join reads the sources themselves: its rows are reported after it.
    bool directJoin = false;
    // Rows of the batch not reached (a stop, or a failed title of a disc).
    std::vector<int> notReached;

    if (block && joinMode && profile && profile->IsOriginal() && allWhole) {
        StoreShared(block->status, kStatusSuccess);
        directJoin = true;
    } else if (block && RowsAtOnce(batchRows) > 1 && PrepareRowSlots(RowsAtOnce(batchRows)) > 1) {
        const SideBySide out = ConvertSideBySide(batchRows, venc);
        if (out.toolMissing) {
            EnterBusy(false);
            keepWork_ = imageProfile;
            FinishWorkFolder(job_);
            view_.BatchFinished(summary_);
            return;
        }
        titleFailed = out.titleFailed;
        notReached = out.notReached;
        if (out.joinFailed) {
            for (int r : notReached)
                FinishRow(r, {RowResult::Failed, out.why, {}, false, out.whyCode});
            notReached.clear();
        }
    } else {
        for (size_t k = 0; k < batchRows.size(); ++k) {
            const int r = batchRows[k];
            batch_.currentRow = r;
            const CSourceItem* item = items_.ItemAt(r);
            ++fileIndex_;
            rowSeconds_ = item ? item->Span() : 0;
            rowFrameRate_ = item ? item->frameRate : 0;
            rowStartTime_ = platform::TickCount();
            // The row's record: what was changed in the settings so far reaches this row.
            job_ = JobRecord::FromSettings();
            const auto share = discTitleBytes_.find(r);
            if (share != discTitleBytes_.end())
                job_.discTitleBytes = share->second;
            if (block)
                link_.PrepareConversionRun(ownerWindow_, job_.cpuUsage,
                                           item ? static_cast<int32_t>(item->Span()) : 0);
            batch_.lastOutputPath.clear();
            batch_.rowReported = false;
            const std::string args = BuildConvertCommand(r, job_);
            if (!RunTool(venc, args)) {
                FinishRow(r, {RowResult::Failed,
                              Tr(kReport, "Tool missing"),
                              {},
                              false,
                              failure_reason::CauseWord(failure_reason::Cause::ToolMissing)});
                EnterBusy(false);
                keepWork_ = imageProfile;
                FinishWorkFolder(job_);
                view_.BatchFinished(summary_);
                return;
            }
            view_.SetHotRow(r);
            WaitForTool();
            doneSeconds_ += rowSeconds_;
            std::string why, whyCode;
            const RowEnd end =
                ConcludeRow(r, item, block, toolRun_, ToolLogPath(), job_, true, why, whyCode);
            if (end == RowEnd::Stopped) {
                notReached.assign(batchRows.begin() + static_cast<long>(k) + 1, batchRows.end());
                break;
            }
            if (end == RowEnd::JoinFailed) {
                for (size_t n = k + 1; n < batchRows.size(); ++n)
                    FinishRow(batchRows[n], {RowResult::Failed, why, {}, false, whyCode});
                break;
            }
            if (end == RowEnd::TitleFailed) {
                titleFailed = true;
                notReached.assign(batchRows.begin() + static_cast<long>(k) + 1, batchRows.end());
                break;
            }
        }
    }

    // The step after the rows and the batch's end: a record of their own.
    job_ = JobRecord::FromSettings();
    if (block && titleFailed) {
        StoreShared(block->status, kStatusFailure);
        keepWork_ = true;
        if (job_.autoShutdown == 0)
            view_.ShowMessage(Tr(kMain, "Image not made"));
        const std::string why = Tr(kReport, "Disc title failed");
        FailConvertedRows(why, {});
        // Rows not reached keep their "--" (they were not converted) but fail with the disc.
        for (int r : notReached)
            FinishRow(r, {RowResult::Failed, why, {}, false, {}});
        notReached.clear();
    } else if (block && LoadShared(block->status) == kStatusSuccess) {
        if (profile && profile->IsVcdImage()) {
            BuildVcdImage(job_);
        } else if (profile && profile->IsDvdImage()) {
            BuildDvdImage(job_);
        } else if (joinMode) {
            batch_.joinStage = true;
            JoinConvertedParts(job_);
        }
        const int32_t stepStatus = LoadShared(block->status);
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
        if (directJoin) {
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
        if (stepStatus == kStatusFailure || stepStatus == kStatusFailure99) {
            const char* key = imageProfile ? "Image failed" : "Join failed";
            FailConvertedRows(WithValue(Tr(kReport, key), stepReport_.reason), stepReport_.details,
                              stepReport_.code);
        }
    }
    for (int r : notReached)
        FinishRow(r, {RowResult::Stopped,
                      Tr(kReport, "Stopped by user"),
                      {},
                      false,
                      failure_reason::CauseWord(failure_reason::Cause::Stopped)});

    EnterBusy(false);

    view_.BatchFinished(summary_);
    const int autoShutdown = job_.autoShutdown;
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
