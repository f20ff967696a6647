// Sound and picture together. A clip with a white flash and a 1 kHz beep at the same instant
// goes through the command-line program (single files and every join mode) and through venc
// (a re-encoded join); ffprobe finds the flashes (signalstats: the frame whose mean luma
// jumps) and the beeps (silencedetect: the end of the silence before them) again, on the
// output's own timeline.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "ProgramFolder.h"
#include "RunProgram.h"
#include "TestFiles.h"
#include "platform/Folders.h"

namespace {

constexpr double kClipSeconds = 3;
constexpr double kEventAt = 1.6;  // flash and beep; a frame's start at 25 fps
constexpr double kSyncTolerance = 0.020;

struct Timing {
    std::vector<double> flashes;  // seconds: the first frame of each flash
    std::vector<double> beeps;    // seconds: where each beep's sound begins
    int frames = 0;
    double frameStep = 0;  // the most common distance between frames
};

std::vector<std::vector<double>> CsvNumbers(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            if (!cell.empty() && cell != "N/A")
                row.push_back(std::atof(cell.c_str()));
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

class AvSync : public ::testing::Test {
protected:
    static std::string suite_;    // clips and the program folder, made once
    static std::string program_;  // ends with "/"

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vc-avsync-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suite_ = std::string(pattern) + "/";
        program_ = suite_ + "program/";
        // The program finds its folder through its own executable: copied; the rest linked.
        ASSERT_EQ(MakeProgramFolder(program_, {"venc", "vcdimage", "app.ini", "dsp_data.dll",
                                               "Languages", "libbrandkit.so", "fonts"}),
                  "");
        // Black with a white flash, silence with a beep, both at kEventAt; sound without an
        // encoder delay (PCM) in one source, a common camera form (H.264/AAC in MP4, which the
        // joins in the sources' own format take) in the other. A key frame every 0.2 s lets
        // a copy start exactly at a whole second.
        const std::string at = std::to_string(kEventAt), until = std::to_string(kEventAt + 0.2);
        const std::string picture =
            "color=c=black:s=160x120:r=25:d=" + std::to_string(kClipSeconds) +
            ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(t," + at + "," + until +
            ")'";
        const std::string sound =
            "aevalsrc=exprs='if(between(t," + at + "," + until +
            "),0.5*sin(2*PI*1000*t),0)':s=48000:d=" + std::to_string(kClipSeconds);
        for (const auto& form : {std::vector<std::string>{"clip.mkv", "mpeg4", "pcm_s16le"},
                                 std::vector<std::string>{"clip.mp4", "libx264", "aac"}}) {
            ProgramRun ff = RunProgram(
                "/usr/bin/ffmpeg",
                {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", picture, "-f", "lavfi", "-i",
                 sound, "-c:v", form[1], "-g", "5", "-c:a", form[2], suite_ + form[0]},
                {suite_ + "ffmpeg.log"});
            ASSERT_EQ(ff.exitCode, 0) << ff.output;
        }
    }
    static void TearDownTestSuite() { platform::RemoveTree(suite_); }

    void SetUp() override {
        char pattern[] = "/tmp/vc-avsync-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = std::string(pattern) + "/";
        ASSERT_EQ(mkdir((tmp_ + "runtime").c_str(), 0700), 0);
    }
    void TearDown() override { platform::RemoveTree(tmp_); }

    // Two copies of a source under names of their own (a join of one name would be refused).
    std::vector<std::string> Copies(const std::string& clip, int count) {
        std::vector<std::string> paths;
        const std::string ext = clip.substr(clip.rfind('.'));
        for (int i = 1; i <= count; ++i) {
            paths.push_back(tmp_ + "part" + std::to_string(i) + ext);
            std::ofstream(paths.back(), std::ios::binary) << ReadWholeFile(suite_ + clip);
        }
        return paths;
    }

    // The program as a user runs it; the one file it made in its output folder.
    std::string Convert(std::vector<std::string> args, const std::string& outFolder) {
        args.insert(args.begin(), {"-o", outFolder});
        ProgramRun r = RunProgram(program_ + "videoconverter-cli", args,
                                  {tmp_ + "cli.log",
                                   {"VC_RUNTIME_DIR=" + tmp_ + "runtime", "HOME=" + tmp_,
                                    "XDG_CONFIG_HOME=" + tmp_ + "config"}});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> made = ListFolder(outFolder);
        EXPECT_EQ(made.size(), 1u) << r.output;
        return made.empty() ? "" : outFolder + "/" + made[0];
    }

    Timing Measure(const std::string& file) {
        Timing t;
        ProgramRun pictures = RunProgram(
            "/usr/bin/ffprobe",
            {"-v", "error", "-f", "lavfi", "-i", "movie='" + file + "',signalstats",
             "-show_entries", "frame=best_effort_timestamp_time:frame_tags=lavfi.signalstats.YAVG",
             "-of", "csv=p=0"},
            {tmp_ + "pictures.log"});
        std::vector<double> times;
        double previousLuma = 1000;
        for (const auto& row : CsvNumbers(pictures.output)) {
            if (row.size() != 2)
                continue;
            if (row[1] > previousLuma + 50)
                t.flashes.push_back(row[0]);
            previousLuma = row[1];
            times.push_back(row[0]);
        }
        t.frames = int(times.size());
        std::vector<double> steps;
        for (size_t i = 1; i < times.size(); ++i)
            steps.push_back(times[i] - times[i - 1]);
        if (!steps.empty()) {
            std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
            t.frameStep = steps[steps.size() / 2];
        }
        // -20 dB: a transform codec's pre-echo before the beep is far weaker than the beep.
        ProgramRun sound =
            RunProgram("/usr/bin/ffprobe",
                       {"-v", "error", "-f", "lavfi", "-i",
                        "amovie='" + file + "',silencedetect=n=-20dB:d=0.03", "-show_entries",
                        "frame_tags=lavfi.silence_end", "-of", "csv=p=0"},
                       {tmp_ + "sound.log"});
        for (const auto& row : CsvNumbers(sound.output))
            t.beeps.push_back(row[0]);
        return t;
    }

    // Every part's beep with its flash, every part's picture whole: the parts follow each
    // other at the part's length, and the file holds all their frames.
    void ExpectPartsInStep(const std::string& file, int parts, double partSeconds) {
        SCOPED_TRACE(file);
        Timing t = Measure(file);
        ASSERT_GT(t.frameStep, 0) << "no picture";
        ASSERT_EQ(t.flashes.size(), size_t(parts));
        ASSERT_EQ(t.beeps.size(), size_t(parts));
        const int partFrames = int(std::lround(partSeconds / t.frameStep));
        for (int k = 0; k < parts; ++k) {
            EXPECT_NEAR(t.beeps[k] - t.flashes[k], 0, kSyncTolerance) << "part " << k + 1;
            if (k > 0) {
                EXPECT_NEAR(t.flashes[k] - t.flashes[k - 1], partFrames * t.frameStep,
                            t.frameStep / 2)
                    << "part " << k + 1 << " does not begin where part " << k << " ends";
            }
        }
        EXPECT_EQ(t.frames, parts * partFrames);
        // nor is the first part's opening sound left out (a sound stream may begin earlier,
        // with the encoder's priming)
        ProgramRun starts = RunProgram("/usr/bin/ffprobe",
                                       {"-v", "error", "-show_entries",
                                        "stream=codec_type,start_time", "-of", "csv=p=0", file},
                                       {tmp_ + "starts.log"});
        double videoStart = NAN, audioStart = NAN;
        std::istringstream in(starts.output);
        std::string line;
        while (std::getline(in, line)) {
            const size_t comma = line.find(',');
            if (comma == std::string::npos)
                continue;
            const double start = std::atof(line.c_str() + comma + 1);
            if (line.compare(0, comma, "video") == 0)
                videoStart = start;
            if (line.compare(0, comma, "audio") == 0)
                audioStart = start;
        }
        EXPECT_LE(audioStart - videoStart, kSyncTolerance) << starts.output;
    }

    std::string tmp_;
};
std::string AvSync::suite_;
std::string AvSync::program_;

TEST_F(AvSync, SingleFilesOfEveryFamily) {
    // MP4/3GP (edit lists), WebM (Matroska), program streams, AVI (sound placed by byte
    // count; B-frames from libavcodec and from libxvid), FLV and ASF (the encoder's delay
    // moves the whole timeline)
    for (const char* profile : {"generic-mp4", "generic-webm", "generic-3gp", "apple-iphone",
                                "disc-vcd", "disc-dvd", "generic-avi", "archos-605", "generic-flv",
                                "generic-wmv", "generic-mpeg2", "generic-mkv"}) {
        SCOPED_TRACE(profile);
        const std::string out = tmp_ + profile;
        const std::string file = Convert({"-p", profile, suite_ + "clip.mkv"}, out);
        if (!file.empty())
            ExpectPartsInStep(file, 1, kClipSeconds);
        platform::RemoveTree(out);
    }
}

TEST_F(AvSync, JoinsOfConvertedParts) {
    // converted one by one, then copied into one file
    const std::vector<std::string> sources = Copies("clip.mkv", 2);
    for (const char* profile : {"disc-dvd", "generic-mpeg2", "generic-avi", "archos-605",
                                "disc-vcd", "generic-mp4", "generic-flv", "generic-wmv"}) {
        SCOPED_TRACE(profile);
        const std::string out = tmp_ + profile;
        const std::string file = Convert({"--join", "-p", profile, sources[0], sources[1]}, out);
        if (!file.empty())
            ExpectPartsInStep(file, 2, kClipSeconds);
        platform::RemoveTree(out);
    }
}

TEST_F(AvSync, JoinsInTheSourcesOwnFormat) {
    const std::vector<std::string> sources = Copies("clip.mp4", 2);
    // whole sources are copied into one file as they are
    std::string file =
        Convert({"--join", "-p", "original", sources[0], sources[1]}, tmp_ + "whole");
    if (!file.empty())
        ExpectPartsInStep(file, 2, kClipSeconds);
    // trimmed sources are cut by copying first (each part from 1 s to 3 s: the flash at 0.6 s)
    file = Convert({"--join", "-p", "original", "--trim", "1-3", sources[0], sources[1]},
                   tmp_ + "trimmed");
    if (!file.empty())
        ExpectPartsInStep(file, 2, kClipSeconds - 1);
}

TEST_F(AvSync, ReencodedJoins) {
    const std::vector<std::string> sources = Copies("clip.mkv", 2);
    const std::vector<std::vector<std::string>> forms = {
        {"joined.avi", "-oac", "mp3lame", "-ovc", "lavc", "-lavcopts",
         "vcodec=mpeg4:vmax_b_frames=1", "-of", "avi"},
        {"joined.flv", "-oac", "mp3lame", "-ovc", "lavc", "-lavcopts", "vcodec=flv", "-srate",
         "22050", "-of", "lavf"},
        {"joined.wmv", "-oac", "lavc", "-ovc", "lavc", "-lavcopts", "vcodec=wmv2:acodec=wmav2",
         "-of", "lavf", "-lavfopts", "format=wmv"},
        {"joined.mp4", "-oac", "lavc", "-ovc", "x264", "-lavcopts", "acodec=aac", "-of", "lavf",
         "-lavfopts", "format=mp4"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form[0]);
        std::vector<std::string> args(form.begin() + 1, form.end());
        args.insert(args.end(), {"-o", tmp_ + form[0], sources[0], sources[1]});
        ProgramRun r =
            RunProgram(std::string(VC_TEST_PROGRAM_DIR) + "venc", args, {tmp_ + "venc.log"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ExpectPartsInStep(tmp_ + form[0], 2, kClipSeconds);
    }
}

}  // namespace
