// The transcoder's encoders: opened from the encode plan, fed pictures and sound (the
// audio FIFO), flushed, and their two-pass logs.
#include "TranscoderStages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "EncodePlan.h"
#include "Failure.h"
#include "SourceFixups.h"

namespace venc {

// MPEG-4 Part 2 states its profile and level in the visual object sequence header
// (00 00 01 B0, then the indication byte), in the headers before the first picture.
// libxvid writes Advanced Simple level 5 whatever the stream is: the plan's level goes in.
void StateMpeg4ProfileLevel(uint8_t* data, int size, int code) {
    for (int i = 0; i + 4 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if (data[i + 3] == 0xB0)
            data[i + 4] = uint8_t(code);
        if (data[i + 3] == 0xB6)  // a picture: the headers are behind
            return;
    }
}

// Everything but the frame size goes onto the encoder as the plan has it.
bool CTranscoder::ConfigureVideoEncoder(AVCodecContext* enc, std::string* error) {
    const VideoPlan& v = plan_.v;
    enc->width = outWidth_;
    enc->height = outHeight_;
    enc->pix_fmt = v.pixFmt;
    enc->time_base = av_inv_q(v.fps);
    enc->framerate = v.fps;
    enc->sample_aspect_ratio = sar_;
    enc->color_primaries = v.colour.primaries;
    enc->color_trc = v.colour.transfer;
    enc->colorspace = v.colour.matrix;
    enc->color_range = v.colour.range;
    if (IsInterlaced(v.fieldOrder)) {
        enc->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        enc->field_order = v.fieldOrder;
    }
    enc->thread_count = v.threads >= 0 ? v.threads : host_.Threads();
    if (v.qscale > 0) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * v.qscale;
    } else if (v.kbit > 0) {
        enc->bit_rate = v.kbit * 1000;
    }
    if (v.maxKbit > 0)
        enc->rc_max_rate = v.maxKbit * 1000;
    if (v.minKbit > 0)
        enc->rc_min_rate = v.minKbit * 1000;
    if (v.bufferBits > 0)
        enc->rc_buffer_size = int(v.bufferBits);
    if (v.qmin > 0)
        enc->qmin = v.qmin;
    if (v.qmax > 0)
        enc->qmax = v.qmax;
    if (v.gop > 0)
        enc->gop_size = v.gop;
    if (v.bFrames >= 0)
        enc->max_b_frames = v.bFrames;
    if (v.mbDecision >= 0)
        enc->mb_decision = v.mbDecision;
    if (v.scanOffset)
        av_opt_set_int(enc->priv_data, "scan_offset", 1, 0);  // MPEG-2 only
    // SVT-AV1 writes its banner and settings table to stderr unless told its log level
    if (v.svtAv1)
        setenv("SVT_LOG", "1", 0);
    // settings the user asked for must take: an encoder without them is an error
    for (const auto& [name, value] : v.settings) {
        int r = av_opt_set(enc, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
        if (r < 0) {
            Fail(error, ToolCause::SettingsRefused,
                 std::string("the ") + v.encoder->name + " encoder does not take " + name + "=" +
                     value + ": " + AvError(r),
                 name + ("=" + value));
            return false;
        }
    }
    if (out_->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return true;
}

// The plan's frame first; an encoder that still refuses it gets coarser size steps. Only the
// last refusal is reported, the earlier ones would be noise.
bool CTranscoder::OpenVideoEncoder(std::string* error) {
    const VideoPlan& v = plan_.v;
    if (!v.error.empty()) {
        *error = v.error;
        return false;
    }
    fps_ = v.fps;
    CodecContextPtr enc;
    int lastW = -1, lastH = -1;
    for (int attempt = 0;; ++attempt) {
        const bool lastTry = attempt >= 3;
        const FrameGeometry frame = FrameForAttempt(v, attempt);
        outWidth_ = frame.width;
        outHeight_ = frame.height;
        if (outWidth_ == lastW && outHeight_ == lastH && !lastTry)
            continue;
        lastW = outWidth_;
        lastH = outHeight_;
        enc.reset(avcodec_alloc_context3(v.encoder));
        if (!enc) {
            *error = "out of memory";
            return false;
        }
        sar_ = frame.sar;
        if (!ConfigureVideoEncoder(enc.get(), error))
            return false;
        SetPassFlags(enc.get());
        const int level = av_log_get_level();
        if (!lastTry)
            av_log_set_level(AV_LOG_QUIET);
        int ret = avcodec_open2(enc.get(), v.encoder, nullptr);
        av_log_set_level(level);
        if (ret >= 0)
            break;
        if (lastTry) {
            const std::string what = std::to_string(outWidth_) + "x" + std::to_string(outHeight_) +
                                     " at " + RateText(v.fps);
            Fail(error, ToolCause::SettingsRefused,
                 std::string("cannot open the ") + v.encoder->name + " encoder (" + what +
                     "): " + AvError(ret),
                 what);
            return false;
        }
    }
    if (!AddStream(video_, std::move(enc), error))
        return false;
    video_.st->sample_aspect_ratio = sar_;
    video_.st->avg_frame_rate = v.fps;
    if (!v.fourcc.empty())
        video_.st->codecpar->codec_tag = MKTAG(v.fourcc[0], v.fourcc[1], v.fourcc[2], v.fourcc[3]);
    else
        TagHevc(muxer_, video_.st);
    return true;
}

bool CTranscoder::OpenAudioEncoder(std::string* error) {
    const AudioPlan& a = plan_.a;
    if (!a.error.empty()) {
        *error = a.error;
        return false;
    }
    CodecContextPtr enc(avcodec_alloc_context3(a.encoder));
    if (!enc) {
        *error = "out of memory";
        return false;
    }
    enc->sample_rate = a.sampleRate;
    av_channel_layout_default(&enc->ch_layout, a.channels);
    enc->sample_fmt = a.sampleFormat;
    enc->time_base = {1, a.sampleRate};
    if ((a.abr && av_opt_set_int(enc->priv_data, "abr", 1, 0) < 0) ||
        (a.noJointStereo && av_opt_set_int(enc->priv_data, "joint_stereo", 0, 0) < 0)) {
        Fail(error, ToolCause::SettingsRefused,
             "the libmp3lame encoder does not take the -lameopts settings", "-lameopts");
        return false;
    }
    if (a.quality >= 0) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * a.quality;
    }
    if (a.kbit > 0)
        enc->bit_rate = a.kbit * 1000;
    if (out_->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    int ret = avcodec_open2(enc.get(), a.encoder, nullptr);
    if (ret < 0) {
        const std::string what =
            std::to_string(a.sampleRate) + " Hz, " + std::to_string(a.channels) + " channels";
        Fail(error, ToolCause::SettingsRefused,
             std::string("cannot open the ") + a.encoder->name + " encoder (" + what +
                 "): " + AvError(ret),
             what);
        return false;
    }
    if (!AddStream(audio_, std::move(enc), error))
        return false;
    audioFrameSize_ = audio_.enc->frame_size > 0 ? audio_.enc->frame_size : 1024;
    fifo_.reset(av_audio_fifo_alloc(audio_.enc->sample_fmt, audio_.enc->ch_layout.nb_channels,
                                    audioFrameSize_ * 4));
    if (!fifo_) {
        *error = "out of memory";
        return false;
    }
    return LeadAviSound(error);
}

bool IsXvid(const AVCodecContext* enc) {
    return strcmp(enc->codec->name, "libxvid") == 0;
}

// Frames between a picture's decoding and its showing (B-frames).
int CTranscoder::VideoReorderFrames() const {
    if (!video_.enc)
        return 0;
    if (IsXvid(video_.enc.get()))
        return video_.enc->max_b_frames > 0 ? 1 : 0;  // it leaves has_b_frames 0
    return video_.enc->has_b_frames;
}

bool CTranscoder::Encode(StreamPipe& p, AVFrame* frame, std::string* error) {
    AVCodecContext* enc = p.enc.get();
    AVStream* st = p.st;
    int ret = avcodec_send_frame(enc, frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        *error = std::string("the ") + enc->codec->name + " encoder failed: " + AvError(ret);
        return false;
    }
    for (;;) {
        ret = avcodec_receive_packet(enc, encPacket_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0) {
            *error = std::string("the ") + enc->codec->name + " encoder failed: " + AvError(ret);
            return false;
        }
        encPacket_->stream_index = st->index;
        if (!p.IsVideo() && shiftAudioPadding_) {
            // AVI (see LeadAviSound) places sound by its byte count: the packets follow each
            // other from 0, priming included. A gap in their times would have the muxer count
            // empty packets into the stream's length, which readers take as its duration.
            encPacket_->pts = encPacket_->dts = aviSoundSamples_;
            aviSoundSamples_ +=
                encPacket_->duration > 0 ? encPacket_->duration : std::max(enc->frame_size, 1);
        }
        if (p.IsVideo() && IsXvid(enc)) {
            // libxvid stamps each packet with the frame that went in when it came out: the
            // packet after the key frame skips a frame (a muxer that places pictures by count
            // fills the gap with a repeated picture) and a B-frame carries a later frame's
            // time. In decoding order the packets follow each other frame by frame.
            if (xvidPackets_ > t_.lastVideoPts) {  // made from the extra last picture
                av_packet_unref(encPacket_.get());
                continue;
            }
            encPacket_->dts = xvidPackets_++ - VideoReorderFrames();
            if (encPacket_->pts == AV_NOPTS_VALUE || encPacket_->pts < encPacket_->dts)
                encPacket_->pts = encPacket_->dts;
        }
        if (p.IsVideo() && enc->codec_id == AV_CODEC_ID_MPEG4 && plan_.v.mpeg4ProfileLevel >= 0 &&
            (encPacket_->flags & AV_PKT_FLAG_KEY) && av_packet_make_writable(encPacket_.get()) >= 0)
            StateMpeg4ProfileLevel(encPacket_->data, encPacket_->size, plan_.v.mpeg4ProfileLevel);
        if (size_) {
            (p.IsVideo() ? size_->videoBytes : size_->audioBytes) += encPacket_->size;
            if (p.IsVideo())
                TakeStats(enc);
        }
        av_packet_rescale_ts(encPacket_.get(), enc->time_base, st->time_base);
        if (!WriteDueSubtitles(encPacket_.get(), st, error))
            return false;
        ret = av_interleaved_write_frame(out_.get(), encPacket_.get());
        if (ret < 0) {
            Fail(error, OutputCause(ret), "cannot write the output: " + AvError(ret));
            return false;
        }
    }
}

// A filtered picture gets its place in the output's timeline and is encoded, unless it
// falls outside the span or before what is written.
bool CTranscoder::TakePicture(AVFrame* frame, std::string* error) {
    AVRational tb = av_buffersink_get_time_base(video_.sink);
    int64_t pts = video_.base + Rescale(frame->pts, tb, video_.enc->time_base);
    if (frame->pts == AV_NOPTS_VALUE)
        pts = t_.lastVideoPts + 1;
    // the frame-rate filter may repeat the last frame past the end of a trimmed span
    bool pastEnd = o_.lengthSeconds >= 0 &&
                   pts >= video_.base + llround(o_.lengthSeconds / av_q2d(video_.enc->time_base));
    if (pts <= t_.lastVideoPts || pastEnd || pts >= videoLimit_)  // joins never step back
        return true;
    t_.lastVideoPts = pts;
    frame->pts = pts;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    av_frame_unref(lastFrame_.get());
    if (av_frame_ref(lastFrame_.get(), frame) < 0) {
        *error = "out of memory";
        return false;
    }
    return Encode(video_, frame, error);
}

// Whatever the filters made of the input's end, the last picture is shown until the
// instant its frame ends (videoLimit_).
bool CTranscoder::HoldLastFrame(std::string* error) {
    if (!lastFrame_->buf[0])
        return true;
    while (t_.lastVideoPts + 1 < videoLimit_) {
        FramePtr copy(av_frame_clone(lastFrame_.get()));
        if (!copy) {
            *error = "out of memory";
            return false;
        }
        copy->pts = ++t_.lastVideoPts;
        copy->pict_type = AV_PICTURE_TYPE_NONE;
        if (!Encode(video_, copy.get(), error))
            return false;
    }
    av_frame_unref(tailFrame_.get());
    av_frame_move_ref(tailFrame_.get(), lastFrame_.get());
    return true;
}

// libxvid gives back nothing when it is flushed, so the B-frame it still holds would be lost:
// the last picture goes in once more to push it out, and what the extra picture makes is
// not written.
bool CTranscoder::FlushXvid(std::string* error) {
    if (!IsXvid(video_.enc.get()) || VideoReorderFrames() <= 0 || !tailFrame_->buf[0])
        return true;
    tailFrame_->pts = t_.lastVideoPts + 1;
    tailFrame_->pict_type = AV_PICTURE_TYPE_NONE;
    return Encode(video_, tailFrame_.get(), error);
}

bool CTranscoder::WriteSilence(int64_t samples, std::string* error) {
    const int chunk = 4096;
    uint8_t** data = nullptr;
    int channels = audio_.enc->ch_layout.nb_channels;
    if (av_samples_alloc_array_and_samples(&data, nullptr, channels, chunk, audio_.enc->sample_fmt,
                                           0) < 0) {
        *error = "out of memory";
        return false;
    }
    av_samples_set_silence(data, 0, chunk, channels, audio_.enc->sample_fmt);
    bool ok = true;
    while (samples > 0 && ok) {
        int n = int(std::min<int64_t>(samples, chunk));
        if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(data), n) < n) {
            *error = "out of memory";
            ok = false;
        }
        samples -= n;
        t_.audioWritten += n;
    }
    av_freep(&data[0]);
    av_freep(&data);
    return ok;
}

bool CTranscoder::FeedFifo(AVFrame* frame, std::string* error) {
    int rate = audio_.enc->sample_rate;
    int64_t tolerance = rate / 50;  // 20 ms: below that the clock of the samples rules
    int offset = 0;
    if (frame->pts != AV_NOPTS_VALUE) {
        int64_t pos = audio_.base + Rescale(frame->pts, av_buffersink_get_time_base(audio_.sink),
                                            AVRational{1, rate});
        int64_t gap = pos - t_.audioWritten;
        if (gap > tolerance) {
            if (!WriteSilence(gap, error))
                return false;
        } else if (gap < -tolerance) {
            if (-gap >= frame->nb_samples)
                return true;  // wholly behind what is written
            offset = int(-gap);
        }
    }
    int n = frame->nb_samples - offset;
    if (n <= 0)
        return true;
    void* planes[AV_NUM_DATA_POINTERS] = {};
    int bytesPerSample = av_get_bytes_per_sample(audio_.enc->sample_fmt);
    bool planar = av_sample_fmt_is_planar(audio_.enc->sample_fmt);
    int planeCount = planar ? audio_.enc->ch_layout.nb_channels : 1;
    int step = planar ? bytesPerSample : bytesPerSample * audio_.enc->ch_layout.nb_channels;
    for (int p = 0; p < planeCount && p < AV_NUM_DATA_POINTERS; ++p)
        planes[p] = frame->extended_data[p] + size_t(offset) * step;
    if (av_audio_fifo_write(fifo_.get(), planes, n) < n) {
        *error = "out of memory";
        return false;
    }
    t_.audioWritten += n;
    return EncodeFifo(false, error);
}

bool CTranscoder::EncodeFifo(bool final, std::string* error) {
    for (;;) {
        int avail = av_audio_fifo_size(fifo_.get());
        if (avail <= 0 || (avail < audioFrameSize_ && !final))
            return true;
        int n = std::min(avail, audioFrameSize_);
        bool variable = audio_.enc->codec->capabilities &
                        (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME);
        if (n < audioFrameSize_ && !variable) {
            // the encoder takes whole frames only: the last one is completed with silence
            if (!WriteSilence(audioFrameSize_ - n, error))
                return false;
            n = audioFrameSize_;
        }
        encFrame_->nb_samples =
            audio_.enc->frame_size > 0 && !variable ? audio_.enc->frame_size : n;
        encFrame_->format = audio_.enc->sample_fmt;
        encFrame_->sample_rate = audio_.enc->sample_rate;
        if (av_channel_layout_copy(&encFrame_->ch_layout, &audio_.enc->ch_layout) < 0 ||
            av_frame_get_buffer(encFrame_.get(), 0) < 0) {
            *error = "out of memory";
            return false;
        }
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(encFrame_->data), n) < n) {
            *error = "audio buffer failure";
            return false;
        }
        encFrame_->nb_samples = n;
        encFrame_->pts = t_.audioEncoded;
        t_.audioEncoded += n;
        bool ok = Encode(audio_, encFrame_.get(), error);
        av_frame_unref(encFrame_.get());
        if (!ok)
            return false;
    }
}

// The encoder's part in two passes: the first writes its log, the second reads it. x264 and
// x265 keep the log in files of their own; the others hand it over in memory.
void CTranscoder::SetPassFlags(AVCodecContext* enc) {
    if (!size_ || size_->pass == 0)
        return;
    const std::string name = enc->codec->name;
    const bool first = size_->pass == 1;
    if (name == "libx265") {
        for (auto& [key, value] : plan_.v.settings)
            if (key == "x265-params") {
                const std::string passParams =
                    ":pass=" + std::to_string(size_->pass) + ":stats=" + size_->statsFile;
                std::string list = value + passParams;
                av_opt_set(enc, "x265-params", list.c_str(), AV_OPT_SEARCH_CHILDREN);
            }
        return;
    }
    enc->flags |= first ? AV_CODEC_FLAG_PASS1 : AV_CODEC_FLAG_PASS2;
    if (name == "libx264") {
        av_opt_set(enc, "stats", size_->statsFile.c_str(), AV_OPT_SEARCH_CHILDREN);
        return;
    }
    if (!first)
        enc->stats_in = const_cast<char*>(size_->stats.c_str());  // read during the open
}

// The first pass's log as the encoder hands it over, a piece with each packet.
void CTranscoder::TakeStats(AVCodecContext* enc) {
    if (size_->pass == 1 && enc->stats_out && std::string(enc->codec->name) != "libvpx-vp9" &&
        std::string(enc->codec->name) != "libvpx" && std::string(enc->codec->name) != "libaom-av1")
        size_->stats += enc->stats_out;
}

}  // namespace venc
