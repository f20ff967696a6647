#include "OutputCheck.h"

#include <algorithm>
#include <cstdio>

#include "Libav.h"

namespace venc {

double EndTolerance(double frameRate, double gopSeconds) {
    double t = 0.5;
    if (frameRate > 0)
        t = std::max(t, 2.0 / frameRate);
    return t + std::max(0.0, gopSeconds);
}

bool EndedShort(double reached, double asked, double tolerance) {
    return asked > 0 && reached + tolerance < asked;
}

std::string ShortEndDetail(double reached, double asked) {
    char text[64];
    // venc runs in the C locale: the full stop, whatever the user's language
    std::snprintf(text, sizeof text, "%.3f %.3f", reached, asked);
    return text;
}

namespace {

int StopCallback(void* opaque) {
    const auto* stop = static_cast<const std::function<bool()>*>(opaque);
    return *stop && (*stop)() ? 1 : 0;
}

struct Decoder {
    int index = -1;
    CodecContextPtr ctx;
};

bool OpenDecoder(AVFormatContext* fmt, AVMediaType type, Decoder& d) {
    d.index = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
    if (d.index < 0)
        return false;
    const AVCodecParameters* par = fmt->streams[d.index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return false;
    d.ctx.reset(avcodec_alloc_context3(codec));
    if (!d.ctx || avcodec_parameters_to_context(d.ctx.get(), par) < 0)
        return false;
    d.ctx->thread_count = 1;
    return avcodec_open2(d.ctx.get(), codec, nullptr) >= 0;
}

// What a stretch of decoding found for each stream.
struct Stretch {
    bool got[2] = {false, false};      // a frame at or after the stretch's start
    bool fed[2] = {false, false};      // packets of the stream were read
    bool decoded[2] = {false, false};  // the decoder gave a frame of them
};

// Decodes from where the file stands until every wanted stream has given a frame at or past
// `from` (seconds) and `seconds` more of it, or the file ends.
void DecodeStretch(AVFormatContext* fmt, Decoder* decoders, size_t count, double from,
                   double seconds, Stretch& s) {
    bool* got = s.got;
    PacketPtr pkt = MakePacket();
    FramePtr frame = MakeFrame();
    double reached[2] = {-1, -1};
    auto take = [&](size_t i) {
        Decoder& d = decoders[i];
        while (avcodec_receive_frame(d.ctx.get(), frame.get()) >= 0) {
            const int64_t ts = frame->best_effort_timestamp;
            const double t =
                ts == AV_NOPTS_VALUE ? from : ts * av_q2d(fmt->streams[d.index]->time_base);
            if (t + 0.0005 >= from) {
                got[i] = true;
                reached[i] = std::max(reached[i], t);
            }
            s.decoded[i] = true;
            av_frame_unref(frame.get());
        }
    };
    auto done = [&] {
        for (size_t i = 0; i < count; ++i)
            if (decoders[i].ctx && (!got[i] || reached[i] < from + seconds))
                return false;
        return true;
    };
    while (!done()) {
        const int ret = av_read_frame(fmt, pkt.get());
        if (ret < 0)
            break;
        for (size_t i = 0; i < count; ++i) {
            if (decoders[i].ctx && pkt->stream_index == decoders[i].index) {
                s.fed[i] = true;
                if (avcodec_send_packet(decoders[i].ctx.get(), pkt.get()) >= 0)
                    take(i);
            }
        }
        av_packet_unref(pkt.get());
    }
    // the frames still held by the decoders belong to the stretch too
    for (size_t i = 0; i < count; ++i) {
        if (!decoders[i].ctx)
            continue;
        avcodec_send_packet(decoders[i].ctx.get(), nullptr);
        take(i);
        avcodec_flush_buffers(decoders[i].ctx.get());
    }
}

}  // namespace

std::string MissingInOutput(const std::string& path, bool video, bool audio,
                            const std::function<bool()>& stop, double* duration) {
    *duration = 0;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return std::string();
    raw->interrupt_callback.callback = &StopCallback;
    raw->interrupt_callback.opaque = const_cast<std::function<bool()>*>(&stop);
    const std::string url = !path.empty() && path[0] == '/' ? path : "file:" + path;
    if (avformat_open_input(&raw, url.c_str(), nullptr, nullptr) < 0)
        return stop && stop() ? std::string() : "start";
    FormatInputPtr fmt(raw);
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0)
        return stop && stop() ? std::string() : "start";
    if (fmt->duration > 0)
        *duration = fmt->duration / double(AV_TIME_BASE);

    Decoder decoders[2];
    if (video && !OpenDecoder(fmt.get(), AVMEDIA_TYPE_VIDEO, decoders[0]))
        return "video";
    if (audio && !OpenDecoder(fmt.get(), AVMEDIA_TYPE_AUDIO, decoders[1]))
        return "audio";
    if (!video && !audio)
        return std::string();

    // where the file's timeline begins (a program stream starts past zero)
    const double begin =
        fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time / double(AV_TIME_BASE) : 0.0;
    Stretch first;
    DecodeStretch(fmt.get(), decoders, 2, begin, 1.0, first);
    if (stop && stop())
        return std::string();
    if ((video && !first.got[0]) || (audio && !first.got[1]))
        return "start";
    if (*duration <= 1.0)
        return std::string();  // the first second was all of it

    // The last second, from the key frame before it: what is there decodes, and the picture
    // or the sound lasts into it (a sound that ends early is no fault of the file).
    const double last = begin + *duration - 1.0;
    const int64_t target = int64_t(last * AV_TIME_BASE);
    if (avformat_seek_file(fmt.get(), -1, INT64_MIN, target, target, 0) < 0 &&
        av_seek_frame(fmt.get(), -1, target, AVSEEK_FLAG_BACKWARD) < 0)
        return std::string();  // a file that cannot seek was read from its start only
    Stretch end;
    DecodeStretch(fmt.get(), decoders, 2, last, 0.5, end);
    if (stop && stop())
        return std::string();
    for (int i = 0; i < 2; ++i)
        if (end.fed[i] && !end.decoded[i])
            return "end";
    if (!end.got[0] && !end.got[1])
        return "end";
    return std::string();
}

}  // namespace venc
