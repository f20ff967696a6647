// Subtitles written as tracks of their own: venc run for real on a small clip, the tracks
// read back with ffprobe (and ffmpeg for their text) and with GStreamer's demuxers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../platform/TempDir.h"
#include "../subtitle/SubtitleSamples.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"

namespace {

// Runs the venc program on a small generated clip and checks the subtitle tracks it writes by
// reading the output with separate tools. The fixture makes the clip. The tests write subtitle
// files beside it, start venc and then pass the result to ffprobe, ffmpeg and gst-launch. ffprobe
// and GStreamer print cue times in different forms, so two parsers turn both into the same list of
// cues, which one table of expected times can check. Tool output is matched as plain text, so the
// parsers and expectations depend on the exact labels the tools print.
const std::string kVenc = std::string(VC_TEST_PROGRAM_DIR) + "venc";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Three cues, the last one after the converted span (1 s to 3.5 s).
const char kCues[] =
    "1\n00:00:00,500 --> 00:00:01,500\nПривет, мир\n\n"
    "2\n00:00:02,000 --> 00:00:03,250\nВторая строка\n\n"
    "3\n00:00:03,600 --> 00:00:03,900\nТретья\n\n";

// Both values are in seconds, and end is a point in time, not a length: the parsers add the
// printed duration to the start.
struct Cue {
    double start, end;
};

// "pts_time=..|duration_time=..|size=.." lines of ffprobe's packet list; MP4's empty samples
// between the cues (two bytes) are left out.
std::vector<Cue> ProbeCues(const std::string& packets) {
    std::vector<Cue> cues;
    std::istringstream in(packets);
    std::string line;
    while (std::getline(in, line)) {
        // The offsets added below (9, 14 and 5) are the lengths of these labels, so a changed
        // label needs its offset changed too. The number parsers stop at the "|" after a value:
        // "pts_time=1.000000|duration_time=1.250000" gives a cue from 1.0 to 2.25.
        const size_t p = line.find("pts_time="), d = line.find("duration_time=");
        const size_t z = line.find("size=");
        // The npos checks must come before the size is read, because z is used as an offset into
        // the line. The size limit applies to every container, so a test cue needs more than two
        // bytes of text to be counted.
        if (p == std::string::npos || d == std::string::npos || z == std::string::npos ||
            std::atoi(line.c_str() + z + 5) <= 2)
            continue;
        const double start = std::atof(line.c_str() + p + 9);
        cues.push_back({start, start + std::atof(line.c_str() + d + 14)});
    }
    return cues;
}

// GStreamer's buffers: "pts: 0:00:00.500000000, duration: 0:00:01.000000000".
std::vector<Cue> GstCues(const std::string& log) {
    // Turns a clock text starting at the given offset into seconds: "0:01:02.500000000" gives 0 +
    // 60 + 2.5 = 62.5. Parts that can't be read stay zero.
    auto seconds = [](const std::string& s, size_t at) {
        int h = 0, m = 0;
        double sec = 0;
        std::sscanf(s.c_str() + at, "%d:%d:%lf", &h, &m, &sec);
        return h * 3600 + m * 60 + sec;
    };
    std::vector<Cue> cues;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // The label is 18 characters long and the buffer's byte count follows it directly, which
        // is what the atoi below reads. fakesink0 is the name GStreamer gives the first unnamed
        // fakesink, so naming the sink or adding another one before it in the pipeline would leave
        // no lines to match.
        const size_t bytes = line.find("(fakesink0:sink) (");
        if (!Has(line, "chain") || bytes == std::string::npos ||
            std::atoi(line.c_str() + bytes + 18) <= 2)
            continue;
        const size_t p = line.find("pts: "), d = line.find("duration: ");
        if (p == std::string::npos || d == std::string::npos)
            continue;
        const double start = seconds(line, p + 5);
        cues.push_back({start, start + seconds(line, d + 10)});
    }
    return cues;
}

// Gives each test its own directory and a freshly made source clip, since gtest builds a new
// fixture object per test.
class SubtitleTrack : public ::testing::Test {
protected:
    void SetUp() override {
        // File names are appended to this path as they are, so it has to end in a separator for
        // them to land inside the directory.
        d_ = dir_.Path();
        clip_ = d_ + "clip.avi";
        // A fatal failure here makes gtest skip the test body, so no test runs venc on a missing
        // clip.
        ASSERT_TRUE(MakeClip(CodedClip(4, "mpeg4", "mp3", "160x120"), clip_));
    }
    // Returns what ffprobe printed for the given arguments. The exit status is not checked: a
    // failed run shows up as text that lacks what the caller looks for. The "error" log level
    // keeps ffprobe's banner out of the text.
    std::string Probe(const std::vector<std::string>& args) {
        std::string out;
        std::vector<std::string> all = {"-v", "error"};
        all.insert(all.end(), args.begin(), args.end());
        RunProgram("/usr/bin/ffprobe", all, {d_ + "run.log", {}, 120000}).Into(&out);
        return out;
    }
    TempDir dir_;
    std::string d_, clip_;
};

}  // namespace

TEST_F(SubtitleTrack, FileBecomesATrackReadBackByFfprobeAndGStreamer) {
    struct Case {
        const char* file;
        const char* format;
        const char* video;
        const char* audio;
        const char* codec;  // as ffprobe names it
        const char* set;    // the subtitle file's character set, and the -subcp given
        // Written as a C string ahead of the encoded text, so a mark containing a zero byte would
        // be cut short here.
        const char* bom;
        const char* demuxer;  // GStreamer's
    } cases[] = {
        {"t.mkv", "matroska", "mpeg4", "aac", "subrip", "CP1251", "", "matroskademux"},
        {"t.mp4", "mp4", "mpeg4", "aac", "mov_text", "UTF-16LE", "\xFF\xFE", "qtdemux"},
        {"t.webm", "webm", "libvpx", "libvorbis", "webvtt", "UTF-8", "", "matroskademux"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string srt = d_ + c.file + ".srt";
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before venc opens it.
        std::ofstream(srt, std::ios::binary) << c.bom << EncodeText(kCues, c.set);
        const std::string out = d_ + c.file;
        std::string log;
        ASSERT_EQ(RunProgram(kVenc,
                             {clip_,
                              "-ss",
                              "1",
                              "-endpos",
                              "2.5",
                              "-of",
                              "lavf",
                              "-lavfopts",
                              std::string("format=") + c.format,
                              "-ovc",
                              "lavc",
                              "-lavcopts",
                              std::string("vcodec=") + c.video,
                              "-oac",
                              "lavc",
                              "-lavcopts",
                              std::string("acodec=") + c.audio,
                              "-subtrack",
                              srt,
                              "-subcp",
                              c.set,
                              "-sublang",
                              "rus",
                              "-o",
                              out},
                             {d_ + "run.log", {}, 120000})
                      .Into(&log),
                  0)
            << log;

        // ffprobe: the stream, its language and default flag; its cues' times, the first cut
        // to the span's start, the one after the span left out.
        const std::string stream =
            Probe({"-select_streams", "s", "-show_entries",
                   "stream=codec_name:stream_tags=language:stream_disposition=default", "-of",
                   "compact", out});
        EXPECT_TRUE(Has(stream, std::string("codec_name=") + c.codec)) << stream;
        EXPECT_TRUE(Has(stream, "language=rus")) << stream;
        EXPECT_TRUE(Has(stream, "default=1")) << stream;
        // Cue times are compared relative to the first picture, because a container may start its
        // video at a time other than zero.
        const double videoStart = std::atof(Probe({"-select_streams", "v", "-show_entries",
                                                   "stream=start_time", "-of", "csv=p=0", out})
                                                .c_str());
        const std::vector<Cue> cues =
            ProbeCues(Probe({"-select_streams", "s", "-show_entries",
                             "packet=pts_time,duration_time,size", "-of", "compact", out}));
        // Must stop the test on a mismatch, as the loop below indexes two cues.
        ASSERT_EQ(cues.size(), 2u);
        // Conversion starts at 1 s, so that much is taken off each time. The first cue, 0.5 to
        // 1.5, begins before the span and becomes 0.0 to 0.5; the second, 2.0 to 3.25, becomes 1.0
        // to 2.25. The third starts at 3.6, past the end at 3.5.
        const Cue expected[] = {{0.0, 0.5}, {1.0, 2.25}};
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(cues[i].start - videoStart, expected[i].start, 0.04) << i;
            EXPECT_NEAR(cues[i].end - videoStart, expected[i].end, 0.04) << i;
        }
        // The text, as UTF-8 whatever the file was written in.
        std::string text;
        // Converting the track back to SubRip on standard output gives one readable form for all
        // three subtitle codecs.
        RunProgram("/usr/bin/ffmpeg",
                   {"-v", "error", "-nostdin", "-i", out, "-map", "0:s:0", "-f", "srt", "-"},
                   {d_ + "run.log", {}, 120000})
            .Into(&text);
        EXPECT_TRUE(Has(text, "Привет, мир")) << text;
        EXPECT_TRUE(Has(text, "Вторая строка")) << text;
        EXPECT_FALSE(Has(text, "Третья")) << text;

        // GStreamer: the language, the cues' times and their text.
        std::string gst;
        // -t prints the tags, which carry the language, while -v together with silent=false prints
        // a line for each buffer reaching the sink. GstCues needs those lines.
        RunProgram("/usr/bin/gst-launch-1.0",
                   {"-t", "-v", "filesrc", "location=" + out, "!", c.demuxer, "name=d",
                    "d.subtitle_0", "!", "fakesink", "silent=false"},
                   {d_ + "run.log", {}, 120000})
            .Into(&gst);
        // venc was given the three-letter code "rus"; GStreamer reports the two-letter form.
        EXPECT_TRUE(Has(gst, "language code: ru")) << gst;
        const std::vector<Cue> gstCues = GstCues(gst);
        ASSERT_EQ(gstCues.size(), 2u) << gst;
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(gstCues[i].start - videoStart, expected[i].start, 0.04) << i;
            EXPECT_NEAR(gstCues[i].end - videoStart, expected[i].end, 0.04) << i;
        }
        // The fakesink log is used for sizes and times, so a second run writes the buffers'
        // contents to a file to check the text.
        const std::string dump = d_ + c.file + ".gst.txt";
        RunProgram("/usr/bin/gst-launch-1.0",
                   {"-q", "filesrc", "location=" + out, "!", c.demuxer, "name=d", "d.subtitle_0",
                    "!", "filesink", "location=" + dump},
                   {d_ + "run.log", {}, 120000})
            .Into(nullptr);
        const std::string gstText = ReadWholeFile(dump);
        EXPECT_TRUE(Has(gstText, "Привет, мир")) << gstText;
        EXPECT_TRUE(Has(gstText, "Вторая строка")) << gstText;
    }
}

TEST_F(SubtitleTrack, SourceTextStreamBecomesATrackAndFailuresSayWhy) {
    // A source with a German text subtitle stream.
    const std::string srt = d_ + "de.srt";
    std::ofstream(srt) << "1\n00:00:00,500 --> 00:00:02,000\nHallo Welt\n";
    const std::string source = d_ + "source.mkv";
    // Clip and subtitles are both mapped in full, giving video, sound and then one subtitle stream
    // tagged "ger". Everything up to the AVI case reads this file, so the test stops if it can't
    // be made.
    ASSERT_EQ(RunProgram("/usr/bin/ffmpeg",
                         {"-v",
                          "error",
                          "-nostdin",
                          "-y",
                          "-i",
                          clip_,
                          "-i",
                          srt,
                          "-map",
                          "0",
                          "-map",
                          "1",
                          "-c:v",
                          "copy",
                          "-c:a",
                          "copy",
                          "-c:s",
                          "srt",
                          "-metadata:s:s:0",
                          "language=ger",
                          source},
                         {d_ + "run.log", {}, 120000})
                  .Into(nullptr),
              0);
    std::string log;
    const std::string out = d_ + "out.mp4";
    // -sidtrack 0 counts among the subtitle streams, not all streams: the subtitle stream comes
    // after video and sound in this source. No -sublang is given, so the "ger" expected below has
    // to come from the source's own tag.
    ASSERT_EQ(RunProgram(kVenc,
                         {source, "-of", "lavf", "-lavfopts", "format=mp4", "-ovc", "lavc",
                          "-lavcopts", "vcodec=mpeg4", "-oac", "lavc", "-lavcopts", "acodec=aac",
                          "-sidtrack", "0", "-o", out},
                         {d_ + "run.log", {}, 120000})
                  .Into(&log),
              0)
        << log;
    const std::string stream =
        Probe({"-select_streams", "s", "-show_entries", "stream=codec_name:stream_tags=language",
               "-of", "compact", out});
    EXPECT_TRUE(Has(stream, "codec_name=mov_text")) << stream;
    EXPECT_TRUE(Has(stream, "language=ger")) << stream;
    std::string text;
    RunProgram("/usr/bin/ffmpeg",
               {"-v", "error", "-nostdin", "-i", out, "-map", "0:s:0", "-f", "srt", "-"},
               {d_ + "run.log", {}, 120000})
        .Into(&text);
    EXPECT_TRUE(Has(text, "Hallo Welt")) << text;

    // A stream the source lacks, and a container without subtitle tracks: failures that say why.
    EXPECT_NE(RunProgram(kVenc,
                         {source, "-of", "lavf", "-lavfopts", "format=mp4", "-ovc", "lavc",
                          "-lavcopts", "vcodec=mpeg4", "-oac", "lavc", "-lavcopts", "acodec=aac",
                          "-sidtrack", "3", "-o", d_ + "none.mp4"},
                         {d_ + "run.log", {}, 120000})
                  .Into(&log),
              0);
    // The message has to name the number asked for; the source has just subtitle stream 0.
    EXPECT_TRUE(Has(log, "has no subtitle stream 3")) << log;
    EXPECT_NE(RunProgram(kVenc,
                         {clip_, "-ovc", "lavc", "-lavcopts", "vcodec=mpeg4", "-subtrack", srt,
                          "-o", d_ + "t.avi"},
                         {d_ + "run.log", {}, 120000})
                  .Into(&log),
              0);
    EXPECT_TRUE(Has(log, "takes no subtitle tracks")) << log;
    // Cues that are not text in the code page given fail the run rather than go missing.
    const std::string sjis = d_ + "sjis.srt";
    // The cue number and time line are ASCII, the same bytes in both encodings, so the cue can
    // still be found and counted. Its text starts with byte 0x82 in Shift_JIS, which can't begin a
    // UTF-8 character.
    std::ofstream(sjis, std::ios::binary)
        << EncodeText("1\n00:00:00,500 --> 00:00:01,000\nどこに行っていたの\n", "SHIFT_JIS");
    EXPECT_NE(RunProgram(kVenc,
                         {clip_, "-of", "lavf", "-lavfopts", "format=matroska", "-ovc", "lavc",
                          "-lavcopts", "vcodec=mpeg4", "-oac", "lavc", "-lavcopts", "acodec=aac",
                          "-subtrack", sjis, "-subcp", "UTF-8", "-o", d_ + "sjis.mkv"},
                         {d_ + "run.log", {}, 120000})
                  .Into(&log),
              0);
    // The expected count is bad cues out of all cues in the file, which holds a single one.
    EXPECT_TRUE(Has(log, "1 of 1 subtitle cues of '" + sjis + "' are not UTF-8 text")) << log;
}
