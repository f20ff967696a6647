// The encode plan for a size target: the container's overhead, the rates that fill the
// target, and the corrections between encodes.
#include "EncodePlan.h"
#include "EncodePlanSteps.h"

#include <algorithm>
#include <cmath>

namespace venc {

// --- a size target ----------------------------------------------------------------------------

namespace {

// Audio packets a second for the estimate of per-packet costs (AAC at 48 kHz: 47, Opus 50).
constexpr double kAudioPacketsPerSecond = 50;

// The rates an MPEG audio layer can be written at: a computed rate goes down to one of them.
const int kMp3Kbit[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int kMp2Kbit[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
// AC-3's rates up to 448 kbit/s (a DVD's ceiling)
const int kAc3Kbit[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448};

template <size_t N>
int64_t StepDown(const int (&steps)[N], int64_t kbit) {
    int64_t best = steps[0];
    for (int s : steps)
        if (s <= kbit)
            best = s;
    return best;
}

// The plan's audio rate in kbit/s as the size estimate counts it.
int64_t PlannedAudioKbit(const EncodePlan& p) {
    if (!p.audio)
        return 0;
    if (p.a.kbit > 0)
        return p.a.kbit;
    if (p.a.codec == AV_CODEC_ID_PCM_S16LE || p.a.codec == AV_CODEC_ID_PCM_S16BE)
        return int64_t(p.a.sampleRate) * std::max(p.a.channels, 1) * 16 / 1000;
    return 128;  // an MP3 quality step: about its middle rate
}

// The lowest video rate worth encoding: 0.005 bit per pixel and frame, never below 24 kbit/s.
// Below it the encoders miss their rate or show only blocks.
int64_t VideoFloorKbit(const VideoPlan& v) {
    const double pixels = double(v.frame.width) * v.frame.height * std::max(av_q2d(v.fps), 1.0);
    return std::max<int64_t>(24, int64_t(std::ceil(pixels * 0.005 / 1000)));
}

int64_t AudioFloorKbit(const AudioPlan& a) {
    return a.codec == AV_CODEC_ID_MP3 || a.codec == AV_CODEC_ID_MP2 ? 32 : 8;
}

}  // namespace

int64_t ContainerOverheadBytes(const OutputContainer& c, double seconds, double fps,
                               int64_t streamBytes) {
    const double packets = seconds * (std::max(fps, 0.0) + kAudioPacketsPerSecond);
    const std::string& m = c.muxer;
    if (c.form != MpegForm::None || m == "mpeg" || m == "vob" || m == "dvd" || m == "svcd" ||
        m == "vcd" || m == "mpegts")
        // pack, system and PES headers and the padding of the last packs: about 3 %
        return int64_t(streamBytes * 0.03) + 16384;
    if (m == "mp4" || m == "mov" || m == "ipod" || m == "3gp" || m == "3g2" || m == "psp")
        return int64_t(packets * 12) + 4096;  // sample size, time and offset tables
    if (m == "matroska" || m == "webm")
        return int64_t(packets * 12) + 8192;  // block headers, clusters, cues
    if (m == "avi")
        return int64_t(packets * 24) + 16384;  // chunk header and index entry, header lists
    if (m == "mp3" || m == "mp2" || m == "adts" || m == "ac3" || m == "wav" || m == "flac")
        return 4096;  // a tag, a header frame: the stream is the file
    if (m == "ogg")
        return int64_t(streamBytes * 0.01) + int64_t(packets * 2) + 4096;
    return int64_t(packets * 16) + 8192;
}

SizeRates RatesForSize(const EncodePlan& p, int64_t targetBytes, double seconds, double aim,
                       double scale) {
    SizeRates r;
    if (targetBytes <= 0 || seconds <= 0)
        return r;
    const double fps = p.video ? av_q2d(p.v.fps) : 0;
    const int64_t overhead = ContainerOverheadBytes(p.container, seconds, fps, targetBytes);
    const double budgetBits = (double(targetBytes) * aim - double(overhead)) * 8;
    if (p.video) {
        const int64_t audioKbit = PlannedAudioKbit(p);
        const int64_t floor = VideoFloorKbit(p.v);
        const double kbit = budgetBits / seconds / 1000 - double(audioKbit);
        r.smallestBytes = int64_t(
            std::ceil(((floor + audioKbit) * 1000.0 * seconds / 8 +
                       ContainerOverheadBytes(p.container, seconds, fps,
                                              int64_t((floor + audioKbit) * 125.0 * seconds))) /
                      aim));
        if (kbit < floor)
            return r;
        r.videoKbit = std::max<int64_t>(floor, int64_t(kbit * scale));
        // never above the device's ceiling: a short target fills less then
        if (p.v.maxKbit > 0 && r.videoKbit > p.v.maxKbit * 9 / 10)
            r.videoKbit = p.v.maxKbit * 9 / 10;
        r.ok = true;
        return r;
    }
    if (!p.audio)
        return r;
    const int64_t floor = AudioFloorKbit(p.a);
    const double kbit = budgetBits / seconds / 1000;
    r.smallestBytes = int64_t(std::ceil(
        (floor * 1000.0 * seconds / 8 +
         ContainerOverheadBytes(p.container, seconds, 0, int64_t(floor * 125.0 * seconds))) /
        aim));
    if (kbit < floor)
        return r;
    int64_t audio = std::max<int64_t>(floor, int64_t(kbit * scale));
    if (p.a.codec == AV_CODEC_ID_MP3)
        audio = StepDown(kMp3Kbit, audio);
    else if (p.a.codec == AV_CODEC_ID_MP2)
        audio = StepDown(kMp2Kbit, audio);
    else if (p.a.codec == AV_CODEC_ID_OPUS)
        audio = std::min<int64_t>(audio, 256 * std::max(p.a.channels, 1));
    else
        audio = std::min<int64_t>(audio, 320 * std::max(p.a.channels, 1));
    r.audioKbit = audio;
    r.ok = true;
    return r;
}

void ApplySizeRates(const SizeRates& r, EncodePlan& p) {
    if (r.videoKbit > 0 && p.video) {
        VideoPlan& v = p.v;
        v.kbit = r.videoKbit;
        v.qscale = -1;
        v.crf = -1;
        v.settings.erase(std::remove_if(v.settings.begin(), v.settings.end(),
                                        [](const auto& s) { return s.first == "crf"; }),
                         v.settings.end());
    }
    if (r.audioKbit > 0 && p.audio && p.a.codec != AV_CODEC_ID_PCM_S16LE) {
        p.a.kbit = r.audioKbit;
        p.a.quality = -1;
    }
}

double NextSizeScale(SizeTries& tried, double scale, double steered, double want) {
    tried.emplace_back(scale, steered);
    const double proportional = scale * std::clamp(want / steered, 0.1, 10.0);
    // the closest results on either side of the size wanted
    const std::pair<double, double>* under = nullptr;
    const std::pair<double, double>* over = nullptr;
    for (const auto& t : tried) {
        if (t.second <= want && (!under || t.second > under->second))
            under = &t;
        if (t.second > want && (!over || t.second < over->second))
            over = &t;
    }
    const std::pair<double, double>* a = nullptr;
    const std::pair<double, double>* b = nullptr;
    if (under && over && under->first < over->first) {
        a = under;  // a bracket: the line between its ends
        b = over;
    } else if (tried.size() >= 2) {
        a = &tried[tried.size() - 2];  // none: the line through the last two
        b = &tried.back();
    }
    if (a && b && a->first != b->first) {
        const double slope = (b->second - a->second) / (b->first - a->first);
        const double line = slope > 0 ? a->first + (want - a->second) / slope : 0;
        if (line > scale * 0.25 && line < scale * 4)
            return line;
    }
    return proportional;
}

int64_t FillAudioKbit(const AudioPlan& a, int64_t kbit, int64_t bytes, int64_t wantBytes) {
    if (a.kbit <= 0 || kbit <= 0 || bytes <= 0 || wantBytes <= 0)
        return -1;
    const int64_t wanted = int64_t(std::floor(double(kbit) * double(wantBytes) / double(bytes)));
    const int64_t channels = std::max(a.channels, 1);
    int64_t fill = -1;
    switch (a.codec) {
        case AV_CODEC_ID_MP3:
            fill = StepDown(kMp3Kbit, wanted);
            break;
        case AV_CODEC_ID_MP2:
            fill = StepDown(kMp2Kbit, wanted);
            break;
        case AV_CODEC_ID_AC3:
            fill = StepDown(kAc3Kbit, wanted);
            break;
        case AV_CODEC_ID_OPUS:
            fill = std::min<int64_t>(wanted, 256 * channels);
            break;
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_VORBIS:
            fill = std::min<int64_t>(wanted, 320 * channels);
            break;
        default:  // PCM, FLAC and the like: no rate to raise
            return -1;
    }
    return fill;
}

bool HasTwoPasses(const VideoPlan& v) {
    if (!v.encoder)
        return false;
    const std::string name = v.encoder->name;
    return name == "libx264" || name == "libx265" || name == "libvpx-vp9" || name == "libvpx" ||
           name == "libaom-av1" || name == "mpeg1video" || name == "mpeg2video" || name == "mpeg4";
}

}  // namespace venc
