// The transcoder's output: the muxer and its streams as the output plan decides them,
// stream copy (WriteCopy), subtitle tracks, and the finished file published.
#include "TranscoderStages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AudioTracks.h"
#include "EncodePlan.h"
#include "Failure.h"
#include "SourceFixups.h"

namespace venc {

// The encoder joins the pipe, and its stream the output.
bool CTranscoder::AddStream(StreamPipe& p, CodecContextPtr encoder, std::string* error) {
    p.enc = std::move(encoder);
    AVCodecContext* enc = p.enc.get();
    if (p.IsVideo() && enc->codec_id == AV_CODEC_ID_MPEG4 && plan_.v.mpeg4ProfileLevel >= 0 &&
        enc->extradata)
        StateMpeg4ProfileLevel(enc->extradata, enc->extradata_size, plan_.v.mpeg4ProfileLevel);
    AVStream* st = avformat_new_stream(out_.get(), nullptr);
    if (!st) {
        *error = "out of memory";
        return false;
    }
    int ret = avcodec_parameters_from_context(st->codecpar, enc);
    if (ret < 0) {
        *error = "cannot describe the output stream: " + AvError(ret);
        return false;
    }
    st->time_base = enc->time_base;
    if (p.IsVideo() && plan_.v.colour.action == ColourPlan::Action::KeepHdr &&
        !AttachHdrMetadata(st, plan_.v.hdr)) {
        *error = "out of memory";
        return false;
    }
    // The output's one picture and one sound are the ones to play (Matroska writes the flag as
    // it is given; a player that goes by it would take an unflagged track for an extra).
    st->disposition = AV_DISPOSITION_DEFAULT;
    // MPEG program-stream muxers size their buffers from the encoder's VBV settings, which
    // libavcodec keeps in the encoder's side data; the muxer reads them from the stream.
    for (int i = 0; i < enc->nb_coded_side_data; ++i) {
        const AVPacketSideData& sd = enc->coded_side_data[i];
        uint8_t* dst = av_stream_new_side_data(st, sd.type, sd.size);
        if (!dst) {
            *error = "out of memory";
            return false;
        }
        memcpy(dst, sd.data, sd.size);
    }
    p.st = st;
    return true;
}

// A stream written as the source has it: the source's parameters and packet times.
AVStream* CTranscoder::AddCopiedStream(StreamPipe& p, const AVCodecParameters* par, AVRational tb,
                                       std::string* error) {
    p.st = avformat_new_stream(out_.get(), nullptr);
    if (!p.st || avcodec_parameters_copy(p.st->codecpar, par) < 0) {
        *error = std::string("cannot set up the copied ") + p.Kind() + " stream";
        return nullptr;
    }
    p.st->time_base = tb;
    p.st->disposition = AV_DISPOSITION_DEFAULT;
    return p.st;
}

// The encoder's priming samples keep their negative times: MP4/MOV cover them with an edit
// list, Matroska with its codec delay, and every other muxer moves the whole timeline later
// by the delay, so sound and picture keep their distance. AVI alone places its sound by byte
// count, not by time: there the sound starts at 0 with the priming in front (negative times
// would only push the picture later), and a picture with B-frames is shown one reorder delay
// late; silence in front of the sound makes up the difference.
bool CTranscoder::LeadAviSound(std::string* error) {
    if (muxer_ != "avi")
        return true;
    shiftAudioPadding_ = true;
    const int reorder = VideoReorderFrames();
    if (reorder <= 0)
        return true;
    const double pictureDelay = reorder * av_q2d(av_inv_q(fps_));
    const int64_t lead =
        llround(pictureDelay * audio_.enc->sample_rate) - audio_.enc->initial_padding;
    if (lead <= 0)
        return true;
    if (!WriteSilence(lead, error))
        return false;
    t_.audioWritten -= lead;  // ahead of the timeline, not part of it
    return true;
}

// What the encoded streams become, decided once from the options and the first input (or,
// for the sound of a join whose first input is silent, the first input with sound).
void CTranscoder::ResolveOutputPlan(CInputSource& first, CInputSource* soundModel) {
    InputFacts facts;
    facts.hasVideo = wantVideo_ && !copyVideo_;
    if (facts.hasVideo)
        facts.video = first.Video();
    CInputSource* sound = first.HasAudio() ? &first : soundModel;
    facts.hasAudio = wantAudio_ && !copyAudio_ && sound;
    if (facts.hasAudio) {
        facts.sampleRate = sound->Audio().sampleRate;
        facts.channels = sound->Audio().layout.nb_channels;
        facts.sampleFormat = sound->Audio().format;
    }
    plan_ = ResolvePlan(o_, {form_, muxer_}, facts);
    if (plan_.video && !plan_.v.limitNote.empty()) {
        host_.Note("the size " + plan_.v.limitNote + " to fit the device's largest frame");
        host_.SizeShrunk();
    }
}

// The streams the output gets, from what the first input has (or, for the sound of a
// join, the sound model).
bool CTranscoder::ChooseStreams(CInputSource& first, CInputSource* soundModel, std::string* error) {
    // A source without a picture converts to the profile's sound alone, except for the disc
    // forms: a disc's player and its authoring need the picture.
    const char* disc = PlanFor(form_).discName;
    if (!first.HasVideo() && wantVideo_ && *disc) {
        *error =
            "'" + o_.inputs[0] + "' has no video stream, and a " + disc + " stream needs a picture";
        return false;
    }
    if (!first.HasVideo())
        wantVideo_ = false;
    if (!first.HasAudio() && !soundModel)
        wantAudio_ = false;
    if (!wantVideo_ && !wantAudio_) {
        Fail(error, ToolCause::NoStream, "the first input has none of the streams to write");
        return false;
    }
    // A copied MPEG-2 stream without a named form goes into an MPEG-2 program stream.
    if (copyVideo_ && wantVideo_ && o_.mpegFormat.empty() && form_ == MpegForm::Mpeg1 &&
        first.VideoCodecPar()->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
        form_ = MpegForm::Mpeg2;
        muxer_ = PlanFor(form_).muxer;
    }
    return true;
}

bool CTranscoder::CreateMuxer(std::string* error) {
    AVFormatContext* raw = nullptr;
    int ret = avformat_alloc_output_context2(&raw, nullptr, muxer_.c_str(),
                                             LocalUrl(work_.Path()).c_str());
    if (ret < 0 || !raw) {
        *error = "cannot set up the " + muxer_ + " output: " + AvError(ret);
        return false;
    }
    out_.reset(raw);
    if (form_ != MpegForm::None)
        out_->max_delay = int(0.7 * AV_TIME_BASE);
    // AVI stores no times: each stream is placed by its packet count. Moving every stream
    // later to make a B-frame picture's time non-negative would open a gap before the sound
    // that the muxer fills with empty packets, which the header then counts as sound.
    if (muxer_ == "avi")
        out_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    return true;
}

bool CTranscoder::AddCopiedVideo(CInputSource& first, std::string* error) {
    if (!AddCopiedStream(video_, first.VideoCodecPar(), first.VideoPacketTimeBase(), error) ||
        !SetStreamRotation(video_.st, first.Video().rotation)) {
        *error = error->empty() ? "out of memory" : *error;
        return false;
    }
    video_.st->codecpar->codec_tag =
        o_.fourcc.empty() ? 0 : MKTAG(o_.fourcc[0], o_.fourcc[1], o_.fourcc[2], o_.fourcc[3]);
    if (o_.fourcc.empty())
        TagHevc(muxer_, video_.st);
    video_.st->sample_aspect_ratio = first.Video().sampleAspect;
    sig_.video = first.VideoCodecPar()->codec_id;
    sig_.width = first.VideoCodecPar()->width;
    sig_.height = first.VideoCodecPar()->height;
    fps_ = first.Video().frameRate.num > 0 ? first.Video().frameRate : AVRational{25, 1};
    // Matroska states a frame's duration (DefaultDuration) only from this rate;
    // without it readers take the frame rate for 0
    video_.st->avg_frame_rate = fps_;
    return true;
}

bool CTranscoder::AddCopiedAudio(CInputSource& first, std::string* error) {
    if (!AddCopiedStream(audio_, first.AudioCodecPar(), first.AudioPacketTimeBase(), error))
        return false;
    audio_.st->codecpar->codec_tag = 0;
    sig_.audio = first.AudioCodecPar()->codec_id;
    sig_.sampleRate = first.AudioCodecPar()->sample_rate;
    sig_.channels = first.AudioCodecPar()->ch_layout.nb_channels;
    return true;
}

// The work file opened and the muxer's header written, with the form's mux settings.
bool CTranscoder::StartOutputFile(std::string* error) {
    out_->interrupt_callback.callback = &HostInterrupt;
    out_->interrupt_callback.opaque = &host_;
    int ret = avio_open2(&out_->pb, LocalUrl(work_.Path()).c_str(), AVIO_FLAG_WRITE,
                         &out_->interrupt_callback, nullptr);
    if (ret < 0) {
        Fail(error, OutputCause(ret, ToolCause::FolderNotWritable),
             "cannot write '" + work_.Path() + "': " + AvError(ret));
        return false;
    }
    Dictionary muxOptions;
    const OutputPlan& plan = PlanFor(form_);
    if (plan.packetSize > 0)
        muxOptions.Set("packetsize", std::to_string(plan.packetSize));
    if (plan.muxRate > 0)
        muxOptions.Set("muxrate", std::to_string(plan.muxRate));
    if (plan.preloadMicros > 0)
        muxOptions.Set("preload", std::to_string(plan.preloadMicros));
    if (o_.muxRate > 0 && form_ != MpegForm::None)
        muxOptions.Set("muxrate", std::to_string(int64_t(o_.muxRate) * 1000));
    if (o_.faststart)
        muxOptions.Set("movflags", "+faststart");
    CarrySourceTags(out_.get(), muxer_, o_, wantVideo_ ? video_.st : nullptr,
                    wantAudio_ ? audio_.st : nullptr);
    ret = avformat_write_header(out_.get(), muxOptions.Address());
    if (ret < 0) {
        Fail(error, OutputCause(ret), "cannot start the " + muxer_ + " output: " + AvError(ret));
        return false;
    }
    return true;
}

bool CTranscoder::PlanAndOpenOutput(CInputSource& first, CInputSource* soundModel,
                                    std::string* error) {
    if (!ChooseStreams(first, soundModel, error) || !CreateMuxer(error))
        return false;
    ResolveOutputPlan(first, soundModel);
    if (size_ && !ApplySizeTarget(error))
        return false;
    if (wantVideo_ && !(copyVideo_ ? AddCopiedVideo(first, error) : OpenVideoEncoder(error)))
        return false;
    if (wantAudio_ && !(copyAudio_ ? AddCopiedAudio(first, error) : OpenAudioEncoder(error)))
        return false;
    if (!OpenSubtitleTracks(first.Duration(), error))
        return false;
    return StartOutputFile(error);
}

bool CTranscoder::OpenSubtitleTracks(double sourceSeconds, std::string* error) {
    std::vector<SubtitleTrackSource> sources;
    if (!o_.subtitleTrackFile.empty()) {
        // A UTF-8 or UTF-16 file (with its mark) is read as it is.
        const bool unicode = IsUtf8File(o_.subtitleTrackFile) || HasUtf16Mark(o_.subtitleTrackFile);
        const std::string url = SubtitleFileUrl(o_.subtitleTrackFile);
        if (url.empty())
            return Fail(error, ToolCause::SettingsRefused,
                        "cannot read the UTF-16 text of '" + o_.subtitleTrackFile + "'",
                        "-subtrack");
        sources.push_back({url, o_.subtitleTrackFile, -1, unicode ? "" : o_.subtitleCodePage,
                           o_.subtitleLanguage, true});
    }
    if (o_.subtitleTrackId >= 0 && !o_.inputs.empty())
        sources.push_back(
            {LocalUrl(o_.inputs[0]), o_.inputs[0], o_.subtitleTrackId, "", "", sources.empty()});
    if (sources.empty())
        return true;
    // The cues end with the span converted: its length, else what the source has after -ss.
    double length = o_.lengthSeconds;
    if (sourceSeconds > 0) {
        const double rest = std::max(0.0, sourceSeconds - o_.startSeconds);
        length = length < 0 ? rest : std::min(length, rest);
    }
    std::string why;
    if (!subtitleTracks_.Open(sources, out_.get(), muxer_, o_.startSeconds, length,
                              AVIOInterruptCB{&HostInterrupt, &host_}, &why)) {
        const bool missing = why.find("has no subtitle stream") != std::string::npos;
        const bool codePage = why.size() > 5 && why.compare(why.size() - 5, 5, " text") == 0;
        return Fail(error, missing ? ToolCause::TrackMissing : ToolCause::SettingsRefused, why,
                    missing    ? ""
                    : codePage ? "-subcp"
                               : "-subtrack");
    }
    return true;
}

bool CTranscoder::WriteDueSubtitles(const AVPacket* pkt, const AVStream* st, std::string* error) {
    if (subtitleTracks_.Empty() || pkt->dts == AV_NOPTS_VALUE)
        return true;
    return subtitleTracks_.WriteDue(out_.get(), pkt->dts * av_q2d(st->time_base), error);
}

// The copy starts at the key frame the seek found (or the first packet); sound that lies
// mostly before it is dropped so that both streams start together.
CTranscoder::CopyStart CTranscoder::FindCopyStart(AVPacket* pkt, bool video, AVRational inTb,
                                                  double t, std::string* error) {
    if (video || !copyVideo_ || !wantVideo_) {
        if (video && !(pkt->flags & AV_PKT_FLAG_KEY))
            return CopyStart::NotYet;
        copyStartRef_ = (copyVideo_ && wantVideo_) ? t : std::max(t, o_.startSeconds);
        copyReorder_ = video && pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE
                           ? (pkt->pts - pkt->dts) * av_q2d(inTb)
                           : 0;
        // Program streams put the first sound packets before the first picture; they
        // belong to the part as much as the picture does.
        std::vector<PacketPtr> held = std::move(heldAudio_);
        heldAudio_.clear();
        for (PacketPtr& a : held)
            if (!WriteCopy(a.get(), false, heldAudioTb_, error))
                return CopyStart::Failed;
        return CopyStart::Found;
    }
    // until the first video key frame sets the start
    PacketPtr copy = MakePacket();
    if (!copy || av_packet_ref(copy.get(), pkt) < 0) {
        *error = "out of memory";
        return CopyStart::Failed;
    }
    if (heldAudio_.size() >= kMaxHeldAudio)
        heldAudio_.erase(heldAudio_.begin());
    heldAudio_.push_back(std::move(copy));
    heldAudioTb_ = inTb;
    return CopyStart::NotYet;
}

// The packet moved to its place in the output's timeline; false when it is left out.
bool CTranscoder::PlaceCopiedPacket(AVPacket* pkt, bool video, AVRational inTb, int64_t ts) {
    int64_t shift =
        av_rescale_q(llround((t_.copyBase - copyStartRef_) * 1000000), AV_TIME_BASE_Q, inTb);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += shift;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += shift;
    double begin = ts == AV_NOPTS_VALUE ? 0 : (ts + shift) * av_q2d(inTb);
    double end = begin + pkt->duration * av_q2d(inTb);
    // Sound that reaches past its part's picture would push every later part's sound late;
    // the next part's packets that it covers are left out instead.
    if (!video && !copyWhole_ && ts != AV_NOPTS_VALUE &&
        begin + (end - begin) / 2 < t_.copyAudioEnd)
        return false;
    double& reached = video ? t_.copyVideoEnd : t_.copyAudioEnd;
    reached = std::max(reached, end);
    // A reordered picture may come without its own time (program streams leave it out when
    // the packet carries no frame start): the pictures end one reorder delay after the last
    // one decodes, or the next part would begin over the last picture of this one.
    if (video && pkt->dts != AV_NOPTS_VALUE)
        reached = std::max(reached, (pkt->dts + pkt->duration) * av_q2d(inTb) + copyReorder_);
    return true;
}

// A placed packet into the muxer, its decoding times kept rising.
bool CTranscoder::MuxCopiedPacket(AVPacket* pkt, bool video, AVRational inTb, std::string* error) {
    AVStream* st = (video ? video_ : audio_).st;
    av_packet_rescale_ts(pkt, inTb, st->time_base);
    int64_t& lastDts = (video ? video_ : audio_).copyLastDts;
    if (pkt->dts != AV_NOPTS_VALUE) {
        if (pkt->dts <= lastDts) {
            pkt->dts = lastDts + 1;
            if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts)
                pkt->pts = pkt->dts;
        }
        lastDts = pkt->dts;
    }
    pkt->stream_index = st->index;
    pkt->pos = -1;
    if (!WriteDueSubtitles(pkt, st, error))
        return false;
    int ret = av_interleaved_write_frame(out_.get(), pkt);
    if (ret < 0) {
        Fail(error, OutputCause(ret), "cannot write the output: " + AvError(ret));
        return false;
    }
    return true;
}

bool CTranscoder::WriteCopy(AVPacket* pkt, bool video, AVRational inTb, std::string* error) {
    int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    double t = ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(inTb);
    if (video && (pkt->flags & AV_PKT_FLAG_KEY) && ts != AV_NOPTS_VALUE) {
        if (copyKeyTime_ >= 0)
            copyMaxGop_ = std::max(copyMaxGop_, t - copyKeyTime_);
        copyKeyTime_ = t;
    }
    double start = o_.startSeconds;
    // A source copied whole because it fits keeps every packet: its span was checked to
    // start on a key frame.
    if (copyStartRef_ < 0 && copyWhole_)
        copyStartRef_ = start;
    if (copyStartRef_ < 0) {
        const CopyStart found = FindCopyStart(pkt, video, inTb, t, error);
        if (found != CopyStart::Found)
            return found == CopyStart::NotYet;
    }
    // A sound packet that reaches into the part mostly is kept: it holds the part's first
    // sound when the encoder's delay put it a little before the picture. A whole copy keeps
    // the sound's priming too, which lies before 0.
    if (!(copyWhole_ && start <= 0) &&
        (video ? t < copyStartRef_ - 0.0005 : t + pkt->duration * av_q2d(inTb) / 2 < copyStartRef_))
        return true;
    if (o_.lengthSeconds >= 0 && t >= start + o_.lengthSeconds)
        return true;
    if (!PlaceCopiedPacket(pkt, video, inTb, ts))
        return true;
    return MuxCopiedPacket(pkt, video, inTb, error);
}

bool CTranscoder::Finish(std::string* error) {
    bool wrote = (video_.enc && t_.lastVideoPts >= 0) || (audio_.enc && t_.audioWritten > 0) ||
                 t_.copyVideoEnd > 0 || t_.copyAudioEnd > 0;
    if (!wrote) {
        // an empty file is no conversion: a start past the end, or nothing decodable
        Fail(error, ToolCause::NoStream, "the input has nothing to convert in the chosen span");
        return false;
    }
    if (audio_.enc) {
        if (!EncodeFifo(true, error) || !Encode(audio_, nullptr, error))
            return false;
    }
    if (video_.enc && (!FlushXvid(error) || !Encode(video_, nullptr, error)))
        return false;
    // libvpx and libaom hand over their whole first-pass log at the end, without packets
    if (size_ && size_->pass == 1 && size_->stats.empty() && video_.enc && video_.enc->stats_out)
        size_->stats = video_.enc->stats_out;
    if (!subtitleTracks_.Empty() && !subtitleTracks_.WriteRest(out_.get(), OutputSeconds(), error))
        return false;
    int ret = av_write_trailer(out_.get());
    if (ret < 0) {
        Fail(error, OutputCause(ret), "cannot finish the output: " + AvError(ret));
        return false;
    }
    ret = avio_closep(&out_->pb);
    if (ret < 0) {
        Fail(error, OutputCause(ret), "cannot finish the output: " + AvError(ret));
        return false;
    }
    if (size_) {
        struct stat st;
        size_->fileBytes = stat(work_.Path().c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
        const SizeEncode::Verdict verdict = size_->pass == 1 || !size_->decide
                                                ? SizeEncode::Verdict::Drop
                                                : size_->decide(size_->fileBytes);
        if (size_->pass == 1 || verdict != SizeEncode::Verdict::Publish) {
            // a first pass, or a result that another encode corrects
            if (verdict == SizeEncode::Verdict::SetAside)
                SetResultAside();
            work_.Remove();
            return true;
        }
    }
    // A forced stop may be removing the work file right now: then nothing is published.
    if (!host_.BeginPublishing()) {
        *error = "stopped";
        return false;
    }
    if (!work_.PublishAs(o_.output, error))
        return false;
    if (size_)
        size_->published = true;
    return true;
}

}  // namespace venc
