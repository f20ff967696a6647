#pragma once
// The option language of venc: every option is declared once in the table of VencOptions.cpp
// (name, value type, what it sets); docs/venc.md describes each one. This header has no libav
// types so that other tests (the profile templates) can parse with it.
#include <cstdint>
#include <string>
#include <vector>

// A frame rate or aspect as a fraction; num 0 means "not given".
struct VencRational {
    int num = 0;
    int den = 1;
    bool Given() const { return num > 0 && den > 0; }
    double Value() const { return den ? double(num) / den : 0.0; }
};

enum class VencVideoMode { Default, Copy, Lavc, Xvid, X264, X265, Av1, Vp9 };
enum class VencAudioMode { Default, Copy, Mp3Lame, Lavc, Pcm, Opus };
enum class VencContainer { Default, Mpeg, Avi, Lavf };
enum class VencLameMode { Default, Abr, Cbr, Vbr };

// Sub-options of -lavcopts. Rates are in kbit/s; -1 means "not given" (the encoder's or the
// output form's default applies).
struct VencLavcOptions {
    std::string vcodec;
    int vbitrate = -1;
    int vqscale = -1;
    int vqmin = -1;
    int vqmax = -1;
    int keyint = -1;
    int maxBFrames = -1;
    int rcBufSize = -1;   // kbit
    int rcMaxRate = -1;   // kbit/s
    int rcMinRate = -1;   // kbit/s
    VencRational aspect;  // display aspect ratio of the output picture
    int threads = -1;     // 0 = automatic
    int mbd = -1;
    bool trell = false;
    std::string acodec;
    int abitrate = -1;
};

struct VencXvidOptions {
    int bitrate = -1;
    int fixedQuant = -1;
    int maxBFrames = -1;
};

// -x264encopts and -x265encopts share their names and meanings.
struct VencX264Options {
    int bitrate = -1;
    double crf = -1;
    std::string preset;
    std::string profile;
    std::string level;
    int keyint = -1;
    int vbvMaxrate = -1;  // kbit/s
    int vbvBufsize = -1;  // kbit
};

// -av1encopts: SVT-AV1 (libaom-av1 where SVT-AV1 is missing).
struct VencAv1Options {
    int crf = -1;     // 0..63
    int preset = -1;  // 0 (slowest) .. 13 (fastest)
    int keyint = -1;
};

// -vp9encopts: libvpx-vp9. crf alone is constant quality; crf with bitrate caps the rate.
struct VencVp9Options {
    int crf = -1;    // 0..63
    int speed = -1;  // 0 (slowest) .. 8 (fastest)
    int bitrate = -1;
    int keyint = -1;
};

struct VencLameOptions {
    VencLameMode mode = VencLameMode::Default;
    int bitrate = -1;      // kbit/s
    int quality = -1;      // vbr=N / q=N, 0 best .. 9 worst
    int channelMode = -1;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
};

// -vf: the size rule's forms. A dimension of -3 keeps the source's display aspect.
struct VencVideoFilters {
    int scaleWidth = 0;  // 0: no scale
    int scaleHeight = 0;
    int expandWidth = 0;  // 0: no expand (pad)
    int expandHeight = 0;
    bool harddup = false;
};

struct VencOptions {
    std::string sharedBlock;  // -sfm
    std::string output;       // -o
    std::vector<std::string> inputs;

    double startSeconds = 0;    // -ss
    double lengthSeconds = -1;  // -endpos, -1 = to the end
    int threads = 0;            // -threads: decoding, filtering and encoding, 0 automatic

    VencVideoMode videoMode = VencVideoMode::Default;
    VencAudioMode audioMode = VencAudioMode::Default;
    bool noVideo = false;
    bool noSound = false;

    VencLavcOptions lavc;
    VencXvidOptions xvid;
    VencX264Options x264;
    VencX264Options x265;
    VencAv1Options av1;
    VencVp9Options vp9;
    VencLameOptions lame;

    VencVideoFilters vf;
    double volumeDb = 0;
    bool volumeGiven = false;
    int sampleRate = 0;  // Hz, 0 = keep (or the output form's rate)
    int channels = 0;    // 0 = keep
    VencRational ofps;

    VencContainer container = VencContainer::Default;
    std::string mpegFormat;  // mpeg1, mpeg2, xvcd, xsvcd, dvd
    int muxRate = -1;        // kbit/s
    int vbufSize = -1;       // KB
    std::string lavfFormat;
    bool faststart = false;  // MP4/MOV: the index (moov) before the media data
    std::string fourcc;      // AVI video tag
    bool aviIndex = false;
    bool noOpenDml = false;

    int audioId = -1;     // position among the audio streams
    int subtitleId = -1;  // position among the subtitle streams
    std::string subtitleFile;
    std::string subtitleCodePage;
    std::string fontFile;
    int subtitlePos = 100;          // per cent of the picture height, 100 = bottom
    int subtitleWidth = 100;        // per cent of the picture width
    double subtitleTextScale = -1;  // -1 = libass default size
    std::string subtitleTrackFile;  // -subtrack: a subtitle file written as a track
    int subtitleTrackId = -1;       // -sidtrack: a subtitle stream written as a track
    std::string subtitleLanguage;   // -sublang: ISO 639-2 language of the -subtrack track

    // the source as it comes: copied when it fits, its fields and turn made right otherwise
    bool copyFit = false;       // -copyfit
    bool deinterlace = true;    // -nodeint turns it off
    bool squarePixels = false;  // -squarepixels

    // The playing device's limits (0 / empty: none): its largest frame, highest frame rate,
    // highest video bit rate (kbit/s) and highest codec level ("1.3", "3.1" for H.264; "3",
    // "4a", "5" for MPEG-4 Part 2, whose profile the encoder's tools decide).
    int maxFrameWidth = 0, maxFrameHeight = 0;  // -maxframe WxH
    VencRational maxFps;                        // -maxfps
    int maxKbit = 0;                            // -maxkbit
    std::string maxLevel;                       // -maxlevel

    // -targetsize BYTES: the whole output at most this size (0: no target). The video rate
    // (the audio rate for a sound-only output) follows from the length converted; encoders
    // that can encode in two passes do so, and a result off the mark is encoded once more.
    int64_t targetBytes = 0;

    // -loudness LUFS: the sound brought to this integrated loudness (0: as it is), measured in
    // a first pass; it replaces -af volume. Loudness.h says how.
    double loudness = 0;
    // -allaudio: every audio stream of the source kept (Matroska, WebM, MP4, MOV), the chosen
    // one first; AudioTracks.h says how.
    bool allAudio = false;
};

// Whether `level` names an H.264 level ("1", "1b", "1.1" .. "6.2") or, for MPEG-4 Part 2,
// a Simple or Advanced Simple level ("0", "0b", "1" .. "6", "3b", "4a").
bool IsKnownLevelName(const std::string& level);

// Parses the arguments (the split argument string, without a program name). Every argument
// that is neither an option nor an option's value is an input; after "--" all are inputs.
// On an unknown option or a malformed value returns false with a one-line message.
bool ParseVencOptions(const std::vector<std::string>& argv, VencOptions& options,
                      std::string* error);

// One line per option for --help: "name  value  meaning".
std::string VencOptionSummary();

// The table's option names in help order, each with the names of its sub-options (none for
// an option that takes no sub-option list); the check of docs/venc.md compares them.
struct VencOptionNames {
    std::string name;
    std::vector<std::string> subOptions;
};
std::vector<VencOptionNames> VencOptionTableNames();
