// A run to a size target (-targetsize): the encodes, the rates each is given, and the
// result kept aside as the best so far.
#include "TranscoderStages.h"

#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "EncodePlan.h"
#include "Failure.h"
#include "ScratchFolder.h"

namespace venc {
namespace {

// The host as every encode of a size-target run sees it: progress runs once over all the
// encodes (never backwards), and only the published output's end is final.
class CPassHost : public IVencHost {
public:
    CPassHost(IVencHost& host, const SizeEncode& pass) : host_(host), pass_(pass) {}
    void Begin(int encode, int planned) {
        encode_ = encode;
        planned_ = std::max(planned, encode);
        host_.SizePass(encode);
    }
    bool AbortRequested() override { return host_.AbortRequested(); }
    void Progress(int value, bool force) override {
        // a first encode that turned out to be the only one counts whole
        const int planned = encode_ == 1 && pass_.pass == 0 ? 1 : planned_;
        const double whole = ((encode_ - 1) * 10000.0 + value) / planned;
        shown_ = std::max(shown_, int(std::min(whole, 9999.0)));
        if (force && pass_.published)
            host_.Progress(10000, true);
        else
            host_.Progress(shown_, false);
    }
    double SpanSeconds() override { return host_.SpanSeconds(); }
    int Threads() override { return host_.Threads(); }
    SharedBlockLayout* FactsBlock() override { return host_.FactsBlock(); }
    void WorkFile(const std::string& path) override { host_.WorkFile(path); }
    bool BeginPublishing() override { return host_.BeginPublishing(); }
    void Note(const std::string& line) override { host_.Note(line); }

private:
    IVencHost& host_;
    const SizeEncode& pass_;
    int encode_ = 1, planned_ = 1;
    int shown_ = 0;
};

}  // namespace

// The finished result as the size target's best so far: renamed onto a work file of its own
// beside the output (the one it replaces, an earlier best, goes). Nothing is lost when that
// fails: the result is dropped like any other.
void CTranscoder::SetResultAside() {
    auto kept = std::make_unique<WorkFile>();
    std::string ignored;
    if (!kept->Create(o_.output, &ignored) || rename(work_.Path().c_str(), kept->Path().c_str()))
        return;
    size_->kept = std::move(kept);
    size_->keptBytes = size_->fileBytes;
    size_->keptAudioBytes = size_->audioBytes;
    size_->keptVideoKbit = size_->videoKbit;
    size_->keptAudioKbit = size_->audioKbit;
}

// The rates that fill the target, from the length this run converts.
bool CTranscoder::ApplySizeTarget(std::string* error) {
    if (span_ <= 0) {
        Fail(error, ToolCause::SettingsRefused,
             "a size target needs the length to convert, and the input does not state it",
             "-targetsize");
        return false;
    }
    const SizeRates r = RatesForSize(plan_, o_.targetBytes, span_, size_->aim, size_->scale);
    if (!r.ok) {
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%.1f", span_);
        Fail(error, ToolCause::TargetTooSmall,
             "the target of " + std::to_string(o_.targetBytes) + " bytes is too small for " +
                 seconds + " s: the smallest is " + std::to_string(r.smallestBytes) + " bytes",
             std::to_string(r.smallestBytes));
        return false;
    }
    ApplySizeRates(r, plan_);
    if (size_->fillVideoKbit > 0 && plan_.video && plan_.audio) {
        plan_.v.kbit = size_->fillVideoKbit;
        plan_.a.kbit = size_->fillAudioKbit;
        plan_.a.quality = -1;
    }
    size_->videoKbit = plan_.video ? plan_.v.kbit : -1;
    size_->audioKbit = plan_.audio ? plan_.a.kbit : -1;
    size_->audioPlan = plan_.a;
    const MpegForm form = plan_.container.form;
    size_->audioFixed = !plan_.audio || copyAudio_ || form == MpegForm::Vcd ||
                        form == MpegForm::Svcd || form == MpegForm::Dvd;
    // SVT-AV1 on several threads writes a different size each time at one rate (a few per
    // cent either way), which no correction can follow; on one it repeats itself
    if (plan_.video && plan_.v.svtAv1)
        plan_.v.settings.push_back({"svtav1-params", "lp=1"});
    if (plan_.video) {
        size_->clamped = plan_.v.maxKbit > 0 && plan_.v.kbit >= plan_.v.maxKbit * 9 / 10;
        if (size_->pass == 1 && !HasTwoPasses(plan_.v))
            size_->pass = 0;
        host_.Note("size target: video " + std::to_string(plan_.v.kbit) + " kbit/s" +
                   (size_->pass ? ", pass " + std::to_string(size_->pass) : std::string()) +
                   (size_->fillVideoKbit > 0
                        ? ", audio " + std::to_string(plan_.a.kbit) + " kbit/s to fill the rest"
                        : std::string()));
    } else {
        size_->pass = 0;
        // an MPEG audio layer has fixed rates: the next one up would be too big
        size_->clamped = plan_.a.codec == AV_CODEC_ID_MP3 || plan_.a.codec == AV_CODEC_ID_MP2;
        host_.Note("size target: audio " + std::to_string(plan_.a.kbit) + " kbit/s");
    }
    return true;
}

namespace {

// The encodes of one run to a size target, and what each result means for the next.
class CSizeRun {
public:
    CSizeRun(const VencOptions& options, IVencHost& host, const LoudnessStep* loudness)
        : o_(options),
          host_(host),
          loudness_(loudness),
          target_(options.targetBytes),
          passHost_(host, s_) {
        s_.decide = [this](int64_t bytes) { return Decide(bytes); };
    }
    VencResult Run(const std::string& statsFile, std::string* error);

private:
    using Verdict = SizeEncode::Verdict;
    // two corrections after two passes; an encoder of one encode (SVT-AV1) gets a third to
    // narrow its rate down, 4 encodes in all either way
    int CorrectionsAllowed() const { return s_.pass == 0 ? 3 : 2; }
    bool Good(int64_t bytes) const {
        return bytes <= target_ && (bytes >= int64_t(target_ * 0.97) || s_.clamped);
    }
    bool PlanFill(int64_t bytes, bool under);
    Verdict Decide(int64_t bytes);
    VencResult PublishKept(std::string* error);
    bool PlanNext(std::string* error);
    bool Correct(std::string* error);

    const VencOptions& o_;
    IVencHost& host_;
    const LoudnessStep* loudness_;
    const int64_t target_;
    SizeEncode s_;
    CPassHost passHost_;
    int corrections_ = 0;
    bool extra_ = false;        // the one more encode a result above the target gets at the end
    bool publishKept_ = false;  // the best result set aside is the output
    SizeTries tried_;
    static constexpr int kFills = 2;
    int fills_ = 0;
    bool fillNext_ = false;  // the encode just finished planned a fill encode
};

// Another encode that fills the gap under the target with the audio, from the closest
// result under it (this encode's when it is one, else the one set aside): whether there
// is an audio rate above that result's that should land nearer the target.
bool CSizeRun::PlanFill(int64_t bytes, bool under) {
    SizeEncode& s = s_;
    if (fills_ >= kFills || s.audioFixed || s.videoKbit <= 0 || s.audioKbit <= 0)
        return false;
    if (!under && !s.kept)
        return false;
    const int64_t baseBytes = under ? bytes : s.keptBytes;
    const int64_t baseAudio = under ? s.audioBytes : s.keptAudioBytes;
    const int64_t baseVideoKbit = under ? s.videoKbit : s.keptVideoKbit;
    const int64_t baseAudioKbit = under ? s.audioKbit : s.keptAudioKbit;
    if (baseAudio <= 0 || baseVideoKbit <= 0 || baseAudioKbit <= 0)
        return false;
    // the audio this encode wrote says more about the rate wanted than the base's when the
    // video stood at the same rate (an earlier fill that went past the target)
    const bool sameVideo = s.videoKbit == baseVideoKbit && s.audioBytes > 0;
    const int64_t refKbit = sameVideo ? s.audioKbit : baseAudioKbit;
    const int64_t refBytes = sameVideo ? s.audioBytes : baseAudio;
    const int64_t wantAudio = int64_t(target_ * 0.99) - (baseBytes - baseAudio);
    const int64_t kbit = FillAudioKbit(s.audioPlan, refKbit, refBytes, wantAudio);
    if (kbit <= baseAudioKbit || (sameVideo && kbit == s.audioKbit))
        return false;
    s.fillVideoKbit = baseVideoKbit;
    s.fillAudioKbit = kbit;
    fillNext_ = true;
    ++fills_;
    return true;
}

// What becomes of a finished result of `bytes`.
SizeEncode::Verdict CSizeRun::Decide(int64_t bytes) {
    if (Good(bytes))
        return Verdict::Publish;
    const bool better = bytes <= target_ && bytes > s_.keptBytes;
    // A rate higher by 2 % or more that wrote no more than a lower one did (a still or flat
    // picture): a correction of the rate cannot fill the target, and would only drive the
    // rate past what the encoder takes.
    const int64_t steered = s_.videoBytes > 0 ? s_.videoBytes : s_.audioBytes;
    const bool stuck =
        std::any_of(tried_.begin(), tried_.end(), [&](const std::pair<double, double>& t) {
            return t.first < s_.scale * 0.98 && t.second >= double(steered) * 0.995;
        });
    if (corrections_ < CorrectionsAllowed() && !stuck)
        return better ? Verdict::SetAside : Verdict::Drop;
    // every correction spent, or of no use: the audio may fill what the video leaves
    if (PlanFill(bytes, better))
        return better ? Verdict::SetAside : Verdict::Drop;
    // else the closest result under the target, never one above it while there is one
    // under it
    if (better)
        return Verdict::Publish;
    if (s_.kept) {
        publishKept_ = true;
        return Verdict::Drop;
    }
    return extra_ ? Verdict::Publish : Verdict::Drop;
}

// The best result set aside becomes the output.
VencResult CSizeRun::PublishKept(std::string* error) {
    // A forced stop may be removing the work files right now: then nothing is published.
    if (!host_.BeginPublishing()) {
        *error = "stopped";
        return VencResult::Stopped;
    }
    if (!s_.kept->PublishAs(o_.output, error))
        return VencResult::Failure;
    s_.published = true;
    host_.Note("size target: " + std::to_string(s_.keptBytes) + " bytes of " +
               std::to_string(target_) + ", the closest encode under it");
    host_.Progress(10000, true);
    return VencResult::Success;
}

// What the next encode is asked after one that was not published: a fill, the second pass,
// or a corrected rate.
bool CSizeRun::PlanNext(std::string* error) {
    if (fillNext_) {
        fillNext_ = false;
        host_.Note("size target: " + std::to_string(s_.fileBytes) +
                   " bytes, the video rate's step leaves a gap: the audio fills it");
        return true;
    }
    if (s_.pass == 1) {
        s_.pass = 2;  // the log steers the second pass at the same rate
        return true;
    }
    return Correct(error);
}

// The rate corrected by what the streams this target steers wrote, against what they should
// have: the rest (the other stream, the container) stays as it was.
bool CSizeRun::Correct(std::string* error) {
    const bool video = s_.videoBytes > 0;
    const int64_t steered = video ? s_.videoBytes : s_.audioBytes;
    const int64_t rest = s_.fileBytes - steered;
    // Once a result lies under the target, a later one above it costs nothing (the
    // one under is kept): the later corrections aim at the upper half of the 3 %.
    const double aim = s_.kept ? 0.99 : s_.aim;
    const double want = target_ * aim - double(rest);
    if (steered <= 0 || want <= 0) {
        Fail(error, ToolCause::TargetTooSmall,
             "the target of " + std::to_string(target_) +
                 " bytes leaves no room for the picture beside the rest of the output (" +
                 std::to_string(rest) + " bytes)",
             std::to_string(rest + rest / 10));
        return false;
    }
    if (corrections_ >= CorrectionsAllowed())
        extra_ = true;  // above the target with nothing under it: once more, lower
    s_.scale = NextSizeScale(tried_, s_.scale, double(steered), extra_ ? want * 0.985 : want);
    ++corrections_;
    host_.Note("size target: " + std::to_string(s_.fileBytes) + " bytes, encoding again");
    return true;
}

VencResult CSizeRun::Run(const std::string& statsFile, std::string* error) {
    s_.statsFile = statsFile;
    s_.pass = 1;
    int encode = 1;
    passHost_.Begin(encode, 2);
    for (;;) {
        s_.fileBytes = s_.videoBytes = s_.audioBytes = 0;
        CTranscoder t(o_, passHost_, &s_);
        t.SetLoudness(loudness_);
        const VencResult r = t.Run(error);
        if (r != VencResult::Success || s_.published) {
            if (s_.published && !Good(s_.fileBytes))
                host_.Note("size target: " + std::to_string(s_.fileBytes) + " bytes against " +
                           std::to_string(target_) + " after every correction");
            return r;
        }
        if (host_.AbortRequested())
            return VencResult::Stopped;
        if (publishKept_)
            return PublishKept(error);
        if (!PlanNext(error))
            return VencResult::Failure;
        ++encode;
        passHost_.Begin(encode, encode);
    }
}

}  // namespace

// A run to a size target: two passes where the encoder has them, else one encode; a result
// above the target, or more than 3 % below it, is encoded again at a rate corrected by what
// the encodes so far wrote (at most twice). The output is the first result within 3 % under
// the target, else the closest one under it; a result above the target with none under it
// gets one more encode at a lower aim. Where the video rate's step leaves the closest result
// under the target short of the 3 % (SVT-AV1's size goes in steps with its rate), the audio
// fills the rest: the video at that result's rate again, the audio at a higher rate (at most
// two such encodes).
VencResult RunToSize(const VencOptions& options, IVencHost& host, const LoudnessStep* loudness,
                     std::string* error) {
    ScratchFolder folder(host, "passes", "the first pass's log");
    if (!folder.Create(error))
        return VencResult::Failure;
    CSizeRun run(options, host, loudness);
    return run.Run(folder.Path() + "/pass.log", error);
}

}  // namespace venc
