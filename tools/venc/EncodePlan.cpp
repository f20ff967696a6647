#include "EncodePlan.h"
#include "Failure.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "SourceFixups.h"

namespace venc {
namespace {

// The muxers of the ISO/QuickTime family: they can move their index to the front.
bool IsMovFamily(const std::string& muxer) {
    for (const char* m : {"mp4", "mov", "ipod", "psp", "3gp", "3g2"})
        if (muxer == m)
            return true;
    return false;
}

// The muxer that an -of/-lavfopts choice names.
const char* LavfMuxer(const std::string& format) {
    static const std::pair<const char*, const char*> table[] = {
        {"mp4", "mp4"},           {"mov", "mov"},      {"3gp", "3gp"},   {"3g2", "3g2"},
        {"asf", "asf"},           {"wmv", "asf"},      {"flv", "flv"},   {"rm", "rm"},
        {"matroska", "matroska"}, {"mkv", "matroska"}, {"webm", "webm"}, {"ipod", "ipod"},
        {"psp", "psp"},           {"mp3", "mp3"},      {"avi", "avi"},   {"mpegts", "mpegts"},
        {"ogg", "ogg"},
    };
    for (const auto& e : table)
        if (format == e.first)
            return e.second;
    return nullptr;
}

const AVCodec* FindEncoder(const std::string& name, AVMediaType type) {
    // libavcodec's own Opus encoder is experimental; the codec's name means libopus here
    if (name == "opus")
        if (const AVCodec* lib = avcodec_find_encoder_by_name("libopus"))
            return lib;
    const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
    if (c && c->type == type)
        return c;
    const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str());
    if (d && d->type == type)
        return avcodec_find_encoder(d->id);
    if (name == "mp3")
        return avcodec_find_encoder(AV_CODEC_ID_MP3);
    return nullptr;
}

// The encoder a stream gets when the options name none: the disc form's, else the
// container's own.
std::string DefaultEncoder(const EncodePlan& p, AVMediaType type) {
    if (p.container.form != MpegForm::None)
        return type == AVMEDIA_TYPE_VIDEO ? p.form->videoCodec : p.form->audioCodec;
    const AVOutputFormat* of = av_guess_format(p.container.muxer.c_str(), nullptr, nullptr);
    const AVCodec* c = nullptr;
    if (of)
        c = avcodec_find_encoder(type == AVMEDIA_TYPE_VIDEO ? of->video_codec : of->audio_codec);
    return c ? c->name : type == AVMEDIA_TYPE_VIDEO ? "mpeg4" : "mp2";
}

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

bool IsDiscForm(MpegForm f) {
    return f == MpegForm::Vcd || f == MpegForm::Svcd || f == MpegForm::Dvd;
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

int EvenAtLeast2(double v) {
    return std::max(2, int(std::lround(v / 2)) * 2);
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

// --- device limits: codec levels ------------------------------------------------------------

// One level's limits: frame size and rate in macroblocks, the bit rate (kbit/s) and the
// decoder buffer (kbit). H.264: the level table of ISO/IEC 14496-10 (Table A-1; the bit-rate
// and buffer columns are for Baseline, Main and Extended, High has 1.25 times them).
// MPEG-4 Part 2: the Simple and Advanced Simple profile@level limits of ISO/IEC 14496-2
// (Annex N), `code` being the profile_and_level_indication.
struct CodecLevel {
    const char* name;
    int code;
    int64_t frameMbs, mbPerSecond, kbit, bufferKbit;
};

constexpr CodecLevel kH264Levels[] = {
    {"1", 10, 99, 1485, 64, 175},
    {"1b", 9, 99, 1485, 128, 350},
    {"1.1", 11, 396, 3000, 192, 500},
    {"1.2", 12, 396, 6000, 384, 1000},
    {"1.3", 13, 396, 11880, 768, 2000},
    {"2", 20, 396, 11880, 2000, 2000},
    {"2.1", 21, 792, 19800, 4000, 4000},
    {"2.2", 22, 1620, 20250, 4000, 4000},
    {"3", 30, 1620, 40500, 10000, 10000},
    {"3.1", 31, 3600, 108000, 14000, 14000},
    {"3.2", 32, 5120, 216000, 20000, 20000},
    {"4", 40, 8192, 245760, 20000, 25000},
    {"4.1", 41, 8192, 245760, 50000, 62500},
    {"4.2", 42, 8704, 522240, 50000, 62500},
    {"5", 50, 22080, 589824, 135000, 135000},
    {"5.1", 51, 36864, 983040, 240000, 240000},
    {"5.2", 52, 36864, 2073600, 240000, 240000},
    {"6", 60, 139264, 4177920, 240000, 240000},
    {"6.1", 61, 139264, 8355840, 480000, 480000},
    {"6.2", 62, 139264, 16711680, 800000, 800000},
};

// Simple profile, lowest first (level 0 has level 1's limits and is never chosen).
constexpr CodecLevel kMpeg4SimpleLevels[] = {
    {"1", 0x01, 99, 1485, 64, 160},         {"0b", 0x09, 99, 1485, 128, 320},
    {"2", 0x02, 396, 5940, 128, 640},       {"3", 0x03, 396, 11880, 384, 640},
    {"4a", 0x04, 1200, 36000, 4000, 1280},  {"5", 0x05, 1620, 40500, 8000, 1792},
    {"6", 0x06, 3600, 108000, 12000, 3968},
};

// Advanced Simple profile, lowest first.
constexpr CodecLevel kMpeg4AdvancedLevels[] = {
    {"1", 0xF1, 99, 2970, 128, 160},     {"2", 0xF2, 396, 5940, 384, 640},
    {"3", 0xF3, 396, 11880, 768, 640},   {"3b", 0xF7, 396, 11880, 1500, 1040},
    {"4", 0xF4, 792, 23760, 3000, 1280}, {"5", 0xF5, 1620, 48600, 8000, 1792},
};

// H.265 Main and Main 10, main tier (ITU-T H.265 Table A.8): the picture and sample-rate
// limits in luma samples divided by 256, so that they read as 16x16 blocks like the others.
constexpr CodecLevel kHevcLevels[] = {
    {"1", 30, 144, 2160, 128, 350},
    {"2", 60, 480, 14400, 1500, 1500},
    {"2.1", 63, 960, 28800, 3000, 3000},
    {"3", 90, 2160, 64800, 6000, 6000},
    {"3.1", 93, 3840, 129600, 10000, 10000},
    {"4", 120, 8704, 261120, 12000, 12000},
    {"4.1", 123, 8704, 522240, 20000, 20000},
    {"5", 150, 34816, 1044480, 25000, 25000},
    {"5.1", 153, 34816, 2088960, 40000, 40000},
    {"5.2", 156, 34816, 4177920, 60000, 60000},
    {"6", 180, 139264, 4177920, 60000, 60000},
    {"6.1", 183, 139264, 8355840, 120000, 120000},
    {"6.2", 186, 139264, 16711680, 240000, 240000},
};

struct LevelLadder {
    const CodecLevel* begin = nullptr;
    int count = 0;
    double rateFactor = 1;  // H.264 High: 1.25
};

LevelLadder LadderFor(AVCodecID codec, bool advanced, bool high) {
    if (codec == AV_CODEC_ID_H264)
        return {kH264Levels, int(std::size(kH264Levels)), high ? 1.25 : 1.0};
    if (codec == AV_CODEC_ID_HEVC)
        return {kHevcLevels, int(std::size(kHevcLevels)), 1.0};
    if (codec == AV_CODEC_ID_MPEG4 && advanced)
        return {kMpeg4AdvancedLevels, int(std::size(kMpeg4AdvancedLevels)), 1.0};
    if (codec == AV_CODEC_ID_MPEG4)
        return {kMpeg4SimpleLevels, int(std::size(kMpeg4SimpleLevels)), 1.0};
    return {};
}

// The position of a level's name in the ladder; -1 when it has none. MPEG-4's level 0 is
// level 1 by its limits; "3.0" is "3".
int LevelIndex(const LevelLadder& l, std::string name) {
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ".0") == 0)
        name.resize(name.size() - 2);
    if (l.begin != kH264Levels && l.begin != kHevcLevels && name == "0")
        name = "1";
    for (int i = 0; i < l.count; ++i)
        if (name == l.begin[i].name)
            return i;
    return -1;
}

int64_t MacroblocksOf(int side) {
    return (side + 15) / 16;
}

bool LevelMet(const LevelLadder& l, const CodecLevel& c, int w, int h, AVRational fps,
              int64_t kbit) {
    if (l.begin == kHevcLevels) {
        // luma samples; neither side above the square root of eight times the picture limit
        const int64_t samples = int64_t(w) * h, limit = c.frameMbs * 256;
        if (samples > limit || samples * fps.num > c.mbPerSecond * 256 * fps.den ||
            int64_t(w) * w > 8 * limit || int64_t(h) * h > 8 * limit)
            return false;
        return kbit <= int64_t(c.kbit * l.rateFactor);
    }
    const int64_t mw = MacroblocksOf(w), mh = MacroblocksOf(h), mbs = mw * mh;
    if (mbs > c.frameMbs || mbs * fps.num > c.mbPerSecond * fps.den)
        return false;
    // H.264: neither side may exceed the square root of eight times the frame limit
    if (l.begin == kH264Levels && (mw * mw > 8 * c.frameMbs || mh * mh > 8 * c.frameMbs))
        return false;
    return kbit <= int64_t(c.kbit * l.rateFactor);
}

int LowestLevelIndex(const LevelLadder& l, int w, int h, AVRational fps, int64_t kbit) {
    for (int i = 0; i < l.count; ++i)
        if (LevelMet(l, l.begin[i], w, h, fps, kbit))
            return i;
    return -1;
}

// An x265 parameter list ("a=1:b=2") with its level-idc set to this level.
std::string WithLevel(const std::string& params, const std::string& level) {
    std::string out;
    size_t at = 0;
    while (at <= params.size()) {
        size_t end = params.find(':', at);
        if (end == std::string::npos)
            end = params.size();
        const std::string item = params.substr(at, end - at);
        if (!item.empty() && item.rfind("level-idc=", 0) != 0)
            out += (out.empty() ? "" : ":") + item;
        at = end + 1;
    }
    return out + (out.empty() ? "" : ":") + "level-idc=" + level;
}

bool DeviceLimitsGiven(const VencOptions& o) {
    return o.maxFrameWidth > 0 || o.maxFps.Given() || o.maxKbit > 0 || !o.maxLevel.empty();
}

// The device's limits on rate and level: the bit rate held under a ceiling with a buffer
// its level allows, and the level written the lowest one the stream meets (or the template's
// when the stream meets it), never above the device's; a frame that level cannot hold
// shrinks until it can.
void ApplyDeviceLimits(const VencOptions& o, VideoPlan& v) {
    if (!DeviceLimitsGiven(o))
        return;
    if (o.maxKbit > 0)
        v.maxKbit = v.maxKbit > 0 ? std::min<int64_t>(v.maxKbit, o.maxKbit) : o.maxKbit;
    const bool advanced = v.codec == AV_CODEC_ID_MPEG4 && v.bFrames > 0;
    const bool high = v.profile.rfind("high", 0) == 0;
    const LevelLadder ladder = LadderFor(v.codec, advanced, high);
    if (ladder.count > 0) {
        int device = o.maxLevel.empty() ? ladder.count - 1 : LevelIndex(ladder, o.maxLevel);
        if (device < 0)
            device = ladder.count - 1;
        const CodecLevel& top = ladder.begin[device];
        const int64_t topKbit = int64_t(top.kbit * ladder.rateFactor);
        v.maxKbit = v.maxKbit > 0 ? std::min(v.maxKbit, topKbit) : topKbit;
        const int64_t rate = v.maxKbit;
        // a frame above the device's level: the largest of its shape that the level holds
        for (int tries = 0; tries < 40; ++tries) {
            if (LevelMet(ladder, top, v.askedWidth, v.askedHeight, v.fps, rate))
                break;
            FitFrameInto(v, EvenAtLeast2(v.askedWidth * 0.95), EvenAtLeast2(v.askedHeight * 0.95));
        }
        int level = LowestLevelIndex(ladder, v.askedWidth, v.askedHeight, v.fps, rate);
        if (level < 0 || level > device)
            level = device;
        const int asked = v.level.empty() ? -1 : LevelIndex(ladder, v.level);
        if (asked > level && asked <= device)
            level = asked;  // the template's level holds the stream: it stays
        const CodecLevel& w = ladder.begin[level];
        v.maxKbit = std::min(v.maxKbit, int64_t(w.kbit * ladder.rateFactor));
        const int64_t buffer = int64_t(w.bufferKbit * ladder.rateFactor) * 1000;
        v.bufferBits = v.bufferBits > 0 ? std::min(v.bufferBits, buffer) : buffer;
        if (v.codec == AV_CODEC_ID_H264) {
            v.level = w.name;
            bool set = false;
            for (auto& [name, value] : v.settings)
                if (name == "level")
                    value = w.name, set = true;
            if (!set && std::string(v.encoder->name) == "libx264")
                v.settings.push_back({"level", w.name});
        } else if (v.codec == AV_CODEC_ID_HEVC) {
            // x265 takes its level from its parameter list only
            v.level = w.name;
            for (auto& [name, value] : v.settings)
                if (name == "x265-params")
                    value = WithLevel(value, w.name);
        } else {
            v.mpeg4ProfileLevel = w.code;
        }
    } else if (v.maxKbit > 0 && v.bufferBits <= 0) {
        v.bufferBits = v.maxKbit * 1000;  // one second at the ceiling
    }
    // a bit rate above the ceiling aims a tenth below it: an average-rate encoder's first
    // pictures overshoot, which the buffer allows but a short stream's average shows
    if (v.maxKbit > 0 && v.kbit > v.maxKbit)
        v.kbit = v.maxKbit * 9 / 10;
    v.frame = FrameForAttempt(v, 0);
}

// --- colour ---------------------------------------------------------------------------------

bool IsFullRangeFormat(AVPixelFormat f) {
    return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P ||
           f == AV_PIX_FMT_YUVJ440P || f == AV_PIX_FMT_YUVJ411P;
}

// The source's colour as taken: what it states, else what pictures of its size are made as
// (standard definition BT.601, its 625-line or 525-line kind by height; else BT.709).
void SourceColour(const VideoParams& source, ColourPlan& c) {
    const VideoParams up = Upright(source);
    const bool sd = up.height < 720 && up.width < 1280;
    const bool lines625 = up.height == 576 || up.height == 288;
    c.sourcePrimaries = source.primaries;
    if (c.sourcePrimaries == AVCOL_PRI_UNSPECIFIED || c.sourcePrimaries == AVCOL_PRI_RESERVED ||
        c.sourcePrimaries == AVCOL_PRI_RESERVED0)
        c.sourcePrimaries = !sd        ? AVCOL_PRI_BT709
                            : lines625 ? AVCOL_PRI_BT470BG
                                       : AVCOL_PRI_SMPTE170M;
    c.sourceTransfer = source.transfer;
    if (c.sourceTransfer == AVCOL_TRC_UNSPECIFIED || c.sourceTransfer == AVCOL_TRC_RESERVED ||
        c.sourceTransfer == AVCOL_TRC_RESERVED0)
        c.sourceTransfer = sd ? AVCOL_TRC_SMPTE170M : AVCOL_TRC_BT709;
    c.sourceMatrix = source.matrix;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(source.format);
    if (d && (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)))
        c.sourceMatrix = AVCOL_SPC_RGB;  // RGB pictures get the output's matrix from zscale
    else if (c.sourceMatrix == AVCOL_SPC_UNSPECIFIED || c.sourceMatrix == AVCOL_SPC_RESERVED ||
             c.sourceMatrix == AVCOL_SPC_RGB)
        c.sourceMatrix = !sd ? AVCOL_SPC_BT709 : lines625 ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
    if (IsHdrTransfer(c.sourceTransfer) && source.primaries == AVCOL_PRI_UNSPECIFIED)
        c.sourcePrimaries = AVCOL_PRI_BT2020;  // HDR pictures are made in BT.2020
    if (IsHdrTransfer(c.sourceTransfer) && source.matrix == AVCOL_SPC_UNSPECIFIED)
        c.sourceMatrix = AVCOL_SPC_BT2020_NCL;
    c.sourceRange = source.range;
    if (c.sourceMatrix == AVCOL_SPC_RGB ||
        (c.sourceRange != AVCOL_RANGE_MPEG && c.sourceRange != AVCOL_RANGE_JPEG))
        c.sourceRange = c.sourceMatrix == AVCOL_SPC_RGB || IsFullRangeFormat(source.format)
                            ? AVCOL_RANGE_JPEG
                            : AVCOL_RANGE_MPEG;
}

// The BT.601 matrices of 625 and 525 lines are one matrix under two names.
bool SameMatrix(AVColorSpace a, AVColorSpace b) {
    auto is601 = [](AVColorSpace m) { return m == AVCOL_SPC_BT470BG || m == AVCOL_SPC_SMPTE170M; };
    return a == b || (is601(a) && is601(b));
}

bool WideGamut(AVColorPrimaries p) {
    return p == AVCOL_PRI_BT2020;
}

// Whether the encoder writes high dynamic range: 10-bit H.265 (a Main or Main 10 stream) and
// AV1, given a 10-bit 4:2:0 pixel format.
bool TakesHdr(const VideoPlan& v) {
    const std::string name = v.encoder->name;
    if (!v.x265 && name != "libsvtav1" && name != "libaom-av1")
        return false;
    if (v.x265 && !v.profile.empty() && v.profile != "main" && v.profile != "main10")
        return false;
    for (const AVPixelFormat* f = v.encoder->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_YUV420P10)
            return true;
    return false;
}

// HDR stays HDR where the encoder takes it; everywhere else the output is SDR, written and
// tagged BT.709 (BT.601 on the standard-definition discs), the source converted to it.
void ResolveColour(const EncodePlan& p, const VideoParams& source, VideoPlan& v) {
    ColourPlan& c = v.colour;
    SourceColour(source, c);
    if (IsHdrTransfer(c.sourceTransfer) && TakesHdr(v)) {
        c.action = ColourPlan::Action::KeepHdr;
        c.primaries = c.sourcePrimaries;
        c.transfer = c.sourceTransfer;
        c.matrix = c.sourceMatrix;
        c.range = c.sourceRange;
        v.pixFmt = AV_PIX_FMT_YUV420P10;
        if (v.x265) {
            // the Main profile has 8 bits: an HDR picture needs Main 10
            v.profile = "main10";
            bool set = false;
            for (auto& [name, value] : v.settings)
                if (name == "profile")
                    value = "main10", set = true;
            if (!set)
                v.settings.push_back({"profile", "main10"});
        }
        // the display it was mastered on goes on with it: into the stream's own messages
        // where the encoder writes them, and onto the container's stream (the writer's part)
        v.hdr = source.hdr;
        const std::string name = v.encoder->name;
        const std::string own = v.x265                ? X265HdrParams(v.hdr)
                                : name == "libsvtav1" ? SvtAv1HdrParams(v.hdr)
                                                      : std::string();
        if (!own.empty()) {
            const char* key = v.x265 ? "x265-params" : "svtav1-params";
            bool set = false;
            for (auto& [n, value] : v.settings)
                if (n == key)
                    value += ":" + own, set = true;
            if (!set)
                v.settings.push_back({key, own});
        }
        return;
    }
    // A stream that cannot state its colour is shown as players take its size: BT.601 below
    // 720 lines, else BT.709. The standard-definition discs are BT.601.
    const bool states = v.codec == AV_CODEC_ID_H264 || v.codec == AV_CODEC_ID_HEVC ||
                        v.codec == AV_CODEC_ID_AV1 || v.codec == AV_CODEC_ID_VP9 ||
                        v.codec == AV_CODEC_ID_MPEG2VIDEO;
    const bool sdFrame = v.askedHeight < 720 && v.askedWidth < 1280;
    if (IsDiscForm(p.container.form) || (!states && sdFrame)) {
        const bool lines625 = v.askedHeight == 576 || v.askedHeight == 288;
        c.primaries = lines625 ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
        c.transfer = AVCOL_TRC_SMPTE170M;
        c.matrix = lines625 ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
    } else {
        c.primaries = AVCOL_PRI_BT709;
        c.transfer = AVCOL_TRC_BT709;
        c.matrix = AVCOL_SPC_BT709;
    }
    c.range = AVCOL_RANGE_MPEG;
    if (IsHdrTransfer(c.sourceTransfer))
        c.action = ColourPlan::Action::ToneMap;
    else if (!SameMatrix(c.sourceMatrix, c.matrix) || c.sourceRange != c.range ||
             WideGamut(c.sourcePrimaries))
        c.action = ColourPlan::Action::Convert;
    else
        c.action = ColourPlan::Action::Keep;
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

// --- audio ----------------------------------------------------------------------------------

std::string AudioEncoderName(const VencOptions& o) {
    switch (o.audioMode) {
        case VencAudioMode::Mp3Lame:
            return "libmp3lame";
        case VencAudioMode::Pcm:
            return "pcm_s16le";
        case VencAudioMode::Opus:
            return "libopus";
        default:
            return o.lavc.acodec;
    }
}

// -srate, else the form's or the source's (flv holds only the 11025 Hz family); then the
// encoder's nearest. False when the encoder lacks a rate the user asked for.
bool ResolveSampleRate(const VencOptions& o, const EncodePlan& p, int source, AudioPlan& a) {
    int rate = o.sampleRate > 0 ? o.sampleRate : source;
    if (o.sampleRate <= 0) {
        if (p.form->sampleRate > 0)
            rate = p.form->sampleRate;
        else if (p.container.muxer == "flv" && rate != 44100 && rate != 22050 && rate != 11025)
            rate = 44100;
    }
    a.sampleRate = rate;
    const int* rates = a.encoder->supported_samplerates;
    if (!rates)
        return true;
    int best = rates[0];
    for (const int* r = rates; *r; ++r)
        if (std::abs(*r - rate) < std::abs(best - rate))
            best = *r;
    if (best != rate && o.sampleRate > 0) {
        Fail(&a.error, ToolCause::SettingsRefused,
             std::string("the ") + a.encoder->name + " encoder cannot use the sample rate " +
                 std::to_string(rate),
             "the sample rate " + std::to_string(rate));
        return false;
    }
    a.sampleRate = best;
    return true;
}

// -channels, else MP3 mono, the form's count or limit, or the source's; then a layout the
// encoder has. Returns the count asked for (before the encoder's limit), 0 on an error.
int ResolveChannels(const VencOptions& o, const EncodePlan& p, int source, AudioPlan& a) {
    int channels = o.channels > 0 ? o.channels : source;
    if (o.channels <= 0 && o.audioMode == VencAudioMode::Mp3Lame && o.lame.channelMode == 3)
        channels = 1;
    if (o.channels <= 0 && p.form->channels > 0)
        channels = p.form->channels;
    if (o.channels <= 0 && p.form->maxChannels > 0)
        channels = std::min(channels, p.form->maxChannels);
    if (channels <= 0)
        channels = 2;
    a.channels = channels;
    if (!a.encoder->ch_layouts)
        return channels;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    bool ok = false;
    for (const AVChannelLayout* l = a.encoder->ch_layouts; l->nb_channels; ++l)
        if (av_channel_layout_compare(l, &layout) == 0)
            ok = true;
    av_channel_layout_uninit(&layout);
    if (ok)
        return channels;
    if (o.channels > 0) {
        Fail(&a.error, ToolCause::SettingsRefused,
             std::string("the ") + a.encoder->name + " encoder cannot write " +
                 std::to_string(channels) + " channels",
             std::to_string(channels) + " channels");
        return 0;
    }
    a.channels = std::min(channels, 2);
    return channels;
}

// Bit rate or MP3 quality: -lameopts, -lavcopts abitrate, the form's, or venc's default for
// the channel count asked for.
void ResolveAudioRate(const VencOptions& o, const EncodePlan& p, int asked, AudioPlan& a) {
    a.kbit = o.lavc.abitrate;
    if (o.audioMode == VencAudioMode::Mp3Lame) {
        a.kbit = o.lame.bitrate;
        a.abr = o.lame.mode == VencLameMode::Abr;
        a.noJointStereo = o.lame.channelMode == 0 || o.lame.channelMode == 2;
        if (o.lame.quality >= 0 &&
            (o.lame.mode == VencLameMode::Vbr || o.lame.mode == VencLameMode::Default)) {
            a.quality = o.lame.quality;
            a.kbit = -1;
        } else if (a.kbit <= 0) {
            a.kbit = 128;
        }
    }
    if (a.kbit <= 0 && a.quality < 0) {
        if (p.form->audioKbit > 0)
            a.kbit = p.form->audioKbit;
        else if (a.codec != AV_CODEC_ID_PCM_S16LE)
            a.kbit = asked > 2 ? 384 : 128;
    }
    if (a.kbit <= 0)
        a.kbit = -1;
}

AudioPlan ResolveAudio(const VencOptions& o, const EncodePlan& p, const InputFacts& facts) {
    AudioPlan a;
    std::string name = AudioEncoderName(o);
    if (name.empty())
        name = DefaultEncoder(p, AVMEDIA_TYPE_AUDIO);
    a.encoder = FindEncoder(name, AVMEDIA_TYPE_AUDIO);
    if (!a.encoder) {
        a.error = "no audio encoder '" + name + "' in this FFmpeg";
        return a;
    }
    a.codec = a.encoder->id;
    if (!ResolveSampleRate(o, p, facts.sampleRate, a))
        return a;
    const int asked = ResolveChannels(o, p, facts.channels, a);
    if (!asked)
        return a;
    a.sampleFormat = a.encoder->sample_fmts ? a.encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = a.encoder->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == facts.sampleFormat)
            a.sampleFormat = *f;
    ResolveAudioRate(o, p, asked, a);
    return a;
}

}  // namespace

bool IsHdrTransfer(AVColorTransferCharacteristic t) {
    return t == AVCOL_TRC_SMPTE2084 || t == AVCOL_TRC_ARIB_STD_B67;
}

bool ResolveContainer(const VencOptions& o, OutputContainer* out, std::string* error) {
    // The container family decides the muxer; nothing is guessed from a mistyped name.
    VencContainer c = o.container;
    if (c == VencContainer::Default)
        c = o.lavfFormat.empty() ? VencContainer::Avi : VencContainer::Lavf;
    out->form = MpegForm::None;
    if (c == VencContainer::Mpeg) {
        out->form = MpegFormNamed(o.mpegFormat);
        if (out->form == MpegForm::None)
            out->form = (o.lavc.vcodec == "mpeg2video") ? MpegForm::Mpeg2 : MpegForm::Mpeg1;
        // A DVD file must carry NAV packets: only the dvd muxer writes them, so the plan
        // names it and it is never guessed from the file name.
        out->muxer = PlanFor(out->form).muxer;
    } else if (c == VencContainer::Avi) {
        out->muxer = "avi";
    } else if (!o.lavfFormat.empty()) {
        const char* m = LavfMuxer(o.lavfFormat);
        if (!m && av_guess_format(o.lavfFormat.c_str(), nullptr, nullptr))
            m = o.lavfFormat.c_str();
        if (!m) {
            *error = "-lavfopts: unknown output format '" + o.lavfFormat + "'";
            return false;
        }
        out->muxer = m;
    } else {
        const AVOutputFormat* guess = av_guess_format(nullptr, o.output.c_str(), nullptr);
        if (!guess) {
            *error = "-of lavf: no format given and none known for '" + o.output + "'";
            return false;
        }
        out->muxer = guess->name;
    }
    if (!av_guess_format(out->muxer.c_str(), nullptr, nullptr)) {
        *error = "this FFmpeg cannot write the " + out->muxer + " format";
        return false;
    }
    if (o.faststart && !IsMovFamily(out->muxer)) {
        *error = "-lavfopts faststart: the " + out->muxer + " format has no index to move";
        return false;
    }
    return true;
}

EncodePlan ResolvePlan(const VencOptions& o, const OutputContainer& container,
                       const InputFacts& facts) {
    EncodePlan p;
    p.container = container;
    p.form = &PlanFor(container.form);
    p.filters.deinterlace = o.deinterlace;
    p.filters.burnSubtitles = o.subtitleId >= 0 || !o.subtitleFile.empty();
    p.filters.letterBox = o.vf.expandWidth > 0;
    p.filters.loudness = o.loudness != 0;
    p.filters.volumeDb = o.volumeGiven && !p.filters.loudness ? o.volumeDb : 0;
    p.video = facts.hasVideo;
    p.audio = facts.hasAudio;
    if (p.video) {
        p.v = ResolveVideo(o, p, facts.video);
        KeepFields(p, facts.video);
    }
    if (p.audio)
        p.a = ResolveAudio(o, p, facts);
    return p;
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

std::string LowestLevelMet(AVCodecID codec, bool advanced, bool high, int width, int height,
                           AVRational fps, int64_t kbit) {
    const LevelLadder l = LadderFor(codec, advanced, high);
    const int i = LowestLevelIndex(l, width, height, fps, kbit);
    return i < 0 ? std::string() : l.begin[i].name;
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

namespace venc {

// --- a size target ----------------------------------------------------------------------------

namespace {

// Audio packets a second for the estimate of per-packet costs (AAC at 48 kHz: 47, Opus 50).
constexpr double kAudioPacketsPerSecond = 50;

// The rates an MPEG audio layer can be written at: a computed rate goes down to one of them.
const int kMp3Kbit[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int kMp2Kbit[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
// AC-3's rates up to 448 kbit/s (a DVD's ceiling)
const int kAc3Kbit[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448};

template <size_t N>
int64_t StepDown(const int (&steps)[N], int64_t kbit) {
    int64_t best = steps[0];
    for (int s : steps)
        if (s <= kbit)
            best = s;
    return best;
}

// The plan's audio rate in kbit/s as the size estimate counts it.
int64_t PlannedAudioKbit(const EncodePlan& p) {
    if (!p.audio)
        return 0;
    if (p.a.kbit > 0)
        return p.a.kbit;
    if (p.a.codec == AV_CODEC_ID_PCM_S16LE || p.a.codec == AV_CODEC_ID_PCM_S16BE)
        return int64_t(p.a.sampleRate) * std::max(p.a.channels, 1) * 16 / 1000;
    return 128;  // an MP3 quality step: about its middle rate
}

// The lowest video rate worth encoding: 0.005 bit per pixel and frame, never below 24 kbit/s.
// Below it the encoders miss their rate or show only blocks.
int64_t VideoFloorKbit(const VideoPlan& v) {
    const double pixels = double(v.frame.width) * v.frame.height * std::max(av_q2d(v.fps), 1.0);
    return std::max<int64_t>(24, int64_t(std::ceil(pixels * 0.005 / 1000)));
}

int64_t AudioFloorKbit(const AudioPlan& a) {
    return a.codec == AV_CODEC_ID_MP3 || a.codec == AV_CODEC_ID_MP2 ? 32 : 8;
}

}  // namespace

int64_t ContainerOverheadBytes(const OutputContainer& c, double seconds, double fps,
                               int64_t streamBytes) {
    const double packets = seconds * (std::max(fps, 0.0) + kAudioPacketsPerSecond);
    const std::string& m = c.muxer;
    if (c.form != MpegForm::None || m == "mpeg" || m == "vob" || m == "dvd" || m == "svcd" ||
        m == "vcd" || m == "mpegts")
        // pack, system and PES headers and the padding of the last packs: about 3 %
        return int64_t(streamBytes * 0.03) + 16384;
    if (m == "mp4" || m == "mov" || m == "ipod" || m == "3gp" || m == "3g2" || m == "psp")
        return int64_t(packets * 12) + 4096;  // sample size, time and offset tables
    if (m == "matroska" || m == "webm")
        return int64_t(packets * 12) + 8192;  // block headers, clusters, cues
    if (m == "avi")
        return int64_t(packets * 24) + 16384;  // chunk header and index entry, header lists
    if (m == "mp3" || m == "mp2" || m == "adts" || m == "ac3" || m == "wav" || m == "flac")
        return 4096;  // a tag, a header frame: the stream is the file
    if (m == "ogg")
        return int64_t(streamBytes * 0.01) + int64_t(packets * 2) + 4096;
    return int64_t(packets * 16) + 8192;
}

SizeRates RatesForSize(const EncodePlan& p, int64_t targetBytes, double seconds, double aim,
                       double scale) {
    SizeRates r;
    if (targetBytes <= 0 || seconds <= 0)
        return r;
    const double fps = p.video ? av_q2d(p.v.fps) : 0;
    const int64_t overhead = ContainerOverheadBytes(p.container, seconds, fps, targetBytes);
    const double budgetBits = (double(targetBytes) * aim - double(overhead)) * 8;
    if (p.video) {
        const int64_t audioKbit = PlannedAudioKbit(p);
        const int64_t floor = VideoFloorKbit(p.v);
        const double kbit = budgetBits / seconds / 1000 - double(audioKbit);
        r.smallestBytes = int64_t(
            std::ceil(((floor + audioKbit) * 1000.0 * seconds / 8 +
                       ContainerOverheadBytes(p.container, seconds, fps,
                                              int64_t((floor + audioKbit) * 125.0 * seconds))) /
                      aim));
        if (kbit < floor)
            return r;
        r.videoKbit = std::max<int64_t>(floor, int64_t(kbit * scale));
        // never above the device's ceiling: a short target fills less then
        if (p.v.maxKbit > 0 && r.videoKbit > p.v.maxKbit * 9 / 10)
            r.videoKbit = p.v.maxKbit * 9 / 10;
        r.ok = true;
        return r;
    }
    if (!p.audio)
        return r;
    const int64_t floor = AudioFloorKbit(p.a);
    const double kbit = budgetBits / seconds / 1000;
    r.smallestBytes = int64_t(std::ceil(
        (floor * 1000.0 * seconds / 8 +
         ContainerOverheadBytes(p.container, seconds, 0, int64_t(floor * 125.0 * seconds))) /
        aim));
    if (kbit < floor)
        return r;
    int64_t audio = std::max<int64_t>(floor, int64_t(kbit * scale));
    if (p.a.codec == AV_CODEC_ID_MP3)
        audio = StepDown(kMp3Kbit, audio);
    else if (p.a.codec == AV_CODEC_ID_MP2)
        audio = StepDown(kMp2Kbit, audio);
    else if (p.a.codec == AV_CODEC_ID_OPUS)
        audio = std::min<int64_t>(audio, 256 * std::max(p.a.channels, 1));
    else
        audio = std::min<int64_t>(audio, 320 * std::max(p.a.channels, 1));
    r.audioKbit = audio;
    r.ok = true;
    return r;
}

void ApplySizeRates(const SizeRates& r, EncodePlan& p) {
    if (r.videoKbit > 0 && p.video) {
        VideoPlan& v = p.v;
        v.kbit = r.videoKbit;
        v.qscale = -1;
        v.crf = -1;
        v.settings.erase(std::remove_if(v.settings.begin(), v.settings.end(),
                                        [](const auto& s) { return s.first == "crf"; }),
                         v.settings.end());
    }
    if (r.audioKbit > 0 && p.audio && p.a.codec != AV_CODEC_ID_PCM_S16LE) {
        p.a.kbit = r.audioKbit;
        p.a.quality = -1;
    }
}

double NextSizeScale(SizeTries& tried, double scale, double steered, double want) {
    tried.emplace_back(scale, steered);
    const double proportional = scale * std::clamp(want / steered, 0.1, 10.0);
    // the closest results on either side of the size wanted
    const std::pair<double, double>* under = nullptr;
    const std::pair<double, double>* over = nullptr;
    for (const auto& t : tried) {
        if (t.second <= want && (!under || t.second > under->second))
            under = &t;
        if (t.second > want && (!over || t.second < over->second))
            over = &t;
    }
    const std::pair<double, double>* a = nullptr;
    const std::pair<double, double>* b = nullptr;
    if (under && over && under->first < over->first) {
        a = under;  // a bracket: the line between its ends
        b = over;
    } else if (tried.size() >= 2) {
        a = &tried[tried.size() - 2];  // none: the line through the last two
        b = &tried.back();
    }
    if (a && b && a->first != b->first) {
        const double slope = (b->second - a->second) / (b->first - a->first);
        const double line = slope > 0 ? a->first + (want - a->second) / slope : 0;
        if (line > scale * 0.25 && line < scale * 4)
            return line;
    }
    return proportional;
}

int64_t FillAudioKbit(const AudioPlan& a, int64_t kbit, int64_t bytes, int64_t wantBytes) {
    if (a.kbit <= 0 || kbit <= 0 || bytes <= 0 || wantBytes <= 0)
        return -1;
    const int64_t wanted = int64_t(std::floor(double(kbit) * double(wantBytes) / double(bytes)));
    const int64_t channels = std::max(a.channels, 1);
    int64_t fill = -1;
    switch (a.codec) {
        case AV_CODEC_ID_MP3:
            fill = StepDown(kMp3Kbit, wanted);
            break;
        case AV_CODEC_ID_MP2:
            fill = StepDown(kMp2Kbit, wanted);
            break;
        case AV_CODEC_ID_AC3:
            fill = StepDown(kAc3Kbit, wanted);
            break;
        case AV_CODEC_ID_OPUS:
            fill = std::min<int64_t>(wanted, 256 * channels);
            break;
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_VORBIS:
            fill = std::min<int64_t>(wanted, 320 * channels);
            break;
        default:  // PCM, FLAC and the like: no rate to raise
            return -1;
    }
    return fill;
}

bool HasTwoPasses(const VideoPlan& v) {
    if (!v.encoder)
        return false;
    const std::string name = v.encoder->name;
    return name == "libx264" || name == "libx265" || name == "libvpx-vp9" || name == "libvpx" ||
           name == "libaom-av1" || name == "mpeg1video" || name == "mpeg2video" || name == "mpeg4";
}

}  // namespace venc
