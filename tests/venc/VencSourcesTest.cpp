// Sources as they come today, converted by venc in this process: a file that already meets
// the settings is copied packet for packet (and anything short of that is encoded), an
// interlaced clip comes out deinterlaced, a turned phone clip comes out upright, and a 10-bit
// H.265 clip becomes 8-bit H.264. The clips are made with the ffmpeg command at test time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "../platform/TempDir.h"
#include "CopyFit.h"
#include "Libav.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "Transcoder.h"
#include "VencOptions.h"
#include "protocol/SharedBlock.h"

namespace {

class CTestHost : public venc::IVencHost {
public:
    explicit CTestHost(SharedBlockLayout* facts = nullptr) : facts_(facts) {}
    bool AbortRequested() override { return false; }
    void Progress(int, bool) override {}
    double SpanSeconds() override { return 0; }
    int Threads() override { return 2; }
    SharedBlockLayout* FactsBlock() override { return facts_; }
    void StreamsCopied() override { copied = true; }
    void Note(const std::string& line) override { note = line; }
    bool copied = false;
    std::string note;

private:
    SharedBlockLayout* facts_;
};

void Ffmpeg(std::vector<std::string> args, const std::string& dir) {
    args.insert(args.begin(), {"-v", "error", "-nostdin", "-y"});
    std::string out;
    ASSERT_EQ(RunProgram("/usr/bin/ffmpeg", args, {dir + "run.log", {}, 120000}).Into(&out), 0)
        << out;
}

// Writes the clip at path; a clip not made fails the test.
void MakeVideo(const Clip& clip, const std::string& path) {
    std::string why;
    ASSERT_TRUE(MakeClip(clip, path, &why)) << why;
}

// ffprobe's first "key=value" of each entry for a stream selector.
std::map<std::string, std::string> Probe(const std::string& file, const std::string& select,
                                         const std::string& entries, const std::string& dir) {
    return ProbeEntries(file, select, entries, dir + "run.log");
}

// The hash of a stream's packets as they are stored (no decoding).
std::string PacketHash(const std::string& file, const std::string& stream, const std::string& dir) {
    std::string out;
    RunProgram("/usr/bin/ffmpeg",
               {"-v", "error", "-nostdin", "-i", file, "-map", "0:" + stream, "-c", "copy", "-f",
                "hash", "-"},
               {dir + "run.log", {}, 120000})
        .Into(&out);
    size_t at = out.find("SHA256=");
    return at == std::string::npos ? "none: " + out : out.substr(at, 7 + 64);
}

int PacketCount(const std::string& file, const std::string& dir) {
    std::string out;
    RunProgram("/usr/bin/ffprobe",
               {"-v", "error", "-select_streams", "v", "-count_packets", "-show_entries",
                "stream=nb_read_packets", "-of", "csv=p=0", file},
               {dir + "run.log", {}, 120000})
        .Into(&out);
    return atoi(out.c_str());
}

// Average PSNR (dB) of the first file's picture against the second's after `refFilter`.
double Psnr(const std::string& file, const std::string& reference, const std::string& refFilter,
            const std::string& dir) {
    std::string out;
    RunProgram("/usr/bin/ffmpeg",
               {"-nostdin", "-i", file, "-i", reference, "-lavfi",
                "[1:v]" + refFilter + "[r];[0:v][r]psnr", "-f", "null", "-"},
               {dir + "run.log", {}, 120000})
        .Into(&out);
    size_t at = out.find("average:");
    return at == std::string::npos ? -1 : atof(out.c_str() + at + 8);
}

struct VencRun {
    venc::VencResult result = venc::VencResult::Failure;
    bool copied = false;
    std::string error;
    std::string note;
};

VencRun Venc(const std::vector<std::string>& args, SharedBlockLayout* facts = nullptr) {
    VencOptions o;
    VencRun r;
    if (!ParseVencOptions(args, o, &r.error))
        return r;
    CTestHost host(facts);
    r.result = venc::RunVenc(o, host, &r.error);
    r.copied = host.copied;
    r.note = host.note;
    return r;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        out.push_back(word);
    return out;
}

// --- copy when the source already fits ----------------------------------------------------

class CopyFitTest : public ::testing::Test {
protected:
    // The sources of the suite: H.264 main 320x240 at 25 fps with a key frame every second,
    // about 300 kbit/s, and AAC-LC stereo at 44.1 kHz and about 96 kbit/s, in MKV and in MP4
    // (where the picture starts at 0, so whole seconds fall on key frames). The picture is
    // testsrc2's made at twice the size and scaled down: at 320x240 its moving shapes comb
    // under idet like woven fields, and a source taken for interlaced is never copied while
    // deinterlacing is on.
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);
        dir_ = new TempDir;
        for (const std::string& file : {Source(), Mp4Source()})
            MakeVideo(ScaledDownClip("libx264", {"-profile:v", "main", "-b:v", "300k", "-g", "25",
                                                 "-keyint_min", "25", "-sc_threshold", "0",
                                                 "-pix_fmt", "yuv420p"}),
                      file);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Source() { return dir_->Path() + "fits.mkv"; }
    static std::string Mp4Source() { return dir_->Path() + "fits.mp4"; }
    // The generic MP4 profile's filled template, as the program passes it.
    static std::string Mp4Template() {
        return "-oac lavc -ovc lavc -lavcopts vcodec=libx264:vbitrate=600:acodec=aac:abitrate=128 "
               "-vf scale=320:240 -srate 44100 -channels 2 -af volume=0 -ofps 25 -of lavf "
               "-lavfopts format=mp4";
    }
    static TempDir* dir_;
};
TempDir* CopyFitTest::dir_ = nullptr;

TEST_F(CopyFitTest, FittingSourceIsCopiedPacketForPacket) {
    const std::string& d = dir_->Path();
    for (const std::string& source : {Source(), Mp4Source()}) {
        const std::string out = d + "copied.mp4";
        auto args = Split("-copyfit " + Mp4Template());
        args.insert(args.end(), {source, "-o", out});
        VencRun r = Venc(args);
        ASSERT_EQ(r.result, venc::VencResult::Success) << source << ": " << r.error;
        EXPECT_TRUE(r.copied) << source << ": " << r.note;
        EXPECT_EQ(PacketHash(out, "v", d), PacketHash(source, "v", d)) << source;
        EXPECT_EQ(PacketHash(out, "a", d), PacketHash(source, "a", d)) << source;
        // the streams keep their timing: picture and sound start where they started
        for (const char* stream : {"v", "a"})
            EXPECT_NEAR(atof(Probe(out, stream, "stream=start_time", d)["start_time"].c_str()),
                        atof(Probe(source, stream, "stream=start_time", d)["start_time"].c_str()),
                        0.002)
                << source << " " << stream;
        auto v = Probe(out, "v", "stream=codec_name,width,height", d);
        EXPECT_EQ(v["codec_name"], "h264");
        EXPECT_EQ(v["width"] + "x" + v["height"], "320x240");
        auto f = Probe(out, "v", "format=format_name,duration", d);
        EXPECT_NE(f["format_name"].find("mp4"), std::string::npos);
        EXPECT_NEAR(atof(f["duration"].c_str()), 3.0, 0.1);
        unlink(out.c_str());
    }
}

TEST_F(CopyFitTest, SpanCutAtKeyFramesIsCopied) {
    const std::string out = dir_->Path() + "span.mp4";
    auto args = Split("-copyfit -ss 1 -endpos 1 " + Mp4Template());
    args.insert(args.end(), {Mp4Source(), "-o", out});
    VencRun r = Venc(args);
    ASSERT_EQ(r.result, venc::VencResult::Success) << r.error;
    EXPECT_TRUE(r.copied) << r.note;
    // the second second of the source: 25 pictures, and the output starts at 0
    EXPECT_EQ(PacketCount(out, dir_->Path()), 25);
    auto f = Probe(out, "v", "format=duration", dir_->Path());
    EXPECT_NEAR(atof(f["duration"].c_str()), 1.0, 0.1);
}

TEST_F(CopyFitTest, ConstantRateFactorStepsStandForBitsPerPixel) {
    // 320x240 at 25 fps: crf 23 allows 154 kbit/s, crf 15 about 387; the source has about 300
    struct Case {
        const char* crf;
        bool copied;
    } cases[] = {{"15", true}, {"23", false}};
    for (const Case& c : cases) {
        const std::string out = dir_->Path() + "crf" + c.crf + ".mp4";
        VencRun r = Venc({"-copyfit", "-ovc", "x264", "-x264encopts",
                          std::string("crf=") + c.crf + ":profile=high", "-oac", "lavc",
                          "-lavcopts", "acodec=aac:abitrate=128", "-vf", "scale=320:240", "-of",
                          "lavf", "-lavfopts", "format=mp4", Mp4Source(), "-o", out});
        ASSERT_EQ(r.result, venc::VencResult::Success) << r.error;
        EXPECT_EQ(r.copied, c.copied) << "crf " << c.crf << ": " << r.note;
    }
    EXPECT_NEAR(venc::CrfCeilingKbit(23, 1920, 1080, 25), 4147, 1);
}

// Pictures that comb though no flag says so: with deinterlacing on the copy check finds them
// as the encoder does and the source is encoded (deinterlaced); with it off it is copied.
TEST_F(CopyFitTest, UnflaggedInterlacedSourceIsNotCopiedWhenDeinterlacing) {
    const std::string& d = dir_->Path();
    const std::string source = d + "woven.mp4";
    Clip woven =
        ScaledDownClip("libx264", {"-profile:v", "main", "-b:v", "300k", "-g", "25", "-keyint_min",
                                   "25", "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
    woven.size = "320x240";
    woven.rate = "50";
    woven.pictureFilter = "";
    woven.sar = "";
    woven.extra.insert(woven.extra.begin(),
                       {"-vf", "interlace=scan=tff,setparams=field_mode=prog"});
    MakeVideo(woven, source);
    ASSERT_EQ(Probe(source, "v", "stream=field_order", d)["field_order"], "progressive");
    for (const bool deinterlace : {true, false}) {
        SCOPED_TRACE(deinterlace ? "deinterlacing" : "fields kept");
        const std::string out = d + "woven-out.mp4";
        auto args =
            Split(std::string("-copyfit ") + (deinterlace ? "" : "-nodeint ") + Mp4Template());
        args.insert(args.end(), {source, "-o", out});
        VencRun r = Venc(args);
        ASSERT_EQ(r.result, venc::VencResult::Success) << r.error;
        EXPECT_EQ(r.copied, !deinterlace) << r.note;
        if (deinterlace)
            EXPECT_NE(r.note.find("interlaced"), std::string::npos) << r.note;
        unlink(out.c_str());
    }
}

TEST_F(CopyFitTest, SourceShortOfAnySettingIsEncoded) {
    struct Case {
        const char* what;
        const char* options;  // replaces the template's part
        const char* from;
    };
    const Case cases[] = {
        {"bit rate above the step's", "vbitrate=200", "vbitrate=600"},
        {"another size", "scale=160:120", "scale=320:240"},
        {"start between key frames", "-ss 0.5 -oac", "-oac"},
        {"start on a whole second the picture's key frame misses", "-ss 1 -oac", "-oac"},
        {"end between key frames", "-endpos 1.5 -oac", "-oac"},
        {"profile above the target's",
         "-ovc x264 -x264encopts bitrate=600:profile=baseline -lavcopts", "-ovc lavc -lavcopts"},
        {"level above the target's", "-ovc x264 -x264encopts bitrate=600:level=1.1 -lavcopts",
         "-ovc lavc -lavcopts"},
        {"another codec", "vcodec=mpeg4", "vcodec=libx264"},
        {"another sample rate", "-srate 48000", "-srate 44100"},
        {"one channel", "-channels 1", "-channels 2"},
        {"audio bit rate above the step's", "abitrate=64", "abitrate=128"},
        {"another frame rate", "-ofps 30", "-ofps 25"},
        {"a volume change", "volume=4", "volume=0"},
        {"a letter box", "scale=320:180,expand=320:240", "scale=320:240"},
        {"copying turned off", "-oac", "-copyfit -oac"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string line = "-copyfit " + Mp4Template();
        line.replace(line.find(c.from), strlen(c.from), c.options);
        const std::string out = dir_->Path() + "enc" + std::to_string(n++) + ".out";
        auto args = Split(line);
        args.insert(args.end(), {Source(), "-o", out});
        VencRun r = Venc(args);
        ASSERT_EQ(r.result, venc::VencResult::Success) << c.what << ": " << r.error;
        EXPECT_FALSE(r.copied) << c.what;
        EXPECT_NE(PacketHash(out, "v", dir_->Path()), PacketHash(Source(), "v", dir_->Path()))
            << c.what;
        unlink(out.c_str());
    }
}

TEST_F(CopyFitTest, HevcSourceFitsTheHevcStepsItMeets) {
    // An HEVC Main file at about 60 kbit/s, level 4.1 as a phone's own recording would be;
    // the HEVC MP4 profile's template with its step's crf, ceiling and level.
    const std::string& d = dir_->Path();
    const std::string source = d + "fits-hevc.mp4";
    MakeVideo(ScaledDownClip("libx265",
                             {"-b:v", "60k", "-x265-params",
                              "log-level=error:keyint=25:min-keyint=25:scenecut=0:level-idc=4.1",
                              "-pix_fmt", "yuv420p", "-tag:v", "hvc1"}),
              source);
    // 320x240 at 25 fps: crf 28 allows about 77 kbit/s, crf 40 about 19
    struct Case {
        const char* what;
        const char* step;
        bool copied;
    } cases[] = {{"the default step", "crf=28:profile=main:vbv_maxrate=2000", true},
                 {"a ceiling below the source", "crf=28:profile=main:vbv_maxrate=40", false},
                 {"a step that allows fewer bits", "crf=40:profile=main", false},
                 {"a level below the source's (4.1)", "crf=28:profile=main:level=3", false},
                 {"a level at the source's", "crf=28:profile=main:level=4.1", true}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = d + "hevc" + std::to_string(n++) + ".mp4";
        VencRun r = Venc({"-copyfit",
                          "-ovc",
                          "x265",
                          "-x265encopts",
                          c.step,
                          "-oac",
                          "lavc",
                          "-lavcopts",
                          "acodec=aac:abitrate=128",
                          "-vf",
                          "scale=320:240",
                          "-srate",
                          "44100",
                          "-channels",
                          "2",
                          "-ofps",
                          "25",
                          "-of",
                          "lavf",
                          "-lavfopts",
                          "format=mp4",
                          source,
                          "-o",
                          out});
        ASSERT_EQ(r.result, venc::VencResult::Success) << c.what << ": " << r.error;
        EXPECT_EQ(r.copied, c.copied) << c.what << ": " << r.note;
        if (c.copied) {
            EXPECT_EQ(PacketHash(out, "v", d), PacketHash(source, "v", d));
            EXPECT_EQ(PacketHash(out, "a", d), PacketHash(source, "a", d));
            EXPECT_EQ(Probe(out, "v", "stream=codec_tag_string", d)["codec_tag_string"], "hvc1");
        }
        unlink(out.c_str());
    }
    EXPECT_NEAR(venc::HevcCrfCeilingKbit(28, 1920, 1080, 25), 4147 / 2.0, 1);
}

TEST_F(CopyFitTest, BurstAboveTheCeilingIsEncodedWhateverTheAverage) {
    // 30 s of a quiet picture at about 50 kbit/s with 1.6 s of noise at about 7 Mbit/s: the
    // average (about 590 kbit/s) is within crf 10's 693 kbit/s and far under the ceiling,
    // but the burst overruns a 3000 kbit/s ceiling with its one-second buffer by about
    // 3 Mbit. An 8000 kbit/s ceiling holds it.
    const std::string& d = dir_->Path();
    const std::string source = d + "burst.mp4";
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x480:r=25:d=30,scale=320:240", "-vf",
            "noise=alls=100:allf=t:enable='between(t,8,9.6)'", "-c:v", "libx264", "-profile:v",
            "main", "-crf", "27", "-g", "25", "-pix_fmt", "yuv420p", "-an", source},
           d);
    const double average = atof(Probe(source, "v", "format=bit_rate", d)["bit_rate"].c_str());
    ASSERT_GT(average, 300000);
    ASSERT_LT(average, 680000);
    struct Case {
        const char* ceiling;
        bool copied;
    } cases[] = {{"3000", false}, {"8000", true}};
    for (const Case& c : cases) {
        const std::string out = d + "burst" + c.ceiling + ".mp4";
        VencRun r = Venc({"-copyfit", "-ovc", "x264", "-x264encopts",
                          std::string("crf=10:profile=high:vbv_maxrate=") + c.ceiling, "-nosound",
                          "-vf", "scale=320:240", "-ofps", "25", "-of", "lavf", "-lavfopts",
                          "format=mp4", source, "-o", out});
        ASSERT_EQ(r.result, venc::VencResult::Success) << c.ceiling << ": " << r.error;
        EXPECT_EQ(r.copied, c.copied) << "ceiling " << c.ceiling << ": " << r.note;
        if (!c.copied)
            EXPECT_NE(r.note.find("ceiling"), std::string::npos) << r.note;
        unlink(out.c_str());
    }
}

TEST_F(CopyFitTest, FrameRateOffByTheNtscStepIsEncodedEitherWay) {
    // 24 against 23.976 and 30 against 29.97, the source's rate on either side of the step's
    const std::string& d = dir_->Path();
    struct Case {
        const char* source;
        const char* step;
    } cases[] = {{"24", "23.976"}, {"24000/1001", "24"}, {"30", "29.97"}, {"30000/1001", "30"}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string source = d + "rate" + std::to_string(n) + ".mp4";
        const std::string out = d + "rate" + std::to_string(n++) + "-out.mp4";
        Clip clip;
        clip.seconds = 1;
        clip.picture = "testsrc2";
        clip.rate = c.source;
        clip.pictureFilter = ",scale=160:120";
        clip.tone = 0;
        clip.vcodec = "libx264";
        clip.extra = {"-profile:v", "main", "-b:v", "100k", "-pix_fmt", "yuv420p"};
        MakeVideo(clip, source);
        VencRun r = Venc({"-copyfit", "-ovc", "x264", "-x264encopts", "bitrate=600", "-nosound",
                          "-vf", "scale=160:120", "-ofps", c.step, "-of", "lavf", "-lavfopts",
                          "format=mp4", source, "-o", out});
        ASSERT_EQ(r.result, venc::VencResult::Success) << c.source << ": " << r.error;
        EXPECT_FALSE(r.copied) << c.source << " fps under -ofps " << c.step << ": " << r.note;
        // the same rate on both sides is copied
        const std::string same = d + "rate-same.mp4";
        r = Venc({"-copyfit", "-ovc", "x264", "-x264encopts", "bitrate=600", "-nosound", "-vf",
                  "scale=160:120", "-ofps", c.source, "-of", "lavf", "-lavfopts", "format=mp4",
                  source, "-o", same});
        EXPECT_TRUE(r.copied) << c.source << " fps under its own rate: " << r.note;
        unlink(same.c_str());
    }
}

// --- trims of every container ---------------------------------------------------------------

// A trim starts on the source's own frame at the start, whichever container holds it: the
// transport and program streams have no index to seek to a key frame with.
TEST(TrimTest, TrimStartsOnTheSourcesFrameAtTheStart) {
    av_log_set_level(AV_LOG_ERROR);
    TempDir dir;
    const std::string& d = dir.Path();
    // 160x120 at 25 fps, every frame different (testsrc's counter and moving gradient); the
    // start 3.4 s is frame 85, between key frames in all three
    struct Case {
        const char* name;
        std::vector<std::string> encode;
    } cases[] = {
        {"gop12.ts", {"-c:v", "libx264", "-g", "12", "-bf", "2", "-c:a", "mp2"}},
        {"gop2s.ts", {"-c:v", "libx264", "-g", "50", "-c:a", "mp2"}},
        {"film.vob",
         {"-c:v", "mpeg2video", "-g", "15", "-bf", "2", "-q:v", "3", "-c:a", "mp2", "-f", "vob"}},
    };
    const int kStartFrame = 85, kFirst = 80, kCount = 16;
    const int kPixels = 160 * 120;
    for (const Case& c : cases) {
        const std::string source = d + c.name;
        Clip clip;
        clip.seconds = 6;
        clip.size = "160x120";
        clip.extra = c.encode;
        MakeVideo(clip, source);
        // the source's frames 80..95, decoded from its start
        const std::string refRaw = d + "ref.gray";
        Ffmpeg({"-i", source, "-vf",
                "select='between(n," + std::to_string(kFirst) + "," +
                    std::to_string(kFirst + kCount - 1) + ")'",
                "-vsync", "0", "-f", "rawvideo", "-pix_fmt", "gray", refRaw},
               d);
        const std::string ref = ReadWholeFile(refRaw);
        ASSERT_EQ(ref.size(), size_t(kPixels * kCount)) << c.name;

        const std::string out = d + std::string(c.name) + ".mkv";
        VencRun r = Venc({source,
                          "-ss",
                          "3.4",
                          "-endpos",
                          "1",
                          "-ovc",
                          "lavc",
                          "-lavcopts",
                          "vcodec=mpeg4:vqscale=1:acodec=mp2",
                          "-oac",
                          "lavc",
                          "-vf",
                          "scale=160:120",
                          "-ofps",
                          "25",
                          "-of",
                          "lavf",
                          "-lavfopts",
                          "format=matroska",
                          "-o",
                          out});
        ASSERT_EQ(r.result, venc::VencResult::Success) << c.name << ": " << r.error;
        const std::string outRaw = d + "out.gray";
        Ffmpeg({"-i", out, "-frames:v", "4", "-f", "rawvideo", "-pix_fmt", "gray", outRaw}, d);
        const std::string frames = ReadWholeFile(outRaw);
        ASSERT_EQ(frames.size(), size_t(kPixels * 4)) << c.name;
        // each of the output's first frames is nearest to the source's frame it should be
        for (int k = 0; k < 4; ++k) {
            int best = -1;
            double bestSum = 0;
            for (int f = 0; f < kCount; ++f) {
                double sum = 0;
                for (int i = 0; i < kPixels; ++i)
                    sum += std::abs(int(uint8_t(frames[size_t(k * kPixels + i)])) -
                                    int(uint8_t(ref[size_t(f * kPixels + i)])));
                if (best < 0 || sum < bestSum) {
                    best = f;
                    bestSum = sum;
                }
            }
            EXPECT_EQ(kFirst + best, kStartFrame + k) << c.name << ": output frame " << k;
        }
        // and it begins at the start with its picture: a second of it at 25 fps
        EXPECT_EQ(PacketCount(out, d), 25) << c.name;
    }
}

// --- interlaced, turned and 10-bit sources ------------------------------------------------

class SourceFixupTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::string P(const std::string& name) const { return dir_.Path() + name; }
};

TEST_F(SourceFixupTest, InterlacedSourceComesOutDeinterlaced) {
    // fields of moving material woven into frames, coded and flagged interlaced
    const std::string src = P("fields.mkv");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=50:d=1", "-vf",
            "tinterlace=interleave_top,setfield=tff", "-c:v", "libx264", "-flags", "+ilme+ildct",
            "-crf", "12", "-pix_fmt", "yuv420p",
            // stated BT.709, so the output keeps its matrix and the planes compare as they are
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", src},
           dir_.Path());
    const std::string common =
        "-ovc x264 -x264encopts crf=10 -nosound -vf scale=320:240 -of lavf "
        "-lavfopts format=matroska";
    for (bool deinterlace : {true, false}) {
        const std::string out = P(deinterlace ? "woven.mkv" : "kept.mkv");
        auto args = Split(common + (deinterlace ? "" : " -nodeint"));
        args.insert(args.end(), {src, "-o", out});
        VencRun r = Venc(args);
        ASSERT_EQ(r.result, venc::VencResult::Success) << r.error;
        // against the deinterlaced reference: near-identical, or combed when kept
        const double psnr = Psnr(out, src, "bwdif=mode=send_frame", dir_.Path());
        if (deinterlace) {
            EXPECT_GT(psnr, 40) << "deinterlaced";
            EXPECT_EQ(Probe(out, "v", "stream=field_order", dir_.Path())["field_order"],
                      "progressive");
        } else {
            EXPECT_LT(psnr, 35) << "-nodeint must keep the combing";
        }
    }
}

TEST_F(SourceFixupTest, TurnedSourceComesOutUprightWithoutATurn) {
    // 320x240 blue with a red top-left quarter, stored sideways with a display matrix
    const std::string plain = P("plain.mp4");
    Ffmpeg({"-f", "lavfi", "-i",
            "color=blue:s=320x240:r=25:d=1[b];color=red:s=160x120:r=25:d=1[r];[b][r]overlay",
            "-c:v", "libx264", "-pix_fmt", "yuv420p", plain},
           dir_.Path());
    // Each quarter of the first picture as the player shows it, "R" red or "b" not: top
    // left, top right, bottom left, bottom right (the picture averaged down to 2x2).
    auto corners = [&](const std::string& file) {
        const std::string raw = P("corner.rgb");
        Ffmpeg({"-i", file, "-frames:v", "1", "-vf", "scale=2:2:flags=area", "-f", "rawvideo",
                "-pix_fmt", "rgb24", raw},
               dir_.Path());
        const std::string px = ReadWholeFile(raw);
        std::string all;
        for (size_t i = 0; i + 2 < px.size() && i < 12; i += 3)
            all += uint8_t(px[i]) > 150 && uint8_t(px[i + 2]) < 90 ? "R" : "b";
        return all;
    };
    for (int turn : {90, 180, 270}) {
        const std::string src = P("turned" + std::to_string(turn) + ".mp4");
        Ffmpeg(
            {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=" + std::to_string(turn), src},
            dir_.Path());
        const bool quarter = turn != 180;
        // the probe's facts give the upright size, which the program then asks for
        SharedBlockLayout facts{};
        const std::string probeOut = P("probe" + std::to_string(turn) + ".mpg");
        Venc({"-ovc", "lavc", "-nosound", "-endpos", "1", "-of", "mpeg", src, "-o", probeOut},
             &facts);
        EXPECT_EQ(facts.width, quarter ? 240 : 320) << turn;
        EXPECT_EQ(facts.height, quarter ? 320 : 240) << turn;

        const std::string out = P("upright" + std::to_string(turn) + ".mp4");
        const std::string size = quarter ? "240:320" : "320:240";
        VencRun r = Venc({"-ovc", "x264", "-nosound", "-vf", "scale=" + size, "-of", "lavf",
                          "-lavfopts", "format=mp4", src, "-o", out});
        ASSERT_EQ(r.result, venc::VencResult::Success) << r.error;
        auto v = Probe(out, "v", "stream=width,height:stream_side_data=rotation", dir_.Path());
        EXPECT_EQ(v["width"] + "x" + v["height"], quarter ? "240x320" : "320x240") << turn;
        EXPECT_EQ(v.count("rotation"), 0u) << turn << ": the output must carry no turn";
        // the same corners as a player that honours the matrix shows, and the red one moved
        EXPECT_EQ(corners(out), corners(src)) << turn;
        EXPECT_NE(corners(out), "Rbbb") << turn;

        // the decode-script path (GStreamer) turns it the same way
        if (turn != 90)
            continue;
        const std::string script = P("turned.aok");
        std::ofstream(script) << "DirectShowSource(\"" << src
                              << "\",fps=30.0,convertfps=true)\nSubtitle(\" \",size=12,x=-1,y=-1)";
        const std::string viaScript = P("script" + std::to_string(turn) + ".mp4");
        r = Venc({"-ovc", "x264", "-nosound", "-vf", "scale=" + size, "-of", "lavf", "-lavfopts",
                  "format=mp4", script, "-o", viaScript});
        ASSERT_EQ(r.result, venc::VencResult::Success) << r.error;
        EXPECT_EQ(corners(viaScript), corners(src)) << "decode script";
    }
}

TEST_F(SourceFixupTest, TenBitH265BecomesEightBitH264) {
    const std::string src = P("deep.mkv");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=1", "-c:v", "libx265", "-x265-params",
            "log-level=error", "-pix_fmt", "yuv420p10le", src},
           dir_.Path());
    const std::string out = P("eight.mp4");
    VencRun r =
        Venc({"-copyfit", "-ovc", "x264", "-x264encopts", "crf=23:profile=high", "-nosound", "-vf",
              "scale=320:240", "-of", "lavf", "-lavfopts", "format=mp4", src, "-o", out});
    ASSERT_EQ(r.result, venc::VencResult::Success) << r.error;
    EXPECT_FALSE(r.copied);
    auto v = Probe(out, "v", "stream=codec_name,pix_fmt,profile", dir_.Path());
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    EXPECT_EQ(v["profile"], "High");
}

}  // namespace
