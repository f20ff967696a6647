// dvdimage: authors a DVD-Video title set from VOB files, or the disc's table of contents,
// by running dvdauthor, and reports its progress to the program.
//
//   dvdimage [-sfm NAME] -o DIR -v TV+WxH+ASPECT -a CODEC+LANG [-c LIST] -f FILE [[-c LIST] -f
//   FILE]... dvdimage [-sfm NAME] -T -o DIR
//   dvdimage [-sfm NAME] -I FILE.iso [-V LABEL] -o DIR
//
// The first form writes one title set into DIR/VIDEO_TS: the files in the given order, the
// chapter points of a -c (seconds, or [[h:]m:]s, from the start of each file) applying to
// the -f that follows it. TV is ntsc or pal, ASPECT 4:3 or 16:9 (empty: as the stream says),
// CODEC ac3, mp2, lpcm or dts. The second form writes the table of contents for the title
// sets in DIR/VIDEO_TS; the TV system is read from the title set that is there. The third
// writes a disc image of DIR (VIDEO_TS, AUDIO_TS) into FILE, which must not exist, with
// genisoimage: ISO 9660 with the UDF bridge a DVD player reads, the volume id LABEL made of
// the characters a volume id allows and cut to 32.
// Progress: stage 1 with the mebibytes of VOB data examined, stage 2 with 0..100 per cent.
// Without -sfm the tool runs standalone (progress on standard error, result in the exit
// status); with it, the result also goes into the block's status: 0 success, 1 failure,
// 2 stopped by the abort request.
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/ToolArgs.h"
#include "common/ToolLink.h"
#include "common/ToolMain.h"
#include "disc/MpegCheck.h"
#include "disc/ScratchFolder.h"
#include "platform/Folders.h"
#include "platform/TextSplit.h"
#include "protocol/ChildRunner.h"

namespace {

using platform::Split;

constexpr int kStageExamine = 1;
constexpr int kStageWrite = 2;

struct TitleFile {
    std::string chapters;  // empty: no -c before this file
    std::string path;
};

struct Options {
    std::string sfm, out, video, audio;
    bool toc = false;
    std::string iso, label;
    std::vector<TitleFile> files;
};

struct VideoSpec {
    TvSystem tv = TvSystem::Unknown;
    int width = 0;
    int height = 0;
    std::string aspect;  // "4:3", "16:9" or empty
};

struct AudioSpec {
    std::string format;  // dvdauthor's name: ac3, mp2, pcm, dts
    std::string language;
};

void Error(const std::string& text) {
    ToolError("dvdimage", text);
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// "pal+720x576+4:3": TV system, picture size, aspect (may be empty).
bool ParseVideo(const std::string& text, VideoSpec& v, std::string& error) {
    const std::vector<std::string> p = Split(Lower(text), '+');
    if (p.size() < 2 || p.size() > 3) {
        error = "-v " + text + ": expected TV+WIDTHxHEIGHT+ASPECT";
        return false;
    }
    if (p[0] == "ntsc") {
        v.tv = TvSystem::Ntsc;
    } else if (p[0] == "pal") {
        v.tv = TvSystem::Pal;
    } else {
        error = "-v " + text + ": the TV system must be ntsc or pal";
        return false;
    }
    char x = 0;
    char rest = 0;
    if (sscanf(p[1].c_str(), "%d%c%d%c", &v.width, &x, &v.height, &rest) != 3 || x != 'x') {
        error = "-v " + text + ": the picture size must read WIDTHxHEIGHT";
        return false;
    }
    const int lines = v.tv == TvSystem::Ntsc ? 480 : 576;
    const bool sizeOk =
        ((v.width == 720 || v.width == 704 || v.width == 352) && v.height == lines) ||
        (v.width == 352 && v.height == lines / 2);
    if (!sizeOk) {
        error = "-v " + text + ": " + p[1] + " is not a DVD picture size for " + p[0];
        return false;
    }
    v.aspect = p.size() == 3 ? p[2] : "";
    if (!v.aspect.empty() && v.aspect != "4:3" && v.aspect != "16:9") {
        error = "-v " + text + ": the aspect must be 4:3 or 16:9";
        return false;
    }
    return true;
}

// "ac3+en": the audio format and its language code.
bool ParseAudio(const std::string& text, AudioSpec& a, std::string& error) {
    const std::vector<std::string> p = Split(Lower(text), '+');
    if (p.size() != 2) {
        error = "-a " + text + ": expected CODEC+LANGUAGE";
        return false;
    }
    const std::string& c = p[0];
    if (c == "ac3" || c == "ac-3") {
        a.format = "ac3";
    } else if (c == "mp2" || c == "mpa" || c == "mpeg" || c == "mp2a") {
        a.format = "mp2";
    } else if (c == "lpcm" || c == "pcm") {
        a.format = "pcm";
    } else if (c == "dts") {
        a.format = "dts";
    } else {
        error = "-a " + text + ": the audio format must be ac3, mp2, lpcm or dts";
        return false;
    }
    if (p[1].size() != 2 || !isalpha(static_cast<unsigned char>(p[1][0])) ||
        !isalpha(static_cast<unsigned char>(p[1][1]))) {
        error = "-a " + text + ": the language must be a two-letter code";
        return false;
    }
    a.language = p[1];
    return true;
}

// Chapter points: a comma-separated list of seconds or [[h:]m:]s[.frac] times.
bool ValidChapterList(const std::string& list) {
    if (list.empty())
        return false;
    for (const std::string& item : Split(list, ',')) {
        if (item.empty())
            return false;
        for (char c : item) {
            if (!isdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return false;
        }
    }
    return true;
}

bool ParseArguments(const std::vector<std::string>& a, Options& o, std::string& error) {
    // -c gives the chapters of the next -f's file.
    std::string pendingChapters;
    std::string file;
    const std::vector<ToolOption> options = {
        {"-sfm", &o.sfm},
        {"-o", &o.out},
        {"-v", &o.video},
        {"-a", &o.audio},
        {"-c", &pendingChapters,
         [&](std::string& e) {
             if (ValidChapterList(pendingChapters))
                 return true;
             e = "-c " + pendingChapters + ": not a list of chapter times";
             return false;
         }},
        {"-f", &file,
         [&](std::string&) {
             o.files.push_back({pendingChapters, file});
             pendingChapters.clear();
             return true;
         }},
        {"-T", &o.toc},
        {"-I", &o.iso},
        {"-V", &o.label},
    };
    if (!ParseToolArguments(a, options, error))
        return false;
    if (o.out.empty()) {
        error =
            "usage: dvdimage [-sfm NAME] -o DIR -v TV+WxH+ASPECT -a CODEC+LANG "
            "[-c LIST] -f FILE ... | dvdimage [-sfm NAME] -T -o DIR | dvdimage [-sfm NAME] "
            "-I FILE.iso [-V LABEL] -o DIR";
        return false;
    }
    if (!o.iso.empty()) {
        if (o.toc || !o.files.empty() || !o.video.empty() || !o.audio.empty()) {
            error = "-I takes only -o and -V";
            return false;
        }
        return true;
    }
    if (!o.label.empty()) {
        error = "-V goes with -I";
        return false;
    }
    if (o.toc && (!o.files.empty() || !o.video.empty() || !o.audio.empty())) {
        error = "-T takes only -o";
        return false;
    }
    if (!o.toc && (o.video.empty() || o.audio.empty() || o.files.empty())) {
        error = "a title set needs -v, -a and at least one -f";
        return false;
    }
    if (!pendingChapters.empty()) {
        error = "-c " + pendingChapters + " is not followed by a -f";
        return false;
    }
    return true;
}

// Translates dvdauthor's STAT lines into stages 1 and 2.
class ProgressTranslator {
public:
    // inputMiB: the title's input in whole mebibytes, the ceiling of stage 1; -1: none.
    explicit ProgressTranslator(CToolLink& link, long long inputMiB = -1)
        : link_(link), inputMiB_(inputMiB) {}

    void Line(const std::string& line) {
        int mb = 0;
        int a = 0;
        int b = 0;
        int pct = 0;
        if (line.compare(0, 4, "ERR:") == 0) {
            if (firstError_.empty())
                firstError_ = Trim(line.substr(4));
            Error("dvdauthor: " + Trim(line.substr(4)));
        } else if (line.compare(0, 5, "WARN:") == 0) {
            lastWarning_ = Trim(line.substr(5));
        } else if (sscanf(line.c_str(), "STAT: VOBU %d at %dMB", &a, &mb) == 2) {
            // dvdauthor counts what it has written, which can run a little past the input;
            // the program scales this by the input's total, so it must not exceed it.
            Send(kStageExamine, inputMiB_ >= 0 && mb > inputMiB_ ? inputMiB_ : mb);
        } else if (sscanf(line.c_str(), "STAT: fixing VOBU at %dMB (%d/%d, %d%%)", &mb, &a, &b,
                          &pct) == 4) {
            Send(kStageWrite, pct);
        } else if (sscanf(line.c_str(), "STAT: fixed %d VOBUs", &a) == 1) {
            Send(kStageWrite, 100, true);
        }
    }

    void Send(int stage, long long value, bool force = false) {
        if (stage < lastStage_)
            return;
        if (stage == lastStage_ && value < lastValue_)
            value = lastValue_;
        lastStage_ = stage;
        lastValue_ = value;
        link_.Progress(stage, static_cast<int>(value), force);
    }

    const std::string& FirstError() const { return firstError_; }
    // What explains a failure best: the first error, else the last warning.
    const std::string& Reason() const { return firstError_.empty() ? lastWarning_ : firstError_; }

private:
    static std::string Trim(const std::string& s) {
        const size_t b = s.find_first_not_of(" \t");
        return b == std::string::npos ? std::string() : s.substr(b);
    }
    CToolLink& link_;
    long long inputMiB_;
    int lastStage_ = 0;
    long long lastValue_ = 0;
    std::string firstError_;
    std::string lastWarning_;
};

// TV system of an authored title set, from the video attributes of its VTS_nn_0.IFO.
TvSystem TvSystemOfTitleSet(const std::string& videoTs, std::string& ifoName) {
    for (const std::string& n : platform::FolderNames(videoTs)) {
        if (n.size() != 12 || n.compare(0, 4, "VTS_") != 0 || n.compare(6, 6, "_0.IFO") != 0) {
            continue;
        }
        std::ifstream in(videoTs + "/" + n, std::ios::binary);
        char head[0x202] = {};
        if (!in.read(head, sizeof(head)) || memcmp(head, "DVDVIDEO-VTS", 12) != 0)
            continue;
        ifoName = n;
        // Video attributes at 0x200: bits 5..4 of the first byte are the TV standard.
        const int standard = (static_cast<unsigned char>(head[0x200]) >> 4) & 3;
        return standard == 0 ? TvSystem::Ntsc : standard == 1 ? TvSystem::Pal : TvSystem::Unknown;
    }
    return TvSystem::Unknown;
}

// The names in a folder, to tell afterwards what a run added.
std::set<std::string> EntriesOf(const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& n : platform::FolderNames(folder))
        names.insert(n);
    return names;
}

// Removes what a failed or stopped run added to VIDEO_TS, so no half title set stays.
void RemoveNewEntries(const std::string& videoTs, const std::set<std::string>& before) {
    for (const std::string& n : platform::FolderNames(videoTs)) {
        if (!before.count(n))
            platform::RemoveTree(videoTs + "/" + n);
    }
}

int RunDvdauthor(const std::vector<std::string>& args, TvSystem tv, const std::string& videoTs,
                 CToolLink& link, ProgressTranslator& progress) {
    const std::string exe = FindOnPath("dvdauthor");
    if (exe.empty()) {
        Error("dvdauthor was not found on PATH");
        return kStatusFailure;
    }
    std::string runtime = platform::RuntimeFolder();
    CScratchFolder scratch(runtime.empty() ? videoTs : runtime, "dvdimage-");
    if (!scratch.Ok()) {
        const int err = errno;
        Error("cannot create a folder for the dvdauthor log");
        link.SetCause(CToolLink::WriteFailureCause(err));
        return kStatusFailure;
    }
    const std::set<std::string> before = EntriesOf(videoTs);
    // dvdauthor takes the TV system of the disc's menus from the environment only.
    // The STAT lines followed below are dvdauthor's untranslated ones.
    const std::vector<std::string> env = {
        std::string("VIDEO_FORMAT=") + (tv == TvSystem::Ntsc ? "NTSC" : "PAL"), "LC_ALL=C"};
    const ChildRunResult r = RunChildFollowingOutput(
        exe, args, env, scratch.Path() + "/dvdauthor.log",
        [&](const std::string& line) { progress.Line(line); },
        [&]() { return link.AbortRequested(); });
    if (r.outcome == ChildRunResult::NotStarted) {
        Error(r.error);
        return kStatusFailure;
    }
    if (r.outcome == ChildRunResult::Stopped) {
        RemoveNewEntries(videoTs, before);
        Error("stopped");
        return kStatusStopped;
    }
    if (r.exitCode != 0 || !progress.FirstError().empty()) {
        RemoveNewEntries(videoTs, before);
        Error("dvdauthor failed (exit status " + std::to_string(r.exitCode) + ")" +
              (progress.Reason().empty() ? "" : ": " + progress.Reason()));
        return kStatusFailure;
    }
    return kStatusSuccess;
}

// The title set's one aspect, which its IFO states: the chosen one, else the one most of the
// titles' streams are flagged with (the encoder gave each title 4:3 or 16:9).
std::string TitleSetAspect(const VideoSpec& v, const std::vector<TitleFile>& files) {
    if (!v.aspect.empty())
        return v.aspect;
    int wide = 0, narrow = 0;
    for (const TitleFile& f : files) {
        MpegFacts facts;
        std::string ignored;
        if (ReadMpegFacts(f.path, facts, ignored) && facts.displayAspect > 0)
            ++(facts.displayAspect >= 1.55 ? wide : narrow);
    }
    return wide > narrow ? "16:9" : "4:3";
}

// dvdauthor 0.7.2 rejects the size token of -v; it reads the size from the stream, which has
// been checked against it. A 16:9 title is shown whole on a 4:3 set, with bars (no pan and
// scan: the stream holds no pan vectors).
std::vector<std::string> TitleSetArguments(const Options& o, const VideoSpec& v,
                                           const AudioSpec& au, const std::string& aspect) {
    std::vector<std::string> args = {
        "-o",
        SafePathArgument(o.out),
        "-t",
        "-v",
        std::string(TvSystemName(v.tv)) + "+" + aspect + (aspect == "16:9" ? "+nopanscan" : ""),
        "-a",
        au.format + "+" + au.language};
    for (const TitleFile& f : o.files) {
        if (!f.chapters.empty()) {
            args.push_back("-c");
            args.push_back(f.chapters);
        }
        args.push_back("-f");
        args.push_back(SafePathArgument(f.path));
    }
    return args;
}

// The title's input in whole mebibytes, the ceiling of stage 1.
long long InputMiB(const std::vector<TitleFile>& files) {
    long long inputBytes = 0;
    for (const TitleFile& f : files) {
        struct stat st;
        if (stat(f.path.c_str(), &st) == 0)
            inputBytes += st.st_size;
    }
    return inputBytes >> 20;
}

// The -v and -a specs read, and every file a stream that fits them; false after the error.
bool CheckTitleInputs(const Options& o, VideoSpec& v, AudioSpec& au) {
    std::string error;
    if (!ParseVideo(o.video, v, error) || !ParseAudio(o.audio, au, error)) {
        Error(error);
        return false;
    }
    for (const TitleFile& f : o.files) {
        const std::string problem = CheckDvdStream(f.path, v.tv, v.width, v.height, au.format);
        if (!problem.empty()) {
            Error(problem);
            return false;
        }
    }
    return true;
}

int AuthorTitleSet(const Options& o, CToolLink& link) {
    VideoSpec v;
    AudioSpec au;
    if (!CheckTitleInputs(o, v, au))
        return kStatusFailure;
    const std::string videoTs = o.out + "/VIDEO_TS";
    if (!platform::MakeFolder(o.out) || !platform::MakeFolder(videoTs)) {
        const int err = errno;
        Error("cannot create " + videoTs);
        link.SetCause(CToolLink::WriteFailureCause(err));
        return kStatusFailure;
    }
    const std::vector<std::string> args = TitleSetArguments(o, v, au, TitleSetAspect(v, o.files));
    ProgressTranslator progress(link, InputMiB(o.files));
    progress.Send(kStageExamine, 0, true);
    const std::set<std::string> before = EntriesOf(videoTs);
    const int status = RunDvdauthor(args, v.tv, videoTs, link, progress);
    if (status != kStatusSuccess)
        return status;
    bool madeTitleSet = false;
    for (const std::string& n : platform::FolderNames(videoTs)) {
        if (!before.count(n) && n.size() == 12 && n.compare(6, 6, "_0.IFO") == 0)
            madeTitleSet = true;
    }
    if (!madeTitleSet) {
        RemoveNewEntries(videoTs, before);
        Error("dvdauthor wrote no title set into " + videoTs);
        return kStatusFailure;
    }
    progress.Send(kStageWrite, 100, true);
    return kStatusSuccess;
}

int WriteTableOfContents(const Options& o, CToolLink& link) {
    const std::string videoTs = o.out + "/VIDEO_TS";
    std::string ifo;
    const TvSystem tv = TvSystemOfTitleSet(videoTs, ifo);
    if (ifo.empty()) {
        Error(videoTs + ": no title set to write a table of contents for");
        return kStatusFailure;
    }
    if (tv == TvSystem::Unknown) {
        Error(videoTs + "/" + ifo + ": the title set names no TV system");
        return kStatusFailure;
    }
    ProgressTranslator progress(link);
    const int status =
        RunDvdauthor({"-o", SafePathArgument(o.out), "-T"}, tv, videoTs, link, progress);
    if (status != kStatusSuccess)
        return status;
    struct stat st;
    if (stat((videoTs + "/VIDEO_TS.IFO").c_str(), &st) != 0) {
        Error("dvdauthor wrote no VIDEO_TS.IFO into " + videoTs);
        return kStatusFailure;
    }
    return kStatusSuccess;
}

// A volume id of the characters ISO 9660 allows in one (A-Z, 0-9, _), at most 32 of them:
// letters go to upper case, every other character (a UTF-8 sequence as a whole) becomes "_".
std::string VolumeId(const std::string& label) {
    std::string id;
    for (size_t i = 0; i < label.size() && id.size() < 32; ++i) {
        const unsigned char c = static_cast<unsigned char>(label[i]);
        if (isalnum(c) && c < 0x80)
            id += static_cast<char>(toupper(c));
        else
            id += '_';
        if (c >= 0xC0)  // skip the continuation bytes of this character
            while (i + 1 < label.size() &&
                   (static_cast<unsigned char>(label[i + 1]) & 0xC0) == 0x80)
                ++i;
    }
    return id.empty() ? "DVD_VIDEO" : id;
}

// genisoimage's run for WriteIso, its log in logFolder: a ToolStatus; a failed or stopped
// run leaves no image.
int RunGenisoimage(const Options& o, const std::string& exe, const std::string& logFolder,
                   CToolLink& link) {
    struct stat st;
    const std::vector<std::string> args = {"-dvd-video",           "-udf", "-V",
                                           VolumeId(o.label),      "-o",   SafePathArgument(o.iso),
                                           SafePathArgument(o.out)};
    ProgressTranslator progress(link);
    progress.Send(kStageWrite, 0, true);
    std::string lastLine;
    const ChildRunResult r = RunChildFollowingOutput(
        exe, args, {"LC_ALL=C"}, logFolder + "/genisoimage.log",
        [&](const std::string& line) {
            double pct = 0;
            if (sscanf(line.c_str(), " %lf%% done", &pct) == 1)
                progress.Send(kStageWrite, static_cast<long long>(pct));
            else if (!line.empty())
                lastLine = line;
        },
        [&]() { return link.AbortRequested(); });
    auto removeImage = [&] { unlink(o.iso.c_str()); };
    if (r.outcome == ChildRunResult::NotStarted) {
        Error(r.error);
        return kStatusFailure;
    }
    if (r.outcome == ChildRunResult::Stopped) {
        removeImage();
        Error("stopped");
        return kStatusStopped;
    }
    const bool made = stat(o.iso.c_str(), &st) == 0;
    const int err = made ? 0 : errno;  // why the image is not there, if it is not
    if (r.exitCode != 0 || !made || st.st_size == 0) {
        removeImage();
        Error("genisoimage failed (exit status " + std::to_string(r.exitCode) + ")" +
              (lastLine.empty() ? "" : ": " + lastLine));
        if (lastLine.find("No space left") != std::string::npos)
            link.SetCause(CToolLink::WriteFailureCause(ENOSPC));
        else if (err == EACCES)
            link.SetCause(CToolLink::WriteFailureCause(err));
        return kStatusFailure;
    }
    progress.Send(kStageWrite, 100, true);
    return kStatusSuccess;
}

// The disc image of the folder: genisoimage's "NN.NN% done" lines are stage 2's per cent.
int WriteIso(const Options& o, CToolLink& link) {
    struct stat st;
    if (stat((o.out + "/VIDEO_TS/VIDEO_TS.IFO").c_str(), &st) != 0) {
        Error(o.out + "/VIDEO_TS: no authored disc to write an image of");
        return kStatusFailure;
    }
    if (lstat(o.iso.c_str(), &st) == 0) {
        Error(o.iso + " exists already; dvdimage never overwrites");
        return kStatusFailure;
    }
    const std::string exe = FindOnPath("genisoimage");
    if (exe.empty()) {
        Error("genisoimage was not found on PATH");
        return kStatusFailure;
    }
    std::string runtime = platform::RuntimeFolder();
    CScratchFolder scratch(runtime.empty() ? o.out : runtime, "dvdimage-");
    if (!scratch.Ok()) {
        const int err = errno;
        Error("cannot create a folder for the genisoimage log");
        link.SetCause(CToolLink::WriteFailureCause(err));
        return kStatusFailure;
    }
    return RunGenisoimage(o, exe, scratch.Path(), link);
}

// The work the arguments chose: a disc image, a table of contents, or a title set.
int32_t Run(const Options& o, CToolLink& link) {
    return !o.iso.empty() ? WriteIso(o, link)
           : o.toc        ? WriteTableOfContents(o, link)
                          : AuthorTitleSet(o, link);
}

}  // namespace

int main(int argc, char** argv) {
    return RunDiscToolMain<Options>(argc, argv, "dvdimage", ParseArguments, Run);
}
