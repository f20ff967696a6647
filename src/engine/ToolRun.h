#pragma once
// Running the helper tools (encoder, image tools) one at a time: the child process, the log
// each run writes, and why a run failed. The engine's collaborators that start a tool (the
// prober, the image builder, the batch) go through IToolRunner, so that they need neither
// the engine nor the child process.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ConverterView.h"
#include "engine/EncoderLink.h"
#include "platform/Process.h"

class IToolRunner {
public:
    virtual ~IToolRunner() = default;
    // Starts exe with the argument string; shows "Error! Fail to load %s ." on failure.
    virtual bool RunTool(const std::string& exe, const std::string& args) = 0;
    // Waits for the started tool in slices of at most sliceMs, serving the tools' messages and
    // the view between slices and calling `between` (when given) after them. A tool that
    // ended as stopped when nobody here asked it to (a signal from outside) has failed: its
    // status becomes a failure, ended from outside.
    virtual void WaitForTool(int sliceMs, const std::function<void()>& between) = 0;
    // Why the last run failed (the cause the tool wrote into the block, or how it ended), with
    // its last lines; `stopped` when the user stopped it.
    virtual IConverterView::RowReport FailedRunReport(bool stopped) const = 0;
    // Process id of the last run (its leftovers are named after it); -1 before the first.
    virtual pid_t LastPid() const = 0;
};

class CToolRun final : public IToolRunner {
public:
    // dispatchMessages: handles what the tools sent; maxSliceMs: the longest wait slice the
    // view allows (read at every wait, the window may change it); link: the block the tools
    // write their result and cause into.
    CToolRun(IConverterView& view, const CEncoderLink& link, std::function<void()> dispatchMessages,
             const int& maxSliceMs);

    bool RunTool(const std::string& exe, const std::string& args) override;
    void WaitForTool(int sliceMs, const std::function<void()>& between = {}) override;
    IConverterView::RowReport FailedRunReport(bool stopped) const override;
    pid_t LastPid() const override { return child_.Pid(); }

    bool Running() const { return child_.Running(); }
    // Waits at most timeoutMs without serving anything; true when the tool has ended.
    bool WaitQuietly(int timeoutMs) { return child_.Wait(timeoutMs); }

    // Every run writes its own output (standard output and error) to a log of its own in the
    // private runtime folder; the logs stay until ClearLogs. LogPath is the last run's.
    std::string LogPath() const;
    const std::vector<std::string>& Logs() const { return logs_; }
    void ClearLogs();
    // Runs side by side each keep their logs apart: the tag goes into the log's name.
    void SetLogTag(const std::string& tag) { logTag_ = tag; }

private:
    IConverterView& view_;
    const CEncoderLink& link_;
    std::function<void()> dispatchMessages_;
    const int& maxSliceMs_;
    platform::ChildProcess child_;
    std::vector<std::string> logs_;
    std::string logTag_;
    int serial_ = 0;
};

// After a run that did not succeed: removes what the encoder of that process id left beside
// the output (its work file, protocol/EncoderWorkFile.h), which a killed encoder cannot remove
// itself, and its scratch folders (platform::RemoveToolScratch).
void RemoveEncoderLeftovers(const std::string& output, pid_t pid);
