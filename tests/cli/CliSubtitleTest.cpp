// Subtitles through videoconverter-cli as a user runs it: the character set a file is written
// in is detected and burns in as the right set chosen by hand does; a subtitle file beside a
// video is attached on adding and becomes a track where the format takes one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "../subtitle/SubtitleSamples.h"
#include "ProgramFolder.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "platform/Folders.h"
#include "subtitle/SubtitleText.h"

namespace {

using Result = ProgramRun;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CliSubtitle : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vc-cli-subs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = std::string(pattern) + "/";
        program_ = tmp_ + "program/";
        ASSERT_EQ(mkdir((tmp_ + "runtime").c_str(), 0700), 0);
        // The program finds its folder through its own executable: a copy; the rest links.
        ASSERT_EQ(MakeProgramFolder(program_, {"venc", "vcdimage", "app.ini", "dsp_data.dll",
                                               "Languages", "libbrandkit.so", "fonts"}),
                  "");
        ASSERT_TRUE(platform::MakeFolder(tmp_ + "clips"));
    }
    void TearDown() override { platform::RemoveTree(tmp_); }

    // A black clip of 1.5 s with sound.
    std::string BlackClip(const std::string& name) {
        const std::string path = tmp_ + "clips/" + name;
        Clip black = CodedClip(1.5, "mpeg4", "mp2", "320x240", "color=c=black");
        std::string why;
        EXPECT_TRUE(MakeClip(black, path, &why)) << why;
        return path;
    }
    Result Cli(const std::vector<std::string>& args) {
        Result r;
        r.exitCode = RunProgram(program_ + "videoconverter-cli", args,
                                {tmp_ + "tool.log",
                                 {"VC_RUNTIME_DIR=" + tmp_ + "runtime", "HOME=" + tmp_,
                                  "XDG_CONFIG_HOME=" + tmp_ + "config", "LANG=C.UTF-8"}})
                         .Into(&r.output);
        return r;
    }
    // The grey levels of the frame at 1 s.
    std::string Frame(const std::string& file) {
        std::string out;
        const std::string raw = file + ".gray";
        RunProgram("/usr/bin/ffmpeg",
                   {"-nostdin", "-loglevel", "error", "-y", "-ss", "1", "-i", file, "-frames:v",
                    "1", "-f", "rawvideo", "-pix_fmt", "gray", raw},
                   {tmp_ + "tool.log", {}})
            .Into(&out);
        return ReadWholeFile(raw);
    }
    static int Lit(const std::string& frame) {
        int n = 0;
        for (unsigned char c : frame)
            n += c > 160;
        return n;
    }
    std::string tmp_, program_;
};

}  // namespace

TEST_F(CliSubtitle, DetectedSetBurnsInAsTheRightSetChosenByHand) {
    const std::string clip = BlackClip("black.avi");
    // The row each sample's set has in the subtitle dialog's list, given by hand.
    for (const SubtitleSample& s : SubtitleSamples()) {
        SCOPED_TRACE(s.name);
        const std::string srt = tmp_ + s.name + ".srt";
        std::ofstream(srt, std::ios::binary) << s.Bytes();
        const std::string detected = tmp_ + s.name + "-detected";
        const std::string byHand = tmp_ + s.name + "-hand";
        Result a = Cli({"-p", "generic-mpeg1", "-o", detected, "--subtitle", srt, clip});
        ASSERT_EQ(a.exitCode, 0) << a.output;
        Result b = Cli({"-p", "generic-mpeg1", "-o", byHand, "--subtitle", srt, "--charset",
                        std::to_string(s.row), clip});
        ASSERT_EQ(b.exitCode, 0) << b.output;
        const std::string frameA = Frame(detected + "/black.mpg");
        const std::string frameB = Frame(byHand + "/black.mpg");
        ASSERT_EQ(frameA.size(), 320u * 240u);
        EXPECT_GT(Lit(frameA), 30) << "no text drawn";
        EXPECT_TRUE(frameA == frameB) << "the detected set drew other text than the chosen one";
        // And it is the very text: the same words from a UTF-8 file, in the same font.
        std::string font = FontForCharset(s.row, program_ + "fonts", s.utf8);
        if (!font.empty() && font[0] != '/')
            font = program_ + "fonts/" + font;
        const std::string reference = tmp_ + s.name + "-utf8.srt";
        std::ofstream(reference, std::ios::binary) << s.utf8;
        Result r = Cli({"-p", "generic-mpeg1", "-o", tmp_ + s.name + "-reference", "--subtitle",
                        reference, "--charset", "UTF-8", "--subtitle-font", font, clip});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(Frame(tmp_ + s.name + "-reference/black.mpg") == frameA)
            << "not the text of the file";
        // A wrong set (CP1251 read as KOI8-R) draws other letters: the comparison can tell.
        if (std::string(s.name) == "cp1251") {
            const std::string wrong = tmp_ + s.name + "-wrong";
            Result c = Cli(
                {"-p", "generic-mpeg1", "-o", wrong, "--subtitle", srt, "--charset", "16", clip});
            ASSERT_EQ(c.exitCode, 0) << c.output;
            EXPECT_FALSE(Frame(wrong + "/black.mpg") == frameA);
        }
    }
}

TEST_F(CliSubtitle, SameStemFileAttachesAndBecomesATrackWhereTaken) {
    const std::string clip = BlackClip("film.avi");
    std::ofstream(tmp_ + "clips/film.ru.srt", std::ios::binary) << EncodeText(
        "1\n00:00:00,200 --> 00:00:01,400\nГде ты был всю ночь? Мы тебя искали повсюду.\n\n"
        "2\n00:00:01,300 --> 00:00:04,000\nПосле конца\n\n"
        "3\n00:00:05,000 --> 00:00:06,000\nНикогда\n",
        "CP1251");
    std::ofstream(tmp_ + "clips/other.srt") << "1\n00:00:00,000 --> 00:00:01,000\nnot mine\n";

    // Matroska takes a track: the file, its language from the name, read as CP1251.
    Result mkv = Cli({"-p", "generic-mkv", "-o", tmp_ + "mkv", clip});
    ASSERT_EQ(mkv.exitCode, 0) << mkv.output;
    EXPECT_TRUE(Has(mkv.output, "OK       ")) << mkv.output;  // the file's end plays
    EXPECT_TRUE(Has(mkv.output, "subtitles film.ru.srt (Russian) as a track")) << mkv.output;
    std::string stream;
    RunProgram("/usr/bin/ffprobe",
               {"-v", "error", "-select_streams", "s", "-show_entries",
                "stream=codec_name:stream_tags=language", "-of", "compact", tmp_ + "mkv/film.mkv"},
               {tmp_ + "tool.log", {}})
        .Into(&stream);
    EXPECT_TRUE(Has(stream, "codec_name=subrip")) << stream;
    EXPECT_TRUE(Has(stream, "language=rus")) << stream;
    std::string text;
    RunProgram(
        "/usr/bin/ffmpeg",
        {"-v", "error", "-nostdin", "-i", tmp_ + "mkv/film.mkv", "-map", "0:s:0", "-f", "srt", "-"},
        {tmp_ + "tool.log", {}})
        .Into(&text);
    EXPECT_TRUE(Has(text, "Где ты был всю ночь?")) << text;
    // A cue past the picture's end is left out, one that runs past it ends with it.
    EXPECT_TRUE(Has(text, "00:00:01,3")) << text;
    EXPECT_FALSE(Has(text, "00:00:04,000")) << text;
    EXPECT_FALSE(Has(text, "Никогда")) << text;
    EXPECT_LT(Lit(Frame(tmp_ + "mkv/film.mkv")), 5) << "a track is not burnt in";

    // MPEG-1 takes none: attached but not used, until asked to burn in.
    Result mpg = Cli({"-p", "generic-mpeg1", "-o", tmp_ + "mpg", clip});
    ASSERT_EQ(mpg.exitCode, 0) << mpg.output;
    EXPECT_TRUE(Has(mpg.output, "subtitles film.ru.srt (Russian) not used")) << mpg.output;
    EXPECT_LT(Lit(Frame(tmp_ + "mpg/film.mpg")), 5);
    Result burn =
        Cli({"-p", "generic-mpeg1", "-o", tmp_ + "burn", "--subtitle-mode", "burn", clip});
    ASSERT_EQ(burn.exitCode, 0) << burn.output;
    EXPECT_TRUE(Has(burn.output, "subtitles film.ru.srt (Russian) burnt in")) << burn.output;
    EXPECT_GT(Lit(Frame(tmp_ + "burn/film.mpg")), 30);
    // Asked for a track where none is taken: said, and burnt in.
    Result track =
        Cli({"-p", "generic-mpeg1", "-o", tmp_ + "track", "--subtitle-mode", "track", clip});
    ASSERT_EQ(track.exitCode, 0) << track.output;
    EXPECT_TRUE(Has(track.output, "this format takes no subtitle tracks")) << track.output;
    EXPECT_GT(Lit(Frame(tmp_ + "track/film.mpg")), 30);

    // Turned off in the settings (the program folder's settings file), nothing is attached.
    std::ofstream(program_ + "savedata.dll") << "[main]\nAttachSideSubtitles=0\n";
    Result off = Cli({"-p", "generic-mkv", "-o", tmp_ + "off", clip});
    ASSERT_EQ(off.exitCode, 0) << off.output;
    EXPECT_FALSE(Has(off.output, "subtitles")) << off.output;
    stream.clear();
    RunProgram("/usr/bin/ffprobe",
               {"-v", "error", "-select_streams", "s", "-show_entries", "stream=codec_name", "-of",
                "compact", tmp_ + "off/film.mkv"},
               {tmp_ + "tool.log", {}})
        .Into(&stream);
    EXPECT_EQ(stream, "");
}
