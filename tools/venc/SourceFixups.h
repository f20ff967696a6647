#pragma once
// What today's sources need before the size and rate steps: fields woven into one frame
// (television, DVD, camcorder recordings) made into whole pictures, and a phone's turned
// picture (a display matrix on the stream) stood upright. The output is always progressive
// and carries no turn of its own.
#include <string>
#include <utility>
#include <vector>

#include "InputSource.h"

namespace venc {

// Degrees the stream's picture must be turned clockwise to be seen upright: 0, 90, 180 or
// 270, from its display matrix (a mirrored matrix counts by its turn alone).
int StreamRotation(const AVStream* st);

// Writes that turn onto an output stream (a display matrix; nothing for none): a copied
// picture keeps what stands it upright, or it plays on its side. False when out of memory.
bool SetStreamRotation(AVStream* st, int clockwise);

// True for the field orders that mean interlaced material.
bool IsInterlaced(AVFieldOrder order);

// The picture as the viewer sees it: width and height (and the pixel aspect) swapped for a
// quarter turn; its rotation is then 0.
VideoParams Upright(const VideoParams& vp);

// libavfilter steps, each a filter name and its options in order.
using FilterStep = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;

// bwdif, one picture per frame, for a source flagged interlaced; none when `enabled` is off.
std::vector<FilterStep> DeinterlaceSteps(const VideoParams& vp, bool enabled);
// transpose or a half turn for a turned source.
std::vector<FilterStep> RotationSteps(const VideoParams& vp);

}  // namespace venc
