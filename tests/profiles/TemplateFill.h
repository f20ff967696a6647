#pragma once
// The shipped templates are checked with the encoder's own option parser and with the encoder
// itself; this fills a template the way the program's command builder does (template choice
// by profile kind, placeholders in their order, the aspect, frame-rate and size rules), for a
// source of a given size and rate, so that these tests do not depend on the engine's window
// state. Only the parts of the argument string that come from the profile are built here.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/AppSettings.h"
#include "profiles/Profile.h"

namespace templatefill {

struct Source {
    int width = 320;
    int height = 240;
    double frameRate = 25;
    std::string extension = ".mpg";  // the source's own, for the "original" profile
};

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

inline std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The output-format option of an extension (dots removed, case ignored).
inline std::string OutputFormatOption(const std::string& extension) {
    std::string e;
    for (char c : extension)
        if (c != '.')
            e += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (e == "AVI" || e == "DIV" || e == "DIVX" || e == "XVID")
        return " -idx";
    if (e == "MPEG" || e == "MPG" || e == "DAT" || e == "VOB")
        return " -of mpeg";
    if (e == "WMV")
        return " -of lavf -lavfopts format=wmv";
    if (e == "ASF" || e == "ASX")
        return " -of lavf -lavfopts format=asf";
    if (e == "MP4" || e == "M4V")
        return " -of lavf -lavfopts format=mp4";
    if (e == "MOV" || e == "QT")
        return " -of lavf -lavfopts format=mov";
    if (e == "3GP" || e == "3G2")
        return " -of lavf -lavfopts format=3gp";
    if (e == "FLV")
        return " -of lavf";
    if (e == "RM" || e == "RMVB")
        return " -of lavf -lavfopts format=rm";
    if (e == "MKV" || e == "MKA")
        return " -of lavf -lavfopts format=matroska";
    if (e == "WEBM")
        return " -of lavf -lavfopts format=webm";
    if (e == "TS" || e == "M2TS" || e == "MTS")
        return " -of lavf -lavfopts format=mpegts";
    if (e == "OGV" || e == "OGG")
        return " -of lavf -lavfopts format=ogg";
    return " -of xxxx";
}

inline std::string OutputExtension(const CProfile& p, const Source& src) {
    return p.IsOriginal() ? src.extension : p.Extension();
}

// command1 or command2, by the profile's kind and the choice.
inline std::string ChosenTemplate(const CProfile& p, const CProfileChoice& k) {
    if (p.IsAvi())
        return k.video_codec == 0 ? p.command1 : p.command2;
    if (p.IsDisc())
        return k.video_tvtype == 0 ? p.command1 : p.command2;
    return p.command1;
}

// The frame rate the template asks for: the entry's leading number, the source's rate below 0.1.
inline double ChosenFrameRate(const CProfile& p, const CProfileChoice& k, const Source& src) {
    double fps = std::atof(p.video_frame.At(k.video_frame).c_str());
    return fps < 0.1 ? src.frameRate : fps;
}

inline std::string FrameText(double fps) {
    char text[64];
    if (fps - 14.985 <= 0.001 && fps - 14.945 >= -0.001)
        std::snprintf(text, sizeof text, " 15000/1001");
    else if (std::fabs(fps - 23.976) <= 0.001)
        std::snprintf(text, sizeof text, " 24000/1001");
    else if (std::fabs(fps - 29.97) <= 0.001)
        std::snprintf(text, sizeof text, " 30000/1001");
    else
        std::snprintf(text, sizeof text, " %f", fps);
    return text;
}

inline std::string SizeText(const CProfile& p, const CProfileChoice& k, const Source& src) {
    int w = p.video_width.At(k.video_size), h = p.video_height.At(k.video_size);
    if ((w == 0 || h == 0) && !p.IsDisc())
        return std::to_string(src.width) + ":" + std::to_string(src.height);
    if (w == 1 || h == 1) {
        w = k.custom_width;
        h = k.custom_height;
    }
    if (k.video_letterbox == 0)
        return std::to_string(w) + ":" + std::to_string(h);
    if (double(w) / h <= double(src.width) / src.height)
        return std::to_string(w) + ":-3,expand=" + std::to_string(w) + ":" + std::to_string(h);
    return "-3:" + std::to_string(h) + ",expand=" + std::to_string(w) + ":" + std::to_string(h);
}

// The filled template for one choice record (volume step 8: 0 dB unless given).
inline std::string Fill(const CProfile& p, const CProfileChoice& k, const Source& src,
                        int volumeStep = 8) {
    std::string cmd = ChosenTemplate(p, k);
    std::string vcodec = p.video_codec.At(k.video_codec);
    if (vcodec == "wmv8")
        vcodec = "wmv2";
    cmd = ReplaceAll(cmd, "__video_codec__", Lower(vcodec));
    cmd = ReplaceAll(cmd, "__video_bitrate__", std::to_string(p.video_bitrate.At(k.video_quality)));
    cmd = ReplaceAll(cmd, "__audio_bitrate__", std::to_string(p.audio_bitrate.At(k.audio_quality)));
    cmd = ReplaceAll(cmd, "__vqscale__", std::to_string(p.video_qscale.At(k.video_quality)));
    cmd = ReplaceAll(cmd, "__audio_codec__", Lower(p.audio_codec.At(k.audio_codec)));
    cmd = ReplaceAll(cmd, "__audio_sample__", p.audio_sample.At(k.audio_sample).substr(0, 5));
    cmd = ReplaceAll(cmd, "__volume__", std::to_string(volumeStep * 2 - 16));
    const std::string aspect = p.video_aspect.At(k.video_aspect);
    if (aspect.find("4:3") != std::string::npos)
        cmd = ReplaceAll(cmd, "__video_aspect__", "4/3");
    else if (aspect.find("16:9") != std::string::npos)
        cmd = ReplaceAll(cmd, "__video_aspect__", "16/9");
    else
        cmd = ReplaceAll(cmd, ":aspect=__video_aspect__", "");
    cmd = ReplaceAll(cmd, "__video_frame__", FrameText(ChosenFrameRate(p, k, src)));
    cmd = ReplaceAll(cmd, "__video_size__", SizeText(p, k, src));
    cmd = ReplaceAll(cmd, "__output_format__", " " + OutputFormatOption(OutputExtension(p, src)));
    return cmd;
}

// The join options of the profile's kind (the "original" profile joins with its command1).
inline std::string JoinOptions(const CProfile& p, const CProfileChoice& k, const Source& src) {
    if (p.IsOriginal())
        return ReplaceAll(p.command1, "__output_format__",
                          " " + OutputFormatOption(OutputExtension(p, src)));
    if (p.IsAvi())
        return k.video_codec == 0 ? "-oac copy -ovc copy -idx -noodml -ffourcc DX50"
                                  : "-oac copy -ovc copy -idx -noodml -ffourcc XVID";
    return p.joincmd;
}

}  // namespace templatefill
