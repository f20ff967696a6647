#pragma once
// Text subtitles written as tracks of the output beside the picture: a subtitle file
// (-subtrack) and text subtitle streams of the input (-sidtrack). Their cues are read whole
// when the output is set up, re-encoded in the form the container takes (Matroska: SubRip or
// ASS as they came; MP4/MOV: mov_text; WebM: WebVTT), cut to the converted span and written
// as the picture reaches their time.
#include <string>
#include <vector>

#include "Libav.h"
#include "VencOptions.h"

namespace venc {

// What libavformat is given to read a subtitle file: the file itself, or for a UTF-16 file
// (with its byte-order mark, which FFmpeg's text demuxers do not read back right) its text
// converted to UTF-8 in a data: URL. "" when the UTF-16 file cannot be read or converted.
std::string SubtitleFileUrl(const std::string& path);

struct SubtitleTrackSource {
    std::string path;      // the file to read (a subtitle file or the input), or its URL
    std::string name;      // the file's name for messages
    int streamPos = -1;    // position among the file's subtitle streams; -1 its first
    std::string codePage;  // the text's code page, for a subtitle file; "" none
    std::string language;  // ISO 639-2 code for the track; "" none
    bool isDefault = false;
};

// The subtitle codec a muxer takes for text tracks; AV_CODEC_ID_NONE when it takes none.
// inputCodec: the cues' own codec (ASS stays ASS in Matroska).
AVCodecID TextTrackCodec(const std::string& muxer, AVCodecID inputCodec);

// True when the stream at this position among the file's subtitle streams is a bitmap one
// (DVD, PGS): it cannot become a text track.
bool IsBitmapSubtitleStream(const std::string& path, int streamPos);

// A -sidtrack stream that holds pictures (DVD, PGS) cannot become a text track: it is burnt
// in instead (-sid), which is said on the standard error.
void BurnPictureSubtitleTrack(VencOptions& o);

class SubtitleTracks {
public:
    // Reads each source's cues from startSeconds for lengthSeconds (-1: to the end) and adds a
    // stream for it to out (before its header is written). False with a reason when a source
    // cannot be read or the muxer takes no text subtitles.
    // interrupt: asked while reading, to end it at a stop.
    bool Open(const std::vector<SubtitleTrackSource>& sources, AVFormatContext* out,
              const std::string& muxer, double startSeconds, double lengthSeconds,
              AVIOInterruptCB interrupt, std::string* error);
    // Writes the cues that start before `seconds` of the output.
    bool WriteDue(AVFormatContext* out, double seconds, std::string* error);
    // At the output's end (seconds): the cues that start before it, shortened to end there;
    // those after it are dropped (a track longer than the picture would make the file's end
    // a stretch without picture).
    bool WriteRest(AVFormatContext* out, double endSeconds, std::string* error);
    bool Empty() const { return tracks_.empty(); }

private:
    struct Cue {
        int64_t startMs, durationMs;
        std::vector<uint8_t> data;  // the encoded cue
    };
    struct Track {
        AVStream* st = nullptr;
        std::vector<Cue> cues;
        size_t next = 0;
    };
    bool ReadSource(const SubtitleTrackSource& source, AVFormatContext* out,
                    const std::string& muxer, double start, double length,
                    AVIOInterruptCB interrupt, std::string* error);
    static bool ReadCues(AVFormatContext* in, int index, AVCodecContext* dec, AVCodecContext* enc,
                         int64_t startMs, int64_t endMs, const SubtitleTrackSource& source,
                         const std::string& name, std::vector<Cue>* cues, std::string* error);
    static bool EncodeCue(AVCodecContext* enc, AVSubtitle& sub, int64_t pktMs, int64_t startMs,
                          int64_t endMs, std::vector<uint8_t>& buffer, std::vector<Cue>* cues,
                          std::string* error);
    std::vector<Track> tracks_;
};

}  // namespace venc
