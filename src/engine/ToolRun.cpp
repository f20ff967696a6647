// The tool run: starting a helper tool, waiting for it while the view stays alive, its logs.
#include "engine/ToolRun.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/Utilities.h"
#include "engine/EngineText.h"
#include "engine/FailureReason.h"
#include "platform/Leftovers.h"
#include "protocol/EncoderWorkFile.h"

using engine_text::Format;

CToolRun::CToolRun(IConverterView& view, const CEncoderLink& link,
                   std::function<void()> dispatchMessages, const int& maxSliceMs)
    : view_(view),
      link_(link),
      dispatchMessages_(std::move(dispatchMessages)),
      maxSliceMs_(maxSliceMs) {}

std::string CToolRun::LogPath() const {
    return logs_.empty() ? std::string() : logs_.back();
}

void CToolRun::ClearLogs() {
    for (const std::string& path : logs_)
        std::remove(path.c_str());
    logs_.clear();
}

IConverterView::RowReport CToolRun::FailedRunReport(bool stopped) const {
    IConverterView::RowReport report;
    report.result =
        stopped ? IConverterView::RowResult::Stopped : IConverterView::RowResult::Failed;
    const std::string log = failure_reason::ReadTail(LogPath());
    int32_t code = 0;
    std::string detail;
    if (const SharedBlockLayout* block = link_.Block()) {
        code = LoadShared(block->cause);
        detail.assign(block->causeDetail, strnlen(block->causeDetail, sizeof block->causeDetail));
    }
    const failure_reason::Diagnosis d =
        failure_reason::Diagnose(code, detail, child_.ExitCode(), stopped);
    report.reason = failure_reason::ReasonText(d);
    report.code = failure_reason::CauseWord(d.cause);
    report.details = failure_reason::LastLines(log, 20);
    return report;
}

bool CToolRun::RunTool(const std::string& exe, const std::string& args) {
    // Named after this process and the run, so that neither another copy nor the next run
    // writes over what this run said.
    // The last run's cause must not stand for this one (the image steps reuse the block).
    if (SharedBlockLayout* block = link_.Block())
        ClearCause(*block);
    logs_.push_back(TempFolder() + Format("tool-%d-%s%04d.log", static_cast<int>(::getpid()),
                                          logTag_.c_str(), ++serial_));
    if (!child_.Start(exe, args, logs_.back())) {
        view_.ShowMessage(Format("Error! Fail to load %s .", exe.c_str()));
        return false;
    }
    return true;
}

void CToolRun::WaitForTool(int sliceMs, const std::function<void()>& between) {
    const int slice = std::min(sliceMs, maxSliceMs_);
    while (!child_.Wait(slice)) {
        dispatchMessages_();
        view_.PumpMessages();
        if (between)
            between();
    }
    // What the tool said before it ended belongs to this run; handle it now, before the
    // caller writes the row's result, so that a late percentage cannot overwrite it.
    dispatchMessages_();
    SharedBlockLayout* block = link_.Block();
    if (!block || LoadShared(block->status) != kStatusStopped ||
        LoadShared(block->abortRequest) == 1)
        return;
    // A stop the user asked for at the same moment (Ctrl+C in a terminal reaches the tool
    // too) may not have reached the block yet: let the view pass it on first.
    view_.PumpMessages();
    if (LoadShared(block->abortRequest) == 1)
        return;
    // Nobody here asked: something outside ended the tool (a system monitor's End process).
    // A tool of this build said so with the signal; an older one only wrote "stopped".
    if (static_cast<ToolCause>(LoadShared(block->cause)) != ToolCause::Killed)
        WriteCause(*block, ToolCause::Killed, "");
    StoreShared(block->status, kStatusFailure);
}

void RemoveEncoderLeftovers(const std::string& output, pid_t pid) {
    if (pid > 0)
        platform::RemoveToolScratch(pid);
    if (pid <= 0 || output.empty())
        return;
    for (int n = 0; n < kEncoderWorkFileTries; ++n)
        unlink(EncoderWorkFileName(output, pid, n).c_str());
}
