#include "CopyFit.h"

#include <algorithm>
#include <cmath>

#include "FieldCheck.h"
#include "InputSource.h"
#include "Libav.h"
#include "SourceFixups.h"

namespace venc {
namespace {

// Measured rates are averages over the span, container overhead and rounding aside: a source
// written at the step's rate measures a little above it.
constexpr double kRateAllowance = 1.02;

// H.264 profiles from the most to the least restricted; a source fits a target whose rank is
// at least its own. Plain baseline (with tools main lacks) fits only a baseline target.
int H264Rank(int profile) {
    switch (profile) {
        case FF_PROFILE_H264_CONSTRAINED_BASELINE:
            return 0;
        case FF_PROFILE_H264_MAIN:
            return 1;
        case FF_PROFILE_H264_HIGH:
            return 2;
        default:
            return -1;
    }
}

std::string Num(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

std::string PixName(AVPixelFormat f) {
    const char* name = av_get_pix_fmt_name(f);
    return name ? name : "unknown";
}

// The profile and level the plan names (x264's and x265's settings), or H.264 High.
std::string ProfileMisfit(const VideoPlan& v, const SourceVideo& s) {
    if (v.codec == AV_CODEC_ID_H264) {
        const std::string& want = v.profile;
        int wantRank = want == "baseline" ? 0 : want == "main" ? 1 : 2;
        int rank = H264Rank(s.profile);
        bool plainBaseline = s.profile == FF_PROFILE_H264_BASELINE;
        if (!(plainBaseline && wantRank == 0) && (rank < 0 || rank > wantRank))
            return "H.264 profile " + std::to_string(s.profile) + " is above " +
                   (want.empty() ? "high" : want);
        if (!v.level.empty()) {
            int wantLevel = int(std::lround(atof(v.level.c_str()) * 10));
            if (s.level <= 0 || s.level > wantLevel)
                return "H.264 level " + std::to_string(s.level) + " is above " + v.level;
        }
    }
    if (v.codec == AV_CODEC_ID_HEVC) {
        // 8-bit 4:2:0 is Main (or a still picture); Main 10 and the range extensions are
        // refused by the pixel format
        if (s.profile != FF_PROFILE_HEVC_MAIN && s.profile != FF_PROFILE_UNKNOWN &&
            !(s.profile == FF_PROFILE_HEVC_MAIN_STILL_PICTURE && v.profile == "mainstillpicture"))
            return "HEVC profile " + std::to_string(s.profile) + " is not Main";
        if (!v.level.empty()) {
            // HEVC levels are stored as 30 times the level's number
            int wantLevel = int(std::lround(atof(v.level.c_str()) * 30));
            if (s.level <= 0 || s.level > wantLevel)
                return "HEVC level " + std::to_string(s.level) + " is above " + v.level;
        }
    }
    return {};
}

// Two frame rates are the same when they differ by less than half the step between a whole
// rate and its NTSC neighbour (1000/1001): rounding of a stored rate passes, 24 fps is not
// 23.976 nor 30 fps 29.97, whichever way round.
bool SameFrameRate(AVRational a, AVRational b) {
    return std::fabs(std::log(av_q2d(a) / av_q2d(b))) < 0.0005;
}

// The picture: size, pixel or display aspect, frame rate.
std::string PictureMisfit(const VideoPlan& v, const SourceVideo& s) {
    if (s.width != v.pictureWidth || s.height != v.pictureHeight)
        return "picture " + std::to_string(s.width) + "x" + std::to_string(s.height) + ", not " +
               std::to_string(v.pictureWidth) + "x" + std::to_string(v.pictureHeight);
    const double sar = s.sar.num > 0 && s.sar.den > 0 ? av_q2d(s.sar) : 1.0;
    if (v.displayAspect.Given()) {
        double dar = s.width * sar / s.height;
        if (std::fabs(dar / v.displayAspect.Value() - 1) > 0.01)
            return "another aspect";
    } else if (std::fabs(sar - av_q2d(v.frame.sar)) > 0.001) {
        return v.frame.sar.num == v.frame.sar.den ? "the pixels are not square"
                                                  : "another pixel aspect";
    }
    if (s.rate.num <= 0 || s.rate.den <= 0)
        return "the frame rate is not known";
    if (s.rateVaries)
        return "the frame rate varies";
    if (!SameFrameRate(s.rate, v.fps))
        return "frame rate " + std::to_string(av_q2d(s.rate)) + ", not " +
               std::to_string(av_q2d(v.fps));
    return {};
}

bool FormatHolds(const EncodePlan& plan, AVCodecID codec) {
    const AVOutputFormat* of = av_guess_format(plan.container.muxer.c_str(), nullptr, nullptr);
    return of && avformat_query_codec(of, codec, FF_COMPLIANCE_NORMAL) == 1;
}

// The streams the conversion would write: the first video stream that is no cover picture,
// and the -aid audio stream or libavformat's best.
void PickStreams(AVFormatContext* fmt, const VencOptions& o, int* vi, int* ai) {
    int audioCount = 0;
    *vi = *ai = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && *vi < 0 &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            *vi = int(i);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audioCount++ == o.audioId)
            *ai = int(i);
    }
    if (o.audioId < 0 && audioCount > 0)
        *ai = std::max(-1, av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, *vi, nullptr, 0));
    if (o.noVideo)
        *vi = -1;
    if (o.noSound)
        *ai = -1;
}

SourceVideo DescribeVideo(AVFormatContext* fmt, AVStream* st) {
    const AVCodecParameters* p = st->codecpar;
    SourceVideo s;
    s.codec = p->codec_id;
    s.profile = p->profile;
    s.level = p->level;
    s.format = AVPixelFormat(p->format);
    s.width = p->width;
    s.height = p->height;
    s.sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : p->sample_aspect_ratio;
    s.rate = av_guess_frame_rate(fmt, st, nullptr);
    s.rateVaries = st->avg_frame_rate.num > 0 && st->r_frame_rate.num > 0 &&
                   std::fabs(av_q2d(st->avg_frame_rate) / av_q2d(st->r_frame_rate) - 1) > 0.01;
    s.fieldOrder = p->field_order;
    s.rotation = StreamRotation(st);
    return s;
}

SourceAudio DescribeAudio(const AVStream* st) {
    const AVCodecParameters* p = st->codecpar;
    SourceAudio s;
    s.codec = p->codec_id;
    s.profile = p->profile;
    s.sampleRate = p->sample_rate;
    s.channels = p->ch_layout.nb_channels;
    return s;
}

// What the plan is resolved from: the source's streams as the conversion would decode them.
InputFacts FactsOf(const SourceVideo* v, const AVStream* audio) {
    InputFacts f;
    if ((f.hasVideo = v != nullptr)) {
        f.video.width = v->width;
        f.video.height = v->height;
        f.video.format = v->format;
        f.video.sampleAspect = v->sar;
        f.video.frameRate = v->rate;
        f.video.rotation = v->rotation;
        f.video.fieldOrder = v->fieldOrder;
    }
    if ((f.hasAudio = audio != nullptr)) {
        f.sampleRate = audio->codecpar->sample_rate;
        f.channels = audio->codecpar->ch_layout.nb_channels;
        f.sampleFormat = AVSampleFormat(audio->codecpar->format);
    }
    return f;
}

// The options that rule out a copy whatever the source.
std::string OptionsMisfit(const VencOptions& o, const OutputContainer& target) {
    if (o.inputs.size() != 1)
        return "a join is encoded";
    if (IsDecodeScript(o.inputs[0]))
        return "a decode script has no packets to copy";
    if (target.form != MpegForm::None)
        return "the MPEG program-stream forms are always encoded";
    const bool lavf = o.container == VencContainer::Lavf ||
                      (o.container == VencContainer::Default && !o.lavfFormat.empty());
    if (!lavf || !o.fourcc.empty())
        return "only -of lavf outputs are copied";
    return {};
}

// The steps a copy would skip.
std::string FiltersMisfit(const FilterPlan& f) {
    if (f.burnSubtitles)
        return "subtitles are burnt in";
    if (f.letterBox)
        return "the picture gets a letter box";
    if (f.volumeDb != 0)
        return "the volume changes";
    if (f.loudness)
        return "the loudness is normalised";
    return {};
}

// The step's decoder-buffer model: a buffer of `bits` that fills at `bitsPerSecond` of decode
// time and that each picture's packet empties by its size. Unset (0) when the step states no
// ceiling.
struct BufferModel {
    double bitsPerSecond = 0;
    double bits = 0;
    bool Given() const { return bitsPerSecond > 0 && bits > 0; }
};

// The leaky bucket over the span's video packets in decode order. It starts full (the most
// an encoder may wait for before the first picture), so only a stretch whose packets outrun
// the ceiling by more than the buffer holds runs it dry: the peak, not the average, decides.
class CBufferCheck {
public:
    explicit CBufferCheck(const BufferModel& m) : model_(m), fullness_(m.bits) {}
    // False when this packet finds the buffer short; *shortBits says by how much.
    bool Take(double decodeTime, int bytes, double* shortBits) {
        if (!model_.Given())
            return true;
        if (last_ >= 0 && decodeTime > last_)
            fullness_ =
                std::min(model_.bits, fullness_ + (decodeTime - last_) * model_.bitsPerSecond);
        last_ = std::max(last_, decodeTime);
        fullness_ -= bytes * 8.0;
        if (fullness_ >= 0)
            return true;
        *shortBits = -fullness_;
        return false;
    }

private:
    BufferModel model_;
    double fullness_;
    double last_ = -1;
};

struct Span {
    double start = 0, end = 0, duration = 0;
    bool cutEnd = false;
};

// The file's own start: packet times count from it.
int64_t SpanOrigin(const AVFormatContext* fmt) {
    return fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
}

// The bit rates the container states, enough when the whole file is copied.
bool StatedRatesFit(AVFormatContext* fmt, int vi, int ai, double videoBudget, double audioBudget,
                    std::string* why) {
    auto over = [&](int index, double budget, const char* kind) {
        const double kbit = fmt->streams[index]->codecpar->bit_rate / 1000.0;
        if (budget <= 0 || kbit <= budget * kRateAllowance)
            return false;
        *why = std::string(kind) + " bit rate " + Num(kbit) + " kbit/s is above " + Num(budget);
        return true;
    };
    return !(vi >= 0 && over(vi, videoBudget, "video")) &&
           !(ai >= 0 && over(ai, audioBudget, "audio"));
}

// Only the streams to copy are read, from the span's start on.
bool SeekToSpan(AVFormatContext* fmt, const Span& span, int vi, int ai, std::string* why) {
    if (span.end <= span.start && span.duration > 0) {
        *why = "the span is empty";
        return false;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == vi || int(i) == ai ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (span.start > 0) {
        int64_t ts = SpanOrigin(fmt) + int64_t(span.start * AV_TIME_BASE);
        if (avformat_seek_file(fmt, -1, INT64_MIN, ts, ts, 0) < 0) {
            *why = "cannot seek to the start";
            return false;
        }
    }
    return true;
}

// The packets of the span: bit rates, and key frames where the span is cut.
// Two times this close are one instant.
constexpr double kSameTime = 0.001;

// One packet of the scan: its kind, its size, its times in seconds of the file's timeline.
struct ScannedPacket {
    bool video = false, key = false;
    int size = 0;
    double t = 0, decodeTime = 0;
};

// What the scan of the span's packets found so far.
struct SpanScan {
    double bytes[2] = {0, 0};  // video, audio
    double lastTime = 0;
    bool startChecked = false;
    bool endKey = false;  // the video key frame where the span ends was seen
    int afterEnd = 0;     // video packets read past it
};

// What the packets are held to: the rate budgets (<= 0: none), the span's length when it is
// known before the scan (0: not known) and the video's ceiling.
struct ScanLimits {
    double videoBudget = 0, audioBudget = 0;
    double known = 0;
    BufferModel vbv;
};

ScannedPacket DescribePacket(const AVFormatContext* fmt, const AVPacket* pkt, int vi,
                             int64_t origin, double lastTime) {
    const AVStream* st = fmt->streams[pkt->stream_index];
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    ScannedPacket p;
    p.t = ts == AV_NOPTS_VALUE ? lastTime
                               : ts * av_q2d(st->time_base) - origin / double(AV_TIME_BASE);
    p.decodeTime = pkt->dts != AV_NOPTS_VALUE
                       ? pkt->dts * av_q2d(st->time_base) - origin / double(AV_TIME_BASE)
                       : p.t;
    p.video = pkt->stream_index == vi;
    p.key = pkt->flags & AV_PKT_FLAG_KEY;
    p.size = pkt->size;
    return p;
}

// The span's edges against one packet: why the copy cannot be cut there, else "". *skip: the
// packet lies outside the span; *done: enough was read past its end.
std::string CheckEdges(const ScannedPacket& p, const Span& span, SpanScan& s, bool* skip,
                       bool* done) {
    if (p.video && !s.startChecked) {
        // the copy begins at the key frame the seek found: it must be the start itself
        if (!p.key || std::fabs(p.t - span.start) > kSameTime)
            return "the start is not on a key frame";
        s.startChecked = true;
    }
    if (span.cutEnd && p.t >= span.end - kSameTime) {
        *skip = true;
        if (!p.video)
            return {};
        if (!s.endKey && (!p.key || std::fabs(p.t - span.end) > kSameTime))
            return "the end is not on a key frame";
        s.endKey = true;
        // a few packets more show whether frames after it in the file belong before it
        if (++s.afterEnd > 16)
            *done = true;
        return {};
    }
    if (p.video && s.endKey)
        return "frames stored after the end's key frame are shown before it";
    if (p.t < span.start - kSameTime)
        *skip = true;
    return {};
}

// A packet inside the span counted: why the copy would break the limits, else "".
std::string TakeScanned(const ScannedPacket& p, const ScanLimits& l, CBufferCheck& buffer,
                        SpanScan& s) {
    s.lastTime = std::max(s.lastTime, p.t);
    s.bytes[p.video ? 0 : 1] += p.size;
    double shortBits = 0;
    if (p.video && !buffer.Take(p.decodeTime, p.size, &shortBits))
        return "the video's peak at " + Num(p.t) + " s overruns the step's " +
               Num(l.vbv.bitsPerSecond / kRateAllowance / 1000) + " kbit/s ceiling (" +
               Num(l.vbv.bits / 1000) + " kbit buffer, " + Num(shortBits / 1000) + " kbit short)";
    // With the span's length known the budget is known: a source over it stops the scan.
    if (l.known > 0 && p.video && l.videoBudget > 0 &&
        s.bytes[0] * 8 / 1000 > l.videoBudget * kRateAllowance * l.known)
        return "video bit rate is above " + Num(l.videoBudget) + " kbit/s";
    if (l.known > 0 && !p.video && l.audioBudget > 0 &&
        s.bytes[1] * 8 / 1000 > l.audioBudget * kRateAllowance * l.known)
        return "audio bit rate is above " + Num(l.audioBudget) + " kbit/s";
    return {};
}

// The whole span's rates and its start, once every packet is read.
std::string CheckTotals(const SpanScan& s, const ScanLimits& l, double spanStart) {
    const double seconds = l.known > 0 ? l.known : s.lastTime - spanStart;
    if (seconds <= 0)
        return "the span has no length";
    if (l.videoBudget > 0 && s.bytes[0] * 8 / 1000 > l.videoBudget * kRateAllowance * seconds)
        return "video bit rate is above " + Num(l.videoBudget) + " kbit/s";
    if (l.audioBudget > 0 && s.bytes[1] * 8 / 1000 > l.audioBudget * kRateAllowance * seconds)
        return "audio bit rate is above " + Num(l.audioBudget) + " kbit/s";
    if (!s.startChecked)
        return "no key frame at the start";
    return {};
}

bool PacketsFit(AVFormatContext* fmt, const Span& span, int vi, int ai, double videoBudget,
                double audioBudget, const BufferModel& vbv, const std::function<bool()>& stop,
                std::string* why) {
    auto no = [why](const std::string& reason) {
        *why = reason;
        return false;
    };
    if (!SeekToSpan(fmt, span, vi, ai, why))
        return false;
    const int64_t origin = SpanOrigin(fmt);
    ScanLimits limits;
    limits.videoBudget = videoBudget;
    limits.audioBudget = audioBudget;
    limits.known = (span.duration > 0 || span.cutEnd) ? span.end - span.start : 0;
    limits.vbv = vbv;
    PacketPtr pkt = MakePacket();
    CBufferCheck buffer(vbv);
    SpanScan s;
    s.lastTime = span.start;
    s.startChecked = vi < 0 || span.start <= 0;
    for (;;) {
        if (stop && stop())
            return no("stopped");
        if (av_read_frame(fmt, pkt.get()) < 0)
            break;
        const ScannedPacket p = DescribePacket(fmt, pkt.get(), vi, origin, s.lastTime);
        av_packet_unref(pkt.get());
        bool skip = false, done = false;
        std::string m = CheckEdges(p, span, s, &skip, &done);
        if (!m.empty())
            return no(m);
        if (done)
            break;
        if (skip)
            continue;
        if (!(m = TakeScanned(p, limits, buffer, s)).empty())
            return no(m);
    }
    const std::string m = CheckTotals(s, limits, span.start);
    if (!m.empty())
        return no(m);
    return true;
}

// The source opened for the check, its reads asking *stop; null with *why on failure.
FormatInputPtr OpenChecked(const std::string& path, std::function<bool()>* stop, std::string* why) {
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        *why = "out of memory";
        return nullptr;
    }
    raw->interrupt_callback.callback = &StopInterrupt;
    raw->interrupt_callback.opaque = stop;
    if (avformat_open_input(&raw, LocalUrl(path).c_str(), nullptr, nullptr) < 0) {
        *why = "cannot open the source";
        return nullptr;
    }
    FormatInputPtr fmt(raw);
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0) {
        *why = "cannot read the streams";
        return nullptr;
    }
    return fmt;
}

// interlaced pictures no flag announces, found as the encoder finds them: looked for only
// once everything else fits, and the plan made again from the fields found (a DVD at its
// own field rate keeps them). Why the video does not fit then, else "".
std::string CombingMisfit(const VencOptions& o, const OutputContainer& target, AVFormatContext* fmt,
                          int vi, int ai, const std::function<bool()>& stop, SourceVideo& video,
                          EncodePlan& plan) {
    if (!(o.deinterlace && !IsInterlaced(video.fieldOrder) && video.width <= 1920 &&
          video.height <= 1088))
        return {};
    FieldCounts counts;
    if (CountFields(o.inputs[0], vi, kFieldCheckPictures, 0, stop, &counts) &&
        IsInterlaced(FieldOrderOf(counts))) {
        video.fieldOrder = FieldOrderOf(counts);
        plan = ResolvePlan(o, target, FactsOf(&video, ai >= 0 ? fmt->streams[ai] : nullptr));
        const std::string m = VideoMisfit(o, plan, video);
        if (!m.empty())
            return m + " (its pictures comb; no flag says so)";
    }
    if (stop && stop())
        return "stopped";
    return {};
}

// The span the options ask of the source: -ss and -endpos, within its length when known.
Span SpanOf(const VencOptions& o, const AVFormatContext* fmt) {
    Span span;
    span.duration = fmt->duration > 0 ? fmt->duration / double(AV_TIME_BASE) : 0;
    span.start = o.startSeconds;
    span.end = o.lengthSeconds >= 0 ? span.start + o.lengthSeconds : span.duration;
    if (span.duration > 0)
        span.end = std::min(span.end, span.duration);
    span.cutEnd = o.lengthSeconds >= 0 && (span.duration <= 0 || span.end < span.duration - 0.001);
    return span;
}

// A ceiling is held against the packets, whatever average the container states.
BufferModel CeilingOf(const VideoPlan& v) {
    BufferModel vbv;
    if (v.maxKbit > 0 && v.bufferBits > 0) {
        vbv.bitsPerSecond = v.maxKbit * 1000.0 * kRateAllowance;
        vbv.bits = double(v.bufferBits);
    }
    return vbv;
}

}  // namespace

double CrfCeilingKbit(double crf, int width, int height, double fps) {
    double bpp = 0.08 * std::pow(2.0, (23.0 - crf) / 6.0);
    return bpp * width * height * fps / 1000.0;
}

double HevcCrfCeilingKbit(double crf, int width, int height, double fps) {
    // x265's crf 28 looks about like x264's 23 at about half the bits
    return CrfCeilingKbit(crf - 5, width, height, fps) / 2;
}

double VideoBudgetKbit(const EncodePlan& plan) {
    const VideoPlan& v = plan.v;
    const int w = v.pictureWidth, h = v.pictureHeight;
    double budget = v.kbit > 0  ? double(v.kbit)
                    : v.crf < 0 ? -1
                    : v.x265    ? HevcCrfCeilingKbit(v.crf, w, h, av_q2d(v.fps))
                                : CrfCeilingKbit(v.crf, w, h, av_q2d(v.fps));
    // a step's stated ceiling holds whatever its constant rate factor would allow
    if (v.maxKbit > 0 && budget > v.maxKbit)
        budget = double(v.maxKbit);
    return budget;
}

std::string VideoMisfit(const VencOptions& o, const EncodePlan& plan, const SourceVideo& s) {
    const VideoPlan& v = plan.v;
    if (o.videoMode == VencVideoMode::Av1 || o.videoMode == VencVideoMode::Vp9 ||
        o.videoMode == VencVideoMode::Copy)
        return "the video encoder is not one the copy check knows";
    if (!v.error.empty())
        return v.error;
    if (v.qscale > 0)
        return "a constant quantiser has no bit rate to compare";
    if (v.bufferModel)
        return "a rate-control buffer limit cannot be checked without decoding";
    if (v.kbit <= 0 && v.crf < 0)
        return "the encoder's own rate has no bit rate to compare";
    if (s.codec != v.codec)
        return std::string("video codec ") + avcodec_get_name(s.codec) + ", not " +
               avcodec_get_name(v.codec);
    if (s.format != v.pixFmt)
        return "pixel format " + PixName(s.format) + ", not " + PixName(v.pixFmt);
    std::string m = ProfileMisfit(v, s);
    if (!m.empty())
        return m;
    if (IsInterlaced(s.fieldOrder) && plan.filters.deinterlace)
        return "the source is interlaced";
    if (s.rotation != 0)
        return "the picture is turned";
    m = PictureMisfit(v, s);
    if (!m.empty())
        return m;
    if (!FormatHolds(plan, s.codec))
        return "the " + plan.container.muxer + " format cannot hold the video";
    return {};
}

std::string AudioMisfit(const VencOptions& o, const EncodePlan& plan, const SourceAudio& s) {
    const AudioPlan& a = plan.a;
    if (o.audioMode == VencAudioMode::Opus || o.audioMode == VencAudioMode::Copy)
        return "the audio encoder is not one the copy check knows";
    if (!a.error.empty())
        return a.error;
    if (a.quality >= 0)
        return "a variable-rate MP3 quality has no bit rate to compare";
    if (s.codec != a.codec)
        return std::string("audio codec ") + avcodec_get_name(s.codec) + ", not " +
               avcodec_get_name(a.codec);
    if (s.codec == AV_CODEC_ID_AAC && s.profile != FF_PROFILE_AAC_LOW)
        return "the AAC is not low complexity";
    if (s.sampleRate != a.sampleRate)
        return "sample rate " + std::to_string(s.sampleRate) + " Hz, not " +
               std::to_string(a.sampleRate);
    if (s.channels != a.channels)
        return std::to_string(s.channels) + " channels, not " + std::to_string(a.channels);
    if (!FormatHolds(plan, s.codec))
        return "the " + plan.container.muxer + " format cannot hold the audio";
    return {};
}

bool SourceFitsTarget(const VencOptions& o, const OutputContainer& target,
                      const std::function<bool()>& stop, std::string* why) {
    auto no = [why](const std::string& reason) {
        *why = reason;
        return false;
    };
    std::string m = OptionsMisfit(o, target);
    if (!m.empty())
        return no(m);
    std::function<bool()> stopCopy = stop;
    FormatInputPtr fmt = OpenChecked(o.inputs[0], &stopCopy, why);
    if (!fmt)
        return false;
    int vi, ai;
    PickStreams(fmt.get(), o, &vi, &ai);
    if (vi < 0 && ai < 0)
        return no("nothing to copy");

    SourceVideo video;
    if (vi >= 0)
        video = DescribeVideo(fmt.get(), fmt->streams[vi]);
    EncodePlan plan = ResolvePlan(
        o, target, FactsOf(vi >= 0 ? &video : nullptr, ai >= 0 ? fmt->streams[ai] : nullptr));
    if (!(m = FiltersMisfit(plan.filters)).empty())
        return no(m);
    if (vi >= 0 && !(m = VideoMisfit(o, plan, video)).empty())
        return no(m);
    if (vi >= 0 && !(m = CombingMisfit(o, target, fmt.get(), vi, ai, stop, video, plan)).empty())
        return no(m);
    if (ai >= 0 && !(m = AudioMisfit(o, plan, DescribeAudio(fmt->streams[ai]))).empty())
        return no(m);
    const double videoBudget = vi >= 0 ? VideoBudgetKbit(plan) : -1;
    // PCM has the one rate its format gives
    const double audioBudget =
        ai >= 0 && plan.a.codec != AV_CODEC_ID_PCM_S16LE ? double(plan.a.kbit) : -1;

    const Span span = SpanOf(o, fmt.get());
    const bool trimmed = span.start > 0 || span.cutEnd;
    auto knownRate = [&](int index) {
        return index < 0 || (!trimmed && fmt->streams[index]->codecpar->bit_rate > 0);
    };
    const BufferModel vbv = vi >= 0 ? CeilingOf(plan.v) : BufferModel();
    if (!trimmed && !vbv.Given() && knownRate(vi) && knownRate(ai))
        return StatedRatesFit(fmt.get(), vi, ai, videoBudget, audioBudget, why);
    return PacketsFit(fmt.get(), span, vi, ai, videoBudget, audioBudget, vbv, stop, why);
}

}  // namespace venc
