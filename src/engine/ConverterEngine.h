#pragma once
// The conversion engine: the rules of the main window that are not drawing. It owns the item
// list, the shared block, the message channel and the batch state, and talks to its user
// through IConverterView. The window and the command-line front end each own one. It is the
// front of its collaborators: the tool run (engine/ToolRun.h), the prober (engine/Prober.h)
// and the image builder (engine/ImageBuilder.h); its methods of theirs forward to them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/BatchState.h"
#include "engine/CommandBuilder.h"
#include "engine/ConverterView.h"
#include "engine/DiscFit.h"
#include "engine/EncoderLink.h"
#include "engine/ImageBuilder.h"
#include "engine/JobRecord.h"
#include "engine/Prober.h"
#include "engine/SourceItem.h"
#include "engine/ToolRun.h"
#include "platform/DiskSpace.h"
#include "platform/Process.h"
#include "platform/SleepInhibitor.h"
#include "platform/WindowMessage.h"
#include "profiles/Profile.h"

class CConverterEngine {
public:
    explicit CConverterEngine(IConverterView& view);
    ~CConverterEngine();

    // Creates the shared block (named ProgramValues().sharedMemoryName, or a name of this
    // copy's own when another running copy holds that one; sharedMemoryName is then set to it)
    // and starts listening for the tools' messages. ownerWindow: the id written into the block
    // (the process id). False when either failed; OpenFailure() then says which, localised.
    bool Open(int32_t ownerWindow);
    const std::string& OpenFailure() const { return openFailure_; }

    IConverterView& View() { return view_; }
    CSourceItemList& Items() { return items_; }
    CEncoderLink& Link() { return link_; }
    SharedBlockLayout* Block() { return link_.Block(); }
    int32_t OwnerWindow() const { return ownerWindow_; }

    // --- tool runner ------------------------------------------------------------------------
    // Starts exe with the argument string; shows "Error! Fail to load %s ." on failure.
    bool RunTool(const std::string& exe, const std::string& args);
    // Waits for the started tool in slices of sliceMs, pumping the view between slices.
    void WaitForTool(int sliceMs = 50);
    // Upper bound of one wait slice: a window shortens it so that it never goes longer than
    // that without dispatching its events (the tool's end still wakes the wait at once).
    int maxWaitSliceMs = 50;
    // Descriptor to watch for the tools' messages, and the dispatcher to call when readable.
    int MessageFd() const { return receiver_.Fd(); }
    void DispatchToolMessages();
    // Every tool run writes its own output (standard output and error) to a log of its own in
    // the private runtime folder; the logs stay until ClearToolLogs (a new batch, the list
    // cleared, the engine's end). ToolLogPath is the last run's (empty before the first run);
    // while rows run side by side, the log of the row started last.
    std::string ToolLogPath() const;
    const std::vector<std::string>& ToolLogs() const { return toolRun_.Logs(); }
    void ClearToolLogs();
    // Why the last tool run failed, with its last lines; `stopped` when the user stopped it.
    IConverterView::RowReport FailedRunReport(bool stopped) const;
    // The result of the last tool run that succeeded: Converted, or DoneWithProblems with the
    // problem the tool noted about its file.
    IConverterView::RowReport RunProblemReport() const;
    // The published file is there under its name and not empty.
    static bool OutputFileThere(const std::string& path);

    // --- probe and decode script ---------------------------------------------------------
    bool LoadVideo(const std::string& path);
    bool TestBuiltInDecoder(const std::string& path);
    bool TestDirectShowDecoder(const std::string& path);
    int WriteDecoderScript(const std::string& sourcePath);  // 1 written, 0 not
    const std::string& ScriptPath() const { return scriptPath_; }
    // Adds files in the given order with the calling order of the probe (scan panel shown).
    // Ends early, adding nothing more, once the view reports StopAddingRequested; the test
    // run in progress then is stopped too.
    CProber::AddResult AddFiles(const std::vector<std::string>& paths);
    // Add Folder and dropped files: the entries of one folder (not its sub-folders' content),
    // in the order the file system returns them, whose extension (the text after the last
    // "." of the full path, or the whole path without one) occurs in the brand's filter
    // text, case-sensitively.
    static std::vector<std::string> FolderEntriesToAdd(const std::string& folder,
                                                       const std::string& filter);
    // The probe's argument string for an input and the test output.
    static std::string TestConversionArgs(const std::string& input, const std::string& output);
    // The probe's throw-away output in the private temporary folder, named after the process.
    static std::string TestOutputPath();
    // kbit/s of the picture estimated from the file size when the tool reported none.
    static int EstimateVideoBitrate(int64_t fileSize, uint32_t duration, int audioBitrate);
    // The script's exact bytes for a source.
    static std::string DecoderScriptText(const std::string& sourcePath);

    // The batch reads the settings through a job record (engine/JobRecord.h): one for its
    // checks and folders, one for each row as it starts, one for the join or image step and
    // the end. The steps below take the record to work with; called on their own (tests, a
    // front end's check) they take the settings as they are now.

    // --- command building ------------------------------------------------------------------
    std::string BuildConvertCommand(int row, const JobRecord& job = JobRecord::FromSettings());
    // The first free name of the source's output in the output folder (an image profile's:
    // the next numbered title in the work folder).
    std::string OutputFileName(const std::string& sourcePath,
                               const JobRecord& job = JobRecord::FromSettings()) const;
    static std::string OutputFormatOption(const std::string& extension);

    // --- batch -----------------------------------------------------------------------------
    void OnConvert();
    bool PrepareFolders(const JobRecord& job = JobRecord::FromSettings());
    int OnToolProgress(int64_t stage, int64_t value);
    // The window asks at the end of a batch whether the failed rows should be converted again
    // (Yes/No); without it (the command line) the end message only tells.
    bool offerRetry = false;
    // The user answered Yes: the caller ticks exactly the failed rows and converts again
    // (taking the request clears it).
    bool TakeRetryRequest() {
        const bool r = retryRequested_;
        retryRequested_ = false;
        return r;
    }
    void RequestStop();  // sets abortRequest at once (Ctrl+C of the command line)
    void OnStop();       // the Stop button: asks "Are you sure" (OK/Cancel), then RequestStop
    bool Busy() const { return busy_; }

    // --- joining -----------------------------------------------------------------------------
    bool CheckJoinCompatibility(const JobRecord& job = JobRecord::FromSettings());
    void JoinConvertedParts(const JobRecord& job = JobRecord::FromSettings());

    // --- disc images -------------------------------------------------------------------------
    int PrepareImageFolder(const JobRecord& job = JobRecord::FromSettings());
    void BuildVcdImage(const JobRecord& job = JobRecord::FromSettings());
    void BuildDvdImage(const JobRecord& job = JobRecord::FromSettings());
    int TotalVobMegabytes() const;
    std::string BuildDvdAuthorArgs(const JobRecord& job = JobRecord::FromSettings()) const;
    // After an image tool's run: when the tool reported a failure (or none: the block holds 1
    // while it runs), ends the step as a failure (FailImageStep with the localised key). True
    // when it failed.
    bool ReportImageFailure(const char* key, const JobRecord& job = JobRecord::FromSettings());
    const std::string& ImageFolder() const { return imageBuilder_.Folder(); }

    // --- totals and the disc label -----------------------------------------------------------
    // Ticked rows and the sum of their spans in seconds.
    void ComputeTotals(int& count, uint32_t& totalSeconds) const;
    // Whole minutes of the ticked spans (the meter's value).
    int MeterValue() const;
    // The totals line: "Total Files Number" count, six blanks, "Total Duration" hh:mm:ss.
    std::string TotalsLine() const;
    // Capacity in minutes of the disc-time meter's scale for an image profile and quality
    // (DiscMeterScale's, which the window's meter draws).
    static int DiscCapacityFor(const CProfile& profile, int quality);
    // Set by the window's ConfigureDiscMeter; 0 means "take it from the current profile".
    void SetDiscCapacity(int minutes) { discCapacity_ = minutes; }
    int DiscCapacity() const { return discCapacity_; }
    // 1 when a batch may start; shows the message and returns 0 otherwise.
    int CheckDiscLabel(const std::string& label, const JobRecord& job = JobRecord::FromSettings());
    bool PlanDiscFit(const JobRecord& job, const std::vector<int>& rows);
    // Fit to disc for the ticked rows as the job has it (engine/DiscPlan.cpp): `active` when
    // the job makes an image and fit to disc is on; the plan and the titles' lengths.
    struct DiscFitState {
        bool active = false;
        disc_fit::Plan plan;
        std::vector<double> seconds;
    };
    DiscFitState TickedDiscFit(const JobRecord& job) const;
    // Megabytes a disc image takes on the disk of its work folder: the titles' work files and
    // the image folder (each the plan's bytes while fit to disc is on, else the meter's
    // minutes of the disc), and the disc image file as well when a DVD image writes one.
    long long ImageNeedMegabytes(const JobRecord& job) const;
    // The longest disc label in bytes: it names the image folder, with room for "_N".
    static const size_t kMaxDiscLabelBytes;

    // The disk queries of the free-space rule; tests replace them to stand for other disks.
    struct DiskQueries {
        std::function<long long(const std::string&)> freeMegabytes;  // -1 on failure
        std::function<std::string(const std::string&)> mountPointOf;
        std::function<std::vector<platform::MountPoint>()> fixedFileSystems;
        std::function<bool(const std::string&)> writableFolder;
    };
    DiskQueries disk;

    // The batch's state, read-only for the window and the command line.
    const BatchState& Batch() const { return batch_; }
    // For tests that set up a state the normal calls would take long to reach.
    BatchState& BatchForTests() { return batch_; }
    // The record of the batch's running row or step (of its last one once it ended).
    const JobRecord& Job() const { return job_; }

    // --- rows side by side (engine/ParallelRows.cpp) ------------------------------------------
    // How many of the batch's rows run at once (engine/RowSlots.h): the setting or --jobs,
    // Auto by the profile's encoder, the rows and the processor share.
    int RowsAtOnce(const std::vector<int>& batchRows) const;
    // Rows running now, each with its own encoder and shared block; empty between batches and
    // while rows run one at a time.
    int RunningRows() const;

private:
    struct RowSlot;
    // What a finished row's run means for the batch.
    enum class RowEnd { Next, Stopped, JoinFailed, TitleFailed };
    // After a row's tool ended: its status text, its file published, its result reported.
    // JoinFailed: why and whyCode are what the rows of the join not converted fail with.
    RowEnd ConcludeRow(int row, const CSourceItem* item, SharedBlockLayout* block,
                       const IToolRunner& run, const std::string& log, const JobRecord& job,
                       bool clearHot, std::string& why, std::string& whyCode);
    RowEnd ConcludeRowRun(int row, const CSourceItem* item, SharedBlockLayout* block,
                          const IToolRunner& run, const std::string& log, const JobRecord& job,
                          bool clearHot, std::string& why, std::string& whyCode);
    IConverterView::RowReport RunProblemReportOf(const SharedBlockLayout* block,
                                                 const std::string& log) const;
    // The ticked rows in their order (the batch's rows, the totals, the join's sources).
    std::vector<int> TickedRows() const;
    // OnConvert's steps: the rows' "--" and counts; the last batch's report cleared; a join's
    // sources (false when one of them is trimmed); a DVD's aspect; the rows converted; after
    // them the image or join step (engine/BatchEnd.cpp) and the end.
    std::vector<int> StartBatchRows();
    void ResetBatchReport();
    bool NoteJoinSources(const JobRecord& batchJob, const std::vector<int>& batchRows);
    void ChooseDiscAspect(const JobRecord& batchJob, const std::vector<int>& batchRows);
    // How the batch's rows went, for the step after them.
    struct RowsOutcome {
        bool toolMissing = false;  // the encoder could not be started: the batch ends there
        // A disc made without one of its titles is no result: the first failed title ends the
        // batch, and the titles converted so far are kept for the user.
        bool titleFailed = false;
        bool directJoin = false;      // the join reads the sources: its rows are reported after it
        std::vector<int> notReached;  // rows not reached (a stop, or a failed title of a disc)
    };
    RowsOutcome ConvertBatchRows(const JobRecord& batchJob, const std::vector<int>& batchRows,
                                 bool allWhole);
    void ConvertOneAtATime(const std::vector<int>& batchRows, const std::string& venc,
                           RowsOutcome& out);
    // Starts the row's encoder with the row's record and waits for it; false when it could
    // not be started.
    bool RunRowAlone(int row, const CSourceItem* item, const std::string& venc);
    // A row's record as it starts: the settings now, and fit to disc's share for the row.
    JobRecord RowJob(int row) const;
    void RunStepAfterRows(const JobRecord& batchJob, const std::vector<int>& batchRows,
                          RowsOutcome& rows);
    // A title failed: the disc is not made, its converted and unreached rows fail with it.
    void FailDiscOfTitles(std::vector<int>& notReached);
    void RunImageOrJoin(const JobRecord& batchJob, const std::vector<int>& batchRows,
                        bool directJoin);
    // A join of the sources themselves: its rows take its result.
    void ReportDirectJoinRows(const std::vector<int>& batchRows, int32_t stepStatus);
    void EndBatch();
    // ConcludeRowRun's steps: the finished file moved to its final name (the status after it;
    // moveFailed when it could not be), and the row's result when it succeeded or failed.
    int32_t PublishRowFile(const CSourceItem* item, SharedBlockLayout* block, const JobRecord& job,
                           bool& moveFailed);
    void ReportRowDone(int row, const SharedBlockLayout* block, const std::string& log);
    RowEnd ReportRowFailed(int row, const IToolRunner& run, const JobRecord& job, bool moveFailed,
                           std::string& why, std::string& whyCode);
    // A row whose encoder could not be started.
    static IConverterView::RowReport ToolMissingReport();
    struct SideBySide {
        bool toolMissing = false;  // the encoder could not be started: the batch ends there
        bool titleFailed = false;
        bool joinFailed = false;
        std::string why, whyCode;  // a join's failure, for the rows not converted
        // Rows of the batch not converted (a stop, a failed title or part), in their order.
        std::vector<int> notReached;
    };
    // Makes up to `count` slots for rows side by side (the last batch's go); how many were
    // made, 0 when fewer than two could be.
    int PrepareRowSlots(int count);
    // Converts the rows as many at a time as there are slots, starting them in their order.
    SideBySide ConvertSideBySide(const std::vector<int>& batchRows, const std::string& venc);
    // Its steps: the free slots take the next rows (false: the encoder could not be started,
    // the row fails and the running rows stop with the batch), one wait slice, the ended rows.
    struct SideBySideRun;
    bool StartFreeSlots(const std::vector<int>& batchRows, const std::string& venc,
                        SideBySideRun& run);
    bool StartSlotRow(RowSlot& slot, int row, size_t place, const std::string& venc);
    void EndSlotsOnToolMissing(int row);
    void WaitForSlots();
    void ConcludeEndedSlots(SideBySideRun& run, SideBySide& out);
    // Asks every running slot's encoder to stop; ends them (at most 2 s each) and drops the
    // slots; removes the slots' logs.
    void StopRowSlots();
    void EndRowSlots();
    void ClearRowSlotLogs();
    // A progress message of the slot's encoder.
    void OnSlotProgress(RowSlot& slot, int64_t stage, int64_t value);
    // folder + "001" + ext, "002", ...: the first neither there nor given to a row of this batch.
    std::string ClaimNumbered(const std::string& folder, const std::string& ext);
    void EnterBusy(bool busy);
    // The output's extension for the item (a join's: the first source's).
    std::string OutputExtensionFor(const JobRecord& job, const CSourceItem* item) const;
    // The batch's first source, which a join's parts follow.
    FirstSource FirstSourceOfBatch() const;
    // The base name (before any "_N") and the extension of a source's output outside join mode.
    static void OutputNameParts(const JobRecord& job, const std::string& sourcePath,
                                std::string& base, std::string& ext);
    std::string JoinOptions(const JobRecord& job) const;
    // The join's inputs added to its arguments: the converted parts of the work folder (the
    // first one's name in firstPart), or when there are none the ticked sources themselves
    // (unticked); the number of parts.
    int AddJoinInputs(const std::string& ext, std::string& args, std::string& firstPart);
    // The complete join moved to the first free output name; when it cannot be, it stays in
    // the work folder and the step fails.
    void PublishJoin(const JobRecord& job, const std::string& finished, const std::string& ext);
    void ShowJoinFailure(const JobRecord& job);
    // Plain conversions of a batch write into the work folder and are moved out afterwards.
    bool StagesPlainOutput(const JobRecord& job) const;
    // Moves the row's converted file from the work folder to the first free name of the row's
    // output folder and sets lastOutputPath to it; false (file kept in the work folder) when it
    // cannot.
    bool PublishConvertedFile(const CSourceItem& item, const JobRecord& job);
    // Around each call of the image builder: the step starts from the record, this batch's work
    // folder and its step report; a failure keeps the converted files and becomes the batch's
    // step report.
    void BeginImageStep(const JobRecord& job);
    void EndImageStep();
    // The batch's bookkeeping: every row's result goes through here (view and summary).
    void FinishRow(int row, const IConverterView::RowReport& report);
    // A join or image step failed after its rows were converted: each of them fails with it.
    void FailConvertedRows(const std::string& reason, const std::string& details,
                           const std::string& code = std::string());
    // The row's share of the batch and the speed so far, sent to the view.
    void SendBatchProgress(double filePercent);
    // The running encoder is in its loudness measuring pass (the block says so).
    bool MeasuringLoudness() const;
    // From the running row's record.
    int64_t PredictedBytes(uint32_t seconds) const;
    static int64_t PredictedBytesFor(const JobRecord& job, uint32_t seconds,
                                     const CSourceItem* item);
    // The end message's text: as a plain message, or told whole (whole: the first line kept,
    // every count, the time taken) for a box of its own.
    std::string EndOfBatchText(const IConverterView::BatchSummary& s, bool stopped, bool whole,
                               uint32_t seconds) const;
    // Its lines of rows and their reasons: "\nNAME: reason" each, at most eight, then "\n...".
    std::string RowReasonLines(const std::vector<std::pair<int, std::string>>& rows) const;
    // The end of a batch's work folder: removed, or, when the batch failed with converted files
    // in it, renamed to a visible name beside it and named in a message.
    void FinishWorkFolder(const JobRecord& job);
    // After a run that did not succeed: removes what the encoder of the last run left beside
    // the output, which a killed encoder cannot remove itself.
    void RemoveEncoderLeftovers(const std::string& output);

    IConverterView& view_;
    // Keeps the machine from sleeping while busy (logind's lock; nothing where there is none).
    platform::SleepInhibitor keepAwake_;
    CSourceItemList items_;
    CEncoderLink link_;
    platform::MessageReceiver receiver_;
    CToolRun toolRun_;
    int32_t ownerWindow_ = 0;
    std::string openFailure_;
    bool busy_ = false;
    int discCapacity_ = 0;
    std::string scriptPath_;
    BatchState batch_;
    // The record of the running row or step.
    JobRecord job_;
    // This batch made its work folder (never an existing folder) and is the only one to remove it.
    bool workFolderMade_ = false;
    // The converted files in the work folder must survive the batch's failure.
    bool keepWork_ = false;

    std::vector<std::pair<int, std::string>> failures_;     // this batch's failed rows and reasons
    std::vector<int> convertedRows_;                        // rows this batch converted, in order
    std::vector<std::pair<int, std::string>> problemRows_;  // rows done with problems, reasons
    std::string problemCode_;  // the first of this batch's problems, as its word
    IConverterView::BatchSummary summary_;
    bool retryRequested_ = false;
    // Why the join or image step after the rows failed (reason and the tool's last lines).
    IConverterView::RowReport stepReport_;
    // Progress of the batch: media seconds of the ticked rows, of those done, of the current
    // row, and when the current row started.
    int fileIndex_ = 0;
    double batchSeconds_ = 0;
    // Fit to disc: each ticked row's share of the disc in bytes (its size target)
    std::map<int, long long> discTitleBytes_;
    double doneSeconds_ = 0;
    double rowSeconds_ = 0;
    double rowFrameRate_ = 0;
    uint32_t rowStartTime_ = 0;
    // The log of the row ConcludeRow reports (its view's calls ask ToolLogPath).
    std::string concludingLog_;
    // Work file names given to this batch's rows (rows side by side write theirs later).
    std::set<std::string> claimedNames_;
    // The slots of the rows side by side; kept until the next batch (their logs with them).
    std::vector<std::unique_ptr<RowSlot>> slots_;
    // Declared last: they are given references to the members above.
    CProber prober_;
    CImageBuilder imageBuilder_;
};
