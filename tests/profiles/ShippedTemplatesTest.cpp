// End to end: every template of the shipped database, filled for the profile's first
// choices, converts a short clip with the real encoder, and the disc templates give the
// streams the authoring tools take (checked with ffprobe).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "../app/TestFolder.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "profiles/ProfileDatabase.h"

namespace fs = std::filesystem;

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

constexpr int kSourceWidth = 320, kSourceHeight = 240;
constexpr double kSourceRate = 25;

// Fills a template the way the program does for choices at their defaults (every index 0,
// letter box on, volume step 8) and the given TV type / codec index, for a 320x240 25 fps
// MPEG source.
std::string FillTemplate(const CProfile& p, const std::string& tmpl) {
    std::string cmd = tmpl;
    cmd = ReplaceAll(cmd, "__video_codec__", Lower(p.video_codec.At(0)));
    cmd = ReplaceAll(cmd, "__video_bitrate__", std::to_string(p.video_bitrate.At(0)));
    cmd = ReplaceAll(cmd, "__audio_bitrate__", std::to_string(p.audio_bitrate.At(0)));
    cmd = ReplaceAll(cmd, "__vqscale__", std::to_string(p.video_qscale.At(0)));
    cmd = ReplaceAll(cmd, "__audio_codec__", Lower(p.audio_codec.At(0)));
    cmd = ReplaceAll(cmd, "__audio_sample__", p.audio_sample.At(0).substr(0, 5));
    cmd = ReplaceAll(cmd, "__volume__", "0");
    cmd = ReplaceAll(cmd, ":aspect=__video_aspect__", "");  // entry 0 is "Auto"
    double fps = std::atof(p.video_frame.At(0).c_str());
    if (fps < 0.1)
        fps = kSourceRate;
    char frame[32];
    if (std::fabs(fps - 29.97) <= 0.001)
        std::snprintf(frame, sizeof frame, " 30000/1001");
    else if (std::fabs(fps - 23.976) <= 0.001)
        std::snprintf(frame, sizeof frame, " 24000/1001");
    else
        std::snprintf(frame, sizeof frame, " %f", fps);
    cmd = ReplaceAll(cmd, "__video_frame__", frame);
    int w = p.video_width.At(0), h = p.video_height.At(0);
    std::string size;
    if ((w == 0 || h == 0) && !p.IsDisc())
        size = std::to_string(kSourceWidth) + ":" + std::to_string(kSourceHeight);
    else if (double(w) / h <= double(kSourceWidth) / kSourceHeight)
        size = std::to_string(w) + ":-3,expand=" + std::to_string(w) + ":" + std::to_string(h);
    else
        size = "-3:" + std::to_string(h) + ",expand=" + std::to_string(w) + ":" + std::to_string(h);
    cmd = ReplaceAll(cmd, "__video_size__", size);
    cmd = ReplaceAll(cmd, "__output_format__", " -of mpeg");  // the source is an .mpg
    return cmd;
}

std::string Probe(const std::string& file, const char* stream, const char* entries) {
    std::string cmd = std::string("ffprobe -v error -select_streams ") + stream +
                      " -show_entries stream=" + entries + " -of csv=p=0 '" + file + "'";
    std::string out;
    if (FILE* f = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f))
            out += buf;
        ::pclose(f);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ','))
        out.pop_back();
    return out;
}

class ShippedTemplatesTest : public ::testing::Test {
protected:
    static TestFolder* tmp;
    static std::string source;
    static CProfileTable table;

    static void SetUpTestSuite() {
        tmp = new TestFolder;
        std::vector<std::string> names;
        std::string error;
        ASSERT_TRUE(LoadProfileDatabase(VC_TEST_PROGRAM_DIR, tmp->Path(), table, names, &error));
        source = tmp->Path() + "source.mpg";
        std::string cmd =
            "ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=2 "
            "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
            "-c:v mpeg2video -c:a mp2 -y '" +
            source + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite() { delete tmp; }

    // Converts the source with one template; returns the output path ("" on failure).
    std::string Convert(const CProfile& p, const std::string& tmpl, const std::string& name) {
        std::string ext = p.Extension().empty() ? ".mpg" : p.Extension();
        std::string out = tmp->Path() + name + ext;
        std::string args = platform::QuoteArgument(source) + " " + FillTemplate(p, tmpl) + " -o " +
                           platform::QuoteArgument(out);
        platform::ChildProcess child;
        const std::string log = tmp->Path() + name + ".log";
        EXPECT_TRUE(child.Start(std::string(VC_TEST_PROGRAM_DIR) + "venc", args, log));
        EXPECT_TRUE(child.Wait(120000));
        EXPECT_EQ(child.ExitCode(), 0) << p.ShortName() << ": " << args << "\n"
                                       << TestFolder::Read(log);
        return child.ExitCode() == 0 && fs::exists(out) && fs::file_size(out) > 0 ? out : "";
    }
};
TestFolder* ShippedTemplatesTest::tmp = nullptr;
std::string ShippedTemplatesTest::source;
CProfileTable ShippedTemplatesTest::table;

TEST_F(ShippedTemplatesTest, EveryTemplateConverts) {
    for (int i = 0; i < table.Count(); ++i) {
        const CProfile& p = table.profiles[i];
        EXPECT_NE(Convert(p, p.command1, "p" + std::to_string(i) + "a"), "") << p.ShortName();
        if (p.command2[0]) {
            EXPECT_NE(Convert(p, p.command2, "p" + std::to_string(i) + "b"), "") << p.ShortName();
        }
    }
}

TEST_F(ShippedTemplatesTest, DiscStreams) {
    struct Expect {
        const char* shortName;
        const char* video[2];  // codec,width,height,rate for NTSC and PAL
        const char* audio;
    } cases[] = {
        {"disc-vcdimg", {"mpeg1video,352,240,30000/1001", "mpeg1video,352,288,25/1"}, "mp2,44100"},
        {"disc-svcdimg", {"mpeg2video,480,480,30000/1001", "mpeg2video,480,576,25/1"}, "mp2,44100"},
        {"disc-dvdimg", {"mpeg2video,720,480,30000/1001", "mpeg2video,720,576,25/1"}, "ac3,48000"},
    };
    for (const auto& c : cases) {
        const CProfile* p = nullptr;
        for (const auto& q : table.profiles)
            if (q.ShortName() == c.shortName)
                p = &q;
        ASSERT_NE(p, nullptr) << c.shortName;
        for (int tv = 0; tv < 2; ++tv) {
            std::string out = Convert(*p, tv == 0 ? p->command1 : p->command2,
                                      std::string(c.shortName) + "-tv" + std::to_string(tv));
            ASSERT_NE(out, "");
            EXPECT_EQ(Probe(out, "v:0", "codec_name,width,height,r_frame_rate"), c.video[tv])
                << c.shortName << " TV type " << tv;
            EXPECT_EQ(Probe(out, "a:0", "codec_name,sample_rate"), c.audio) << c.shortName;
        }
    }
}

}  // namespace
