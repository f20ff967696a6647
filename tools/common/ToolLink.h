#pragma once
// The tool side of the link with the program: the shared block named after -sfm and the
// progress message to ownerWindow. Without -sfm a tool runs standalone: progress goes to
// standard error as a line and the result is the exit status.
#include <sys/types.h>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/SharedMemory.h"
#include "protocol/SharedBlock.h"

//
// The start of a tool's main, in this order:
//     CToolLink::InstallStopSignals();   // first of all: notes the parent, catches SIGTERM
//     ... parse the options ...
//     CToolLink link;
//     link.Open(name);                   // linked: the tool now dies with its parent
//     link.StartStopWatch();             // optional: forced stop when the tool is stuck
class CToolLink {
public:
    ~CToolLink();

    // Opens the block; false when it does not exist. An empty name means standalone mode
    // (true). Linked, the tool also dies with its parent (DieWithParent).
    bool Open(const std::string& blockName);
    bool Standalone() const { return block_ == nullptr; }
    SharedBlockLayout* Block() const { return block_; }

    // True when the program asked to stop (abortRequest 1) or when SIGINT or SIGTERM
    // arrived (InstallStopSignals must have been called).
    bool AbortRequested() const;
    // SIGINT and SIGTERM only set the stop flag. They interrupt a blocking system call
    // (open of a FIFO, read from a pipe) instead of restarting it, so the caller sees EINTR
    // and can check AbortRequested. Also notes the parent process for DieWithParent: call it
    // first thing in main.
    static void InstallStopSignals();
    // Asks for SIGTERM when the parent process ends (the thread that started the tool, to be
    // exact: the program starts its tools from its main thread). A parent that ended before
    // this call (the tool now belongs to another process) raises SIGTERM at once. Open calls
    // it for a linked tool; a standalone tool run from a shell keeps running after it.
    static void DieWithParent();

    // Starts a thread that watches for the stop request (the block's abortRequest, SIGINT,
    // SIGTERM) every 50 ms. Once it is there, the thread keeps waking the main thread out of
    // blocking system calls (SIGURG, EINTR); a tool still running graceMs later is stuck
    // where nothing can be interrupted (a hung network mount): the thread removes the work
    // file, writes status 2 and ends the process with exit status 2.
    void StartStopWatch(int graceMs = 1500);
    // The file a forced stop removes; empty for none. Thread-safe.
    static void SetWorkFile(const std::string& path);
    // A folder of the tool's own scratch files (no subfolders), emptied and removed by a
    // forced stop like the work file; "" once it is gone.
    static void SetScratchFolder(const std::string& path);
    // Called before the work file becomes the finished output (the rename): true when the
    // tool may go on; false when a forced stop has begun. After a true answer no forced stop
    // happens any more.
    static bool BeginPublishing();

    // Sends WM_TOOL_PROGRESS {stage, value} to ownerWindow (or prints "\r<label> NN.NN%"
    // to standard error when standalone). Sends are rate-limited to one per 100 ms unless
    // force is set (the final value, 10000 of stage 0 or 100 of stages 2 to 4, is always
    // sent).
    void Progress(int stage, int value, bool force = false);

    // Writes status into the block (when linked). A stop that came from SIGINT or SIGTERM
    // and not from the program's request also writes the cause ToolCause::Killed with the
    // signal's number: the program did not ask, so something outside ended the tool.
    void SetStatus(int32_t status);
    // Why the run fails, for the program (when linked): call it before SetStatus with the
    // failure. detail: the refused setting of SettingsRefused; empty for most causes.
    void SetCause(ToolCause cause, const std::string& detail = std::string());
    // The cause of a failed create or write of an output (errnum: errno): the disk full or the
    // file too large, or else the folder refusing it.
    static ToolCause WriteFailureCause(int errnum);
    // The stop signal that arrived (SIGINT or SIGTERM), 0 for none.
    static int StopSignal();
    // Tells the program that the output holds the source's streams, copied (when linked).
    void SetCopied();
    // A size the user chose was made smaller to fit the device's frame.
    void SetSizeShrunk();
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
    std::thread watch_;
    std::atomic<bool> watchEnd_{false};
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
