// The audio plan: the encoder, sample rate, channels and bit rate (or MP3 quality).
#include "EncodePlan.h"
#include "EncodePlanSteps.h"

#include <algorithm>
#include <cmath>

#include "Failure.h"

namespace venc {
namespace {

// --- audio ----------------------------------------------------------------------------------

std::string AudioEncoderName(const VencOptions& o) {
    switch (o.audioMode) {
        case VencAudioMode::Mp3Lame:
            return "libmp3lame";
        case VencAudioMode::Pcm:
            return "pcm_s16le";
        case VencAudioMode::Opus:
            return "libopus";
        default:
            return o.lavc.acodec;
    }
}

// -srate, else the form's or the source's (flv holds only the 11025 Hz family); then the
// encoder's nearest. False when the encoder lacks a rate the user asked for.
bool ResolveSampleRate(const VencOptions& o, const EncodePlan& p, int source, AudioPlan& a) {
    int rate = o.sampleRate > 0 ? o.sampleRate : source;
    if (o.sampleRate <= 0) {
        if (p.form->sampleRate > 0)
            rate = p.form->sampleRate;
        else if (p.container.muxer == "flv" && rate != 44100 && rate != 22050 && rate != 11025)
            rate = 44100;
    }
    a.sampleRate = rate;
    const int* rates = a.encoder->supported_samplerates;
    if (!rates)
        return true;
    int best = rates[0];
    for (const int* r = rates; *r; ++r)
        if (std::abs(*r - rate) < std::abs(best - rate))
            best = *r;
    if (best != rate && o.sampleRate > 0) {
        Fail(&a.error, ToolCause::SettingsRefused,
             std::string("the ") + a.encoder->name + " encoder cannot use the sample rate " +
                 std::to_string(rate),
             "the sample rate " + std::to_string(rate));
        return false;
    }
    a.sampleRate = best;
    return true;
}

// -channels, else MP3 mono, the form's count or limit, or the source's; then a layout the
// encoder has. Returns the count asked for (before the encoder's limit), 0 on an error.
int ResolveChannels(const VencOptions& o, const EncodePlan& p, int source, AudioPlan& a) {
    int channels = o.channels > 0 ? o.channels : source;
    if (o.channels <= 0 && o.audioMode == VencAudioMode::Mp3Lame && o.lame.channelMode == 3)
        channels = 1;
    if (o.channels <= 0 && p.form->channels > 0)
        channels = p.form->channels;
    if (o.channels <= 0 && p.form->maxChannels > 0)
        channels = std::min(channels, p.form->maxChannels);
    if (channels <= 0)
        channels = 2;
    a.channels = channels;
    if (!a.encoder->ch_layouts)
        return channels;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    bool ok = false;
    for (const AVChannelLayout* l = a.encoder->ch_layouts; l->nb_channels; ++l)
        if (av_channel_layout_compare(l, &layout) == 0)
            ok = true;
    av_channel_layout_uninit(&layout);
    if (ok)
        return channels;
    if (o.channels > 0) {
        Fail(&a.error, ToolCause::SettingsRefused,
             std::string("the ") + a.encoder->name + " encoder cannot write " +
                 std::to_string(channels) + " channels",
             std::to_string(channels) + " channels");
        return 0;
    }
    a.channels = std::min(channels, 2);
    return channels;
}

// Bit rate or MP3 quality: -lameopts, -lavcopts abitrate, the form's, or venc's default for
// the channel count asked for.
void ResolveAudioRate(const VencOptions& o, const EncodePlan& p, int asked, AudioPlan& a) {
    a.kbit = o.lavc.abitrate;
    if (o.audioMode == VencAudioMode::Mp3Lame) {
        a.kbit = o.lame.bitrate;
        a.abr = o.lame.mode == VencLameMode::Abr;
        a.noJointStereo = o.lame.channelMode == 0 || o.lame.channelMode == 2;
        if (o.lame.quality >= 0 &&
            (o.lame.mode == VencLameMode::Vbr || o.lame.mode == VencLameMode::Default)) {
            a.quality = o.lame.quality;
            a.kbit = -1;
        } else if (a.kbit <= 0) {
            a.kbit = 128;
        }
    }
    if (a.kbit <= 0 && a.quality < 0) {
        if (p.form->audioKbit > 0)
            a.kbit = p.form->audioKbit;
        else if (a.codec != AV_CODEC_ID_PCM_S16LE)
            a.kbit = asked > 2 ? 384 : 128;
    }
    if (a.kbit <= 0)
        a.kbit = -1;
}

}  // namespace

AudioPlan ResolveAudio(const VencOptions& o, const EncodePlan& p, const InputFacts& facts) {
    AudioPlan a;
    std::string name = AudioEncoderName(o);
    if (name.empty())
        name = DefaultEncoder(p, AVMEDIA_TYPE_AUDIO);
    a.encoder = FindEncoder(name, AVMEDIA_TYPE_AUDIO);
    if (!a.encoder) {
        a.error = "no audio encoder '" + name + "' in this FFmpeg";
        return a;
    }
    a.codec = a.encoder->id;
    if (!ResolveSampleRate(o, p, facts.sampleRate, a))
        return a;
    const int asked = ResolveChannels(o, p, facts.channels, a);
    if (!asked)
        return a;
    a.sampleFormat = a.encoder->sample_fmts ? a.encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = a.encoder->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == facts.sampleFormat)
            a.sampleFormat = *f;
    ResolveAudioRate(o, p, asked, a);
    return a;
}

}  // namespace venc
