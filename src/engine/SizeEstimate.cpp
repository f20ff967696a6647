// The size estimate: what a profile asks of the encoder, and the table of what the encoders
// were measured to spend.
#include "engine/SizeEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/AppSettings.h"
#include "engine/EngineText.h"
#include "engine/ProfileTemplate.h"
#include "profiles/DeviceLimits.h"
#include "profiles/Profile.h"

using engine_text::Contains;
using engine_text::Lower;
using engine_text::ReplaceAll;

namespace size_estimate {

namespace {

// ---- The table ---------------------------------------------------------------------------
// Measured with bench/size/size_estimate.py on the busy reference clips (a moving fractal with
// noise on every frame, 20 s, at 320x240, 640x480 and 1280x720; docs/size-estimate.md): the
// video stream's bytes summed over its packets, per pixel and frame of the picture made.
// Columns are the size classes: small, standard, 720p; larger pictures take the 720p column.

// Constant-quality steps: bits per pixel and frame at each crf (x264, x265, VP9, AV1) or fixed
// quantiser (MPEG-4) the shipped profiles use. The default steps (the first) were measured in
// every column; the other steps at 640x480 (8 s clips, scaled by the first step's 20 s figure)
// and carried to the other columns by the first step's proportions between them. MPEG-4 at a
// fixed quantiser came out the same at every step of its profile (2, 3, 5 and 8): one row.
struct QualityRow {
    Codec codec;
    int quality;
    double bpp[3];
};
constexpr QualityRow kQuality[] = {
    {Codec::H264, 18, {1.49, 1.51, 1.51}},    {Codec::H264, 20, {0.966, 0.978, 0.978}},
    {Codec::H264, 23, {0.333, 0.337, 0.337}}, {Codec::H264, 26, {0.155, 0.157, 0.157}},
    {Codec::H265, 20, {0.890, 0.810, 0.740}}, {Codec::H265, 23, {0.397, 0.361, 0.330}},
    {Codec::H265, 26, {0.185, 0.168, 0.154}}, {Codec::H265, 30, {0.080, 0.073, 0.067}},
    {Codec::Vp9, 24, {1.37, 0.920, 0.890}},   {Codec::Vp9, 31, {0.727, 0.488, 0.472}},
    {Codec::Vp9, 36, {0.519, 0.348, 0.337}},  {Codec::Vp9, 42, {0.310, 0.208, 0.201}},
    {Codec::Av1, 24, {0.660, 0.590, 0.510}},  {Codec::Av1, 30, {0.343, 0.307, 0.265}},
    {Codec::Av1, 35, {0.226, 0.202, 0.175}},  {Codec::Av1, 42, {0.114, 0.102, 0.088}},
    {Codec::Mpeg4, 2, {3.70, 3.36, 3.26}},
};

// Bit-rate encodes: the result over the asked rate, and the least bits per pixel and frame the
// encoder spends at its coarsest quantiser whatever rate it is asked.
struct RateRow {
    Codec codec;
    double factor;
    double floorBpp[3];
};
constexpr RateRow kRate[] = {
    {Codec::Mpeg1, 1.00, {0.0, 0.0, 0.0}},     {Codec::Mpeg2, 1.00, {0.0, 0.0, 0.0}},
    {Codec::Mpeg4, 1.03, {0.22, 0.06, 0.053}}, {Codec::H263, 1.03, {0.22, 0.06, 0.053}},
    {Codec::MsMpeg4, 1.03, {0.0, 0.0, 0.07}},  {Codec::Wmv, 1.04, {0.0, 0.0, 0.0}},
    {Codec::Flv, 1.05, {0.0, 0.0, 0.06}},      {Codec::H264, 1.02, {0.0, 0.0, 0.0}},
    {Codec::H265, 1.02, {0.0, 0.0, 0.0}},      {Codec::Vp8, 1.02, {0.0, 0.0, 0.0}},
    {Codec::Vp9, 1.0, {0.0, 0.0, 0.0}},        {Codec::Av1, 1.0, {0.0, 0.0, 0.0}},
};

// ---- Reading the profile ------------------------------------------------------------------

Codec CodecNamed(const std::string& text) {
    const std::string n = Lower(text);
    struct Name {
        const char* name;
        Codec codec;
    };
    static constexpr Name kNames[] = {
        {"mpeg1video", Codec::Mpeg1}, {"mpeg-1", Codec::Mpeg1},   {"mpeg1", Codec::Mpeg1},
        {"mpeg2video", Codec::Mpeg2}, {"mpeg-2", Codec::Mpeg2},   {"mpeg2", Codec::Mpeg2},
        {"mpeg4", Codec::Mpeg4},      {"mpeg-4", Codec::Mpeg4},   {"xvid", Codec::Mpeg4},
        {"divx", Codec::Mpeg4},       {"h263", Codec::H263},      {"msmpeg4", Codec::MsMpeg4},
        {"wmv1", Codec::Wmv},         {"wmv2", Codec::Wmv},       {"wmv8", Codec::Wmv},
        {"flv", Codec::Flv},          {"libx264", Codec::H264},   {"x264", Codec::H264},
        {"h264", Codec::H264},        {"h.264", Codec::H264},     {"libx265", Codec::H265},
        {"x265", Codec::H265},        {"h265", Codec::H265},      {"h.265", Codec::H265},
        {"hevc", Codec::H265},        {"libvpx-vp9", Codec::Vp9}, {"vp9", Codec::Vp9},
        {"libvpx", Codec::Vp8},       {"vp8", Codec::Vp8},        {"av1", Codec::Av1},
        {"libsvtav1", Codec::Av1},    {"libaom-av1", Codec::Av1},
    };
    for (const Name& row : kNames)
        if (n == row.name)
            return row.codec;
    return Codec::None;
}

// The word after `key` in the command, up to the next ':', ' ' or ','.
std::string ValueAfter(const std::string& command, const char* key) {
    const size_t at = command.find(key);
    if (at == std::string::npos)
        return "";
    const size_t start = at + std::char_traits<char>::length(key);
    const size_t end = command.find_first_of(": ,", start);
    return command.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int Even(double v) {
    const int n = static_cast<int>(v);
    return std::max(2, n - n % 2);
}

}  // namespace

Encode EncodeOf(const CProfile& profile, const CProfileChoice& choice) {
    Encode e;
    // The command with the choice's codec put in, as the command builder puts it.
    const std::string command =
        ReplaceAll(command_builder::TemplateOf(profile, choice), "__video_codec__",
                   Lower(profile.video_codec.At(choice.video_codec)));
    // The "Fit to size" entry fills the template as the first step.
    const int step =
        choice.video_quality >= profile.video_quality.Count() ? 0 : choice.video_quality;
    if (Contains(command, "__audio_bitrate__"))
        e.audioKbit = profile.audio_bitrate.At(choice.audio_quality);
    if (const DeviceLimits* limits = DeviceLimitsFor(profile.ShortName()))
        e.deviceKbit = limits->maxKbit;
    e.audioOnly = profile.flag_onlyaudio != 0 || Contains(command, "-novideo");
    if (e.audioOnly)
        return e;
    const std::string ovc = ValueAfter(command, "-ovc ");
    if (ovc.rfind("copy", 0) == 0) {  // "-ovc copy__output_format__" too
        e.control = Control::Copy;
        return e;
    }
    e.codec = CodecNamed(ovc == "lavc" ? ValueAfter(command, "vcodec=") : ovc);
    const int stepKbit = profile.video_bitrate.At(step);
    if (Contains(command, "crf=__vqscale__") || Contains(command, "vqscale=__vqscale__")) {
        e.control = Control::Quality;
        e.quality = profile.video_qscale.At(step);
        // The step's rate is the encoder's ceiling where the command passes it as one.
        if (Contains(command, "vbv_maxrate=__video_bitrate__") ||
            (e.codec == Codec::Vp9 && Contains(command, "bitrate=__video_bitrate__")))
            e.videoKbit = stepKbit;
    } else if (Contains(command, "format=xvcd") && !ValueAfter(command, "vrc_maxrate=").empty()) {
        // The VCD form is a constant rate, its ceiling, whatever the step says.
        e.control = Control::ConstantRate;
        e.videoKbit = std::atoi(ValueAfter(command, "vrc_maxrate=").c_str());
    } else if (Contains(command, "__video_bitrate__")) {
        e.control = Control::BitRate;
        e.videoKbit = stepKbit;
    }
    return e;
}

Picture OutputPicture(const CProfile& profile, const CProfileChoice& choice,
                      const Picture& source) {
    Picture p = source;
    // A disc profile's PAL command has its size and rate written in; the list's second entry.
    const bool pal = profile.IsDisc() && choice.video_tvtype != 0;
    const int sizeIndex = pal ? 1 : choice.video_size;
    int w = profile.video_width.At(sizeIndex);
    int h = profile.video_height.At(sizeIndex);
    if (w == 1 || h == 1) {
        w = choice.custom_width;
        h = choice.custom_height;
    }
    if (w > 1 && h > 1) {
        p.width = w;
        p.height = h;
    }
    const std::string frame =
        profile.video_frame.At(profile.IsDisc() ? choice.video_tvtype : choice.video_frame);
    const double fps = engine_text::ParseDoubleC(frame.c_str());
    if (fps >= 0.1)
        p.fps = fps;
    // A device's frame: fitted inside, the shape kept, never enlarged.
    if (const DeviceLimits* limits = DeviceLimitsFor(profile.ShortName())) {
        if (p.width > 0 && p.height > 0 &&
            (p.width > limits->maxWidth || p.height > limits->maxHeight)) {
            const double scale = std::min(static_cast<double>(limits->maxWidth) / p.width,
                                          static_cast<double>(limits->maxHeight) / p.height);
            p.width = Even(p.width * scale);
            p.height = Even(p.height * scale);
        }
        if (limits->maxFps > 0 && p.fps > limits->maxFps)
            p.fps = limits->maxFps;
    }
    return p;
}

SizeClass SizeClassOf(int width, int height) {
    const long long pixels = static_cast<long long>(width) * height;
    if (pixels <= 110000)  // 320x240, 426x240, 352x288
        return kSmall;
    if (pixels <= 450000)  // 640x480, 720x576, 854x480
        return kStandard;
    if (pixels <= 1000000)  // 1280x720
        return kHigh;
    return kFull;
}

double QualityBitsPerPixel(Codec codec, int quality, SizeClass size) {
    const int column = std::min<int>(size, kHigh);
    const QualityRow* below = nullptr;  // the nearest measured step at or under the quality
    const QualityRow* above = nullptr;
    for (const QualityRow& row : kQuality) {
        if (row.codec != codec)
            continue;
        if (row.quality <= quality && (!below || row.quality > below->quality))
            below = &row;
        if (row.quality >= quality && (!above || row.quality < above->quality))
            above = &row;
    }
    if (!below && !above)
        return -1;
    if (!below || !above || below == above)
        return (below ? below : above)->bpp[column];
    const double t = static_cast<double>(quality - below->quality) /
                     static_cast<double>(above->quality - below->quality);
    return std::exp(std::log(below->bpp[column]) * (1 - t) + std::log(above->bpp[column]) * t);
}

double FloorBitsPerPixel(Codec codec, SizeClass size) {
    for (const RateRow& row : kRate)
        if (row.codec == codec)
            return row.floorBpp[std::min<int>(size, kHigh)];
    return 0;
}

double RateFactor(Codec codec) {
    for (const RateRow& row : kRate)
        if (row.codec == codec)
            return row.factor;
    return 1.0;
}

int64_t Predict(const Encode& e, const Picture& picture, double seconds) {
    if (seconds <= 0)
        return -1;
    double audioBits = e.audioKbit > 0 ? e.audioKbit * 1000.0 : 0;
    double videoBits = 0;  // per second
    if (e.audioOnly) {
        if (audioBits <= 0)
            return -1;
    } else {
        const double pixels =
            picture.width > 0 && picture.height > 0 && picture.fps > 0
                ? static_cast<double>(picture.width) * picture.height * picture.fps
                : 0;
        const SizeClass size = SizeClassOf(picture.width, picture.height);
        switch (e.control) {
            case Control::BitRate: {
                if (e.videoKbit <= 0)
                    return -1;
                int kbit = e.videoKbit;
                if (e.deviceKbit > 0)
                    kbit = std::min(kbit, e.deviceKbit);
                videoBits = std::max(kbit * 1000.0 * RateFactor(e.codec),
                                     FloorBitsPerPixel(e.codec, size) * pixels);
                break;
            }
            case Control::ConstantRate:
                videoBits = e.videoKbit * 1000.0;
                break;
            case Control::Quality: {
                const double bpp = QualityBitsPerPixel(e.codec, e.quality, size);
                if (bpp < 0 || pixels <= 0)
                    return -1;
                videoBits = bpp * pixels;
                if (e.videoKbit > 0)
                    videoBits = std::min(videoBits, e.videoKbit * 1000.0);
                if (e.deviceKbit > 0)
                    videoBits = std::min(videoBits, e.deviceKbit * 1000.0);
                break;
            }
            case Control::None:
            case Control::Copy:
                return -1;
        }
        if (videoBits <= 0)
            return -1;
    }
    return static_cast<int64_t>((videoBits + audioBits) / 8 * seconds + 0.5);
}

long long SizeTarget(const CProfile& profile, const CProfileChoice& choice, long long batchLimit,
                     long long discTitleBytes) {
    if (profile.IsDiscImage())
        return discTitleBytes > 0 ? discTitleBytes : 0;
    if (profile.IsDisc() || profile.IsOriginal())
        return 0;
    const bool fitSize = profile.TakesSizeTarget() &&
                         choice.video_quality == profile.FitSizeEntry() && choice.fit_size_mb > 0;
    long long target = fitSize ? choice.fit_size_mb * 1000000LL : 0;
    if (batchLimit > 0 && (target == 0 || batchLimit < target))
        target = batchLimit;
    return target;
}

int64_t PredictedBytes(const CProfile& profile, const CProfileChoice& choice, const Picture& source,
                       double seconds, long long targetBytes) {
    const Encode e = EncodeOf(profile, choice);
    const int64_t estimate = Predict(e, OutputPicture(profile, choice, source), seconds);
    if (targetBytes <= 0 || seconds <= 0 || e.control == Control::Copy)
        return estimate;
    // The encoder lowers the rate to meet a target under the estimate; one above it may go
    // unfilled by a picture that needs less: the smaller of the two. A device's ceiling holds
    // the picture's rate at 90 % of it whatever the target allows.
    int64_t bytes = estimate >= 0 ? std::min<int64_t>(estimate, targetBytes) : targetBytes;
    if (e.deviceKbit > 0 && !e.audioOnly) {
        const double ceiling = (e.deviceKbit * 0.9 + e.audioKbit) * 1000.0 / 8 * seconds;
        bytes = std::min<int64_t>(bytes, static_cast<int64_t>(ceiling + 0.5));
    }
    return bytes;
}

}  // namespace size_estimate
