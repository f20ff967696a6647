// The transcoder's inputs: the request each source is opened with, the sound model of a
// join, what a later input of a stream-copy join must share with the first.
#include "TranscoderStages.h"

#include <algorithm>
#include <memory>
#include <string>

#include "EncodePlan.h"

namespace venc {

// A join whose first input is silent still carries the sound of the later ones: the first
// input with sound sets the audio format, and the silent parts get silence.
std::unique_ptr<CInputSource> CTranscoder::FindSoundModel(const InputRequest& request) {
    InputRequest soundOnly = request;
    soundOnly.decodeVideo = soundOnly.copyVideo = false;
    soundOnly.subtitleId = -1;
    soundOnly.startSeconds = 0;
    for (size_t i = 1; i < o_.inputs.size(); ++i) {
        std::string ignored;
        std::unique_ptr<CInputSource> in = OpenInput(o_.inputs[i], soundOnly, &ignored);
        if (in && in->HasAudio())
            return in;
    }
    return nullptr;
}

bool CTranscoder::CheckCopyCompatible(CInputSource& next, const std::string& path,
                                      std::string* error) {
    std::string why;
    if (copyVideo_ && wantVideo_) {
        const AVCodecParameters* p = next.VideoCodecPar();
        if (!p)
            why = "it has no video";
        else if (p->codec_id != sig_.video)
            why = std::string("video codec ") + avcodec_get_name(p->codec_id) + " instead of " +
                  avcodec_get_name(sig_.video);
        else if (p->width != sig_.width || p->height != sig_.height)
            why = "picture size " + std::to_string(p->width) + "x" + std::to_string(p->height) +
                  " instead of " + std::to_string(sig_.width) + "x" + std::to_string(sig_.height);
    }
    if (why.empty() && copyAudio_ && wantAudio_) {
        const AVCodecParameters* p = next.AudioCodecPar();
        if (!p)
            why = "it has no audio";
        else if (p->codec_id != sig_.audio)
            why = std::string("audio codec ") + avcodec_get_name(p->codec_id) + " instead of " +
                  avcodec_get_name(sig_.audio);
        else if (p->sample_rate != sig_.sampleRate || p->ch_layout.nb_channels != sig_.channels)
            why = "audio format " + std::to_string(p->sample_rate) + " Hz/" +
                  std::to_string(p->ch_layout.nb_channels) + " ch instead of " +
                  std::to_string(sig_.sampleRate) + " Hz/" + std::to_string(sig_.channels) + " ch";
    }
    if (why.empty())
        return true;
    *error = "cannot join '" + path + "' by stream copy: " + why;
    return false;
}

void CTranscoder::NoteAskedSpan(const CInputSource& in) {
    if (askedSeconds_ < 0)
        return;
    const double d = in.Duration();
    if (d <= 0) {
        askedSeconds_ = -1;  // a stream without a length: only the program's span can tell
        return;
    }
    double span = std::max(0.0, d - o_.startSeconds);
    if (o_.lengthSeconds >= 0)
        span = std::min(span, o_.lengthSeconds);
    askedSeconds_ += span;
}

// The span that progress measures against: the program's, or the inputs' own lengths.
void CTranscoder::MeasureSpan() {
    span_ = host_.SpanSeconds();
    if (span_ <= 0) {
        for (const std::string& path : o_.inputs) {
            if (host_.AbortRequested())
                return;  // Run sees it next
            double d = 0;
            AVFormatContext* raw = IsDecodeScript(path) ? nullptr : avformat_alloc_context();
            if (raw) {
                raw->interrupt_callback.callback = &HostInterrupt;
                raw->interrupt_callback.opaque = &host_;
            }
            if (raw && avformat_open_input(&raw, LocalUrl(path).c_str(), nullptr, nullptr) >= 0) {
                FormatInputPtr fmt(raw);
                if (avformat_find_stream_info(fmt.get(), nullptr) >= 0 && fmt->duration > 0)
                    d = fmt->duration / double(AV_TIME_BASE);
            }
            d = std::max(0.0, d - o_.startSeconds);
            if (o_.lengthSeconds >= 0 && (d <= 0 || d > o_.lengthSeconds))
                d = o_.lengthSeconds;
            span_ += d;
        }
    }
}

// What each input is opened for: the streams decoded or copied, the tracks, the start.
InputRequest CTranscoder::RequestFor() {
    InputRequest req;
    req.decodeVideo = wantVideo_ && !copyVideo_;
    req.decodeAudio = wantAudio_ && !copyAudio_;
    req.copyVideo = wantVideo_ && copyVideo_;
    req.copyAudio = wantAudio_ && copyAudio_;
    req.audioId = o_.audioId;
    req.subtitleId = o_.subtitleId;
    req.startSeconds = o_.startSeconds;
    req.threads = host_.Threads();
    req.stop = [this] { return host_.AbortRequested(); };
    req.findFields = o_.deinterlace && req.decodeVideo;
    return req;
}

}  // namespace venc
