#pragma once
// Interlaced pictures that no flag announces: television recordings re-muxed by tools that
// drop the field order, camcorder files flagged progressive. libavfilter's idet looks at the
// first pictures and counts those whose lines comb like two fields of different instants.
#include <functional>
#include <string>

#include "Libav.h"

namespace venc {

// What idet counted over the pictures it saw (its multi-frame detection, the steadier one).
struct FieldCounts {
    int topFirst = 0, bottomFirst = 0, progressive = 0, undetermined = 0;
};

// The field order the counts show: TT or BB when at least kMinDecided pictures were decided
// and most of them were interlaced, else AV_FIELD_PROGRESSIVE (AV_FIELD_UNKNOWN: too few).
AVFieldOrder FieldOrderOf(const FieldCounts& c);
constexpr int kMinDecided = 8;

// How many pictures from the start are looked at, by the encoder and by the copy check alike.
constexpr int kFieldCheckPictures = 50;

// Decodes up to `frames` pictures of the video stream `index` from the start of the file
// through idet. False (nothing counted) when the file cannot be read or `stop` asks.
bool CountFields(const std::string& path, int index, int frames, int threads,
                 const std::function<bool()>& stop, FieldCounts* counts);

}  // namespace venc
