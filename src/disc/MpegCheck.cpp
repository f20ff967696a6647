/*
 * Opens a media file with libavformat, reduces it to a few facts about its first video and first
 * audio stream, and holds these against what a Video CD, Super Video CD or DVD title takes. Both
 * disc checks go through ReadProgramStream, which fills the facts with ReadMpegFacts and turns
 * away other containers and files without video. They then test codec, TV system, picture size and
 * audio in turn, and the first mismatch becomes the returned text. The TV system is derived from
 * the frame rate alone.
 */
#include "disc/MpegCheck.h"

#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

// Lets a unique_ptr own the demuxer context. avformat_close_input wants the address of a pointer,
// which it sets to null, so it gets that of the by-value parameter.
struct InputCloser {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};

bool Near(double a, double b) {
    // The margin must stay below 0.024: 24 fps is that far from 24000/1001 (23.976), and 30 fps is
    // 0.030 from 30000/1001 (29.970), so neither whole rate counts as NTSC.
    return std::fabs(a - b) < 0.02;
}

std::string Describe(const MpegFacts& f) {
    char text[96];
    snprintf(text, sizeof(text), "%dx%d at %.3g fps", f.width, f.height, f.frameRate);
    return text;
}

// What both disc kinds ask of the container and the presence of a video stream.
bool ReadProgramStream(const std::string& path, MpegFacts& f, std::string& error) {
    if (!ReadMpegFacts(path, f, error))
        return false;
    if (f.container != "mpeg") {
        error = path + ": not an MPEG program stream (found " + f.container + ")";
        return false;
    }
    if (f.videoCodec.empty()) {
        error = path + ": no video stream";
        return false;
    }
    return true;
}

}  // namespace

bool ReadMpegFacts(const std::string& path, MpegFacts& facts, std::string& error) {
    // Clears what a reused struct held; the stream loop takes an empty codec name to mean that no
    // such stream was met yet.
    facts = MpegFacts();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": no such file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    if (st.st_size == 0) {
        error = path + ": the file is empty";
        return false;
    }
    // Keeps libav's own messages off the output. The level is process-wide and stays set after the
    // return.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        error = path + ": not a readable media file";
        return false;
    }
    // From here on every return closes the input.
    std::unique_ptr<AVFormatContext, InputCloser> ctx(raw);
    // A program stream has no global header with the stream parameters, so packets are read to
    // find size, rate and audio format.
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0) {
        error = path + ": the streams of the file cannot be read";
        return false;
    }
    facts.container = ctx->iformat && ctx->iformat->name ? ctx->iformat->name : "";
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && facts.videoCodec.empty()) {
            facts.videoCodec = avcodec_get_name(par->codec_id);
            facts.width = par->width;
            facts.height = par->height;
            // The average rate is preferred, with r_frame_rate when it is unset. A zero
            // denominator gives 0 fps, which TvSystemOf reports as Unknown.
            AVRational r = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
            facts.frameRate = r.den ? av_q2d(r) : 0;
            AVRational sar = par->sample_aspect_ratio.num > 0 ? par->sample_aspect_ratio
                                                              : st->sample_aspect_ratio;
            if (sar.num <= 0 || sar.den <= 0)
                sar = {1, 1};
            // For example 720x576 with 16:15 pixels gives 16/15 * 720 / 576 = 1.333, a 4:3
            // picture. Without a known size the aspect stays 0.
            if (par->width > 0 && par->height > 0)
                facts.displayAspect = av_q2d(sar) * par->width / par->height;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && facts.audioCodec.empty()) {
            facts.audioCodec = avcodec_get_name(par->codec_id);
            facts.sampleRate = par->sample_rate;
            facts.channels = par->ch_layout.nb_channels;
        }
    }
    return true;
}

TvSystem TvSystemOf(const MpegFacts& f) {
    if (Near(f.frameRate, 30000.0 / 1001) || Near(f.frameRate, 24000.0 / 1001)) {
        return TvSystem::Ntsc;
    }
    if (Near(f.frameRate, 25))
        return TvSystem::Pal;
    return TvSystem::Unknown;
}

const char* TvSystemName(TvSystem tv) {
    switch (tv) {
        case TvSystem::Ntsc:
            return "ntsc";
        case TvSystem::Pal:
            return "pal";
        default:
            return "unknown";
    }
}

std::string CheckVcdStream(const std::string& path, bool svcd) {
    MpegFacts f;
    std::string error;
    if (!ReadProgramStream(path, f, error))
        return error;
    const char* disc = svcd ? "Super Video CD" : "Video CD";
    const std::string wanted = svcd ? "mpeg2video" : "mpeg1video";
    if (f.videoCodec != wanted) {
        return path + ": a " + disc + " needs " + (svcd ? "MPEG-2" : "MPEG-1") + " video, found " +
               f.videoCodec;
    }
    const TvSystem tv = TvSystemOf(f);
    bool sizeOk;
    if (svcd) {
        // Height and rate must agree: 480x576 at 29.97 fps fails. An Unknown system fails at any
        // size, which is why the message gives the rate too.
        sizeOk = (f.width == 480 || f.width == 352) && ((tv == TvSystem::Ntsc && f.height == 480) ||
                                                        (tv == TvSystem::Pal && f.height == 576));
    } else {
        sizeOk = f.width == 352 && ((tv == TvSystem::Ntsc && f.height == 240) ||
                                    (tv == TvSystem::Pal && f.height == 288));
    }
    if (!sizeOk) {
        return path + ": " + Describe(f) + " is not a " + disc + " picture (" +
               (svcd ? "480x480 NTSC or 480x576 PAL" : "352x240 NTSC or 352x288 PAL") + ")";
    }
    // A stream without audio passes.
    if (!f.audioCodec.empty() && (f.audioCodec != "mp2" || f.sampleRate != 44100)) {
        return path + ": a " + disc + " needs MPEG-1 Layer II audio at 44100 Hz, found " +
               f.audioCodec + " at " + std::to_string(f.sampleRate) + " Hz";
    }
    return std::string();
}

std::string CheckDvdStream(const std::string& path, TvSystem tv, int width, int height,
                           const std::string& audioFormat) {
    MpegFacts f;
    std::string error;
    if (!ReadProgramStream(path, f, error))
        return error;
    if (f.videoCodec != "mpeg2video") {
        return path + ": a DVD title needs MPEG-2 video, found " + f.videoCodec;
    }
    const TvSystem found = TvSystemOf(f);
    // Tested before the size, so a PAL file in an NTSC title is reported by its system and not by
    // its height.
    if (found != tv) {
        return path + ": " + Describe(f) + " is " + TvSystemName(found) + " video, the title is " +
               TvSystemName(tv);
    }
    if (f.width != width || f.height != height) {
        return path + ": the picture is " + std::to_string(f.width) + "x" +
               std::to_string(f.height) + ", the title is " + std::to_string(width) + "x" +
               std::to_string(height);
    }
    if (f.audioCodec.empty())
        return std::string();
    // libavcodec calls DVD's PCM "pcm_dvd"; other formats are compared as given, and the message
    // keeps the title's own word.
    const std::string codec = audioFormat == "pcm" ? "pcm_dvd" : audioFormat;
    if (f.audioCodec != codec) {
        return path + ": the audio is " + f.audioCodec + ", the title declares " + audioFormat;
    }
    if (f.sampleRate != 48000) {
        return path + ": DVD audio must be 48000 Hz, found " + std::to_string(f.sampleRate) + " Hz";
    }
    return std::string();
}
