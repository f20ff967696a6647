// A size target: the rates it makes of a plan (no encode), and short clips encoded to a
// target with venc and read back with ffprobe: within 3 % of the target and never above it,
// with two passes (x264, VP9, an MPEG-2 DVD title), with one encode and a correction (SVT-AV1),
// sound alone (MP3), a target too small for the length refused before anything is written, and a
// stop during the second pass that leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "../platform/TempDir.h"
#include "EncodePlan.h"
#include "PlanFacts.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "VencOptions.h"
#include "platform/CommandLine.h"

namespace {

using namespace venc;

const std::string kVenc = std::string(VC_TEST_PROGRAM_DIR) + "venc";

InputFacts Facts(int w, int h) {
    return PlanFacts(w, h);
}

EncodePlan Plan(const std::string& line, const InputFacts& facts) {
    VencOptions o;
    std::string error;
    EXPECT_TRUE(ParseVencOptions(platform::SplitCommandLine(line), o, &error)) << error;
    OutputContainer c;
    EXPECT_TRUE(ResolveContainer(o, &c, &error)) << error;
    return ResolvePlan(o, c, facts);
}

// The rates fill the target beside the audio and the container, never past a device's
// ceiling; a crf gives way to the rate; too small a target names the smallest it reaches.
TEST(SizeRates, VideoRateFillsWhatTheAudioAndContainerLeave) {
    EncodePlan p = Plan(
        "-ovc x264 -x264encopts crf=20 -oac lavc -lavcopts acodec=aac:abitrate=128 "
        "-of lavf -lavfopts format=mp4 in -o out.mp4",
        Facts(1280, 720));
    const int64_t target = 25000000;  // 25 MB for 2 minutes
    const SizeRates r = RatesForSize(p, target, 120, 0.985, 1.0);
    ASSERT_TRUE(r.ok);
    const double streams = (r.videoKbit + 128) * 1000.0 * 120 / 8 +
                           ContainerOverheadBytes(p.container, 120, 25, target);
    EXPECT_LE(streams, target * 0.985 + 1000);
    EXPECT_GE(streams, target * 0.985 - 20000);
    ApplySizeRates(r, p);
    EXPECT_EQ(p.v.kbit, r.videoKbit);
    EXPECT_LT(p.v.crf, 0);
    for (const auto& s : p.v.settings)
        EXPECT_NE(s.first, "crf");

    // a device's ceiling holds: the rate stays under it and the file comes out smaller
    EncodePlan capped =
        Plan("-ovc x264 -maxkbit 2000 -of lavf -lavfopts format=mp4 in -o o.mp4", Facts(1280, 720));
    const SizeRates c = RatesForSize(capped, 200000000, 60, 0.985, 1.0);
    ASSERT_TRUE(c.ok);
    EXPECT_LE(c.videoKbit, 2000);
}

TEST(SizeRates, TooSmallATargetIsRefusedWithTheSmallestSize) {
    const EncodePlan p = Plan(
        "-ovc x264 -oac lavc -lavcopts acodec=aac:abitrate=128 -of lavf -lavfopts "
        "format=mp4 in -o out.mp4",
        Facts(1920, 1080));
    // 1 MB for ten minutes of 1080p: not even the audio fits
    const SizeRates r = RatesForSize(p, 1000000, 600, 0.985, 1.0);
    EXPECT_FALSE(r.ok);
    EXPECT_GT(r.smallestBytes, 1000000);
    // the smallest size it names is one that works, and a byte less than half of it does not
    EXPECT_TRUE(RatesForSize(p, r.smallestBytes, 600, 0.985, 1.0).ok);
    EXPECT_FALSE(RatesForSize(p, r.smallestBytes / 2, 600, 0.985, 1.0).ok);
    // the floor grows with the picture: the same size suits a small picture
    const EncodePlan small = Plan(
        "-ovc x264 -oac lavc -lavcopts acodec=aac:abitrate=128 -of lavf -lavfopts "
        "format=mp4 in -o out.mp4",
        Facts(320, 240));
    const SizeRates s = RatesForSize(small, r.smallestBytes, 600, 0.985, 1.0);
    EXPECT_TRUE(s.ok);
}

TEST(SizeRates, SoundAloneTakesAnAudioRateItsLayerHas) {
    InputFacts f = Facts(0, 0);
    f.hasVideo = false;
    const EncodePlan mp3 = Plan(
        "-novideo -oac mp3lame -lameopts cbr:br=320 -of lavf -lavfopts "
        "format=mp3 in -o out.mp3",
        f);
    // 3 MB for 3 minutes: 133 kbit/s, which MP3 writes as 128
    const SizeRates r = RatesForSize(mp3, 3000000, 180, 0.985, 1.0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.videoKbit, -1);
    EXPECT_EQ(r.audioKbit, 128);
    const EncodePlan opus =
        Plan("-novideo -oac opus -of lavf -lavfopts format=ogg in -o out.ogg", f);
    const SizeRates o = RatesForSize(opus, 3000000, 180, 0.985, 1.0);
    ASSERT_TRUE(o.ok);
    EXPECT_GT(o.audioKbit, 128);
    EXPECT_LT(o.audioKbit, 134);
}

// An encoder whose size is not proportional to its rate (it undershoots more at low rates, as
// SVT-AV1 does): the first correction is the proportional one, the second draws the line
// between the results on either side and lands on the wanted size, where a second
// proportional step would still miss it. With results on both sides the closest pair is the
// line, not the last two; a line that falls (an encoder that wrote more at a lower rate) is
// not followed.
TEST(SizeRates, CorrectionsFollowTheLineBetweenTheClosestResults) {
    auto bytes = [](double scale) { return 1000000 * (1.6 * scale - 0.7); };  // 900000 at 1
    const double want = 985000;
    SizeTries tried;
    const double first = NextSizeScale(tried, 1.0, bytes(1.0), want);
    EXPECT_NEAR(first, 985.0 / 900.0, 1e-9);
    EXPECT_GT(bytes(first), want * 1.02);  // above: proportional alone overshoots
    const double second = NextSizeScale(tried, first, bytes(first), want);
    EXPECT_NEAR(bytes(second), want, 1.0);
    const double proportional = first * want / bytes(first);
    EXPECT_GT(std::abs(bytes(proportional) - want), want * 0.01);
    ASSERT_EQ(tried.size(), 2u);

    SizeTries bracket{{1.0, 900000}, {1.2, 1100000}};
    EXPECT_NEAR(NextSizeScale(bracket, 1.15, 1040000, want), 1.0 + 85000.0 / (140000 / 0.15), 1e-9);
    ASSERT_EQ(bracket.size(), 3u);

    SizeTries falling{{1.0, 1000000}};
    EXPECT_NEAR(NextSizeScale(falling, 1.2, 950000, want), 1.2 * want / 950000, 1e-9);
    SizeTries same{{1.0, 900000}};  // no step between the two: no line
    EXPECT_NEAR(NextSizeScale(same, 1.0, 900000, want), want / 900000, 1e-9);
}

// The audio rate that fills what the video leaves: proportional to the bytes the audio wrote,
// down to a rate the encoder has (an MPEG layer's or AC-3's steps, where the next step may be
// the one already used), never past the encoder's ceiling for the channels; a plan of no rate
// (a quality step, PCM) has none to raise.
TEST(SizeRates, TheAudioFillsAtARateItsEncoderHas) {
    struct Row {
        const char* name;
        AVCodecID codec;
        int channels;
        int64_t kbit, bytes, want, fill;
    };
    const Row rows[] = {
        {"opus doubles", AV_CODEC_ID_OPUS, 2, 64, 40000, 80000, 128},
        {"opus back down after a fill went past", AV_CODEC_ID_OPUS, 2, 251, 188000, 145000, 193},
        {"opus at its ceiling", AV_CODEC_ID_OPUS, 2, 64, 40000, 4000000, 512},
        {"opus mono ceiling", AV_CODEC_ID_OPUS, 1, 64, 40000, 4000000, 256},
        {"aac ceiling", AV_CODEC_ID_AAC, 2, 128, 100000, 10000000, 640},
        {"mp3 no step between", AV_CODEC_ID_MP3, 2, 96, 72000, 80000, 96},
        {"mp3 next step", AV_CODEC_ID_MP3, 2, 96, 72000, 90000, 112},
        {"mp2 ceiling", AV_CODEC_ID_MP2, 2, 224, 100000, 1000000, 384},
        {"ac3 up to 448", AV_CODEC_ID_AC3, 6, 192, 100000, 1000000, 448},
        {"ac3 step", AV_CODEC_ID_AC3, 2, 192, 100000, 125000, 224},
        {"pcm has no rate", AV_CODEC_ID_PCM_S16LE, 2, 1536, 100000, 120000, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        AudioPlan a;
        a.codec = r.codec;
        a.channels = r.channels;
        a.kbit = r.kbit;
        EXPECT_EQ(FillAudioKbit(a, r.kbit, r.bytes, r.want), r.fill);
    }
    AudioPlan quality;  // MP3 at a quality step: no rate of its own
    quality.codec = AV_CODEC_ID_MP3;
    quality.channels = 2;
    quality.quality = 4;
    EXPECT_EQ(FillAudioKbit(quality, 128, 100000, 120000), -1);
}

// --- encodes --------------------------------------------------------------------------------

// venc's scratch files (the first pass's logs) go to this folder of the test's own.
std::string g_scratch;

std::vector<std::string> ScratchEnv() {
    if (g_scratch.empty())
        return {};
    return {"TMPDIR=" + g_scratch};
}

int64_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

class TargetSize : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        g_scratch = dir_->Path() + "scratch";
        mkdir(g_scratch.c_str(), 0755);
        // 8 s of moving, noisy picture (an encoder needs its bits) with sound, in a folder
        // with a non-ASCII name
        clip_ = dir_->Path() + "Größe/clip.mkv";
        mkdir((dir_->Path() + "Größe").c_str(), 0755);
        std::string log;
        Clip busy;
        busy.seconds = 8;
        busy.picture = "testsrc2";
        busy.size = "640x360";
        busy.pictureFilter = ",noise=alls=12:allf=t";
        busy.sampleRate = 48000;
        busy.channels = 2;
        busy.vcodec = "ffv1";
        busy.acodec = "flac";
        ASSERT_TRUE(MakeClip(busy, clip_, &log)) << log;
    }
    static void TearDownTestSuite() {
        g_scratch.clear();
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
    static std::string clip_;
};
TempDir* TargetSize::dir_ = nullptr;
std::string TargetSize::clip_;

struct SizeRow {
    const char* name;
    const char* options;  // before -targetsize
    const char* ext;
    int64_t target;
    int encodes;  // at least this many encodes ("size pass N" lines)
};

// Each row lands within 3 % of its target (SVT-AV1: 10 %) and never above; the output plays
// to its end.
TEST_F(TargetSize, LandsWithinThreePerCentAndNeverAbove) {
    const SizeRow rows[] = {
        {"x264-2pass",
         "-ovc x264 -x264encopts crf=18:preset=veryfast -oac lavc -lavcopts "
         "acodec=aac:abitrate=96 -of lavf -lavfopts format=mp4",
         "mp4", 1500000, 2},
        {"vp9-2pass",
         "-ovc vp9 -vp9encopts speed=8 -oac opus -lavcopts abitrate=64 -of lavf "
         "-lavfopts format=webm",
         "webm", 900000, 2},
        {"svtav1-one-encode",
         "-ovc av1 -av1encopts preset=12 -oac opus -lavcopts abitrate=64 "
         "-of lavf -lavfopts format=matroska",
         "mkv", 700000, 1},
        // a DVD title, as fit to disc hands it its share of the disc
        {"dvd-title-mpeg2-2pass",
         "-ovc lavc -lavcopts vcodec=mpeg2video:vbitrate=6000:acodec="
         "ac3:abitrate=192:aspect=16/9 -oac lavc -vf scale=720:576 "
         "-ofps 25 -srate 48000 -of mpeg -mpegopts format=dvd",
         "vob", 4000000, 2},
        {"aac-sound-alone",
         "-novideo -oac lavc -lavcopts acodec=aac:abitrate=256 -of lavf "
         "-lavfopts format=ipod",
         "m4a", 120000, 1},
    };
    for (const SizeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = dir_->Path() + "Größe/" + row.name + "." + row.ext;
        std::vector<std::string> args{clip_};
        for (const std::string& a : platform::SplitCommandLine(row.options))
            args.push_back(a);
        args.insert(args.end(), {"-targetsize", std::to_string(row.target), "-o", out});
        std::string log;
        ASSERT_EQ(RunProgram(kVenc, args, {dir_->Path() + row.name + ".log", ScratchEnv(), 280000})
                      .Into(&log),
                  0)
            << log;
        const int64_t size = FileSize(out);
        EXPECT_LE(size, row.target) << log;
        EXPECT_GE(size, row.target * 97 / 100) << log;
        int encodes = 0;
        for (size_t at = 0; (at = log.find("size pass ", at)) != std::string::npos; ++at)
            ++encodes;
        EXPECT_GE(encodes, row.encodes) << log;
        std::string probe;
        ASSERT_EQ(RunProgram("/usr/bin/ffprobe",
                             {"-v", "error", "-show_entries", "format=duration", "-of",
                              "default=nw=1:nk=1", out},
                             {dir_->Path() + "probe.log", ScratchEnv(), 280000})
                      .Into(&probe),
                  0);
        EXPECT_NEAR(atof(probe.c_str()), 8.0, 0.3) << probe;
        // the first pass's logs went with it: nothing beside the outputs
        for (const std::string& name : ListFolder(dir_->Path() + "Größe"))
            EXPECT_TRUE(name == "clip.mkv" || name.find('.') != std::string::npos) << name;
    }
    // no work file, no pass log left
    for (const std::string& name : ListFolder(dir_->Path() + "Größe"))
        EXPECT_EQ(name.find("log"), std::string::npos) << name;
    EXPECT_TRUE(ListFolder(g_scratch).empty());
}

// A flat picture: SVT-AV1 writes the same few bytes at any video rate, so no correction of the
// rate reaches the target (before, the corrections drove the rate up tenfold each time until
// the encoder refused it). The audio fills the gap: within 3 % and never above. Without sound
// there is nothing to fill with: the closest result under the target, without the corrections
// that could not help.
TEST_F(TargetSize, TheAudioFillsWhatTheVideoRateCannot) {
    const std::string flat = dir_->Path() + "Größe/flat.mkv";
    std::string log;
    ASSERT_EQ(RunProgram("/usr/bin/ffmpeg",
                         {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                          "color=c=gray:size=320x180:rate=25:duration=6", "-f", "lavfi", "-i",
                          "anoisesrc=sample_rate=48000:duration=6:amplitude=0.3", "-ac", "2",
                          "-c:v", "ffv1", "-c:a", "flac", flat},
                         {dir_->Path() + "flat-make.log", ScratchEnv(), 280000})
                  .Into(&log),
              0)
        << log;
    const int64_t target = 150000;
    const std::string av1 = "-ovc av1 -av1encopts preset=12 -of lavf -lavfopts format=matroska ";
    struct Row {
        const char* name;
        const char* sound;
        bool fills;
    };
    const Row rows[] = {{"flat-opus", "-oac opus -lavcopts abitrate=64", true},
                        {"flat-no-sound", "-nosound", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = dir_->Path() + "Größe/" + row.name + ".mkv";
        std::vector<std::string> args{flat};
        for (const std::string& a : platform::SplitCommandLine(av1 + row.sound))
            args.push_back(a);
        args.insert(args.end(), {"-targetsize", std::to_string(target), "-o", out});
        ASSERT_EQ(RunProgram(kVenc, args, {dir_->Path() + row.name + ".log", ScratchEnv(), 280000})
                      .Into(&log),
                  0)
            << log;
        const int64_t size = FileSize(out);
        EXPECT_LE(size, target) << log;
        EXPECT_EQ(log.find("to fill the rest") != std::string::npos, row.fills) << log;
        if (row.fills) {
            EXPECT_GE(size, target * 97 / 100) << log;
        } else {
            EXPECT_GT(size, 0) << log;
            EXPECT_NE(log.find("the closest encode under it"), std::string::npos) << log;
            EXPECT_EQ(log.find("size pass 3"), std::string::npos) << log;
        }
        std::string probe;
        ASSERT_EQ(RunProgram("/usr/bin/ffprobe",
                             {"-v", "error", "-show_entries", "stream=codec_name:format=duration",
                              "-of", "default=nw=1:nk=1", out},
                             {dir_->Path() + "probe.log", ScratchEnv(), 280000})
                      .Into(&probe),
                  0);
        EXPECT_NE(probe.find("av1"), std::string::npos) << probe;
        EXPECT_EQ(probe.find("opus") != std::string::npos, row.fills) << probe;
        EXPECT_NEAR(atof(probe.substr(probe.rfind('\n', probe.size() - 2) + 1).c_str()), 6.0, 0.3)
            << probe;
    }
    EXPECT_TRUE(ListFolder(g_scratch).empty());
}

TEST_F(TargetSize, TooSmallATargetFailsBeforeEncodingAndNamesTheSmallest) {
    const std::string out = dir_->Path() + "small.mp4";
    std::string log;
    EXPECT_EQ(RunProgram(kVenc,
                         {clip_, "-ovc", "x264", "-oac", "lavc", "-lavcopts", "acodec=aac", "-of",
                          "lavf", "-lavfopts", "format=mp4", "-targetsize", "20000", "-o", out},
                         {dir_->Path() + "small.log", ScratchEnv(), 280000})
                  .Into(&log),
              1);
    EXPECT_NE(log.find("too small for 8.0 s: the smallest is "), std::string::npos) << log;
    EXPECT_EQ(log.find("size pass 2"), std::string::npos) << log;
    EXPECT_FALSE(Exists(out));
}

TEST_F(TargetSize, AStopDuringThePassesLeavesNothing) {
    const std::string out = dir_->Path() + "stopped.mp4";
    std::string log;
    const int code =
        RunProgram(kVenc,
                   {clip_, "-ovc", "x264", "-x264encopts", "preset=slow", "-of", "lavf",
                    "-lavfopts", "format=mp4", "-targetsize", "1000000", "-o", out},
                   {dir_->Path() + "stopped.log", ScratchEnv(), 280000, 1500})
            .Into(&log);
    EXPECT_NE(code, 0) << log;
    EXPECT_FALSE(Exists(out));
    for (const std::string& name : ListFolder(dir_->Path()))
        EXPECT_EQ(name.find("stopped.mp4"), std::string::npos) << name;
    // the first pass's logs went too, even when the stop had to end the process
    EXPECT_TRUE(ListFolder(g_scratch).empty());
}

}  // namespace
