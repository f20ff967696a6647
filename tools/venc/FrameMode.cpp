/*
 * Takes still pictures out of a video file at given times and writes them as PNG, to numbered
 * files or as records on standard output. ParseFrameModeOptions checks the arguments, then
 * RunFrameMode opens one CFrameReader and, for each time, seeks, decodes, fits the picture to the
 * box and encodes it. In serve mode the same steps run for request lines from standard input
 * instead of a list. The reader must be opened before a frame is asked for; after that it can be
 * asked for times in any order, since each request seeks afresh and flushes the decoder.
 */
#include "FrameMode.h"

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Libav.h"
extern "C" {
#include <libswscale/swscale.h>
}

namespace venc {

namespace {

struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

// Accepts text that is a number from end to end, between 0 and 1e7. The empty text is refused
// first because strtod would stop at its terminator and pass it as 0; isfinite refuses "inf" and
// "nan", which strtod understands. The upper limit keeps the later conversion to microseconds
// (1e13) well inside 64 bits.
bool ReadSeconds(const std::string& text, double* out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);  // venc runs in the C locale
    if (!end || *end != '\0' || !std::isfinite(v) || v < 0 || v > 1e7)
        return false;
    *out = v;
    return true;
}

std::string AvText(int ret) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(ret, buf, sizeof buf);
    return buf;
}

// A pipe may take only part of the data in one call, so the rest is offered again until nothing is
// left. A size of 0 succeeds without writing.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// One input file with its picture decoder, kept open over many requests. Open chooses the stream
// and sets the decoder up; FrameAt finds a picture by seeking and decoding forward, and tries
// again from further back when the seek landed too late.
class CFrameReader {
public:
    bool Open(const std::string& path, bool keyFrame, std::string* error) {
        AVFormatContext* raw = nullptr;
        int ret = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
        if (ret < 0) {
            *error = "cannot open '" + path + "': " + AvText(ret);
            return false;
        }
        // Ownership passes to format_ only now: a failed avformat_open_input has already freed the
        // context. From here on, the early returns leave the cleaning up to the members.
        format_.reset(raw);
        if ((ret = avformat_find_stream_info(raw, nullptr)) < 0) {
            *error = "cannot read the streams of '" + path + "': " + AvText(ret);
            return false;
        }
        const AVCodec* codec = nullptr;
        index_ = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (index_ < 0 || !codec) {
            *error = "'" + path + "' has no picture";
            return false;
        }
        // The demuxer may drop the packets of the other streams, which saves reading work; Decode
        // still compares the stream index.
        for (unsigned i = 0; i < raw->nb_streams; ++i)
            raw->streams[i]->discard =
                static_cast<int>(i) == index_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        stream_ = raw->streams[index_];
        decoder_.reset(avcodec_alloc_context3(codec));
        if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), stream_->codecpar) < 0) {
            *error = "cannot set up the picture decoder";
            return false;
        }
        // A key frame is the first picture out: frame threads would hold it back until each
        // has a frame of its own, so slices only. The exact frame needs the GOP decoded up to
        // it, where frame threads pay.
        decoder_->thread_count = 0;
        decoder_->thread_type = keyFrame ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
        decoder_->pkt_timebase = stream_->time_base;
        if ((ret = avcodec_open2(decoder_.get(), codec, nullptr)) < 0) {
            *error = "cannot open the picture decoder: " + AvText(ret);
            return false;
        }
        // Many containers do not start at 0. Times from the user count from this origin, in
        // microseconds.
        origin_ = raw->start_time != AV_NOPTS_VALUE ? raw->start_time : 0;
        return true;
    }

    // The frame for t seconds from the input's start into frame; its time in *shown.
    bool FrameAt(double t, bool keyFrame, AVFrame* frame, double* shown, std::string* error) {
        // With an origin of 1400000 and t = 12.345 the target is 13745000 in the container's
        // clock.
        const int64_t ts = origin_ + static_cast<int64_t>(std::llround(t * AV_TIME_BASE));
        if (keyFrame) {
            // Seeking on a named stream takes that stream's time base, not microseconds.
            const int64_t st = av_rescale_q(ts, AV_TIME_BASE_Q, stream_->time_base);
            if (av_seek_frame(format_.get(), index_, st, AVSEEK_FLAG_BACKWARD) < 0)
                Seek(origin_);
            // Drops the pictures of the previous request, and lets a decoder that was drained at
            // the end of the input accept packets again.
            avcodec_flush_buffers(decoder_.get());
            if (Decode(-1, frame, shown, nullptr, error))
                return true;
            // no key frame after where the seek landed (the end of an input without an
            // index): the exact search below goes back as far as it must
        }
        // As a trimmed conversion starts: seek before t, and further back while the first
        // picture the decoder shows is after t (an input without an index lands anywhere).
        for (int64_t margin = 0;; margin = margin == 0 ? AV_TIME_BASE : margin * 2) {
            // The margin goes 0, 1, 2, 4 seconds and so on, but never past the start of the input.
            // For t = 5 the seeks aim at 5, 4, 3, 1 and then 0 seconds. At the start no `late` is
            // passed, so Decode must either find a picture or fail, and the loop ends.
            const int64_t at = std::max(origin_, ts - margin);
            Seek(at);
            bool late = false;
            if (!Decode(t, frame, shown, at > origin_ ? &late : nullptr, error))
                return false;
            if (!late)
                return true;
        }
    }

private:
    // ts is both the wanted and the latest allowed position, so the seek lands at or before it.
    // When that fails, the reader goes back to the start. The flush keeps pictures from the old
    // position from being taken for the first ones at the new position.
    void Seek(int64_t ts) {
        if (avformat_seek_file(format_.get(), -1, INT64_MIN, ts, ts, 0) < 0)
            avformat_seek_file(format_.get(), -1, INT64_MIN, origin_, origin_, 0);
        avcodec_flush_buffers(decoder_.get());
    }

    // The time of a picture in seconds from the input's start, or -1 when it has no time stamp.
    // With a time base of 1/90000 and an origin of 1400000 the offset is 126000, so a time stamp
    // of 216000 gives 1.0. A picture at -1 never satisfies an exact target, but it is still kept
    // as the last one seen.
    double Seconds(const AVFrame* f) const {
        int64_t pts = f->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = f->pts;
        if (pts == AV_NOPTS_VALUE)
            return -1;
        const int64_t offset = av_rescale_q(origin_, AV_TIME_BASE_Q, stream_->time_base);
        return (pts - offset) * av_q2d(stream_->time_base);
    }

    // Decodes forward. target < 0: the first picture. Else the first picture at or after
    // target, or the last one when the input ends before. late (when given): set and the
    // search ends when the first picture is already after target.
    bool Decode(double target, AVFrame* frame, double* shown, bool* late, std::string* error) {
        PacketPtr pkt(av_packet_alloc());
        FramePtr candidate(av_frame_alloc());
        // `first` limits the lateness test to the first picture after the seek; `have` tells that
        // `frame` holds a picture to fall back on.
        bool eof = false, first = true, have = false;
        double haveSeconds = 0;
        for (;;) {
            int ret = avcodec_receive_frame(decoder_.get(), candidate.get());
            if (ret == 0) {
                const double s = Seconds(candidate.get());
                // Later pictures may lie beyond the target, but if even the first does, the right
                // one may have been skipped. `frame` is left untouched in that case, and the
                // caller seeks further back.
                if (first && late && s > target + 0.0005) {
                    *late = true;
                    av_frame_unref(candidate.get());
                    return true;
                }
                first = false;
                // av_frame_move_ref overwrites its destination without releasing it, so the
                // previous picture is dropped first.
                av_frame_unref(frame);
                av_frame_move_ref(frame, candidate.get());
                have = true;
                haveSeconds = s;
                // The half millisecond allows for times rounded to three decimals. At 30 frames
                // per second the third picture is at 0.066667; asked for as "0.067" it still
                // matches, where a strict comparison would go on to the one at 0.1.
                if (target < 0 || s >= target - 0.0005)
                    break;
                continue;
            }
            // EAGAIN means that the decoder wants another packet. Another result, or EAGAIN after
            // the null packet, ends the search with the last picture kept so far.
            if (ret != AVERROR(EAGAIN) || eof)
                break;
            ret = av_read_frame(format_.get(), pkt.get());
            if (ret < 0) {
                // The null packet starts draining: the loop goes on receiving the pictures which
                // the decoder held back for reordering or for its threads.
                eof = true;
                avcodec_send_packet(decoder_.get(), nullptr);
                continue;
            }
            if (pkt->stream_index == index_)
                avcodec_send_packet(decoder_.get(), pkt.get());
            av_packet_unref(pkt.get());
        }
        if (!have && late) {
            *late = true;  // landed after the last key frame: sought again further back
            return true;
        }
        if (!have) {
            *error = "no picture could be decoded there";
            return false;
        }
        *shown = haveSeconds;
        return true;
    }

    // Declared before the decoder and therefore destroyed after it. stream_ points into this
    // context and is not freed on its own.
    FormatInputPtr format_;
    CodecContextPtr decoder_;
    AVStream* stream_ = nullptr;
    int index_ = -1;
    int64_t origin_ = 0;

public:
    // Asks libavformat to weigh the stream's pixel aspect against the frame's. An unknown aspect
    // comes back as 0:1, which FitInBox treats as square pixels.
    AVRational SampleAspect(const AVFrame* f) const {
        AVRational r =
            av_guess_sample_aspect_ratio(format_.get(), stream_, const_cast<AVFrame*>(f));
        return r;
    }
};

// The frame scaled to w x h and written as PNG into out.
bool EncodePng(const AVFrame* src, int w, int h, std::vector<uint8_t>& out, std::string* error) {
    // Scales straight from the stored size to w x h, so a pixel aspect already worked into w is
    // applied in this one step.
    SwsPtr sws(sws_getContext(src->width, src->height, static_cast<AVPixelFormat>(src->format), w,
                              h, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    FramePtr rgb(av_frame_alloc());
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = w;
    rgb->height = h;
    if (!sws || av_frame_get_buffer(rgb.get(), 0) < 0) {
        *error = "cannot scale the picture";
        return false;
    }
    sws_scale(sws.get(), src->data, src->linesize, 0, src->height, rgb->data, rgb->linesize);
    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    CodecContextPtr enc(png ? avcodec_alloc_context3(png) : nullptr);
    if (!enc) {
        *error = "no PNG encoder";
        return false;
    }
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = AV_PIX_FMT_RGB24;
    // The encoder does not open without a time base; for a single picture its value has no effect.
    enc->time_base = AVRational{1, 25};
    int ret = avcodec_open2(enc.get(), png, nullptr);
    if (ret < 0) {
        *error = "cannot open the PNG encoder: " + AvText(ret);
        return false;
    }
    PacketPtr pkt(av_packet_alloc());
    // PNG compresses each picture by itself, so one frame sent gives one packet at once and no
    // draining is needed.
    if ((ret = avcodec_send_frame(enc.get(), rgb.get())) < 0 ||
        (ret = avcodec_receive_packet(enc.get(), pkt.get())) < 0) {
        *error = "cannot make the PNG: " + AvText(ret);
        return false;
    }
    out.assign(pkt->data, pkt->data + pkt->size);
    return true;
}

// Replaces the first "%d" by plain text substitution, not printf, so other percent signs in a file
// name mean nothing: "shot%d.png" with index 3 becomes "shot3.png". A pattern without it comes
// back unchanged, which ParseFrameModeOptions allows only for a single time.
std::string NumberedPath(const std::string& pattern, size_t index) {
    const size_t at = pattern.find("%d");
    if (at == std::string::npos)
        return pattern;
    return pattern.substr(0, at) + std::to_string(index) + pattern.substr(at + 2);
}

}  // namespace

// For 720x576 with pixel aspect 16:15 the display width is 768. In a 320x180 box the scale is the
// smaller of 0.4167 and 0.3125, which gives 240x180. Small pictures are enlarged by the same rule.
// The lower limit of 1 matters for extreme shapes: 4000x2 in a 100x100 box would round to a height
// of 0.
void FitInBox(int w, int h, int sarNum, int sarDen, int boxW, int boxH, int* outW, int* outH) {
    double dw = w, dh = h;
    if (sarNum > 0 && sarDen > 0)
        dw = w * static_cast<double>(sarNum) / sarDen;
    if (boxW > 0 && boxH > 0 && dw > 0 && dh > 0) {
        const double scale = std::min(boxW / dw, boxH / dh);
        dw *= scale;
        dh *= scale;
    }
    *outW = std::max(1, static_cast<int>(std::lround(dw)));
    *outH = std::max(1, static_cast<int>(std::lround(dh)));
}

bool ParseFrameModeOptions(const std::vector<std::string>& args, FrameModeOptions& out,
                           std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but stands last fails its branch and ends in the "unknown
        // or incomplete" message.
        const bool hasValue = i + 1 < args.size();
        if (a == "-key") {
            out.keyFrame = true;
        } else if (a == "-serve") {
            out.serve = true;
        } else if (a == "-i" && hasValue) {
            out.input = args[++i];
        } else if (a == "-o" && hasValue) {
            out.output = args[++i];
        } else if (a == "-at" && hasValue) {
            const std::string& list = args[++i];
            size_t from = 0;
            for (;;) {
                const size_t comma = list.find(',', from);
                double t = 0;
                // For the last item `comma` is npos and the length becomes huge, which substr cuts
                // to the end of the text. An empty item, as in "1,,2" or after a trailing comma,
                // is refused by ReadSeconds.
                if (!ReadSeconds(list.substr(from, comma - from), &t)) {
                    *error = "-at: '" + list + "' is not a list of times in seconds";
                    return false;
                }
                out.times.push_back(t);
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
        } else if (a == "-box" && hasValue) {
            const std::string& box = args[++i];
            int w = 0, h = 0;
            char tail = 0;
            // The %c catches anything after the height: "320x240" fills two values, "320x240p"
            // three, so the second is refused.
            if (std::sscanf(box.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 ||
                w > 8192 || h > 8192) {
                *error = "-box: '" + box + "' is not WIDTHxHEIGHT";
                return false;
            }
            out.boxWidth = w;
            out.boxHeight = h;
        } else {
            *error = "frame mode: unknown or incomplete option '" + a + "'";
            return false;
        }
    }
    // Serving takes its times from the requests, so a list of times or an output file is refused
    // here rather than ignored.
    if (out.serve) {
        if (out.input.empty() || !out.times.empty() || (!out.output.empty() && out.output != "-")) {
            *error = "-serve needs -i, takes its times on standard input and writes to it";
            return false;
        }
        out.output = "-";
        return true;
    }
    if (out.input.empty() || out.output.empty() || out.times.empty()) {
        *error = "frame mode needs -i, -at and -o";
        return false;
    }
    if (out.output != "-" && out.times.size() > 1 && out.output.find("%d") == std::string::npos) {
        *error = "several times need %d in the output name";
        return false;
    }
    return true;
}

namespace {

// The header line ends with the byte count of the PNG that follows, so the receiver knows where
// the binary data stops. Both parts go directly to the descriptor and nothing waits in a stdio
// buffer.
bool WriteRecord(long long index, double shown, int w, int h, const std::vector<uint8_t>& png) {
    char head[160];
    const int n = std::snprintf(head, sizeof head, "VCFRAME %lld %.6f %d %d %zu\n", index, shown, w,
                                h, png.size());
    return WriteAll(STDOUT_FILENO, reinterpret_cast<const uint8_t*>(head),
                    static_cast<size_t>(n)) &&
           WriteAll(STDOUT_FILENO, png.data(), png.size());
}

// The picture at t, fitted to the box, as PNG.
bool PictureAt(CFrameReader& reader, const FrameModeOptions& o, double t, AVFrame* frame,
               double* shown, int* w, int* h, std::vector<uint8_t>& png, std::string* error) {
    if (!reader.FrameAt(t, o.keyFrame, frame, shown, error))
        return false;
    const AVRational sar = reader.SampleAspect(frame);
    FitInBox(frame->width, frame->height, sar.num, sar.den, o.boxWidth, o.boxHeight, w, h);
    return EncodePng(frame, *w, *h, png, error);
}

// Serving: one request a line on standard input, "<id> <seconds>", one record out for each
// ("VCNONE <id>\n" when there is no picture there), until standard input ends. The file is
// opened once, which saves the start of a process and the probe of the file per picture.
int Serve(CFrameReader& reader, const FrameModeOptions& o) {
    FramePtr frame(av_frame_alloc());
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        long long id = 0;
        char timeText[64] = {};
        double t = 0;
        // A line that does not parse is skipped without an answer. The width 63 leaves room for
        // the terminator in timeText.
        if (std::sscanf(line, "%lld %63s", &id, timeText) != 2 || !ReadSeconds(timeText, &t))
            continue;
        double shown = 0;
        int w = 0, h = 0;
        std::vector<uint8_t> png;
        std::string why;
        bool ok = PictureAt(reader, o, t, frame.get(), &shown, &w, &h, png, &why);
        if (ok) {
            ok = WriteRecord(id, shown, w, h, png);
            if (!ok)
                return 1;  // the window has gone
            continue;
        }
        // A failed picture does not end the service: the reason is dropped, the id is answered
        // with VCNONE and the next request is read.
        char none[64];
        const int n = std::snprintf(none, sizeof none, "VCNONE %lld\n", id);
        if (!WriteAll(STDOUT_FILENO, reinterpret_cast<const uint8_t*>(none),
                      static_cast<size_t>(n)))
            return 1;
    }
    return 0;
}

}  // namespace

int RunFrameMode(const FrameModeOptions& o, std::string* error) {
    CFrameReader reader;
    if (!reader.Open(o.input, o.keyFrame, error))
        return 1;
    if (o.serve)
        return Serve(reader, o);
    FramePtr frame(av_frame_alloc());
    // Stops at the first time that fails; files written for earlier times stay.
    for (size_t i = 0; i < o.times.size(); ++i) {
        double shown = 0;
        if (!reader.FrameAt(o.times[i], o.keyFrame, frame.get(), &shown, error))
            return 1;
        const AVRational sar = reader.SampleAspect(frame.get());
        int w = 0, h = 0;
        FitInBox(frame->width, frame->height, sar.num, sar.den, o.boxWidth, o.boxHeight, &w, &h);
        std::vector<uint8_t> png;
        if (!EncodePng(frame.get(), w, h, png, error))
            return 1;
        if (o.output == "-") {
            if (!WriteRecord(static_cast<long long>(i), shown, w, h, png)) {
                *error = "cannot write the picture to the pipe";
                return 1;
            }
            continue;
        }
        const std::string path = NumberedPath(o.output, i);
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool written = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
        // Closing flushes what stdio still holds, so a full disk may show only here. The check
        // after it covers a file that could not be opened and a short write.
        if (f && std::fclose(f) != 0) {
            *error = "cannot write '" + path + "'";
            return 1;
        }
        if (!written) {
            *error = "cannot write '" + path + "'";
            return 1;
        }
    }
    return 0;
}

}  // namespace venc
