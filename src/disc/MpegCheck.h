#pragma once
// Checks that a file is the MPEG stream a disc needs, before a disc tool is run on it: the
// disc tools accept some unsuitable files without complaint (a 0-byte file, a 640x480 MPEG-1
// for a Video CD, an NTSC stream in a PAL title) and build a broken image. Each check returns
// "" when the file suits, otherwise one line that names the file and what is wrong.
#include <string>

struct MpegFacts {
    std::string container;   // libavformat's demuxer name ("mpeg" for a program stream)
    std::string videoCodec;  // "mpeg1video", "mpeg2video", ... ; empty: no video stream
    int width = 0;
    int height = 0;
    double frameRate = 0;      // frames per second
    double displayAspect = 0;  // the picture's display aspect (width / height as shown)
    std::string audioCodec;    // "mp2", "ac3", "pcm_dvd", ... ; empty: no audio stream
    int sampleRate = 0;        // Hz
    int channels = 0;
};

// Reads the container and stream facts. False, with a one-line reason, when the file is
// missing, empty or not readable as media.
bool ReadMpegFacts(const std::string& path, MpegFacts& facts, std::string& error);

enum class TvSystem { Unknown, Ntsc, Pal };

// NTSC for 29.97/23.976 fps, PAL for 25 fps, Unknown otherwise.
TvSystem TvSystemOf(const MpegFacts& facts);
const char* TvSystemName(TvSystem tv);  // "ntsc", "pal", "unknown"

// Video CD (svcd false): MPEG-1 program stream, 352x240 NTSC or 352x288 PAL, MPEG-1 Layer II
// audio at 44.1 kHz. Super Video CD (svcd true): MPEG-2, 480x480 or 352x480 NTSC, 480x576
// or 352x576 PAL, the same audio.
std::string CheckVcdStream(const std::string& path, bool svcd);

// DVD title: MPEG-2 program stream with the given TV system and picture size, and audio of
// the given dvdauthor format ("ac3", "mp2", "pcm", "dts") at 48 kHz.
std::string CheckDvdStream(const std::string& path, TvSystem tv, int width, int height,
                           const std::string& audioFormat);
