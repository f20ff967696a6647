#pragma once
// Whether a source can go into the new file by stream copy instead of being encoded: every
// stream it would write already meets the encode plan (EncodePlan.h), so copying changes
// neither the picture nor the sound nor the size the user chose. Asked only with -copyfit.
#include <functional>
#include <string>

#include "EncodePlan.h"
#include "VencOptions.h"

namespace venc {

// True when the single input of `o` may be copied into `target`; otherwise false with *why
// saying which setting the source misses (for the log). `stop` ends the packet scan early.
bool SourceFitsTarget(const VencOptions& o, const OutputContainer& target,
                      const std::function<bool()>& stop, std::string* why);

// A source's video stream as the check compares it.
struct SourceVideo {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = FF_PROFILE_UNKNOWN;
    int level = 0;  // as libavcodec keeps it: H.264 ten times, HEVC thirty times the number
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    AVRational sar{0, 1};   // 0/1: not known (square)
    AVRational rate{0, 1};  // 0/1: not known
    bool rateVaries = false;
    AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;
    int rotation = 0;
};

struct SourceAudio {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = FF_PROFILE_UNKNOWN;
    int sampleRate = 0;
    int channels = 0;
};

// What the source's video misses of the plan (`plan.video` must be resolved); empty when it
// has all of it. The bit rate is held against VideoBudgetKbit by the packet scan.
std::string VideoMisfit(const VencOptions& o, const EncodePlan& plan, const SourceVideo& s);
// The same for the sound (`plan.audio` resolved); its budget is plan.a.kbit.
std::string AudioMisfit(const VencOptions& o, const EncodePlan& plan, const SourceAudio& s);

// The highest video bit rate (kbit/s) a copied source may have: the plan's bit rate, or what
// its constant rate factor stands for at its picture size and frame rate, never above its
// ceiling; -1 when the plan has neither (VideoMisfit refuses such a plan).
double VideoBudgetKbit(const EncodePlan& plan);

// The highest video bit rate (kbit/s) a constant-rate-factor step stands for at a picture
// size and rate: 0.08 bit per pixel at crf 23, half as much for every 6 steps up.
double CrfCeilingKbit(double crf, int width, int height, double fps);
// The same for x265's steps: its crf 28 stands where x264's 23 does, at half the bits.
double HevcCrfCeilingKbit(double crf, int width, int height, double fps);

}  // namespace venc
