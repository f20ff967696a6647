#pragma once
// Loudness normalisation (-loudness LUFS): a first pass measures the span's integrated loudness
// and true peak with libavfilter's EBU R128 meter (`ebur128`, true-peak mode); the encode then
// brings the sound to the target. Where the gain keeps the true peak at or under the aim
// (kLoudnessPeakAim) it is one linear gain (`volume`); otherwise the dynamic normaliser
// (`loudnorm`, fed the measured values) holds the peak. The aim lies half a decibel under the
// limit of -1 dBTP, room for what the audio encoder adds to the peaks.
#include <functional>
#include <string>
#include <vector>

#include "Libav.h"

struct VencOptions;

namespace venc {

constexpr double kLoudnessPeakLimit = -1.0;  // dBTP the encoded sound stays under
constexpr double kLoudnessPeakAim = -1.5;    // dBTP the gain aims at
// Opus and Vorbis add more to dense peaks (up to a decibel where the normaliser holds them at
// its ceiling): they are aimed lower.
constexpr double kLoudnessPeakAimOpus = -2.5;
constexpr double kLoudnessSilence = -69.5;  // LUFS: at or below, nothing was loud enough to gate

// What the measuring pass found.
struct LoudnessMeasure {
    bool sound = false;       // some input had sound in the span
    double integrated = -70;  // LUFS (gated, BS.1770)
    double truePeak = -99;    // dBTP, the loudest channel
    double range = 0;         // LU (loudness range)
    double seconds = 0;       // of sound measured
};

// How the encode treats the sound.
struct LoudnessStep {
    bool active = false;  // false: the sound goes as it is (no sound, or silence)
    bool linear = true;   // one gain for the whole span; false: the dynamic normaliser
    double gainDb = 0;    // the linear gain
    double target = 0;    // LUFS
    double peakAim = kLoudnessPeakAim;  // dBTP
    // The dynamic normaliser's own target: the target, corrected by what a trial through it
    // gave (its limiter takes some loudness with the peaks): up to three trials, until one lands
    // within 0.2 LU.
    double normTarget = 0;
    LoudnessMeasure measured;
};

// The step for a target and a measurement, the true peak aimed at peakAim. Pure.
LoudnessStep DecideLoudness(double target, const LoudnessMeasure& m,
                            double peakAim = kLoudnessPeakAim);

// The peak aim for the options' audio encoder.
double PeakAimFor(const VencOptions& o);

// The dynamic normaliser's target after a trial through it gave `reached` LUFS: moved by the
// miss, within what the normaliser takes (-70..-5). Pure.
double CorrectedNormTarget(const LoudnessStep& step, double reached);

// Joins the measurements of the inputs of a join, each as long as it is, into the whole's:
// power-weighted by length (the gate of each part is its own).
LoudnessMeasure CombineLoudness(const std::vector<LoudnessMeasure>& parts);

// One line for the log: what was measured and what the encode does.
std::string DescribeLoudness(const LoudnessStep& step);

// The measuring pass over the span -ss/-endpos of every input: the selected audio stream
// (-aid) decoded and metered. progress(value) gets hundredths of a per cent of the span;
// stop() is asked between frames. Returns 1 measured, 0 stopped, -1 failed (*error says why).
// through: a step the sound goes through before the meter (a trial of the dynamic normaliser),
// or null.
int MeasureLoudness(const VencOptions& o, double spanSeconds, int threads,
                    const std::function<bool()>& stop, const std::function<void(int)>& progress,
                    const LoudnessStep* through, LoudnessMeasure* result, std::string* error);

// Appends the step's filters to an audio chain; returns the chain's new end, null on failure.
AVFilterContext* AddLoudnessFilters(AVFilterGraph* graph, const LoudnessStep& step,
                                    AVFilterContext* last, std::string* error);

// A number as libav reads it, always with a full stop.
std::string CNumber(double value, int decimals = 3);

}  // namespace venc
