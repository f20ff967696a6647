#pragma once
// Short clips for tests, made at test time by the ffmpeg command from its lavfi sources (a test
// picture and a 440 Hz tone, of a length, size and rate, in the codecs given), and what the
// readers say of a file read back.
#include <map>
#include <string>
#include <vector>

struct Clip {
    double seconds = 2;
    // The picture: a lavfi video source ("testsrc", "testsrc2", "color=c=black", ...) and filters
    // after it (",scale=320:240"); no source: no picture.
    std::string picture = "testsrc";
    std::string size = "320x240";
    std::string rate = "25";
    std::string pictureFilter;
    // The sound: a tone of this frequency (0: none) and sample rate; channels 0: the source's.
    int tone = 440;
    int sampleRate = 44100;
    int channels = 0;
    // Codecs ("-c:v", "-c:a"; empty: the container's own), the pixel aspect ("64/45": set by a
    // "-vf setsar", so not beside a "-vf" of extra; empty: square) and further output options.
    std::string vcodec;
    std::string acodec;
    std::string sar;
    std::vector<std::string> extra;
    // Ends with the shorter of picture and sound.
    bool shortest = false;
    // The sources run on and "-t" cuts the output at the length, in place of the sources' own
    // length (a resampled sound's last frame then differs).
    bool cutOutput = false;
};

// The clip most suites convert: seconds of a test picture with the tone, in those codecs, ending
// with the shorter stream.
Clip CodedClip(double seconds, const std::string& vcodec, const std::string& acodec,
               const std::string& size = "320x240", const std::string& picture = "testsrc");

// Three seconds of testsrc2 made at 640x480 and scaled down to 320x240 (at 320x240 its shapes
// comb like fields), with a stereo tone in AAC at 96 kbit/s: the picture in that codec and
// with those options.
Clip ScaledDownClip(const std::string& vcodec, const std::vector<std::string>& videoOptions);

// A wide PAL DVD picture: 720x576 of testsrc2 with 64:45 pixels, MPEG-4, no sound.
Clip WidePalClip(double seconds);

// The ffmpeg arguments that write the clip to path (numbers in the C locale's form).
std::vector<std::string> ClipArguments(const Clip& clip, const std::string& path);
// Writes it with /usr/bin/ffmpeg (its messages go to a log beside the clip, removed after).
// False when ffmpeg fails or writes nothing; its messages are then in *messages.
bool MakeClip(const Clip& clip, const std::string& path, std::string* messages = nullptr);

// The duration ffprobe reads in the file's header, in seconds; -1 when it reads none (its
// messages go to log).
double ProbeDuration(const std::string& file, const std::string& log);
// ffprobe's first "key=value" of each of the entries ("stream=width,height", "format=duration")
// for a stream selector ("v", "a:1"; empty: none); its messages go to log.
std::map<std::string, std::string> ProbeEntries(const std::string& file, const std::string& select,
                                                const std::string& entries, const std::string& log);
// A ratio as the readers write one ("64:45", "30000/1001") or a plain number; 0 when the
// denominator is 0.
double Ratio(const std::string& text);
