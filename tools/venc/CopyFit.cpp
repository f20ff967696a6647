#include "CopyFit.h"

#include <algorithm>
#include <cmath>

#include "InputSource.h"
#include "Libav.h"
#include "SourceFixups.h"

extern "C" {
#include <libavutil/display.h>
}

namespace venc {
namespace {

// Measured rates are averages over the span, container overhead and rounding aside: a source
// written at the step's rate measures a little above it.
constexpr double kRateAllowance = 1.02;

const AVCodec* EncoderNamed(const std::string& name, AVMediaType type) {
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

AVRational SnapRate(AVRational r) {
    static const AVRational standard[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                          {30, 1},       {50, 1}, {60000, 1001}, {60, 1},
                                          {15000, 1001}, {15, 1}, {12, 1},       {10, 1}};
    for (const AVRational& s : standard)
        if (std::fabs(av_q2d(r) - av_q2d(s)) < 0.005)
            return s;
    return r;
}

// What the options would make of the video: codec, and either a bit rate (kbit/s) or a
// constant rate factor. Empty codec name: a target the check does not know.
struct VideoTarget {
    AVCodecID codec = AV_CODEC_ID_NONE;
    bool x264 = false;
    bool x265 = false;
    double kbit = -1;
    double crf = -1;
    double ceiling = -1;  // kbit/s a constant-rate-factor step may never pass (vbv_maxrate)
    std::string refusal;  // why no comparison is possible
};

VideoTarget VideoTargetOf(const VencOptions& o, const AVOutputFormat* of) {
    VideoTarget t;
    auto rateOr = [](int own, int lavc) { return own > 0 ? own : lavc; };
    switch (o.videoMode) {
        case VencVideoMode::X264:
            t.codec = AV_CODEC_ID_H264;
            t.x264 = true;
            t.kbit = rateOr(o.x264.bitrate, o.lavc.vbitrate);
            t.ceiling = o.x264.vbvMaxrate;
            break;
        case VencVideoMode::X265:
            t.codec = AV_CODEC_ID_HEVC;
            t.x265 = true;
            t.kbit = rateOr(o.x265.bitrate, o.lavc.vbitrate);
            t.ceiling = o.x265.vbvMaxrate;
            break;
        case VencVideoMode::Xvid:
            t.codec = AV_CODEC_ID_MPEG4;
            if (o.xvid.fixedQuant > 0)
                t.refusal = "a constant quantiser has no bit rate to compare";
            t.kbit = rateOr(o.xvid.bitrate, o.lavc.vbitrate);
            break;
        case VencVideoMode::Default:
        case VencVideoMode::Lavc: {
            std::string name = o.lavc.vcodec;
            const AVCodec* c = nullptr;
            if (name.empty() && of && of->video_codec != AV_CODEC_ID_NONE)
                c = avcodec_find_encoder(of->video_codec);
            else if (!name.empty())
                c = EncoderNamed(name, AVMEDIA_TYPE_VIDEO);
            if (!c) {
                t.refusal = "no video encoder for the output";
                break;
            }
            t.codec = c->id;
            t.x264 = c->id == AV_CODEC_ID_H264 && std::string(c->name) == "libx264";
            if (o.lavc.vqscale > 0 && !t.x264)
                t.refusal = "a constant quantiser has no bit rate to compare";
            t.kbit = o.lavc.vbitrate;
            break;
        }
        default:
            t.refusal = "the video encoder is not one the copy check knows";
            break;
    }
    if (t.kbit <= 0) {
        t.kbit = -1;
        // libx264 without a bit rate encodes at its crf (23 unless given); the other encoders
        // get the pipeline's default rate
        if (t.x264)
            t.crf = o.x264.crf >= 0 ? o.x264.crf : 23;
        else if (t.x265)
            t.crf = o.x265.crf >= 0 ? o.x265.crf : 28;
        else
            t.kbit = 800;
    }
    if (o.lavc.rcMaxRate > 0 || o.lavc.rcBufSize > 0)
        t.refusal = "a rate-control buffer limit cannot be checked without decoding";
    return t;
}

struct AudioTarget {
    AVCodecID codec = AV_CODEC_ID_NONE;
    double kbit = -1;  // -1: no limit (PCM)
    int channels = 0;  // 0 keep
    std::string refusal;
};

AudioTarget AudioTargetOf(const VencOptions& o, const AVOutputFormat* of, int sourceChannels) {
    AudioTarget t;
    t.channels = o.channels;
    switch (o.audioMode) {
        case VencAudioMode::Mp3Lame:
            t.codec = AV_CODEC_ID_MP3;
            if (o.lame.quality >= 0 && o.lame.mode != VencLameMode::Abr &&
                o.lame.mode != VencLameMode::Cbr)
                t.refusal = "a variable-rate MP3 quality has no bit rate to compare";
            t.kbit = o.lame.bitrate > 0 ? o.lame.bitrate : 128;
            if (!t.channels && o.lame.channelMode == 3)
                t.channels = 1;
            break;
        case VencAudioMode::Pcm:
            t.codec = AV_CODEC_ID_PCM_S16LE;
            break;
        case VencAudioMode::Default:
        case VencAudioMode::Lavc: {
            const AVCodec* c = nullptr;
            if (o.lavc.acodec.empty() && of && of->audio_codec != AV_CODEC_ID_NONE)
                c = avcodec_find_encoder(of->audio_codec);
            else if (!o.lavc.acodec.empty())
                c = EncoderNamed(o.lavc.acodec, AVMEDIA_TYPE_AUDIO);
            if (!c) {
                t.refusal = "no audio encoder for the output";
                break;
            }
            t.codec = c->id;
            int channels = t.channels > 0 ? t.channels : sourceChannels;
            t.kbit = o.lavc.abitrate > 0 ? o.lavc.abitrate : channels > 2 ? 384 : 128;
            break;
        }
        default:
            t.refusal = "the audio encoder is not one the copy check knows";
            break;
    }
    return t;
}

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

}  // namespace

double CrfCeilingKbit(double crf, int width, int height, double fps) {
    double bpp = 0.08 * std::pow(2.0, (23.0 - crf) / 6.0);
    return bpp * width * height * fps / 1000.0;
}

double HevcCrfCeilingKbit(double crf, int width, int height, double fps) {
    // x265's crf 28 looks about like x264's 23 at about half the bits
    return CrfCeilingKbit(crf - 5, width, height, fps) / 2;
}

bool SourceFitsTarget(const VencOptions& o, const CopyTarget& target,
                      const std::function<bool()>& stop, std::string* why) {
    auto no = [why](const std::string& reason) {
        *why = reason;
        return false;
    };
    if (o.inputs.size() != 1)
        return no("a join is encoded");
    const std::string& path = o.inputs[0];
    if (IsDecodeScript(path))
        return no("a decode script has no packets to copy");
    if (target.programStream)
        return no("the MPEG program-stream forms are always encoded");
    const bool lavf = o.container == VencContainer::Lavf ||
                      (o.container == VencContainer::Default && !o.lavfFormat.empty());
    if (!lavf || !o.fourcc.empty())
        return no("only -of lavf outputs are copied");
    if (o.subtitleId >= 0 || !o.subtitleFile.empty())
        return no("subtitles are burnt in");
    if (o.vf.expandWidth > 0)
        return no("the picture gets a letter box");
    if (o.volumeGiven && o.volumeDb != 0)
        return no("the volume changes");
    const AVOutputFormat* of = av_guess_format(target.muxer.c_str(), nullptr, nullptr);
    if (!of)
        return no("unknown output format");

    std::function<bool()> stopCopy = stop;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return no("out of memory");
    raw->interrupt_callback.callback = &StopInterrupt;
    raw->interrupt_callback.opaque = &stopCopy;
    if (avformat_open_input(&raw, LocalUrl(path).c_str(), nullptr, nullptr) < 0)
        return no("cannot open the source");
    FormatInputPtr fmt(raw);
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0)
        return no("cannot read the streams");

    int vi = -1, ai = -1, audioCount = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && vi < 0 &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            vi = int(i);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audioCount++ == o.audioId)
            ai = int(i);
    }
    if (o.audioId < 0 && audioCount > 0)
        ai = std::max(-1, av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, vi, nullptr, 0));
    if (o.noVideo)
        vi = -1;
    if (o.noSound)
        ai = -1;
    if (vi < 0 && ai < 0)
        return no("nothing to copy");

    const double duration = fmt->duration > 0 ? fmt->duration / double(AV_TIME_BASE) : 0;
    const double spanStart = o.startSeconds;
    double spanEnd = o.lengthSeconds >= 0 ? spanStart + o.lengthSeconds : duration;
    if (duration > 0)
        spanEnd = std::min(spanEnd, duration);
    const bool cutEnd = o.lengthSeconds >= 0 && (duration <= 0 || spanEnd < duration - 0.001);

    // --- video: codec, profile and level, picture, rate ----------------------------------
    double videoBudget = -1;  // kbit/s the source may use; -1 no limit
    if (vi >= 0) {
        const AVStream* st = fmt->streams[vi];
        const AVCodecParameters* p = st->codecpar;
        VideoTarget t = VideoTargetOf(o, of);
        if (!t.refusal.empty())
            return no(t.refusal);
        if (p->codec_id != t.codec)
            return no(std::string("video codec ") + avcodec_get_name(p->codec_id) + ", not " +
                      avcodec_get_name(t.codec));
        if (p->format != AV_PIX_FMT_YUV420P)
            return no("the picture is not 8-bit 4:2:0");
        if (t.codec == AV_CODEC_ID_H264) {
            const std::string& want = t.x264 ? o.x264.profile : std::string();
            int wantRank = want == "baseline" ? 0 : want == "main" ? 1 : 2;
            int rank = H264Rank(p->profile);
            bool plainBaseline = p->profile == FF_PROFILE_H264_BASELINE;
            if (!(plainBaseline && wantRank == 0) && (rank < 0 || rank > wantRank))
                return no("H.264 profile " + std::to_string(p->profile) + " is above " +
                          (want.empty() ? "high" : want));
            if (t.x264 && !o.x264.level.empty()) {
                int wantLevel = int(std::lround(atof(o.x264.level.c_str()) * 10));
                if (p->level <= 0 || p->level > wantLevel)
                    return no("H.264 level " + std::to_string(p->level) + " is above " +
                              o.x264.level);
            }
        }
        if (t.codec == AV_CODEC_ID_HEVC) {
            // 8-bit 4:2:0 is Main (or a still picture); Main 10 and the range extensions are
            // refused by the pixel format above
            if (p->profile != FF_PROFILE_HEVC_MAIN && p->profile != FF_PROFILE_UNKNOWN &&
                !(p->profile == FF_PROFILE_HEVC_MAIN_STILL_PICTURE &&
                  o.x265.profile == "mainstillpicture"))
                return no("HEVC profile " + std::to_string(p->profile) + " is not Main");
            if (!o.x265.level.empty()) {
                // HEVC levels are stored as 30 times the level's number
                int wantLevel = int(std::lround(atof(o.x265.level.c_str()) * 30));
                if (p->level <= 0 || p->level > wantLevel)
                    return no("HEVC level " + std::to_string(p->level) + " is above " +
                              o.x265.level);
            }
        }
        if (p->field_order != AV_FIELD_PROGRESSIVE && p->field_order != AV_FIELD_UNKNOWN &&
            o.deinterlace)
            return no("the source is interlaced");
        if (StreamRotation(st) != 0)
            return no("the picture is turned");
        // the size the options ask for, in the pipeline's terms (0 keeps a side, -3 keeps
        // the aspect)
        const AVRational sar =
            st->sample_aspect_ratio.num ? st->sample_aspect_ratio : p->sample_aspect_ratio;
        const double sarValue = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
        int w = p->width, h = p->height;
        if (o.vf.scaleWidth || o.vf.scaleHeight) {
            const double dar = p->width * sarValue / p->height;
            w = o.vf.scaleWidth == 0 ? p->width : o.vf.scaleWidth;
            h = o.vf.scaleHeight == 0 ? p->height : o.vf.scaleHeight;
            if (w == -3)
                w = std::max(2, int(std::lround(h * dar / 2.0) * 2));
            if (h == -3)
                h = std::max(2, int(std::lround(w / dar / 2.0) * 2));
        }
        if (w != p->width || h != p->height)
            return no("picture " + std::to_string(p->width) + "x" + std::to_string(p->height) +
                      ", not " + std::to_string(w) + "x" + std::to_string(h));
        if (o.lavc.aspect.Given()) {
            double dar = p->width * sarValue / p->height;
            if (std::fabs(dar / o.lavc.aspect.Value() - 1) > 0.01)
                return no("another aspect");
        } else if ((o.vf.scaleWidth || o.vf.scaleHeight) && std::fabs(sarValue - 1) > 0.001) {
            return no("the pixels are not square");
        }
        const AVRational rate = av_guess_frame_rate(fmt.get(), const_cast<AVStream*>(st), nullptr);
        if (rate.num <= 0 || rate.den <= 0)
            return no("the frame rate is not known");
        if (st->avg_frame_rate.num > 0 && st->r_frame_rate.num > 0 &&
            std::fabs(av_q2d(st->avg_frame_rate) / av_q2d(st->r_frame_rate) - 1) > 0.01)
            return no("the frame rate varies");
        if (o.ofps.Given()) {
            AVRational want = SnapRate(AVRational{o.ofps.num, o.ofps.den});
            if (std::fabs(av_q2d(rate) / av_q2d(want) - 1) > 0.001)
                return no("frame rate " + std::to_string(av_q2d(rate)) + ", not " +
                          std::to_string(av_q2d(want)));
        }
        videoBudget = t.kbit > 0 ? t.kbit
                      : t.x265   ? HevcCrfCeilingKbit(t.crf, w, h, av_q2d(rate))
                                 : CrfCeilingKbit(t.crf, w, h, av_q2d(rate));
        // a step's stated ceiling holds whatever its constant rate factor would allow
        if (t.ceiling > 0 && videoBudget > t.ceiling)
            videoBudget = t.ceiling;
        if (avformat_query_codec(of, p->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            return no(std::string("the ") + of->name + " format cannot hold the video");
    }

    // --- audio: codec, rate, channels -----------------------------------------------------
    double audioBudget = -1;
    if (ai >= 0) {
        const AVCodecParameters* p = fmt->streams[ai]->codecpar;
        AudioTarget t = AudioTargetOf(o, of, p->ch_layout.nb_channels);
        if (!t.refusal.empty())
            return no(t.refusal);
        if (p->codec_id != t.codec)
            return no(std::string("audio codec ") + avcodec_get_name(p->codec_id) + ", not " +
                      avcodec_get_name(t.codec));
        if (p->codec_id == AV_CODEC_ID_AAC && p->profile != FF_PROFILE_AAC_LOW)
            return no("the AAC is not low complexity");
        if (o.sampleRate > 0 && p->sample_rate != o.sampleRate)
            return no("sample rate " + std::to_string(p->sample_rate) + " Hz, not " +
                      std::to_string(o.sampleRate));
        if (target.muxer == "flv" && p->sample_rate != 44100 && p->sample_rate != 22050 &&
            p->sample_rate != 11025)
            return no("a sample rate the flv format cannot hold");
        if (t.channels > 0 && p->ch_layout.nb_channels != t.channels)
            return no(std::to_string(p->ch_layout.nb_channels) + " channels, not " +
                      std::to_string(t.channels));
        audioBudget = t.kbit;
        if (avformat_query_codec(of, p->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            return no(std::string("the ") + of->name + " format cannot hold the audio");
    }

    // --- the packets: bit rates, and key frames where the span is cut ---------------------
    const bool trimmed = spanStart > 0 || cutEnd;
    auto knownRate = [&](int index) {
        return index < 0 || (!trimmed && fmt->streams[index]->codecpar->bit_rate > 0);
    };
    if (!trimmed && knownRate(vi) && knownRate(ai)) {
        if (vi >= 0 && videoBudget > 0 &&
            fmt->streams[vi]->codecpar->bit_rate / 1000.0 > videoBudget * kRateAllowance)
            return no("video bit rate " + Num(fmt->streams[vi]->codecpar->bit_rate / 1000.0) +
                      " kbit/s is above " + Num(videoBudget));
        if (ai >= 0 && audioBudget > 0 &&
            fmt->streams[ai]->codecpar->bit_rate / 1000.0 > audioBudget * kRateAllowance)
            return no("audio bit rate " + Num(fmt->streams[ai]->codecpar->bit_rate / 1000.0) +
                      " kbit/s is above " + Num(audioBudget));
        return true;
    }
    if (spanEnd <= spanStart && duration > 0)
        return no("the span is empty");
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == vi || int(i) == ai ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const int64_t origin = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
    if (spanStart > 0) {
        int64_t ts = origin + int64_t(spanStart * AV_TIME_BASE);
        if (avformat_seek_file(fmt.get(), -1, INT64_MIN, ts, ts, 0) < 0)
            return no("cannot seek to the start");
    }
    PacketPtr pkt = MakePacket();
    double bytes[2] = {0, 0};
    double lastTime = spanStart;
    bool startChecked = vi < 0 || spanStart <= 0;
    bool endKey = false;  // the video key frame where the span ends was seen
    int afterEnd = 0;     // video packets read past it
    const double kSame = 0.001;
    // With the span's length known the budget is known: a source over it stops the scan.
    const double known = (duration > 0 || cutEnd) ? spanEnd - spanStart : 0;
    for (;;) {
        if (stop && stop())
            return no("stopped");
        if (av_read_frame(fmt.get(), pkt.get()) < 0)
            break;
        const int index = pkt->stream_index;
        const AVStream* st = fmt->streams[index];
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const double t = ts == AV_NOPTS_VALUE
                             ? lastTime
                             : ts * av_q2d(st->time_base) - origin / double(AV_TIME_BASE);
        const bool video = index == vi;
        const bool key = pkt->flags & AV_PKT_FLAG_KEY;
        const int size = pkt->size;
        av_packet_unref(pkt.get());
        if (video && !startChecked) {
            // the copy begins at the key frame the seek found: it must be the start itself
            if (!key || std::fabs(t - spanStart) > kSame)
                return no("the start is not on a key frame");
            startChecked = true;
        }
        if (cutEnd && t >= spanEnd - kSame) {
            if (!video)
                continue;
            if (!endKey && (!key || std::fabs(t - spanEnd) > kSame))
                return no("the end is not on a key frame");
            endKey = true;
            // a few packets more show whether frames after it in the file belong before it
            if (++afterEnd > 16)
                break;
            continue;
        }
        if (video && endKey)
            return no("frames stored after the end's key frame are shown before it");
        if (t < spanStart - kSame)
            continue;
        lastTime = std::max(lastTime, t);
        bytes[video ? 0 : 1] += size;
        if (known > 0 && video && videoBudget > 0 &&
            bytes[0] * 8 / 1000 > videoBudget * kRateAllowance * known)
            return no("video bit rate is above " + Num(videoBudget) + " kbit/s");
        if (known > 0 && !video && audioBudget > 0 &&
            bytes[1] * 8 / 1000 > audioBudget * kRateAllowance * known)
            return no("audio bit rate is above " + Num(audioBudget) + " kbit/s");
    }
    const double seconds = known > 0 ? known : lastTime - spanStart;
    if (seconds <= 0)
        return no("the span has no length");
    if (videoBudget > 0 && bytes[0] * 8 / 1000 > videoBudget * kRateAllowance * seconds)
        return no("video bit rate is above " + Num(videoBudget) + " kbit/s");
    if (audioBudget > 0 && bytes[1] * 8 / 1000 > audioBudget * kRateAllowance * seconds)
        return no("audio bit rate is above " + Num(audioBudget) + " kbit/s");
    if (!startChecked)
        return no("no key frame at the start");
    return true;
}

}  // namespace venc
