// Inputs read with libav's demuxers and decoders.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

#include "Failure.h"
#include "FieldCheck.h"
#include "InputSource.h"
#include "SourceFixups.h"
#include "protocol/SharedBlock.h"

namespace venc {

bool IsDecodeScript(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return ext == ".aok";
}

std::string LocalUrl(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path : "file:" + path;
}

int StopInterrupt(void* opaque) {
    const auto* stop = static_cast<const std::function<bool()>*>(opaque);
    return stop && *stop && (*stop)() ? 1 : 0;
}

std::unique_ptr<CInputSource> OpenInput(const std::string& path, const InputRequest& request,
                                        std::string* error) {
    if (IsDecodeScript(path))
        return OpenGstInput(path, request, error);
    return OpenLibavInput(path, request, error);
}

namespace {

class CLibavInput : public CInputSource {
public:
    bool Open(const std::string& path, const InputRequest& request, std::string* error);

    bool HasVideo() const override { return videoIndex_ >= 0; }
    bool HasAudio() const override { return audioIndex_ >= 0; }
    const VideoParams& Video() const override { return video_; }
    const AudioParams& Audio() const override { return audio_; }
    double Duration() const override {
        return format_->duration > 0 ? format_->duration / double(AV_TIME_BASE) : 0.0;
    }
    const AVCodecParameters* VideoCodecPar() const override {
        return videoIndex_ >= 0 ? format_->streams[videoIndex_]->codecpar : nullptr;
    }
    const AVCodecParameters* AudioCodecPar() const override {
        return audioIndex_ >= 0 ? format_->streams[audioIndex_]->codecpar : nullptr;
    }
    AVRational VideoPacketTimeBase() const override {
        return videoIndex_ >= 0 ? format_->streams[videoIndex_]->time_base : AVRational{1, 1};
    }
    AVRational AudioPacketTimeBase() const override {
        return audioIndex_ >= 0 ? format_->streams[audioIndex_]->time_base : AVRational{1, 1};
    }
    bool TextSubtitleSelected() const override { return subtitleIndex_ >= 0 && !bitmapSub_; }
    bool BitmapSubtitleSelected() const override { return subtitleIndex_ >= 0 && bitmapSub_; }

    int Next(AVFrame* frame, AVPacket* packet, SubtitlePicture* picture,
             InputEvent* event) override;
    void WriteFacts(SharedBlockLayout* block) const override;

private:
    bool OpenFormat(const std::string& path, const InputRequest& request, std::string* error);
    bool SelectStreams(const InputRequest& request, std::string* error);
    bool OpenVideo(const std::string& path, const InputRequest& request, std::string* error);
    bool OpenAudio(std::string* error);
    bool OpenSubtitle(std::string* error);
    bool OpenDecoder(int index, int threads, CodecContextPtr* out, std::string* error);
    int64_t StartOffset(int index) const;
    void SeekTo(int64_t ts);
    int ReadPacket(AVPacket* packet);
    // The reader stands at (or was sent past) the end of the file's data.
    bool DataEnded() const {
        AVIOContext* pb = format_->pb;
        if (!pb)
            return false;
        if (avio_feof(pb))
            return true;
        const int64_t size = avio_size(pb);
        return size > 0 && avio_tell(pb) >= size;
    }
    enum class Landing { Before, After, TooFar };
    Landing KeyFrameBy(double start);
    void SeekBeforeStart(double start);
    int DrainDecoder(AVCodecContext* ctx, int index, AVFrame* frame, InputEvent* event);
    int FlushNextDecoder();
    void HandOverPacket(AVPacket* packet, int index);
    bool DecodeSubtitle(AVPacket* packet, SubtitlePicture* picture);

    FormatInputPtr format_;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    int subtitleIndex_ = -1;
    bool bitmapSub_ = false;
    bool copyVideo_ = false;
    bool copyAudio_ = false;
    CodecContextPtr videoDec_;
    CodecContextPtr audioDec_;
    CodecContextPtr subDec_;
    VideoParams video_;
    AudioParams audio_;
    PacketPtr packet_ = MakePacket();
    int64_t packetsRead_ = 0;       // by the conversion, from the file
    std::deque<PacketPtr> replay_;  // read while seeking, delivered before the file's next
    AVCodecContext* pendingDecoder_ = nullptr;  // decoder that may still hold frames
    int pendingIndex_ = -1;
    bool readerEof_ = false;
    int flushStage_ = 0;  // after the end of the file: 0 video, 1 audio, 2 done
    int64_t lastVideoPts_ = AV_NOPTS_VALUE;
    double startSeconds_ = 0;     // where the conversion starts (-ss)
    std::function<bool()> stop_;  // the interrupt callback's opaque: lives as long as format_
};

bool CLibavInput::OpenDecoder(int index, int threads, CodecContextPtr* out, std::string* error) {
    AVStream* st = format_->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        Fail(error, ToolCause::NoStream,
             std::string("no decoder for ") + avcodec_get_name(st->codecpar->codec_id));
        return false;
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        *error = "out of memory";
        return false;
    }
    int ret = avcodec_parameters_to_context(ctx.get(), st->codecpar);
    if (ret >= 0) {
        ctx->pkt_timebase = st->time_base;
        ctx->thread_count = threads;
        ret = avcodec_open2(ctx.get(), codec, nullptr);
    }
    if (ret < 0) {
        Fail(error, ToolCause::NoStream,
             std::string("cannot open the ") + codec->name + " decoder: " + AvError(ret));
        return false;
    }
    *out = std::move(ctx);
    return true;
}

// The file opened with the stop request as its interrupt, and its streams read.
bool CLibavInput::OpenFormat(const std::string& path, const InputRequest& request,
                             std::string* error) {
    // A file that never delivers (a FIFO nobody writes to, a hung mount) must not hold
    // the stop request: every read of the context asks the callback first.
    stop_ = request.stop;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        *error = "out of memory";
        return false;
    }
    raw->interrupt_callback.callback = &StopInterrupt;
    raw->interrupt_callback.opaque = &stop_;
    int ret = avformat_open_input(&raw, LocalUrl(path).c_str(), nullptr, nullptr);
    if (ret < 0) {
        Fail(error, SourceCause(ret), "cannot open '" + path + "': " + AvError(ret));
        return false;
    }
    format_.reset(raw);
    ret = avformat_find_stream_info(format_.get(), nullptr);
    if (ret < 0) {
        Fail(error, SourceCause(ret), "cannot read the streams of '" + path + "': " + AvError(ret));
        return false;
    }
    return true;
}

// The streams taken: the first picture (no cover art), the sound and subtitle the request
// names (else the best sound), only the kinds the request decodes or copies.
bool CLibavInput::SelectStreams(const InputRequest& request, std::string* error) {
    int audioCount = 0, subCount = 0;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        AVStream* st = format_->streams[i];
        st->discard = AVDISCARD_ALL;
        switch (st->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                if (videoIndex_ < 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                    videoIndex_ = int(i);
                break;
            case AVMEDIA_TYPE_AUDIO:
                if (audioCount++ == request.audioId)
                    audioIndex_ = int(i);
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                if (subCount++ == request.subtitleId)
                    subtitleIndex_ = int(i);
                break;
            default:
                break;
        }
    }
    if (request.audioId < 0 && audioCount > 0)
        audioIndex_ =
            av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
    if (audioIndex_ < 0)
        audioIndex_ = -1;
    // A position past the audio streams of a file that has some is a mistake of the caller;
    // a file without audio simply converts without it.
    if (request.audioId >= 0 && audioCount > 0 && audioIndex_ < 0) {
        Fail(error, ToolCause::TrackMissing,
             "-aid " + std::to_string(request.audioId) + ": the input has only " +
                 std::to_string(audioCount) + " audio stream(s)");
        return false;
    }
    if (request.subtitleId >= 0 && subtitleIndex_ < 0) {
        Fail(error, ToolCause::TrackMissing,
             "-sid " + std::to_string(request.subtitleId) + ": the input has only " +
                 std::to_string(subCount) + " subtitle stream(s)");
        return false;
    }
    if (!request.decodeVideo && !request.copyVideo)
        videoIndex_ = -1;
    if (!request.decodeAudio && !request.copyAudio)
        audioIndex_ = -1;
    copyVideo_ = request.copyVideo;
    copyAudio_ = request.copyAudio;
    return true;
}

// The video stream's facts, and its decoder unless it is copied.
bool CLibavInput::OpenVideo(const std::string& path, const InputRequest& request,
                            std::string* error) {
    AVStream* st = format_->streams[videoIndex_];
    st->discard = AVDISCARD_DEFAULT;
    video_.width = st->codecpar->width;
    video_.height = st->codecpar->height;
    video_.format = AVPixelFormat(st->codecpar->format);
    video_.sampleAspect =
        st->sample_aspect_ratio.num ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
    video_.timeBase = st->time_base;
    video_.frameRate = av_guess_frame_rate(format_.get(), st, nullptr);
    video_.rotation = StreamRotation(st);
    video_.fieldOrder = st->codecpar->field_order;
    video_.primaries = st->codecpar->color_primaries;
    video_.transfer = st->codecpar->color_trc;
    video_.matrix = st->codecpar->color_space;
    video_.range = st->codecpar->color_range;
    if (!copyVideo_) {
        if (!OpenDecoder(videoIndex_, request.threads, &videoDec_, error))
            return false;
        video_.format = videoDec_->pix_fmt;
        video_.width = videoDec_->width;
        video_.height = videoDec_->height;
        // interlaced pictures come at television sizes (up to 1080 lines)
        if (request.findFields && !IsInterlaced(video_.fieldOrder) && video_.width <= 1920 &&
            video_.height <= 1088) {
            FieldCounts counts;
            if (CountFields(path, videoIndex_, kFieldCheckPictures, request.threads, request.stop,
                            &counts) &&
                IsInterlaced(FieldOrderOf(counts)))
                video_.fieldOrder = FieldOrderOf(counts);
        }
        if (video_.transfer == AVCOL_TRC_SMPTE2084 || video_.transfer == AVCOL_TRC_ARIB_STD_B67)
            video_.hdr = ReadHdrMetadata(st, path, videoIndex_, request.threads, request.stop);
    }
    if (video_.width <= 0 || video_.height <= 0) {
        Fail(error, ToolCause::NoStream, "the video stream of '" + path + "' has no picture size");
        return false;
    }
    return true;
}

bool CLibavInput::OpenAudio(std::string* error) {
    AVStream* st = format_->streams[audioIndex_];
    st->discard = AVDISCARD_DEFAULT;
    audio_.timeBase = st->time_base;
    if (!copyAudio_) {
        if (!OpenDecoder(audioIndex_, 1, &audioDec_, error))
            return false;
        audio_.sampleRate = audioDec_->sample_rate;
        audio_.format = audioDec_->sample_fmt;
        av_channel_layout_copy(&audio_.layout, &audioDec_->ch_layout);
        if (audio_.layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&audio_.layout, audio_.layout.nb_channels);
    } else {
        audio_.sampleRate = st->codecpar->sample_rate;
    }
    if (audio_.sampleRate <= 0) {
        // An audio stream nobody can decode the format of is left out, not fatal.
        audioIndex_ = -1;
        audioDec_.reset();
    }
    return true;
}

// Bitmap subtitles are decoded here to be burnt in; text subtitles go to the filters.
bool CLibavInput::OpenSubtitle(std::string* error) {
    AVStream* st = format_->streams[subtitleIndex_];
    const AVCodecDescriptor* d = avcodec_descriptor_get(st->codecpar->codec_id);
    bitmapSub_ = d && (d->props & AV_CODEC_PROP_BITMAP_SUB);
    if (bitmapSub_) {
        st->discard = AVDISCARD_DEFAULT;
        if (!OpenDecoder(subtitleIndex_, 1, &subDec_, error))
            return false;
    }
    return true;
}

bool CLibavInput::Open(const std::string& path, const InputRequest& request, std::string* error) {
    if (!OpenFormat(path, request, error) || !SelectStreams(request, error))
        return false;
    if (videoIndex_ >= 0 && !OpenVideo(path, request, error))
        return false;
    if (audioIndex_ >= 0 && !OpenAudio(error))
        return false;
    if (subtitleIndex_ >= 0 && !OpenSubtitle(error))
        return false;
    if (videoIndex_ < 0 && audioIndex_ < 0) {
        Fail(error, ToolCause::NoStream, "'" + path + "' has no stream to convert");
        return false;
    }
    startSeconds_ = request.startSeconds;
    if (request.startSeconds > 0)
        SeekBeforeStart(request.startSeconds);
    return true;
}

void CLibavInput::SeekTo(int64_t ts) {
    const int64_t origin = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
    if (avformat_seek_file(format_.get(), -1, INT64_MIN, ts, ts, 0) < 0)
        avformat_seek_file(format_.get(), -1, INT64_MIN, origin, origin, 0);
    replay_.clear();
    if (videoDec_)
        avcodec_flush_buffers(videoDec_.get());
}

int CLibavInput::ReadPacket(AVPacket* packet) {
    if (replay_.empty())
        return av_read_frame(format_.get(), packet);
    av_packet_move_ref(packet, replay_.front().get());
    replay_.pop_front();
    return 0;
}

// Decodes the picture from where the last seek landed up to the first key frame the decoder
// shows: Before when that frame begins at or before `start` (seconds from the input's start),
// so every frame from the start on decodes from its references. The packets read are kept for
// the conversion, which begins with them; more than kMaxKept bytes of them (a stream whose
// frames are never flagged key frames) end the search.
CLibavInput::Landing CLibavInput::KeyFrameBy(double start) {
    constexpr int64_t kMaxKept = 64 << 20;
    AVStream* st = format_->streams[videoIndex_];
    const int64_t offset = StartOffset(videoIndex_);
    FramePtr frame = MakeFrame();
    bool eof = false;
    int64_t kept = 0;
    for (;;) {
        int ret = avcodec_receive_frame(videoDec_.get(), frame.get());
        if (ret == 0) {
            const int64_t pts = frame->best_effort_timestamp;
            const bool key = frame->key_frame || frame->pict_type == AV_PICTURE_TYPE_I;
            av_frame_unref(frame.get());
            if (pts == AV_NOPTS_VALUE)
                continue;
            const double t = (pts - offset) * av_q2d(st->time_base);
            if (t > start + 0.0005)
                return Landing::After;  // the start was passed without a key frame
            if (key)
                return Landing::Before;
            continue;
        }
        if (ret != AVERROR(EAGAIN) || eof)
            return Landing::After;  // the seek landed past every key frame before the start
        if (stop_ && stop_())
            return Landing::Before;  // the run ends anyway
        if (kept > kMaxKept)
            return Landing::TooFar;
        PacketPtr pkt = MakePacket();
        if (av_read_frame(format_.get(), pkt.get()) < 0) {
            eof = true;
            avcodec_send_packet(videoDec_.get(), nullptr);
            continue;
        }
        if (pkt->stream_index == videoIndex_)
            avcodec_send_packet(videoDec_.get(), pkt.get());
        kept += pkt->size;
        replay_.push_back(std::move(pkt));
    }
}

// Lands before the start on a key frame; the frames up to the start are decoded and dropped by
// the trim filters, which makes the cut exact. A container with an index seeks straight to
// the key frame; one without (MPEG transport and program streams) lands wherever the nearest
// time stamp is, often after the GOP's key frame, and a decoder started there shows nothing
// before the next one: the start is then sought again further back, by a growing margin, until
// the decoder's first key frame lies at or before it (at worst from the input's own start).
// Stream copy keeps the plain seek: a copy starts on the key frame the seek finds.
void CLibavInput::SeekBeforeStart(double start) {
    const int64_t origin = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
    const int64_t ts = origin + int64_t(start * AV_TIME_BASE);
    if (!videoDec_) {
        SeekTo(ts);
        return;
    }
    for (int64_t margin = 0;; margin = margin == 0 ? AV_TIME_BASE : margin * 2) {
        const int64_t at = std::max(origin, ts - margin);
        SeekTo(at);
        if (at <= origin)
            break;  // decoded from the input's own start
        const Landing landing = KeyFrameBy(start);
        if (landing == Landing::Before)
            break;
        if (landing == Landing::TooFar) {
            SeekTo(origin);
            break;
        }
    }
    // the conversion decodes the kept packets again from the first
    avcodec_flush_buffers(videoDec_.get());
}

int64_t CLibavInput::StartOffset(int index) const {
    if (format_->start_time == AV_NOPTS_VALUE)
        return 0;
    return Rescale(format_->start_time, AV_TIME_BASE_Q, format_->streams[index]->time_base);
}

int CLibavInput::DrainDecoder(AVCodecContext* ctx, int index, AVFrame* frame, InputEvent* event) {
    int ret = avcodec_receive_frame(ctx, frame);
    if (ret < 0)
        return ret;
    int64_t pts = frame->best_effort_timestamp;
    if (index == videoIndex_) {
        if (pts == AV_NOPTS_VALUE) {
            pts = lastVideoPts_ == AV_NOPTS_VALUE ? 0 : lastVideoPts_ + 1;
        } else {
            pts -= StartOffset(index);
        }
        lastVideoPts_ = pts;
        *event = InputEvent::VideoFrame;
    } else {
        pts = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : pts - StartOffset(index);
        // A seek lands inside a stream that has no index: the first sound packet may be the
        // tail of a frame, which decodes into a frame of another form. Before the start it
        // would be cut anyway; it must not end the run.
        const bool otherForm = frame->sample_rate != audio_.sampleRate ||
                               frame->format != audio_.format ||
                               frame->ch_layout.nb_channels != audio_.layout.nb_channels;
        if (otherForm && pts != AV_NOPTS_VALUE &&
            pts * av_q2d(format_->streams[index]->time_base) < startSeconds_) {
            av_frame_unref(frame);
            return DrainDecoder(ctx, index, frame, event);
        }
        *event = InputEvent::AudioFrame;
    }
    frame->pts = pts;
    return 0;
}

bool CLibavInput::DecodeSubtitle(AVPacket* packet, SubtitlePicture* picture) {
    AVSubtitle sub{};
    int got = 0;
    int ret = avcodec_decode_subtitle2(subDec_.get(), &sub, &got, packet);
    if (ret < 0 || !got)
        return false;
    AVStream* st = format_->streams[subtitleIndex_];
    double base = packet->pts == AV_NOPTS_VALUE
                      ? 0
                      : (packet->pts - StartOffset(subtitleIndex_)) * av_q2d(st->time_base);
    picture->startTime = base + sub.start_display_time / 1000.0;
    picture->endTime = sub.end_display_time > sub.start_display_time
                           ? base + sub.end_display_time / 1000.0
                           : base + 5.0;
    if (packet->duration > 0 && sub.end_display_time <= sub.start_display_time)
        picture->endTime = base + packet->duration * av_q2d(st->time_base);
    int cw = subDec_->width > 0 ? subDec_->width : video_.width;
    int ch = subDec_->height > 0 ? subDec_->height : video_.height;
    picture->canvasWidth = cw;
    picture->canvasHeight = ch;
    picture->rgba.assign(size_t(cw) * ch * 4, 0);
    for (unsigned r = 0; r < sub.num_rects; ++r) {
        const AVSubtitleRect* rect = sub.rects[r];
        if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1])
            continue;
        const uint32_t* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
        for (int y = 0; y < rect->h; ++y) {
            int cy = rect->y + y;
            if (cy < 0 || cy >= ch)
                continue;
            for (int x = 0; x < rect->w; ++x) {
                int cx = rect->x + x;
                if (cx < 0 || cx >= cw)
                    continue;
                uint32_t argb = palette[rect->data[0][y * rect->linesize[0] + x]];
                uint8_t* px = &picture->rgba[(size_t(cy) * cw + cx) * 4];
                px[0] = (argb >> 16) & 0xff;
                px[1] = (argb >> 8) & 0xff;
                px[2] = argb & 0xff;
                px[3] = (argb >> 24) & 0xff;
            }
        }
    }
    avsubtitle_free(&sub);
    return true;
}

// Flush the decoders in turn; each one gives its last frames, then EOF. The next one to
// flush becomes the pending decoder; none is left once all are flushed.
int CLibavInput::FlushNextDecoder() {
    while (flushStage_ < 2) {
        AVCodecContext* ctx = flushStage_ == 0 ? videoDec_.get() : audioDec_.get();
        int index = flushStage_ == 0 ? videoIndex_ : audioIndex_;
        ++flushStage_;
        if (!ctx)
            continue;
        int ret = avcodec_send_packet(ctx, nullptr);
        if (ret < 0 && ret != AVERROR_EOF)
            return ret;
        pendingDecoder_ = ctx;
        pendingIndex_ = index;
        break;
    }
    return 0;
}

// A packet of a copied stream goes out as read, its times from the start of the input.
void CLibavInput::HandOverPacket(AVPacket* packet, int index) {
    av_packet_move_ref(packet, packet_.get());
    int64_t off = StartOffset(index);
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= off;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts -= off;
}

int CLibavInput::Next(AVFrame* frame, AVPacket* packet, SubtitlePicture* picture,
                      InputEvent* event) {
    for (;;) {
        if (pendingDecoder_) {
            int ret = DrainDecoder(pendingDecoder_, pendingIndex_, frame, event);
            if (ret == 0)
                return 0;
            // A damaged picture that a decoder thread reports late is skipped like one
            // refused at once (below).
            if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF && ret != AVERROR_INVALIDDATA)
                return ret;
            pendingDecoder_ = nullptr;
        }
        if (readerEof_) {
            const int ret = FlushNextDecoder();
            if (ret < 0)
                return ret;
            if (pendingDecoder_)
                continue;
            *event = InputEvent::End;
            return 0;
        }
        int ret = ReadPacket(packet_.get());
        if (ret == AVERROR_EOF ||
            (ret < 0 && packetsRead_ > 0 && (ret == AVERROR_INVALIDDATA || DataEnded()))) {
            // A file whose data stops before its index says (cut short, still being written:
            // the demuxer finds its next packet missing or broken) ends where its data does;
            // what was read is kept, and the end check tells that it fell short.
            if (ret != AVERROR_EOF)
                fprintf(stderr, "venc: the source's data ends early: %s\n", AvError(ret).c_str());
            readerEof_ = true;
            continue;
        }
        if (ret < 0)
            return ret;
        ++packetsRead_;
        int index = packet_->stream_index;
        if (index == subtitleIndex_ && bitmapSub_) {
            bool got = DecodeSubtitle(packet_.get(), picture);
            av_packet_unref(packet_.get());
            if (got) {
                *event = InputEvent::Subtitle;
                return 0;
            }
            continue;
        }
        bool isVideo = index == videoIndex_, isAudio = index == audioIndex_;
        if ((isVideo && copyVideo_) || (isAudio && copyAudio_)) {
            HandOverPacket(packet, index);
            *event = isVideo ? InputEvent::VideoPacket : InputEvent::AudioPacket;
            return 0;
        }
        AVCodecContext* ctx = isVideo ? videoDec_.get() : isAudio ? audioDec_.get() : nullptr;
        if (!ctx) {
            av_packet_unref(packet_.get());
            continue;
        }
        ret = avcodec_send_packet(ctx, packet_.get());
        av_packet_unref(packet_.get());
        // A damaged packet is skipped, as players do; the decoder resynchronises.
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_INVALIDDATA)
            return ret;
        pendingDecoder_ = ctx;
        pendingIndex_ = index;
    }
}

int StreamKind(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_AUDIO:
            return 2;
        case AVMEDIA_TYPE_SUBTITLE:
            return 3;
        case AVMEDIA_TYPE_VIDEO:
            return 1;
        case AVMEDIA_TYPE_ATTACHMENT:
            return 5;
        default:
            return 4;  // data and anything else
    }
}

void CLibavInput::WriteFacts(SharedBlockLayout* block) const {
    int vi = -1;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        AVStream* st = format_->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            vi = int(i);
            break;
        }
    }
    int ai = audioIndex_;
    if (ai < 0)
        ai = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, vi, nullptr, 0);
    if (vi >= 0) {
        AVStream* st = format_->streams[vi];
        CopyField(block->videoCodec, avcodec_get_name(st->codecpar->codec_id));
        block->videoBitrate = int32_t(st->codecpar->bit_rate / 1000);
        // the size the viewer sees: a phone's upright picture of a sideways-stored stream
        const bool quarterTurn = StreamRotation(st) % 180 != 0;
        block->width = quarterTurn ? st->codecpar->height : st->codecpar->width;
        block->height = quarterTurn ? st->codecpar->width : st->codecpar->height;
        const AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio
                                                           : st->codecpar->sample_aspect_ratio;
        WriteSampleAspect(*block, sar.num, sar.den, quarterTurn);
        AVRational fr = av_guess_frame_rate(format_.get(), st, nullptr);
        block->frameRate = fr.num > 0 && fr.den > 0 ? float(av_q2d(fr)) : 0.0f;
    }
    if (ai >= 0) {
        AVStream* st = format_->streams[ai];
        CopyField(block->audioCodec, avcodec_get_name(st->codecpar->codec_id));
        block->audioBitrate = int32_t(st->codecpar->bit_rate / 1000);
        block->sampleRate = st->codecpar->sample_rate;
        block->channels = st->codecpar->ch_layout.nb_channels;
    }
    double seconds = Duration();
    block->duration = seconds > 0 ? uint32_t(seconds) : 0;

    for (CTrackInfo& t : block->tracks)
        t = CTrackInfo();
    int n = 0;
    for (unsigned i = 0; i < format_->nb_streams && n < kMaxTracks; ++i) {
        AVStream* st = format_->streams[i];
        CTrackInfo& t = block->tracks[n++];
        t.kind = StreamKind(st->codecpar->codec_type);
        t.streamId = int32_t(i);
        const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0);
        const AVDictionaryEntry* title = av_dict_get(st->metadata, "title", nullptr, 0);
        CopyField(t.language, lang ? lang->value : "");
        CopyField(t.name, title ? title->value : "");
    }
}

}  // namespace

std::unique_ptr<CInputSource> OpenLibavInput(const std::string& path, const InputRequest& request,
                                             std::string* error) {
    auto input = std::make_unique<CLibavInput>();
    if (!input->Open(path, request, error))
        return nullptr;
    return input;
}

}  // namespace venc
