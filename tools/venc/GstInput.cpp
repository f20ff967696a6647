// Decode scripts (.aok): the source named in the script is decoded by GStreamer's decodebin,
// the picture to I420 frames with their own times and durations (the frame-rate filter of the
// pipeline makes them the script's constant 30 frames per second, or the output's rate, and
// holds the last one for its whole duration), the sound raw 16-bit samples; appsinks hand both
// to the same filters and encoders as any other input.
#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>

#include "DecodeScriptReader.h"
#include "Failure.h"
#include "InputSource.h"
#include "protocol/SharedBlock.h"

namespace venc {
namespace {

// Elements, buses and pads are GstObjects and share this deleter. Samples, caps and messages are
// of another kind, and each has an unref function of its own below.
struct GstUnref {
    void operator()(gpointer p) const {
        if (p)
            gst_object_unref(p);
    }
};
struct SampleUnref {
    void operator()(GstSample* s) const {
        if (s)
            gst_sample_unref(s);
    }
};
struct CapsUnref {
    void operator()(GstCaps* c) const {
        if (c)
            gst_caps_unref(c);
    }
};
struct MessageUnref {
    void operator()(GstMessage* m) const {
        if (m)
            gst_message_unref(m);
    }
};
using ElementPtr = std::unique_ptr<GstElement, GstUnref>;
using BusPtr = std::unique_ptr<GstBus, GstUnref>;
using PadPtr = std::unique_ptr<GstPad, GstUnref>;
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;
using CapsPtr = std::unique_ptr<GstCaps, CapsUnref>;
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

// GStreamer counts time in nanoseconds; with this time base its values go into the frames without
// conversion.
constexpr AVRational kNanoseconds{1, 1000000000};

// A GStreamer pipeline behind the common input interface. Open builds it, waits until the first
// data has reached the sinks, reads the formats and starts playing; afterwards Next pulls one
// decoded picture or piece of sound per call. The branches behind decodebin are made on
// GStreamer's own threads while Open waits.
class CGstInput : public CInputSource {
public:
    // Going to the NULL state stops the streaming threads, which may still call into this object,
    // and GStreamer requires it before the last reference to a pipeline is dropped.
    ~CGstInput() override {
        if (pipeline_)
            gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    }
    bool Open(const std::string& script, const InputRequest& request, std::string* error);

    bool HasVideo() const override { return vsink_ != nullptr; }
    bool HasAudio() const override { return asink_ != nullptr; }
    const VideoParams& Video() const override { return video_; }
    const AudioParams& Audio() const override { return audio_; }
    double Duration() const override { return duration_; }
    int Next(AVFrame* frame, AVPacket* packet, SubtitlePicture* picture,
             InputEvent* event) override;
    void WriteFacts(SharedBlockLayout* block) const override;

private:
    bool BuildPipeline(const std::string& source, std::string* error);
    bool WaitForPreroll(const std::string& source, const InputRequest& request, std::string* error);
    bool ReadStreamFormats(std::string* error);
    bool CheckStreams(const std::string& source, const InputRequest& request, std::string* error);
    static void OnPadAdded(GstElement* decodebin, GstPad* pad, gpointer self);
    void AddBranch(GstPad* pad);
    bool LinkChain(GstPad* pad, std::initializer_list<GstElement*> chain);
    void TakeTags(GstMessage* msg);
    bool CheckBus(std::string* error);
    int ToFrame(GstSample* sample, bool video, AVFrame* frame);

    ElementPtr pipeline_;
    // Null until AddBranch has linked a complete picture branch; this pointer is also what
    // HasVideo and the later steps test.
    GstElement* vsink_ = nullptr;  // owned by the pipeline
    GstElement* asink_ = nullptr;
    // AddBranch holds it while it sets the sinks and counts sound pads; ReadStreamFormats and
    // CheckStreams hold it while they read them.
    std::mutex mutex_;  // pad-added runs on a streaming thread
    // Zero-based position among the sound pads, in the order decodebin adds them. A negative value
    // takes the first one.
    int wantedAudio_ = -1;
    int audioPads_ = 0;
    bool wantVideo_ = true, wantAudio_ = true;
    VideoParams video_;
    AudioParams audio_;
    // The negotiated picture layout, filled in by ReadStreamFormats; ToFrame needs it to map each
    // buffer.
    GstVideoInfo vinfo_;
    double duration_ = 0;
    std::string videoCodec_, audioCodec_;
    int videoBitrate_ = 0, audioBitrate_ = 0;
    // Times of the last picture (0) and the last sound (1) handed out, -1 before the first. Next
    // compares them to choose a stream, and ToFrame continues from the first when a picture has no
    // time.
    int64_t lastPts_[2] = {-1, -1};
    bool eos_[2] = {false, false};
    std::string busError_;
    std::function<bool()> stop_;
};

// Adds the elements to the pipeline, links them in the order given and connects the decoder's pad
// last, when the chain is ready to take data. The pipeline owns the elements once they are added.
// A null element, from a plugin that is not installed, makes the chain fail.
bool CGstInput::LinkChain(GstPad* pad, std::initializer_list<GstElement*> chain) {
    GstElement* prev = nullptr;
    for (GstElement* e : chain) {
        if (!e)
            return false;
        gst_bin_add(GST_BIN(pipeline_.get()), e);
        if (prev && !gst_element_link(prev, e))
            return false;
        prev = e;
    }
    // Elements added to a pipeline that is already starting stay in the NULL state, where they
    // accept no data, until they are brought to the state of their parent.
    for (GstElement* e : chain)
        gst_element_sync_state_with_parent(e);
    GstElement* head = *chain.begin();
    PadPtr sinkPad(gst_element_get_static_pad(head, "sink"));
    return sinkPad && gst_pad_link(pad, sinkPad.get()) == GST_PAD_LINK_OK;
}

// Chooses what happens to a new stream by its media type: the first raw picture stream and the
// wanted sound stream get a branch ending in an appsink, the rest end in a fakesink.
void CGstInput::AddBranch(GstPad* pad) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A pad may not have fixed its format yet; then the formats it could deliver are asked for. If
    // that yields nothing, the empty name matches neither prefix and the stream is discarded.
    CapsPtr caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps.reset(gst_pad_query_caps(pad, nullptr));
    const char* name = caps && gst_caps_get_size(caps.get()) > 0
                           ? gst_structure_get_name(gst_caps_get_structure(caps.get(), 0))
                           : "";
    auto make = [](const char* factory) { return gst_element_factory_make(factory, nullptr); };
    auto sinkProps = [](GstElement* sink) {
        // Without sync, samples are handed over as fast as they are decoded instead of at playback
        // speed. A max-buffers of 0 sets no limit, so a full sink never blocks the demuxer while
        // the other stream still waits for data. Samples are pulled by Next, so no signals are
        // needed.
        g_object_set(sink, "sync", FALSE, "max-buffers", 0u, "emit-signals", FALSE, nullptr);
    };
    if (g_str_has_prefix(name, "video/x-raw") && wantVideo_ && !vsink_) {
        GstElement* caps = make("capsfilter");
        // no videorate: it closes the stream one second after the last frame starts, which
        // cuts a slide show's last picture short
        CapsPtr want(gst_caps_from_string("video/x-raw,format=I420"));
        g_object_set(caps, "caps", want.get(), nullptr);
        GstElement* sink = make("appsink");
        sinkProps(sink);
        // A phone's sideways picture comes out upright, as from the libav path: the stream's
        // orientation tag, sent before the first picture, sets the turn.
        GstElement* flip = make("videoflip");
        if (flip)
            g_object_set(flip, "video-direction", GST_VIDEO_ORIENTATION_AUTO, nullptr);
        if (LinkChain(pad, {make("queue"), make("videoconvert"), caps, flip, sink}))
            vsink_ = sink;
        return;
    }
    if (g_str_has_prefix(name, "audio/x-raw") && wantAudio_) {
        // Sound pads that are not taken are counted too, which keeps the index in step with the
        // request. With track 1 wanted, the first pad gets index 0 and goes to the fakesink, the
        // second gets 1 and its own branch.
        int index = audioPads_++;
        if (!asink_ && (wantedAudio_ < 0 || index == wantedAudio_)) {
            GstElement* caps = make("capsfilter");
            CapsPtr want(gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved"));
            g_object_set(caps, "caps", want.get(), nullptr);
            GstElement* sink = make("appsink");
            sinkProps(sink);
            if (LinkChain(pad,
                          {make("queue"), make("audioconvert"), make("audioresample"), caps, sink}))
                asink_ = sink;
            return;
        }
    }
    // every other stream is read and thrown away so that it never stalls the demuxer
    GstElement* fake = make("fakesink");
    // With async off this sink takes no part in the preroll; otherwise a stream with no data near
    // the start, such as sparse subtitles, would keep the pipeline from reporting that it is
    // ready.
    g_object_set(fake, "sync", FALSE, "async", FALSE, nullptr);
    LinkChain(pad, {make("queue"), fake});
}

// GLib calls a plain function; the object comes back through the pointer that BuildPipeline gave
// when connecting the signal.
void CGstInput::OnPadAdded(GstElement*, GstPad* pad, gpointer self) {
    static_cast<CGstInput*>(self)->AddBranch(pad);
}

// Collects codec names and bit rates for WriteFacts. Tags come in several messages and may repeat,
// so the first value found for each fact is kept.
void CGstInput::TakeTags(GstMessage* msg) {
    GstTagList* tags = nullptr;
    gst_message_parse_tag(msg, &tags);
    if (!tags)
        return;
    gchar* s = nullptr;
    // The tag list hands out a copy of the text, which has to be freed here.
    if (videoCodec_.empty() && gst_tag_list_get_string(tags, GST_TAG_VIDEO_CODEC, &s)) {
        videoCodec_ = s;
        g_free(s);
    }
    if (audioCodec_.empty() && gst_tag_list_get_string(tags, GST_TAG_AUDIO_CODEC, &s)) {
        audioCodec_ = s;
        g_free(s);
    }
    guint rate = 0;
    // The actual bit rate is preferred to the nominal one. The value belongs to the sound when the
    // same list also names an audio codec, else it is put down to the picture. It is stored in
    // thousands: 128000 becomes 128.
    if (gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &rate) ||
        gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &rate)) {
        if (gst_tag_list_get_string(tags, GST_TAG_AUDIO_CODEC, &s)) {
            g_free(s);
            if (!audioBitrate_)
                audioBitrate_ = int(rate / 1000);
        } else if (!videoBitrate_) {
            videoBitrate_ = int(rate / 1000);
        }
    }
    gst_tag_list_unref(tags);
}

// Reads what waits on the bus; false after an error message.
bool CGstInput::CheckBus(std::string* error) {
    BusPtr bus(gst_element_get_bus(pipeline_.get()));
    for (;;) {
        // Returns at once when the bus is empty, so Next can call this on each round without being
        // held up. Tags that arrive during playback are picked up here as well.
        MessagePtr msg(gst_bus_pop(bus.get()));
        if (!msg)
            return true;
        if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_TAG)
            TakeTags(msg.get());
        if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_ERROR) {
            GError* err = nullptr;
            gst_message_parse_error(msg.get(), &err, nullptr);
            *error = std::string("GStreamer cannot decode the source: ") +
                     (err ? err->message : "unknown error");
            if (err)
                g_error_free(err);
            return false;
        }
    }
}

// filesrc into decodebin, paused: decodebin finds the streams and adds their pads.
bool CGstInput::BuildPipeline(const std::string& source, std::string* error) {
    pipeline_.reset(gst_pipeline_new("venc-decode"));
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    if (!pipeline_ || !src || !decode) {
        // Until they are added to the pipeline nobody owns these two elements, so whichever one
        // was created is released by hand. After gst_bin_add_many the pipeline takes care of them.
        if (src)
            gst_object_unref(src);
        if (decode)
            gst_object_unref(decode);
        *error = "GStreamer's filesrc or decodebin is missing";
        return false;
    }
    // New GStreamer objects start with a floating reference. Sinking it makes it a real one, which
    // pipeline_ then gives up in its deleter.
    gst_object_ref_sink(pipeline_.get());
    g_object_set(src, "location", source.c_str(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline_.get()), src, decode, nullptr);
    if (!gst_element_link(src, decode)) {
        *error = "cannot link the GStreamer decoder";
        return false;
    }
    // Connected before the state changes, since decodebin may add pads as soon as the pipeline
    // starts to pause.
    g_signal_connect(decode, "pad-added", G_CALLBACK(&CGstInput::OnPadAdded), this);
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // The bus usually knows the actual reason; the general message is used only when no error
        // was waiting there.
        CheckBus(error);
        if (error->empty())
            *error = "GStreamer cannot open '" + source + "'";
        return false;
    }
    return true;
}

// Wait for the pipeline to preroll: then every stream has its branch and its caps.
bool CGstInput::WaitForPreroll(const std::string& source, const InputRequest& request,
                               std::string* error) {
    BusPtr bus(gst_element_get_bus(pipeline_.get()));
    // Measured on the steady clock, so that a change of the system time neither shortens nor
    // extends the 30 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        // Waits in steps of a tenth of a second so that a stop request and the deadline are looked
        // at even when no message comes.
        MessagePtr msg(gst_bus_timed_pop(bus.get(), 100 * GST_MSECOND));
        if (msg) {
            GstMessageType type = GST_MESSAGE_TYPE(msg.get());
            if (type == GST_MESSAGE_TAG)
                TakeTags(msg.get());
            if (type == GST_MESSAGE_ERROR) {
                GError* err = nullptr;
                gst_message_parse_error(msg.get(), &err, nullptr);
                Fail(error, ToolCause::UnreadableSource,
                     std::string("GStreamer cannot decode '") + source +
                         "': " + (err ? err->message : "unknown error"));
                if (err)
                    g_error_free(err);
                return false;
            }
            // The pipeline posts this when the change to PAUSED is complete, that is, when each
            // sink taking part in the preroll has its first buffer.
            if (type == GST_MESSAGE_ASYNC_DONE)
                return true;
        }
        if (request.stop && request.stop()) {
            *error = "stopped";
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            *error = "GStreamer did not open '" + source + "' in time";
            return false;
        }
    }
}

// The formats the branches were prerolled with.
bool CGstInput::ReadStreamFormats(std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (vsink_) {
        // The format is read at the sink, behind videoflip, so it describes the turned picture:
        // 1920x1080 stored with a quarter turn is reported as 1080x1920.
        PadPtr pad(gst_element_get_static_pad(vsink_, "sink"));
        CapsPtr caps(gst_pad_get_current_caps(pad.get()));
        if (!caps || !gst_video_info_from_caps(&vinfo_, caps.get())) {
            *error = "GStreamer gave no picture format";
            return false;
        }
        video_.width = GST_VIDEO_INFO_WIDTH(&vinfo_);
        video_.height = GST_VIDEO_INFO_HEIGHT(&vinfo_);
        video_.format = AV_PIX_FMT_YUV420P;
        video_.timeBase = kNanoseconds;
        // Fixed at 30 and not read from the caps; the frames still carry their own times.
        video_.frameRate = {30, 1};
        video_.sampleAspect = {GST_VIDEO_INFO_PAR_N(&vinfo_), GST_VIDEO_INFO_PAR_D(&vinfo_)};
    }
    if (asink_) {
        PadPtr pad(gst_element_get_static_pad(asink_, "sink"));
        CapsPtr caps(gst_pad_get_current_caps(pad.get()));
        GstAudioInfo ainfo;
        if (!caps || !gst_audio_info_from_caps(&ainfo, caps.get())) {
            *error = "GStreamer gave no sound format";
            return false;
        }
        audio_.sampleRate = GST_AUDIO_INFO_RATE(&ainfo);
        audio_.format = AV_SAMPLE_FMT_S16;
        // Only the channel count is taken over and libavutil supplies its usual layout for it: 2
        // channels become stereo, 6 become 5.1.
        av_channel_layout_default(&audio_.layout, GST_AUDIO_INFO_CHANNELS(&ainfo));
        audio_.timeBase = kNanoseconds;
    }
    return true;
}

// What the request names must be there, and something to convert.
bool CGstInput::CheckStreams(const std::string& source, const InputRequest& request,
                             std::string* error) {
    if (request.subtitleId >= 0) {
        Fail(error, ToolCause::TrackMissing,
             "-sid " + std::to_string(request.subtitleId) +
                 ": a decode script has no subtitle streams");
        return false;
    }
    std::unique_lock<std::mutex> padLock(mutex_);
    // With track 3 wanted and two sound streams, the pads got the indexes 0 and 1, no sink was
    // made and the message names 2 streams. A source without any sound is not refused here, even
    // when a track was named.
    if (wantAudio_ && wantedAudio_ >= 0 && audioPads_ > 0 && !asink_) {
        Fail(error, ToolCause::TrackMissing,
             "-aid " + std::to_string(wantedAudio_) + ": the source has only " +
                 std::to_string(audioPads_) + " audio stream(s)");
        return false;
    }
    if (!vsink_ && !asink_) {
        Fail(error, ToolCause::NoStream, "GStreamer found nothing to convert in '" + source + "'");
        return false;
    }
    padLock.unlock();
    return true;
}

bool CGstInput::Open(const std::string& script, const InputRequest& request, std::string* error) {
    std::string source;
    if (!ReadScriptSource(script, &source, error))
        return false;
    // Checked before GStreamer starts, while errno still gives the exact cause.
    if (access(source.c_str(), R_OK) != 0) {
        Fail(error, SourceCause(-errno), "cannot read '" + source + "' named by the decode script");
        return false;
    }
    static std::once_flag once;
    // Initialises GStreamer once per process, however many scripts are opened and from whichever
    // thread.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
    stop_ = request.stop;
    // These wishes must be in place before BuildPipeline, because AddBranch reads them on a
    // streaming thread as soon as the pipeline starts.
    wantVideo_ = request.decodeVideo;
    wantAudio_ = request.decodeAudio;
    wantedAudio_ = request.audioId;

    // The order matters: the formats exist only after the preroll, and by then the sound pads have
    // been counted for CheckStreams.
    if (!BuildPipeline(source, error) || !WaitForPreroll(source, request, error) ||
        !ReadStreamFormats(error) || !CheckStreams(source, request, error))
        return false;
    gint64 ns = 0;
    // A source that cannot tell its length leaves the duration at 0, which is no error.
    if (gst_element_query_duration(pipeline_.get(), GST_FORMAT_TIME, &ns) && ns > 0)
        duration_ = ns / 1e9;
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = "GStreamer cannot play '" + source + "'";
        return false;
    }
    return true;
}

// Copies one sample into a frame that must arrive without buffers, because av_frame_get_buffer
// allocates new ones. As the data is copied, the caller may release the sample right after.
// Returns 0 or a negative libav error.
int CGstInput::ToFrame(GstSample* sample, bool video, AVFrame* frame) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer)
        return AVERROR(EIO);
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    // running time counts from 0 at the start of playback whatever the container's clock
    const GstSegment* segment = gst_sample_get_segment(sample);
    // A segment that starts at 10 seconds turns a buffer time of 12 seconds into 2. A time outside
    // the segment comes back invalid, which is why validity is tested again below.
    if (GST_CLOCK_TIME_IS_VALID(pts) && segment)
        pts = gst_segment_to_running_time(segment, GST_FORMAT_TIME, pts);
    // An invalid time is marked as such first, and for a picture replaced below: 0 if it is the
    // first, else 33333333 ns after the last, so 1000000000 is followed by 1033333333.
    frame->pts = GST_CLOCK_TIME_IS_VALID(pts) ? int64_t(pts) : AV_NOPTS_VALUE;
    // a picture without a time follows the one before it (the script's 30 frames a second)
    if (video && frame->pts == AV_NOPTS_VALUE)
        frame->pts = lastPts_[0] < 0 ? 0 : lastPts_[0] + 1000000000 / 30;
    if (GST_BUFFER_DURATION_IS_VALID(buffer))
        frame->pkt_duration = int64_t(GST_BUFFER_DURATION(buffer));
    if (video) {
        GstVideoFrame vf;
        if (!gst_video_frame_map(&vf, &vinfo_, buffer, GST_MAP_READ))
            return AVERROR(EIO);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = video_.width;
        frame->height = video_.height;
        int ret = av_frame_get_buffer(frame, 0);
        if (ret >= 0) {
            for (int p = 0; p < 3; ++p) {
                // The two colour planes of I420 have half the size, rounded up so that an odd last
                // row or column is kept: a height of 1081 gives 541 colour rows. With one byte per
                // sample, w is also the number of bytes in a row.
                int h = p == 0 ? video_.height : (video_.height + 1) / 2;
                int w = p == 0 ? video_.width : (video_.width + 1) / 2;
                av_image_copy_plane(frame->data[p], frame->linesize[p],
                                    static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, p)),
                                    GST_VIDEO_FRAME_PLANE_STRIDE(&vf, p), w, h);
            }
        }
        // Reached whether the allocation succeeded or not, so the buffer is always unmapped.
        gst_video_frame_unmap(&vf);
        return ret;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return AVERROR(EIO);
    int channels = audio_.layout.nb_channels;
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = audio_.sampleRate;
    // Two bytes per sample and channel: 4096 bytes of stereo are 1024 samples.
    frame->nb_samples = int(map.size / (2 * size_t(channels)));
    int ret = av_channel_layout_copy(&frame->ch_layout, &audio_.layout);
    // An empty buffer gets no data and keeps a count of 0, which Next recognises and drops. The
    // layout and the count have to be set before this call, since they decide the size.
    if (ret >= 0 && frame->nb_samples > 0)
        ret = av_frame_get_buffer(frame, 0);
    // Interleaved sound lies in a single plane, so one copy moves all channels.
    if (ret >= 0 && frame->nb_samples > 0)
        memcpy(frame->data[0], map.data, size_t(frame->nb_samples) * 2 * channels);
    gst_buffer_unmap(buffer, &map);
    return ret;
}

// Returns 0 with the event set, or a negative libav error. The packet and subtitle arguments stay
// unused, as this input hands out decoded frames only. Each round looks for a stop request and for
// errors, tries both sinks without waiting, and then waits briefly on one.
int CGstInput::Next(AVFrame* frame, AVPacket*, SubtitlePicture*, InputEvent* event) {
    GstElement* sinks[2] = {vsink_, asink_};
    for (;;) {
        // A source that stopped delivering (a FIFO, a hung mount) leaves the sinks empty
        // for good: the wait below must end on the stop request.
        if (stop_ && stop_())
            return AVERROR_EXIT;
        if (!CheckBus(&busError_)) {
            av_log(nullptr, AV_LOG_ERROR, "%s\n", busError_.c_str());
            return AVERROR(EIO);
        }
        // take from the stream that is behind, so that neither runs far ahead
        int order[2] = {0, 1};
        // With the last picture at 2 seconds and the last sound at 1.5 the sound is tried first.
        // When both are equal, as at the start, the picture is.
        if (lastPts_[1] < lastPts_[0])
            std::swap(order[0], order[1]);
        bool allEos = true;
        for (int k = 0; k < 2; ++k) {
            int i = order[k];
            if (!sinks[i] || eos_[i])
                continue;
            allEos = false;
            // A timeout of 0 never blocks. A null result means either nothing yet or the end of
            // the stream, so the sink is asked which it is.
            SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sinks[i]), 0));
            if (!sample) {
                if (gst_app_sink_is_eos(GST_APP_SINK(sinks[i])))
                    eos_[i] = true;
                continue;
            }
            int ret = ToFrame(sample.get(), i == 0, frame);
            if (ret < 0)
                return ret;
            // An empty piece of sound is not worth an event; its frame is emptied again so that it
            // can be filled afresh.
            if (i == 1 && frame->nb_samples <= 0) {
                av_frame_unref(frame);
                continue;
            }
            lastPts_[i] = frame->pts;
            *event = i == 0 ? InputEvent::VideoFrame : InputEvent::AudioFrame;
            return 0;
        }
        // Still true only when each sink is missing or has already been seen at its end.
        if (allEos) {
            *event = InputEvent::End;
            return 0;
        }
        // nothing ready: wait a little on one of the open streams
        for (int i = 0; i < 2; ++i) {
            // Waits at most 20 ms on the first stream still open, then leaves this loop and starts
            // over at the top, where the stop request, the bus and the other sink get their turn.
            // Without the wait the outer loop would spin.
            if (!sinks[i] || eos_[i])
                continue;
            SamplePtr sample(
                gst_app_sink_try_pull_sample(GST_APP_SINK(sinks[i]), 20 * GST_MSECOND));
            if (!sample) {
                if (gst_app_sink_is_eos(GST_APP_SINK(sinks[i])))
                    eos_[i] = true;
                break;
            }
            int ret = ToFrame(sample.get(), i == 0, frame);
            if (ret < 0)
                return ret;
            if (i == 1 && frame->nb_samples <= 0) {
                av_frame_unref(frame);
                break;
            }
            lastPts_[i] = frame->pts;
            *event = i == 0 ? InputEvent::VideoFrame : InputEvent::AudioFrame;
            return 0;
        }
    }
}

// Reports what is known so far. Codec names and bit rates come from tags, so they may still be
// empty or 0 when this is called early.
void CGstInput::WriteFacts(SharedBlockLayout* block) const {
    CopyField(block->videoCodec, videoCodec_.c_str());
    CopyField(block->audioCodec, audioCodec_.c_str());
    block->videoBitrate = videoBitrate_;
    block->audioBitrate = audioBitrate_;
    // Whole seconds, cut and not rounded: 12.9 is written as 12.
    block->duration = duration_ > 0 ? uint32_t(duration_) : 0;
    block->width = video_.width;
    block->height = video_.height;
    WriteSampleAspect(*block, video_.sampleAspect.num, video_.sampleAspect.den, false);
    block->frameRate = vsink_ ? 30.0f : 0.0f;
    block->sampleRate = audio_.sampleRate;
    block->channels = audio_.layout.nb_channels;
    // Cleared first so that entries from an earlier use of the block do not remain behind the new
    // ones.
    for (CTrackInfo& t : block->tracks)
        t = CTrackInfo();
    int n = 0;
    if (vsink_)
        block->tracks[n++].kind = 1;
    // The pad count includes sound streams that were not chosen, so they are listed too, until the
    // table is full.
    for (int i = 0; i < audioPads_ && n < kMaxTracks; ++i) {
        block->tracks[n].kind = 2;
        block->tracks[n].streamId = n;
        ++n;
    }
}

}  // namespace

// The caller owns the result. On failure the half-built input is destroyed here, which also stops
// its pipeline.
std::unique_ptr<CInputSource> OpenGstInput(const std::string& path, const InputRequest& request,
                                           std::string* error) {
    auto input = std::make_unique<CGstInput>();
    if (!input->Open(path, request, error))
        return nullptr;
    return input;
}

}  // namespace venc
