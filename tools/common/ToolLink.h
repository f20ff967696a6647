#pragma once
// The tool side of the link with the program: the shared block named after -sfm and the
// progress message to ownerWindow. Without -sfm a tool runs standalone: progress goes to
// standard error as a line and the result is the exit status.
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "engine/SharedBlock.h"
#include "platform/SharedMemory.h"

class CToolLink {
public:
    // Opens the block; false when it does not exist. An empty name means standalone mode
    // (true). Linked, the tool is sent SIGTERM when the thread that started it ends (the
    // program starts tools from its main thread, so: when the program ends).
    bool Open(const std::string& blockName);
    bool Standalone() const { return block_ == nullptr; }
    SharedBlockLayout* Block() const { return block_; }

    // True when the program asked to stop (abortRequest 1) or when SIGINT or SIGTERM
    // arrived (InstallStopSignals must have been called).
    bool AbortRequested() const;
    static void InstallStopSignals();

    // Sends WM_TOOL_PROGRESS {stage, value} to ownerWindow (or prints "\r<label> NN.NN%"
    // to standard error when standalone). Sends are rate-limited to one per 100 ms unless
    // force is set (the final value, 10000 of stage 0 or 100 of stages 2 to 4, is always
    // sent).
    void Progress(int stage, int value, bool force = false);

    // Writes status into the block (when linked).
    void SetStatus(int32_t status);
    int32_t CpuUsage() const;
    int32_t SpanLength() const;
    bool ConversionRun() const;  // standalone: true

    // Exit status to use at the end: 0 success, 1 failure, 2 stopped.
    static int ExitCodeFor(int32_t status);

private:
    platform::SharedMemory memory_;
    SharedBlockLayout* block_ = nullptr;
    std::string blockName_;
    uint32_t lastSend_ = 0;
    bool sentAny_ = false;
};

// Limits this process's processor share: 0 leaves it, 1 about 85 %, 2 about 70 % of the
// machine's processor time (the processors this process may run on x wall time). A forked
// governor process samples the process's processor time every 50 ms and pauses it
// (SIGSTOP/SIGCONT) while it is over its share of the last second; the governor dies with
// the process. Call it early, before the tool starts threads. Returns the number of worker
// threads to use (0 = auto).
int ApplyCpuShare(int cpuUsage);
// The same for another process (a child the tool drives); the governor also ends when that
// process has ended.
int ApplyCpuShareTo(pid_t target, int cpuUsage);
