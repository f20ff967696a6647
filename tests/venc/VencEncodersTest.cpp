// The H.265, AV1, VP9 and Opus encoders of venc on a one-second clip, with the container
// details players depend on: the hvc1 tag of HEVC in MP4/MOV (encoded and copied) and the
// index at the front of a faststart file. Read back with ffprobe and from the file's boxes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "../platform/TempDir.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"

namespace {

// The folder macro and the name are joined with nothing between them, so the macro has to end in a
// slash.
const std::string kVenc = std::string(VC_TEST_PROGRAM_DIR) + "venc";

// The top-level boxes of an ISO/QuickTime file, in file order.
std::vector<std::string> TopLevelBoxes(const std::string& file) {
    // Walks the file header by header: each box opens with a 4-byte size and a 4-byte type, and
    // the size counts the header too. Payloads are skipped, so boxes nested inside moov are not
    // listed.
    std::vector<std::string> boxes;
    std::ifstream in(file, std::ios::binary);
    unsigned char head[16];
    while (in.read(reinterpret_cast<char*>(head), 8)) {
        // The size is big-endian: bytes 00 00 01 20 give 288. The top byte is widened first
        // because shifting it by 24 as an int could run into the sign bit.
        uint64_t size = (uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        uint64_t headLen = 8;
        // A size of 1 says that the real size follows the type as 64 bits, which makes the header
        // 16 bytes long. A large mdat can be written this way.
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8))
                break;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | head[i];
            headLen = 16;
        }
        // The name is already stored, so a last box of open length still counts. A size below the
        // header's would wrap around in the unsigned subtraction of the seek.
        if (size == 0 || size < headLen)
            break;  // to the end of the file, or damaged
        // A 288-byte box with an 8-byte header skips 280 bytes. After a seek beyond the end the
        // next read fails, which ends the loop.
        in.seekg(std::streamoff(size - headLen), std::ios::cur);
    }
    return boxes;
}

// Index of the first box with this name, or -1 if there is none. Callers must rule out -1 before
// comparing positions, since a missing box would otherwise seem to come first.
int Position(const std::vector<std::string>& boxes, const std::string& name) {
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i] == name)
            return int(i);
    return -1;
}

class VencEncoders : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips_ = new TempDir;
        // 44.1 kHz sound: Opus must still come out at 48 kHz
        std::string log;
        Clip clip;
        clip.seconds = 1;
        clip.channels = 2;
        clip.vcodec = "mpeg4";
        clip.acodec = "mp2";
        ASSERT_TRUE(MakeClip(clip, clips_->Path() + "clip.mkv", &log)) << log;
        // an HEVC stream as cameras and other programs write it (hev1 in Matroska)
        ASSERT_EQ(RunProgram("/usr/bin/ffmpeg",
                             {"-v", "error", "-nostdin", "-y", "-i", clips_->Path() + "clip.mkv",
                              "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                              "log-level=error", "-c:a", "copy", clips_->Path() + "hevc.mkv"},
                             {clips_->Path() + "make.log", {}, 240000})
                      .Into(&log),
                  0)
            << log;
    }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }

    int Venc(std::vector<std::string> args) {
        return RunProgram(kVenc, args, {dir_.Path() + "venc.log", {}, 240000}).Into(&err_);
    }
    std::map<std::string, std::string> Probe(const std::string& file, const std::string& select,
                                             const std::string& entries) {
        std::string out;
        RunProgram("/usr/bin/ffprobe",
                   {"-v", "error", "-select_streams", select, "-show_entries", entries, "-of",
                    "default=nw=1", file},
                   {dir_.Path() + "probe.log", {}, 240000})
            .Into(&out);
        std::map<std::string, std::string> m;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line))
            if (line.find('=') != std::string::npos && !m.count(line.substr(0, line.find('='))))
                m[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return m;
    }

    static TempDir* clips_;
    TempDir dir_;
    std::string err_;
};
TempDir* VencEncoders::clips_ = nullptr;

TEST_F(VencEncoders, EncodersTagsAndIndexPosition) {
    // a long name with a colon and non-ASCII letters: the faststart pass reopens the file by name
    const std::string longName = "Straße: Ünïcode " + std::string(150, 'x') + ".mp4";
    struct Case {
        std::vector<std::string> options;
        std::string file;
        const char* video;    // codec
        const char* profile;  // ffprobe's profile text, "" unchecked
        const char* level;    // ffprobe's level, "" unchecked
        const char* tag;      // video codec tag, "" unchecked
        const char* audio;
        const char* rate;  // sample rate
        int faststart;     // 1 moov before mdat, 0 after, -1 not an ISO file
    } cases[] = {
        {{"-ovc", "x265", "-x265encopts",
          "crf=30:preset=ultrafast:profile=main:level=4.1:"
          "vbv_maxrate=2000",
          "-oac", "lavc", "-lavcopts", "acodec=aac", "-of", "lavf", "-lavfopts",
          "format=mp4:faststart"},
         longName,
         "hevc",
         "Main",
         "123",
         "hvc1",
         "aac",
         "44100",
         1},
        {{"-ovc", "x265", "-x265encopts", "crf=30:preset=ultrafast", "-oac", "lavc", "-lavcopts",
          "acodec=aac", "-of", "lavf", "-lavfopts", "format=mov"},
         "h.mov",
         "hevc",
         "Main",
         "",
         "hvc1",
         "aac",
         "44100",
         0},
        {{"-ovc", "x265", "-x265encopts", "crf=30:preset=ultrafast", "-oac", "opus", "-of", "lavf",
          "-lavfopts", "format=matroska"},
         "h.mkv",
         "hevc",
         "Main",
         "",
         "",
         "opus",
         "48000",
         -1},
        {{"-ovc", "av1", "-av1encopts", "crf=40:preset=12", "-oac", "opus", "-lavcopts",
          "abitrate=64", "-of", "lavf", "-lavfopts", "format=webm"},
         "a.webm",
         "av1",
         "Main",
         "",
         "",
         "opus",
         "48000",
         -1},
        {{"-ovc", "av1", "-av1encopts", "crf=40:preset=12:keyint=50", "-oac", "lavc", "-lavcopts",
          "acodec=aac", "-of", "lavf", "-lavfopts", "format=mp4:faststart"},
         "a.mp4",
         "av1",
         "Main",
         "",
         "av01",
         "aac",
         "44100",
         1},
        {{"-ovc", "vp9", "-vp9encopts", "crf=40:speed=8", "-oac", "opus", "-of", "lavf",
          "-lavfopts", "format=webm"},
         "v.webm",
         "vp9",
         "Profile 0",
         "",
         "",
         "opus",
         "48000",
         -1},
    };
    for (const Case& c : cases) {
        const std::string out = dir_.Path() + c.file;
        std::vector<std::string> args = {clips_->Path() + "clip.mkv", "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Venc(args), 0) << c.file << ": " << err_;
        auto v = Probe(out, "v", "stream=codec_name,profile,level,codec_tag_string,width,height");
        EXPECT_EQ(v["codec_name"], c.video) << c.file;
        EXPECT_EQ(v["width"], "320") << c.file;
        if (*c.profile) {
            EXPECT_EQ(v["profile"], c.profile) << c.file;
        }
        // ffprobe reports an HEVC level as thirty times its number, so the 4.1 asked for in the
        // first row reads as 123.
        if (*c.level) {
            EXPECT_EQ(v["level"], c.level) << c.file;
        }
        if (*c.tag) {
            EXPECT_EQ(v["codec_tag_string"], c.tag) << c.file;
        }
        auto a = Probe(out, "a", "stream=codec_name,sample_rate");
        EXPECT_EQ(a["codec_name"], c.audio) << c.file;
        // AAC keeps the clip's 44100 Hz, while the Opus rows expect 48000.
        EXPECT_EQ(a["sample_rate"], c.rate) << c.file;
        if (c.faststart >= 0) {
            const auto boxes = TopLevelBoxes(out);
            ASSERT_GE(Position(boxes, "moov"), 0) << c.file;
            ASSERT_GE(Position(boxes, "mdat"), 0) << c.file;
            // Checks both directions: a row with 1 needs the index in front, and the plain MOV row
            // with 0 needs it behind the media data.
            EXPECT_EQ(Position(boxes, "moov") < Position(boxes, "mdat"), c.faststart == 1)
                << c.file;
        }
    }
}

// HEVC copied from Matroska into MP4 is tagged hvc1 as well; its packets stay as they were.
TEST_F(VencEncoders, CopiedHevcIsTaggedForMp4) {
    const std::string out = dir_.Path() + "copy.mp4";
    ASSERT_EQ(Venc({clips_->Path() + "hevc.mkv", "-ovc", "copy", "-oac", "copy", "-of", "lavf",
                    "-lavfopts", "format=mp4:faststart", "-o", out}),
              0)
        << err_;
    auto v = Probe(out, "v", "stream=codec_name,codec_tag_string,nb_frames");
    EXPECT_EQ(v["codec_name"], "hevc");
    EXPECT_EQ(v["codec_tag_string"], "hvc1");
    // A packet lost or doubled in the copy would change this count.
    EXPECT_EQ(v["nb_frames"], "25");
}

// Settings that cannot be met end the run with the reason and leave no file behind.
TEST_F(VencEncoders, RefusalsNameTheirReason) {
    const struct {
        std::vector<std::string> options;
        const char* file;
        const char* reason;
    } cases[] = {
        {{"-ovc", "x265", "-oac", "lavc", "-lavcopts", "acodec=aac", "-of", "lavf", "-lavfopts",
          "format=matroska:faststart"},
         "f.mkv",
         "faststart"},
        {{"-ovc", "vp9", "-oac", "opus", "-srate", "44100", "-of", "lavf", "-lavfopts",
          "format=webm"},
         "s.webm",
         "44100"},
    };
    for (const auto& c : cases) {
        const std::string out = dir_.Path() + c.file;
        std::vector<std::string> args = {clips_->Path() + "clip.mkv", "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(Venc(args), 1) << c.file;
        EXPECT_NE(err_.find(c.reason), std::string::npos) << c.file << ": " << err_;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << c.file;
    }
    // nothing else was left in the folder either (no work file): only the run's log
    std::vector<std::string> left;
    for (const std::string& name : ListFolder(dir_.Path()))
        if (name[0] != '.' && name != "venc.log")
            left.push_back(name);
    EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
