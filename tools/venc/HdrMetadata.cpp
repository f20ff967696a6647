/*
 * Carries an HDR source's mastering display and light levels from input to output. ReadHdrMetadata
 * fills one HdrMetadata from the stream's side data and decodes a first picture only when either
 * half is still missing; TakeFrom filters what both sources offer. The filled struct then goes two
 * ways: as text for x265 or SVT-AV1, or copied onto an output stream by AttachHdrMetadata. The two
 * halves are independent, so each consumer checks hasMastering and hasLightLevel separately.
 */
#include "HdrMetadata.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "FirstPictures.h"
#include "InputSource.h"

namespace venc {

namespace {

// Primaries and luminance must both be present, because the encoder strings print them together in
// one value.
bool Valid(const AVMasteringDisplayMetadata& m) {
    return m.has_primaries && m.has_luminance && m.max_luminance.den > 0 &&
           m.white_point[0].den > 0;
}

// Fills only the halves still empty, so what the stream stated is not replaced by the picture's. A
// null pointer means the source has no such data.
void TakeFrom(const AVMasteringDisplayMetadata* md, const AVContentLightMetadata* cl,
              HdrMetadata* out) {
    if (md && !out->hasMastering && Valid(*md)) {
        out->mastering = *md;
        out->hasMastering = true;
    }
    // One non-zero level is enough: 1000 and 0 are taken, while 0 and 0 count as unstated and
    // leave the half open for the next source.
    if (cl && !out->hasLightLevel && (cl->MaxCLL > 0 || cl->MaxFALL > 0)) {
        out->lightLevel = *cl;
        out->hasLightLevel = true;
    }
}

// The first picture's side data: H.265 sources often state it in SEI messages only.
void ReadFirstPicture(const std::string& path, int index, int threads,
                      const std::function<bool()>& stop, HdrMetadata* out) {
    constexpr int64_t kMaxBytes = 8 << 20;
    DecodeFirstPictures(
        path, index, threads, stop, kMaxBytes, [out](AVFrame* frame, const AVStream*) {
            const AVFrameSideData* md =
                av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
            const AVFrameSideData* cl =
                av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
            // TakeFrom copies the structs by value, so nothing in `out` points into the frame's
            // buffers afterwards.
            TakeFrom(md ? reinterpret_cast<const AVMasteringDisplayMetadata*>(md->data) : nullptr,
                     cl ? reinterpret_cast<const AVContentLightMetadata*>(cl->data) : nullptr, out);
            return false;  // the first picture says it or nothing does
        });
}

// An integer count of `unit`s in a rational, rounded.
long long Units(AVRational r, double perUnit) {
    // Rounding absorbs the floating-point error of the division: 13250/50000 is 0.265, and times
    // 50000 gives 13250 even if the product falls just short of it.
    return r.den > 0 ? std::llround(av_q2d(r) * perUnit) : 0;
}

// A number in the C locale's form, whatever the user's.
std::string Plain(double v) {
    char buf[64];
    // snprintf follows the locale's decimal sign; a comma left in place would read as the
    // separator between two coordinates.
    snprintf(buf, sizeof buf, "%.6f", v);
    for (char* c = buf; *c; ++c)
        if (*c == ',')
            *c = '.';
    // no trailing zeros: "0.265000" -> "0.265", "1000.000000" -> "1000"
    std::string s = buf;
    // The point written by "%.6f" stops this loop, so zeros of the whole part survive; "0.000000"
    // ends as "0".
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

}  // namespace

HdrMetadata ReadHdrMetadata(const AVStream* st, const std::string& path, int index, int threads,
                            const std::function<bool()>& stop) {
    HdrMetadata m;
    if (st) {
        size_t size = 0;
        const uint8_t* md =
            av_stream_get_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
        // Side data shorter than the struct is treated as absent, since the cast would read past
        // its end. The check must come before the next call, which reuses `size`.
        const AVMasteringDisplayMetadata* mastering =
            md && size >= sizeof(AVMasteringDisplayMetadata)
                ? reinterpret_cast<const AVMasteringDisplayMetadata*>(md)
                : nullptr;
        const uint8_t* cl = av_stream_get_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
        const AVContentLightMetadata* light =
            cl && size >= sizeof(AVContentLightMetadata)
                ? reinterpret_cast<const AVContentLightMetadata*>(cl)
                : nullptr;
        TakeFrom(mastering, light, &m);
    }
    if (!m.hasMastering || !m.hasLightLevel)
        ReadFirstPicture(path, index, threads, stop, &m);
    return m;
}

std::string X265HdrParams(const HdrMetadata& m) {
    std::string s;
    if (m.hasMastering) {
        const AVMasteringDisplayMetadata& d = m.mastering;
        // Chromaticities count in steps of 1/50000 and luminances in 1/10000: x = 0.708 becomes
        // 35400, and 1000 cd/m2 becomes 10000000.
        auto xy = [&](const char* name, const AVRational* p) {
            return std::string(name) + "(" + std::to_string(Units(p[0], 50000)) + "," +
                   std::to_string(Units(p[1], 50000)) + ")";
        };
        // x265's order is green, blue, red; FFmpeg's red, green, blue
        s = "master-display=" + xy("G", d.display_primaries[1]) + xy("B", d.display_primaries[2]) +
            xy("R", d.display_primaries[0]) + xy("WP", d.white_point) + "L(" +
            std::to_string(Units(d.max_luminance, 10000)) + "," +
            std::to_string(Units(d.min_luminance, 10000)) + ")";
    }
    if (m.hasLightLevel)
        s += std::string(s.empty() ? "" : ":") + "max-cll=" + std::to_string(m.lightLevel.MaxCLL) +
             "," + std::to_string(m.lightLevel.MaxFALL);
    return s;
}

std::string SvtAv1HdrParams(const HdrMetadata& m) {
    std::string s;
    if (m.hasMastering) {
        const AVMasteringDisplayMetadata& d = m.mastering;
        // Values stay unscaled here: 35400/50000 is written as 0.708, where x265 gets 35400.
        auto xy = [&](const char* name, const AVRational* p) {
            return std::string(name) + "(" + Plain(av_q2d(p[0])) + "," + Plain(av_q2d(p[1])) + ")";
        };
        s = "mastering-display=" + xy("G", d.display_primaries[1]) +
            xy("B", d.display_primaries[2]) + xy("R", d.display_primaries[0]) +
            xy("WP", d.white_point) + "L(" + Plain(av_q2d(d.max_luminance)) + "," +
            Plain(av_q2d(d.min_luminance)) + ")";
    }
    if (m.hasLightLevel)
        s += std::string(s.empty() ? "" : ":") +
             "content-light=" + std::to_string(m.lightLevel.MaxCLL) + "," +
             std::to_string(m.lightLevel.MaxFALL);
    return s;
}

// Returns true without touching the stream when there is nothing to attach. False means an
// allocation failed, and the mastering data may already be on the stream by then.
bool AttachHdrMetadata(AVStream* st, const HdrMetadata& m) {
    if (m.hasMastering) {
        uint8_t* d = av_stream_new_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
                                             sizeof(AVMasteringDisplayMetadata));
        if (!d)
            return false;
        memcpy(d, &m.mastering, sizeof m.mastering);
    }
    if (m.hasLightLevel) {
        uint8_t* d = av_stream_new_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL,
                                             sizeof(AVContentLightMetadata));
        if (!d)
            return false;
        memcpy(d, &m.lightLevel, sizeof m.lightLevel);
    }
    return true;
}

}  // namespace venc
