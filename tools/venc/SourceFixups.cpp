#include "SourceFixups.h"

#include <cmath>

extern "C" {
#include <libavutil/display.h>
}

namespace venc {

int StreamRotation(const AVStream* st) {
    if (!st)
        return 0;
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    // av_display_rotation_get counts counter-clockwise
    double theta = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(theta))
        return 0;
    theta = std::fmod(theta, 360.0);
    if (theta < 0)
        theta += 360;
    int quarter = int(std::lround(theta / 90)) % 4;
    return quarter * 90;
}

bool SetStreamRotation(AVStream* st, int clockwise) {
    if (clockwise % 360 == 0)
        return true;
    auto* matrix = reinterpret_cast<int32_t*>(
        av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (!matrix)
        return false;
    av_display_rotation_set(matrix, clockwise);  // set counts clockwise, get the other way
    return true;
}

bool IsInterlaced(AVFieldOrder order) {
    return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB ||
           order == AV_FIELD_BT;
}

VideoParams Upright(const VideoParams& vp) {
    VideoParams up = vp;
    up.rotation = 0;
    if (vp.rotation == 90 || vp.rotation == 270) {
        up.width = vp.height;
        up.height = vp.width;
        if (vp.sampleAspect.num > 0 && vp.sampleAspect.den > 0)
            up.sampleAspect = AVRational{vp.sampleAspect.den, vp.sampleAspect.num};
    }
    return up;
}

std::vector<FilterStep> DeinterlaceSteps(const VideoParams& vp, bool enabled) {
    if (!enabled || !IsInterlaced(vp.fieldOrder))
        return {};
    // The decoder's frames tell their first field; frames without the flag (the stream alone
    // is flagged) are taken as top first unless the stream says bottom first. The mixed
    // orders are read as encoders write them: TB for top first, BT for bottom first.
    const bool bottomFirst = vp.fieldOrder == AV_FIELD_BB || vp.fieldOrder == AV_FIELD_BT;
    return {{"bwdif",
             {{"mode", "send_frame"}, {"parity", bottomFirst ? "bff" : "auto"}, {"deint", "all"}}}};
}

std::vector<FilterStep> RotationSteps(const VideoParams& vp) {
    switch (vp.rotation) {
        case 90:
            return {{"transpose", {{"dir", "clock"}}}};
        case 180:
            return {{"hflip", {}}, {"vflip", {}}};
        case 270:
            return {{"transpose", {{"dir", "cclock"}}}};
        default:
            return {};
    }
}

}  // namespace venc
