// Loudness normalisation: the decision between one gain and the dynamic normaliser, and venc
// run on speech-like, music-like and quiet sound made at test time, the result measured with
// the ffmpeg command's own EBU R128 meter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <regex>

#include "../platform/TempDir.h"
#include "CommaLocale.h"
#include "Loudness.h"
#include "RunProgram.h"
#include "TestFiles.h"
#include "VencOptions.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"
#include "protocol/SharedBlock.h"

namespace {

// Checks loudness normalisation at two levels. The decision tests hand invented measurements to
// the functions that choose a gain, correct a target or join parts, and compare plain numbers. The
// run tests start venc on sound that ffmpeg synthesises and measure the result with ffmpeg's
// meter, so venc's own measuring does not judge itself. Those runs share one temporary folder and
// a run counter: a source is made by the first call that asks for it and reused afterwards.
const std::string kVenc = std::string(VC_TEST_PROGRAM_DIR) + "venc";

using venc::LoudnessMeasure;
using venc::LoudnessStep;

// Sets the sound flag, without which a measure counts as having no sound, as the default-built
// ones below do. The length matters where parts are joined, as it is their weight.
LoudnessMeasure Measured(double integrated, double peak, double seconds = 10) {
    LoudnessMeasure m;
    m.sound = true;
    m.integrated = integrated;
    m.truePeak = peak;
    m.seconds = seconds;
    return m;
}

// The gain is target minus integrated loudness, and it stays linear while peak plus gain is at
// most the aim, here -1.5. From -20 to -16 the gain is 4: a peak of -5.5 lands on -1.5 and passes,
// while -5.4 lands on -1.4 and goes dynamic. The limit row uses values that binary floating point
// holds exactly, so rounding cannot tip it.
TEST(LoudnessDecision, GainWherePeakAllowsElseDynamicAndSilenceAlone) {
    struct Case {
        const char* what;
        double target, integrated, peak;
        bool active, linear;
        double gain;
    } cases[] = {
        {"louder than the target: always a gain down", -23, -12, -0.1, true, true, -11},
        {"quiet source raised, peak stays under -1.5", -14, -40, -30, true, true, 26},
        {"peak lands exactly on the aim", -16, -20, -5.5, true, true, 4},
        {"peak would land over the aim by a little", -16, -20, -5.4, true, false, 4},
        {"speech with high peaks to a streaming target", -14, -24, -3, true, false, 10},
        {"already at the target", -16, -16, -6, true, true, 0},
        {"silence (the meter's floor) is left alone", -16, -70, -90, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoudnessStep s = venc::DecideLoudness(c.target, Measured(c.integrated, c.peak));
        EXPECT_EQ(s.active, c.active);
        // An inactive step has no meaningful gain, so the last two columns of the silence row are
        // fillers.
        if (!c.active)
            continue;
        EXPECT_EQ(s.linear, c.linear);
        EXPECT_NEAR(s.gainDb, c.gain, 1e-9);
    }
    EXPECT_FALSE(venc::DecideLoudness(-16, LoudnessMeasure()).active) << "no sound at all";
    // Opus is aimed lower: the same source and target passes its aim
    const LoudnessStep opus = venc::DecideLoudness(-16, Measured(-20, -6), -2.5);
    // The gain of 4 takes the peak from -6 to -2, which passes under -1.5 but not under the -2.5
    // given here.
    EXPECT_FALSE(opus.linear);
    EXPECT_DOUBLE_EQ(opus.peakAim, -2.5);
}

// The correction adds the miss to the normaliser's target: a trial at -15.2 for a target of -14 is
// 1.2 short, so -14 + 1.2 = -12.8.
TEST(LoudnessDecision, TrialMovesTheDynamicTargetByItsMiss) {
    LoudnessStep s = venc::DecideLoudness(-14, Measured(-24, -3));
    ASSERT_FALSE(s.linear);
    EXPECT_DOUBLE_EQ(s.normTarget, -14);
    EXPECT_DOUBLE_EQ(venc::CorrectedNormTarget(s, -15.2), -12.8);  // short by 1.2 LU
    EXPECT_DOUBLE_EQ(venc::CorrectedNormTarget(s, -13.5), -14.5);  // over by 0.5
    EXPECT_DOUBLE_EQ(venc::CorrectedNormTarget(s, -70), -14) << "a silent trial says nothing";
    // The trial is 2 short, which would ask for -6 + 2 = -4; the result is held at -5.
    s = venc::DecideLoudness(-6, Measured(-20, -3));
    EXPECT_DOUBLE_EQ(venc::CorrectedNormTarget(s, -8), -5) << "the normaliser takes -5 at most";

    VencOptions o;
    o.audioMode = VencAudioMode::Opus;
    EXPECT_DOUBLE_EQ(venc::PeakAimFor(o), venc::kLoudnessPeakAimOpus);
    o.audioMode = VencAudioMode::Lavc;
    // In Lavc mode the codec name picks the aim: libvorbis shares the lower one with Opus, aac
    // takes the ordinary one.
    o.lavc.acodec = "libvorbis";
    EXPECT_DOUBLE_EQ(venc::PeakAimFor(o), venc::kLoudnessPeakAimOpus);
    o.lavc.acodec = "aac";
    EXPECT_DOUBLE_EQ(venc::PeakAimFor(o), venc::kLoudnessPeakAim);
}

TEST(LoudnessDecision, JoinedPartsAddByPowerOverTheirLengths) {
    // two equal lengths 10 dB apart: 10*log10((1 + 0.1) / 2) above the louder one
    const LoudnessMeasure a = Measured(-20, -6, 30), b = Measured(-30, -3, 30);
    // The powers are averaged by length: the quieter half has a tenth of the louder one's power,
    // so the mean is 0.55 of it, about 2.6 dB below -20. The peak is the highest of the parts,
    // even when it comes from the quieter one, and the lengths add up.
    const LoudnessMeasure w = venc::CombineLoudness({a, b});
    EXPECT_NEAR(w.integrated, -20 + 10 * std::log10(1.1 / 2), 1e-9);
    EXPECT_DOUBLE_EQ(w.truePeak, -3);
    EXPECT_DOUBLE_EQ(w.seconds, 60);
    // a silent part or one without sound changes the loudness of the rest not at all
    const LoudnessMeasure s = venc::CombineLoudness({a, Measured(-70, -99, 30), LoudnessMeasure()});
    EXPECT_NEAR(s.integrated, -20, 1e-9);
    EXPECT_FALSE(venc::CombineLoudness({LoudnessMeasure()}).sound);
}

// The folder and the counter are static because gtest builds a new fixture object for each test,
// while the made sources have to outlive the test that first needed them.
class LoudnessRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new TempDir(); }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // A log file of its own for each run.
    static std::string NextLog() {
        return dir_->Path() + "run-" + std::to_string(++runs_) + ".log";
    }

    // Sources of 12 s made with lavfi, stereo 48 kHz PCM.
    static std::string Source(const std::string& name) {
        const std::string path = dir_->Path() + name + ".wav";
        if (Exists(path))
            return path;
        std::string graph;
        // In each 2.5 s period the voice tone sounds for 1.8 s and rests for 0.7 s, and the click
        // takes the first 4 ms. Any name other than speech or music gets the quiet tone.
        if (name == "speech")
            // a voice-like tone whose level moves at syllable rate, pauses, and short clicks
            // far above it (a high peak-to-loudness ratio: -19.7 LUFS, -2.5 dBTP)
            graph =
                "aevalsrc='0.25*sin(2*PI*190*t)*(0.6+0.4*sin(2*PI*4*t))*lt(mod(t,2.5),1.8)"
                "+0.9*lt(mod(t,2.5),0.004)*sin(2*PI*1500*t)':s=48000:d=12";
        else if (name == "music")
            graph = "anoisesrc=c=pink:a=0.25:d=12:r=48000";  // broad-band (-26.6 LUFS)
        else
            graph = "aevalsrc='0.004*sin(2*PI*440*t)':s=48000:d=12";  // quiet (-51.7 LUFS)
        std::string log;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
        // function returns a string.
        EXPECT_EQ(RunProgram("/usr/bin/ffmpeg",
                             {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", graph, "-ac",
                              "2", "-c:a", "pcm_s16le", path},
                             {NextLog(), {}, 120000})
                      .Into(&log),
                  0)
            << log;
        return path;
    }

    // ok stays false when either figure could not be read, so callers check it before trusting the
    // zeros.
    struct Meter {
        double integrated = 0, truePeak = 0;
        bool ok = false;
    };
    // The ffmpeg command's EBU R128 meter over the whole file's sound.
    static Meter Measure(const std::string& file) {
        std::string log;
        RunProgram("/usr/bin/ffmpeg",
                   {"-nostdin", "-hide_banner", "-nostats", "-i", file, "-map", "0:a:0", "-af",
                    "ebur128=peak=true", "-f", "null", "-"},
                   {NextLog(), {}, 120000})
            .Into(&log);
        Meter m;
        std::smatch i, p;
        // The ebur128 filter also logs running values with an "I:" figure while it works, so the
        // search starts at the last summary, which covers the whole file. Without a summary the
        // whole log is searched.
        const size_t summary = log.rfind("Summary:");
        const std::string tail = summary == std::string::npos ? log : log.substr(summary);
        if (std::regex_search(tail, i, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)")) &&
            std::regex_search(tail, p, std::regex(R"(Peak:\s+(-?[0-9.]+|-inf) dBFS)"))) {
            m.integrated = std::atof(i[1].str().c_str());
            m.truePeak = p[1].str() == "-inf" ? -200 : std::atof(p[1].str().c_str());
            m.ok = true;
        }
        return m;
    }

    static std::string Out(const std::string& name) { return dir_->Path() + name; }

    static TempDir* dir_;
    static int runs_;
};
TempDir* LoudnessRun::dir_ = nullptr;
int LoudnessRun::runs_ = 0;

// Each source to each target: within 1 LU of it, the true peak under -1 dBTP. The speech
// source passes the peak limit at -16 and -14 (the dynamic normaliser), every other one takes
// a gain.
TEST_F(LoudnessRun, SpeechMusicAndQuietSoundReachEachTargetUnderThePeakLimit) {
    for (const char* source : {"speech", "music", "quiet"}) {
        const Meter before = Measure(Source(source));
        ASSERT_TRUE(before.ok);
        for (int target : {-23, -16, -14}) {
            SCOPED_TRACE(std::string(source) + " to " + std::to_string(target));
            const std::string out = Out(std::string(source) + std::to_string(target) + ".m4a");
            std::string log;
            ASSERT_EQ(RunProgram(kVenc,
                                 {Source(source), "-novideo", "-oac", "lavc", "-lavcopts",
                                  "acodec=aac:abitrate=160", "-of", "lavf", "-lavfopts",
                                  "format=mp4", "-loudness", std::to_string(target), "-o", out},
                                 {NextLog(), {}, 120000})
                          .Into(&log),
                      0)
                << log;
            EXPECT_NE(log.find("venc: loudness: measured"), std::string::npos) << log;
            // The expected path is worked out from ffmpeg's figures, apart from venc's decision.
            // Speech at about -19.7 with a peak of -2.5 needs +3.7 for -16, putting the peak at
            // 1.2, so dynamic; for -23 it needs -3.3, putting it at -5.8, so a gain.
            const bool dynamic = before.truePeak + (target - before.integrated) > -1.5;
            EXPECT_EQ(log.find("dynamic normalisation") != std::string::npos, dynamic) << log;
            const Meter after = Measure(out);
            ASSERT_TRUE(after.ok);
            EXPECT_NEAR(after.integrated, target, 1.0);
            // The limit is half a decibel above the -1.5 aim, because lossy coding shifts the
            // peaks a little.
            EXPECT_LT(after.truePeak, -1.0);
        }
    }
}

// With a picture, under a comma-decimal locale, with the volume step of the template given as
// well (the loudness replaces it) and -copyfit on a source that would otherwise be copied.
TEST_F(LoudnessRun, ReplacesTheVolumeStepAndTheCopyUnderACommaLocale) {
    SKIP_WITHOUT_COMMA_LOCALE();
    const std::string src = Out("film.mkv");
    std::string log;
    ASSERT_EQ(RunProgram("/usr/bin/ffmpeg", {"-v",        "error",
                                             "-nostdin",  "-y",
                                             "-f",        "lavfi",
                                             "-i",        "testsrc=s=160x120:r=25:d=12",
                                             "-i",        Source("speech"),
                                             "-c:v",      "libx264",
                                             "-preset",   "ultrafast",
                                             "-pix_fmt",  "yuv420p",
                                             "-c:a",      "aac",
                                             "-shortest", src},
                         {NextLog(), {}, 120000})
                  .Into(&log),
              0)
        << log;
    const std::string out = Out("film-16.mkv");
    // The comma locale goes into venc's environment alone, so the ffmpeg runs and the number
    // parsing in this test keep their own.
    ASSERT_EQ(RunProgram(kVenc,
                         {src,
                          "-copyfit",
                          "-ovc",
                          "x264",
                          "-x264encopts",
                          "crf=30:preset=ultrafast",
                          "-oac",
                          "lavc",
                          "-lavcopts",
                          "acodec=aac:abitrate=128",
                          "-af",
                          "volume=12",
                          "-of",
                          "lavf",
                          "-lavfopts",
                          "format=matroska",
                          "-loudness",
                          "-16",
                          "-o",
                          out},
                         {NextLog(), testlocale::CommaDecimalEnvironment(), 120000})
                  .Into(&log),
              0)
        << log;
    // A copied stream would keep its loudness, so the log must name normalising as the reason for
    // not copying. The measurement below confirms it: the speech starts about 3.7 LU from the
    // target, well outside the 1 LU allowed.
    EXPECT_NE(log.find("the loudness is normalised"), std::string::npos) << log;
    const Meter after = Measure(out);
    ASSERT_TRUE(after.ok);
    EXPECT_NEAR(after.integrated, -16, 1.0);
    EXPECT_LT(after.truePeak, -1.0);
}

// Stop while the sound is measured: the run ends stopped, nothing is written, and the block
// showed the measuring pass (never finished) while the run's progress stayed in its share.
TEST_F(LoudnessRun, StopDuringTheMeasuringPassLeavesNothing) {
    // Ten minutes of sound make the measuring pass long enough to be caught in the middle.
    const std::string src = Out("long.m4a");
    std::string log;
    ASSERT_EQ(
        RunProgram("/usr/bin/ffmpeg",
                   {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                    "sine=f=300:d=600:r=48000", "-ac", "2", "-c:a", "aac", "-b:a", "64k", src},
                   {NextLog(), {}, 120000})
            .Into(&log),
        0)
        << log;
    platform::SharedMemory memory;
    // The process id keeps test programs running at the same time from sharing a block.
    const std::string name = "Venc_Loudness_" + std::to_string(getpid());
    ASSERT_TRUE(memory.Create(name, kSharedBlockSize));
    auto* block = static_cast<SharedBlockLayout*>(memory.View());
    memset(static_cast<void*>(block), 0, kSharedBlockSize);
    // Starts as a failure, so the stopped status checked at the end must have been written by
    // venc. The block is filled in before the child starts, as the child is given its name.
    block->status = kStatusFailure;
    block->conversionRun = 1;
    block->spanLength = 600;
    const std::string out = Out("stopped.mkv");
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start(kVenc,
                            " -sfm " + name + " " + platform::QuoteArgument(src) +
                                " -novideo -oac lavc -lavcopts acodec=aac -of lavf -lavfopts "
                                "format=matroska -loudness -23 -o " +
                                platform::QuoteArgument(out),
                            Out("stopped.log")));
    int seen = 0;
    // Polls every 5 ms, for about 5 s of sleeping at most, and ends early if the child exits.
    // Going past 100 shows the pass is well under way.
    for (int i = 0; i < 1000 && !child.Wait(0); ++i) {
        seen = LoadShared(block->loudnessProgress);
        if (seen > 100)
            break;
        usleep(5000);
    }
    // Any progress is enough here, so a slow machine that used up the polling without passing 100
    // can still go on. 10000 is the finished pass, after which a stop would test something else.
    ASSERT_GT(seen, 0) << ReadWholeFile(Out("stopped.log"));
    ASSERT_LT(seen, 10000) << "the pass ended before the stop could come";
    StoreShared(block->abortRequest, 1);
    // The block and the folder are read once the child has ended, so nothing can still be changing
    // them.
    ASSERT_TRUE(child.Wait(20000));
    EXPECT_EQ(LoadShared(block->status), kStatusStopped) << ReadWholeFile(Out("stopped.log"));
    EXPECT_LT(LoadShared(block->loudnessProgress), 10000);
    // Looks for the name anywhere in each entry, so a partial file with something added before or
    // after it counts too; stopped.log does not match.
    for (const std::string& f : ListFolder(dir_->Path()))
        EXPECT_EQ(f.find("stopped.mkv"), std::string::npos) << f << " was left behind";
}

}  // namespace
