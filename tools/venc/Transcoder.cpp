// The conversion itself: each input read and converted (ConvertInput), the run over the
// inputs (Run), the loudness measured first, and RunVenc; the stages are in Transcode*.cpp.
#include "Transcoder.h"
#include "TranscoderStages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "AudioTracks.h"
#include "CopyFit.h"
#include "EncodePlan.h"
#include "Failure.h"
#include "OutputCheck.h"

namespace venc {
namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The host as the run sees it when the sound's loudness is measured first: the measuring pass
// is the first share of the progress, the encode the rest.
class CLoudnessHost : public IVencHost {
public:
    explicit CLoudnessHost(IVencHost& host) : host_(host) {}
    // share: hundredths of a per cent of the run the measuring pass takes
    void BeginMeasuring(int share) { share_ = share; }
    void Measured(int value) {
        host_.LoudnessProgress(value);
        host_.Progress(int(int64_t(value) * share_ / 10000), false);
    }
    bool AbortRequested() override { return host_.AbortRequested(); }
    void Progress(int value, bool force) override {
        host_.Progress(force && value >= 10000
                           ? 10000
                           : share_ + int(int64_t(value) * (10000 - share_) / 10000),
                       force);
    }
    double SpanSeconds() override { return host_.SpanSeconds(); }
    int Threads() override { return host_.Threads(); }
    SharedBlockLayout* FactsBlock() override { return host_.FactsBlock(); }
    void WorkFile(const std::string& path) override { host_.WorkFile(path); }
    bool BeginPublishing() override { return host_.BeginPublishing(); }
    void StreamsCopied() override { host_.StreamsCopied(); }
    void SizeShrunk() override { host_.SizeShrunk(); }
    void Note(const std::string& line) override { host_.Note(line); }
    void Problem(ToolCause cause, const std::string& detail) override {
        host_.Problem(cause, detail);
    }
    void ScratchFolder(const std::string& path) override { host_.ScratchFolder(path); }
    void SizePass(int pass) override { host_.SizePass(pass); }
    void LoudnessProgress(int value) override { host_.LoudnessProgress(value); }

private:
    IVencHost& host_;
    int share_ = 0;
};

// The span's length as the progress measures it: the program's, else the inputs' own.
double MeasuredSpan(const VencOptions& o, IVencHost& host) {
    double span = host.SpanSeconds();
    if (span > 0)
        return span;
    for (const std::string& path : o.inputs) {
        InputRequest req;
        req.decodeAudio = true;
        req.audioId = o.audioId;
        req.stop = [&host] { return host.AbortRequested(); };
        std::string ignored;
        std::unique_ptr<CInputSource> in =
            IsDecodeScript(path) ? nullptr : OpenInput(path, req, &ignored);
        double d = in ? std::max(0.0, in->Duration() - o.startSeconds) : 0;
        if (o.lengthSeconds >= 0 && (d <= 0 || d > o.lengthSeconds))
            d = o.lengthSeconds;
        span += d;
    }
    return span;
}

// The first pass of -loudness: the sound measured, the step decided. Copied sound keeps its
// loudness (nothing to measure then).
VencResult MeasureForLoudness(const VencOptions& o, CLoudnessHost& host, LoudnessStep* step,
                              std::string* error) {
    if (o.audioMode == VencAudioMode::Copy) {
        host.Note("loudness: the sound is copied, its loudness stays as it is");
        host.LoudnessProgress(10000);
        return VencResult::Success;
    }
    // Decoding the sound alone is quick beside encoding a picture, slower beside encoding
    // sound alone.
    host.BeginMeasuring(o.noVideo ? 3000 : 1000);
    host.Measured(0);
    const double span = MeasuredSpan(o, host);
    LoudnessMeasure m;
    // The measuring pass is the first half of the pass, a trial of the dynamic normaliser (when
    // the peaks ask for it) the second.
    int from = 0, to = 5000;
    auto progress = [&](int value) {
        host.Measured(from + int(int64_t(value) * (to - from) / 10000));
    };
    auto stop = [&host] { return host.AbortRequested(); };
    int r = MeasureLoudness(o, span, host.Threads(), stop, progress, nullptr, &m, error);
    if (r == 0 || host.AbortRequested())
        return VencResult::Stopped;
    if (r < 0)
        return VencResult::Failure;
    *step = DecideLoudness(o.loudness, m, PeakAimFor(o));
    if (step->active && !step->linear) {
        // The dynamic normaliser's limiter takes loudness with the peaks, the more the higher
        // the peaks stand: a trial through it says how much, and its target moves by that,
        // until a trial lands within 0.2 LU (at most three trials).
        constexpr int kTrials = 3;
        for (int t = 0; t < kTrials; ++t) {
            from = 5000 + t * 5000 / kTrials;
            to = 5000 + (t + 1) * 5000 / kTrials;
            LoudnessMeasure trial;
            r = MeasureLoudness(o, span, host.Threads(), stop, progress, step, &trial, error);
            if (r == 0 || host.AbortRequested())
                return VencResult::Stopped;
            if (r < 0)
                return VencResult::Failure;
            if (std::fabs(trial.integrated - step->target) <= 0.2)
                break;
            step->normTarget = CorrectedNormTarget(*step, trial.integrated);
        }
    }
    host.Measured(10000);
    host.Note(DescribeLoudness(*step));
    return VencResult::Success;
}

}  // namespace

// What the options name must be there, readable, and not the output.
bool CTranscoder::CheckFiles(std::string* error) const {
    if (o_.inputs.empty()) {
        *error = "no input file given";
        return false;
    }
    if (o_.output.empty()) {
        *error = "no output file given (-o)";
        return false;
    }
    if (Exists(o_.output)) {
        *error = "the output file '" + o_.output + "' exists already; venc never overwrites";
        return false;
    }
    for (const std::string& in : o_.inputs) {
        if (in == o_.output) {
            *error = "the output file is also an input";
            return false;
        }
    }
    if (o_.noVideo && o_.noSound) {
        *error = "-novideo and -nosound leave nothing to write";
        return false;
    }
    if (!o_.subtitleFile.empty() && access(o_.subtitleFile.c_str(), R_OK) != 0) {
        *error = "cannot read the subtitle file '" + o_.subtitleFile + "'";
        return false;
    }
    if (!o_.fontFile.empty() && access(o_.fontFile.c_str(), R_OK) != 0) {
        *error = "cannot read the font file '" + o_.fontFile + "'";
        return false;
    }
    if (!o_.subtitleTrackFile.empty() && access(o_.subtitleTrackFile.c_str(), R_OK) != 0) {
        *error = "cannot read the subtitle file '" + o_.subtitleTrackFile + "'";
        return false;
    }
    return true;
}

bool CTranscoder::Prepare(std::string* error) {
    if (!CheckFiles(error))
        return false;

    OutputContainer container;
    if (!ResolveContainer(o_, &container, error))
        return false;
    form_ = container.form;
    muxer_ = container.muxer;
    wantVideo_ = !o_.noVideo;
    wantAudio_ = !o_.noSound;
    copyVideo_ = o_.videoMode == VencVideoMode::Copy;
    copyAudio_ = o_.audioMode == VencAudioMode::Copy;
    if (size_ && ((copyVideo_ && wantVideo_) || (copyAudio_ && wantAudio_ && o_.noVideo))) {
        Fail(error, ToolCause::SettingsRefused,
             "a size target needs the streams encoded, not copied", "-targetsize");
        return false;
    }

    if (!work_.Create(o_.output, error))
        return false;

    MeasureSpan();
    return true;
}

double CTranscoder::OutputSeconds() const {
    double t = 0;
    if (video_.enc)
        t = std::max(t, (t_.lastVideoPts + 1) * av_q2d(video_.enc->time_base));
    if (audio_.enc)
        t = std::max(t, t_.audioEncoded / double(audio_.enc->sample_rate));
    t = std::max(t, std::max(t_.copyVideoEnd, t_.copyAudioEnd));
    return t;
}

void CTranscoder::ReportProgress() {
    if (span_ <= 0)
        return;
    double v = OutputSeconds() / span_ * 10000.0;
    host_.Progress(int(std::clamp(v, 0.0, 9999.0)), false);
}

void CTranscoder::EndInput() {
    // The next input starts where this one's picture ended (or its sound, without video);
    // the sound is filled with silence up to there so that the streams stay together.
    double end = 0;
    if (video_.enc)
        end = (t_.lastVideoPts + 1) * av_q2d(video_.enc->time_base);
    else if (copyVideo_ && wantVideo_)
        end = t_.copyVideoEnd;
    else if (audio_.enc)
        end = t_.audioWritten / double(audio_.enc->sample_rate);
    else
        end = t_.copyAudioEnd;
    end = std::max(end, t_.copyBase);
    if (video_.enc)
        video_.base =
            std::max(t_.lastVideoPts + 1, int64_t(llround(end / av_q2d(video_.enc->time_base))));
    if (audio_.enc)
        audio_.base = llround(end * audio_.enc->sample_rate);
    t_.copyBase = end;
    copyStartRef_ = -1;
    copyReorder_ = 0;
    copyKeyTime_ = -1;
    heldAudio_.clear();
}

void CTranscoder::CheckFinishedOutput() {
    // The span asked for: what the inputs' headers promised, or at least what the program
    // measured when the files were added (whole seconds, rounded down). A source cut short
    // after it was opened still has its old header; one cut before has the program's span.
    const double asked = std::max(askedSeconds_, host_.SpanSeconds());
    const double reached = OutputSeconds();
    const double gop = (copyVideo_ && wantVideo_) ? copyMaxGop_ : 0;
    if (EndedShort(reached, asked, EndTolerance(av_q2d(fps_), gop))) {
        const std::string detail = ShortEndDetail(reached, asked);
        host_.Note("the source ended before the span asked for (seconds reached, asked): " +
                   detail);
        host_.Problem(ToolCause::SourceCutShort, detail);
        return;
    }
    double duration = 0;
    const std::string missing = MissingInOutput(
        o_.output, video_.st != nullptr, audio_.st != nullptr,
        [this] { return host_.AbortRequested(); }, &duration);
    if (!missing.empty()) {
        host_.Note("the finished file does not play whole: " + missing);
        host_.Problem(ToolCause::OutputUnplayable, missing);
    }
}

// Into the filters, noted as the last one (the end of the picture repeats it).
bool CTranscoder::PushUsed(InputPass& s, AVFrame* f, std::string* error) {
    av_frame_unref(s.lastInput.get());
    if (av_frame_ref(s.lastInput.get(), f) < 0) {
        *error = "out of memory";
        return false;
    }
    return Push(video_, f, error);
}

// The frame shown at the cut goes in at the cut's instant.
bool CTranscoder::PushAtStart(InputPass& s, std::string* error) {
    if (!s.atStart->buf[0])
        return true;
    s.atStart->pts = int64_t(std::ceil(s.start / av_q2d(s.in.Video().timeBase)));
    bool pushed = PushUsed(s, s.atStart.get(), error);
    av_frame_unref(s.atStart.get());
    return pushed;
}

bool CTranscoder::TakeVideoFrame(InputPass& s, AVFrame* frame, std::string* error) {
    constexpr double kSameInstant = 0.0005;  // below the time bases' steps
    const double t = frame->pts == AV_NOPTS_VALUE ? 0 : frame->pts * av_q2d(s.in.Video().timeBase);
    if (s.videoDone || !s.video) {
        av_frame_unref(frame);
        return true;
    }
    if (s.end >= 0 && t >= s.end)
        s.videoDone = true;
    // A frame is shown until the next one, the last one for its own duration
    // (two seconds in a 0.5 fps slide show): that is where the picture ends.
    const double shown = frame->pkt_duration > 0
                             ? frame->pkt_duration * av_q2d(s.in.Video().timeBase)
                         : s.in.Video().frameRate.num > 0 ? 1 / av_q2d(s.in.Video().frameRate)
                                                          : 0;
    if (s.start > 0 && t < s.start) {
        // Before the cut only the picture still shown at the cut counts; it goes
        // in at the cut's instant (the trim filter would drop it).
        if (t + shown > s.start + kSameInstant) {
            av_frame_unref(s.atStart.get());
            av_frame_move_ref(s.atStart.get(), frame);
            s.videoEnd = std::max(s.videoEnd, t + shown);
        } else {
            av_frame_unref(frame);
        }
        return true;
    }
    if (t > s.start + kSameInstant && !PushAtStart(s, error))
        return false;
    av_frame_unref(s.atStart.get());
    s.videoEnd = std::max(s.videoEnd, t + shown);
    return PushUsed(s, frame, error);
}

bool CTranscoder::TakeAudioFrame(InputPass& s, AVFrame* frame, std::string* error) {
    const double t = frame->pts == AV_NOPTS_VALUE ? 0 : frame->pts * av_q2d(s.in.Audio().timeBase);
    if (s.audioDone || !s.audio) {
        av_frame_unref(frame);
        return true;
    }
    if (s.end >= 0 && t >= s.end)
        s.audioDone = true;
    return Push(audio_, frame, error);
}

bool CTranscoder::TakeCopiedPacket(InputPass& s, AVPacket* packet, bool isVideo,
                                   std::string* error) {
    AVRational tb = isVideo ? s.in.VideoPacketTimeBase() : s.in.AudioPacketTimeBase();
    int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (s.end >= 0 && ts != AV_NOPTS_VALUE && ts * av_q2d(tb) >= s.end + 1.0)
        (isVideo ? s.videoDone : s.audioDone) = true;
    const bool ok = WriteCopy(packet, isVideo, tb, error);
    av_packet_unref(packet);
    return ok;
}

// What the input read on goes where its kind goes.
bool CTranscoder::TakeEvent(InputPass& s, InputEvent ev, AVFrame* frame, AVPacket* packet,
                            SubtitlePicture& picture, std::string* error) {
    switch (ev) {
        case InputEvent::VideoFrame:
            return TakeVideoFrame(s, frame, error);
        case InputEvent::AudioFrame:
            return TakeAudioFrame(s, frame, error);
        case InputEvent::VideoPacket:
        case InputEvent::AudioPacket:
            return TakeCopiedPacket(s, packet, ev == InputEvent::VideoPacket, error);
        case InputEvent::Subtitle:
            subtitles_.Add(std::move(picture));
            picture = SubtitlePicture();
            return true;
        case InputEvent::End:
            break;
    }
    return true;
}

// The input read until its end, or until the span of every stream it gives is over.
VencResult CTranscoder::ReadInput(InputPass& s, std::string* error) {
    FramePtr frame = MakeFrame();
    PacketPtr packet = MakePacket();
    SubtitlePicture picture;
    int count = 0;
    for (;;) {
        if ((++count & 7) == 0) {
            if (host_.AbortRequested())
                return VencResult::Stopped;
            ReportProgress();
        }
        InputEvent ev;
        int ret = s.in.Next(frame.get(), packet.get(), &picture, &ev);
        if (ret < 0) {
            if (ret == AVERROR_EXIT || host_.AbortRequested())
                return VencResult::Stopped;
            Fail(error, SourceCause(ret), "cannot read the input: " + AvError(ret));
            return VencResult::Failure;
        }
        if (ev == InputEvent::End)
            break;
        if (!TakeEvent(s, ev, frame.get(), packet.get(), picture, error))
            return VencResult::Failure;
        if (s.videoDone && s.audioDone)
            break;
    }
    return VencResult::Success;
}

// The end of the input's picture into its filters: the frame shown at the cut when it still
// waits, the last frame again just before the picture ends, then what the filters hold.
bool CTranscoder::EndVideoInput(InputPass& s, std::string* error) {
    if (!PushAtStart(s, error))
        return false;  // a picture that lasts from before the cut to the end
    if (s.in.Duration() > 0)
        s.videoEnd = std::min(s.videoEnd, s.in.Duration());
    if (s.end >= 0)
        s.videoEnd = std::min(s.videoEnd, s.end);
    videoLimit_ =
        video_.base +
        int64_t(std::llround((s.videoEnd - o_.startSeconds) / av_q2d(video_.enc->time_base)));
    // The frame-rate filter ends the picture where the last frame starts and drops that
    // frame. A copy of it just before the picture's end makes it an inner frame; what the
    // filter makes past the end is left out (videoLimit_).
    AVFrame* last = s.lastInput.get();
    if (last->buf[0] && last->pts != AV_NOPTS_VALUE) {
        const int64_t endPts = int64_t(std::floor(s.videoEnd / av_q2d(s.in.Video().timeBase))) - 1;
        if (endPts > last->pts) {
            last->pts = endPts;
            if (!Push(video_, last, error))
                return false;
        }
    }
    if (!EndGraphInput(video_, error) || !HoldLastFrame(error))
        return false;
    videoLimit_ = INT64_MAX;
    return true;
}

VencResult CTranscoder::ConvertInput(CInputSource& in, std::string* error) {
    InputPass s(in);
    s.video = wantVideo_ && in.HasVideo() && !copyVideo_;
    s.audio = wantAudio_ && in.HasAudio() && !copyAudio_;
    if (s.video && !BuildGraph(video_, in, currentPath_, error))
        return VencResult::Failure;
    if (s.audio && !BuildGraph(audio_, in, currentPath_, error))
        return VencResult::Failure;
    s.start = o_.startSeconds;
    s.end = o_.lengthSeconds >= 0 ? o_.startSeconds + o_.lengthSeconds : -1;
    s.videoDone = !(wantVideo_ && in.HasVideo());
    s.audioDone = !(wantAudio_ && in.HasAudio());
    const VencResult r = ReadInput(s, error);
    if (r != VencResult::Success)
        return r;
    if (s.video && !EndVideoInput(s, error))
        return VencResult::Failure;
    if (s.audio && !EndGraphInput(audio_, error))
        return VencResult::Failure;
    video_.CloseGraph();
    audio_.CloseGraph();
    subsrc_ = nullptr;
    EndInput();
    return VencResult::Success;
}

// -copyfit: whether the source already fits, so that its streams are copied whole.
bool CTranscoder::CopyIfFits() {
    if (!(o_.copyFit && !copyVideo_ && !copyAudio_ && !size_))
        return false;
    std::string why;
    const bool copied = SourceFitsTarget(
        o_, {form_, muxer_}, [this] { return host_.AbortRequested(); }, &why);
    if (host_.AbortRequested())
        return false;  // Run sees it next
    copyVideo_ = copyAudio_ = copyWhole_ = copied;
    host_.Note(copied ? "the source already fits: its streams are copied"
                      : "the source is encoded: " + why);
    return copied;
}

// One input opened and converted; the first one decides the output and opens it.
VencResult CTranscoder::ConvertPath(size_t i, std::string* error) {
    const std::string& path = o_.inputs[i];
    if ((copyVideo_ || copyAudio_) && IsDecodeScript(path)) {
        *error = "stream copy cannot read the decode script '" + path + "'";
        return VencResult::Failure;
    }
    const InputRequest req = RequestFor();
    std::unique_ptr<CInputSource> in = OpenInput(path, req, error);
    if (!in)
        return host_.AbortRequested() ? VencResult::Stopped : VencResult::Failure;
    if (i == 0) {
        if (SharedBlockLayout* block = host_.FactsBlock())
            in->WriteFacts(block);
        std::unique_ptr<CInputSource> soundModel;
        if (wantAudio_ && !copyAudio_ && !in->HasAudio() && o_.inputs.size() > 1)
            soundModel = FindSoundModel(req);
        if (!PlanAndOpenOutput(*in, soundModel.get(), error))
            return VencResult::Failure;
    } else if ((copyVideo_ || copyAudio_) && !CheckCopyCompatible(*in, path, error)) {
        return VencResult::Failure;
    }
    currentPath_ = path;
    const VencResult r = ConvertInput(*in, error);
    if (r != VencResult::Success)
        return r;
    NoteAskedSpan(*in);
    return VencResult::Success;
}

VencResult CTranscoder::Run(std::string* error) {
    if (!Prepare(error))
        return VencResult::Failure;
    const bool copied = CopyIfFits();
    for (size_t i = 0; i < o_.inputs.size(); ++i) {
        if (host_.AbortRequested())
            return VencResult::Stopped;
        const VencResult r = ConvertPath(i, error);
        if (r != VencResult::Success)
            return r;
    }
    if (host_.AbortRequested())
        return VencResult::Stopped;
    if (!Finish(error))
        return VencResult::Failure;
    if (copied)
        host_.StreamsCopied();
    // A test run converts a moment of the source only: it has nothing to hold to a span. An
    // encode of a size target that was not published (a first pass, a result corrected or
    // set aside) has no output to check.
    if (!host_.FactsBlock() && (!size_ || size_->published))
        CheckFinishedOutput();
    host_.Progress(10000, true);
    return VencResult::Success;
}

// One output as the options ask: the loudness measured first, then one encode or a run to a
// size target.
static VencResult RunOne(const VencOptions& options, IVencHost& outer, std::string* error) {
    CLoudnessHost measuring(outer);
    LoudnessStep loudness;
    const bool measure = options.loudness != 0 && !options.noSound;
    IVencHost& host = measure ? measuring : outer;
    if (measure) {
        const VencResult r = MeasureForLoudness(options, measuring, &loudness, error);
        if (r != VencResult::Success)
            return r == VencResult::Failure && outer.AbortRequested() ? VencResult::Stopped : r;
    }
    const LoudnessStep* step = measure ? &loudness : nullptr;
    if (options.targetBytes > 0) {
        VencResult r = RunToSize(options, host, step, error);
        if (r == VencResult::Failure && host.AbortRequested())
            r = VencResult::Stopped;
        if (r == VencResult::Failure && error->empty())
            *error = "conversion failed";
        return r;
    }
    CTranscoder t(options, host);
    t.SetLoudness(step);
    VencResult r = t.Run(error);
    // A stop interrupts whatever waits (EINTR, AVERROR_EXIT): the failure that follows is
    // the stop's doing.
    if (r == VencResult::Failure && host.AbortRequested())
        r = VencResult::Stopped;
    if (r == VencResult::Failure && error->empty())
        *error = "conversion failed";
    return r;
}

VencResult RunVenc(const VencOptions& given, IVencHost& host, std::string* error) {
    VencOptions options = given;
    BurnPictureSubtitleTrack(options);
    if (options.allAudio)
        return RunWithEveryAudioTrack(options, host, error, &RunOne);
    return RunOne(options, host, error);
}

}  // namespace venc
