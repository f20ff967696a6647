#pragma once
// Why a tool run failed, in the user's words: recognised from what the tool printed and how
// it ended. The tools print their errors in English for the log; the user reads the reason.
#include <string>

namespace failure_reason {

enum class Cause {
    None,               // the run did not fail
    MissingSource,      // the source file is gone
    UnreadableSource,   // damaged, cut short, or not a format the decoders know
    SourceNotAllowed,   // no permission to read it
    NoStream,           // nothing decodable to convert
    TrackMissing,       // the chosen audio or subtitle track is not in the source
    DiskFull,           // no room left, or the file grew past the allowed size
    FolderNotWritable,  // the output (or work) folder refuses new files
    SettingsRefused,    // the encoder did not take a setting; `setting` says which
    Stopped,            // the user stopped the batch
    Killed,             // ended by a signal from outside
    Crashed,            // ended by its own fault (a fatal signal)
    ToolMissing,        // the tool could not be started at all
    Unknown,
};

struct Diagnosis {
    Cause cause = Cause::None;
    std::string setting;  // SettingsRefused: the refused setting as the tool named it
    int signal = 0;       // Killed / Crashed: the signal number
};

// log: the tool's output; exitCode: as platform::ChildProcess reports it (128 + signal when a
// signal ended it); stopped: the user asked to stop this run.
Diagnosis Diagnose(const std::string& log, int exitCode, bool stopped);

// The reason's text in the user's language (section "BatchReport").
std::string ReasonText(const Diagnosis& d);

// The last `count` non-empty lines of a text, as they were (carriage-return progress updates
// reduced to their last state).
std::string LastLines(const std::string& text, int count);

// The last `maxBytes` of a file (whole lines), empty when it cannot be read.
std::string ReadTail(const std::string& path, size_t maxBytes = 16384);

}  // namespace failure_reason
