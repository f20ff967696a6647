#pragma once
// The encode plan: what every option means for this output, decided once from the options,
// the output container and what is known of the source. The encoders are opened from the
// plan and the copy check (CopyFit.cpp) holds the source against it; neither works out a
// setting or a default of its own. The disc forms' fixed numbers come from OutputPlan.cpp.
#include <string>
#include <utility>
#include <vector>

#include "InputSource.h"
#include "OutputPlan.h"
#include "VencOptions.h"

namespace venc {

// Where the output goes, decided from the options alone before any input is read.
struct OutputContainer {
    MpegForm form = MpegForm::None;  // a program-stream form, or None for every other muxer
    std::string muxer;               // libavformat's name
};

// The container the options name; false with a one-line message for a format this FFmpeg
// cannot write or a -lavfopts setting the format does not have.
bool ResolveContainer(const VencOptions& o, OutputContainer* out, std::string* error);

// What is known about the source: the first input's picture as decoded (its turn included)
// and the sound of the input that sets the audio format.
struct InputFacts {
    bool hasVideo = false;
    VideoParams video;
    bool hasAudio = false;
    int sampleRate = 0;
    int channels = 0;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
};

// A frame size the encoder takes and the pixel aspect that goes with it.
struct FrameGeometry {
    int width = 0, height = 0;
    AVRational sar{1, 1};
};

// Settings handed to the encoder by name, in order; each one must take.
using EncoderSettings = std::vector<std::pair<std::string, std::string>>;

// The colour of the output picture (docs/picture-shape.md, "Colour"): what the source is
// taken to be, what the stream is written as, and the conversion between them.
struct ColourPlan {
    enum class Action {
        Keep,     // the source's colour goes on as it is (nothing to convert)
        Convert,  // an SDR source whose matrix, range or gamut differs from the output's
        ToneMap,  // an HDR source (PQ or HLG) to an output without HDR: tone-mapped to SDR
        KeepHdr,  // an HDR source to an output that takes HDR: 10 bits, its tags kept
    };
    Action action = Action::Keep;
    // The source as taken: its stated values, else the usual ones for its size (SD: BT.601,
    // else BT.709; limited range unless the pixel format is a full-range one).
    AVColorPrimaries sourcePrimaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic sourceTransfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace sourceMatrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange sourceRange = AVCOL_RANGE_UNSPECIFIED;
    // What the stream is written as and tagged with.
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
};

// True for the transfers of high dynamic range pictures: PQ (SMPTE ST 2084) and HLG.
bool IsHdrTransfer(AVColorTransferCharacteristic t);

struct VideoPlan {
    std::string error;  // why no encoder can be opened; nothing else is set then
    const AVCodec* encoder = nullptr;
    AVCodecID codec = AV_CODEC_ID_NONE;
    bool x265 = false;     // libx265: its crf steps stand for half x264's bits
    bool svtAv1 = false;   // libsvtav1: wants its log level in the environment
    bool ownRate = false;  // chooses its own rate (constant rate factor) when given none

    // Picture geometry (docs/picture-shape.md). The source as the viewer sees it, the
    // picture that -vf scale asks for, the frame around it (-vf expand's box, padded), the
    // display aspect of that frame and the encoder's frame.
    int sourceWidth = 0, sourceHeight = 0;  // upright coded size
    AVRational sourceSar{0, 1};             // 0/1: not known (square)
    bool scaled = false;                    // -vf scale given with a size of its own
    bool squarePixels = false;  // the output's pixels are square (-squarepixels, or the format)
    int pictureWidth = 0, pictureHeight = 0;
    bool pad = false;                     // -vf expand: the picture in a letter box
    int askedWidth = 0, askedHeight = 0;  // the frame asked for
    // A "fit inside" limit on the frame (0: none): the device's largest frame (-maxframe), or
    // a smaller one that its level holds. The frame shrinks into it keeping its shape.
    int limitWidth = 0, limitHeight = 0;
    // Set when a size the options named was made smaller to fit: "1280x720 -> 320x180".
    std::string limitNote;
    bool boxed = false;          // the encoder has fixed frame sizes: every picture is fitted in
    bool fitted = false;         // each picture keeps its display aspect inside the frame (bars)
    VencRational displayAspect;  // -lavcopts aspect: the display aspect of the whole frame
    // The display aspect the frame shows: the chosen one, a disc's 4:3 or 16:9, or the
    // source's kept through the pixel aspect. 0/1: the frame's own, square pixels.
    AVRational frameAspect{0, 1};
    FrameGeometry frame;  // the encoder's frame (first try) and its pixel aspect
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    AVRational fps{25, 1};
    ColourPlan colour;
    HdrMetadata hdr;  // the source's mastering display and light levels, when HDR is kept
    // AV_FIELD_TT or AV_FIELD_BB: an interlaced source kept interlaced (a DVD or SVCD at the
    // source's own field rate), encoded as fields in that order; else progressive.
    AVFieldOrder fieldOrder = AV_FIELD_PROGRESSIVE;

    // Rate control, kbit/s (buffer in bits); -1: not set, the encoder's own.
    int64_t kbit = -1;
    int64_t maxKbit = -1, minKbit = -1, bufferBits = -1;
    // the ceiling is a decoder-buffer model from -lavcopts that only decoding can check
    bool bufferModel = false;
    int qscale = -1;  // a constant quantiser in place of a bit rate
    double crf = -1;  // the constant rate factor at work when there is no bit rate
    int qmin = -1, qmax = -1;
    int gop = -1, bFrames = -1, mbDecision = -1;
    bool scanOffset = false;     // SVCD's scan offset user data
    std::string profile, level;  // H.264/HEVC: as given, or the level the device limits chose
    // MPEG-4 Part 2: the profile_and_level_indication the stream states (-1: the encoder's)
    int mpeg4ProfileLevel = -1;
    EncoderSettings settings;  // trellis, crf, preset, profile, level, ...
    int threads = -1;          // -1: the host's share
    std::string fourcc;        // the AVI tag, empty: the muxer's
};

struct AudioPlan {
    std::string error;  // why no encoder can be opened
    const AVCodec* encoder = nullptr;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int sampleRate = 0;
    int channels = 0;  // the default layout of this many
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;
    int64_t kbit = -1;                        // -1: none (a quality step, or PCM)
    int quality = -1;                         // MP3 variable-rate quality, 0 best .. 9 worst
    bool abr = false, noJointStereo = false;  // -lameopts
};

// The filter steps besides the size and rate steps.
struct FilterPlan {
    bool deinterlace = true;  // an interlaced source is deinterlaced (unless its fields are kept)
    bool burnSubtitles = false;  // a subtitle stream or file is drawn on the picture
    bool letterBox = false;      // -vf expand
    double volumeDb = 0;         // 0: no volume step
    bool loudness = false;       // -loudness: the sound is normalised (no volume step then)
};

struct EncodePlan {
    OutputContainer container;
    const OutputPlan* form = nullptr;   // the disc form's row (the row of defaults otherwise)
    bool video = false, audio = false;  // resolved (the facts had the stream)
    FilterPlan filters;
    VideoPlan v;
    AudioPlan a;
};

// The plan for the options, the container and the source's facts. Pure: it opens nothing
// and reads no file; a part the facts lack stays unresolved.
EncodePlan ResolvePlan(const VencOptions& o, const OutputContainer& container,
                       const InputFacts& facts);

// --- a size target (-targetsize) ---

// Bytes the container adds to streams of this length: headers, per-packet records, index,
// and an MPEG program stream's pack and packet headers.
int64_t ContainerOverheadBytes(const OutputContainer& c, double seconds, double fps,
                               int64_t streamBytes);

// The rates a size target asks for: the video rate that fills the bytes left beside the
// audio rate and the container's share, never above the plan's ceiling (the device's); for a
// sound-only output the audio rate. `aim` is the share of the target aimed at (a margin
// below it), `scale` a correction from an earlier result. A target below the smallest
// sensible size for the length is refused with that size.
struct SizeRates {
    bool ok = false;
    int64_t videoKbit = -1;     // -1: no video
    int64_t audioKbit = -1;     // -1: as the plan has it
    int64_t smallestBytes = 0;  // the smallest target this length and picture reach
};
SizeRates RatesForSize(const EncodePlan& p, int64_t targetBytes, double seconds, double aim,
                       double scale);

// The plan encodes at those rates: a constant rate factor or quantiser gives way to them.
void ApplySizeRates(const SizeRates& r, EncodePlan& p);

// The rate correction (the `scale` of RatesForSize) for the next encode of a size target,
// from the last result: `scale` gave `steered` bytes of the stream the target steers where
// `want` were wanted. The first correction takes the size as proportional to the rate. Later
// ones take the line between the closest results on either side of `want` when there are
// such (a bracket, which narrows with each encode), else the line through the last two: an
// encoder's size is rarely proportional to its rate, and SVT-AV1's goes in steps. A falling
// line, or a step far outside the proportional one's range, gives way to the proportional
// step. `tried` keeps the results so far (the call adds the last).
using SizeTries = std::vector<std::pair<double, double>>;  // (scale, steered bytes)
double NextSizeScale(SizeTries& tried, double scale, double steered, double want);

// The audio rate that fills what a size target's video rate cannot: an encode at `kbit` wrote
// `bytes` of audio, `wantBytes` are wanted. The rate is taken as proportional to the bytes and
// goes down to one the encoder writes (an MPEG audio layer's or AC-3's steps), at most 256
// (Opus) or 320 (AAC, Vorbis) kbit/s a channel. -1 when the plan has no audio rate to change
// (a quality step, PCM, FLAC).
int64_t FillAudioKbit(const AudioPlan& a, int64_t kbit, int64_t bytes, int64_t wantBytes);

// Whether Debian's FFmpeg encodes two passes with this encoder (a log of the first pass
// steering the second).
bool HasTwoPasses(const VideoPlan& v);

// The picture -vf scale asks for from a source picture (-3 keeps its display aspect, 0 its
// side); without a scale the source's own upright size. Every input of a join is sized so.
void PictureSize(const VencOptions& o, const VideoParams& source, int* w, int* h);

// The display aspect of an upright picture of this size and pixel aspect (0/1: square).
AVRational DisplayAspectOf(int width, int height, AVRational sar);

// The picture an input (as decoded) becomes inside the encoder's frame: the whole frame,
// or, when the plan fits pictures in (letter box, fixed frame sizes), the largest picture of
// the input's display aspect that the frame's display aspect holds. Every input of a join
// is sized so.
void PictureInFrame(const VideoPlan& v, const FrameGeometry& frame, const VideoParams& input,
                    int* w, int* h);

// The lowest level of the codec (H.264, H.265, MPEG-4 Part 2 Simple, Advanced Simple) that a stream
// of this frame, rate and bit-rate ceiling (kbit/s) meets; "" when none does or the codec has
// no levels here. `high`: H.264 High, whose bit-rate limits are 1.25 times the others'.
std::string LowestLevelMet(AVCodecID codec, bool advanced, bool high, int width, int height,
                           AVRational fps, int64_t kbit);

// The encoder's frame at the given try: the first is the plan's; an encoder that refuses it
// gets coarser size steps (1, 4, 8, 16 pixels).
FrameGeometry FrameForAttempt(const VideoPlan& v, int attempt);

}  // namespace venc
