#pragma once
// Whether a source can go into the new file by stream copy instead of being encoded: every
// stream it would write already meets what the options ask for, so copying changes neither
// the picture nor the sound nor the size the user chose. Asked only with -copyfit.
#include <functional>
#include <string>

#include "VencOptions.h"

namespace venc {

// What the conversion has decided about its output before it looks at the source.
struct CopyTarget {
    std::string muxer;           // libavformat's name of the output format
    bool programStream = false;  // an MPEG program-stream form (VCD, SVCD, DVD, ...)
};

// True when the single input of `o` may be copied; otherwise false with *why saying which
// setting the source misses (for the log). `stop` ends the packet scan early.
bool SourceFitsTarget(const VencOptions& o, const CopyTarget& target,
                      const std::function<bool()>& stop, std::string* why);

// The highest video bit rate (kbit/s) a constant-rate-factor step stands for at a picture
// size and rate: 0.08 bit per pixel at crf 23, half as much for every 6 steps up.
double CrfCeilingKbit(double crf, int width, int height, double fps);
// The same for x265's steps: its crf 28 stands where x264's 23 does, at half the bits.
double HevcCrfCeilingKbit(double crf, int width, int height, double fps);

}  // namespace venc
