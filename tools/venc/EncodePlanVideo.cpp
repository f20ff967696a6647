// The video plan: the encoder, frame rate and pixel format, the picture's shape in the
// frame, rate control and the encoder's structure.
#include "EncodePlan.h"
#include "EncodePlanSteps.h"

#include <algorithm>
#include <cmath>

#include "SourceFixups.h"

namespace venc {
namespace {

// --- picture sizes an encoder accepts -----------------------------------------------------

// The frame sizes H.263 knows (sub-QCIF to 16CIF); it takes no other.
constexpr int kH263Sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

struct SizeRule {
    int alignW = 1, alignH = 1;  // the size must be a multiple of these
    int minW = 1, minH = 1;
    int maxW = 8192, maxH = 8192;
    bool fixedH263 = false;
};

bool FixedH263(const AVCodec* codec) {
    return codec->id == AV_CODEC_ID_H263 && std::string(codec->name) != "h263p";
}

// What the encoder itself says about sizes is not in AVCodec; the chroma sampling of the
// pixel format and a few codecs' known rules give the first guess, and `attempt` > 0 (the
// encoder refused the guess) asks for coarser steps: 4, 8, 16 pixels.
SizeRule SizeRuleFor(const AVCodec* codec, AVPixelFormat pix, int attempt) {
    SizeRule r;
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pix)) {
        r.alignW = 1 << d->log2_chroma_w;
        r.alignH = 1 << d->log2_chroma_h;
    }
    const std::string name = codec->name;
    r.fixedH263 = FixedH263(codec);
    if (name == "h263p") {
        r.alignW = r.alignH = 4;
        r.maxW = 2048;
        r.maxH = 1152;
    }
    if (codec->id == AV_CODEC_ID_RV10 || codec->id == AV_CODEC_ID_RV20)
        r.alignW = r.alignH = 16;
    if (codec->id == AV_CODEC_ID_MPEG1VIDEO || codec->id == AV_CODEC_ID_MPEG2VIDEO)
        r.maxW = r.maxH = 4095;
    static const int kSteps[] = {1, 4, 8, 16};
    const int step = kSteps[std::min(attempt, 3)];
    r.alignW = std::max(r.alignW, step);
    r.alignH = std::max(r.alignH, step);
    r.minW = std::max(r.minW, r.alignW);
    r.minH = std::max(r.minH, r.alignH);
    r.maxW -= r.maxW % r.alignW;
    r.maxH -= r.maxH % r.alignH;
    return r;
}

int RoundToStep(double v, int step, int lo, int hi) {
    // nearest multiple, a tie going down (333 -> 332, as a crop of one line would)
    int n = int(std::ceil(v / step - 0.5)) * step;
    return std::clamp(n, lo, hi);
}

// The frame size the encoder gets for a wanted w x h: grown or shrunk as a whole (the shape
// stays) into the encoder's range, then each side to the nearest step. For H.263 the
// smallest of its sizes that holds the picture (the picture is then fitted in with borders).
void EncoderFrameSize(const SizeRule& r, int w, int h, int* ow, int* oh) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (r.fixedH263) {
        const auto& last = kH263Sizes[sizeof kH263Sizes / sizeof kH263Sizes[0] - 1];
        *ow = last[0];
        *oh = last[1];
        for (const auto& s : kH263Sizes) {
            if (s[0] >= w && s[1] >= h) {
                *ow = s[0];
                *oh = s[1];
                break;
            }
        }
        return;
    }
    double fw = w, fh = h;
    if (fw < r.minW || fh < r.minH) {
        double f = std::max(r.minW / fw, r.minH / fh);
        fw *= f;
        fh *= f;
    }
    if (fw > r.maxW || fh > r.maxH) {
        double f = std::min(r.maxW / fw, r.maxH / fh);
        fw *= f;
        fh *= f;
    }
    *ow = RoundToStep(fw, r.alignW, r.minW, r.maxW);
    *oh = RoundToStep(fh, r.alignH, r.minH, r.maxH);
}

// Decimal rates such as 23.976025 or 29.97 mean the NTSC family; snap them to the exact
// fractions that MPEG encoders and players expect.
AVRational SnapFrameRate(AVRational r) {
    static const AVRational standard[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                          {30, 1},       {50, 1}, {60000, 1001}, {60, 1},
                                          {15000, 1001}, {15, 1}, {12, 1},       {10, 1}};
    double v = av_q2d(r);
    for (const AVRational& s : standard)
        if (std::fabs(v - av_q2d(s)) < 0.005)
            return s;
    return av_d2q(v, 100000);
}

// --- video ----------------------------------------------------------------------------------

std::string VideoEncoderName(const VencOptions& o) {
    switch (o.videoMode) {
        case VencVideoMode::Xvid:
            return "libxvid";
        case VencVideoMode::X264:
            return "libx264";
        case VencVideoMode::X265:
            return "libx265";
        case VencVideoMode::Vp9:
            return "libvpx-vp9";
        case VencVideoMode::Av1:
            // SVT-AV1 is many times faster than libaom at a like picture; libaom only stands in
            return avcodec_find_encoder_by_name("libsvtav1") ? "libsvtav1" : "libaom-av1";
        default:
            return o.lavc.vcodec;
    }
}

// -ofps, else the source's; MPEG-1/2 only know their standard rates.
AVRational FrameRate(const VencOptions& o, const AVCodec* codec, AVRational source) {
    AVRational fps = o.ofps.Given() ? AVRational{o.ofps.num, o.ofps.den} : source;
    if (fps.num <= 0 || fps.den <= 0)
        fps = {25, 1};
    fps = SnapFrameRate(fps);
    // MPEG-1/2 encoders list some non-standard rates (15, 12, 10, 5 fps) that they then
    // refuse under normal compliance: only the standard rates count for them.
    static const AVRational kMpegRates[] = {{24000, 1001}, {24, 1}, {25, 1},
                                            {30000, 1001}, {30, 1}, {50, 1},
                                            {60000, 1001}, {60, 1}, {0, 0}};
    const AVRational* rates = codec->supported_framerates;
    if (codec->id == AV_CODEC_ID_MPEG1VIDEO || codec->id == AV_CODEC_ID_MPEG2VIDEO)
        rates = kMpegRates;
    if (!rates)
        return fps;
    for (const AVRational* r = rates; r->num; ++r)
        if (av_cmp_q(*r, fps) == 0)
            return fps;
    return rates[av_find_nearest_q_idx(fps, rates)];
}

// 4:2:0 wherever the encoder has it: players, devices and the H.264 profiles of the
// templates expect it, whatever the source's sampling.
AVPixelFormat PixelFormat(const AVCodec* codec, AVPixelFormat source) {
    bool has420 = !codec->pix_fmts;
    for (const AVPixelFormat* f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_YUV420P)
            has420 = true;
    if (has420)
        return AV_PIX_FMT_YUV420P;
    AVPixelFormat pix = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, source, 0, nullptr);
    return pix == AV_PIX_FMT_NONE ? codec->pix_fmts[0] : pix;
}

// Whether the output keeps a pixel aspect of its own: the modern containers and the MPEG-2
// program streams carry it to the player; AVI, FLV, 3GP, ASF, RealMedia and MPEG-1 go to old
// players that show every pixel square.
bool HoldsPixelAspect(const EncodePlan& p) {
    switch (p.container.form) {
        case MpegForm::Mpeg2:
        case MpegForm::Svcd:
        case MpegForm::Dvd:
            return true;
        case MpegForm::None:
            break;
        default:
            return false;
    }
    for (const char* m : {"matroska", "webm", "mp4", "mov", "mpegts"})
        if (p.container.muxer == m)
            return true;
    return false;
}

// A disc's frame shows 4:3 or 16:9: the chosen one, else the nearer to the source's (16:9
// from about 1.55 up); a VCD is always 4:3.
AVRational DiscAspect(MpegForm form, const VencRational& chosen, AVRational source) {
    if (form == MpegForm::Vcd)
        return {4, 3};
    if (chosen.Given())
        return std::fabs(chosen.Value() - 16.0 / 9) < std::fabs(chosen.Value() - 4.0 / 3)
                   ? AVRational{16, 9}
                   : AVRational{4, 3};
    return av_q2d(source) >= 1.55 ? AVRational{16, 9} : AVRational{4, 3};
}

// Even sides at most maxW x maxH whose ratio is nearest `ratio`, from the sides that rounding
// gave: in a small frame both sides rounded to even numbers can miss the shape by over 1 %
// (16:9 in 176x144 is 176x100, 1.76), and a couple of pixels less hits it (174x98, 1.776).
void NearestEvenSides(double ratio, int maxW, int maxH, int* w, int* h) {
    auto miss = [ratio](int cw, int ch) { return std::fabs(double(cw) / ch / ratio - 1); };
    if (miss(*w, *h) <= 0.005)
        return;
    const bool wide = double(*w) / maxW >= double(*h) / maxH;  // the side the limit holds
    int bestW = *w, bestH = *h;
    for (int step = 1; step <= 8; ++step) {
        int cw = wide ? *w - 2 * step : EvenAtLeast2((*h - 2 * step) * ratio);
        int ch = wide ? EvenAtLeast2((*w - 2 * step) / ratio) : *h - 2 * step;
        if (cw < 2 || ch < 2 || cw > maxW || ch > maxH)
            continue;
        if (miss(cw, ch) < miss(bestW, bestH) - 1e-9) {
            bestW = cw;
            bestH = ch;
        }
        if (miss(bestW, bestH) <= 0.002)
            break;
    }
    *w = bestW;
    *h = bestH;
}

// The one shape rule: from the source's upright size and pixel aspect and the choices (size,
// aspect, letter box, square pixels) to the picture, the frame and the frame's display aspect.
void ResolveGeometry(const VencOptions& o, const EncodePlan& p, const VideoParams& source,
                     VideoPlan& v) {
    const VideoParams up = Upright(source);
    v.sourceWidth = up.width;
    v.sourceHeight = up.height;
    v.sourceSar = up.sampleAspect;
    const AVRational sourceAspect = DisplayAspectOf(up.width, up.height, up.sampleAspect);
    const bool disc = IsDiscForm(p.container.form);
    v.displayAspect = o.lavc.aspect;
    v.squarePixels = !disc && (o.squarePixels || !HoldsPixelAspect(p));
    // 0:0 is the source's own size, as no scale at all
    v.scaled = o.vf.scaleWidth || o.vf.scaleHeight;
    PictureSize(o, source, &v.pictureWidth, &v.pictureHeight);
    const bool squareSource =
        up.sampleAspect.num <= 0 || av_cmp_q(up.sampleAspect, AVRational{1, 1}) == 0;
    if (!v.scaled && v.squarePixels && !squareSource && up.height > 0) {
        // the source's own size in square pixels: its height, and the width its shape needs
        const double aspect =
            v.displayAspect.Given() ? v.displayAspect.Value() : av_q2d(sourceAspect);
        v.pictureWidth = EvenAtLeast2(up.height * aspect);
        v.scaled = true;
    }
    v.pad = o.vf.expandWidth > 0;
    v.askedWidth = v.pad ? o.vf.expandWidth : v.pictureWidth;
    v.askedHeight = v.pad ? o.vf.expandHeight : v.pictureHeight;
    FitFrameInto(v, o.maxFrameWidth, o.maxFrameHeight);
    if (!v.limitNote.empty() && !(o.vf.scaleWidth > 0 && o.vf.scaleHeight > 0) && !v.pad)
        v.limitNote.clear();  // "Original" or a kept side: no size of the user's was changed
    v.boxed = FixedH263(v.encoder);
    // a disc's frame shows only 4:3 or 16:9: any other shape goes in with bars
    v.fitted = v.pad || v.boxed || disc;
    if (disc)
        v.frameAspect = DiscAspect(p.container.form, v.displayAspect, sourceAspect);
    else if (v.displayAspect.Given())
        av_reduce(&v.frameAspect.num, &v.frameAspect.den, v.displayAspect.num, v.displayAspect.den,
                  65535);
    else if (v.squarePixels || v.pad || v.boxed)
        v.frameAspect = {0, 1};  // the frame as it is, square pixels
    else
        v.frameAspect = sourceAspect;  // the frame filled, the shape kept by the pixel aspect
    v.frame = FrameForAttempt(v, 0);
}

// The stated ceilings, floor and buffer: the disc form's limits, overridden by the options.
// `given` is the bit rate the options ask for.
void ResolveRateLimits(const VencOptions& o, const OutputPlan& form, const VencX264Options* h26x,
                       int64_t given, VideoPlan& v) {
    auto givenOr = [](int64_t value) { return value > 0 ? value : int64_t(-1); };
    v.maxKbit = givenOr(form.maxKbit);
    v.minKbit = givenOr(form.minKbit);
    v.bufferBits = givenOr(form.bufferBits);
    if (given > 0 && form.constantRate)
        v.maxKbit = v.minKbit = given;
    if (o.lavc.rcMaxRate > 0)
        v.maxKbit = o.lavc.rcMaxRate;
    if (o.lavc.rcMinRate > 0)
        v.minKbit = o.lavc.rcMinRate;
    if (o.lavc.rcBufSize > 0)
        v.bufferBits = int64_t(o.lavc.rcBufSize) * 1000;
    else if (o.vbufSize > 0)
        v.bufferBits = int64_t(o.vbufSize) * 8 * 1024;
    v.bufferModel = o.lavc.rcMaxRate > 0 || o.lavc.rcBufSize > 0;
    if (h26x && h26x->vbvMaxrate > 0) {
        v.maxKbit = h26x->vbvMaxrate;
        // a ceiling needs a buffer: one second at the ceiling unless one is given, which
        // stays within the decoder buffer of the level that allows that ceiling
        if (v.bufferBits <= 0)
            v.bufferBits = v.maxKbit * 1000;
    }
    if (h26x && h26x->vbvBufsize > 0)
        v.bufferBits = int64_t(h26x->vbvBufsize) * 1000;
}

// Bit rate, constant quantiser or constant rate factor, and the limits around them.
void ResolveRateControl(const VencOptions& o, const OutputPlan& form, const VencX264Options* h26x,
                        VideoPlan& v) {
    // -lavcopts vbitrate also serves the other families when their own is not given
    int own = o.videoMode == VencVideoMode::Xvid  ? o.xvid.bitrate
              : o.videoMode == VencVideoMode::Vp9 ? o.vp9.bitrate
              : h26x                              ? h26x->bitrate
                                                  : -1;
    const int64_t given = own > 0 ? own : o.lavc.vbitrate;
    const int64_t bitrate = given > 0 ? given : form.videoKbit > 0 ? form.videoKbit : -1;
    const int qscale = o.videoMode == VencVideoMode::Xvid ? o.xvid.fixedQuant : o.lavc.vqscale;
    if (qscale > 0 && !v.ownRate)
        v.qscale = qscale;
    else if (bitrate > 0)
        v.kbit = bitrate;
    else if (!v.ownRate)
        v.kbit = 800;  // a sound default for the MPEG-4 class encoders
    ResolveRateLimits(o, form, h26x, given, v);
    // x264 and x265 without a bit rate encode at their crf (23 and 28 unless given)
    if (h26x && v.kbit <= 0 && v.qscale <= 0)
        v.crf = h26x->crf >= 0 ? h26x->crf : v.x265 ? 28 : 23;
}

// Settings the encoder takes by name, in the order they are set.
EncoderSettings NamedSettings(const VencOptions& o, const VideoPlan& v,
                              const VencX264Options* h26x) {
    EncoderSettings s;
    const std::string name = v.encoder->name;
    if (o.lavc.trell)
        s.push_back({"trellis", "1"});
    if (h26x) {
        if (h26x->crf >= 0)
            s.push_back({"crf", std::to_string(h26x->crf)});
        if (!h26x->preset.empty())
            s.push_back({"preset", h26x->preset});
        if (!h26x->profile.empty())
            s.push_back({"profile", h26x->profile});
        if (name == "libx264" && !h26x->level.empty())
            s.push_back({"level", h26x->level});
    }
    // x265 reads a level and its own log level only from its parameter list (one list: a
    // second setting would replace the first); its info lines would fill the tool log
    if (v.x265)
        s.push_back({"x265-params",
                     "log-level=error" +
                         (o.x265.level.empty() ? std::string() : ":level-idc=" + o.x265.level)});
    if ((name == "libsvtav1" || name == "libaom-av1") && o.av1.crf >= 0)
        s.push_back({"crf", std::to_string(o.av1.crf)});
    if (name == "libsvtav1" && o.av1.preset >= 0)
        s.push_back({"preset", std::to_string(o.av1.preset)});
    if (name == "libaom-av1") {
        // SVT's 0..13 onto libaom's 0..8 (cpu-used), slowest to fastest
        if (o.av1.preset >= 0)
            s.push_back({"cpu-used", std::to_string((o.av1.preset * 8 + 6) / 13)});
        s.push_back({"row-mt", "1"});
    }
    if (name == "libvpx-vp9") {
        if (o.vp9.crf >= 0)
            s.push_back({"crf", std::to_string(o.vp9.crf)});
        if (o.vp9.speed >= 0)
            s.push_back({"cpu-used", std::to_string(o.vp9.speed)});
        // rows of a tile in parallel: without it two cores encode VP9 one after the other
        s.push_back({"row-mt", "1"});
    }
    return s;
}

// GOP, B-frames and the finer encoder settings.
void ResolveStructure(const VencOptions& o, const OutputPlan& form, const VencX264Options* h26x,
                      VideoPlan& v) {
    int keyint = h26x                                ? h26x->keyint
                 : o.videoMode == VencVideoMode::Av1 ? o.av1.keyint
                 : o.videoMode == VencVideoMode::Vp9 ? o.vp9.keyint
                                                     : o.lavc.keyint;
    if (keyint > 0)
        v.gop = keyint;
    else if (form.gopBelow26Fps > 0)
        v.gop = av_q2d(v.fps) < 26 ? form.gopBelow26Fps : form.gopAbove26Fps;
    int bframes = o.videoMode == VencVideoMode::Xvid ? o.xvid.maxBFrames : o.lavc.maxBFrames;
    v.bFrames = bframes >= 0 ? bframes : form.bFrames;
    v.qmin = o.lavc.vqmin > 0 ? o.lavc.vqmin : -1;
    v.qmax = o.lavc.vqmax > 0 ? o.lavc.vqmax : -1;
    v.mbDecision = o.lavc.mbd;
    v.scanOffset = form.scanOffset;
    if (h26x) {
        v.profile = h26x->profile;
        v.level = h26x->level;
    }
    v.settings = NamedSettings(o, v, h26x);
    v.threads = o.lavc.threads;
}

}  // namespace

bool IsDiscForm(MpegForm f) {
    return f == MpegForm::Vcd || f == MpegForm::Svcd || f == MpegForm::Dvd;
}

int EvenAtLeast2(double v) {
    return std::max(2, int(std::lround(v / 2)) * 2);
}

// The frame shrunk as a whole into limitW x limitH (0: no limit), keeping its display aspect;
// never grown, even sides. The picture in it shrinks with it. Records the limit and a note.
void FitFrameInto(VideoPlan& v, int limitW, int limitH) {
    if (limitW <= 0 || limitH <= 0)
        return;
    v.limitWidth = v.limitWidth > 0 ? std::min(v.limitWidth, limitW) : limitW;
    v.limitHeight = v.limitHeight > 0 ? std::min(v.limitHeight, limitH) : limitH;
    if (v.askedWidth <= 0 || v.askedHeight <= 0 ||
        (v.askedWidth <= v.limitWidth && v.askedHeight <= v.limitHeight))
        return;
    // The shape is the frame's display aspect: with a pixel aspect of its own the frame's
    // coded sides shrink by one factor, which keeps it.
    const double f =
        std::min(double(v.limitWidth) / v.askedWidth, double(v.limitHeight) / v.askedHeight);
    const std::string before = std::to_string(v.askedWidth) + "x" + std::to_string(v.askedHeight);
    const double ratio = double(v.askedWidth) / v.askedHeight;
    const int maxW = v.limitWidth - v.limitWidth % 2, maxH = v.limitHeight - v.limitHeight % 2;
    v.askedWidth = std::min(maxW, EvenAtLeast2(v.askedWidth * f));
    v.askedHeight = std::min(maxH, EvenAtLeast2(v.askedHeight * f));
    if (!v.pad)
        NearestEvenSides(ratio, maxW, maxH, &v.askedWidth, &v.askedHeight);
    if (v.pad) {
        v.pictureWidth = std::min(v.askedWidth, EvenAtLeast2(v.pictureWidth * f));
        v.pictureHeight = std::min(v.askedHeight, EvenAtLeast2(v.pictureHeight * f));
    } else {
        v.pictureWidth = v.askedWidth;
        v.pictureHeight = v.askedHeight;
    }
    v.scaled = true;
    if (v.limitNote.empty())
        v.limitNote = before;
    v.limitNote = v.limitNote.substr(0, v.limitNote.find(' ')) + " -> " +
                  std::to_string(v.askedWidth) + "x" + std::to_string(v.askedHeight);
}

VideoPlan ResolveVideo(const VencOptions& o, const EncodePlan& p, const VideoParams& source) {
    VideoPlan v;
    std::string name = VideoEncoderName(o);
    if (name.empty())
        name = DefaultEncoder(p, AVMEDIA_TYPE_VIDEO);
    v.encoder = FindEncoder(name, AVMEDIA_TYPE_VIDEO);
    if (!v.encoder) {
        v.error = "no video encoder '" + name + "' in this FFmpeg";
        return v;
    }
    v.codec = v.encoder->id;
    const std::string codecName = v.encoder->name;
    const bool x264 = codecName == "libx264";
    v.x265 = codecName == "libx265";
    v.svtAv1 = codecName == "libsvtav1";
    v.ownRate =
        x264 || v.x265 || v.svtAv1 || codecName == "libaom-av1" || codecName == "libvpx-vp9";
    const VencX264Options* h26x = x264 ? &o.x264 : v.x265 ? &o.x265 : nullptr;
    v.fps = FrameRate(o, v.encoder, Upright(source).frameRate);
    if (o.maxFps.Given() && av_q2d(v.fps) > o.maxFps.Value() * 1.001) {
        // a device's highest rate: a faster source is slowed to it
        VencOptions slowed = o;
        slowed.ofps = o.maxFps;
        v.fps = FrameRate(slowed, v.encoder, Upright(source).frameRate);
    }
    v.pixFmt = PixelFormat(v.encoder, source.format);
    ResolveGeometry(o, p, source, v);
    ResolveRateControl(o, *p.form, h26x, v);
    ResolveStructure(o, *p.form, h26x, v);
    ApplyDeviceLimits(o, v);
    ResolveColour(p, source, v);
    v.fourcc = o.fourcc;
    return v;
}

// A DVD or SVCD is interlaced television: an interlaced source at the disc's own rate (25
// frames of 50 fields to PAL, 29.97 to NTSC) keeps its fields in the order found, where
// deinterlacing would throw half the motion away. Fields are sized each on its own.
void KeepFields(EncodePlan& p, const VideoParams& source) {
    VideoPlan& v = p.v;
    if (!v.error.empty() || v.codec != AV_CODEC_ID_MPEG2VIDEO || !IsInterlaced(source.fieldOrder) ||
        source.rotation != 0 ||
        (p.container.form != MpegForm::Dvd && p.container.form != MpegForm::Svcd))
        return;
    const double in = av_q2d(source.frameRate), out = av_q2d(v.fps);
    if (in <= 0 || std::fabs(in - out) > out * 0.001)
        return;
    const bool bottomFirst = source.fieldOrder == AV_FIELD_BB || source.fieldOrder == AV_FIELD_BT;
    v.fieldOrder = bottomFirst ? AV_FIELD_BB : AV_FIELD_TT;
    p.filters.deinterlace = false;
}

void PictureSize(const VencOptions& o, const VideoParams& source, int* w, int* h) {
    const VideoParams vp = Upright(source);
    *w = vp.width;
    *h = vp.height;
    if (!o.vf.scaleWidth && !o.vf.scaleHeight)
        return;
    const double sar = vp.sampleAspect.num > 0 ? av_q2d(vp.sampleAspect) : 1.0;
    const double dar = vp.width * sar / vp.height;
    int sw = o.vf.scaleWidth == 0 ? vp.width : o.vf.scaleWidth;
    int sh = o.vf.scaleHeight == 0 ? vp.height : o.vf.scaleHeight;
    if (sw == -3)
        sw = std::max(2, int(std::lround(sh * dar / 2.0) * 2));
    if (sh == -3)
        sh = std::max(2, int(std::lround(sw / dar / 2.0) * 2));
    *w = sw;
    *h = sh;
}

AVRational DisplayAspectOf(int width, int height, AVRational sar) {
    if (width <= 0 || height <= 0)
        return {0, 1};
    AVRational r{0, 1};
    const bool square = sar.num <= 0 || sar.den <= 0;
    av_reduce(&r.num, &r.den, int64_t(width) * (square ? 1 : sar.num),
              int64_t(height) * (square ? 1 : sar.den), 1 << 30);
    return r;
}

void PictureInFrame(const VideoPlan& v, const FrameGeometry& frame, const VideoParams& input,
                    int* w, int* h) {
    *w = frame.width;
    *h = frame.height;
    if (!v.fitted)
        return;
    const VideoParams up = Upright(input);
    const double in = av_q2d(DisplayAspectOf(up.width, up.height, up.sampleAspect));
    const double box = av_q2d(DisplayAspectOf(frame.width, frame.height, frame.sar));
    if (in <= 0 || box <= 0)
        return;
    if (in >= box)
        *h = std::min(frame.height, EvenAtLeast2(frame.height * box / in));
    else
        *w = std::min(frame.width, EvenAtLeast2(frame.width * in / box));
}

FrameGeometry FrameForAttempt(const VideoPlan& v, int attempt) {
    FrameGeometry f;
    EncoderFrameSize(SizeRuleFor(v.encoder, v.pixFmt, attempt), v.askedWidth, v.askedHeight,
                     &f.width, &f.height);
    // the pixel aspect that makes the frame show its display aspect; square without one
    if (v.frameAspect.num > 0 && f.width > 0 && f.height > 0)
        av_reduce(&f.sar.num, &f.sar.den, int64_t(v.frameAspect.num) * f.height,
                  int64_t(v.frameAspect.den) * f.width, 65535);
    return f;
}

}  // namespace venc
