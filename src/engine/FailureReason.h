#pragma once
// Why a tool run failed, in the user's words: the tool writes its cause into the shared block
// (protocol/SharedBlock.h, ToolCause) as it ends; how it ended (a signal, the user's stop) goes
// before that. The tools' output is only shown, never read for the reason.
#include <cstdint>
#include <string>

#include "protocol/SharedBlock.h"

namespace failure_reason {

using Cause = ToolCause;

struct Diagnosis {
    Cause cause = Cause::None;
    // SettingsRefused: the refused setting as the tool named it; TargetTooSmall: the smallest
    // size the length reaches, megabytes with one decimal ("12.4")
    std::string setting;
    int signal = 0;  // Killed / Crashed: the signal number (0 not known)
    // SourceCutShort: seconds the output reached and the span asked for (-1 not known)
    double reached = -1;
    double asked = -1;
};

// code, detail: the block's cause and causeDetail as the tool left them; exitCode: as
// platform::ChildProcess reports it (128 + signal when a signal ended it); stopped: the user
// asked to stop this run.
Diagnosis Diagnose(int32_t code, const std::string& detail, int exitCode, bool stopped);

// The problem a successful run noted about its file (SourceCutShort, OutputUnplayable, with
// the block's detail); Cause::None when it noted none, or one this program does not know.
Diagnosis Problem(int32_t code, const std::string& detail);

// Seconds as the user reads a clock: "0:13", "1:02:03" (rounded to whole seconds).
std::string ClockText(double seconds);

// The reason's text in the user's language (section "BatchReport").
std::string ReasonText(const Diagnosis& d);
// A stable lower-case word for the cause ("disk-full"), for scripts; empty for None.
const char* CauseWord(Cause cause);
// Every cause a failure can have (all but None), in code order.
const Cause* AllCauses(size_t* count);

// The last `count` non-empty lines of a text, as they were (carriage-return progress updates
// reduced to their last state).
std::string LastLines(const std::string& text, int count);

// The last `maxBytes` of a file (whole lines), empty when it cannot be read.
std::string ReadTail(const std::string& path, size_t maxBytes = 16384);

}  // namespace failure_reason
