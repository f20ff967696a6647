// The engine's frame: the shared block, the message channel, the totals, and the front of its
// collaborators (the tool run, the prober, the image builder).
#include "engine/ConverterEngine.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "disc/ImageArgs.h"
#include "engine/EngineText.h"
#include "engine/FailureReason.h"
#include "engine/OutputNames.h"
#include "engine/RowSlot.h"
#include "engine/SharedRules.h"
#include "media/DecodeScript.h"
#include "media/Probe.h"
#include "platform/DiskSpace.h"
#include "platform/Folders.h"
#include "platform/SharedMemory.h"
#include "platform/System.h"

using engine_text::Format;
using engine_text::WithValue;

namespace {
using engine_text::kMain;

// " (the system's reason)" for an errno value, "" for none.
std::string SystemError(int error) {
    return error ? std::string(" (") + std::strerror(error) + ")" : std::string();
}
}  // namespace

// The six bytes held back are the length of "_99999", so a label of exactly this many bytes can
// still take a numbered suffix of up to five digits and stay a valid folder name.
const size_t CConverterEngine::kMaxDiscLabelBytes =
    output_names::kMaxNameBytes - std::char_traits<char>::length("_99999");

// The prober and the image builder are handed the same view, link and tool run as the engine, so
// they all work on one shared block. The callbacks capture this, so they hold only while the
// engine stays at its address: it must not be copied or moved into another object with them.
CConverterEngine::CConverterEngine(IConverterView& view)
    : view_(view),
      toolRun_(
          view, link_, [this] { DispatchToolMessages(); }, maxWaitSliceMs),
      prober_(CProber::Host{
          view, link_, items_, toolRun_, [this] { return ownerWindow_; }, [this] { RequestStop(); },
          [this](const std::string& source) { return WriteDecoderScript(source) != 0; }}),
      imageBuilder_(view, link_, toolRun_) {
    // The disk questions are kept as replaceable callables; these are the defaults, which ask the
    // platform.
    disk.freeMegabytes = [](const std::string& path) { return platform::FreeMegabytes(path); };
    disk.mountPointOf = [](const std::string& path) { return platform::MountPointOf(path); };
    disk.fixedFileSystems = []() { return platform::FixedFileSystems(); };
    disk.writableFolder = [](const std::string& path) { return platform::IsWritableFolder(path); };
}

CConverterEngine::~CConverterEngine() {
    // A tool still running when the engine goes away is asked to stop; its block goes away
    // with the link, so it would fail on its own soon after anyway.
    if (toolRun_.Running()) {
        // Members are destroyed after this body, so the link is still open here and the stop
        // request can reach the tool through the block. The wait is bounded at two seconds.
        RequestStop();
        toolRun_.WaitQuietly(2000);
    }
    // The row slots are ended whether or not the main tool was running, and before the logs are
    // cleared, since a slot's run has a log of its own.
    EndRowSlots();
    ClearToolLogs();
}

// Opens the shared block first and the message channel second, because the channel is named after
// the mapping that was obtained. On false, openFailure_ holds the translated reason; it is emptied
// at the start so that an earlier failure does not linger.
bool CConverterEngine::Open(int32_t ownerWindow) {
    ownerWindow_ = ownerWindow;
    openFailure_.clear();
    if (!link_.Open(ProgramValues().sharedMemoryName) || link_.Block() == nullptr) {
        // Copied before anything else runs: the translation and string building below may make
        // calls that overwrite errno.
        const int error = errno;
        openFailure_ =
            WithValue(Tr(kMain, "Shared block failed"),
                      platform::SharedMemory::ObjectName(ProgramValues().sharedMemoryName) +
                          SystemError(error));
        return false;
    }
    // The name this copy got is the one its tools are told (after -sfm).
    ProgramValues().sharedMemoryName = link_.MappingName();
    if (!receiver_.Listen(link_.MappingName(), ownerWindow)) {
        const int error = errno;
        const std::string socket = platform::MessageSocketPath(link_.MappingName(), ownerWindow);
        // No path: the folder's name leaves no room for the socket's in an address.
        const std::string folder = platform::RuntimeFolder();
        // Three outcomes: a known socket path is shown with the saved error; no runtime folder
        // gives a message without a value; a folder without a socket path is reported as
        // ENAMETOOLONG, since the saved errno need not describe a path that could not be formed.
        openFailure_ = WithValue(Tr(kMain, "Message channel failed"),
                                 !socket.empty()  ? socket + SystemError(error)
                                 : folder.empty() ? std::string()
                                                  : folder + SystemError(ENAMETOOLONG));
        return false;
    }
    return true;
}

std::string CConverterEngine::ToolLogPath() const {
    // Rows side by side: the log of the row whose end is being reported, else of the row
    // started last (the hot row).
    if (!concludingLog_.empty())
        return concludingLog_;
    // A slot counts only once it has a run; a busy slot still without one is passed over, and the
    // main tool run's log is the answer when no slot matches.
    for (const auto& slot : slots_)
        if (slot->Busy() && slot->row == batch_.currentRow && slot->run)
            return slot->run->LogPath();
    return toolRun_.LogPath();
}

void CConverterEngine::ClearToolLogs() {
    toolRun_.ClearLogs();
    ClearRowSlotLogs();
}

IConverterView::RowReport CConverterEngine::FailedRunReport(bool stopped) const {
    return toolRun_.FailedRunReport(stopped);
}

IConverterView::RowReport CConverterEngine::RunProblemReport() const {
    return RunProblemReportOf(link_.Block(), ToolLogPath());
}

// Takes the block and the log as arguments so that a run with its own block can be judged by the
// same rule as the main one. A missing block or a cause of None gives back the default report,
// which callers can tell apart from DoneWithProblems.
IConverterView::RowReport CConverterEngine::RunProblemReportOf(const SharedBlockLayout* block,
                                                               const std::string& log) const {
    IConverterView::RowReport report;
    if (!block)
        return report;
    // The text is written by another process and may fill the whole array without a terminating
    // zero, so its length is bounded by the field's size.
    const std::string detail(block->causeDetail,
                             strnlen(block->causeDetail, sizeof block->causeDetail));
    const failure_reason::Diagnosis d = failure_reason::Problem(LoadShared(block->cause), detail);
    if (d.cause == failure_reason::Cause::None)
        return report;
    report.result = IConverterView::RowResult::DoneWithProblems;
    report.reason = failure_reason::ReasonText(d);
    report.code = failure_reason::CauseWord(d.cause);
    report.details = failure_reason::LastLines(failure_reason::ReadTail(log), 20);
    return report;
}

// An empty file, a folder or a device does not count as output, so a run that created its file but
// wrote nothing is seen as having none. Symbolic links are followed.
bool CConverterEngine::OutputFileThere(const std::string& path) {
    struct stat st = {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool CConverterEngine::RunTool(const std::string& exe, const std::string& args) {
    return toolRun_.RunTool(exe, args);
}

void CConverterEngine::WaitForTool(int sliceMs) {
    toolRun_.WaitForTool(sliceMs);
}

void CConverterEngine::RemoveEncoderLeftovers(const std::string& output) {
    ::RemoveEncoderLeftovers(output, toolRun_.LastPid());
}

// --- the prober and the decode script ----------------------------------------------------------

bool CConverterEngine::LoadVideo(const std::string& path) {
    return prober_.LoadVideo(path);
}

bool CConverterEngine::TestBuiltInDecoder(const std::string& path) {
    return prober_.TestBuiltInDecoder(path);
}

bool CConverterEngine::TestDirectShowDecoder(const std::string& path) {
    return prober_.TestDirectShowDecoder(path);
}

CProber::AddResult CConverterEngine::AddFiles(const std::vector<std::string>& paths) {
    return prober_.AddFiles(paths);
}

std::vector<std::string> CConverterEngine::FolderEntriesToAdd(const std::string& folder,
                                                              const std::string& filter) {
    return probe::FolderEntriesToAdd(folder, filter);
}

std::string CConverterEngine::TestConversionArgs(const std::string& input,
                                                 const std::string& output) {
    return probe::TestConversionArgs(input, output);
}

std::string CConverterEngine::TestOutputPath() {
    return probe::TestOutputPath();
}

int CConverterEngine::EstimateVideoBitrate(int64_t fileSize, uint32_t duration, int audioBitrate) {
    return probe::EstimateVideoBitrate(fileSize, duration, audioBitrate);
}

std::string CConverterEngine::DecoderScriptText(const std::string& sourcePath) {
    return decode_script::Text(sourcePath);
}

// Returns 1 when the script was written and 0 when not. scriptPath_ is set before the write, so
// after a 0 it names a file that may be absent or incomplete; BuildConvertCommand reads it only
// after a nonzero result.
int CConverterEngine::WriteDecoderScript(const std::string& sourcePath) {
    scriptPath_ = decode_script::Path();
    return decode_script::Write(sourcePath) ? 1 : 0;
}

// --- the image builder -------------------------------------------------------------------------

void CConverterEngine::BeginImageStep(const JobRecord& record) {
    // The job is made afresh for each step from the record and the batch's current work folder, so
    // nothing carries over from the previous step through it.
    CImageBuilder::Job job = CImageBuilder::Job::From(record, batch_.workFolder);
    // Set before the job is moved into the builder; it lets the builder hand the VOB total back to
    // the batch without knowing about it.
    job.vobTotalKnown = [this](int megabytes) { batch_.vobTotalMB = megabytes; };
    imageBuilder_.Begin(std::move(job), stepReport_);
}

// Closes what BeginImageStep opened and must follow the builder's work. A failure replaces
// stepReport_ and sets keepWork_; success leaves both as they were, so a later good step does not
// erase an earlier failure.
void CConverterEngine::EndImageStep() {
    if (imageBuilder_.Failed()) {
        keepWork_ = true;
        stepReport_ = imageBuilder_.Report();
    }
}

int CConverterEngine::PrepareImageFolder(const JobRecord& job) {
    BeginImageStep(job);
    // Held in a variable because EndImageStep has to collect the builder's failure before the
    // result is returned.
    const int ready = imageBuilder_.PrepareFolder();
    EndImageStep();
    return ready;
}

void CConverterEngine::BuildVcdImage(const JobRecord& job) {
    BeginImageStep(job);
    imageBuilder_.BuildVcd();
    EndImageStep();
}

void CConverterEngine::BuildDvdImage(const JobRecord& job) {
    BeginImageStep(job);
    imageBuilder_.BuildDvd();
    EndImageStep();
}

bool CConverterEngine::ReportImageFailure(const char* key, const JobRecord& job) {
    BeginImageStep(job);
    const bool failed = imageBuilder_.ReportFailure(key);
    EndImageStep();
    return failed;
}

int CConverterEngine::TotalVobMegabytes() const {
    return disc_image::TotalVobMegabytes(batch_.workFolder);
}

// The image folder comes from the builder's present state, while the other values come from the
// job, so the text depends on which folder the builder holds at the time of the call.
std::string CConverterEngine::BuildDvdAuthorArgs(const JobRecord& job) const {
    const CImageBuilder::Job image = CImageBuilder::Job::From(job, batch_.workFolder);
    return disc_image::DvdAuthorArgs(imageBuilder_.Folder(), image.workFolder, image.profile,
                                     image.choice, image.dvdChapter);
}

// Called back by the tool run, as wired in the constructor. The queue is emptied even when the
// engine is idle: late progress messages are dropped there instead of waiting to be counted in the
// next batch.
void CConverterEngine::DispatchToolMessages() {
    platform::WindowMessage msg;
    while (receiver_.Receive(msg)) {
        if (msg.message == WM_TOOL_PROGRESS && busy_)
            OnToolProgress(msg.first, msg.second);
    }
}

// Both results are reset first, so the caller's values do not matter. A ticked row without an item
// is left out of the count as well as the time.
void CConverterEngine::ComputeTotals(int& count, uint32_t& totalSeconds) const {
    count = 0;
    totalSeconds = 0;
    for (int r : TickedRows()) {
        const CSourceItem* item = items_.ItemAt(r);
        if (!item)
            continue;
        ++count;
        totalSeconds += item->Span();
    }
}

namespace {
// Adapts the translation lookup to the one-argument function that the totals line and the stop
// question take, fixing the section to the main one.
std::string TrMainKey(const std::string& key) {
    return Tr(kMain, key.c_str());
}
}  // namespace

int CConverterEngine::MeterValue() const {
    int count = 0;
    uint32_t total = 0;
    ComputeTotals(count, total);
    return MeterMinutes(total);
}

std::string CConverterEngine::TotalsLine() const {
    int count = 0;
    uint32_t total = 0;
    ComputeTotals(count, total);
    return ::TotalsLine(TrMainKey, count, total);
}

int CConverterEngine::DiscCapacityFor(const CProfile& profile, int quality) {
    return DiscMeterScale(profile, quality).capacity;
}

// Returns 1 when the batch may go on and 0 after telling the user why not. Jobs that build no disc
// image pass unchecked, since their label is not used as a folder name here.
int CConverterEngine::CheckDiscLabel(const std::string& label, const JobRecord& job) {
    if (!job.IsDiscImage())
        return 1;
    if (label.empty()) {
        view_.ShowMessage(Tr(kMain, "Disc label enmpty"));
        return 0;
    }
    static const char kForbidden[] = "\"*/:<>?\\|'&;#";
    if (label.find_first_of(kForbidden) != std::string::npos) {
        // Spaces go between the characters and not before the first, so the list starts as " * /
        // and stays readable in the message.
        std::string list;
        for (const char* c = kForbidden; *c; ++c) {
            if (!list.empty())
                list += ' ';
            list += *c;
        }
        view_.ShowMessage(Format("%s\n", Tr(kMain, "Not special char").c_str()) + list);
        return 0;
    }
    // The label names the image folder, and a taken name gets "_N": both must fit in a folder
    // name, which is checked now rather than after every title has been converted.
    if (label.size() > kMaxDiscLabelBytes) {
        // The limit is in bytes, not letters: an accented letter takes two bytes or more in UTF-8,
        // so a label can be refused with fewer visible characters than the limit. The message
        // shows both byte counts for that reason.
        view_.ShowMessage(Format("%s\n(%zu / %zu bytes)", Tr(kMain, "Disc label too long").c_str(),
                                 label.size(), kMaxDiscLabelBytes));
        return 0;
    }
    return 1;
}

// Only asks: the flag is raised in the block for the tool to notice, the row slots are told as
// well, and nothing here waits for either to end. Without an open block the slots are still
// stopped.
void CConverterEngine::RequestStop() {
    if (SharedBlockLayout* block = link_.Block())
        StoreShared(block->abortRequest, 1);
    StopRowSlots();
}

void CConverterEngine::OnStop() {
    if (!busy_)
        return;
    if (view_.AskOkCancel(StopQuestion(TrMainKey), "Warning", MessageIcon::Warning))
        RequestStop();
}

// The flag changes before the view is told, so anything the view calls back sees the new state. It
// also decides whether DispatchToolMessages passes progress on and whether ClaimNumbered remembers
// the names it gives out.
void CConverterEngine::EnterBusy(bool busy) {
    busy_ = busy;
    if (busy) {
        // Both clocks start from the same tick, so the first progress interval is measured from
        // the start of the batch and not from the previous one's last message.
        batch_.batchStartTime = batch_.lastProgressTime = platform::TickCount();
        keepAwake_.Hold(ProgramValues().productName, Tr("BatchReport", "Keep awake reason"));
    } else {
        keepAwake_.Release();
    }
    view_.SetBusy(busy);
}
