#pragma once
// Where decoded frames (and, for stream copy, packets) come from: a file read with libav's
// demuxers and decoders (LibavInput) or a decode script whose source GStreamer decodes
// (GstInput). Both deliver frames whose timestamps count from the start of the input (0 = the
// input's first instant), so trimming and joining work the same on either.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HdrMetadata.h"
#include "Libav.h"

struct SharedBlockLayout;

namespace venc {

struct VideoParams {
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVRational sampleAspect{0, 1};
    AVRational timeBase{1, 1000};
    AVRational frameRate{0, 1};  // the input's nominal rate, 0/1 when unknown
    int rotation = 0;  // clockwise degrees that stand the picture upright (0, 90, 180, 270)
    AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;  // the stream's flag; interlaced or not
    // The colour the stream states (unspecified when it says nothing).
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    // An HDR source's mastering display and light levels (read for PQ and HLG sources only).
    HdrMetadata hdr;
};

struct AudioParams {
    int sampleRate = 0;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout{};
    AVRational timeBase{1, 1000};
};

// A bitmap subtitle picture decoded from a subtitle stream, to be laid over the video from
// startTime to endTime (seconds, input time); rgba is canvasWidth x canvasHeight RGBA.
struct SubtitlePicture {
    double startTime = 0;
    double endTime = 0;
    int canvasWidth = 0;
    int canvasHeight = 0;
    std::vector<uint8_t> rgba;
};

enum class InputEvent { VideoFrame, AudioFrame, VideoPacket, AudioPacket, Subtitle, End };

// What the caller wants from the input.
struct InputRequest {
    bool decodeVideo = false;
    bool decodeAudio = false;
    bool copyVideo = false;  // deliver video packets instead of frames
    bool copyAudio = false;
    int audioId = -1;         // position among the audio streams; -1 the best one
    int subtitleId = -1;      // position among the subtitle streams; -1 none
    double startSeconds = 0;  // seek close before this point (frames before it still come)
    int threads = 0;
    // look at the first pictures for interlacing that no flag states (FieldCheck.h); the
    // field order found becomes the stream's
    bool findFields = false;
    // The stop request, asked wherever the input waits (libavformat's interrupt callback,
    // GStreamer's pipeline); true ends the wait and the input reports AVERROR_EXIT.
    std::function<bool()> stop;
};

// libavformat's interrupt callback over a stop function (opaque: a std::function<bool()>*).
int StopInterrupt(void* opaque);

class CInputSource {
public:
    virtual ~CInputSource() = default;

    virtual bool HasVideo() const = 0;
    virtual bool HasAudio() const = 0;
    virtual const VideoParams& Video() const = 0;
    virtual const AudioParams& Audio() const = 0;
    // Seconds, 0 when unknown.
    virtual double Duration() const = 0;

    // Stream copy only (libav inputs): parameters and time base of the selected streams.
    virtual const AVCodecParameters* VideoCodecPar() const { return nullptr; }
    virtual const AVCodecParameters* AudioCodecPar() const { return nullptr; }
    virtual AVRational VideoPacketTimeBase() const { return {1, 1}; }
    virtual AVRational AudioPacketTimeBase() const { return {1, 1}; }

    // The selected subtitle stream is a text stream (burnt in by the subtitles filter, which
    // reads it from the file itself) and its position among the subtitle streams.
    virtual bool TextSubtitleSelected() const { return false; }
    virtual bool BitmapSubtitleSelected() const { return false; }

    // Next piece of media. Frames go to `frame`, packets to `packet` (timestamps made
    // relative to the input's start), subtitle pictures to `picture`. Returns 0 with *event
    // set, or a negative libav error; End is reported once everything is drained.
    virtual int Next(AVFrame* frame, AVPacket* packet, SubtitlePicture* picture,
                     InputEvent* event) = 0;

    // Writes the media facts and the stream table into the block (test runs).
    virtual void WriteFacts(SharedBlockLayout* block) const = 0;
};

// Opens an input; *error gets one line when it fails. Names ending in ".aok" are decode
// scripts and go through GStreamer.
std::unique_ptr<CInputSource> OpenInput(const std::string& path, const InputRequest& request,
                                        std::string* error);

bool IsDecodeScript(const std::string& path);

// The name libavformat opens for a local file: a relative name such as "http:x" or "pipe:0"
// would otherwise be taken for a protocol.
std::string LocalUrl(const std::string& path);

// Libav's own reader, for the facts of any file.
std::unique_ptr<CInputSource> OpenLibavInput(const std::string& path, const InputRequest& request,
                                             std::string* error);
std::unique_ptr<CInputSource> OpenGstInput(const std::string& path, const InputRequest& request,
                                           std::string* error);

}  // namespace venc
