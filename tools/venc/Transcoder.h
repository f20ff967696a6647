#pragma once
// The conversion: inputs (one, or several to join) -> filters -> encoders -> one output file.
#include <string>

#include "VencOptions.h"
#include "protocol/SharedBlock.h"

namespace venc {

// What the conversion needs from whoever started it: the stop request, the progress display
// and the processor share. The shared-block link and the standalone terminal both implement it.
class IVencHost {
public:
    virtual ~IVencHost() = default;
    // Checked between every few packets and frames.
    virtual bool AbortRequested() = 0;
    // value: hundredths of a per cent of the span, 0..10000; the last call has 10000 and force.
    virtual void Progress(int value, bool force) = 0;
    // Seconds of material this run converts (the block's spanLength); 0 when not known, then
    // the inputs' own durations are used.
    virtual double SpanSeconds() = 0;
    // Encoder and decoder thread count, 0 = automatic.
    virtual int Threads() = 0;
    // Block for the media facts of a test run, or null.
    virtual SharedBlockLayout* FactsBlock() = 0;
    // The work file that becomes the output; empty once there is none. A host that can end
    // the process from elsewhere (a forced stop) removes it then.
    virtual void WorkFile(const std::string& path) { (void)path; }
    // Asked right before the work file is renamed to the output: false means a stop is
    // ending the process and the output must not appear.
    virtual bool BeginPublishing() { return true; }
    // The output was made by copying the source's streams (-copyfit found they fit).
    virtual void StreamsCopied() {}
    // A size the options named was made smaller to fit the device (-maxframe, -maxlevel).
    virtual void SizeShrunk() {}
    // One line for the log: why the streams were copied or encoded.
    virtual void Note(const std::string& line) { (void)line; }
    // The run succeeded but its output falls short (a problem cause of protocol/SharedBlock.h,
    // with its detail); the output is kept.
    virtual void Problem(ToolCause cause, const std::string& detail) {
        (void)cause;
        (void)detail;
    }
    // A folder of scratch files (the first pass's logs), "" once it is gone: a host that can
    // end the process from elsewhere removes it then, as the work file.
    virtual void ScratchFolder(const std::string& path) { (void)path; }
    // A run to a size target: the encode running (1, 2 ...).
    virtual void SizePass(int pass) { (void)pass; }
    // The loudness measuring pass (-loudness): hundredths of a per cent of it, 10000 once it
    // is over. Progress() counts the pass as the first part of the run as well.
    virtual void LoudnessProgress(int value) { (void)value; }
};

enum class VencResult { Success = 0, Failure = 1, Stopped = 2 };

// Runs the whole conversion. On Failure *error holds one line. The output appears under its
// name only on Success; otherwise nothing is left behind.
VencResult RunVenc(const VencOptions& options, IVencHost& host, std::string* error);

}  // namespace venc
