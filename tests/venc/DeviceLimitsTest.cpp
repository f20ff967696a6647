// Device profiles stay inside their device. Short 1280x720 and 1920x1080 sources go through
// every device profile at its default choices (size "Original") with the command-line
// program; ffprobe reads what came out: the frame fits inside the device's largest frame with
// the source's display aspect, the frame rate is at most the device's, the level the stream
// states is at most the device's and one the stream meets (macroblocks per frame and per
// second, by the level tables of H.264 and of MPEG-4 Part 2 Simple / Advanced Simple), and
// the video bit rate stays under the device's ceiling.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <regex>

#include "ProgramFolder.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "platform/Folders.h"
#include "profiles/DeviceLimits.h"

namespace {

std::string Field(const std::string& text, const std::string& key) {
    std::smatch m;
    std::regex re("(^|\\n)\\s*" + key + "=([^\\n]*)");
    return std::regex_search(text, m, re) ? m[2].str() : "";
}

// A level's frame and macroblock-rate limits, from the standards' tables.
struct LevelRow {
    const char* name;
    int code;  // as ffprobe reports it: H.264 ten times the level, MPEG-4 the low nibble
    int rank;  // order within its profile
    long frameMbs, mbPerSecond;
};
const LevelRow kH264[] = {{"1.3", 13, 13, 396, 11880},   {"2", 20, 20, 396, 11880},
                          {"2.1", 21, 21, 792, 19800},   {"2.2", 22, 22, 1620, 20250},
                          {"3", 30, 30, 1620, 40500},    {"3.1", 31, 31, 3600, 108000},
                          {"3.2", 32, 32, 5120, 216000}, {"4", 40, 40, 8192, 245760},
                          {"4.1", 41, 41, 8192, 245760}, {"4.2", 42, 42, 8704, 522240}};
// H.265 main tier: luma samples per picture and per second, over 256
const LevelRow kHevc[] = {{"3.1", 93, 31, 3840, 129600},
                          {"4", 120, 40, 8704, 261120},
                          {"4.1", 123, 41, 8704, 522240},
                          {"5", 150, 50, 34816, 1044480},
                          {"5.1", 153, 51, 34816, 2088960}};
const LevelRow kSimple[] = {{"1", 1, 1, 99, 1485},     {"0b", 9, 2, 99, 1485},
                            {"2", 2, 3, 396, 5940},    {"3", 3, 4, 396, 11880},
                            {"4a", 4, 5, 1200, 36000}, {"5", 5, 6, 1620, 40500}};
const LevelRow kAdvanced[] = {{"1", 1, 1, 99, 2970},   {"2", 2, 2, 396, 5940},
                              {"3", 3, 3, 396, 11880}, {"3b", 7, 4, 396, 11880},
                              {"4", 4, 5, 792, 23760}, {"5", 5, 6, 1620, 48600}};

template <size_t N>
const LevelRow* ByCode(const LevelRow (&table)[N], int code) {
    for (const LevelRow& r : table)
        if (r.code == code)
            return &r;
    return nullptr;
}
template <size_t N>
const LevelRow* ByName(const LevelRow (&table)[N], const std::string& name) {
    for (const LevelRow& r : table)
        if (name == r.name)
            return &r;
    return nullptr;
}

class DeviceLimitsRun : public ::testing::Test {
protected:
    static std::string suite_;
    static std::string program_;

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vc-device-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suite_ = std::string(pattern) + "/";
        program_ = suite_ + "program/";
        ASSERT_EQ(
            MakeProgramFolder(program_, {"venc", "vcdimage", "dvdimage", "app.ini", "dsp_data.dll",
                                         "Languages", "libbrandkit.so", "fonts"}),
            "");
        for (const char* spec : {"1280x720:r=30", "1920x1080:r=50", "4096x2160:r=25"}) {
            const std::string name = std::string(spec).substr(0, std::string(spec).find(':'));
            ProgramRun ff =
                RunProgram("/usr/bin/ffmpeg",
                           {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            std::string("testsrc=s=") + spec + ":d=0.5", "-f", "lavfi", "-i",
                            "sine=f=440:r=48000:d=0.5", "-c:v", "libx264", "-preset", "ultrafast",
                            "-c:a", "aac", suite_ + name + ".mkv"},
                           {suite_ + "ffmpeg.log"});
            ASSERT_EQ(ff.exitCode, 0) << ff.output;
        }
    }
    static void TearDownTestSuite() { platform::RemoveTree(suite_); }

    void SetUp() override {
        char pattern[] = "/tmp/vc-device-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = std::string(pattern) + "/";
        ASSERT_EQ(mkdir((tmp_ + "runtime").c_str(), 0700), 0);
    }
    void TearDown() override { platform::RemoveTree(tmp_); }

    std::string Convert(const std::string& profile, const std::string& source,
                        const std::string& out) {
        ProgramRun r =
            RunProgram(program_ + "videoconverter-cli", {"-o", out, "-p", profile, source},
                       {tmp_ + "cli.log",
                        {"VC_RUNTIME_DIR=" + tmp_ + "runtime", "HOME=" + tmp_,
                         "XDG_CONFIG_HOME=" + tmp_ + "config"}});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::vector<std::string> made = ListFolder(out);
        EXPECT_EQ(made.size(), 1u) << r.output;
        return made.empty() ? "" : out + "/" + made[0];
    }

    // What came out is inside the device: frame, shape, rate, level and bit rate.
    void ExpectInside(const DeviceLimits& d, const std::string& out, double aspect) {
        ProgramRun probe = RunProgram(
            "/usr/bin/ffprobe",
            {"-v", "error", "-select_streams", "v:0", "-show_entries",
             "stream=codec_name,width,height,sample_aspect_ratio,r_frame_rate,profile,level,"
             "nb_read_packets:format=duration",
             "-count_packets", "-of", "default=nw=1", out},
            {tmp_ + "probe.log"});
        const int w = std::atoi(Field(probe.output, "width").c_str());
        const int h = std::atoi(Field(probe.output, "height").c_str());
        ASSERT_GT(h, 0) << probe.output;
        EXPECT_LE(w, d.maxWidth);
        EXPECT_LE(h, d.maxHeight);
        EXPECT_EQ(w % 2 + h % 2, 0) << w << "x" << h;
        const double sar = Ratio(Field(probe.output, "sample_aspect_ratio"));
        EXPECT_NEAR(w * (sar > 0 ? sar : 1) / h / aspect, 1, 0.01) << w << "x" << h;
        const double fps = Ratio(Field(probe.output, "r_frame_rate"));
        EXPECT_LE(fps, d.maxFps * 1.001);

        // the level stated: at most the device's, and one the stream meets
        const std::string codec = Field(probe.output, "codec_name");
        const std::string profile = Field(probe.output, "profile");
        const int code = std::atoi(Field(probe.output, "level").c_str());
        const LevelRow* stated = nullptr;
        const LevelRow* device = nullptr;
        if (codec == "h264") {
            stated = ByCode(kH264, code);
            device = ByName(kH264, d.level);
        } else if (codec == "hevc") {
            stated = ByCode(kHevc, code);
            device = ByName(kHevc, d.level);
        } else if (codec == "mpeg4") {
            const bool advanced = profile.find("Advanced Simple") != std::string::npos;
            EXPECT_EQ(advanced, std::string(d.codecProfile) == "MPEG-4 ASP") << profile;
            stated = advanced ? ByCode(kAdvanced, code) : ByCode(kSimple, code);
            device = advanced ? ByName(kAdvanced, d.level) : ByName(kSimple, d.level);
        }
        if (*d.level) {
            ASSERT_NE(stated, nullptr) << codec << " " << profile << " level " << code;
            ASSERT_NE(device, nullptr) << d.level;
            EXPECT_LE(stated->rank, device->rank) << "level " << stated->name;
            const long mbs =
                codec == "hevc" ? long(w) * h / 256 : long((w + 15) / 16) * ((h + 15) / 16);
            EXPECT_LE(mbs, stated->frameMbs) << "level " << stated->name;
            EXPECT_LE(mbs * fps, stated->mbPerSecond * 1.001) << "level " << stated->name;
        }

        // the video bit rate: every packet's bytes over the stream's length
        ProgramRun packets = RunProgram("/usr/bin/ffprobe",
                                        {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "packet=size", "-of", "csv=p=0", out},
                                        {tmp_ + "packets.log"});
        long bytes = 0, count = 0;
        for (size_t at = 0; at < packets.output.size();) {
            size_t end = packets.output.find('\n', at);
            if (end == std::string::npos)
                end = packets.output.size();
            bytes += std::atol(packets.output.substr(at, end - at).c_str());
            count += end > at;
            at = end + 1;
        }
        ASSERT_GT(count, 0);
        const double kbit = bytes * 8 / 1000.0 / (count / fps);
        // half a second is mostly its first key picture, which the decoder's buffer
        // takes ahead of the rate: 5 % over the ceiling is that picture, not the rate
        EXPECT_LE(kbit, d.maxKbit * 1.05) << bytes << " bytes in " << count << " frames";
    }

    std::string tmp_;
};

std::string DeviceLimitsRun::suite_;
std::string DeviceLimitsRun::program_;

TEST_F(DeviceLimitsRun, EveryDeviceProfileStaysInsideItsDevice) {
    int n = 0;
    for (const char* source : {"1280x720", "1920x1080"}) {
        for (const DeviceLimits& d : AllDeviceLimits()) {
            // 1080p through the devices that show more than 480 lines and one of each kind
            // of the smaller ones (H.264, MPEG-4 Simple and Advanced Simple, WMV): time
            const std::string name = d.shortName;
            if (std::string(source) == "1920x1080" && d.maxHeight <= 576 && name != "apple-ipod" &&
                name != "motorola-razr" && name != "archos-605" && name != "microsoft-winmobile")
                continue;
            SCOPED_TRACE(std::string(source) + " -> " + d.shortName);
            const std::string out =
                Convert(d.shortName, suite_ + source + ".mkv", tmp_ + "out" + std::to_string(++n));
            ASSERT_FALSE(out.empty());
            ExpectInside(d, out, 16.0 / 9);
        }
    }
}

// A 4096x2160 source through every device whose frame is 1080 lines or more: today's phone
// profiles are among them (they wrote the source's frame at a 1080p level before they had
// their device's limits).
TEST_F(DeviceLimitsRun, CinemaFourKShrinksIntoEveryHdDevice) {
    for (const char* name : {"generic-phone-h264", "generic-phone-hevc"})
        EXPECT_NE(DeviceLimitsFor(name), nullptr) << name;
    int n = 0;
    for (const DeviceLimits& d : AllDeviceLimits()) {
        if (d.maxHeight < 1080)
            continue;
        SCOPED_TRACE(std::string("4096x2160 -> ") + d.shortName);
        const std::string out =
            Convert(d.shortName, suite_ + "4096x2160.mkv", tmp_ + "out" + std::to_string(++n));
        ASSERT_FALSE(out.empty());
        ExpectInside(d, out, 4096.0 / 2160);
    }
}

// A custom size above the device's frame is made smaller, and the result says so: on the
// command line's result line and in its --json result; a size that fits, or "Original", is
// taken as it is and says nothing.
TEST_F(DeviceLimitsRun, CustomSizeMadeSmallerIsSaid) {
    const struct {
        const char* size;  // "" for the profile's default, "Original"
        bool said;
    } cases[] = {{"1280x720", true}, {"320x180", false}, {"", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.size ? c.size : "Original");
        const std::string out = tmp_ + "size" + std::to_string(++n);
        std::vector<std::string> args = {"-o", out, "-p", "apple-ipod"};
        if (*c.size)
            args.insert(args.end(), {"--size", c.size});
        args.push_back(suite_ + "1280x720.mkv");
        const std::vector<std::string> env = {"VC_RUNTIME_DIR=" + tmp_ + "runtime", "HOME=" + tmp_,
                                              "XDG_CONFIG_HOME=" + tmp_ + "config"};
        ProgramRun plain =
            RunProgram(program_ + "videoconverter-cli", args, {tmp_ + "cli.log", env});
        ASSERT_EQ(plain.exitCode, 0) << plain.output;
        EXPECT_EQ(plain.output.find("size made smaller to fit the device") != std::string::npos,
                  c.said)
            << plain.output;
        args[1] = out + "-json";
        args.insert(args.begin(), "--json");
        ProgramRun json =
            RunProgram(program_ + "videoconverter-cli", args, {tmp_ + "json.log", env});
        ASSERT_EQ(json.exitCode, 0) << json.output;
        EXPECT_NE(json.output.find(std::string("\"size_reduced\":") + (c.said ? "true" : "false")),
                  std::string::npos)
            << json.output;
        const std::string made = out + "/" + ListFolder(out).at(0);
        ProgramRun probe = RunProgram("/usr/bin/ffprobe",
                                      {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "stream=width,height", "-of", "default=nw=1", made},
                                      {tmp_ + "probe.log"});
        EXPECT_LE(std::atoi(Field(probe.output, "width").c_str()), 320) << probe.output;
    }
}

}  // namespace
