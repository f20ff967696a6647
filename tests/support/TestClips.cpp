// Short clips for tests, made by the ffmpeg command.
#include "TestClips.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "RunProgram.h"

namespace {

// A new stream takes the global C++ locale, which could write 2.5 as "2,5"; the classic locale
// keeps the point that ffmpeg's options need.
std::string Number(double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

}  // namespace

Clip CodedClip(double seconds, const std::string& vcodec, const std::string& acodec,
               const std::string& size, const std::string& picture) {
    Clip clip;
    clip.seconds = seconds;
    clip.picture = picture;
    clip.size = size;
    clip.vcodec = vcodec;
    clip.acodec = acodec;
    clip.shortest = true;
    return clip;
}

Clip ScaledDownClip(const std::string& vcodec, const std::vector<std::string>& videoOptions) {
    Clip clip;
    clip.seconds = 3;
    clip.picture = "testsrc2";
    clip.size = "640x480";
    // The leading comma chains the scaling onto the lavfi source itself, which leaves "-vf" free
    // for the caller's videoOptions.
    clip.pictureFilter = ",scale=320:240";
    clip.channels = 2;
    clip.vcodec = vcodec;
    clip.acodec = "aac";
    clip.extra = videoOptions;
    clip.extra.insert(clip.extra.end(), {"-b:a", "96k"});
    return clip;
}

Clip WidePalClip(double seconds) {
    Clip clip;
    clip.seconds = seconds;
    clip.picture = "testsrc2";
    clip.size = "720x576";
    // 720/576 is 1.25, and 1.25 times 64/45 is 16:9, the shape the picture is shown in.
    clip.sar = "64/45";
    clip.tone = 0;
    clip.vcodec = "mpeg4";
    clip.extra = {"-q:v", "10"};
    return clip;
}

// The order matters, because ffmpeg applies options to the next file named: the inputs come first,
// then the output options, and path last. The clip's extra options follow the codecs and the
// aspect, still ahead of path.
std::vector<std::string> ClipArguments(const Clip& clip, const std::string& path) {
    const std::string length = Number(clip.seconds);
    // The length is set in one place only: in each source, or by "-t" on the output when cutOutput
    // is set.
    const std::string sourceLength = clip.cutOutput ? "" : ":duration=" + length;
    std::vector<std::string> args = {"-nostdin", "-loglevel", "error", "-y"};
    if (!clip.picture.empty()) {
        // The first option of a lavfi source follows "=", later ones ":". So "testsrc" becomes
        // "testsrc=size=320x240:rate=25", while "color=c=black" becomes
        // "color=c=black:size=320x240:rate=25".
        const char* joint = clip.picture.find('=') == std::string::npos ? "=" : ":";
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 clip.picture + joint + "size=" + clip.size + ":rate=" + clip.rate +
                                     sourceLength + clip.pictureFilter});
    }
    if (clip.tone > 0)
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=" + std::to_string(clip.tone) + ":sample_rate=" +
                                     std::to_string(clip.sampleRate) + sourceLength});
    if (clip.channels > 0)
        args.insert(args.end(), {"-ac", std::to_string(clip.channels)});
    if (clip.cutOutput)
        args.insert(args.end(), {"-t", length});
    if (!clip.sar.empty())
        args.insert(args.end(), {"-vf", "setsar=" + clip.sar});
    if (!clip.vcodec.empty())
        args.insert(args.end(), {"-c:v", clip.vcodec});
    if (!clip.acodec.empty())
        args.insert(args.end(), {"-c:a", clip.acodec});
    args.insert(args.end(), clip.extra.begin(), clip.extra.end());
    if (clip.shortest)
        args.push_back("-shortest");
    args.push_back(path);
    return args;
}

bool MakeClip(const Clip& clip, const std::string& path, std::string* messages) {
    const std::string log = path + ".ffmpeg.log";
    const ProgramRun run = RunProgram("/usr/bin/ffmpeg", ClipArguments(clip, path), {log});
    // The output is already in run.output, so the log can go whether or not the clip was made.
    std::remove(log.c_str());
    struct stat st;
    // An exit code of 0 is not enough: a missing or empty file counts as a failure too.
    const bool made = run.exitCode == 0 && stat(path.c_str(), &st) == 0 && st.st_size > 0;
    if (messages)
        *messages = made ? "" : "ffmpeg " + std::to_string(run.exitCode) + ": " + run.output;
    return made;
}

double ProbeDuration(const std::string& file, const std::string& log) {
    const std::string out =
        RunProgram("/usr/bin/ffprobe",
                   {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file},
                   {log})
            .output;
    // The log holds errors as well as the value, so text that does not start with a digit, such as
    // "N/A" or a message, gives -1, while "2.000000" gives 2.
    return out.empty() || !std::isdigit(static_cast<unsigned char>(out[0]))
               ? -1
               : std::atof(out.c_str());
}

// Each line is split at its first "=", so "width=640" is stored as "640" under "width"; lines
// without one are skipped. The run is limited to 120 seconds, and whatever was logged by then is
// still parsed.
std::map<std::string, std::string> ProbeEntries(const std::string& file, const std::string& select,
                                                const std::string& entries,
                                                const std::string& log) {
    std::vector<std::string> args = {"-v", "error"};
    if (!select.empty())
        args.insert(args.end(), {"-select_streams", select});
    args.insert(args.end(), {"-show_entries", entries, "-of", "default=nw=1", file});
    std::map<std::string, std::string> found;
    std::istringstream in(RunProgram("/usr/bin/ffprobe", args, {log, {}, 120000}).output);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            found.emplace(line.substr(0, eq), line.substr(eq + 1));  // the first one stays
    }
    return found;
}

// "30000/1001" gives about 29.97, "64:45" about 1.42 and "25" just 25. A denominator that is zero,
// negative or not a number gives 0, so "0/0" never divides.
double Ratio(const std::string& text) {
    const size_t sep = text.find_first_of(":/");
    if (sep == std::string::npos)
        return std::atof(text.c_str());
    const double den = std::atof(text.c_str() + sep + 1);
    return den > 0 ? std::atof(text.substr(0, sep).c_str()) / den : 0;
}
