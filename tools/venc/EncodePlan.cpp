// The encode plan: the container the options name, the encoder by name, and ResolvePlan,
// which resolves each plan in turn (video, audio and the rest in EncodePlan*.cpp).
#include "EncodePlan.h"
#include "EncodePlanSteps.h"

namespace venc {
namespace {

// The muxers of the ISO/QuickTime family: they can move their index to the front.
bool IsMovFamily(const std::string& muxer) {
    for (const char* m : {"mp4", "mov", "ipod", "psp", "3gp", "3g2"})
        if (muxer == m)
            return true;
    return false;
}

// The muxer that an -of/-lavfopts choice names.
const char* LavfMuxer(const std::string& format) {
    static const std::pair<const char*, const char*> table[] = {
        {"mp4", "mp4"},           {"mov", "mov"},      {"3gp", "3gp"},   {"3g2", "3g2"},
        {"asf", "asf"},           {"wmv", "asf"},      {"flv", "flv"},   {"rm", "rm"},
        {"matroska", "matroska"}, {"mkv", "matroska"}, {"webm", "webm"}, {"ipod", "ipod"},
        {"psp", "psp"},           {"mp3", "mp3"},      {"avi", "avi"},   {"mpegts", "mpegts"},
        {"ogg", "ogg"},
    };
    for (const auto& e : table)
        if (format == e.first)
            return e.second;
    return nullptr;
}

}  // namespace

const AVCodec* FindEncoder(const std::string& name, AVMediaType type) {
    // libavcodec's own Opus encoder is experimental; the codec's name means libopus here
    if (name == "opus")
        if (const AVCodec* lib = avcodec_find_encoder_by_name("libopus"))
            return lib;
    const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
    if (c && c->type == type)
        return c;
    const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str());
    if (d && d->type == type)
        return avcodec_find_encoder(d->id);
    if (name == "mp3")
        return avcodec_find_encoder(AV_CODEC_ID_MP3);
    return nullptr;
}

// The encoder a stream gets when the options name none: the disc form's, else the
// container's own.
std::string DefaultEncoder(const EncodePlan& p, AVMediaType type) {
    if (p.container.form != MpegForm::None)
        return type == AVMEDIA_TYPE_VIDEO ? p.form->videoCodec : p.form->audioCodec;
    const AVOutputFormat* of = av_guess_format(p.container.muxer.c_str(), nullptr, nullptr);
    const AVCodec* c = nullptr;
    if (of)
        c = avcodec_find_encoder(type == AVMEDIA_TYPE_VIDEO ? of->video_codec : of->audio_codec);
    return c ? c->name : type == AVMEDIA_TYPE_VIDEO ? "mpeg4" : "mp2";
}

bool ResolveContainer(const VencOptions& o, OutputContainer* out, std::string* error) {
    // The container family decides the muxer; nothing is guessed from a mistyped name.
    VencContainer c = o.container;
    if (c == VencContainer::Default)
        c = o.lavfFormat.empty() ? VencContainer::Avi : VencContainer::Lavf;
    out->form = MpegForm::None;
    if (c == VencContainer::Mpeg) {
        out->form = MpegFormNamed(o.mpegFormat);
        if (out->form == MpegForm::None)
            out->form = (o.lavc.vcodec == "mpeg2video") ? MpegForm::Mpeg2 : MpegForm::Mpeg1;
        // A DVD file must carry NAV packets: only the dvd muxer writes them, so the plan
        // names it and it is never guessed from the file name.
        out->muxer = PlanFor(out->form).muxer;
    } else if (c == VencContainer::Avi) {
        out->muxer = "avi";
    } else if (!o.lavfFormat.empty()) {
        const char* m = LavfMuxer(o.lavfFormat);
        if (!m && av_guess_format(o.lavfFormat.c_str(), nullptr, nullptr))
            m = o.lavfFormat.c_str();
        if (!m) {
            *error = "-lavfopts: unknown output format '" + o.lavfFormat + "'";
            return false;
        }
        out->muxer = m;
    } else {
        const AVOutputFormat* guess = av_guess_format(nullptr, o.output.c_str(), nullptr);
        if (!guess) {
            *error = "-of lavf: no format given and none known for '" + o.output + "'";
            return false;
        }
        out->muxer = guess->name;
    }
    if (!av_guess_format(out->muxer.c_str(), nullptr, nullptr)) {
        *error = "this FFmpeg cannot write the " + out->muxer + " format";
        return false;
    }
    if (o.faststart && !IsMovFamily(out->muxer)) {
        *error = "-lavfopts faststart: the " + out->muxer + " format has no index to move";
        return false;
    }
    return true;
}

EncodePlan ResolvePlan(const VencOptions& o, const OutputContainer& container,
                       const InputFacts& facts) {
    EncodePlan p;
    p.container = container;
    p.form = &PlanFor(container.form);
    p.filters.deinterlace = o.deinterlace;
    p.filters.burnSubtitles = o.subtitleId >= 0 || !o.subtitleFile.empty();
    p.filters.letterBox = o.vf.expandWidth > 0;
    p.filters.loudness = o.loudness != 0;
    p.filters.volumeDb = o.volumeGiven && !p.filters.loudness ? o.volumeDb : 0;
    p.video = facts.hasVideo;
    p.audio = facts.hasAudio;
    if (p.video) {
        p.v = ResolveVideo(o, p, facts.video);
        KeepFields(p, facts.video);
    }
    if (p.audio)
        p.a = ResolveAudio(o, p, facts);
    return p;
}

}  // namespace venc
