// The engine's frame: the shared block, the message channel, the tool runner, the totals.
#include "engine/ConverterEngine.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/EngineText.h"
#include "engine/FailureReason.h"
#include "engine/OutputNames.h"
#include "engine/SharedRules.h"
#include "platform/DiskSpace.h"
#include "platform/Folders.h"
#include "platform/System.h"

using engine_text::Format;

namespace {
constexpr const char kMain[] = "MainDialog";

// A translated text with "%s" for a name: the text is never used as a format, so a
// translation cannot make it read arguments that are not there.
std::string WithName(std::string text, const std::string& name) {
    const size_t at = text.find("%s");
    if (at == std::string::npos)
        return text + " " + name;
    return text.replace(at, 2, name);
}
}  // namespace

const size_t CConverterEngine::kMaxDiscLabelBytes =
    output_names::kMaxNameBytes - std::char_traits<char>::length("_99999");

CConverterEngine::CConverterEngine(IConverterView& view) : view_(view) {
    disk.freeMegabytes = [](const std::string& path) { return platform::FreeMegabytes(path); };
    disk.mountPointOf = [](const std::string& path) { return platform::MountPointOf(path); };
    disk.fixedFileSystems = []() { return platform::FixedFileSystems(); };
    disk.writableFolder = [](const std::string& path) { return platform::IsWritableFolder(path); };
}

CConverterEngine::~CConverterEngine() {
    // A tool still running when the engine goes away is asked to stop; its block goes away
    // with the link, so it would fail on its own soon after anyway.
    if (child_.Running()) {
        RequestStop();
        child_.Wait(2000);
    }
    ClearToolLogs();
}

bool CConverterEngine::Open(int32_t ownerWindow) {
    ownerWindow_ = ownerWindow;
    openFailure_.clear();
    if (!link_.Open(ProgramValues().sharedMemoryName) || link_.Block() == nullptr) {
        openFailure_ = WithName(Tr(kMain, "Shared block failed"), ProgramValues().sharedMemoryName);
        return false;
    }
    // The name this copy got is the one its tools are told (after -sfm).
    ProgramValues().sharedMemoryName = link_.MappingName();
    if (!receiver_.Listen(link_.MappingName(), ownerWindow)) {
        const std::string socket = platform::MessageSocketPath(link_.MappingName(), ownerWindow);
        openFailure_ = WithName(Tr(kMain, "Message channel failed"),
                                socket.empty() ? platform::RuntimeFolder() : socket);
        return false;
    }
    return true;
}

std::string CConverterEngine::ToolLogPath() const {
    return toolLogs_.empty() ? std::string() : toolLogs_.back();
}

void CConverterEngine::ClearToolLogs() {
    for (const std::string& path : toolLogs_)
        std::remove(path.c_str());
    toolLogs_.clear();
}

IConverterView::RowReport CConverterEngine::FailedRunReport(bool stopped) const {
    IConverterView::RowReport report;
    report.result =
        stopped ? IConverterView::RowResult::Stopped : IConverterView::RowResult::Failed;
    const std::string log = failure_reason::ReadTail(ToolLogPath());
    report.reason =
        failure_reason::ReasonText(failure_reason::Diagnose(log, child_.ExitCode(), stopped));
    report.details = failure_reason::LastLines(log, 20);
    return report;
}

bool CConverterEngine::RunTool(const std::string& exe, const std::string& args) {
    // Named after this process and the run, so that neither another copy nor the next run
    // writes over what this run said.
    toolLogs_.push_back(TempFolder() +
                        Format("tool-%d-%04d.log", static_cast<int>(::getpid()), ++toolRunSerial_));
    if (!child_.Start(exe, args, toolLogs_.back())) {
        view_.ShowMessage(Format("Error! Fail to load %s .", exe.c_str()));
        return false;
    }
    return true;
}

void CConverterEngine::WaitForTool(int sliceMs) {
    const int slice = std::min(sliceMs, maxWaitSliceMs);
    while (!child_.Wait(slice)) {
        DispatchToolMessages();
        view_.PumpMessages();
    }
    // What the tool said before it ended belongs to this run; handle it now, before the
    // caller writes the row's result, so that a late percentage cannot overwrite it.
    DispatchToolMessages();
}

void CConverterEngine::DispatchToolMessages() {
    platform::WindowMessage msg;
    while (receiver_.Receive(msg)) {
        if (msg.message == WM_TOOL_PROGRESS && busy_)
            OnToolProgress(msg.first, msg.second);
    }
}

void CConverterEngine::ComputeTotals(int& count, uint32_t& totalSeconds) const {
    count = 0;
    totalSeconds = 0;
    const int rows = view_.RowCount();
    for (int r = 0; r < rows; ++r) {
        if (!view_.RowChecked(r))
            continue;
        const CSourceItem* item = items_.ItemAt(r);
        if (!item)
            continue;
        ++count;
        totalSeconds += item->Span();
    }
}

namespace {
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

int CConverterEngine::CheckDiscLabel(const std::string& label) {
    const CProfile* profile = Settings().CurrentProfile();
    if (!profile || !profile->IsDiscImage())
        return 1;
    if (label.empty()) {
        view_.ShowMessage(Tr(kMain, "Disc label enmpty"));
        return 0;
    }
    static const char kForbidden[] = "\"*/:<>?\\|'&;#";
    if (label.find_first_of(kForbidden) != std::string::npos) {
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
        view_.ShowMessage(Format("%s\n(%zu / %zu bytes)", Tr(kMain, "Disc label too long").c_str(),
                                 label.size(), kMaxDiscLabelBytes));
        return 0;
    }
    return 1;
}

void CConverterEngine::RequestStop() {
    if (SharedBlockLayout* block = link_.Block())
        StoreShared(block->abortRequest, 1);
}

void CConverterEngine::OnStop() {
    if (!busy_)
        return;
    if (view_.AskOkCancel(StopQuestion(TrMainKey), "Warning", MessageIcon::Warning))
        RequestStop();
}

void CConverterEngine::EnterBusy(bool busy) {
    busy_ = busy;
    if (busy)
        batchStartTime = lastProgressTime = platform::TickCount();
    view_.SetBusy(busy);
}
