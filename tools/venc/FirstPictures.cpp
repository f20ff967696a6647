/*
 * Opens a file on a demuxer and decoder of its own, feeds the decoder the packets of one stream
 * and passes each picture to the caller's function. A picture is released as soon as that function
 * returns, so it must reference or copy what it wants to keep. The stop function is asked between
 * steps and also from inside blocking reads.
 */
#include "FirstPictures.h"

#include "InputSource.h"

namespace venc {

bool DecodeFirstPictures(const std::string& path, int index, int threads,
                         const std::function<bool()>& stop, int64_t maxBytes,
                         const std::function<bool(AVFrame*, const AVStream*)>& take) {
    std::function<bool()> stopper = stop ? stop : [] { return false; };
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return false;
    // Set before opening, so that a stop request can also end an open that blocks.
    raw->interrupt_callback.callback = &StopInterrupt;
    raw->interrupt_callback.opaque = &stopper;
    // On failure avformat_open_input frees the context itself, so `format` takes it over only
    // afterwards.
    if (avformat_open_input(&raw, LocalUrl(path).c_str(), nullptr, nullptr) < 0)
        return false;
    FormatInputPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0 || index < 0 ||
        unsigned(index) >= format->nb_streams)
        return false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* st = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return false;
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
        return false;
    dec->pkt_timebase = st->time_base;
    dec->thread_count = threads;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return false;

    FramePtr frame = MakeFrame();
    PacketPtr packet = MakePacket();
    int64_t bytes = 0;
    bool draining = false;
    while (!stopper()) {
        if (!draining) {
            if (av_read_frame(format.get(), packet.get()) < 0) {
                // The end of the file, or a read error: the null packet makes the decoder give out
                // the pictures it still holds.
                draining = true;
                avcodec_send_packet(dec.get(), nullptr);
            } else {
                if (packet->stream_index == index) {
                    bytes += packet->size;
                    avcodec_send_packet(dec.get(), packet.get());
                }
                av_packet_unref(packet.get());
                if (bytes > maxBytes)
                    return true;  // a stream that never yields pictures
            }
        }
        bool any = false;
        // Emptied until the decoder wants more input, so that it can accept the next packet.
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            any = true;
            const bool more = take(frame.get(), st);
            av_frame_unref(frame.get());
            if (!more)
                return true;
        }
        if (draining && !any)
            return true;
    }
    return false;
}

}  // namespace venc
