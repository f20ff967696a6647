#include "VencOptions.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

// --- value readers: the whole text must be the value, nothing is guessed ---------------------

bool ReadInt(const std::string& text, long minValue, long maxValue, int* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    if (errno || *end != '\0' || v < minValue || v > maxValue) return false;
    *out = int(v);
    return true;
}

bool ReadDouble(const std::string& text, double minValue, double maxValue, double* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = strtod(text.c_str(), &end);
    if (errno || *end != '\0' || !std::isfinite(v) || v < minValue || v > maxValue) return false;
    *out = v;
    return true;
}

// "30000/1001", "4/3", "23.976025", "25". Decimals are kept as a fraction over 1000000 and
// reduced; the pipeline snaps them to the standard rates.
bool ReadRational(const std::string& text, VencRational* out) {
    size_t slash = text.find('/');
    if (slash == std::string::npos) slash = text.find(':');
    if (slash != std::string::npos) {
        int n = 0, d = 0;
        if (!ReadInt(text.substr(0, slash), 1, INT_MAX, &n) ||
            !ReadInt(text.substr(slash + 1), 1, INT_MAX, &d))
            return false;
        out->num = n;
        out->den = d;
        return true;
    }
    double v = 0;
    if (!ReadDouble(text, 0.001, 1000000.0, &v)) return false;
    long long n = llround(v * 1000000.0), d = 1000000;
    long long a = n, b = d;
    while (b) {
        long long t = a % b;
        a = b;
        b = t;
    }
    n /= a;
    d /= a;
    while (n > INT_MAX || d > INT_MAX) {
        n /= 10;
        d /= 10;
    }
    if (n <= 0 || d <= 0) return false;
    out->num = int(n);
    out->den = int(d);
    return true;
}

bool OneOf(const std::string& v, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (v == a) return true;
    return false;
}

// --- sub-option lists: "k=v:k=v:flag" ---------------------------------------------------------

enum class SubType { Flag, Int, Number, Text, Ratio };

struct SubOption {
    const char* name;
    SubType type;
    const char* meaning;
    std::function<bool(VencOptions&, const std::string&)> set;
};

bool ParseSubList(const char* option, const std::vector<SubOption>& table,
                  const std::string& list, VencOptions& o, std::string* error) {
    if (list.empty()) {
        *error = std::string(option) + ": empty sub-option list";
        return false;
    }
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ':')) {
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        const SubOption* found = nullptr;
        for (const SubOption& s : table)
            if (key == s.name) found = &s;
        if (!found) {
            *error = std::string(option) + ": unknown sub-option '" + key + "'";
            return false;
        }
        bool hasValue = eq != std::string::npos;
        if ((found->type == SubType::Flag) == hasValue || !found->set(o, value)) {
            *error = std::string(option) + ": malformed value for '" + key + "' in '" + item + "'";
            return false;
        }
    }
    return true;
}

// Bit rates: kbit/s; values above 16000 are taken as bit/s (as in the command-line habit of
// the field) and converted.
bool ReadKbit(const std::string& v, int* out) {
    int n = 0;
    if (!ReadInt(v, 1, 1000000000, &n)) return false;
    *out = n > 16000 ? n / 1000 : n;
    return true;
}

const std::vector<SubOption>& LavcTable() {
    static const std::vector<SubOption> table = {
        {"vcodec", SubType::Text, "video encoder (mpeg1video, mpeg2video, mpeg4, h264, ...)",
         [](VencOptions& o, const std::string& v) { o.lavc.vcodec = v; return !v.empty(); }},
        {"vbitrate", SubType::Int, "video bit rate, kbit/s",
         [](VencOptions& o, const std::string& v) { return ReadKbit(v, &o.lavc.vbitrate); }},
        {"vqscale", SubType::Int, "constant quantiser 1..31",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 1, 31, &o.lavc.vqscale); }},
        {"vqmin", SubType::Int, "smallest quantiser",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 1, 31, &o.lavc.vqmin); }},
        {"vqmax", SubType::Int, "largest quantiser",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 1, 31, &o.lavc.vqmax); }},
        {"keyint", SubType::Int, "largest distance between key frames",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 1, 1000, &o.lavc.keyint); }},
        {"vmax_b_frames", SubType::Int, "B-frames between references",
         [](VencOptions& o, const std::string& v) {
             return ReadInt(v, 0, 16, &o.lavc.maxBFrames);
         }},
        {"vrc_buf_size", SubType::Int, "rate-control (VBV) buffer, kbit",
         [](VencOptions& o, const std::string& v) {
             return ReadInt(v, 1, 1000000, &o.lavc.rcBufSize);
         }},
        {"vrc_maxrate", SubType::Int, "highest bit rate, kbit/s",
         [](VencOptions& o, const std::string& v) { return ReadKbit(v, &o.lavc.rcMaxRate); }},
        {"vrc_minrate", SubType::Int, "lowest bit rate, kbit/s",
         [](VencOptions& o, const std::string& v) { return ReadKbit(v, &o.lavc.rcMinRate); }},
        {"aspect", SubType::Ratio, "display aspect ratio (4/3, 16/9, 1.7777)",
         [](VencOptions& o, const std::string& v) { return ReadRational(v, &o.lavc.aspect); }},
        {"threads", SubType::Int, "encoder threads, 0 automatic",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 0, 64, &o.lavc.threads); }},
        {"mbd", SubType::Int, "macroblock decision 0..2",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 0, 2, &o.lavc.mbd); }},
        {"trell", SubType::Flag, "trellis quantisation",
         [](VencOptions& o, const std::string&) { return o.lavc.trell = true; }},
        {"acodec", SubType::Text, "audio encoder (mp2, ac3, aac, wmav2, libmp3lame, ...)",
         [](VencOptions& o, const std::string& v) { o.lavc.acodec = v; return !v.empty(); }},
        {"abitrate", SubType::Int, "audio bit rate, kbit/s",
         [](VencOptions& o, const std::string& v) { return ReadKbit(v, &o.lavc.abitrate); }},
    };
    return table;
}

const std::vector<SubOption>& XvidTable() {
    static const std::vector<SubOption> table = {
        {"bitrate", SubType::Int, "video bit rate, kbit/s",
         [](VencOptions& o, const std::string& v) { return ReadKbit(v, &o.xvid.bitrate); }},
        {"fixed_quant", SubType::Int, "constant quantiser 1..31",
         [](VencOptions& o, const std::string& v) {
             return ReadInt(v, 1, 31, &o.xvid.fixedQuant);
         }},
        {"max_bframes", SubType::Int, "B-frames between references",
         [](VencOptions& o, const std::string& v) {
             return ReadInt(v, 0, 4, &o.xvid.maxBFrames);
         }},
    };
    return table;
}

// -x264encopts and -x265encopts: the same names, each encoder's own presets and profiles.
// Rates of the newer options are kbit/s only: a 4K ceiling is well above the 16000 at which
// the older fields switch to bit/s.
bool ReadRate(const std::string& v, int* out) { return ReadInt(v, 1, 1000000, out); }

// oldRates: bitrate keeps the older fields' bit/s reading above 16000 (x264 templates use it).
std::vector<SubOption> H26xTable(VencX264Options VencOptions::*field,
                                 std::initializer_list<const char*> profiles,
                                 const char* profileText, double maxLevel, bool oldRates) {
    std::vector<const char*> profileList(profiles);
    return {
        {"bitrate", SubType::Int, "video bit rate, kbit/s",
         [field, oldRates](VencOptions& o, const std::string& v) {
             return oldRates ? ReadKbit(v, &(o.*field).bitrate) : ReadRate(v, &(o.*field).bitrate);
         }},
        {"crf", SubType::Number, "constant rate factor 0..51",
         [field](VencOptions& o, const std::string& v) {
             return ReadDouble(v, 0, 51, &(o.*field).crf);
         }},
        {"preset", SubType::Text, "speed preset (ultrafast .. veryslow)",
         [field](VencOptions& o, const std::string& v) {
             (o.*field).preset = v;
             return OneOf(v, {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium",
                              "slow", "slower", "veryslow", "placebo"});
         }},
        {"profile", SubType::Text, profileText,
         [field, profileList](VencOptions& o, const std::string& v) {
             (o.*field).profile = v;
             for (const char* p : profileList)
                 if (v == p) return true;
             return false;
         }},
        {"level", SubType::Text, "level such as 3, 3.1 or 5.1",
         [field, maxLevel](VencOptions& o, const std::string& v) {
             double d = 0;
             (o.*field).level = v;
             return ReadDouble(v, 1, maxLevel, &d);
         }},
        {"keyint", SubType::Int, "largest distance between key frames",
         [field](VencOptions& o, const std::string& v) {
             return ReadInt(v, 1, 1000, &(o.*field).keyint);
         }},
        {"vbv_maxrate", SubType::Int, "highest bit rate (VBV), kbit/s",
         [field](VencOptions& o, const std::string& v) {
             return ReadRate(v, &(o.*field).vbvMaxrate);
         }},
        {"vbv_bufsize", SubType::Int, "VBV buffer, kbit",
         [field](VencOptions& o, const std::string& v) {
             return ReadInt(v, 1, 1000000, &(o.*field).vbvBufsize);
         }},
    };
}

const std::vector<SubOption>& X264Table() {
    static const std::vector<SubOption> table =
        H26xTable(&VencOptions::x264, {"baseline", "main", "high"}, "baseline, main, high", 6.2,
                  true);
    return table;
}

const std::vector<SubOption>& X265Table() {
    static const std::vector<SubOption> table =
        H26xTable(&VencOptions::x265, {"main", "mainstillpicture"}, "main, mainstillpicture", 6.2,
                  false);
    return table;
}

const std::vector<SubOption>& Av1Table() {
    static const std::vector<SubOption> table = {
        {"crf", SubType::Int, "constant rate factor 0..63",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 0, 63, &o.av1.crf); }},
        {"preset", SubType::Int, "speed preset 0 (slowest) .. 13 (fastest)",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 0, 13, &o.av1.preset); }},
        {"keyint", SubType::Int, "largest distance between key frames",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 1, 1000, &o.av1.keyint); }},
    };
    return table;
}

const std::vector<SubOption>& Vp9Table() {
    static const std::vector<SubOption> table = {
        {"crf", SubType::Int, "constant rate factor 0..63",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 0, 63, &o.vp9.crf); }},
        {"speed", SubType::Int, "speed 0 (slowest) .. 8 (fastest)",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 0, 8, &o.vp9.speed); }},
        {"bitrate", SubType::Int, "video bit rate, kbit/s (with crf: the ceiling)",
         [](VencOptions& o, const std::string& v) { return ReadRate(v, &o.vp9.bitrate); }},
        {"keyint", SubType::Int, "largest distance between key frames",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 1, 1000, &o.vp9.keyint); }},
    };
    return table;
}

const std::vector<SubOption>& LameTable() {
    static const std::vector<SubOption> table = {
        {"abr", SubType::Flag, "average bit rate (br=)",
         [](VencOptions& o, const std::string&) {
             o.lame.mode = VencLameMode::Abr;
             return true;
         }},
        {"cbr", SubType::Flag, "constant bit rate (br=)",
         [](VencOptions& o, const std::string&) {
             o.lame.mode = VencLameMode::Cbr;
             return true;
         }},
        {"vbr", SubType::Int, "variable bit rate at quality 0 (best) .. 9",
         [](VencOptions& o, const std::string& v) {
             o.lame.mode = VencLameMode::Vbr;
             return ReadInt(v, 0, 9, &o.lame.quality);
         }},
        {"q", SubType::Int, "variable bit rate quality 0 (best) .. 9",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 0, 9, &o.lame.quality); }},
        {"br", SubType::Int, "bit rate, kbit/s",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 8, 320, &o.lame.bitrate); }},
        {"mode", SubType::Int, "0 stereo, 1 joint stereo, 2 dual channel, 3 mono",
         [](VencOptions& o, const std::string& v) {
             return ReadInt(v, 0, 3, &o.lame.channelMode);
         }},
    };
    return table;
}

const std::vector<SubOption>& MpegTable() {
    static const std::vector<SubOption> table = {
        {"format", SubType::Text, "mpeg1, mpeg2, xvcd (VCD), xsvcd (SVCD), dvd (DVD-Video VOB)",
         [](VencOptions& o, const std::string& v) {
             o.mpegFormat = v;
             return OneOf(v, {"mpeg1", "mpeg2", "xvcd", "xsvcd", "dvd"});
         }},
        {"muxrate", SubType::Int, "mux rate, kbit/s",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 100, 100000, &o.muxRate); }},
        {"vbuf_size", SubType::Int, "video buffer, KB",
         [](VencOptions& o, const std::string& v) { return ReadInt(v, 8, 4096, &o.vbufSize); }},
    };
    return table;
}

const std::vector<SubOption>& LavfTable() {
    static const std::vector<SubOption> table = {
        {"format", SubType::Text,
         "mp4, mov, 3gp, 3g2, asf, wmv, flv, rm, matroska, webm, ipod, psp, mp3",
         [](VencOptions& o, const std::string& v) {
             o.lavfFormat = v;
             return !v.empty();
         }},
        {"faststart", SubType::Flag, "MP4/MOV: the index at the front, for playing while loading",
         [](VencOptions& o, const std::string&) { return o.faststart = true; }},
    };
    return table;
}

// -vf: "scale=W:H[,expand=W:H][,harddup]"; a -3 dimension keeps the aspect, 0 is the source's.
bool ParseVideoFilters(const std::string& list, VencOptions& o, std::string* error) {
    std::stringstream in(list);
    std::string item;
    bool any = false;
    while (std::getline(in, item, ',')) {
        any = true;
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq);
        std::string args = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (name == "harddup" && eq == std::string::npos) {
            o.vf.harddup = true;
            continue;
        }
        if (name == "scale" || name == "expand") {
            size_t colon = args.find(':');
            int w = 0, h = 0;
            bool ok = colon != std::string::npos &&
                      ReadInt(args.substr(0, colon), -3, 8192, &w) &&
                      ReadInt(args.substr(colon + 1), -3, 8192, &h);
            bool scale = name == "scale";
            // scale: any size (the encoder's steps are met later), 0 for the source's own
            // side, -3 for the side that keeps the aspect; expand: a box of positive sizes
            auto dimOk = [&](int d) { return d >= 1 || (scale && (d == 0 || d == -3)); };
            if (!ok || !dimOk(w) || !dimOk(h) || (w == -3 && h == -3)) {
                *error = "-vf: malformed sizes in '" + item + "'";
                return false;
            }
            if (scale) {
                o.vf.scaleWidth = w;
                o.vf.scaleHeight = h;
            } else {
                o.vf.expandWidth = w;
                o.vf.expandHeight = h;
            }
            continue;
        }
        *error = "-vf: unknown video filter '" + name + "'";
        return false;
    }
    if (!any) {
        *error = "-vf: empty filter list";
        return false;
    }
    return true;
}

// -af: "volume=DB" (dB, may be negative; an optional ":0/1" of the old syntax is accepted).
bool ParseAudioFilters(const std::string& list, VencOptions& o, std::string* error) {
    std::stringstream in(list);
    std::string item;
    bool any = false;
    while (std::getline(in, item, ',')) {
        any = true;
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq);
        std::string args = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (name == "volume") {
            std::string db = args.substr(0, args.find(':'));
            std::string rest = args.find(':') == std::string::npos
                                   ? ""
                                   : args.substr(args.find(':') + 1);
            if (!ReadDouble(db, -200, 60, &o.volumeDb) || !(rest.empty() || rest == "0" ||
                                                            rest == "1")) {
                *error = "-af: malformed volume in '" + item + "'";
                return false;
            }
            o.volumeGiven = true;
            continue;
        }
        *error = "-af: unknown audio filter '" + name + "'";
        return false;
    }
    if (!any) {
        *error = "-af: empty filter list";
        return false;
    }
    return true;
}

// --- the option table ---------------------------------------------------------------------

enum class ValueType { Flag, Int, Seconds, Number, Rate, Text, Path, List };

struct OptionSpec {
    const char* name;
    ValueType type;
    const char* meaning;
    std::function<bool(VencOptions&, const std::string&, std::string*)> set;
    const std::vector<SubOption>* subTable = nullptr;
};

using Setter = std::function<bool(VencOptions&, const std::string&, std::string*)>;

Setter Sub(const char* option, const std::vector<SubOption>& table) {
    return [option, &table](VencOptions& o, const std::string& v, std::string* e) {
        return ParseSubList(option, table, v, o, e);
    };
}

Setter Simple(std::function<bool(VencOptions&, const std::string&)> f) {
    return [f](VencOptions& o, const std::string& v, std::string*) { return f(o, v); };
}

const std::vector<OptionSpec>& OptionTable() {
    static const std::vector<OptionSpec> table = {
        {"-sfm", ValueType::Text, "name of the shared block (absent: standalone run)",
         Simple([](VencOptions& o, const std::string& v) {
             o.sharedBlock = v;
             return !v.empty();
         })},
        {"-o", ValueType::Path, "output file (must not exist)",
         Simple([](VencOptions& o, const std::string& v) {
             o.output = v;
             return !v.empty();
         })},
        {"-ss", ValueType::Seconds, "start position in the input, seconds",
         Simple([](VencOptions& o, const std::string& v) {
             return ReadDouble(v, 0, 1e7, &o.startSeconds);
         })},
        {"-endpos", ValueType::Seconds, "length to convert from the start position, seconds",
         Simple([](VencOptions& o, const std::string& v) {
             return ReadDouble(v, 0, 1e7, &o.lengthSeconds);
         })},
        {"-ovc", ValueType::Text, "video: copy, lavc, xvid, x264, x265, av1, vp9",
         Simple([](VencOptions& o, const std::string& v) {
             if (v == "copy") o.videoMode = VencVideoMode::Copy;
             else if (v == "x265") o.videoMode = VencVideoMode::X265;
             else if (v == "av1") o.videoMode = VencVideoMode::Av1;
             else if (v == "vp9") o.videoMode = VencVideoMode::Vp9;
             else if (v == "lavc") o.videoMode = VencVideoMode::Lavc;
             else if (v == "xvid") o.videoMode = VencVideoMode::Xvid;
             else if (v == "x264") o.videoMode = VencVideoMode::X264;
             else return false;
             return true;
         })},
        {"-oac", ValueType::Text, "audio: copy, mp3lame, lavc, pcm, opus (bit rate: -lavcopts abitrate)",
         Simple([](VencOptions& o, const std::string& v) {
             if (v == "copy") o.audioMode = VencAudioMode::Copy;
             else if (v == "opus") o.audioMode = VencAudioMode::Opus;
             else if (v == "mp3lame") o.audioMode = VencAudioMode::Mp3Lame;
             else if (v == "lavc") o.audioMode = VencAudioMode::Lavc;
             else if (v == "pcm") o.audioMode = VencAudioMode::Pcm;
             else return false;
             return true;
         })},
        {"-nosound", ValueType::Flag, "write no audio",
         Simple([](VencOptions& o, const std::string&) { return o.noSound = true; })},
        {"-novideo", ValueType::Flag, "write no video",
         Simple([](VencOptions& o, const std::string&) { return o.noVideo = true; })},
        {"-lavcopts", ValueType::List, "libavcodec settings", Sub("-lavcopts", LavcTable()),
         &LavcTable()},
        {"-xvidencopts", ValueType::List, "MPEG-4 (xvid) settings",
         Sub("-xvidencopts", XvidTable()), &XvidTable()},
        {"-x264encopts", ValueType::List, "H.264 (x264) settings",
         Sub("-x264encopts", X264Table()), &X264Table()},
        {"-x265encopts", ValueType::List, "H.265 (x265) settings",
         Sub("-x265encopts", X265Table()), &X265Table()},
        {"-av1encopts", ValueType::List, "AV1 (SVT-AV1) settings", Sub("-av1encopts", Av1Table()),
         &Av1Table()},
        {"-vp9encopts", ValueType::List, "VP9 (libvpx) settings", Sub("-vp9encopts", Vp9Table()),
         &Vp9Table()},
        {"-lameopts", ValueType::List, "MP3 settings", Sub("-lameopts", LameTable()),
         &LameTable()},
        {"-vf", ValueType::List, "scale=W:H, scale=W:-3,expand=W:H, scale=-3:H,expand=W:H, harddup",
         [](VencOptions& o, const std::string& v, std::string* e) {
             return ParseVideoFilters(v, o, e);
         }},
        {"-af", ValueType::List, "volume=DB",
         [](VencOptions& o, const std::string& v, std::string* e) {
             return ParseAudioFilters(v, o, e);
         }},
        {"-srate", ValueType::Int, "audio sample rate, Hz",
         Simple([](VencOptions& o, const std::string& v) {
             return ReadInt(v, 8000, 192000, &o.sampleRate);
         })},
        {"-channels", ValueType::Int, "audio channels 1..8",
         Simple([](VencOptions& o, const std::string& v) {
             return ReadInt(v, 1, 8, &o.channels);
         })},
        {"-ofps", ValueType::Rate, "output frame rate (25, 23.976025, 30000/1001)",
         Simple([](VencOptions& o, const std::string& v) { return ReadRational(v, &o.ofps); })},
        {"-of", ValueType::Text, "container family: mpeg, avi, lavf",
         Simple([](VencOptions& o, const std::string& v) {
             if (v == "mpeg") o.container = VencContainer::Mpeg;
             else if (v == "avi") o.container = VencContainer::Avi;
             else if (v == "lavf") o.container = VencContainer::Lavf;
             else return false;
             return true;
         })},
        {"-mpegopts", ValueType::List, "MPEG program stream settings",
         Sub("-mpegopts", MpegTable()), &MpegTable()},
        {"-lavfopts", ValueType::List, "container of -of lavf", Sub("-lavfopts", LavfTable()),
         &LavfTable()},
        {"-ffourcc", ValueType::Text, "AVI video tag, four characters",
         Simple([](VencOptions& o, const std::string& v) {
             o.fourcc = v;
             return v.size() == 4;
         })},
        {"-idx", ValueType::Flag, "AVI with an index (always written)",
         Simple([](VencOptions& o, const std::string&) { return o.aviIndex = true; })},
        {"-noodml", ValueType::Flag, "AVI without the OpenDML extension",
         Simple([](VencOptions& o, const std::string&) { return o.noOpenDml = true; })},
        {"-aid", ValueType::Int, "audio stream, position among the audio streams from 0",
         Simple([](VencOptions& o, const std::string& v) {
             return ReadInt(v, 0, 1000, &o.audioId);
         })},
        {"-sid", ValueType::Int, "subtitle stream to burn in, position among the subtitle streams",
         Simple([](VencOptions& o, const std::string& v) {
             return ReadInt(v, 0, 1000, &o.subtitleId);
         })},
        {"-sub", ValueType::Path, "external subtitle file to burn in",
         Simple([](VencOptions& o, const std::string& v) {
             o.subtitleFile = v;
             return !v.empty();
         })},
        {"-subcp", ValueType::Text, "code page of the subtitle text (CP1252, UTF-8, GBK, ...)",
         Simple([](VencOptions& o, const std::string& v) {
             o.subtitleCodePage = v;
             return !v.empty();
         })},
        {"-font", ValueType::Path, "font file for the subtitles",
         Simple([](VencOptions& o, const std::string& v) {
             o.fontFile = v;
             return !v.empty();
         })},
        {"-subpos", ValueType::Int, "subtitle position, per cent of the height (100 bottom)",
         Simple([](VencOptions& o, const std::string& v) {
             return ReadInt(v, 0, 100, &o.subtitlePos);
         })},
        {"-subwidth", ValueType::Int, "subtitle width, per cent of the picture width",
         Simple([](VencOptions& o, const std::string& v) {
             return ReadInt(v, 10, 100, &o.subtitleWidth);
         })},
        {"-subfont-text-scale", ValueType::Number, "subtitle text size, per cent of the diagonal",
         Simple([](VencOptions& o, const std::string& v) {
             return ReadDouble(v, 0, 100, &o.subtitleTextScale);
         })},
        {"-copyfit", ValueType::Flag,
         "copy the streams instead of encoding when the source already meets every setting",
         Simple([](VencOptions& o, const std::string&) { return o.copyFit = true; })},
        {"-nodeint", ValueType::Flag, "keep an interlaced source's fields (no deinterlacing)",
         Simple([](VencOptions& o, const std::string&) {
             o.deinterlace = false;
             return true;
         })},
    };
    return table;
}

const char* TypeName(ValueType t) {
    switch (t) {
        case ValueType::Flag: return "";
        case ValueType::Int: return "N";
        case ValueType::Seconds: return "SECONDS";
        case ValueType::Number: return "NUMBER";
        case ValueType::Rate: return "RATE";
        case ValueType::Text: return "TEXT";
        case ValueType::Path: return "FILE";
        case ValueType::List: return "LIST";
    }
    return "";
}

}  // namespace

bool ParseVencOptions(const std::vector<std::string>& argv, VencOptions& o, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    bool onlyInputs = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (onlyInputs || arg.size() < 2 || arg[0] != '-') {
            if (arg.empty()) {
                *error = "empty input file name";
                return false;
            }
            o.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyInputs = true;
            continue;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : OptionTable())
            if (arg == s.name) spec = &s;
        if (!spec) {
            *error = "unknown option '" + arg + "'";
            return false;
        }
        std::string value;
        if (spec->type != ValueType::Flag) {
            if (i + 1 >= argv.size()) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        std::string subError;
        if (!spec->set(o, value, &subError)) {
            *error = subError.empty() ? "malformed value '" + value + "' for option " + arg
                                      : subError;
            return false;
        }
    }
    return true;
}

std::string VencOptionSummary() {
    std::string out;
    for (const OptionSpec& s : OptionTable()) {
        std::string head = std::string(s.name) + " " + TypeName(s.type);
        head.resize(std::max<size_t>(head.size() + 1, 26), ' ');
        out += "  " + head + s.meaning + "\n";
        if (s.subTable) {
            for (const SubOption& sub : *s.subTable) {
                std::string k = std::string(sub.name) + (sub.type == SubType::Flag ? "" : "=");
                k.resize(std::max<size_t>(k.size() + 1, 22), ' ');
                out += "      " + k + sub.meaning + "\n";
            }
        }
    }
    return out;
}
