/*
 * Measures how loud the inputs' sound is and builds the audio filters that bring it to a target.
 * MeasureLoudness runs each input's decoded frames through its own FFmpeg filter graph ending in
 * the ebur128 meter, then folds the results of the inputs into one. DecideLoudness turns that
 * measure into a LoudnessStep, which AddLoudnessFilters renders as a plain gain, a loudnorm filter
 * or nothing. The same step can be passed back to MeasureLoudness to meter the sound behind those
 * filters, and CorrectedNormTarget uses such a result to shift loudnorm's aim.
 */
#include "Loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "Failure.h"
#include "FilterChain.h"
#include "InputSource.h"
#include "VencOptions.h"

namespace venc {

// The classic locale keeps the decimal sign a point whatever the global locale is, since these
// strings become filter options: -4.5 with 3 decimals gives "-4.500".
std::string CNumber(double value, int decimals) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << value;
    return s.str();
}

// A plain gain is chosen when the raised true peak stays within the aim. With target -16 and peak
// aim -1, sound at -20 LUFS needs +4 dB: a true peak of -6 lands at -2 and stays linear, a peak of
// -3 would land at +1 and needs the normaliser.
LoudnessStep DecideLoudness(double target, const LoudnessMeasure& m, double peakAim) {
    LoudnessStep s;
    s.target = target;
    s.normTarget = target;
    s.peakAim = peakAim;
    s.measured = m;
    // Silence (or sound below the meter's absolute gate) has no loudness to bring anywhere:
    // raising it would only raise the noise.
    if (!m.sound || m.integrated <= kLoudnessSilence)
        return s;
    s.active = true;
    s.gainDb = target - m.integrated;
    s.linear = m.truePeak + s.gainDb <= peakAim;
    return s;
}

double PeakAimFor(const VencOptions& o) {
    const std::string& c = o.lavc.acodec;
    // The codec name is matched by substring, so "libopus" and "libvorbis" count too; despite its
    // name the flag also covers Vorbis.
    const bool opus =
        o.audioMode == VencAudioMode::Opus ||
        (o.audioMode == VencAudioMode::Lavc &&
         (c.find("opus") != std::string::npos || c.find("vorbis") != std::string::npos));
    return opus ? kLoudnessPeakAimOpus : kLoudnessPeakAim;
}

// Adds the miss to the aim that produced it, so reached must come from a run with this same step.
// With target and normTarget at -16 and -17.5 reached, the next aim is -14.5. The clamp is the
// range loudnorm accepts for I; a silent result gives no miss to correct by.
double CorrectedNormTarget(const LoudnessStep& step, double reached) {
    if (reached <= kLoudnessSilence)
        return step.normTarget;
    return std::clamp(step.normTarget + (step.target - reached), -70.0, -5.0);
}

// Decibels cannot be averaged directly, so each part's loudness becomes a power, is weighted by
// its seconds and is turned back. A minute at -20 and a minute at -10 give powers 0.01 and 0.1,
// mean 0.055, so about -12.6 LUFS. Peak and range are the largest of the parts.
LoudnessMeasure CombineLoudness(const std::vector<LoudnessMeasure>& parts) {
    LoudnessMeasure whole;
    double power = 0, seconds = 0;
    for (const LoudnessMeasure& m : parts) {
        if (!m.sound)
            continue;
        whole.sound = true;
        whole.truePeak = std::max(whole.truePeak, m.truePeak);
        whole.range = std::max(whole.range, m.range);
        whole.seconds += m.seconds;
        // Silent parts count in whole.seconds but not in the mean, where they would pull the
        // loudness down.
        if (m.integrated > kLoudnessSilence && m.seconds > 0) {
            power += m.seconds * std::pow(10.0, m.integrated / 10.0);
            seconds += m.seconds;
        }
    }
    // With no audible part the division would be 0/0, so integrated keeps its initial value.
    if (seconds > 0)
        whole.integrated = 10.0 * std::log10(power / seconds);
    return whole;
}

std::string DescribeLoudness(const LoudnessStep& step) {
    const LoudnessMeasure& m = step.measured;
    if (!m.sound)
        return "loudness: no sound to measure";
    std::string line = "loudness: measured " + CNumber(m.integrated, 1) + " LUFS, true peak " +
                       CNumber(m.truePeak, 1) + " dBTP, range " + CNumber(m.range, 1) + " LU";
    if (!step.active)
        return line + ": silent, left as it is";
    if (step.linear)
        return line + "; gain " + CNumber(step.gainDb, 2) + " dB to " + CNumber(step.target, 1) +
               " LUFS";
    return line + "; a gain of " + CNumber(step.gainDb, 2) +
           " dB would pass the peak limit: dynamic normalisation to " + CNumber(step.target, 1) +
           " LUFS (aimed at " + CNumber(step.normTarget, 1) + ")";
}

namespace {

// The last value of a meter's key in the frame's metadata.
bool MetaValue(const AVFrame* f, const char* key, double* value) {
    const AVDictionaryEntry* e = av_dict_get(f->metadata, key, nullptr, 0);
    if (!e)
        return false;
    char* end = nullptr;
    const double v = strtod(e->value, &end);  // venc runs in the C locale
    // No digits were read: *value stays untouched, so the caller keeps its earlier reading.
    if (end == e->value)
        return false;
    *value = v;
    return true;
}

// One input's span through the meter.
class CMeter {
public:
    // Chains abuffer, an optional atrim, the optional loudness filters, ebur128 and abuffersink.
    // It must succeed before Push or End, which use src_ and sink_; both belong to graph_ and die
    // with it.
    bool Open(const AudioParams& ap, const VencOptions& o, const LoudnessStep* through,
              std::string* error) {
        params_ = ap;
        graph_.reset(avfilter_graph_alloc());
        if (!graph_) {
            *error = "out of memory";
            return false;
        }
        graph_->nb_threads = 1;
        char layout[256] = {};
        av_channel_layout_describe(&ap.layout, layout, sizeof layout);
        AVFilterContext* last = src_ = AddFilter(
            graph_.get(), "abuffer",
            {{"sample_rate", std::to_string(ap.sampleRate)},
             {"sample_fmt", av_get_sample_fmt_name(ap.format)},
             {"time_base", std::to_string(ap.timeBase.num) + "/" + std::to_string(ap.timeBase.den)},
             {"channel_layout", layout}},
            nullptr, error);
        if (!last)
            return false;
        // Frames are pushed whole, so atrim cuts the samples outside the span before they reach
        // the meter. Its end is a timestamp, not a length: start 10 and length 5 give end 15. A
        // negative length means no end.
        FilterOptions trim;
        if (o.startSeconds > 0)
            trim.push_back({"start", CNumber(o.startSeconds, 6)});
        if (o.lengthSeconds >= 0)
            trim.push_back({"end", CNumber(o.startSeconds + o.lengthSeconds, 6)});
        if (!trim.empty() && !(last = AddFilter(graph_.get(), "atrim", trim, last, error)))
            return false;
        // These filters sit ahead of the meter, so it reads the sound they give out.
        if (through && !(last = AddLoudnessFilters(graph_.get(), *through, last, error)))
            return false;
        // peak=true turns on the true peak reading and metadata=1 writes the lavfi.r128 keys that
        // Take looks up.
        if (!(last = AddFilter(graph_.get(), "ebur128", {{"peak", "true"}, {"metadata", "1"}}, last,
                               error)))
            return false;
        if (!(sink_ = AddFilter(graph_.get(), "abuffersink", {}, last, error)))
            return false;
        const int ret = avfilter_graph_config(graph_.get(), nullptr);
        if (ret < 0) {
            *error = "cannot set up the loudness meter: " + AvError(ret);
            return false;
        }
        return true;
    }

    // A frame of another form than the first (a packet cut by the seek) is left out. A
    // decoder may leave the layout unnamed: the count of channels decides.
    bool Fits(const AVFrame* f) const {
        return f->sample_rate == params_.sampleRate && f->format == params_.format &&
               f->ch_layout.nb_channels == params_.layout.nb_channels;
    }

    bool Push(AVFrame* f, std::string* error) {
        // KEEP_REF makes the graph take its own reference, so the caller still owns f and must
        // unref it.
        int ret = av_buffersrc_add_frame_flags(src_, f, AV_BUFFERSRC_FLAG_KEEP_REF);
        if (ret < 0) {
            *error = "cannot meter the sound: " + AvError(ret);
            return false;
        }
        return Pull(error);
    }

    // The null frame marks the end of the stream and flushes samples that filters such as loudnorm
    // hold back. Call it once after the last Push and before Result, or the tail is missing from
    // the measure.
    bool End(std::string* error) {
        int ret = av_buffersrc_add_frame_flags(src_, nullptr, 0);
        if (ret < 0) {
            *error = "cannot meter the sound: " + AvError(ret);
            return false;
        }
        return Pull(error);
    }

    LoudnessMeasure Result() const { return m_; }

private:
    bool Pull(std::string* error) {
        for (;;) {
            const int ret = av_buffersink_get_frame(sink_, out_.get());
            // EAGAIN means the graph wants more input and EOF that it is drained; both end the
            // loop normally.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return true;
            if (ret < 0) {
                *error = "cannot meter the sound: " + AvError(ret);
                return false;
            }
            Take(out_.get());
            av_frame_unref(out_.get());
        }
    }

    // The meter states the integrated loudness and range so far with every frame, and each
    // channel's true peak (linear): the last frame's loudness is the span's.
    void Take(const AVFrame* f) {
        m_.sound = true;
        // The frame's own rate is used because loudnorm may put out another rate than the input's:
        // 4800 samples at 48000 Hz add 0.1 s.
        m_.seconds += f->sample_rate > 0 ? double(f->nb_samples) / f->sample_rate : 0;
        double v = 0;
        if (MetaValue(f, "lavfi.r128.I", &v))
            m_.integrated = v;
        if (MetaValue(f, "lavfi.r128.LRA", &v))
            m_.range = v;
        for (int ch = 0; ch < f->ch_layout.nb_channels; ++ch) {
            char key[64];
            snprintf(key, sizeof key, "lavfi.r128.true_peaks_ch%d", ch);
            // Linear 0.5 becomes about -6.02 dBTP. Zero has no logarithm and is skipped; the
            // maximum runs over channels and frames.
            if (MetaValue(f, key, &v) && v > 0)
                m_.truePeak = std::max(m_.truePeak, 20.0 * std::log10(v));
        }
    }

    AudioParams params_;
    FilterGraphPtr graph_;
    AVFilterContext* src_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    FramePtr out_ = MakeFrame();
    LoudnessMeasure m_;
};

// One input's sound through the meter, to the span's end: 1 when it is measured, 0 at a
// stop, -1 on a failure. before: seconds of the span measured in earlier inputs.
int MeterInput(CInputSource& in, CMeter& meter, const VencOptions& o, double spanSeconds,
               double before, const std::function<bool()>& stop,
               const std::function<void(int)>& progress, std::string* error) {
    const double tb = av_q2d(in.Audio().timeBase);
    const double end = o.lengthSeconds >= 0 ? o.startSeconds + o.lengthSeconds : -1;
    FramePtr frame = MakeFrame();
    PacketPtr packet = MakePacket();
    SubtitlePicture picture;
    int count = 0;
    for (;;) {
        // stop is polled on every eighth event only, to keep its cost low.
        if ((++count & 7) == 0 && stop())
            return 0;
        InputEvent ev;
        const int ret = in.Next(frame.get(), packet.get(), &picture, &ev);
        if (ret < 0) {
            // An interrupted read surfaces as an error, so a requested stop is told apart here
            // from a real failure.
            if (ret == AVERROR_EXIT || stop())
                return 0;
            Fail(error, SourceCause(ret),
                 "cannot read the input to measure its loudness: " + AvError(ret));
            return -1;
        }
        if (ev == InputEvent::End)
            break;
        // Frame and packet are reused for each event, so what other streams left in them is
        // released first.
        if (ev != InputEvent::AudioFrame) {
            av_frame_unref(frame.get());
            av_packet_unref(packet.get());
            continue;
        }
        // A frame without a timestamp counts as time 0, and so does not pass for one beyond a
        // positive end.
        const double t = frame->pts == AV_NOPTS_VALUE ? 0 : frame->pts * tb;
        const bool fits = meter.Fits(frame.get());
        const bool ok = !fits || meter.Push(frame.get(), error);
        av_frame_unref(frame.get());
        if (!ok)
            return -1;
        // Tops out at 9999, leaving 10000 for MeasureLoudness to report once all is done. With 60
        // s before, 30 s into this input and a span of 120 s, it reports 7499.
        if (spanSeconds > 0 && (count & 31) == 0) {
            const double done = before + std::max(0.0, t - o.startSeconds);
            progress(int(std::clamp(done / spanSeconds, 0.0, 1.0) * 9999));
        }
        // Checked after the push: atrim has already dropped whatever lies past the end, so this
        // only saves reading on.
        if (end >= 0 && t >= end)
            break;
    }
    return 1;
}

}  // namespace

// Returns 1 when measured, 0 at a stop and -1 on a failure; *result is written only on 1.
int MeasureLoudness(const VencOptions& o, double spanSeconds, int threads,
                    const std::function<bool()>& stop, const std::function<void(int)>& progress,
                    const LoudnessStep* through, LoudnessMeasure* result, std::string* error) {
    std::vector<LoudnessMeasure> parts;
    double before = 0;  // seconds of the span measured in earlier inputs
    for (const std::string& path : o.inputs) {
        if (stop())
            return 0;
        InputRequest req;
        req.decodeAudio = true;
        req.audioId = o.audioId;
        req.startSeconds = o.startSeconds;
        req.threads = threads;
        req.stop = stop;
        std::unique_ptr<CInputSource> in = OpenInput(path, req, error);
        if (!in)
            return stop() ? 0 : -1;
        if (!in->HasAudio()) {
            parts.push_back({});
            continue;
        }
        // Each input gets a fresh meter, since its graph is set up for that input's sample format,
        // rate and layout.
        CMeter meter;
        if (!meter.Open(in->Audio(), o, through, error))
            return -1;
        const int r = MeterInput(*in, meter, o, spanSeconds, before, stop, progress, error);
        if (r <= 0)
            return r;
        if (!meter.End(error))
            return -1;
        parts.push_back(meter.Result());
        before += parts.back().seconds;
    }
    *result = CombineLoudness(parts);
    progress(10000);
    return 1;
}

// Returns the new end of the chain, which is last itself when the step is inactive.
AVFilterContext* AddLoudnessFilters(AVFilterGraph* graph, const LoudnessStep& step,
                                    AVFilterContext* last, std::string* error) {
    if (!step.active)
        return last;
    if (step.linear)
        return AddFilter(graph, "volume", {{"volume", CNumber(step.gainDb, 3) + "dB"}}, last,
                         error);
    // The dynamic normaliser keeps the range it was measured with (at least its default) and
    // holds the true peak at the aim; it works at 192 kHz, which the encoder's format step
    // after it brings back to the encoder's rate.
    const LoudnessMeasure& m = step.measured;
    // Rounded up so that the allowed range is not below the measured one: 8.3 gives 9, while 3.2
    // is lifted to 7.
    const double range = std::clamp(std::ceil(m.range), 7.0, 50.0);
    // The clamps keep each value within what loudnorm accepts, as an option out of range would
    // make the filter fail to set up. linear=true is only a request: loudnorm falls back to
    // dynamic mode when the gain would break TP or the measured range exceeds LRA.
    return AddFilter(graph, "loudnorm",
                     {{"I", CNumber(step.normTarget, 2)},
                      {"TP", CNumber(step.peakAim, 2)},
                      {"LRA", CNumber(range, 1)},
                      {"measured_I", CNumber(std::clamp(m.integrated, -99.0, 0.0), 2)},
                      {"measured_TP", CNumber(std::clamp(m.truePeak, -99.0, 99.0), 2)},
                      {"measured_LRA", CNumber(std::clamp(m.range, 0.0, 99.0), 2)},
                      // the relative gate lies 10 LU under the gated loudness
                      {"measured_thresh", CNumber(std::clamp(m.integrated - 10, -99.0, 0.0), 2)},
                      {"linear", "true"}},
                     last, error);
}

}  // namespace venc
