#pragma once
// The first pictures of one video stream of a file, decoded from its start on a reader of
// their own (the conversion's input is not moved): for the checks that look at a source's
// opening pictures before the conversion (the field check, the HDR light levels).
#include <cstdint>
#include <functional>
#include <string>

#include "Libav.h"

namespace venc {

// Opens path, decodes stream `index` from the start and hands each picture to `take` (with
// the stream) until take returns false, the stream ends, more than maxBytes of its packets
// were read without that, or `stop` asks. False when the file or its decoder cannot be
// opened, or `stop` asked; true otherwise.
bool DecodeFirstPictures(const std::string& path, int index, int threads,
                         const std::function<bool()>& stop, int64_t maxBytes,
                         const std::function<bool(AVFrame*, const AVStream*)>& take);

}  // namespace venc
