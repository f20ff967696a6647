#pragma once
// The steps the encode plan is resolved by that more than one of its files takes: each
// file of EncodePlan*.cpp holds one plan (video, levels, colour, audio, size target).
#include <string>

#include "EncodePlan.h"

namespace venc {

// The encoder by a codec's or an encoder's name, of the stream's kind; null when there is none.
const AVCodec* FindEncoder(const std::string& name, AVMediaType type);
// The encoder a stream gets when the options name none: the disc form's, else the
// container's own.
std::string DefaultEncoder(const EncodePlan& p, AVMediaType type);

bool IsDiscForm(MpegForm f);
int EvenAtLeast2(double v);
// The frame shrunk as a whole into limitW x limitH (0: no limit), keeping its display aspect.
void FitFrameInto(VideoPlan& v, int limitW, int limitH);

VideoPlan ResolveVideo(const VencOptions& o, const EncodePlan& p, const VideoParams& source);
// An interlaced source at a DVD's or SVCD's own rate keeps its fields.
void KeepFields(EncodePlan& p, const VideoParams& source);
// The device's limits (-maxframe, -maxfps, -maxkbit, -maxlevel) on rate, level and frame.
void ApplyDeviceLimits(const VencOptions& o, VideoPlan& v);
// The output's colour: HDR kept where the encoder takes it, else SDR converted to.
void ResolveColour(const EncodePlan& p, const VideoParams& source, VideoPlan& v);

AudioPlan ResolveAudio(const VencOptions& o, const EncodePlan& p, const InputFacts& facts);

}  // namespace venc
