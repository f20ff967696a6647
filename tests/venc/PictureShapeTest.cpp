// Every picture keeps its shape. Short lavfi sources of the common shapes (anamorphic PAL and
// NTSC, HDV, square HD, portrait, a turned clip, 4096x2160) go through the command-line program
// with a cross-section of profiles at their default choices; ffprobe and gst-discoverer-1.0 read
// the output's size and pixel aspect, ffmpeg's cropdetect finds the active picture inside a letter
// box, and lsdvd reads the DVD image's IFO. Also the stream headers of AVI with MP3 sound and of
// Matroska copies, which independent readers take at their word.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "ProgramFolder.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "platform/Folders.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// What a reader says about the first video stream.
struct Picture {
    int width = 0, height = 0;
    double sar = 0;   // 0: not read
    double rate = 0;  // frames per second
    double Dar() const { return height > 0 ? width * (sar > 0 ? sar : 1) / height : 0; }
};

std::string Field(const std::string& text, const std::string& key) {
    std::smatch m;
    std::regex re("(^|\\n)\\s*" + key + "[=:]\\s*([^\\n]*)");
    return std::regex_search(text, m, re) ? m[2].str() : "";
}

// 0.4 s of a 640x360 BT.2020 picture of that transfer in 10-bit H.265 (x265 with those
// parameters), with AAC sound.
Clip HdrClip(const std::string& transfer, const std::string& x265Params) {
    Clip clip;
    clip.seconds = 0.4;
    clip.picture = "testsrc2";
    clip.size = "640x360";
    clip.sampleRate = 48000;
    clip.vcodec = "libx265";
    clip.acodec = "aac";
    clip.extra = {"-pix_fmt", "yuv420p10le", "-x265-params", x265Params,    "-color_primaries",
                  "bt2020",   "-color_trc",  transfer,       "-colorspace", "bt2020nc"};
    return clip;
}

class PictureShape : public ::testing::Test {
protected:
    static std::string suite_;    // sources and the program folder, made once
    static std::string program_;  // ends with "/"

    static void MakeSource(const std::string& name, const std::string& size, const std::string& sar,
                           const std::string& rate, const std::vector<std::string>& extra = {}) {
        // a mid-grey picture with a lighter square in the middle: no black at its edges, so
        // cropdetect finds the bars the encoder adds and no others
        const std::string picture = "color=c=0x808080:s=" + size + ":r=" + rate +
                                    ":d=0.4,drawbox=x=iw/3:y=ih/3:w=iw/3:h=ih/3:color=0xc0c0c0:"
                                    "t=fill,setsar=" +
                                    sar;
        std::vector<std::string> args = {
            "-nostdin", "-v",      "error",   "-y",        "-f",   "lavfi",
            "-i",       picture,   "-f",      "lavfi",     "-i",   "sine=f=440:r=48000:d=0.4",
            "-c:v",     "libx264", "-preset", "ultrafast", "-c:a", "aac"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(suite_ + name);
        ProgramRun ff = RunProgram("/usr/bin/ffmpeg", args, {suite_ + "ffmpeg.log"});
        ASSERT_EQ(ff.exitCode, 0) << name << ": " << ff.output;
    }

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vc-shape-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suite_ = std::string(pattern) + "/";
        program_ = suite_ + "program/";
        ASSERT_EQ(
            MakeProgramFolder(program_, {"venc", "vcdimage", "dvdimage", "app.ini", "dsp_data.dll",
                                         "Languages", "libbrandkit.so", "fonts"}),
            "");
        MakeSource("pal169.mkv", "720x576", "64/45", "25");
        MakeSource("pal43.mkv", "720x576", "16/15", "25");
        MakeSource("ntsc169.mkv", "720x480", "32/27", "30000/1001");
        MakeSource("hdv.mkv", "1440x1080", "4/3", "25");
        MakeSource("hd.mkv", "1920x1080", "1", "25");
        MakeSource("portrait.mkv", "1080x1920", "1", "25");
        MakeSource("dci4k.mkv", "4096x2160", "1", "25");  // a cinema camera's frame
        // a phone's clip: stored on its side, shown turned a quarter
        MakeSource("flat.mp4", "1920x1080", "1", "25");
        ProgramRun turn =
            RunProgram("/usr/bin/ffmpeg",
                       {"-nostdin", "-v", "error", "-y", "-i", suite_ + "flat.mp4", "-c", "copy",
                        "-metadata:s:v:0", "rotate=90", suite_ + "turned.mp4"},
                       {suite_ + "ffmpeg.log"});
        ASSERT_EQ(turn.exitCode, 0) << turn.output;
    }
    static void TearDownTestSuite() { platform::RemoveTree(suite_); }

    void SetUp() override {
        char pattern[] = "/tmp/vc-shape-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = std::string(pattern) + "/";
        ASSERT_EQ(mkdir((tmp_ + "runtime").c_str(), 0700), 0);
    }
    void TearDown() override { platform::RemoveTree(tmp_); }

    // The program as a user runs it; what it made in its output folder.
    std::vector<std::string> Convert(std::vector<std::string> args, const std::string& out) {
        args.insert(args.begin(), {"-o", out});
        ProgramRun r = RunProgram(program_ + "videoconverter-cli", args,
                                  {tmp_ + "cli.log",
                                   {"VC_RUNTIME_DIR=" + tmp_ + "runtime", "HOME=" + tmp_,
                                    "XDG_CONFIG_HOME=" + tmp_ + "config"}});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> made;
        for (const std::string& name : ListFolder(out))
            made.push_back(out + "/" + name);
        EXPECT_FALSE(made.empty()) << r.output;
        return made;
    }

    Picture Ffprobe(const std::string& file) {
        ProgramRun r = RunProgram(
            "/usr/bin/ffprobe",
            {"-v", "error", "-select_streams", "v:0", "-show_entries",
             "stream=width,height,sample_aspect_ratio,r_frame_rate", "-of", "default=nw=1", file},
            {tmp_ + "ffprobe.log"});
        Picture p;
        p.width = std::atoi(Field(r.output, "width").c_str());
        p.height = std::atoi(Field(r.output, "height").c_str());
        p.sar = Ratio(Field(r.output, "sample_aspect_ratio"));
        p.rate = Ratio(Field(r.output, "r_frame_rate"));
        return p;
    }

    static bool HaveDiscoverer() { return Exists("/usr/bin/gst-discoverer-1.0"); }

    Picture Discoverer(const std::string& file) {
        ProgramRun r = RunProgram("/usr/bin/gst-discoverer-1.0", {"-v", file}, {tmp_ + "gst.log"});
        Picture p;
        p.width = std::atoi(Field(r.output, "Width").c_str());
        p.height = std::atoi(Field(r.output, "Height").c_str());
        p.sar = Ratio(Field(r.output, "Pixel aspect ratio"));
        p.rate = Ratio(Field(r.output, "Frame rate"));
        return p;
    }

    // The active picture's display aspect: the part of the frame cropdetect keeps, shown at
    // the stream's pixel aspect.
    double ActiveDar(const std::string& file, const Picture& stream) {
        ProgramRun r =
            RunProgram("/usr/bin/ffmpeg",
                       {"-nostdin", "-i", file, "-vf", "cropdetect=limit=24:round=2:reset=0",
                        "-frames:v", "5", "-f", "null", "-"},
                       {tmp_ + "crop.log"});
        std::smatch m;
        std::string text = r.output, last;
        std::regex re("crop=(\\d+):(\\d+):");
        int w = 0, h = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
             it != std::sregex_iterator(); ++it) {
            w = std::atoi((*it)[1].str().c_str());
            h = std::atoi((*it)[2].str().c_str());
        }
        return h > 0 ? w * (stream.sar > 0 ? stream.sar : 1) / h : 0;
    }

    std::string tmp_;
};

std::string PictureShape::suite_;
std::string PictureShape::program_;

struct ShapeCase {
    const char* source;
    const char* profile;
    const char* tvType;    // disc profiles: "0" NTSC, "1" PAL; "" otherwise
    double pictureAspect;  // what the viewer must see
    double frameAspect;    // the whole frame's display aspect; 0: the picture's
    bool squarePixels;     // a family for old players and devices
};

// At default choices (size "Original", aspect Auto, letter box ticked).
TEST_F(PictureShape, DisplayAspectKeptThroughTheProfileFamilies) {
    const double wide = 16.0 / 9, tv = 4.0 / 3, tall = 9.0 / 16, cinema = 4096.0 / 2160;
    const ShapeCase cases[] = {
        {"pal169.mkv", "generic-mp4", "", wide, 0, false},
        {"pal169.mkv", "generic-hevc-mkv", "", wide, 0, false},
        {"pal169.mkv", "generic-phone-h264", "", wide, 0, true},
        {"pal169.mkv", "generic-avi", "", wide, 0, true},
        {"pal43.mkv", "generic-mp4", "", tv, 0, false},
        {"pal43.mkv", "generic-flv", "", tv, 0, true},
        {"ntsc169.mkv", "generic-mp4", "", wide, 0, false},
        {"hdv.mkv", "generic-phone-h264", "", wide, 0, true},
        {"hd.mkv", "generic-mp4", "", wide, 0, false},
        {"portrait.mkv", "generic-phone-h264", "", tall, 0, true},
        {"turned.mp4", "generic-mp4", "", tall, 0, false},
        // copied as it is: the stored frame lies on its side, the turn stands it upright
        {"turned.mp4", "original", "", tall, wide, false},
        {"pal169.mkv", "disc-dvd", "1", wide, wide, false},
        {"pal43.mkv", "disc-dvd", "1", tv, tv, false},
        {"ntsc169.mkv", "disc-dvd", "0", wide, wide, false},
        {"pal169.mkv", "disc-svcd", "1", wide, wide, false},
        {"portrait.mkv", "disc-dvd", "1", tall, tv, false},
        {"dci4k.mkv", "generic-mp4", "", cinema, 0, false},
        {"dci4k.mkv", "generic-phone-h264", "", cinema, 0, true},
        {"dci4k.mkv", "disc-dvd", "1", cinema, wide, false},
    };
    int n = 0;
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.profile);
        std::vector<std::string> args = {"-p", c.profile};
        if (*c.tvType)
            args.insert(args.end(), {"--tv-type", c.tvType});
        args.push_back(suite_ + c.source);
        const std::string out = tmp_ + "out" + std::to_string(++n);
        std::vector<std::string> made = Convert(args, out);
        ASSERT_EQ(made.size(), 1u);
        const Picture p = Ffprobe(made[0]);
        ASSERT_GT(p.height, 0);
        const double frame = c.frameAspect > 0 ? c.frameAspect : c.pictureAspect;
        EXPECT_NEAR(p.Dar() / frame, 1, 0.01) << p.width << "x" << p.height << " sar " << p.sar;
        EXPECT_NEAR(ActiveDar(made[0], p) / c.pictureAspect, 1, 0.01);
        if (c.squarePixels)
            EXPECT_NEAR(p.sar > 0 ? p.sar : 1, 1, 0.001);  // FLV states none: square
        if (HaveDiscoverer()) {
            const Picture g = Discoverer(made[0]);
            EXPECT_EQ(g.width, p.width);
            EXPECT_EQ(g.height, p.height);
            EXPECT_NEAR(g.Dar() / p.Dar(), 1, 0.01) << "gst-discoverer: sar " << g.sar;
        }
    }
}

// One aspect for the whole disc: the IFO states the aspect the titles' streams carry.
TEST_F(PictureShape, DvdImageStatesTheAspectOfItsTitles) {
    if (!Exists("/usr/bin/lsdvd") || !Exists("/usr/bin/dvdauthor"))
        GTEST_SKIP() << "lsdvd or dvdauthor is not installed";
    for (const auto& c : {std::pair<const char*, const char*>{"pal169.mkv", "16/9"},
                          std::pair<const char*, const char*>{"pal43.mkv", "4/3"}}) {
        SCOPED_TRACE(c.first);
        const std::string out = tmp_ + "image-" + c.second[0];
        std::vector<std::string> made =
            Convert({"-p", "disc-dvdimg", "--tv-type", "1", suite_ + c.first}, out);
        ASSERT_EQ(made.size(), 1u);
        std::string videoTs = made[0] + "/VIDEO_TS";
        if (!Exists(videoTs))
            videoTs = made[0];
        ProgramRun ls =
            RunProgram("/usr/bin/lsdvd", {"-x", "-Or", videoTs + "/.."}, {tmp_ + "lsdvd.log"});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(ls.output, m, std::regex("aspect => '([0-9/]+)'")))
            << ls.output;
        EXPECT_EQ(m[1].str(), c.second);
        const Picture p = Ffprobe(videoTs + "/VTS_01_1.VOB");
        EXPECT_NEAR(p.Dar() / Ratio(c.second), 1, 0.01) << p.width << "x" << p.height;
    }
}

// A phone's HDR clip (10-bit H.265, BT.2020, PQ or HLG): to a profile without HDR it is
// tone-mapped to BT.709 as ffmpeg's zscale and tonemap filters map the same frame; to one that
// takes HDR it keeps its 10 bits and colour tags.
TEST_F(PictureShape, HdrSourcesAreToneMappedOrKept) {
    for (const char* transfer : {"smpte2084", "arib-std-b67"}) {
        SCOPED_TRACE(transfer);
        const std::string source = tmp_ + "hdr-" + transfer + ".mkv";
        std::string why;
        ASSERT_TRUE(MakeClip(HdrClip(transfer, "log-level=error"), source, &why)) << why;
        // the first frame's mean luma
        auto meanLuma = [&](const std::string& file, const std::string& filters) {
            ProgramRun r = RunProgram("/usr/bin/ffmpeg",
                                      {"-nostdin", "-v", "error", "-i", file, "-vf",
                                       filters + "signalstats,metadata=print:file=-", "-frames:v",
                                       "1", "-f", "null", "-"},
                                      {tmp_ + "luma.log"});
            std::smatch m;
            return std::regex_search(r.output, m, std::regex("signalstats.YAVG=([0-9.]+)"))
                       ? std::atof(m[1].str().c_str())
                       : -1.0;
        };
        auto tags = [&](const std::string& file) {
            return RunProgram("/usr/bin/ffprobe",
                              {"-v", "error", "-select_streams", "v:0", "-show_entries",
                               "stream=pix_fmt,color_primaries,color_transfer,color_space", "-of",
                               "default=nw=1", file},
                              {tmp_ + "tags.log"})
                .output;
        };
        const double mapped = meanLuma(
            source,
            "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:"
            "desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p,");
        const double untouched = meanLuma(source, "format=yuv420p,");
        ASSERT_GT(mapped, 0);
        ASSERT_GT(std::fabs(mapped - untouched), 20) << "the source must need tone mapping";

        std::vector<std::string> made =
            Convert({"-p", "generic-mp4", source}, tmp_ + "sdr-" + transfer);
        ASSERT_EQ(made.size(), 1u);
        const std::string sdr = tags(made[0]);
        EXPECT_EQ(Field(sdr, "pix_fmt"), "yuv420p");
        EXPECT_EQ(Field(sdr, "color_primaries"), "bt709") << sdr;
        EXPECT_EQ(Field(sdr, "color_transfer"), "bt709") << sdr;
        EXPECT_EQ(Field(sdr, "color_space"), "bt709") << sdr;
        // within 2 of 255 levels: the encoder's loss, far from the 20 an untouched picture misses
        EXPECT_NEAR(meanLuma(made[0], ""), mapped, 2.0);

        made = Convert({"-p", "generic-hevc-mkv", source}, tmp_ + "hdr-" + transfer);
        ASSERT_EQ(made.size(), 1u);
        const std::string hdr = tags(made[0]);
        EXPECT_EQ(Field(hdr, "pix_fmt"), "yuv420p10le") << hdr;
        EXPECT_EQ(Field(hdr, "color_primaries"), "bt2020") << hdr;
        EXPECT_EQ(Field(hdr, "color_transfer"), transfer) << hdr;
        EXPECT_EQ(Field(hdr, "color_space"), "bt2020nc") << hdr;
    }
}

// HDR kept keeps the display it was mastered on: a PQ source's mastering display (BT.2020
// primaries, D65, 1000 / 0.005 cd/m2) and light levels (MaxCLL 1000, MaxFALL 400) reach the
// first picture of the H.265 and AV1 outputs, as ffprobe reads the decoded picture's side data.
TEST_F(PictureShape, HdrMasteringDisplayAndLightLevelsKept) {
    const std::string source = tmp_ + "hdr10.mkv";
    std::string why;
    ASSERT_TRUE(MakeClip(HdrClip("smpte2084",
                                 "log-level=error:master-display=G(13250,34500)B(7500,3000)"
                                 "R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400"),
                         source, &why))
        << why;
    const std::pair<const char*, double> expected[] = {
        {"red_x", 0.68},           {"red_y", 0.32},          {"green_x", 0.265},
        {"green_y", 0.69},         {"blue_x", 0.15},         {"blue_y", 0.06},
        {"white_point_x", 0.3127}, {"white_point_y", 0.329}, {"max_luminance", 1000},
        {"min_luminance", 0.005},  {"max_content", 1000},    {"max_average", 400}};
    for (const char* profile : {"generic-hevc-mkv", "generic-hevc-mp4", "generic-av1-mkv"}) {
        SCOPED_TRACE(profile);
        const std::vector<std::string> made = Convert({"-p", profile, source}, tmp_ + profile);
        ASSERT_EQ(made.size(), 1u);
        const std::string sides =
            RunProgram(
                "/usr/bin/ffprobe",
                {"-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1", "-show_frames",
                 "-show_entries", "frame_side_data", "-of", "default=nw=1", made[0]},
                {tmp_ + "sides.log"})
                .output;
        EXPECT_NE(sides.find("Mastering display metadata"), std::string::npos) << sides;
        EXPECT_NE(sides.find("Content light level metadata"), std::string::npos) << sides;
        for (const auto& [key, value] : expected) {
            const double got = Ratio(Field(sides, key));
            // AV1 states chromaticities in 1/65536 and luminance in 1/16384 steps
            EXPECT_NEAR(got, value, value * 0.002 + 0.0001) << key << "\n" << sides;
        }
    }
}

// Interlaced sources: one whose flag was dropped (woven fields re-muxed as progressive) is
// found and deinterlaced for a file; to a DVD or SVCD at its own field rate an interlaced
// source stays interlaced, in the field order found.
TEST_F(PictureShape, InterlacedSourcesFoundAndKeptOnDiscs) {
    // 50 pictures a second woven into 25 frames of two fields; "flagged" states the order
    auto makeSource = [&](const std::string& name, const char* order, bool flagged) {
        std::vector<std::string> args = {"-nostdin",
                                         "-v",
                                         "error",
                                         "-y",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc2=s=720x576:r=50:d=2",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=f=440:r=48000:d=2",
                                         "-vf",
                                         std::string("interlace=scan=") + order +
                                             ",setparams=field_mode=" + (flagged ? order : "prog"),
                                         "-c:v",
                                         "mpeg2video",
                                         "-b:v",
                                         "8M",
                                         "-c:a",
                                         "mp2"};
        if (flagged)
            args.insert(args.end(), {"-flags", "+ildct+ilme"});
        args.push_back(tmp_ + name);
        ProgramRun ff = RunProgram("/usr/bin/ffmpeg", args, {tmp_ + "ffmpeg.log"});
        ASSERT_EQ(ff.exitCode, 0) << ff.output;
    };
    // idet's multi-frame count over the whole file: {tff, bff, progressive}
    auto countFields = [&](const std::string& file) {
        ProgramRun r = RunProgram("/usr/bin/ffmpeg",
                                  {"-nostdin", "-i", file, "-an", "-vf", "idet", "-f", "null", "-"},
                                  {tmp_ + "idet.log"});
        std::smatch m;
        std::array<int, 3> n{-1, -1, -1};
        if (std::regex_search(r.output, m,
                              std::regex("Multi frame detection: TFF: *(\\d+) BFF: *(\\d+) "
                                         "Progressive: *(\\d+)")))
            n = {std::atoi(m[1].str().c_str()), std::atoi(m[2].str().c_str()),
                 std::atoi(m[3].str().c_str())};
        return n;
    };
    auto fieldOrder = [&](const std::string& file) {
        return Field(RunProgram("/usr/bin/ffprobe",
                                {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream=field_order", "-of", "default=nw=1", file},
                                {tmp_ + "probe.log"})
                         .output,
                     "field_order");
    };
    makeSource("unflagged.mpg", "tff", false);
    makeSource("bff.mpg", "bff", true);
    ASSERT_EQ(fieldOrder(tmp_ + "unflagged.mpg"), "progressive");
    const auto source = countFields(tmp_ + "unflagged.mpg");
    ASSERT_GT(source[0], 40) << "the source's fields comb";

    {
        SCOPED_TRACE("unflagged to H.264 MP4");
        std::vector<std::string> made =
            Convert({"-p", "generic-mp4", tmp_ + "unflagged.mpg"}, tmp_ + "mp4");
        ASSERT_EQ(made.size(), 1u);
        const auto out = countFields(made[0]);
        // deinterlaced, not a picture combs: idet takes a progressive picture for woven fields
        // only on fine horizontal detail, which this source's moving edges are not, so one
        // stray picture in fifty is already a fault's sign
        ASSERT_GE(out[2], 0);
        EXPECT_LE(out[0] + out[1], (out[0] + out[1] + out[2]) / 50)
            << out[0] << " tff, " << out[1] << " bff, " << out[2] << " progressive";
        EXPECT_GT(out[2], 40);
    }
    const struct {
        const char* source;
        const char* profile;
        const char* order;
    } discs[] = {{"unflagged.mpg", "disc-dvd", "tt"}, {"bff.mpg", "disc-svcd", "bb"}};
    for (const auto& c : discs) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.profile);
        std::vector<std::string> made = Convert(
            {"-p", c.profile, "--tv-type", "1", tmp_ + c.source}, tmp_ + "disc-" + c.profile);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(fieldOrder(made[0]), c.order);
        const auto out = countFields(made[0]);
        EXPECT_GT(out[std::string(c.order) == "tt" ? 0 : 1], 40)
            << "the fields are kept, not blended into pictures";
    }
}

// Titles of mixed shapes on one DVD: the title set takes the aspect most titles have, and the
// other title is boxed into it at its own shape (two 16:9 titles and one 4:3: pillarboxed).
TEST_F(PictureShape, DvdOfMixedShapesTakesTheMajorityAspect) {
    if (!Exists("/usr/bin/lsdvd") || !Exists("/usr/bin/dvdauthor"))
        GTEST_SKIP() << "lsdvd or dvdauthor is not installed";
    std::vector<std::string> made =
        Convert({"-p", "disc-dvdimg", "--tv-type", "1", suite_ + "hd.mkv", suite_ + "pal169.mkv",
                 suite_ + "pal43.mkv"},
                tmp_ + "mixed");
    ASSERT_EQ(made.size(), 1u);
    const std::string videoTs = made[0] + "/VIDEO_TS";
    ProgramRun ls = RunProgram("/usr/bin/lsdvd", {"-x", "-Or", made[0]}, {tmp_ + "lsdvd.log"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ls.output, m, std::regex("aspect => '([0-9/]+)'"))) << ls.output;
    EXPECT_EQ(m[1].str(), "16/9");
    const std::string vob = videoTs + "/VTS_01_1.VOB";
    const Picture p = Ffprobe(vob);
    ASSERT_GT(p.height, 0);
    EXPECT_NEAR(p.Dar() / (16.0 / 9), 1, 0.01);
    // the active picture of every frame in title order: the 16:9 titles fill the frame, the
    // 4:3 one (last) keeps its shape between bars at the sides
    ProgramRun crop = RunProgram("/usr/bin/ffmpeg",
                                 {"-nostdin", "-i", vob, "-an", "-vf",
                                  "cropdetect=limit=24:round=2:reset=1", "-f", "null", "-"},
                                 {tmp_ + "crop.log"});
    std::vector<double> shapes;
    std::regex re("crop=(\\d+):(\\d+):");
    for (auto it = std::sregex_iterator(crop.output.begin(), crop.output.end(), re);
         it != std::sregex_iterator(); ++it)
        shapes.push_back(std::atoi((*it)[1].str().c_str()) * p.sar /
                         std::atoi((*it)[2].str().c_str()));
    ASSERT_GE(shapes.size(), 25u) << crop.output;
    EXPECT_NEAR(shapes.front() / (16.0 / 9), 1, 0.01);
    EXPECT_NEAR(shapes.back() / (4.0 / 3), 1, 0.01);
}

// The stream headers agree with the stored packets: an AVI's MP3 stream is as long as its
// picture, and a Matroska copy states its frames' duration.
TEST_F(PictureShape, HeadersAgreeWithTheStoredPackets) {
    const std::string source = tmp_ + "talk.mkv";
    Clip talk;
    talk.seconds = 6;
    talk.picture = "testsrc2";
    talk.vcodec = "mpeg4";
    talk.acodec = "pcm_s16le";
    std::string why;
    ASSERT_TRUE(MakeClip(talk, source, &why)) << why;
    {
        SCOPED_TRACE("AVI with MP3 sound");
        std::vector<std::string> made = Convert({"-p", "generic-avi", source}, tmp_ + "avi");
        ASSERT_EQ(made.size(), 1u);
        // the header's packet count is the stored one, so readers agree on the length
        ProgramRun r = RunProgram(
            "/usr/bin/ffprobe",
            {"-v", "error", "-count_packets", "-show_entries",
             "stream=nb_frames,nb_read_packets:format=duration", "-of", "default=nw=1", made[0]},
            {tmp_ + "probe.log"});
        std::regex pair("nb_frames=(\\d+)\\s+nb_read_packets=(\\d+)");
        int streams = 0;
        for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), pair);
             it != std::sregex_iterator(); ++it, ++streams)
            EXPECT_EQ((*it)[1].str(), (*it)[2].str()) << r.output;
        EXPECT_EQ(streams, 2) << r.output;
        const double seconds = std::atof(Field(r.output, "duration").c_str());
        EXPECT_NEAR(seconds, 6.0, 0.08);  // the sound's priming and lead in front
        if (HaveDiscoverer()) {
            ProgramRun g = RunProgram("/usr/bin/gst-discoverer-1.0", {made[0]}, {tmp_ + "gst.log"});
            std::smatch m;
            ASSERT_TRUE(
                std::regex_search(g.output, m, std::regex("Duration: (\\d+):(\\d+):([0-9.]+)")))
                << g.output;
            EXPECT_NEAR(std::atof(m[3].str().c_str()), seconds, 0.01) << m[0];
        }
    }
    {
        SCOPED_TRACE("Matroska copy");
        const std::string copy = tmp_ + "copy.mkv";
        ProgramRun v = RunProgram(program_ + "venc",
                                  {source, "-oac", "copy", "-ovc", "copy", "-of", "lavf",
                                   "-lavfopts", "format=matroska", "-o", copy},
                                  {tmp_ + "venc.log"});
        ASSERT_EQ(v.exitCode, 0) << v.output;
        EXPECT_NEAR(Ffprobe(copy).rate, 25, 0.01);
        if (HaveDiscoverer())
            EXPECT_NEAR(Discoverer(copy).rate, 25, 0.01);
    }
}

}  // namespace
