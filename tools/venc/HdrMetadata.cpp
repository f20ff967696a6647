#include "HdrMetadata.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "InputSource.h"

namespace venc {

namespace {

bool Valid(const AVMasteringDisplayMetadata& m) {
    return m.has_primaries && m.has_luminance && m.max_luminance.den > 0 &&
           m.white_point[0].den > 0;
}

void TakeFrom(const AVMasteringDisplayMetadata* md, const AVContentLightMetadata* cl,
              HdrMetadata* out) {
    if (md && !out->hasMastering && Valid(*md)) {
        out->mastering = *md;
        out->hasMastering = true;
    }
    if (cl && !out->hasLightLevel && (cl->MaxCLL > 0 || cl->MaxFALL > 0)) {
        out->lightLevel = *cl;
        out->hasLightLevel = true;
    }
}

// The first picture's side data: H.265 sources often state it in SEI messages only.
void ReadFirstPicture(const std::string& path, int index, int threads,
                      const std::function<bool()>& stop, HdrMetadata* out) {
    std::function<bool()> stopper = stop ? stop : [] { return false; };
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return;
    raw->interrupt_callback.callback = &StopInterrupt;
    raw->interrupt_callback.opaque = &stopper;
    if (avformat_open_input(&raw, LocalUrl(path).c_str(), nullptr, nullptr) < 0)
        return;
    FormatInputPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0 || index < 0 ||
        unsigned(index) >= format->nb_streams)
        return;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* st = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return;
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
        return;
    dec->pkt_timebase = st->time_base;
    dec->thread_count = threads;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return;
    FramePtr frame = MakeFrame();
    PacketPtr packet = MakePacket();
    int64_t bytes = 0;
    constexpr int64_t kMaxBytes = 8 << 20;
    bool draining = false;
    while (!stopper()) {
        if (!draining) {
            if (av_read_frame(format.get(), packet.get()) < 0) {
                draining = true;
                avcodec_send_packet(dec.get(), nullptr);
            } else {
                if (packet->stream_index == index) {
                    bytes += packet->size;
                    avcodec_send_packet(dec.get(), packet.get());
                }
                av_packet_unref(packet.get());
                if (bytes > kMaxBytes)
                    return;
            }
        }
        if (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            const AVFrameSideData* md =
                av_frame_get_side_data(frame.get(), AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
            const AVFrameSideData* cl =
                av_frame_get_side_data(frame.get(), AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
            TakeFrom(md ? reinterpret_cast<const AVMasteringDisplayMetadata*>(md->data) : nullptr,
                     cl ? reinterpret_cast<const AVContentLightMetadata*>(cl->data) : nullptr, out);
            return;  // the first picture says it or nothing does
        }
        if (draining)
            return;
    }
}

// An integer count of `unit`s in a rational, rounded.
long long Units(AVRational r, double perUnit) {
    return r.den > 0 ? std::llround(av_q2d(r) * perUnit) : 0;
}

// A number in the C locale's form, whatever the user's.
std::string Plain(double v) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.6f", v);
    for (char* c = buf; *c; ++c)
        if (*c == ',')
            *c = '.';
    // no trailing zeros: "0.265000" -> "0.265", "1000.000000" -> "1000"
    std::string s = buf;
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
