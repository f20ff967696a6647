// Every audio track and the source's own words (title, languages, chapters): venc run on a
// clip of three audio tracks with languages, titles and chapters made at test time, read back
// with ffprobe and mediainfo.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "../platform/TempDir.h"
#include "AudioTracks.h"
#include "RunProgram.h"
#include "TestFiles.h"
#include "platform/Process.h"

namespace {

// The folder macro and the program name are joined as they stand, so the macro has to end with a
// slash.
const std::string kVenc = std::string(VC_TEST_PROGRAM_DIR) + "venc";

// Calls the function directly, with no clip or tool. Kept chapters are clipped to the span and
// then counted from its start. For start 5 and length 10 the span is 5 to 15: "one" (0 to 10)
// leaves 5 to 10 and becomes 0 to 5, "two" (10 to 20) leaves 10 to 15 and becomes 5 to 10, and
// "three" lies outside.
TEST(ChaptersInSpan, KeptMovedAndCutToTheSpan) {
    // The fourth chapter starts and ends at 30, so it has no length. No case expects it back, not
    // even the one for the whole file.
    const std::vector<venc::SourceChapter> source = {
        {0, 10, "one"}, {10, 20, "two"}, {20, 30, "three"}, {30, 30, "empty"}};
    struct Case {
        const char* what;
        // Both are in seconds of the source; a length of -1 runs to the end of the source.
        double start, length;
        std::vector<std::pair<double, double>> expected;  // start, end in the output
        // Parallel to expected: title i belongs to the pair at i, so a new case needs as many
        // titles as pairs.
        std::vector<std::string> titles;
    } cases[] = {
        {"whole file", 0, -1, {{0, 10}, {10, 20}, {20, 30}}, {"one", "two", "three"}},
        {"span inside one chapter", 12, 5, {{0, 5}}, {"two"}},
        {"span over a boundary", 5, 10, {{0, 5}, {5, 10}}, {"one", "two"}},
        {"start on a boundary", 10, -1, {{0, 10}, {10, 20}}, {"two", "three"}},
        {"span ending on a boundary", 0, 10, {{0, 10}}, {"one"}},
        {"span past every chapter", 40, 5, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto kept = venc::ChaptersInSpan(source, c.start, c.length);
        // Has to be fatal: the loop below uses the index of the result on both expected lists and
        // would run past them if too many chapters came back.
        ASSERT_EQ(kept.size(), c.expected.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_DOUBLE_EQ(kept[i].start, c.expected[i].first);
            EXPECT_DOUBLE_EQ(kept[i].end, c.expected[i].second);
            EXPECT_EQ(kept[i].title, c.titles[i]);
        }
    }
}

// One source clip is made for the whole suite and then only read. The tests run venc on it, or on
// a clip of their own, and write beside it in the same folder, so their output names must differ
// from each other and from film.mkv.
class AudioTracksRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // 6 s with three audio tracks of their own pitch, language and title, a title and
        // three chapters of 2 s.
        std::ofstream(dir_->Path() + "chapters.txt")
            << ";FFMETADATA1\ntitle=Ein Film\n"
               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=Anfang\n"
               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=4000\ntitle=Mitte\n"
               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4000\nEND=6000\ntitle=Ende\n";
        // The stream that wrote chapters.txt was a temporary and closed at the end of its
        // statement, so the file is complete when ffmpeg opens it. Its time base is 1/1000, which
        // makes END=2000 two seconds.
        std::string log;
        // Inputs count from 0 in the order given: 0 is the picture, 1 to 3 are the tones, 4 is the
        // chapters file. The tests rely on the resulting pairs: 440 Hz is English, 660 Hz German,
        // 880 Hz French. Changing the order of the maps without the per-track metadata breaks the
        // pitch check.
        ASSERT_EQ(RunProgram("/usr/bin/ffmpeg",
                             {"-v",
                              "error",
                              "-nostdin",
                              "-y",
                              "-f",
                              "lavfi",
                              "-i",
                              "testsrc=s=160x120:r=25:d=6",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=f=440:d=6",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=f=660:d=6",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=f=880:d=6",
                              "-i",
                              dir_->Path() + "chapters.txt",
                              "-map",
                              "0",
                              "-map",
                              "1",
                              "-map",
                              "2",
                              "-map",
                              "3",
                              "-map_metadata",
                              "4",
                              "-map_chapters",
                              "4",
                              "-c:v",
                              "libx264",
                              "-preset",
                              "ultrafast",
                              "-c:a",
                              "aac",
                              "-metadata:s:a:0",
                              "language=eng",
                              "-metadata:s:a:0",
                              "title=English",
                              "-metadata:s:a:1",
                              "language=deu",
                              "-metadata:s:a:1",
                              "title=Deutsch",
                              "-metadata:s:a:2",
                              "language=fra",
                              "-metadata:s:a:2",
                              "title=Commentaire",
                              Source()},
                             {NextLog(), {}, 120000})
                      .Into(&log),
                  0)
            << log;
    }
    static void TearDownTestSuite() {
        // Source, Out and NextLog all go through dir_, so none of them may be called after this.
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Source() { return dir_->Path() + "film.mkv"; }
    static std::string Out(const std::string& name) { return dir_->Path() + name; }

    // A log file of its own for each run.
    static std::string NextLog() {
        // The counter goes up before use, so the first log is run-1.log. It is shared by the
        // suite, so a later test does not write over the log of an earlier one.
        return dir_->Path() + "run-" + std::to_string(++runs_) + ".log";
    }
    // ffprobe's compact lines of the streams (type, default flag, language, title or
    // handler name) and of the chapters (start, end, title), one string.
    static std::string Streams(const std::string& file) {
        std::string out;
        // The exit status is not looked at; a failed ffprobe shows up as text missing in the
        // caller's check. A line joins its fields with bars, as in
        // codec_type=audio|disposition:default=1, and callers match across these joins, so the
        // choice of entries matters to them.
        RunProgram(
            "/usr/bin/ffprobe",
            {"-v", "error", "-show_entries",
             "stream=codec_type:stream_disposition=default:stream_tags=language,title,handler_name",
             "-of", "compact", file},
            {NextLog(), {}, 120000})
            .Into(&out);
        return out;
    }
    // Gives one line per chapter, with times in seconds to six decimals. A caller may compare the
    // whole string, which also proves that no further chapter is there.
    static std::string Chapters(const std::string& file) {
        std::string out;
        RunProgram("/usr/bin/ffprobe",
                   {"-v", "error", "-show_entries",
                    "chapter=start_time,end_time:chapter_tags=title", "-of", "compact", file},
                   {NextLog(), {}, 120000})
            .Into(&out);
        return out;
    }
    // The tone's frequency of an audio track, from its zero crossings (mono, 48 kHz).
    static double Pitch(const std::string& file, int track) {
        // The same scratch file serves each call; -y lets ffmpeg write over the one from the call
        // before.
        const std::string raw = Out("pitch.s16");
        std::string log;
        // Forcing one channel, 48000 samples a second and 16-bit little-endian makes the
        // arithmetic below hold whatever the track's own layout and rate are.
        RunProgram("/usr/bin/ffmpeg",
                   {"-v", "error", "-nostdin", "-y", "-i", file, "-map",
                    "0:a:" + std::to_string(track), "-ac", "1", "-ar", "48000", "-f", "s16le", raw},
                   {NextLog(), {}, 120000})
            .Into(&log);
        const std::string bytes = ReadWholeFile(raw);
        const size_t n = bytes.size() / 2;
        // Less than a second of sound gives 0, which no expected pitch is near. It also keeps the
        // unsigned n - 12000 and n - 24000 below from wrapping round.
        if (n < 48000)
            return 0;
        // Low byte first. The casts to uint8_t stop a negative char from spreading its sign into
        // the high byte; bytes FF FF give -1.
        auto sample = [&](size_t i) {
            return int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
        };
        // A pure tone changes sign twice in each period, hence the division by 2 at the end.
        int crossings = 0;
        for (size_t i = 12000; i + 1 < n - 12000; ++i)  // the middle, past any fade
            crossings += (sample(i) < 0) != (sample(i + 1) < 0);
        // The span counted is n less 12000 samples, a quarter of a second, at either end. For 6 s,
        // n is 288000 and 264000 samples or 5.5 s remain; a 440 Hz tone crosses about 4840 times
        // there, and 4840 / 2 / 5.5 is 440.
        return crossings / 2.0 / (double(n - 24000) / 48000);
    }
    // The arguments shared by the Matroska and MP4 runs; format is the whole -lavfopts value, and
    // callers append their track and span options after the output name.
    static std::vector<std::string> VencArgs(const std::string& format, const std::string& out) {
        return {Source(),
                "-ovc",
                "x264",
                "-x264encopts",
                "crf=30:preset=ultrafast",
                "-oac",
                "lavc",
                "-lavcopts",
                "acodec=aac:abitrate=96",
                "-of",
                "lavf",
                "-lavfopts",
                format,
                "-o",
                out};
    }
    // Static because gtest makes a new fixture object for each test, while the folder and the log
    // counter have to outlast them.
    static TempDir* dir_;
    static int runs_;
};
TempDir* AudioTracksRun::dir_ = nullptr;
int AudioTracksRun::runs_ = 0;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every track in Matroska and MP4, the chosen one (the second) first and the default one, each
// with its language and title, the chapters and the title kept; read by ffprobe and mediainfo.
TEST_F(AudioTracksRun, EveryTrackKeepsItsLanguageAndTitleInMatroskaAndMp4) {
    struct Case {
        const char* format;
        const char* file;
        const char* titleKey;  // where the container keeps a track's name
    } cases[] = {{"format=matroska", "all.mkv", "title"},
                 {"format=mp4:faststart", "all.mp4", "handler_name"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<std::string> args = VencArgs(c.format, Out(c.file));
        // Tracks count from 0 here, so 1 is the German one. It moves to the front and the other
        // two follow in source order: German, English, French.
        args.insert(args.end(), {"-allaudio", "-aid", "1"});
        std::string log;
        ASSERT_EQ(RunProgram(kVenc, args, {NextLog(), {}, 120000}).Into(&log), 0) << log;
        const std::string streams = Streams(Out(c.file));
        std::istringstream lines(streams);
        std::vector<std::string> audio;
        for (std::string line; std::getline(lines, line);)
            if (Has(line, "codec_type=audio"))
                audio.push_back(line);
        // Fatal, since the checks below index the three lines.
        ASSERT_EQ(audio.size(), 3u) << streams;
        const std::string key = std::string("tag:") + c.titleKey + "=";
        EXPECT_TRUE(Has(audio[0], "default=1") && Has(audio[0], "language=deu") &&
                    Has(audio[0], key + "Deutsch"))
            << audio[0];
        EXPECT_TRUE(Has(audio[1], "default=0") && Has(audio[1], "language=eng") &&
                    Has(audio[1], key + "English"))
            << audio[1];
        EXPECT_TRUE(Has(audio[2], "default=0") && Has(audio[2], "language=fra") &&
                    Has(audio[2], key + "Commentaire"))
            << audio[2];
        // The middle chapter has both its edges inside the clip, at 2 s and 4 s, so its times do
        // not hang on where the output ends.
        const std::string chapters = Chapters(Out(c.file));
        EXPECT_TRUE(Has(chapters, "start_time=2.000000|end_time=4.000000|tag:title=Mitte"))
            << chapters;
        std::string info;
        // The doubled backslash hands mediainfo a backslash and an n, which it turns into the line
        // break after each track itself. The text expected below has one more line break, which
        // closes the output.
        RunProgram("/usr/bin/mediainfo",
                   {"--Inform=Audio;%Language/String%|%Title%|%Default%\\n", Out(c.file)},
                   {NextLog(), {}, 120000})
            .Into(&info);
        EXPECT_EQ(info, "German|Deutsch|Yes\nEnglish|English|No\nFrench|Commentaire|No\n\n")
            << info;
        RunProgram("/usr/bin/mediainfo", {"--Inform=General;%Title%|%Movie%", Out(c.file)},
                   {NextLog(), {}, 120000})
            .Into(&info);
        EXPECT_TRUE(Has(info, "Ein Film")) << info;
        // GStreamer's reader finds the three tracks with their languages in that order
        RunProgram("/usr/bin/gst-discoverer-1.0", {Out(c.file)}, {NextLog(), {}, 120000})
            .Into(&info);
        // A language that is not found gives npos, the largest size_t, and a missing French would
        // then pass en < fr. That is why all three are first tested against npos.
        const size_t de = info.find("Language: de"), en = info.find("Language: en"),
                     fr = info.find("Language: fr");
        EXPECT_TRUE(de != std::string::npos && en != std::string::npos && fr != std::string::npos &&
                    de < en && en < fr)
            << info;
        // each track is its own sound: the pitch stays with its language
        const double pitches[] = {660, 440, 880};
        // The tones lie 220 Hz apart, so a tolerance of 15 allows for the rough count yet still
        // catches two swapped tracks.
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(Pitch(Out(c.file), a), pitches[a], 15) << "audio track " << a;
    }
}

// Without -allaudio the one chosen track keeps its words and the chapters within a trimmed
// span move with it; an AVI keeps one track (a note says so) and no words.
TEST_F(AudioTracksRun, OneTrackKeepsItsWordsAndOtherContainersKeepOne) {
    std::vector<std::string> args = VencArgs("format=matroska", Out("span.mkv"));
    // Track 2 is the French one. The span begins at 3 s and lasts 2 s, so it covers 3 to 5 of the
    // source: "Mitte" (2 to 4) leaves 0 to 1 in the output, "Ende" (4 to 6) leaves 1 to 2, and
    // "Anfang" ends before the span.
    args.insert(args.end(), {"-aid", "2", "-ss", "3", "-endpos", "2"});
    std::string log;
    ASSERT_EQ(RunProgram(kVenc, args, {NextLog(), {}, 120000}).Into(&log), 0) << log;
    const std::string streams = Streams(Out("span.mkv"));
    EXPECT_TRUE(Has(streams, "language=fra|tag:title=Commentaire")) << streams;
    // The one picture and the one sound are the ones to play (Matroska writes the flag as
    // given): a player that goes by the flags must not take them for extras.
    EXPECT_TRUE(Has(streams, "codec_type=video|disposition:default=1")) << streams;
    EXPECT_TRUE(Has(streams, "codec_type=audio|disposition:default=1")) << streams;
    EXPECT_EQ(Chapters(Out("span.mkv")),
              "chapter|start_time=0.000000|end_time=1.000000|tag:title=Mitte\n"
              "chapter|start_time=1.000000|end_time=2.000000|tag:title=Ende\n");

    args = {Source(), "-ovc", "lavc",      "-oac", "mp3lame",
            "-of",    "avi",  "-allaudio", "-o",   Out("one.avi")};
    // Asking an AVI for every track is no error: the run must still end with 0 and only mention it
    // in its log.
    ASSERT_EQ(RunProgram(kVenc, args, {NextLog(), {}, 120000}).Into(&log), 0) << log;
    EXPECT_TRUE(Has(log, "every audio track: the avi format takes only one here")) << log;
    std::istringstream lines(Streams(Out("one.avi")));
    int audio = 0;
    for (std::string line; std::getline(lines, line);)
        audio += Has(line, "codec_type=audio");
    EXPECT_EQ(audio, 1);
}

// A stop while the further tracks are converted: the run ends stopped, and neither the output,
// its work file nor the tracks' scratch folder is left.
TEST_F(AudioTracksRun, StopWhileTheTracksAreConvertedLeavesNothing) {
    // Given to the child as TMPDIR below, so that scratch files it leaves there can be told from
    // the clips and logs of the suite.
    const std::string tmp = Out("scratch");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    // Two minutes with three tracks give the track stage enough work for the signal to arrive
    // while it is still running.
    const std::string src = Out("long.mkv");
    std::string log;
    ASSERT_EQ(RunProgram("/usr/bin/ffmpeg",
                         {"-v",   "error",   "-nostdin", "-y",
                          "-f",   "lavfi",   "-i",       "testsrc=s=160x120:r=25:d=120",
                          "-f",   "lavfi",   "-i",       "sine=f=440:d=120",
                          "-f",   "lavfi",   "-i",       "sine=f=660:d=120",
                          "-f",   "lavfi",   "-i",       "sine=f=880:d=120",
                          "-map", "0",       "-map",     "1",
                          "-map", "2",       "-map",     "3",
                          "-c:v", "libx264", "-preset",  "ultrafast",
                          "-c:a", "flac",    src},
                         {NextLog(), {}, 120000})
                  .Into(&log),
              0)
        << log;
    // The search for leftovers at the end looks for "stopped.mkv" within file names, so the log
    // must not have that text in its own name.
    const std::string out = Out("stopped.mkv"), runLog = Out("stopped.log");
    platform::ChildProcess child;
    ASSERT_TRUE(child.StartArgv(kVenc,
                                {src, "-ovc", "x264", "-x264encopts", "preset=ultrafast", "-oac",
                                 "lavc", "-lavcopts", "acodec=aac", "-of", "lavf", "-lavfopts",
                                 "format=matroska", "-loudness", "-16", "-allaudio", "-o", out},
                                runLog, {"TMPDIR=" + tmp}));
    bool inTracks = false;
    // Ends when the log names a track, when the child has ended, or after 30000 turns with 2 ms of
    // sleep each, about a minute at the least. Only the first sets inTracks, so a run that
    // finished too early fails instead of passing without having been stopped.
    for (int i = 0; i < 30000 && !child.Wait(0); ++i) {
        if (ReadWholeFile(runLog).find("every audio track: track") != std::string::npos) {
            inTracks = true;
            break;
        }
        usleep(2000);
    }
    ASSERT_TRUE(inTracks) << ReadWholeFile(runLog);
    child.Kill(SIGTERM);
    // The child has to be gone before its exit code is read and the folders are listed, as it may
    // still be removing its files until then.
    ASSERT_TRUE(child.Wait(20000));
    // An exit code of its own shows that venc caught the signal and ended by itself.
    EXPECT_EQ(child.ExitCode(), 2) << ReadWholeFile(runLog);
    // Matching a part of the name also finds a work file that adds something before or after the
    // output's name.
    for (const std::string& f : ListFolder(dir_->Path()))
        EXPECT_EQ(f.find("stopped.mkv"), std::string::npos) << f << " was left behind";
    // The message is built only when the check fails, so the first entry is not read from an empty
    // list.
    EXPECT_TRUE(ListFolder(tmp).empty()) << ListFolder(tmp)[0];
}

}  // namespace
