// Every shipped template, filled for every entry of every option list, is read by venc's own
// option parser without an unknown option or a malformed value; so are the join options.
#include <gtest/gtest.h>

#include <functional>

#include "../app/TestFolder.h"
#include "VencOptions.h"
#include "engine/CommandBuilder.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"
#include "platform/CommandLine.h"
#include "profiles/ProfileDatabase.h"

namespace {

// A source of that picture and extension.
struct Source {
    int width = 320;
    int height = 240;
    double frameRate = 25;
    std::string extension = ".mpg";
};

CSourceItem ItemOf(const Source& src) {
    CSourceItem item;
    item.path = "/videos/a clip" + src.extension;
    item.width = src.width;
    item.height = src.height;
    item.frameRate = src.frameRate;
    item.duration = 120;
    item.trimStart = 10000;
    item.trimEnd = 70000;
    item.audioTrack = 1;
    return item;
}

// The whole argument string the command builder writes for one choice record of the profile
// (volume step 8: 0 dB unless given), for a trimmed source with its sound track chosen.
std::string Filled(const CProfile& p, const CProfileChoice& k, const Source& src,
                   int volumeStep = 8) {
    JobRecord job;
    job.profile = &p;
    job.choice = k;
    job.hasChoice = true;
    job.volume = volumeStep;
    const CSourceItem item = ItemOf(src);
    return command_builder::ConvertArgs(item, p, k, job, FirstSource{}, item.path,
                                        "/out/a clip.out");
}

// The options a join of converted parts is run with: the profile's join options, the AVI
// ones by codec, or the "original" profile's template with the parts' container.
std::string JoinOptions(const CProfile& p, const CProfileChoice& k, const Source& src) {
    if (p.IsOriginal()) {
        const CSourceItem item = ItemOf(src);
        const FirstSource first{item.path, item.width, item.height, ""};
        return engine_text::ReplaceAll(
            p.command1, "__output_format__",
            " " + CConverterEngine::OutputFormatOption(
                      command_builder::OutputExtension(&p, &item, true, first)));
    }
    if (p.IsAvi())
        return k.video_codec == 0 ? "-oac copy -ovc copy -idx -noodml -ffourcc DX50"
                                  : "-oac copy -ovc copy -idx -noodml -ffourcc XVID";
    return p.joincmd;
}

bool Parse(const std::string& args, std::string* error, VencOptions* out = nullptr) {
    VencOptions o;
    bool ok = ParseVencOptions(platform::SplitCommandLine(args), o, error);
    if (out)
        *out = o;
    return ok;
}

// A bare template between the options the command builder puts around one.
std::string Around(const std::string& filled) {
    return " -sfm Block_Name \"/videos/a clip.mpg\" -ss 10 -endpos 60 " + filled +
           " -aid 1 -o \"/out/a clip.out\"";
}

class TemplateParseTest : public ::testing::Test {
protected:
    TestFolder run;
    CProfileTable table;
    void SetUp() override {
        std::vector<std::string> names;
        std::string error;
        ASSERT_TRUE(LoadProfileDatabase(VC_TEST_PROGRAM_DIR, run.Path(), table, names, &error))
            << error;
        ASSERT_GE(table.Count(), 48);
    }
};

TEST_F(TemplateParseTest, ParserRejectsWhatItDoesNotKnow) {
    std::string error;
    EXPECT_FALSE(Parse("-oac lavc -bogus 1 -o x", &error));
    EXPECT_FALSE(Parse("-lavcopts vcodec=mpeg4:notasuboption=1 -o x", &error));
    EXPECT_TRUE(Parse(Around("-oac copy -ovc copy"), &error)) << error;
}

TEST_F(TemplateParseTest, EveryEntryOfEveryListGivesOptionsTheEncoderKnows) {
    // A 4:3 source and a wide one, so that both letter-box forms of the size rule occur. (The
    // "original" profile keeps the source's container: its extensions are those the output
    // format table knows; any other gives "-of xxxx", which the encoder refuses by design.)
    const Source sources[] = {{320, 240, 25, ".mpg"}, {1280, 536, 23.976, ".avi"}};
    using Field = int CProfileChoice::*;
    for (int i = 0; i < table.Count(); ++i) {
        const CProfile& p = table.profiles[i];
        // One list at a time runs through all its entries, the others stay at their defaults.
        const std::pair<Field, int> lists[] = {
            {&CProfileChoice::video_codec, p.video_codec.Count()},
            {&CProfileChoice::video_quality, p.video_quality.Count()},
            {&CProfileChoice::video_size, p.video_size.Count()},
            {&CProfileChoice::video_frame, p.video_frame.Count()},
            {&CProfileChoice::video_aspect, p.video_aspect.Count()},
            {&CProfileChoice::video_tvtype, p.video_tvtype.Count()},
            {&CProfileChoice::audio_quality, p.audio_quality.Count()},
            {&CProfileChoice::audio_codec, p.audio_codec.Count()},
            {&CProfileChoice::audio_sample, p.audio_sample.Count()},
        };
        for (const Source& src : sources) {
            for (const auto& [field, count] : lists) {
                for (int entry = 0; entry < std::max(count, 1); ++entry) {
                    for (int letterbox : {1, 0}) {
                        CProfileChoice k;
                        k.*field = entry;
                        k.video_letterbox = letterbox;
                        k.custom_width = 400;
                        k.custom_height = 300;
                        const std::string filled = Filled(p, k, src, 3);
                        EXPECT_EQ(filled.find("__"), std::string::npos)
                            << p.ShortName() << ": a placeholder is left: " << filled;
                        std::string error;
                        EXPECT_TRUE(Parse(filled, &error))
                            << p.ShortName() << ": " << error << "\n  " << filled;
                    }
                }
            }
            // Join: the options, the output and the parts.
            for (int codec = 0; codec < std::max(p.video_codec.Count(), 1); ++codec) {
                CProfileChoice k;
                k.video_codec = codec;
                const std::string join = JoinOptions(p, k, src);
                EXPECT_FALSE(join.empty()) << p.ShortName();
                std::string error;
                VencOptions o;
                EXPECT_TRUE(Parse(" -sfm Block " + join + " -o \"/out/j\" \"/w/001\" \"/w/002\"",
                                  &error, &o))
                    << p.ShortName() << " join: " << error << "\n  " << join;
                EXPECT_EQ(o.inputs.size(), 2u) << p.ShortName() << " join: " << join;
            }
        }
    }
}

// What the selectors offer is what the encoder is told: each quality step's bit rate (or
// quantiser), each audio step, sample rate, size and frame rate of a profile arrives in the
// parsed options. A template that writes a fixed value where the user has a choice fails here.
TEST_F(TemplateParseTest, EveryChoiceReachesTheEncoder) {
    const Source src{320, 240, 25, ".mpg"};
    for (int i = 0; i < table.Count(); ++i) {
        const CProfile& p = table.profiles[i];
        if (p.IsOriginal())
            continue;  // stream copy: nothing to choose
        const std::string n = p.ShortName();
        auto parsed = [&](const CProfileChoice& k) {
            VencOptions o;
            std::string error;
            EXPECT_TRUE(Parse(Filled(p, k, src), &error, &o)) << n << error;
            return o;
        };
        for (int q = 0; q < p.video_quality.Count() && !p.flag_onlyaudio; ++q) {
            CProfileChoice k;
            k.video_quality = q;
            const VencOptions o = parsed(k);
            // Constant-quality steps: the crf of the step, and its ceiling where the encoder
            // keeps one (AV1 in crf mode has none; its list is the expected rate).
            const VencX264Options* h26x = o.videoMode == VencVideoMode::X265   ? &o.x265
                                          : o.videoMode == VencVideoMode::X264 ? &o.x264
                                                                               : nullptr;
            const double crf = h26x                                ? h26x->crf
                               : o.videoMode == VencVideoMode::Av1 ? o.av1.crf
                               : o.videoMode == VencVideoMode::Vp9 ? o.vp9.crf
                                                                   : -1;
            if (crf >= 0) {
                EXPECT_EQ(crf, p.video_qscale.At(q)) << n << " quality " << q;
                const int ceiling = h26x                                ? h26x->vbvMaxrate
                                    : o.videoMode == VencVideoMode::Vp9 ? o.vp9.bitrate
                                                                        : -1;
                if (o.videoMode != VencVideoMode::Av1)
                    EXPECT_EQ(ceiling, p.video_bitrate.At(q)) << n << " quality " << q;
                continue;
            }
            const int rate = o.videoMode == VencVideoMode::X264   ? o.x264.bitrate
                             : o.videoMode == VencVideoMode::Xvid ? o.xvid.bitrate
                                                                  : o.lavc.vbitrate;
            if (o.lavc.vqscale > 0)
                EXPECT_EQ(o.lavc.vqscale, p.video_qscale.At(q)) << n << " quality " << q;
            else
                EXPECT_EQ(rate, p.video_bitrate.At(q)) << n << " quality " << q;
        }
        for (int a = 0; a < p.audio_quality.Count(); ++a) {
            CProfileChoice k;
            k.audio_quality = a;
            const VencOptions o = parsed(k);
            const int rate =
                o.audioMode == VencAudioMode::Mp3Lame ? o.lame.bitrate : o.lavc.abitrate;
            EXPECT_EQ(rate, p.audio_bitrate.At(a)) << n << " audio quality " << a;
        }
        for (int s = 0; s < p.audio_sample.Count(); ++s) {
            CProfileChoice k;
            k.audio_sample = s;
            EXPECT_EQ(parsed(k).sampleRate, std::atoi(p.audio_sample.At(s).c_str()))
                << n << " sample rate " << s;
        }
        if (p.flag_onlyaudio) {
            EXPECT_TRUE(parsed(CProfileChoice()).noVideo) << n;
            continue;
        }
        // Sizes and rates: per TV type for disc profiles, per entry for the others.
        const int sizes = p.IsDisc() ? p.video_tvtype.Count() : p.video_size.Count();
        for (int e = 0; e < sizes; ++e) {
            CProfileChoice k;
            k.video_letterbox = 0;
            (p.IsDisc() ? k.video_tvtype : k.video_size) = e;
            const int w = p.video_width.At(e), h = p.video_height.At(e);
            if (w <= 1 || h <= 1)
                continue;  // Original and Custom...: the size rule's own business
            const VencOptions o = parsed(k);
            EXPECT_EQ(o.vf.scaleWidth, w) << n << " size " << e;
            EXPECT_EQ(o.vf.scaleHeight, h) << n << " size " << e;
        }
        const int frames = p.IsDisc() ? p.video_tvtype.Count() : p.video_frame.Count();
        for (int e = 0; e < frames; ++e) {
            CProfileChoice k;
            (p.IsDisc() ? k.video_tvtype : k.video_frame) = e;
            const double fps = std::atof(p.video_frame.At(e).c_str());
            const VencOptions o = parsed(k);
            EXPECT_NEAR(o.ofps.Value(), fps < 0.1 ? src.frameRate : fps, 0.01)
                << n << " frame rate " << e;
        }
    }
}

}  // namespace
