// End to end: every shipped profile converts one short clip through the engine (the batch of
// the command-line front end, which builds the encoder's command from the profile and runs the
// real encoder and disc tools) at its default choices and at its highest and lowest quality
// (with other list entries as well), and each output is what the profile promises: container,
// video codec with the profile and level the template asks for, picture size, frame rate,
// audio codec and sample rate, read back with ffprobe; HEVC in MP4/MOV is tagged hvc1 and a
// faststart template has its index before the media data. A 2160p choice converts a 3840x2160
// source, so the encoders meet a real 4K picture (0.4 s of it, to keep the sweep short).
// Image profiles build their image (the VCD/SVCD stream is ripped back out of the BIN/CUE);
// the streams of the disc file profiles are taken by the disc tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "../app/TestFolder.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "disc/VcdXmlWriter.h"
#include "engine/CommandBuilder.h"
#include "engine/EngineText.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "profiles/DeviceLimits.h"
#include "profiles/ProfileDatabase.h"

namespace fs = std::filesystem;

namespace {

struct Source {
    int width, height;
    double frameRate;
    std::string extension;
};

// The clip: 1 s of 320x240 at 25 fps, 48 kHz stereo, MPEG-2 with MP2 in a program stream.
const Source kSource{320, 240, 25, ".mpg"};
const Source k4kSource{3840, 2160, 25, ".mpg"};

// The clip's picture and sound, MPEG-2 and MP2: a test picture at 25 fps, a 48 kHz stereo tone.
Clip SourceClip(double seconds, const std::string& size) {
    Clip clip;
    clip.seconds = seconds;
    clip.size = size;
    clip.sampleRate = 48000;
    clip.channels = 2;
    clip.vcodec = "mpeg2video";
    clip.acodec = "mp2";
    return clip;
}

// The output's extension as the command builder gives it for the clip.
std::string OutputExtension(const CProfile& p) {
    CSourceItem item;
    item.path = "source" + kSource.extension;
    return command_builder::OutputExtension(&p, &item, false, FirstSource{});
}

CProfileTable& Table() {
    static CProfileTable table;
    static bool loaded = [] {
        TestFolder run;
        std::vector<std::string> names;
        std::string error;
        return LoadProfileDatabase(VC_TEST_PROGRAM_DIR, run.Path(), table, names, &error);
    }();
    (void)loaded;
    return table;
}

std::vector<std::string> ShortNames() {
    std::vector<std::string> names;
    for (int i = 0; i < Table().Count(); ++i)
        names.push_back(Table().profiles[i].ShortName());
    return names;
}

struct Probed {
    std::string format, brand;
    bool hasVideo = false, hasAudio = false;
    std::string videoCodec, audioCodec;
    std::string videoProfile, videoTag;
    int videoLevel = 0;
    int width = 0, height = 0, sampleRate = 0;
    double frameRate = 0;
};

// ffprobe's flat output, one "key=value" a line (written to log on the way).
Probed Probe(const std::string& file, const std::string& log) {
    const std::string text =
        RunProgram("/usr/bin/ffprobe",
                   {"-v", "error", "-show_entries",
                    "format=format_name:format_tags=major_brand:stream=codec_type,codec_name,"
                    "profile,level,codec_tag_string,width,height,r_frame_rate,sample_rate",
                    "-of", "flat", file},
                   {log})
            .output;
    std::map<std::string, std::string> kv;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            std::string v = line.substr(eq + 1);
            if (v.size() >= 2 && v.front() == '"')
                v = v.substr(1, v.size() - 2);
            kv[line.substr(0, eq)] = v;
        }
        at = end + 1;
    }
    Probed p;
    p.format = kv["format.format_name"];
    p.brand = kv["format.tags.major_brand"];
    for (int s = 0; kv.count("streams.stream." + std::to_string(s) + ".codec_type"); ++s) {
        const std::string k = "streams.stream." + std::to_string(s) + ".";
        if (kv[k + "codec_type"] == "video" && !p.hasVideo) {
            p.hasVideo = true;
            p.videoCodec = kv[k + "codec_name"];
            p.videoProfile = kv[k + "profile"];
            p.videoLevel = std::atoi(kv[k + "level"].c_str());
            p.videoTag = kv[k + "codec_tag_string"];
            p.width = std::atoi(kv[k + "width"].c_str());
            p.height = std::atoi(kv[k + "height"].c_str());
            const std::string r = kv[k + "r_frame_rate"];
            const double num = std::atof(r.c_str());
            const double den =
                r.find('/') == std::string::npos ? 1 : std::atof(r.c_str() + r.find('/') + 1);
            p.frameRate = den > 0 ? num / den : 0;
        } else if (kv[k + "codec_type"] == "audio" && !p.hasAudio) {
            p.hasAudio = true;
            p.audioCodec = kv[k + "codec_name"];
            p.sampleRate = std::atoi(kv[k + "sample_rate"].c_str());
        }
    }
    return p;
}

// What ffprobe calls the codec a list entry names; "" for no stream.
std::string VideoCodecOf(const std::string& entry) {
    static const std::map<std::string, std::string> names = {
        {"Original", "mpeg2video"},
        {"None", ""},
        {"MPEG-4", "mpeg4"},
        {"XviD", "mpeg4"},
        {"MPEG4", "mpeg4"},
        {"H.264", "h264"},
        {"H264", "h264"},
        {"MPEG-1", "mpeg1video"},
        {"MPEG-2", "mpeg2video"},
        {"wmv8", "wmv2"},
        {"wmv1", "wmv1"},
        {"msmpeg4", "msmpeg4v3"},
        {"FLV", "flv1"},
        {"H263", "h263"},
        {"VP8", "vp8"},
        {"H.265", "hevc"},
        {"AV1", "av1"},
        {"VP9", "vp9"},
    };
    auto it = names.find(entry);
    return it == names.end() ? "(unknown entry " + entry + ")" : it->second;
}

std::string AudioCodecOf(const std::string& entry) {
    static const std::map<std::string, std::string> names = {
        {"Original", "mp2"}, {"AAC", "aac"},     {"MP3", "mp3"},       {"MP2", "mp2"},
        {"AC3", "ac3"},      {"WMAv2", "wmav2"}, {"Vorbis", "vorbis"}, {"Opus", "opus"},
    };
    auto it = names.find(entry);
    return it == names.end() ? "(unknown entry " + entry + ")" : it->second;
}

// The container an extension promises, checked on ffprobe's format name, the MP4 family's
// major brand and, for Matroska, the document type in the file's header.
void ExpectContainer(const std::string& file, const std::string& ext, const Probed& got,
                     const std::string& what) {
    auto has = [&](const char* s) { return got.format.find(s) != std::string::npos; };
    const std::string head = TestFolder::Read(file).substr(0, 64);
    if (ext == ".avi") {
        EXPECT_EQ(got.format, "avi") << what;
    } else if (ext == ".mpg" || ext == ".vob") {
        EXPECT_EQ(got.format, "mpeg") << what;
    } else if (ext == ".wmv" || ext == ".asf") {
        EXPECT_EQ(got.format, "asf") << what;
    } else if (ext == ".flv") {
        EXPECT_EQ(got.format, "flv") << what;
    } else if (ext == ".mp3") {
        EXPECT_EQ(got.format, "mp3") << what;
    } else if (ext == ".mkv") {
        EXPECT_TRUE(has("matroska")) << what << ": " << got.format;
        EXPECT_EQ(head.find("webm"), std::string::npos) << what;
    } else if (ext == ".webm") {
        EXPECT_TRUE(has("webm")) << what << ": " << got.format;
        EXPECT_NE(head.find("webm"), std::string::npos) << what;
    } else if (ext == ".mov") {
        EXPECT_TRUE(has("mov")) << what;
        EXPECT_EQ(got.brand, "qt  ") << what;
    } else if (ext == ".3gp" || ext == ".3g2") {
        EXPECT_TRUE(has("3gp")) << what;
        EXPECT_EQ(got.brand.substr(0, 3), ext.substr(1, 3)) << what << ": brand " << got.brand;
    } else if (ext == ".mp4" || ext == ".m4v" || ext == ".m4a") {
        EXPECT_TRUE(has("mp4")) << what;
        EXPECT_NE(got.brand, "qt  ") << what;
        EXPECT_NE(got.brand.substr(0, 2), "3g") << what << ": brand " << got.brand;
    } else {
        ADD_FAILURE() << what << ": no container check for " << ext;
    }
}

// The value of `key=` inside the template's option list `list` ("" when absent).
std::string TemplateSetting(const std::string& command, const std::string& list,
                            const std::string& key) {
    const size_t at = command.find(list + " ");
    if (at == std::string::npos)
        return "";
    const size_t begin = at + list.size() + 1;
    const std::string value = command.substr(begin, command.find(' ', begin) - begin);
    const std::string wanted = key + "=";
    for (size_t i = 0; i < value.size();) {
        const size_t end = std::min(value.find(':', i), value.size());
        if (value.compare(i, wanted.size(), wanted) == 0)
            return value.substr(i + wanted.size(), end - i - wanted.size());
        i = end + 1;
    }
    return "";
}

// The top-level boxes of an ISO/QuickTime file, in file order.
std::vector<std::string> TopLevelBoxes(const std::string& file) {
    std::vector<std::string> boxes;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return boxes;
    unsigned char h[16];
    while (std::fread(h, 1, 8, f) == 8) {
        uint64_t size = (uint64_t(h[0]) << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
        boxes.emplace_back(reinterpret_cast<char*>(h + 4), 4);
        uint64_t head = 8;
        if (size == 1) {
            if (std::fread(h + 8, 1, 8, f) != 8)
                break;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | h[i];
            head = 16;
        }
        if (size < head || fseeko(f, off_t(size - head), SEEK_CUR) != 0)
            break;
    }
    std::fclose(f);
    return boxes;
}

// The codec profile and level a template asks for, as ffprobe reports them.
void ExpectProfileLevelAndTag(const CProfile& p, const std::string& ext, const Probed& got,
                              const std::string& what) {
    const std::string cmd = p.command1;
    for (const char* list : {"-x264encopts", "-x265encopts"}) {
        const bool hevc = std::string(list) == "-x265encopts";
        const std::string profile = TemplateSetting(cmd, list, "profile");
        if (!profile.empty()) {
            std::string name = profile;
            name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
            // x264's baseline is the constrained one
            EXPECT_NE(got.videoProfile.find(name), std::string::npos)
                << what << ": profile " << got.videoProfile << ", asked " << profile;
        }
        const std::string level = TemplateSetting(cmd, list, "level");
        if (!level.empty()) {
            // H.264 counts tenths of a level, HEVC thirtieths
            EXPECT_EQ(got.videoLevel, int(std::lround(std::atof(level.c_str()) * (hevc ? 30 : 10))))
                << what << ": level " << got.videoLevel << ", asked " << level;
        }
    }
    if (cmd.find("-ovc vp9") != std::string::npos) {
        EXPECT_EQ(got.videoProfile, "Profile 0") << what;  // 8-bit 4:2:0
    }
    if (cmd.find("-ovc av1") != std::string::npos) {
        EXPECT_EQ(got.videoProfile, "Main") << what;
    }
    const bool iso = ext == ".mp4" || ext == ".mov" || ext == ".m4v";
    if (iso && got.videoCodec == "hevc") {
        EXPECT_EQ(got.videoTag, "hvc1") << what;
    }
    if (iso && got.videoCodec == "av1") {
        EXPECT_EQ(got.videoTag, "av01") << what;
    }
}

enum class Variant { Default, Highest, Lowest };

int IndexOfBest(const NumberList<16>& rates, int count, bool highest) {
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (highest ? rates.At(i) > rates.At(best) : rates.At(i) < rates.At(best))
            best = i;
    return best;
}
int IndexOfBest(const NumberList<32>& rates, int count, bool highest) {
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (highest ? rates.At(i) > rates.At(best) : rates.At(i) < rates.At(best))
            best = i;
    return best;
}

// Default: every index 0 (what a new user gets). Highest: the top video and audio quality
// with the last entry of every other list (the largest sizes come last, and the PAL form of a
// disc profile). Lowest: the bottom qualities, the first real size, the second frame rate and
// aspect, the last sample rate, no letter box.
CProfileChoice ChoiceFor(const CProfile& p, Variant v) {
    CProfileChoice k;
    k.custom_width = 400;  // where "Custom..." is the last size entry
    k.custom_height = 300;
    auto last = [](int count) { return count > 0 ? count - 1 : 0; };
    if (v == Variant::Highest) {
        k.video_quality = IndexOfBest(p.video_bitrate, p.video_quality.Count(), true);
        k.audio_quality = IndexOfBest(p.audio_bitrate, p.audio_quality.Count(), true);
        k.video_codec = last(p.video_codec.Count());
        k.video_size = p.IsDisc() ? 0 : last(p.video_size.Count());
        k.video_frame = last(p.video_frame.Count());
        k.video_aspect = last(p.video_aspect.Count());
        k.video_tvtype = last(p.video_tvtype.Count());
        k.audio_codec = last(p.audio_codec.Count());
    } else if (v == Variant::Lowest) {
        k.video_quality = IndexOfBest(p.video_bitrate, p.video_quality.Count(), false);
        k.audio_quality = IndexOfBest(p.audio_bitrate, p.audio_quality.Count(), false);
        k.video_size = p.IsDisc() || p.video_size.Count() < 3 ? 0 : 2;
        k.video_frame = p.video_frame.Count() > 1 ? 1 : 0;
        k.video_aspect = p.video_aspect.Count() > 1 ? 1 : 0;
        k.audio_sample = last(p.audio_sample.Count());
        k.video_letterbox = 0;
    }
    return k;
}

class ShippedProfileTest : public ::testing::TestWithParam<std::string> {
protected:
    TestFolder tmp;
    std::string source;
    std::string source4k;  // made when a choice asks for 2160p
    const CProfile* profile = nullptr;

    // The 3840x2160 clip (the same pattern and sound, 0.4 s: ten 4K frames are what the 2160p
    // encoders take longest over), made once per profile that needs it.
    const std::string& Source4k() {
        if (source4k.empty()) {
            fs::create_directories(tmp.Path() + "4k");
            source4k = tmp.Path() + "4k/source.mpg";
            Clip clip = SourceClip(0.4, "3840x2160");
            clip.extra = {"-q:v", "8"};
            std::string why;
            EXPECT_TRUE(MakeClip(clip, source4k, &why)) << why;
        }
        return source4k;
    }

    void SetUp() override {
        for (int i = 0; i < Table().Count(); ++i)
            if (Table().profiles[i].ShortName() == GetParam())
                profile = &Table().profiles[i];
        ASSERT_NE(profile, nullptr);
        source = tmp.Path() + "source.mpg";
        std::string why;
        ASSERT_TRUE(MakeClip(SourceClip(1, "320x240"), source, &why)) << why;
    }

    // Converts the clip with the engine's batch for one choice record; returns the file to
    // probe ("" on failure): the output, the first VOB of a DVD image, or the stream ripped
    // back out of a VCD/SVCD image.
    std::string Convert(const CProfileChoice& k, const std::string& name) {
        const CProfile& p = *profile;
        const std::string outDir = tmp.Path() + name + "/";
        const std::string runtime = tmp.Path() + name + "-runtime";
        fs::create_directories(runtime);
        auto n = [](int v) { return std::to_string(v); };
        std::vector<std::string> args = {"-p",
                                         p.ShortName(),
                                         "-o",
                                         outDir,
                                         "-y",
                                         "--decode-engine",
                                         "1",
                                         "--volume",
                                         "8",
                                         "--video-quality",
                                         n(k.video_quality),
                                         "--audio-quality",
                                         n(k.audio_quality),
                                         "--aspect",
                                         n(k.video_aspect),
                                         "--letterbox",
                                         n(k.video_letterbox),
                                         "--video-codec",
                                         n(k.video_codec),
                                         "--audio-codec",
                                         n(k.audio_codec),
                                         "--audio-sample",
                                         n(k.audio_sample)};
        if (p.IsDisc()) {
            args.insert(args.end(), {"--tv-type", n(k.video_tvtype)});
        } else {
            const bool custom = p.video_width.At(k.video_size) == 1;
            args.insert(
                args.end(),
                {"--size", custom ? n(k.custom_width) + "x" + n(k.custom_height) : n(k.video_size),
                 "--frame-rate", n(k.video_frame)});
        }
        if (p.IsDiscImage())
            args.insert(args.end(), {"--disc-label", "DISC"});
        const bool uhd = !p.IsDisc() && p.video_width.At(k.video_size) >= 3840;
        args.push_back(uhd ? Source4k() : source);
        const std::string log = tmp.Path() + name + ".log";
        platform::ChildProcess child;
        EXPECT_TRUE(child.StartArgv(std::string(VC_TEST_PROGRAM_DIR) + "videoconverter-cli", args,
                                    log, {"VC_RUNTIME_DIR=" + runtime}));
        EXPECT_TRUE(child.Wait(300000));
        const std::string text = TestFolder::Read(log);
        EXPECT_EQ(child.ExitCode(), 0) << name << "\n" << text;
        if (child.ExitCode() != 0)
            return "";
        if (p.IsDvdImage()) {
            EXPECT_TRUE(fs::exists(outDir + "DISC/VIDEO_TS/VIDEO_TS.IFO")) << name << "\n" << text;
            return outDir + "DISC/VIDEO_TS/VTS_01_1.VOB";
        }
        if (p.IsVcdImage()) {
            const std::string image = outDir + "DISC/";
            EXPECT_TRUE(fs::exists(image + "VideoCD.bin")) << name << "\n" << text;
            const std::string rip = "cd " + ShellQuote(image) +
                                    " && vcdxrip -q -c VideoCD.cue -o rip.xml >/dev/null 2>&1";
            EXPECT_EQ(std::system(rip.c_str()), 0) << name << ": the image does not read back";
            return image + "avseq01.mpg";
        }
        // "OK       SOURCE -> OUTPUT"
        const size_t arrow = text.find(" -> ");
        EXPECT_NE(arrow, std::string::npos) << name << "\n" << text;
        if (arrow == std::string::npos)
            return "";
        const std::string out = text.substr(arrow + 4, text.find('\n', arrow) - arrow - 4);
        EXPECT_EQ(out, outDir + "source" + OutputExtension(p));
        return out;
    }

    void ExpectStreams(const std::string& out, const CProfileChoice& k, const std::string& what) {
        const CProfile& p = *profile;
        const Probed got = Probe(out, tmp.Path() + what + "-probe.log");
        const std::string ext = OutputExtension(p);
        ExpectContainer(out, ext, got, what);
        if (got.hasVideo)
            ExpectProfileLevelAndTag(p, ext, got, what);
        if (std::string(p.command1).find(":faststart") != std::string::npos) {
            const auto boxes = TopLevelBoxes(out);
            const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
            const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
            EXPECT_TRUE(moov != boxes.end() && mdat != boxes.end() && moov < mdat)
                << what << ": the index is not at the front";
        }
        if (p.flag_psp) {
            EXPECT_EQ(got.brand, "MSNV") << what;
        }

        const std::string vcodec = VideoCodecOf(p.video_codec.At(k.video_codec));
        if (vcodec.empty() || p.flag_onlyaudio) {
            EXPECT_FALSE(got.hasVideo) << what << ": an audio-only profile wrote video";
        } else {
            EXPECT_EQ(got.videoCodec, vcodec) << what;
            int w, h;
            double fps;
            if (p.IsOriginal()) {
                // Copied streams keep the source's size and rate.
                w = kSource.width;
                h = kSource.height;
                fps = kSource.frameRate;
            } else if (p.IsDisc()) {
                // A disc profile's size and rate follow its TV type.
                w = p.video_width.At(k.video_tvtype);
                h = p.video_height.At(k.video_tvtype);
                fps = std::atof(p.video_frame.At(k.video_tvtype).c_str());
            } else {
                w = p.video_width.At(k.video_size);
                h = p.video_height.At(k.video_size);
                if (w == 0 || h == 0) {
                    w = kSource.width;
                    h = kSource.height;
                } else if (w == 1 || h == 1) {
                    w = k.custom_width;
                    h = k.custom_height;
                }
                // the entry's leading number; below 0.1 ("Original") the source's rate
                fps = std::atof(p.video_frame.At(k.video_frame).c_str());
                if (fps < 0.1)
                    fps = kSource.frameRate;
            }
            const DeviceLimits* device = DeviceLimitsFor(p.ShortName());
            if (device && !p.IsOriginal() && !p.IsDisc() &&
                (w > device->maxWidth || h > device->maxHeight)) {
                // A device's profile shrinks the picture into the device's largest frame,
                // keeping its shape, with even sides.
                EXPECT_LE(got.width, device->maxWidth) << what;
                EXPECT_LE(got.height, device->maxHeight) << what;
                EXPECT_EQ(got.width % 2, 0) << what;
                EXPECT_EQ(got.height % 2, 0) << what;
                if (got.height > 0)
                    EXPECT_NEAR(double(got.width) / got.height, double(w) / h, 0.01 * w / h)
                        << what;
            } else {
                EXPECT_EQ(got.width, w) << what;
                EXPECT_EQ(got.height, h) << what;
            }
            if (device && !p.IsOriginal() && !p.IsDisc() && fps > device->maxFps)
                fps = device->maxFps;  // slowed to the device's highest rate
            EXPECT_NEAR(got.frameRate, fps, fps * 0.005) << what;
        }
        ASSERT_TRUE(got.hasAudio) << what;
        EXPECT_EQ(got.audioCodec, AudioCodecOf(p.audio_codec.At(k.audio_codec))) << what;
        const int rate =
            p.IsOriginal() ? 48000 : std::atoi(p.audio_sample.At(k.audio_sample).c_str());
        EXPECT_EQ(got.sampleRate, rate) << what;
    }

    // The disc tools take the stream: a BIN/CUE image for VCD and SVCD, a VIDEO_TS folder
    // with its table of contents for DVD.
    void ExpectDiscImage(const std::string& stream, const CProfileChoice& k,
                         const std::string& what) {
        const CProfile& p = *profile;
        const std::string image = tmp.Path() + what + "-image";
        fs::create_directories(image);
        const std::string log = tmp.Path() + what + "-image.log";
        platform::ChildProcess tool;
        if (p.Has("vcd")) {
            CVcdXmlWriter xml;
            xml.discType = p.Has("svcd") ? 4 : 3;
            xml.mpegFiles = {stream};
            const std::string desc = tmp.Path() + what + "-vcd.xml";
            ASSERT_EQ(xml.Write(desc, "Test", "Test"), 0);
            const std::string args = "-x " + platform::QuoteArgument(desc) + " -c " +
                                     platform::QuoteArgument(image + "/VideoCD.cue") + " -b " +
                                     platform::QuoteArgument(image + "/VideoCD.bin") + " -p";
            ASSERT_TRUE(tool.Start(std::string(VC_TEST_PROGRAM_DIR) + "vcdimage", args, log));
            ASSERT_TRUE(tool.Wait(120000));
            EXPECT_EQ(tool.ExitCode(), 0) << what << "\n" << TestFolder::Read(log);
            EXPECT_TRUE(fs::exists(image + "/VideoCD.bin")) << what;
            return;
        }
        fs::create_directories(image + "/VIDEO_TS");
        fs::create_directories(image + "/AUDIO_TS");
        // The size of the TV type's own entry (an NTSC size would not be a PAL picture).
        std::string aspect = p.video_aspect.At(k.video_aspect);
        aspect = aspect.find('(') == std::string::npos ? "" : aspect.substr(0, aspect.find('('));
        const std::string args = "-o " + platform::QuoteArgument(image) + " -v " +
                                 (k.video_tvtype == 0 ? "ntsc+" : "pal+") +
                                 p.video_size.At(k.video_tvtype) + "+" + aspect + " -a " +
                                 engine_text::Lower(p.audio_codec.At(k.audio_codec)) +
                                 "+en -c 0,600 -f " + platform::QuoteArgument(stream);
        ASSERT_TRUE(tool.Start(std::string(VC_TEST_PROGRAM_DIR) + "dvdimage", args, log));
        ASSERT_TRUE(tool.Wait(120000));
        EXPECT_EQ(tool.ExitCode(), 0) << what << ": dvdimage " << args << "\n"
                                      << TestFolder::Read(log);
        platform::ChildProcess toc;
        ASSERT_TRUE(toc.Start(std::string(VC_TEST_PROGRAM_DIR) + "dvdimage",
                              "-T -o " + platform::QuoteArgument(image), log + "2"));
        ASSERT_TRUE(toc.Wait(120000));
        EXPECT_EQ(toc.ExitCode(), 0) << what << "\n" << TestFolder::Read(log + "2");
        EXPECT_TRUE(fs::exists(image + "/VIDEO_TS/VIDEO_TS.IFO")) << what;
        EXPECT_TRUE(fs::exists(image + "/VIDEO_TS/VTS_01_1.VOB")) << what;
    }
};

TEST_P(ShippedProfileTest, ConvertsAtDefaultHighestAndLowestChoices) {
    const struct {
        Variant v;
        const char* name;
    } variants[] = {
        {Variant::Default, "default"}, {Variant::Highest, "highest"}, {Variant::Lowest, "lowest"}};
    for (const auto& variant : variants) {
        const CProfileChoice k = ChoiceFor(*profile, variant.v);
        const std::string what = GetParam() + "-" + variant.name;
        const std::string out = Convert(k, what);
        if (out.empty())
            continue;
        ExpectStreams(out, k, what);
        if (profile->IsDisc() && !profile->IsDiscImage())
            ExpectDiscImage(out, k, what);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedProfileTest, ::testing::ValuesIn(ShortNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
