#pragma once
// The last look at a finished output before the run reports success: did the source give the
// whole span asked for, and does the file made have its streams and play from start to end.
// A shortfall does not fail the run (the file is worth keeping): it is reported beside the
// success as a problem (protocol/SharedBlock.h, the problem causes).
#include <functional>
#include <string>

namespace venc {

// How far short of the asked span an output may end: two frames or half a second, whichever
// is more; a stream copy ends on whole groups of pictures, so one group (gopSeconds) more.
double EndTolerance(double frameRate, double gopSeconds);

// True when `reached` seconds fall short of `asked` by more than `tolerance`; an unknown
// asked span (0 or less) is never short.
bool EndedShort(double reached, double asked, double tolerance);

// The detail that goes with a short end: "reached asked", seconds with three decimals.
std::string ShortEndDetail(double reached, double asked);

// What the finished file at `path` is missing, as one word ("video", "audio": the stream is
// not there; "start", "end": its first or last second does not decode), or empty when the
// file is whole. *duration is the file's own length in seconds (0 when it does not say).
// stop ends the look early (it then reports nothing missing).
std::string MissingInOutput(const std::string& path, bool video, bool audio,
                            const std::function<bool()>& stop, double* duration);

}  // namespace venc
