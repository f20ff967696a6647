#include "Transcoder.h"
#include "ScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "AudioTracks.h"
#include "CopyFit.h"
#include "EncodePlan.h"
#include "Failure.h"
#include "FilterChain.h"
#include "InputSource.h"
#include "Libav.h"
#include "Loudness.h"
#include "OutputCheck.h"
#include "OutputPlan.h"
#include "SourceFixups.h"
#include "SubtitleCanvas.h"
#include "SubtitleStyle.h"
#include "SubtitleTrack.h"
#include "WorkFile.h"
#include "engine/SharedBlock.h"

namespace venc {
namespace {

int HostInterrupt(void* host) {
    return static_cast<IVencHost*>(host)->AbortRequested() ? 1 : 0;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

int64_t Rescale(int64_t v, AVRational from, AVRational to) {
    return av_rescale_q_rnd(v, from, to, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

std::string RateText(AVRational r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

// HEVC in MP4/MOV is tagged hvc1 (parameter sets in the header only): Apple's players refuse
// the default hev1.
void TagHevc(const std::string& muxer, AVStream* st) {
    if (st->codecpar->codec_id == AV_CODEC_ID_HEVC && (muxer == "mp4" || muxer == "mov"))
        st->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
}

// True when the file is valid UTF-8 (a byte-order mark or pure ASCII included).
bool IsUtf8File(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (8u << 20))
        text.append(buf, n);
    fclose(f);
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = text[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += extra + 1;
    }
    return true;
}

bool HasUtf16Mark(const std::string& path) {
    unsigned char mark[2] = {0, 0};
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const size_t n = fread(mark, 1, 2, f);
    fclose(f);
    return n == 2 && ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF));
}

// The colour steps after the picture is sized (fewer pixels to convert): zscale converts,
// told what the source is in case its frames do not say. Codes are those of ITU-T H.273,
// which both libavutil and zimg use.
std::string Code(int value) {
    return std::to_string(value);
}

std::string ZimgRange(AVColorRange r) {
    return r == AVCOL_RANGE_JPEG ? "full" : "limited";
}

std::vector<FilterStep> ColourSteps(const ColourPlan& c) {
    using A = ColourPlan::Action;
    if (c.action == A::ToneMap) {
        // to linear light (a nominal peak of 100 cd/m2, SDR white), the BT.2020 gamut mapped
        // into the output's, highlights rolled off (Hable's curve, no desaturation), then the
        // output's transfer, matrix and limited range
        return {{"zscale",
                 {{"tin", Code(c.sourceTransfer)},
                  {"pin", Code(c.sourcePrimaries)},
                  {"min", Code(c.sourceMatrix)},
                  {"rin", ZimgRange(c.sourceRange)},
                  {"t", "linear"},
                  {"npl", "100"}}},
                {"format", {{"pix_fmts", "gbrpf32le"}}},
                {"zscale", {{"p", Code(c.primaries)}}},
                {"tonemap", {{"tonemap", "hable"}, {"desat", "0"}}},
                {"zscale",
                 {{"t", Code(c.transfer)}, {"m", Code(c.matrix)}, {"r", ZimgRange(c.range)}}}};
    }
    if (c.action == A::Convert) {
        // an SDR picture: the matrix and range; the gamut only from BT.2020 (the SD and HD
        // primaries are near enough that players never map between them)
        const bool gamut = c.sourcePrimaries == AVCOL_PRI_BT2020;
        return {{"zscale",
                 {{"tin", Code(AVCOL_TRC_BT709)},
                  {"t", Code(AVCOL_TRC_BT709)},
                  {"pin", Code(gamut ? c.sourcePrimaries : c.primaries)},
                  {"p", Code(c.primaries)},
                  {"min", Code(c.sourceMatrix)},
                  {"m", Code(c.matrix)},
                  {"rin", ZimgRange(c.sourceRange)},
                  {"r", ZimgRange(c.range)}}}};
    }
    return {};
}

// Where the pipeline stands in the output's timeline.
struct Timeline {
    int64_t lastVideoPts = -1;
    int64_t audioWritten = 0;  // samples put into the FIFO so far
    int64_t audioEncoded = 0;  // samples handed to the encoder
    double copyBase = 0;       // seconds before the current input (stream copy)
    double copyVideoEnd = 0;   // seconds reached by copied video
    double copyAudioEnd = 0;
};

// One output stream's way from decoded frames to the muxer, as FFmpeg's transcode example
// keeps one context per stream: the current input's filter graph (buffer source to buffer
// sink), the encoder and the output stream. Video and audio take the same path; they differ
// only in the filters between source and sink and in what happens to a filtered frame.
struct StreamPipe {
    explicit StreamPipe(AVMediaType t) : type(t) {}
    bool IsVideo() const { return type == AVMEDIA_TYPE_VIDEO; }
    // for messages
    const char* Kind() const { return IsVideo() ? "video" : "audio"; }
    void CloseGraph() {
        graph.reset();
        src = sink = nullptr;
    }

    const AVMediaType type;
    CodecContextPtr enc;  // null when the stream is copied or not written
    AVStream* st = nullptr;
    // where the current input starts in the output: frames or samples (the encoder's time
    // base) before it
    int64_t base = 0;
    int64_t copyLastDts = INT64_MIN;  // of the packets written by stream copy
    // per input
    FilterGraphPtr graph;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
};

// One encode of a run to a size target (-targetsize): what it is asked and what it found.
struct SizeEncode {
    // 1: the first of two passes (its log steers the second; its output is dropped; an
    // encoder without two passes turns it into 0), 2: the second, 0: a single encode
    int pass = 0;
    std::string statsFile;  // x264's and x265's log (with their side files beside it)
    std::string stats;      // the log of the encoders that hand it over in memory
    double aim = 0.985;     // the share of the target aimed at
    double scale = 1.0;     // correction of the computed rate from an earlier result
    // Given the finished output's size: publish it, keep it aside as the best so far (a
    // later encode may land farther off), or drop it, for another encode either way.
    enum class Verdict { Publish, SetAside, Drop };
    std::function<Verdict(int64_t)> decide;
    std::unique_ptr<WorkFile> kept;  // the result set aside, beside the output
    int64_t keptBytes = 0;
    int64_t keptAudioBytes = 0, keptVideoKbit = -1, keptAudioKbit = -1;
    // A fill encode: the video at the rate of a result under the target, the audio at a rate
    // that fills the bytes the video rate's step leaves (-1: the rates the target works out).
    int64_t fillVideoKbit = -1, fillAudioKbit = -1;
    // the encode's rates (-1: no such stream) and its audio plan
    int64_t videoKbit = -1, audioKbit = -1;
    AudioPlan audioPlan;
    bool audioFixed = true;  // copied, absent, or on a disc (its mux rate holds both streams)
    // found
    bool clamped = false;  // the rate stands at a limit (ceiling, a fixed step): it cannot rise
    int64_t fileBytes = 0, videoBytes = 0, audioBytes = 0;
    bool published = false;
};

class CTranscoder {
public:
    CTranscoder(const VencOptions& o, IVencHost& host, SizeEncode* size = nullptr)
        : o_(o), host_(host), size_(size) {}
    ~CTranscoder() { work_.Remove(); }
    VencResult Run(std::string* error);
    // The measured loudness step the sound takes (-loudness), or null: the volume step then.
    void SetLoudness(const LoudnessStep* step) { loudness_ = step; }

private:
    bool Prepare(std::string* error);
    bool PlanAndOpenOutput(CInputSource& first, CInputSource* soundModel, std::string* error);
    bool ApplySizeTarget(std::string* error);
    void SetResultAside();
    void SetPassFlags(AVCodecContext* enc);
    void TakeStats(AVCodecContext* enc);
    std::unique_ptr<CInputSource> FindSoundModel(const InputRequest& request);
    bool OpenVideoEncoder(std::string* error);
    bool ConfigureVideoEncoder(AVCodecContext* enc, std::string* error);
    bool OpenAudioEncoder(std::string* error);
    void ResolveOutputPlan(CInputSource& first, CInputSource* soundModel);
    bool LeadAviSound(std::string* error);
    int VideoReorderFrames() const;
    bool AddStream(StreamPipe& p, CodecContextPtr enc, std::string* error);
    AVStream* AddCopiedStream(StreamPipe& p, const AVCodecParameters* par, AVRational tb,
                              std::string* error);
    bool CheckCopyCompatible(CInputSource& next, const std::string& path, std::string* error);
    bool BuildGraph(StreamPipe& p, CInputSource& in, const std::string& path, std::string* error);
    AVFilterContext* AddTrim(StreamPipe& p, AVFilterContext* last, std::string* error);
    AVFilterContext* AddShiftToZero(StreamPipe& p, AVFilterContext* last, std::string* error);
    AVFilterContext* VideoFilters(CInputSource& in, const std::string& path, AVFilterContext* last,
                                  std::string* error);
    AVFilterContext* AudioFilters(AVFilterContext* last, std::string* error);
    VencResult ConvertInput(CInputSource& in, std::string* error);
    bool Push(StreamPipe& p, AVFrame* frame, std::string* error);
    bool Drain(StreamPipe& p, std::string* error);
    bool EndGraphInput(StreamPipe& p, std::string* error);
    bool TakePicture(AVFrame* frame, std::string* error);
    bool HoldLastFrame(std::string* error);
    bool FlushXvid(std::string* error);
    bool FeedFifo(AVFrame* frame, std::string* error);
    bool WriteSilence(int64_t samples, std::string* error);
    bool EncodeFifo(bool final, std::string* error);
    bool Encode(StreamPipe& p, AVFrame* frame, std::string* error);
    bool WriteCopy(AVPacket* pkt, bool video, AVRational inTb, std::string* error);
    void EndInput();
    void ReportProgress();
    double OutputSeconds() const;
    bool Finish(std::string* error);
    void NoteAskedSpan(const CInputSource& in);
    void CheckFinishedOutput();

    const VencOptions& o_;
    IVencHost& host_;
    SizeEncode* size_;  // a run to a size target, or null
    const LoudnessStep* loudness_ = nullptr;
    WorkFile work_{[this](const std::string& path) { host_.WorkFile(path); }};

    // decisions taken from the first input
    MpegForm form_ = MpegForm::None;
    std::string muxer_;
    bool wantVideo_ = false, wantAudio_ = false;
    bool copyVideo_ = false, copyAudio_ = false;
    bool copyWhole_ = false;            // -copyfit found that the source fits
    EncodePlan plan_;                   // what the encoded streams become
    int outWidth_ = 0, outHeight_ = 0;  // the encoder's frame
    AVRational fps_{25, 1};
    AVRational sar_{1, 1};
    double span_ = 0;

    FormatOutputPtr out_;
    StreamPipe video_{AVMEDIA_TYPE_VIDEO};
    StreamPipe audio_{AVMEDIA_TYPE_AUDIO};
    AudioFifoPtr fifo_;
    bool shiftAudioPadding_ = false;  // AVI: the sound starts at 0, priming included
    int64_t aviSoundSamples_ = 0;     // AVI: where the next sound packet begins
    int64_t xvidPackets_ = 0;         // libxvid's packets so far
    int audioFrameSize_ = 1024;
    FramePtr encFrame_ = MakeFrame();
    FramePtr filtered_ = MakeFrame();
    PacketPtr encPacket_ = MakePacket();

    // per input
    AVFilterContext* subsrc_ = nullptr;  // the subtitle canvas's way into the video graph
    SubtitleCanvas subtitles_;           // bitmap subtitles to burn in
    SubtitleTracks subtitleTracks_;      // text subtitles written as tracks
    bool OpenSubtitleTracks(double sourceSeconds, std::string* error);
    bool WriteDueSubtitles(const AVPacket* pkt, const AVStream* st, std::string* error);
    FramePtr lastFrame_ = MakeFrame();  // the last picture encoded from this input
    FramePtr tailFrame_ = MakeFrame();  // the last picture encoded so far
    int64_t videoLimit_ = INT64_MAX;    // the first output frame past this input's picture
    double copyStartRef_ = -1;          // seconds: first copied video packet of the input
    double copyReorder_ = 0;  // seconds between the first copied picture's decoding and showing
    static constexpr size_t kMaxHeldAudio = 256;
    std::vector<PacketPtr> heldAudio_;  // sound read before the first copied picture
    AVRational heldAudioTb_{1, 1};
    std::string currentPath_;
    AVRational videoTb_{1, 1};
    Timeline t_;

    // What the finished output is held to: the inputs' spans as their headers give them
    // (negative once an input does not say), and the longest group of pictures copied.
    double askedSeconds_ = 0;
    double copyKeyTime_ = -1;  // seconds: the last copied key frame of the current input
    double copyMaxGop_ = 0;

    // what every input of a stream-copy join must share with the first one
    struct CopySignature {
        AVCodecID video = AV_CODEC_ID_NONE;
        AVCodecID audio = AV_CODEC_ID_NONE;
        int width = 0, height = 0, sampleRate = 0, channels = 0;
    } sig_;
};

bool CTranscoder::Prepare(std::string* error) {
    if (o_.inputs.empty()) {
        *error = "no input file given";
        return false;
    }
    if (o_.output.empty()) {
        *error = "no output file given (-o)";
        return false;
    }
    if (Exists(o_.output)) {
        *error = "the output file '" + o_.output + "' exists already; venc never overwrites";
        return false;
    }
    for (const std::string& in : o_.inputs) {
        if (in == o_.output) {
            *error = "the output file is also an input";
            return false;
        }
    }
    if (o_.noVideo && o_.noSound) {
        *error = "-novideo and -nosound leave nothing to write";
        return false;
    }
    if (!o_.subtitleFile.empty() && access(o_.subtitleFile.c_str(), R_OK) != 0) {
        *error = "cannot read the subtitle file '" + o_.subtitleFile + "'";
        return false;
    }
    if (!o_.fontFile.empty() && access(o_.fontFile.c_str(), R_OK) != 0) {
        *error = "cannot read the font file '" + o_.fontFile + "'";
        return false;
    }
    if (!o_.subtitleTrackFile.empty() && access(o_.subtitleTrackFile.c_str(), R_OK) != 0) {
        *error = "cannot read the subtitle file '" + o_.subtitleTrackFile + "'";
        return false;
    }

    OutputContainer container;
    if (!ResolveContainer(o_, &container, error))
        return false;
    form_ = container.form;
    muxer_ = container.muxer;
    wantVideo_ = !o_.noVideo;
    wantAudio_ = !o_.noSound;
    copyVideo_ = o_.videoMode == VencVideoMode::Copy;
    copyAudio_ = o_.audioMode == VencAudioMode::Copy;
    if (size_ && ((copyVideo_ && wantVideo_) || (copyAudio_ && wantAudio_ && o_.noVideo))) {
        Fail(error, ToolCause::SettingsRefused,
             "a size target needs the streams encoded, not copied", "-targetsize");
        return false;
    }

    if (!work_.Create(o_.output, error))
        return false;

    // The span that progress measures against: the program's, or the inputs' own lengths.
    span_ = host_.SpanSeconds();
    if (span_ <= 0) {
        for (const std::string& path : o_.inputs) {
            if (host_.AbortRequested())
                return true;  // Run sees it next
            double d = 0;
            AVFormatContext* raw = IsDecodeScript(path) ? nullptr : avformat_alloc_context();
            if (raw) {
                raw->interrupt_callback.callback = &HostInterrupt;
                raw->interrupt_callback.opaque = &host_;
            }
            if (raw && avformat_open_input(&raw, LocalUrl(path).c_str(), nullptr, nullptr) >= 0) {
                FormatInputPtr fmt(raw);
                if (avformat_find_stream_info(fmt.get(), nullptr) >= 0 && fmt->duration > 0)
                    d = fmt->duration / double(AV_TIME_BASE);
            }
            d = std::max(0.0, d - o_.startSeconds);
            if (o_.lengthSeconds >= 0 && (d <= 0 || d > o_.lengthSeconds))
                d = o_.lengthSeconds;
            span_ += d;
        }
    }
    return true;
}

// MPEG-4 Part 2 states its profile and level in the visual object sequence header
// (00 00 01 B0, then the indication byte), in the headers before the first picture.
// libxvid writes Advanced Simple level 5 whatever the stream is: the plan's level goes in.
void StateMpeg4ProfileLevel(uint8_t* data, int size, int code) {
    for (int i = 0; i + 4 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if (data[i + 3] == 0xB0)
            data[i + 4] = uint8_t(code);
        if (data[i + 3] == 0xB6)  // a picture: the headers are behind
            return;
    }
}

// The encoder joins the pipe, and its stream the output.
bool CTranscoder::AddStream(StreamPipe& p, CodecContextPtr encoder, std::string* error) {
    p.enc = std::move(encoder);
    AVCodecContext* enc = p.enc.get();
    if (p.IsVideo() && enc->codec_id == AV_CODEC_ID_MPEG4 && plan_.v.mpeg4ProfileLevel >= 0 &&
        enc->extradata)
        StateMpeg4ProfileLevel(enc->extradata, enc->extradata_size, plan_.v.mpeg4ProfileLevel);
    AVStream* st = avformat_new_stream(out_.get(), nullptr);
    if (!st) {
        *error = "out of memory";
        return false;
    }
    int ret = avcodec_parameters_from_context(st->codecpar, enc);
    if (ret < 0) {
        *error = "cannot describe the output stream: " + AvError(ret);
        return false;
    }
    st->time_base = enc->time_base;
    if (p.IsVideo() && plan_.v.colour.action == ColourPlan::Action::KeepHdr &&
        !AttachHdrMetadata(st, plan_.v.hdr)) {
        *error = "out of memory";
        return false;
    }
    // The output's one picture and one sound are the ones to play (Matroska writes the flag as
    // it is given; a player that goes by it would take an unflagged track for an extra).
    st->disposition = AV_DISPOSITION_DEFAULT;
    // MPEG program-stream muxers size their buffers from the encoder's VBV settings, which
    // libavcodec keeps in the encoder's side data; the muxer reads them from the stream.
    for (int i = 0; i < enc->nb_coded_side_data; ++i) {
        const AVPacketSideData& sd = enc->coded_side_data[i];
        uint8_t* dst = av_stream_new_side_data(st, sd.type, sd.size);
        if (!dst) {
            *error = "out of memory";
            return false;
        }
        memcpy(dst, sd.data, sd.size);
    }
    p.st = st;
    return true;
}

// A stream written as the source has it: the source's parameters and packet times.
AVStream* CTranscoder::AddCopiedStream(StreamPipe& p, const AVCodecParameters* par, AVRational tb,
                                       std::string* error) {
    p.st = avformat_new_stream(out_.get(), nullptr);
    if (!p.st || avcodec_parameters_copy(p.st->codecpar, par) < 0) {
        *error = std::string("cannot set up the copied ") + p.Kind() + " stream";
        return nullptr;
    }
    p.st->time_base = tb;
    p.st->disposition = AV_DISPOSITION_DEFAULT;
    return p.st;
}

// Everything but the frame size goes onto the encoder as the plan has it.
bool CTranscoder::ConfigureVideoEncoder(AVCodecContext* enc, std::string* error) {
    const VideoPlan& v = plan_.v;
    enc->width = outWidth_;
    enc->height = outHeight_;
    enc->pix_fmt = v.pixFmt;
    enc->time_base = av_inv_q(v.fps);
    enc->framerate = v.fps;
    enc->sample_aspect_ratio = sar_;
    enc->color_primaries = v.colour.primaries;
    enc->color_trc = v.colour.transfer;
    enc->colorspace = v.colour.matrix;
    enc->color_range = v.colour.range;
    if (IsInterlaced(v.fieldOrder)) {
        enc->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        enc->field_order = v.fieldOrder;
    }
    enc->thread_count = v.threads >= 0 ? v.threads : host_.Threads();
    if (v.qscale > 0) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * v.qscale;
    } else if (v.kbit > 0) {
        enc->bit_rate = v.kbit * 1000;
    }
    if (v.maxKbit > 0)
        enc->rc_max_rate = v.maxKbit * 1000;
    if (v.minKbit > 0)
        enc->rc_min_rate = v.minKbit * 1000;
    if (v.bufferBits > 0)
        enc->rc_buffer_size = int(v.bufferBits);
    if (v.qmin > 0)
        enc->qmin = v.qmin;
    if (v.qmax > 0)
        enc->qmax = v.qmax;
    if (v.gop > 0)
        enc->gop_size = v.gop;
    if (v.bFrames >= 0)
        enc->max_b_frames = v.bFrames;
    if (v.mbDecision >= 0)
        enc->mb_decision = v.mbDecision;
    if (v.scanOffset)
        av_opt_set_int(enc->priv_data, "scan_offset", 1, 0);  // MPEG-2 only
    // SVT-AV1 writes its banner and settings table to stderr unless told its log level
    if (v.svtAv1)
        setenv("SVT_LOG", "1", 0);
    // settings the user asked for must take: an encoder without them is an error
    for (const auto& [name, value] : v.settings) {
        int r = av_opt_set(enc, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
        if (r < 0) {
            Fail(error, ToolCause::SettingsRefused,
                 std::string("the ") + v.encoder->name + " encoder does not take " + name + "=" +
                     value + ": " + AvError(r),
                 name + ("=" + value));
            return false;
        }
    }
    if (out_->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return true;
}

// The plan's frame first; an encoder that still refuses it gets coarser size steps. Only the
// last refusal is reported, the earlier ones would be noise.
bool CTranscoder::OpenVideoEncoder(std::string* error) {
    const VideoPlan& v = plan_.v;
    if (!v.error.empty()) {
        *error = v.error;
        return false;
    }
    fps_ = v.fps;
    CodecContextPtr enc;
    int lastW = -1, lastH = -1;
    for (int attempt = 0;; ++attempt) {
        const bool lastTry = attempt >= 3;
        const FrameGeometry frame = FrameForAttempt(v, attempt);
        outWidth_ = frame.width;
        outHeight_ = frame.height;
        if (outWidth_ == lastW && outHeight_ == lastH && !lastTry)
            continue;
        lastW = outWidth_;
        lastH = outHeight_;
        enc.reset(avcodec_alloc_context3(v.encoder));
        if (!enc) {
            *error = "out of memory";
            return false;
        }
        sar_ = frame.sar;
        if (!ConfigureVideoEncoder(enc.get(), error))
            return false;
        SetPassFlags(enc.get());
        const int level = av_log_get_level();
        if (!lastTry)
            av_log_set_level(AV_LOG_QUIET);
        int ret = avcodec_open2(enc.get(), v.encoder, nullptr);
        av_log_set_level(level);
        if (ret >= 0)
            break;
        if (lastTry) {
            const std::string what = std::to_string(outWidth_) + "x" + std::to_string(outHeight_) +
                                     " at " + RateText(v.fps);
            Fail(error, ToolCause::SettingsRefused,
                 std::string("cannot open the ") + v.encoder->name + " encoder (" + what +
                     "): " + AvError(ret),
                 what);
            return false;
        }
    }
    if (!AddStream(video_, std::move(enc), error))
        return false;
    video_.st->sample_aspect_ratio = sar_;
    video_.st->avg_frame_rate = v.fps;
    if (!v.fourcc.empty())
        video_.st->codecpar->codec_tag = MKTAG(v.fourcc[0], v.fourcc[1], v.fourcc[2], v.fourcc[3]);
    else
        TagHevc(muxer_, video_.st);
    return true;
}

bool CTranscoder::OpenAudioEncoder(std::string* error) {
    const AudioPlan& a = plan_.a;
    if (!a.error.empty()) {
        *error = a.error;
        return false;
    }
    CodecContextPtr enc(avcodec_alloc_context3(a.encoder));
    if (!enc) {
        *error = "out of memory";
        return false;
    }
    enc->sample_rate = a.sampleRate;
    av_channel_layout_default(&enc->ch_layout, a.channels);
    enc->sample_fmt = a.sampleFormat;
    enc->time_base = {1, a.sampleRate};
    if ((a.abr && av_opt_set_int(enc->priv_data, "abr", 1, 0) < 0) ||
        (a.noJointStereo && av_opt_set_int(enc->priv_data, "joint_stereo", 0, 0) < 0)) {
        Fail(error, ToolCause::SettingsRefused,
             "the libmp3lame encoder does not take the -lameopts settings", "-lameopts");
        return false;
    }
    if (a.quality >= 0) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * a.quality;
    }
    if (a.kbit > 0)
        enc->bit_rate = a.kbit * 1000;
    if (out_->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    int ret = avcodec_open2(enc.get(), a.encoder, nullptr);
    if (ret < 0) {
        const std::string what =
            std::to_string(a.sampleRate) + " Hz, " + std::to_string(a.channels) + " channels";
        Fail(error, ToolCause::SettingsRefused,
             std::string("cannot open the ") + a.encoder->name + " encoder (" + what +
                 "): " + AvError(ret),
             what);
        return false;
    }
    if (!AddStream(audio_, std::move(enc), error))
        return false;
    audioFrameSize_ = audio_.enc->frame_size > 0 ? audio_.enc->frame_size : 1024;
    fifo_.reset(av_audio_fifo_alloc(audio_.enc->sample_fmt, audio_.enc->ch_layout.nb_channels,
                                    audioFrameSize_ * 4));
    if (!fifo_) {
        *error = "out of memory";
        return false;
    }
    return LeadAviSound(error);
}

bool IsXvid(const AVCodecContext* enc) {
    return strcmp(enc->codec->name, "libxvid") == 0;
}

// Frames between a picture's decoding and its showing (B-frames).
int CTranscoder::VideoReorderFrames() const {
    if (!video_.enc)
        return 0;
    if (IsXvid(video_.enc.get()))
        return video_.enc->max_b_frames > 0 ? 1 : 0;  // it leaves has_b_frames 0
    return video_.enc->has_b_frames;
}

// The encoder's priming samples keep their negative times: MP4/MOV cover them with an edit
// list, Matroska with its codec delay, and every other muxer moves the whole timeline later
// by the delay, so sound and picture keep their distance. AVI alone places its sound by byte
// count, not by time: there the sound starts at 0 with the priming in front (negative times
// would only push the picture later), and a picture with B-frames is shown one reorder delay
// late; silence in front of the sound makes up the difference.
bool CTranscoder::LeadAviSound(std::string* error) {
    if (muxer_ != "avi")
        return true;
    shiftAudioPadding_ = true;
    const int reorder = VideoReorderFrames();
    if (reorder <= 0)
        return true;
    const double pictureDelay = reorder * av_q2d(av_inv_q(fps_));
    const int64_t lead =
        llround(pictureDelay * audio_.enc->sample_rate) - audio_.enc->initial_padding;
    if (lead <= 0)
        return true;
    if (!WriteSilence(lead, error))
        return false;
    t_.audioWritten -= lead;  // ahead of the timeline, not part of it
    return true;
}

// A join whose first input is silent still carries the sound of the later ones: the first
// input with sound sets the audio format, and the silent parts get silence.
std::unique_ptr<CInputSource> CTranscoder::FindSoundModel(const InputRequest& request) {
    InputRequest soundOnly = request;
    soundOnly.decodeVideo = soundOnly.copyVideo = false;
    soundOnly.subtitleId = -1;
    soundOnly.startSeconds = 0;
    for (size_t i = 1; i < o_.inputs.size(); ++i) {
        std::string ignored;
        std::unique_ptr<CInputSource> in = OpenInput(o_.inputs[i], soundOnly, &ignored);
        if (in && in->HasAudio())
            return in;
    }
    return nullptr;
}

// What the encoded streams become, decided once from the options and the first input (or,
// for the sound of a join whose first input is silent, the first input with sound).
void CTranscoder::ResolveOutputPlan(CInputSource& first, CInputSource* soundModel) {
    InputFacts facts;
    facts.hasVideo = wantVideo_ && !copyVideo_;
    if (facts.hasVideo)
        facts.video = first.Video();
    CInputSource* sound = first.HasAudio() ? &first : soundModel;
    facts.hasAudio = wantAudio_ && !copyAudio_ && sound;
    if (facts.hasAudio) {
        facts.sampleRate = sound->Audio().sampleRate;
        facts.channels = sound->Audio().layout.nb_channels;
        facts.sampleFormat = sound->Audio().format;
    }
    plan_ = ResolvePlan(o_, {form_, muxer_}, facts);
    if (plan_.video && !plan_.v.limitNote.empty()) {
        host_.Note("the size " + plan_.v.limitNote + " to fit the device's largest frame");
        host_.SizeShrunk();
    }
}

bool CTranscoder::PlanAndOpenOutput(CInputSource& first, CInputSource* soundModel,
                                    std::string* error) {
    // A source without a picture converts to the profile's sound alone, except for the disc
    // forms: a disc's player and its authoring need the picture.
    const char* disc = PlanFor(form_).discName;
    if (!first.HasVideo() && wantVideo_ && *disc) {
        *error =
            "'" + o_.inputs[0] + "' has no video stream, and a " + disc + " stream needs a picture";
        return false;
    }
    if (!first.HasVideo())
        wantVideo_ = false;
    if (!first.HasAudio() && !soundModel)
        wantAudio_ = false;
    if (!wantVideo_ && !wantAudio_) {
        Fail(error, ToolCause::NoStream, "the first input has none of the streams to write");
        return false;
    }
    // A copied MPEG-2 stream without a named form goes into an MPEG-2 program stream.
    if (copyVideo_ && wantVideo_ && o_.mpegFormat.empty() && form_ == MpegForm::Mpeg1 &&
        first.VideoCodecPar()->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
        form_ = MpegForm::Mpeg2;
        muxer_ = PlanFor(form_).muxer;
    }
    AVFormatContext* raw = nullptr;
    int ret = avformat_alloc_output_context2(&raw, nullptr, muxer_.c_str(),
                                             LocalUrl(work_.Path()).c_str());
    if (ret < 0 || !raw) {
        *error = "cannot set up the " + muxer_ + " output: " + AvError(ret);
        return false;
    }
    out_.reset(raw);
    if (form_ != MpegForm::None)
        out_->max_delay = int(0.7 * AV_TIME_BASE);
    // AVI stores no times: each stream is placed by its packet count. Moving every stream
    // later to make a B-frame picture's time non-negative would open a gap before the sound
    // that the muxer fills with empty packets, which the header then counts as sound.
    if (muxer_ == "avi")
        out_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;

    ResolveOutputPlan(first, soundModel);
    if (size_ && !ApplySizeTarget(error))
        return false;
    if (wantVideo_) {
        if (copyVideo_) {
            if (!AddCopiedStream(video_, first.VideoCodecPar(), first.VideoPacketTimeBase(),
                                 error) ||
                !SetStreamRotation(video_.st, first.Video().rotation)) {
                *error = error->empty() ? "out of memory" : *error;
                return false;
            }
            video_.st->codecpar->codec_tag =
                o_.fourcc.empty() ? 0
                                  : MKTAG(o_.fourcc[0], o_.fourcc[1], o_.fourcc[2], o_.fourcc[3]);
            if (o_.fourcc.empty())
                TagHevc(muxer_, video_.st);
            video_.st->sample_aspect_ratio = first.Video().sampleAspect;
            sig_.video = first.VideoCodecPar()->codec_id;
            sig_.width = first.VideoCodecPar()->width;
            sig_.height = first.VideoCodecPar()->height;
            fps_ = first.Video().frameRate.num > 0 ? first.Video().frameRate : AVRational{25, 1};
            // Matroska states a frame's duration (DefaultDuration) only from this rate;
            // without it readers take the frame rate for 0
            video_.st->avg_frame_rate = fps_;
        } else if (!OpenVideoEncoder(error)) {
            return false;
        }
    }
    if (wantAudio_) {
        if (copyAudio_) {
            if (!AddCopiedStream(audio_, first.AudioCodecPar(), first.AudioPacketTimeBase(), error))
                return false;
            audio_.st->codecpar->codec_tag = 0;
            sig_.audio = first.AudioCodecPar()->codec_id;
            sig_.sampleRate = first.AudioCodecPar()->sample_rate;
            sig_.channels = first.AudioCodecPar()->ch_layout.nb_channels;
        } else if (!OpenAudioEncoder(error)) {
            return false;
        }
    }

    if (!OpenSubtitleTracks(first.Duration(), error))
        return false;

    out_->interrupt_callback.callback = &HostInterrupt;
    out_->interrupt_callback.opaque = &host_;
    ret = avio_open2(&out_->pb, LocalUrl(work_.Path()).c_str(), AVIO_FLAG_WRITE,
                     &out_->interrupt_callback, nullptr);
    if (ret < 0) {
        Fail(error, OutputCause(ret, ToolCause::FolderNotWritable),
             "cannot write '" + work_.Path() + "': " + AvError(ret));
        return false;
    }
    Dictionary muxOptions;
    const OutputPlan& plan = PlanFor(form_);
    if (plan.packetSize > 0)
        muxOptions.Set("packetsize", std::to_string(plan.packetSize));
    if (plan.muxRate > 0)
        muxOptions.Set("muxrate", std::to_string(plan.muxRate));
    if (plan.preloadMicros > 0)
        muxOptions.Set("preload", std::to_string(plan.preloadMicros));
    if (o_.muxRate > 0 && form_ != MpegForm::None)
        muxOptions.Set("muxrate", std::to_string(int64_t(o_.muxRate) * 1000));
    if (o_.faststart)
        muxOptions.Set("movflags", "+faststart");
    CarrySourceTags(out_.get(), muxer_, o_, wantVideo_ ? video_.st : nullptr,
                    wantAudio_ ? audio_.st : nullptr);
    ret = avformat_write_header(out_.get(), muxOptions.Address());
    if (ret < 0) {
        Fail(error, OutputCause(ret), "cannot start the " + muxer_ + " output: " + AvError(ret));
        return false;
    }
    return true;
}

bool CTranscoder::OpenSubtitleTracks(double sourceSeconds, std::string* error) {
    std::vector<SubtitleTrackSource> sources;
    if (!o_.subtitleTrackFile.empty()) {
        // A UTF-8 or UTF-16 file (with its mark) is read as it is.
        const bool unicode = IsUtf8File(o_.subtitleTrackFile) || HasUtf16Mark(o_.subtitleTrackFile);
        const std::string url = SubtitleFileUrl(o_.subtitleTrackFile);
        if (url.empty())
            return Fail(error, ToolCause::SettingsRefused,
                        "cannot read the UTF-16 text of '" + o_.subtitleTrackFile + "'",
                        "-subtrack");
        sources.push_back({url, o_.subtitleTrackFile, -1, unicode ? "" : o_.subtitleCodePage,
                           o_.subtitleLanguage, true});
    }
    if (o_.subtitleTrackId >= 0 && !o_.inputs.empty())
        sources.push_back(
            {LocalUrl(o_.inputs[0]), o_.inputs[0], o_.subtitleTrackId, "", "", sources.empty()});
    if (sources.empty())
        return true;
    // The cues end with the span converted: its length, else what the source has after -ss.
    double length = o_.lengthSeconds;
    if (sourceSeconds > 0) {
        const double rest = std::max(0.0, sourceSeconds - o_.startSeconds);
        length = length < 0 ? rest : std::min(length, rest);
    }
    std::string why;
    if (!subtitleTracks_.Open(sources, out_.get(), muxer_, o_.startSeconds, length,
                              AVIOInterruptCB{&HostInterrupt, &host_}, &why)) {
        const bool missing = why.find("has no subtitle stream") != std::string::npos;
        const bool codePage = why.size() > 5 && why.compare(why.size() - 5, 5, " text") == 0;
        return Fail(error, missing ? ToolCause::TrackMissing : ToolCause::SettingsRefused, why,
                    missing    ? ""
                    : codePage ? "-subcp"
                               : "-subtrack");
    }
    return true;
}

bool CTranscoder::WriteDueSubtitles(const AVPacket* pkt, const AVStream* st, std::string* error) {
    if (subtitleTracks_.Empty() || pkt->dts == AV_NOPTS_VALUE)
        return true;
    return subtitleTracks_.WriteDue(out_.get(), pkt->dts * av_q2d(st->time_base), error);
}

bool CTranscoder::CheckCopyCompatible(CInputSource& next, const std::string& path,
                                      std::string* error) {
    std::string why;
    if (copyVideo_ && wantVideo_) {
        const AVCodecParameters* p = next.VideoCodecPar();
        if (!p)
            why = "it has no video";
        else if (p->codec_id != sig_.video)
            why = std::string("video codec ") + avcodec_get_name(p->codec_id) + " instead of " +
                  avcodec_get_name(sig_.video);
        else if (p->width != sig_.width || p->height != sig_.height)
            why = "picture size " + std::to_string(p->width) + "x" + std::to_string(p->height) +
                  " instead of " + std::to_string(sig_.width) + "x" + std::to_string(sig_.height);
    }
    if (why.empty() && copyAudio_ && wantAudio_) {
        const AVCodecParameters* p = next.AudioCodecPar();
        if (!p)
            why = "it has no audio";
        else if (p->codec_id != sig_.audio)
            why = std::string("audio codec ") + avcodec_get_name(p->codec_id) + " instead of " +
                  avcodec_get_name(sig_.audio);
        else if (p->sample_rate != sig_.sampleRate || p->ch_layout.nb_channels != sig_.channels)
            why = "audio format " + std::to_string(p->sample_rate) + " Hz/" +
                  std::to_string(p->ch_layout.nb_channels) + " ch instead of " +
                  std::to_string(sig_.sampleRate) + " Hz/" + std::to_string(sig_.channels) + " ch";
    }
    if (why.empty())
        return true;
    *error = "cannot join '" + path + "' by stream copy: " + why;
    return false;
}

// The filters of one input for a pipe: the source that takes the decoded frames, the chain
// of its kind, and the sink that the encoder side reads.
bool CTranscoder::BuildGraph(StreamPipe& p, CInputSource& in, const std::string& path,
                             std::string* error) {
    p.graph.reset(avfilter_graph_alloc());
    if (p.IsVideo())
        subsrc_ = nullptr;
    if (!p.graph) {
        *error = "out of memory";
        return false;
    }
    AVFilterGraph* g = p.graph.get();
    // scaling runs in slices on all cores, as the codecs do; sound needs no threads
    g->nb_threads = p.IsVideo() ? host_.Threads() : 1;
    FilterOptions src;
    // A damaged stream can leave the decoder without a picture or sample format: no filter
    // takes that, and the format's name would be null.
    if (p.IsVideo() ? !av_get_pix_fmt_name(in.Video().format)
                    : !av_get_sample_fmt_name(in.Audio().format))
        return Fail(error, ToolCause::UnreadableSource,
                    std::string("cannot read the ") + p.Kind() + " of '" + path +
                        "': the stream does not say its format");
    if (p.IsVideo()) {
        const VideoParams& vp = in.Video();
        videoTb_ = vp.timeBase;
        subtitles_.Reset(vp.width, vp.height);
        AVRational sar = vp.sampleAspect.num > 0 ? vp.sampleAspect : AVRational{1, 1};
        src = {{"video_size", std::to_string(vp.width) + "x" + std::to_string(vp.height)},
               {"pix_fmt", av_get_pix_fmt_name(vp.format)},
               {"time_base", RateText(vp.timeBase)},
               {"pixel_aspect", RateText(sar)}};
        if (vp.frameRate.num > 0)
            src.push_back({"frame_rate", RateText(vp.frameRate)});
    } else {
        const AudioParams& ap = in.Audio();
        char layout[256] = {};
        av_channel_layout_describe(&ap.layout, layout, sizeof layout);
        src = {{"sample_rate", std::to_string(ap.sampleRate)},
               {"sample_fmt", av_get_sample_fmt_name(ap.format)},
               {"time_base", RateText(ap.timeBase)},
               {"channel_layout", layout}};
    }
    AVFilterContext* last = p.src =
        AddFilter(g, p.IsVideo() ? "buffer" : "abuffer", src, nullptr, error);
    if (!last)
        return false;
    last = p.IsVideo() ? VideoFilters(in, path, last, error) : AudioFilters(last, error);
    if (!last)
        return false;
    if (!(p.sink = AddFilter(g, p.IsVideo() ? "buffersink" : "abuffersink", {}, last, error)))
        return false;
    int ret = avfilter_graph_config(g, nullptr);
    if (ret < 0) {
        *error = std::string("cannot set up the ") + p.Kind() + " filters: " + AvError(ret);
        return false;
    }
    return true;
}

// -ss and -endpos: only the span goes on. Returns the new end of the chain, null on failure.
AVFilterContext* CTranscoder::AddTrim(StreamPipe& p, AVFilterContext* last, std::string* error) {
    const double start = o_.startSeconds;
    if (start <= 0 && o_.lengthSeconds < 0)
        return last;
    FilterOptions trim;
    if (start > 0)
        trim.push_back({"start", std::to_string(start)});
    if (o_.lengthSeconds >= 0)
        trim.push_back({"end", std::to_string(start + o_.lengthSeconds)});
    return AddFilter(p.graph.get(), p.IsVideo() ? "trim" : "atrim", trim, last, error);
}

// The span cut at -ss starts at 0 in the output.
AVFilterContext* CTranscoder::AddShiftToZero(StreamPipe& p, AVFilterContext* last,
                                             std::string* error) {
    const double start = o_.startSeconds;
    if (start <= 0)
        return last;
    return AddFilter(p.graph.get(), p.IsVideo() ? "setpts" : "asetpts",
                     {{"expr", "PTS-" + std::to_string(start) + "/TB"}}, last, error);
}

AVFilterContext* CTranscoder::VideoFilters(CInputSource& in, const std::string& path,
                                           AVFilterContext* last, std::string* error) {
    AVFilterGraph* g = video_.graph.get();
    const VideoParams& vp = in.Video();
    for (const FilterStep& step : DeinterlaceSteps(vp, plan_.filters.deinterlace))
        if (!(last = AddFilter(g, step.first.c_str(), step.second, last, error)))
            return nullptr;
    if (!(last = AddTrim(video_, last, error)))
        return nullptr;
    if (in.BitmapSubtitleSelected()) {
        // Bitmap subtitles (DVD, PGS) are drawn on a canvas of the source's size and laid over
        // every frame; a fresh canvas frame goes in with each video frame.
        subsrc_ =
            AddFilter(g, "buffer",
                      {{"video_size", std::to_string(vp.width) + "x" + std::to_string(vp.height)},
                       {"pix_fmt", "rgba"},
                       {"time_base", RateText(vp.timeBase)},
                       {"pixel_aspect", "1/1"}},
                      nullptr, error);
        if (!subsrc_)
            return nullptr;
        AVFilterContext* ov = AddFilter(g, "overlay", {{"eof_action", "pass"}}, last, error);
        if (!ov)
            return nullptr;
        int ret = avfilter_link(subsrc_, 0, ov, 1);
        if (ret < 0) {
            *error = "cannot link the subtitle overlay: " + AvError(ret);
            return nullptr;
        }
        last = ov;
    }
    for (const FilterStep& step : RotationSteps(vp))
        if (!(last = AddFilter(g, step.first.c_str(), step.second, last, error)))
            return nullptr;

    // scale and expand (centred black borders): the plan's shape rule sizes each input's
    // picture inside the frame
    const int ow = outWidth_, oh = outHeight_;
    const bool fields = IsInterlaced(plan_.v.fieldOrder);
    int sw = ow, sh = oh;
    PictureInFrame(plan_.v, FrameGeometry{ow, oh, sar_}, vp, &sw, &sh);
    if (sw != Upright(vp).width || sh != Upright(vp).height) {
        FilterOptions size = {{"w", std::to_string(sw)}, {"h", std::to_string(sh)}};
        if (fields)
            size.push_back({"interl", "1"});  // each field sized on its own
        if (!(last = AddFilter(g, "scale", size, last, error)))
            return nullptr;
    }
    if (sw != ow || sh != oh) {
        if (!(last = AddFilter(g, "pad",
                               {{"w", std::to_string(ow)},
                                {"h", std::to_string(oh)},
                                {"x", std::to_string(((ow - sw) / 2) & ~1)},
                                {"y", std::to_string(((oh - sh) / 2) & ~1)},
                                {"color", "black"}},
                               last, error)))
            return nullptr;
    }
    // the encoder writes each picture's field order from the picture
    if (fields && !(last = AddFilter(g, "setfield",
                                     {{"mode", plan_.v.fieldOrder == AV_FIELD_BB ? "bff" : "tff"}},
                                     last, error)))
        return nullptr;
    for (const FilterStep& step : ColourSteps(plan_.v.colour))
        if (!(last = AddFilter(g, step.first.c_str(), step.second, last, error)))
            return nullptr;
    if (!(last = AddFilter(g, "setsar", {{"sar", RateText(sar_)}}, last, error)))
        return nullptr;

    // text subtitles, drawn by libass on the finished picture so that -subpos and -subwidth
    // are per cent of what the viewer sees
    std::vector<std::pair<std::string, int>> subtitleSources;
    if (in.TextSubtitleSelected())
        subtitleSources.push_back({path, o_.subtitleId});
    if (!o_.subtitleFile.empty())
        subtitleSources.push_back({o_.subtitleFile, -1});
    if (!subtitleSources.empty()) {
        SubtitleStyle style = MakeSubtitleStyle(o_);
        for (const auto& s : subtitleSources) {
            const std::string url = s.second < 0 ? SubtitleFileUrl(s.first) : LocalUrl(s.first);
            if (url.empty()) {
                *error = "cannot read the UTF-16 text of '" + s.first + "'";
                return nullptr;
            }
            FilterOptions so = {{"filename", url}};
            if (s.second >= 0)
                so.push_back({"stream_index", std::to_string(s.second)});
            // The code page describes legacy text files. Subtitle streams of a container and
            // files that are UTF-8 already would only be garbled by a conversion.
            // A UTF-16 file with its byte-order mark is turned into UTF-8 as it is read.
            if (!o_.subtitleCodePage.empty() && s.second < 0 && !IsUtf8File(s.first) &&
                !HasUtf16Mark(s.first))
                so.push_back({"charenc", o_.subtitleCodePage});
            if (!style.fontsDir.empty())
                so.push_back({"fontsdir", style.fontsDir});
            if (!style.forceStyle.empty())
                so.push_back({"force_style", style.forceStyle});
            if (!(last = AddFilter(g, "subtitles", so, last, error)))
                return nullptr;
        }
    }
    if (!(last = AddShiftToZero(video_, last, error)))
        return nullptr;
    if (!(last = AddFilter(g, "fps", {{"fps", RateText(fps_)}, {"start_time", "0"}}, last, error)))
        return nullptr;
    return AddFilter(g, "format", {{"pix_fmts", av_get_pix_fmt_name(video_.enc->pix_fmt)}}, last,
                     error);
}

AVFilterContext* CTranscoder::AudioFilters(AVFilterContext* last, std::string* error) {
    AVFilterGraph* g = audio_.graph.get();
    if (!(last = AddTrim(audio_, last, error)))
        return nullptr;
    if (!(last = AddShiftToZero(audio_, last, error)))
        return nullptr;
    if (loudness_) {
        if (!(last = AddLoudnessFilters(g, *loudness_, last, error)))
            return nullptr;
    } else if (plan_.filters.volumeDb != 0) {
        if (!(last = AddFilter(g, "volume",
                               {{"volume", std::to_string(plan_.filters.volumeDb) + "dB"}}, last,
                               error)))
            return nullptr;
    }
    char outLayout[256] = {};
    av_channel_layout_describe(&audio_.enc->ch_layout, outLayout, sizeof outLayout);
    if (!(last = AddFilter(g, "aformat",
                           {{"sample_fmts", av_get_sample_fmt_name(audio_.enc->sample_fmt)},
                            {"sample_rates", std::to_string(audio_.enc->sample_rate)},
                            {"channel_layouts", outLayout}},
                           last, error)))
        return nullptr;
    return last;
}

bool CTranscoder::Encode(StreamPipe& p, AVFrame* frame, std::string* error) {
    AVCodecContext* enc = p.enc.get();
    AVStream* st = p.st;
    int ret = avcodec_send_frame(enc, frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        *error = std::string("the ") + enc->codec->name + " encoder failed: " + AvError(ret);
        return false;
    }
    for (;;) {
        ret = avcodec_receive_packet(enc, encPacket_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0) {
            *error = std::string("the ") + enc->codec->name + " encoder failed: " + AvError(ret);
            return false;
        }
        encPacket_->stream_index = st->index;
        if (!p.IsVideo() && shiftAudioPadding_) {
            // AVI (see LeadAviSound) places sound by its byte count: the packets follow each
            // other from 0, priming included. A gap in their times would have the muxer count
            // empty packets into the stream's length, which readers take as its duration.
            encPacket_->pts = encPacket_->dts = aviSoundSamples_;
            aviSoundSamples_ +=
                encPacket_->duration > 0 ? encPacket_->duration : std::max(enc->frame_size, 1);
        }
        if (p.IsVideo() && IsXvid(enc)) {
            // libxvid stamps each packet with the frame that went in when it came out: the
            // packet after the key frame skips a frame (a muxer that places pictures by count
            // fills the gap with a repeated picture) and a B-frame carries a later frame's
            // time. In decoding order the packets follow each other frame by frame.
            if (xvidPackets_ > t_.lastVideoPts) {  // made from the extra last picture
                av_packet_unref(encPacket_.get());
                continue;
            }
            encPacket_->dts = xvidPackets_++ - VideoReorderFrames();
            if (encPacket_->pts == AV_NOPTS_VALUE || encPacket_->pts < encPacket_->dts)
                encPacket_->pts = encPacket_->dts;
        }
        if (p.IsVideo() && enc->codec_id == AV_CODEC_ID_MPEG4 && plan_.v.mpeg4ProfileLevel >= 0 &&
            (encPacket_->flags & AV_PKT_FLAG_KEY) && av_packet_make_writable(encPacket_.get()) >= 0)
            StateMpeg4ProfileLevel(encPacket_->data, encPacket_->size, plan_.v.mpeg4ProfileLevel);
        if (size_) {
            (p.IsVideo() ? size_->videoBytes : size_->audioBytes) += encPacket_->size;
            if (p.IsVideo())
                TakeStats(enc);
        }
        av_packet_rescale_ts(encPacket_.get(), enc->time_base, st->time_base);
        if (!WriteDueSubtitles(encPacket_.get(), st, error))
            return false;
        ret = av_interleaved_write_frame(out_.get(), encPacket_.get());
        if (ret < 0) {
            Fail(error, OutputCause(ret), "cannot write the output: " + AvError(ret));
            return false;
        }
    }
}

// What the sink has ready goes on: pictures to the encoder, sound through the FIFO.
bool CTranscoder::Drain(StreamPipe& p, std::string* error) {
    for (;;) {
        int ret = av_buffersink_get_frame(p.sink, filtered_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0) {
            *error = std::string(p.Kind()) + " filter failure: " + AvError(ret);
            return false;
        }
        bool ok =
            p.IsVideo() ? TakePicture(filtered_.get(), error) : FeedFifo(filtered_.get(), error);
        av_frame_unref(filtered_.get());
        if (!ok)
            return false;
    }
}

// A filtered picture gets its place in the output's timeline and is encoded, unless it
// falls outside the span or before what is written.
bool CTranscoder::TakePicture(AVFrame* frame, std::string* error) {
    AVRational tb = av_buffersink_get_time_base(video_.sink);
    int64_t pts = video_.base + Rescale(frame->pts, tb, video_.enc->time_base);
    if (frame->pts == AV_NOPTS_VALUE)
        pts = t_.lastVideoPts + 1;
    // the frame-rate filter may repeat the last frame past the end of a trimmed span
    bool pastEnd = o_.lengthSeconds >= 0 &&
                   pts >= video_.base + llround(o_.lengthSeconds / av_q2d(video_.enc->time_base));
    if (pts <= t_.lastVideoPts || pastEnd || pts >= videoLimit_)  // joins never step back
        return true;
    t_.lastVideoPts = pts;
    frame->pts = pts;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    av_frame_unref(lastFrame_.get());
    if (av_frame_ref(lastFrame_.get(), frame) < 0) {
        *error = "out of memory";
        return false;
    }
    return Encode(video_, frame, error);
}

// Whatever the filters made of the input's end, the last picture is shown until the
// instant its frame ends (videoLimit_).
bool CTranscoder::HoldLastFrame(std::string* error) {
    if (!lastFrame_->buf[0])
        return true;
    while (t_.lastVideoPts + 1 < videoLimit_) {
        FramePtr copy(av_frame_clone(lastFrame_.get()));
        if (!copy) {
            *error = "out of memory";
            return false;
        }
        copy->pts = ++t_.lastVideoPts;
        copy->pict_type = AV_PICTURE_TYPE_NONE;
        if (!Encode(video_, copy.get(), error))
            return false;
    }
    av_frame_unref(tailFrame_.get());
    av_frame_move_ref(tailFrame_.get(), lastFrame_.get());
    return true;
}

// libxvid gives back nothing when it is flushed, so the B-frame it still holds would be lost:
// the last picture goes in once more to push it out, and what the extra picture makes is
// not written.
bool CTranscoder::FlushXvid(std::string* error) {
    if (!IsXvid(video_.enc.get()) || VideoReorderFrames() <= 0 || !tailFrame_->buf[0])
        return true;
    tailFrame_->pts = t_.lastVideoPts + 1;
    tailFrame_->pict_type = AV_PICTURE_TYPE_NONE;
    return Encode(video_, tailFrame_.get(), error);
}

// A decoded frame into the pipe's filters, and what they make of it on to the encoder.
bool CTranscoder::Push(StreamPipe& p, AVFrame* frame, std::string* error) {
    int ret;
    if (p.IsVideo() && subsrc_) {
        // the subtitle picture shown at this frame's time, or a clear canvas
        double t = frame->pts == AV_NOPTS_VALUE ? 0 : frame->pts * av_q2d(videoTb_);
        FramePtr copy = subtitles_.FrameAt(t, error);
        if (!copy)
            return false;
        copy->pts = frame->pts;
        if ((ret = av_buffersrc_add_frame_flags(subsrc_, copy.get(), 0)) < 0) {
            *error = "subtitle overlay failure: " + AvError(ret);
            return false;
        }
    }
    ret = av_buffersrc_add_frame_flags(p.src, frame, 0);
    if (ret < 0) {
        *error = std::string(p.Kind()) + " filter failure: " + AvError(ret);
        return false;
    }
    return Drain(p, error);
}

// The input's end into the pipe's filters: what they still hold comes out.
bool CTranscoder::EndGraphInput(StreamPipe& p, std::string* error) {
    int ret = av_buffersrc_add_frame_flags(p.src, nullptr, 0);
    if (ret < 0 || !Drain(p, error)) {
        if (ret < 0)
            *error = std::string(p.Kind()) + " filter failure: " + AvError(ret);
        return false;
    }
    return true;
}

bool CTranscoder::WriteSilence(int64_t samples, std::string* error) {
    const int chunk = 4096;
    uint8_t** data = nullptr;
    int channels = audio_.enc->ch_layout.nb_channels;
    if (av_samples_alloc_array_and_samples(&data, nullptr, channels, chunk, audio_.enc->sample_fmt,
                                           0) < 0) {
        *error = "out of memory";
        return false;
    }
    av_samples_set_silence(data, 0, chunk, channels, audio_.enc->sample_fmt);
    bool ok = true;
    while (samples > 0 && ok) {
        int n = int(std::min<int64_t>(samples, chunk));
        if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(data), n) < n) {
            *error = "out of memory";
            ok = false;
        }
        samples -= n;
        t_.audioWritten += n;
    }
    av_freep(&data[0]);
    av_freep(&data);
    return ok;
}

bool CTranscoder::FeedFifo(AVFrame* frame, std::string* error) {
    int rate = audio_.enc->sample_rate;
    int64_t tolerance = rate / 50;  // 20 ms: below that the clock of the samples rules
    int offset = 0;
    if (frame->pts != AV_NOPTS_VALUE) {
        int64_t pos = audio_.base + Rescale(frame->pts, av_buffersink_get_time_base(audio_.sink),
                                            AVRational{1, rate});
        int64_t gap = pos - t_.audioWritten;
        if (gap > tolerance) {
            if (!WriteSilence(gap, error))
                return false;
        } else if (gap < -tolerance) {
            if (-gap >= frame->nb_samples)
                return true;  // wholly behind what is written
            offset = int(-gap);
        }
    }
    int n = frame->nb_samples - offset;
    if (n <= 0)
        return true;
    void* planes[AV_NUM_DATA_POINTERS] = {};
    int bytesPerSample = av_get_bytes_per_sample(audio_.enc->sample_fmt);
    bool planar = av_sample_fmt_is_planar(audio_.enc->sample_fmt);
    int planeCount = planar ? audio_.enc->ch_layout.nb_channels : 1;
    int step = planar ? bytesPerSample : bytesPerSample * audio_.enc->ch_layout.nb_channels;
    for (int p = 0; p < planeCount && p < AV_NUM_DATA_POINTERS; ++p)
        planes[p] = frame->extended_data[p] + size_t(offset) * step;
    if (av_audio_fifo_write(fifo_.get(), planes, n) < n) {
        *error = "out of memory";
        return false;
    }
    t_.audioWritten += n;
    return EncodeFifo(false, error);
}

bool CTranscoder::EncodeFifo(bool final, std::string* error) {
    for (;;) {
        int avail = av_audio_fifo_size(fifo_.get());
        if (avail <= 0 || (avail < audioFrameSize_ && !final))
            return true;
        int n = std::min(avail, audioFrameSize_);
        bool variable = audio_.enc->codec->capabilities &
                        (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME);
        if (n < audioFrameSize_ && !variable) {
            // the encoder takes whole frames only: the last one is completed with silence
            if (!WriteSilence(audioFrameSize_ - n, error))
                return false;
            n = audioFrameSize_;
        }
        encFrame_->nb_samples =
            audio_.enc->frame_size > 0 && !variable ? audio_.enc->frame_size : n;
        encFrame_->format = audio_.enc->sample_fmt;
        encFrame_->sample_rate = audio_.enc->sample_rate;
        if (av_channel_layout_copy(&encFrame_->ch_layout, &audio_.enc->ch_layout) < 0 ||
            av_frame_get_buffer(encFrame_.get(), 0) < 0) {
            *error = "out of memory";
            return false;
        }
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(encFrame_->data), n) < n) {
            *error = "audio buffer failure";
            return false;
        }
        encFrame_->nb_samples = n;
        encFrame_->pts = t_.audioEncoded;
        t_.audioEncoded += n;
        bool ok = Encode(audio_, encFrame_.get(), error);
        av_frame_unref(encFrame_.get());
        if (!ok)
            return false;
    }
}

bool CTranscoder::WriteCopy(AVPacket* pkt, bool video, AVRational inTb, std::string* error) {
    AVStream* st = (video ? video_ : audio_).st;
    int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    double t = ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(inTb);
    if (video && (pkt->flags & AV_PKT_FLAG_KEY) && ts != AV_NOPTS_VALUE) {
        if (copyKeyTime_ >= 0)
            copyMaxGop_ = std::max(copyMaxGop_, t - copyKeyTime_);
        copyKeyTime_ = t;
    }
    double start = o_.startSeconds;
    // A source copied whole because it fits keeps every packet: its span was checked to
    // start on a key frame.
    if (copyStartRef_ < 0 && copyWhole_)
        copyStartRef_ = start;
    // The copy starts at the key frame the seek found (or the first packet); sound that lies
    // mostly before it is dropped so that both streams start together.
    if (copyStartRef_ < 0) {
        if (video || !copyVideo_ || !wantVideo_) {
            if (video && !(pkt->flags & AV_PKT_FLAG_KEY))
                return true;
            copyStartRef_ = (copyVideo_ && wantVideo_) ? t : std::max(t, start);
            copyReorder_ = video && pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE
                               ? (pkt->pts - pkt->dts) * av_q2d(inTb)
                               : 0;
            // Program streams put the first sound packets before the first picture; they
            // belong to the part as much as the picture does.
            std::vector<PacketPtr> held = std::move(heldAudio_);
            heldAudio_.clear();
            for (PacketPtr& a : held)
                if (!WriteCopy(a.get(), false, heldAudioTb_, error))
                    return false;
        } else {
            // until the first video key frame sets the start
            PacketPtr copy = MakePacket();
            if (!copy || av_packet_ref(copy.get(), pkt) < 0) {
                *error = "out of memory";
                return false;
            }
            if (heldAudio_.size() >= kMaxHeldAudio)
                heldAudio_.erase(heldAudio_.begin());
            heldAudio_.push_back(std::move(copy));
            heldAudioTb_ = inTb;
            return true;
        }
    }
    // A sound packet that reaches into the part mostly is kept: it holds the part's first
    // sound when the encoder's delay put it a little before the picture. A whole copy keeps
    // the sound's priming too, which lies before 0.
    if (!(copyWhole_ && start <= 0) &&
        (video ? t < copyStartRef_ - 0.0005 : t + pkt->duration * av_q2d(inTb) / 2 < copyStartRef_))
        return true;
    if (o_.lengthSeconds >= 0 && t >= start + o_.lengthSeconds)
        return true;
    int64_t shift =
        av_rescale_q(llround((t_.copyBase - copyStartRef_) * 1000000), AV_TIME_BASE_Q, inTb);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += shift;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += shift;
    double begin = ts == AV_NOPTS_VALUE ? 0 : (ts + shift) * av_q2d(inTb);
    double end = begin + pkt->duration * av_q2d(inTb);
    // Sound that reaches past its part's picture would push every later part's sound late;
    // the next part's packets that it covers are left out instead.
    if (!video && !copyWhole_ && ts != AV_NOPTS_VALUE &&
        begin + (end - begin) / 2 < t_.copyAudioEnd)
        return true;
    double& reached = video ? t_.copyVideoEnd : t_.copyAudioEnd;
    reached = std::max(reached, end);
    // A reordered picture may come without its own time (program streams leave it out when
    // the packet carries no frame start): the pictures end one reorder delay after the last
    // one decodes, or the next part would begin over the last picture of this one.
    if (video && pkt->dts != AV_NOPTS_VALUE)
        reached = std::max(reached, (pkt->dts + pkt->duration) * av_q2d(inTb) + copyReorder_);
    av_packet_rescale_ts(pkt, inTb, st->time_base);
    int64_t& lastDts = (video ? video_ : audio_).copyLastDts;
    if (pkt->dts != AV_NOPTS_VALUE) {
        if (pkt->dts <= lastDts) {
            pkt->dts = lastDts + 1;
            if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts)
                pkt->pts = pkt->dts;
        }
        lastDts = pkt->dts;
    }
    pkt->stream_index = st->index;
    pkt->pos = -1;
    if (!WriteDueSubtitles(pkt, st, error))
        return false;
    int ret = av_interleaved_write_frame(out_.get(), pkt);
    if (ret < 0) {
        Fail(error, OutputCause(ret), "cannot write the output: " + AvError(ret));
        return false;
    }
    return true;
}

double CTranscoder::OutputSeconds() const {
    double t = 0;
    if (video_.enc)
        t = std::max(t, (t_.lastVideoPts + 1) * av_q2d(video_.enc->time_base));
    if (audio_.enc)
        t = std::max(t, t_.audioEncoded / double(audio_.enc->sample_rate));
    t = std::max(t, std::max(t_.copyVideoEnd, t_.copyAudioEnd));
    return t;
}

void CTranscoder::ReportProgress() {
    if (span_ <= 0)
        return;
    double v = OutputSeconds() / span_ * 10000.0;
    host_.Progress(int(std::clamp(v, 0.0, 9999.0)), false);
}

void CTranscoder::EndInput() {
    // The next input starts where this one's picture ended (or its sound, without video);
    // the sound is filled with silence up to there so that the streams stay together.
    double end = 0;
    if (video_.enc)
        end = (t_.lastVideoPts + 1) * av_q2d(video_.enc->time_base);
    else if (copyVideo_ && wantVideo_)
        end = t_.copyVideoEnd;
    else if (audio_.enc)
        end = t_.audioWritten / double(audio_.enc->sample_rate);
    else
        end = t_.copyAudioEnd;
    end = std::max(end, t_.copyBase);
    if (video_.enc)
        video_.base =
            std::max(t_.lastVideoPts + 1, int64_t(llround(end / av_q2d(video_.enc->time_base))));
    if (audio_.enc)
        audio_.base = llround(end * audio_.enc->sample_rate);
    t_.copyBase = end;
    copyStartRef_ = -1;
    copyReorder_ = 0;
    copyKeyTime_ = -1;
    heldAudio_.clear();
}

void CTranscoder::NoteAskedSpan(const CInputSource& in) {
    if (askedSeconds_ < 0)
        return;
    const double d = in.Duration();
    if (d <= 0) {
        askedSeconds_ = -1;  // a stream without a length: only the program's span can tell
        return;
    }
    double span = std::max(0.0, d - o_.startSeconds);
    if (o_.lengthSeconds >= 0)
        span = std::min(span, o_.lengthSeconds);
    askedSeconds_ += span;
}

void CTranscoder::CheckFinishedOutput() {
    // The span asked for: what the inputs' headers promised, or at least what the program
    // measured when the files were added (whole seconds, rounded down). A source cut short
    // after it was opened still has its old header; one cut before has the program's span.
    const double asked = std::max(askedSeconds_, host_.SpanSeconds());
    const double reached = OutputSeconds();
    const double gop = (copyVideo_ && wantVideo_) ? copyMaxGop_ : 0;
    if (EndedShort(reached, asked, EndTolerance(av_q2d(fps_), gop))) {
        const std::string detail = ShortEndDetail(reached, asked);
        host_.Note("the source ended before the span asked for (seconds reached, asked): " +
                   detail);
        host_.Problem(ToolCause::SourceCutShort, detail);
        return;
    }
    double duration = 0;
    const std::string missing = MissingInOutput(
        o_.output, video_.st != nullptr, audio_.st != nullptr,
        [this] { return host_.AbortRequested(); }, &duration);
    if (!missing.empty()) {
        host_.Note("the finished file does not play whole: " + missing);
        host_.Problem(ToolCause::OutputUnplayable, missing);
    }
}

VencResult CTranscoder::ConvertInput(CInputSource& in, std::string* error) {
    bool video = wantVideo_ && in.HasVideo() && !copyVideo_;
    bool audio = wantAudio_ && in.HasAudio() && !copyAudio_;
    if (video && !BuildGraph(video_, in, currentPath_, error))
        return VencResult::Failure;
    if (audio && !BuildGraph(audio_, in, currentPath_, error))
        return VencResult::Failure;
    double end = o_.lengthSeconds >= 0 ? o_.startSeconds + o_.lengthSeconds : -1;
    bool videoDone = !(wantVideo_ && in.HasVideo());
    double videoEnd = 0;  // seconds of the input: where its last picture ends
    const double start = o_.startSeconds;
    constexpr double kSameInstant = 0.0005;  // below the time bases' steps
    FramePtr lastInput = MakeFrame();        // the last frame that went into the filters
    FramePtr atStart = MakeFrame();          // the frame shown at the cut, until it goes in
    // Into the filters, noted as the last one (the end of the picture repeats it).
    auto pushUsed = [&](AVFrame* f) {
        av_frame_unref(lastInput.get());
        if (av_frame_ref(lastInput.get(), f) < 0) {
            *error = "out of memory";
            return false;
        }
        return Push(video_, f, error);
    };
    // The frame shown at the cut goes in at the cut's instant.
    auto pushAtStart = [&]() {
        if (!atStart->buf[0])
            return true;
        atStart->pts = int64_t(std::ceil(start / av_q2d(in.Video().timeBase)));
        bool pushed = pushUsed(atStart.get());
        av_frame_unref(atStart.get());
        return pushed;
    };
    bool audioDone = !(wantAudio_ && in.HasAudio());
    FramePtr frame = MakeFrame();
    PacketPtr packet = MakePacket();
    SubtitlePicture picture;
    int count = 0;
    for (;;) {
        if ((++count & 7) == 0) {
            if (host_.AbortRequested())
                return VencResult::Stopped;
            ReportProgress();
        }
        InputEvent ev;
        int ret = in.Next(frame.get(), packet.get(), &picture, &ev);
        if (ret < 0) {
            if (ret == AVERROR_EXIT || host_.AbortRequested())
                return VencResult::Stopped;
            Fail(error, SourceCause(ret), "cannot read the input: " + AvError(ret));
            return VencResult::Failure;
        }
        if (ev == InputEvent::End)
            break;
        bool ok = true;
        switch (ev) {
            case InputEvent::VideoFrame: {
                double t =
                    frame->pts == AV_NOPTS_VALUE ? 0 : frame->pts * av_q2d(in.Video().timeBase);
                if (videoDone || !video) {
                    av_frame_unref(frame.get());
                    break;
                }
                if (end >= 0 && t >= end)
                    videoDone = true;
                // A frame is shown until the next one, the last one for its own duration
                // (two seconds in a 0.5 fps slide show): that is where the picture ends.
                double shown = frame->pkt_duration > 0
                                   ? frame->pkt_duration * av_q2d(in.Video().timeBase)
                               : in.Video().frameRate.num > 0 ? 1 / av_q2d(in.Video().frameRate)
                                                              : 0;
                if (start > 0 && t < start) {
                    // Before the cut only the picture still shown at the cut counts; it goes
                    // in at the cut's instant (the trim filter would drop it).
                    if (t + shown > start + kSameInstant) {
                        av_frame_unref(atStart.get());
                        av_frame_move_ref(atStart.get(), frame.get());
                        videoEnd = std::max(videoEnd, t + shown);
                    } else {
                        av_frame_unref(frame.get());
                    }
                    break;
                }
                if (t > start + kSameInstant) {
                    ok = pushAtStart();
                    if (!ok)
                        break;
                }
                av_frame_unref(atStart.get());
                videoEnd = std::max(videoEnd, t + shown);
                ok = pushUsed(frame.get());
                break;
            }
            case InputEvent::AudioFrame: {
                double t =
                    frame->pts == AV_NOPTS_VALUE ? 0 : frame->pts * av_q2d(in.Audio().timeBase);
                if (audioDone || !audio) {
                    av_frame_unref(frame.get());
                    break;
                }
                if (end >= 0 && t >= end)
                    audioDone = true;
                ok = Push(audio_, frame.get(), error);
                break;
            }
            case InputEvent::VideoPacket:
            case InputEvent::AudioPacket: {
                bool isVideo = ev == InputEvent::VideoPacket;
                AVRational tb = isVideo ? in.VideoPacketTimeBase() : in.AudioPacketTimeBase();
                int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (end >= 0 && ts != AV_NOPTS_VALUE && ts * av_q2d(tb) >= end + 1.0)
                    (isVideo ? videoDone : audioDone) = true;
                ok = WriteCopy(packet.get(), isVideo, tb, error);
                av_packet_unref(packet.get());
                break;
            }
            case InputEvent::Subtitle:
                subtitles_.Add(std::move(picture));
                picture = SubtitlePicture();
                break;
            case InputEvent::End:
                break;
        }
        if (!ok)
            return VencResult::Failure;
        if (videoDone && audioDone)
            break;
    }
    // flush this input's filters
    if (video) {
        if (!pushAtStart())
            return VencResult::Failure;  // a picture that lasts from before the cut to the end
        if (in.Duration() > 0)
            videoEnd = std::min(videoEnd, in.Duration());
        if (end >= 0)
            videoEnd = std::min(videoEnd, end);
        videoLimit_ =
            video_.base +
            int64_t(std::llround((videoEnd - o_.startSeconds) / av_q2d(video_.enc->time_base)));
        // The frame-rate filter ends the picture where the last frame starts and drops that
        // frame. A copy of it just before the picture's end makes it an inner frame; what the
        // filter makes past the end is left out (videoLimit_).
        if (lastInput->buf[0] && lastInput->pts != AV_NOPTS_VALUE) {
            const int64_t endPts = int64_t(std::floor(videoEnd / av_q2d(in.Video().timeBase))) - 1;
            if (endPts > lastInput->pts) {
                lastInput->pts = endPts;
                if (!Push(video_, lastInput.get(), error))
                    return VencResult::Failure;
            }
        }
        if (!EndGraphInput(video_, error) || !HoldLastFrame(error))
            return VencResult::Failure;
        videoLimit_ = INT64_MAX;
    }
    if (audio && !EndGraphInput(audio_, error))
        return VencResult::Failure;
    video_.CloseGraph();
    audio_.CloseGraph();
    subsrc_ = nullptr;
    EndInput();
    return VencResult::Success;
}

bool CTranscoder::Finish(std::string* error) {
    bool wrote = (video_.enc && t_.lastVideoPts >= 0) || (audio_.enc && t_.audioWritten > 0) ||
                 t_.copyVideoEnd > 0 || t_.copyAudioEnd > 0;
    if (!wrote) {
        // an empty file is no conversion: a start past the end, or nothing decodable
        Fail(error, ToolCause::NoStream, "the input has nothing to convert in the chosen span");
        return false;
    }
    if (audio_.enc) {
        if (!EncodeFifo(true, error) || !Encode(audio_, nullptr, error))
            return false;
    }
    if (video_.enc && (!FlushXvid(error) || !Encode(video_, nullptr, error)))
        return false;
    // libvpx and libaom hand over their whole first-pass log at the end, without packets
    if (size_ && size_->pass == 1 && size_->stats.empty() && video_.enc && video_.enc->stats_out)
        size_->stats = video_.enc->stats_out;
    if (!subtitleTracks_.Empty() && !subtitleTracks_.WriteRest(out_.get(), OutputSeconds(), error))
        return false;
    int ret = av_write_trailer(out_.get());
    if (ret < 0) {
        Fail(error, OutputCause(ret), "cannot finish the output: " + AvError(ret));
        return false;
    }
    ret = avio_closep(&out_->pb);
    if (ret < 0) {
        Fail(error, OutputCause(ret), "cannot finish the output: " + AvError(ret));
        return false;
    }
    if (size_) {
        struct stat st;
        size_->fileBytes = stat(work_.Path().c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
        const SizeEncode::Verdict verdict = size_->pass == 1 || !size_->decide
                                                ? SizeEncode::Verdict::Drop
                                                : size_->decide(size_->fileBytes);
        if (size_->pass == 1 || verdict != SizeEncode::Verdict::Publish) {
            // a first pass, or a result that another encode corrects
            if (verdict == SizeEncode::Verdict::SetAside)
                SetResultAside();
            work_.Remove();
            return true;
        }
    }
    // A forced stop may be removing the work file right now: then nothing is published.
    if (!host_.BeginPublishing()) {
        *error = "stopped";
        return false;
    }
    if (!work_.PublishAs(o_.output, error))
        return false;
    if (size_)
        size_->published = true;
    return true;
}

VencResult CTranscoder::Run(std::string* error) {
    if (!Prepare(error))
        return VencResult::Failure;
    bool copied = false;
    if (o_.copyFit && !copyVideo_ && !copyAudio_ && !size_) {
        std::string why;
        copied = SourceFitsTarget(
            o_, {form_, muxer_}, [this] { return host_.AbortRequested(); }, &why);
        if (host_.AbortRequested())
            return VencResult::Stopped;
        copyVideo_ = copyAudio_ = copyWhole_ = copied;
        host_.Note(copied ? "the source already fits: its streams are copied"
                          : "the source is encoded: " + why);
    }
    for (size_t i = 0; i < o_.inputs.size(); ++i) {
        if (host_.AbortRequested())
            return VencResult::Stopped;
        const std::string& path = o_.inputs[i];
        if ((copyVideo_ || copyAudio_) && IsDecodeScript(path)) {
            *error = "stream copy cannot read the decode script '" + path + "'";
            return VencResult::Failure;
        }
        InputRequest req;
        req.decodeVideo = wantVideo_ && !copyVideo_;
        req.decodeAudio = wantAudio_ && !copyAudio_;
        req.copyVideo = wantVideo_ && copyVideo_;
        req.copyAudio = wantAudio_ && copyAudio_;
        req.audioId = o_.audioId;
        req.subtitleId = o_.subtitleId;
        req.startSeconds = o_.startSeconds;
        req.threads = host_.Threads();
        req.stop = [this] { return host_.AbortRequested(); };
        req.findFields = o_.deinterlace && req.decodeVideo;
        std::unique_ptr<CInputSource> in = OpenInput(path, req, error);
        if (!in)
            return host_.AbortRequested() ? VencResult::Stopped : VencResult::Failure;
        if (i == 0) {
            if (SharedBlockLayout* block = host_.FactsBlock())
                in->WriteFacts(block);
            std::unique_ptr<CInputSource> soundModel;
            if (wantAudio_ && !copyAudio_ && !in->HasAudio() && o_.inputs.size() > 1)
                soundModel = FindSoundModel(req);
            if (!PlanAndOpenOutput(*in, soundModel.get(), error))
                return VencResult::Failure;
        } else if ((copyVideo_ || copyAudio_) && !CheckCopyCompatible(*in, path, error)) {
            return VencResult::Failure;
        }
        currentPath_ = path;
        const VencResult r = ConvertInput(*in, error);
        if (r != VencResult::Success)
            return r;
        NoteAskedSpan(*in);
    }
    if (host_.AbortRequested())
        return VencResult::Stopped;
    if (!Finish(error))
        return VencResult::Failure;
    if (copied)
        host_.StreamsCopied();
    // A test run converts a moment of the source only: it has nothing to hold to a span. An
    // encode of a size target that was not published (a first pass, a result corrected or
    // set aside) has no output to check.
    if (!host_.FactsBlock() && (!size_ || size_->published))
        CheckFinishedOutput();
    host_.Progress(10000, true);
    return VencResult::Success;
}

// The finished result as the size target's best so far: renamed onto a work file of its own
// beside the output (the one it replaces, an earlier best, goes). Nothing is lost when that
// fails: the result is dropped like any other.
void CTranscoder::SetResultAside() {
    auto kept = std::make_unique<WorkFile>();
    std::string ignored;
    if (!kept->Create(o_.output, &ignored) || rename(work_.Path().c_str(), kept->Path().c_str()))
        return;
    size_->kept = std::move(kept);
    size_->keptBytes = size_->fileBytes;
    size_->keptAudioBytes = size_->audioBytes;
    size_->keptVideoKbit = size_->videoKbit;
    size_->keptAudioKbit = size_->audioKbit;
}

// The rates that fill the target, from the length this run converts.
bool CTranscoder::ApplySizeTarget(std::string* error) {
    if (span_ <= 0) {
        Fail(error, ToolCause::SettingsRefused,
             "a size target needs the length to convert, and the input does not state it",
             "-targetsize");
        return false;
    }
    const SizeRates r = RatesForSize(plan_, o_.targetBytes, span_, size_->aim, size_->scale);
    if (!r.ok) {
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%.1f", span_);
        Fail(error, ToolCause::TargetTooSmall,
             "the target of " + std::to_string(o_.targetBytes) + " bytes is too small for " +
                 seconds + " s: the smallest is " + std::to_string(r.smallestBytes) + " bytes",
             std::to_string(r.smallestBytes));
        return false;
    }
    ApplySizeRates(r, plan_);
    if (size_->fillVideoKbit > 0 && plan_.video && plan_.audio) {
        plan_.v.kbit = size_->fillVideoKbit;
        plan_.a.kbit = size_->fillAudioKbit;
        plan_.a.quality = -1;
    }
    size_->videoKbit = plan_.video ? plan_.v.kbit : -1;
    size_->audioKbit = plan_.audio ? plan_.a.kbit : -1;
    size_->audioPlan = plan_.a;
    const MpegForm form = plan_.container.form;
    size_->audioFixed = !plan_.audio || copyAudio_ || form == MpegForm::Vcd ||
                        form == MpegForm::Svcd || form == MpegForm::Dvd;
    // SVT-AV1 on several threads writes a different size each time at one rate (a few per
    // cent either way), which no correction can follow; on one it repeats itself
    if (plan_.video && plan_.v.svtAv1)
        plan_.v.settings.push_back({"svtav1-params", "lp=1"});
    if (plan_.video) {
        size_->clamped = plan_.v.maxKbit > 0 && plan_.v.kbit >= plan_.v.maxKbit * 9 / 10;
        if (size_->pass == 1 && !HasTwoPasses(plan_.v))
            size_->pass = 0;
        host_.Note("size target: video " + std::to_string(plan_.v.kbit) + " kbit/s" +
                   (size_->pass ? ", pass " + std::to_string(size_->pass) : std::string()) +
                   (size_->fillVideoKbit > 0
                        ? ", audio " + std::to_string(plan_.a.kbit) + " kbit/s to fill the rest"
                        : std::string()));
    } else {
        size_->pass = 0;
        // an MPEG audio layer has fixed rates: the next one up would be too big
        size_->clamped = plan_.a.codec == AV_CODEC_ID_MP3 || plan_.a.codec == AV_CODEC_ID_MP2;
        host_.Note("size target: audio " + std::to_string(plan_.a.kbit) + " kbit/s");
    }
    return true;
}

// The encoder's part in two passes: the first writes its log, the second reads it. x264 and
// x265 keep the log in files of their own; the others hand it over in memory.
void CTranscoder::SetPassFlags(AVCodecContext* enc) {
    if (!size_ || size_->pass == 0)
        return;
    const std::string name = enc->codec->name;
    const bool first = size_->pass == 1;
    if (name == "libx265") {
        for (auto& [key, value] : plan_.v.settings)
            if (key == "x265-params") {
                const std::string passParams =
                    ":pass=" + std::to_string(size_->pass) + ":stats=" + size_->statsFile;
                std::string list = value + passParams;
                av_opt_set(enc, "x265-params", list.c_str(), AV_OPT_SEARCH_CHILDREN);
            }
        return;
    }
    enc->flags |= first ? AV_CODEC_FLAG_PASS1 : AV_CODEC_FLAG_PASS2;
    if (name == "libx264") {
        av_opt_set(enc, "stats", size_->statsFile.c_str(), AV_OPT_SEARCH_CHILDREN);
        return;
    }
    if (!first)
        enc->stats_in = const_cast<char*>(size_->stats.c_str());  // read during the open
}

// The first pass's log as the encoder hands it over, a piece with each packet.
void CTranscoder::TakeStats(AVCodecContext* enc) {
    if (size_->pass == 1 && enc->stats_out && std::string(enc->codec->name) != "libvpx-vp9" &&
        std::string(enc->codec->name) != "libvpx" && std::string(enc->codec->name) != "libaom-av1")
        size_->stats += enc->stats_out;
}

// The host as every encode of a size-target run sees it: progress runs once over all the
// encodes (never backwards), and only the published output's end is final.
class CPassHost : public IVencHost {
public:
    CPassHost(IVencHost& host, const SizeEncode& pass) : host_(host), pass_(pass) {}
    void Begin(int encode, int planned) {
        encode_ = encode;
        planned_ = std::max(planned, encode);
        host_.SizePass(encode);
    }
    bool AbortRequested() override { return host_.AbortRequested(); }
    void Progress(int value, bool force) override {
        // a first encode that turned out to be the only one counts whole
        const int planned = encode_ == 1 && pass_.pass == 0 ? 1 : planned_;
        const double whole = ((encode_ - 1) * 10000.0 + value) / planned;
        shown_ = std::max(shown_, int(std::min(whole, 9999.0)));
        if (force && pass_.published)
            host_.Progress(10000, true);
        else
            host_.Progress(shown_, false);
    }
    double SpanSeconds() override { return host_.SpanSeconds(); }
    int Threads() override { return host_.Threads(); }
    SharedBlockLayout* FactsBlock() override { return host_.FactsBlock(); }
    void WorkFile(const std::string& path) override { host_.WorkFile(path); }
    bool BeginPublishing() override { return host_.BeginPublishing(); }
    void Note(const std::string& line) override { host_.Note(line); }

private:
    IVencHost& host_;
    const SizeEncode& pass_;
    int encode_ = 1, planned_ = 1;
    int shown_ = 0;
};

// A run to a size target: two passes where the encoder has them, else one encode; a result
// above the target, or more than 3 % below it, is encoded again at a rate corrected by what
// the encodes so far wrote (at most twice). The output is the first result within 3 % under
// the target, else the closest one under it; a result above the target with none under it
// gets one more encode at a lower aim. Where the video rate's step leaves the closest result
// under the target short of the 3 % (SVT-AV1's size goes in steps with its rate), the audio
// fills the rest: the video at that result's rate again, the audio at a higher rate (at most
// two such encodes).
VencResult RunToSize(const VencOptions& options, IVencHost& host, const LoudnessStep* loudness,
                     std::string* error) {
    ScratchFolder folder(host, "passes", "the first pass's log");
    if (!folder.Create(error))
        return VencResult::Failure;
    const int64_t target = options.targetBytes;
    SizeEncode s;
    s.statsFile = folder.Path() + "/pass.log";
    CPassHost passHost(host, s);
    // two corrections after two passes; an encoder of one encode (SVT-AV1) gets a third to
    // narrow its rate down, 4 encodes in all either way
    auto corrections_allowed = [&] { return s.pass == 0 ? 3 : 2; };

    int corrections = 0;
    bool extra = false;        // the one more encode a result above the target gets at the end
    bool publishKept = false;  // the best result set aside is the output
    SizeTries tried;
    constexpr int kFills = 2;
    int fills = 0;
    bool fillNext = false;  // the encode just finished planned a fill encode
    // Another encode that fills the gap under the target with the audio, from the closest
    // result under it (this encode's when it is one, else the one set aside): whether there
    // is an audio rate above that result's that should land nearer the target.
    auto planFill = [&](int64_t bytes, bool under) {
        if (fills >= kFills || s.audioFixed || s.videoKbit <= 0 || s.audioKbit <= 0)
            return false;
        if (!under && !s.kept)
            return false;
        const int64_t baseBytes = under ? bytes : s.keptBytes;
        const int64_t baseAudio = under ? s.audioBytes : s.keptAudioBytes;
        const int64_t baseVideoKbit = under ? s.videoKbit : s.keptVideoKbit;
        const int64_t baseAudioKbit = under ? s.audioKbit : s.keptAudioKbit;
        if (baseAudio <= 0 || baseVideoKbit <= 0 || baseAudioKbit <= 0)
            return false;
        // the audio this encode wrote says more about the rate wanted than the base's when the
        // video stood at the same rate (an earlier fill that went past the target)
        const bool sameVideo = s.videoKbit == baseVideoKbit && s.audioBytes > 0;
        const int64_t refKbit = sameVideo ? s.audioKbit : baseAudioKbit;
        const int64_t refBytes = sameVideo ? s.audioBytes : baseAudio;
        const int64_t wantAudio = int64_t(target * 0.99) - (baseBytes - baseAudio);
        const int64_t kbit = FillAudioKbit(s.audioPlan, refKbit, refBytes, wantAudio);
        if (kbit <= baseAudioKbit || (sameVideo && kbit == s.audioKbit))
            return false;
        s.fillVideoKbit = baseVideoKbit;
        s.fillAudioKbit = kbit;
        fillNext = true;
        ++fills;
        return true;
    };
    auto good = [&](int64_t bytes) {
        return bytes <= target && (bytes >= int64_t(target * 0.97) || s.clamped);
    };
    using Verdict = SizeEncode::Verdict;
    s.decide = [&](int64_t bytes) {
        if (good(bytes))
            return Verdict::Publish;
        const bool better = bytes <= target && bytes > s.keptBytes;
        // A rate higher by 2 % or more that wrote no more than a lower one did (a still or flat
        // picture): a correction of the rate cannot fill the target, and would only drive the
        // rate past what the encoder takes.
        const int64_t steered = s.videoBytes > 0 ? s.videoBytes : s.audioBytes;
        const bool stuck =
            std::any_of(tried.begin(), tried.end(), [&](const std::pair<double, double>& t) {
                return t.first < s.scale * 0.98 && t.second >= double(steered) * 0.995;
            });
        if (corrections < corrections_allowed() && !stuck)
            return better ? Verdict::SetAside : Verdict::Drop;
        // every correction spent, or of no use: the audio may fill what the video leaves
        if (planFill(bytes, better))
            return better ? Verdict::SetAside : Verdict::Drop;
        // else the closest result under the target, never one above it while there is one
        // under it
        if (better)
            return Verdict::Publish;
        if (s.kept) {
            publishKept = true;
            return Verdict::Drop;
        }
        return extra ? Verdict::Publish : Verdict::Drop;
    };
    s.pass = 1;
    int encode = 1;
    passHost.Begin(encode, 2);
    for (;;) {
        s.fileBytes = s.videoBytes = s.audioBytes = 0;
        CTranscoder t(options, passHost, &s);
        t.SetLoudness(loudness);
        const VencResult r = t.Run(error);
        if (r != VencResult::Success || s.published) {
            if (s.published && !good(s.fileBytes))
                host.Note("size target: " + std::to_string(s.fileBytes) + " bytes against " +
                          std::to_string(target) + " after every correction");
            return r;
        }
        if (host.AbortRequested())
            return VencResult::Stopped;
        if (publishKept) {
            // A forced stop may be removing the work files right now: then nothing is published.
            if (!host.BeginPublishing()) {
                *error = "stopped";
                return VencResult::Stopped;
            }
            if (!s.kept->PublishAs(options.output, error))
                return VencResult::Failure;
            s.published = true;
            host.Note("size target: " + std::to_string(s.keptBytes) + " bytes of " +
                      std::to_string(target) + ", the closest encode under it");
            host.Progress(10000, true);
            return VencResult::Success;
        }
        if (fillNext) {
            fillNext = false;
            host.Note("size target: " + std::to_string(s.fileBytes) +
                      " bytes, the video rate's step leaves a gap: the audio fills it");
        } else if (s.pass == 1) {
            s.pass = 2;  // the log steers the second pass at the same rate
        } else {
            // What the streams this target steers wrote, against what they should have: the
            // rest (the other stream, the container) stays as it was.
            const bool video = s.videoBytes > 0;
            const int64_t steered = video ? s.videoBytes : s.audioBytes;
            const int64_t rest = s.fileBytes - steered;
            // Once a result lies under the target, a later one above it costs nothing (the
            // one under is kept): the later corrections aim at the upper half of the 3 %.
            const double aim = s.kept ? 0.99 : s.aim;
            const double want = target * aim - double(rest);
            if (steered <= 0 || want <= 0) {
                Fail(error, ToolCause::TargetTooSmall,
                     "the target of " + std::to_string(target) +
                         " bytes leaves no room for the picture beside the rest of the output (" +
                         std::to_string(rest) + " bytes)",
                     std::to_string(rest + rest / 10));
                return VencResult::Failure;
            }
            if (corrections >= corrections_allowed())
                extra = true;  // above the target with nothing under it: once more, lower
            s.scale = NextSizeScale(tried, s.scale, double(steered), extra ? want * 0.985 : want);
            ++corrections;
            host.Note("size target: " + std::to_string(s.fileBytes) + " bytes, encoding again");
        }
        ++encode;
        passHost.Begin(encode, encode);
    }
}

// The host as the run sees it when the sound's loudness is measured first: the measuring pass
// is the first share of the progress, the encode the rest.
class CLoudnessHost : public IVencHost {
public:
    explicit CLoudnessHost(IVencHost& host) : host_(host) {}
    // share: hundredths of a per cent of the run the measuring pass takes
    void BeginMeasuring(int share) { share_ = share; }
    void Measured(int value) {
        host_.LoudnessProgress(value);
        host_.Progress(int(int64_t(value) * share_ / 10000), false);
    }
    bool AbortRequested() override { return host_.AbortRequested(); }
    void Progress(int value, bool force) override {
        host_.Progress(force && value >= 10000
                           ? 10000
                           : share_ + int(int64_t(value) * (10000 - share_) / 10000),
                       force);
    }
    double SpanSeconds() override { return host_.SpanSeconds(); }
    int Threads() override { return host_.Threads(); }
    SharedBlockLayout* FactsBlock() override { return host_.FactsBlock(); }
    void WorkFile(const std::string& path) override { host_.WorkFile(path); }
    bool BeginPublishing() override { return host_.BeginPublishing(); }
    void StreamsCopied() override { host_.StreamsCopied(); }
    void SizeShrunk() override { host_.SizeShrunk(); }
    void Note(const std::string& line) override { host_.Note(line); }
    void Problem(ToolCause cause, const std::string& detail) override {
        host_.Problem(cause, detail);
    }
    void ScratchFolder(const std::string& path) override { host_.ScratchFolder(path); }
    void SizePass(int pass) override { host_.SizePass(pass); }
    void LoudnessProgress(int value) override { host_.LoudnessProgress(value); }

private:
    IVencHost& host_;
    int share_ = 0;
};

// The span's length as the progress measures it: the program's, else the inputs' own.
double MeasuredSpan(const VencOptions& o, IVencHost& host) {
    double span = host.SpanSeconds();
    if (span > 0)
        return span;
    for (const std::string& path : o.inputs) {
        InputRequest req;
        req.decodeAudio = true;
        req.audioId = o.audioId;
        req.stop = [&host] { return host.AbortRequested(); };
        std::string ignored;
        std::unique_ptr<CInputSource> in =
            IsDecodeScript(path) ? nullptr : OpenInput(path, req, &ignored);
        double d = in ? std::max(0.0, in->Duration() - o.startSeconds) : 0;
        if (o.lengthSeconds >= 0 && (d <= 0 || d > o.lengthSeconds))
            d = o.lengthSeconds;
        span += d;
    }
    return span;
}

// The first pass of -loudness: the sound measured, the step decided. Copied sound keeps its
// loudness (nothing to measure then).
VencResult MeasureForLoudness(const VencOptions& o, CLoudnessHost& host, LoudnessStep* step,
                              std::string* error) {
    if (o.audioMode == VencAudioMode::Copy) {
        host.Note("loudness: the sound is copied, its loudness stays as it is");
        host.LoudnessProgress(10000);
        return VencResult::Success;
    }
    // Decoding the sound alone is quick beside encoding a picture, slower beside encoding
    // sound alone.
    host.BeginMeasuring(o.noVideo ? 3000 : 1000);
    host.Measured(0);
    const double span = MeasuredSpan(o, host);
    LoudnessMeasure m;
    // The measuring pass is the first half of the pass, a trial of the dynamic normaliser (when
    // the peaks ask for it) the second.
    int from = 0, to = 5000;
    auto progress = [&](int value) {
        host.Measured(from + int(int64_t(value) * (to - from) / 10000));
    };
    auto stop = [&host] { return host.AbortRequested(); };
    int r = MeasureLoudness(o, span, host.Threads(), stop, progress, nullptr, &m, error);
    if (r == 0 || host.AbortRequested())
        return VencResult::Stopped;
    if (r < 0)
        return VencResult::Failure;
    *step = DecideLoudness(o.loudness, m, PeakAimFor(o));
    if (step->active && !step->linear) {
        // The dynamic normaliser's limiter takes loudness with the peaks, the more the higher
        // the peaks stand: a trial through it says how much, and its target moves by that,
        // until a trial lands within 0.2 LU (at most three trials).
        constexpr int kTrials = 3;
        for (int t = 0; t < kTrials; ++t) {
            from = 5000 + t * 5000 / kTrials;
            to = 5000 + (t + 1) * 5000 / kTrials;
            LoudnessMeasure trial;
            r = MeasureLoudness(o, span, host.Threads(), stop, progress, step, &trial, error);
            if (r == 0 || host.AbortRequested())
                return VencResult::Stopped;
            if (r < 0)
                return VencResult::Failure;
            if (std::fabs(trial.integrated - step->target) <= 0.2)
                break;
            step->normTarget = CorrectedNormTarget(*step, trial.integrated);
        }
    }
    host.Measured(10000);
    host.Note(DescribeLoudness(*step));
    return VencResult::Success;
}

}  // namespace

// One output as the options ask: the loudness measured first, then one encode or a run to a
// size target.
static VencResult RunOne(const VencOptions& options, IVencHost& outer, std::string* error) {
    CLoudnessHost measuring(outer);
    LoudnessStep loudness;
    const bool measure = options.loudness != 0 && !options.noSound;
    IVencHost& host = measure ? measuring : outer;
    if (measure) {
        const VencResult r = MeasureForLoudness(options, measuring, &loudness, error);
        if (r != VencResult::Success)
            return r == VencResult::Failure && outer.AbortRequested() ? VencResult::Stopped : r;
    }
    const LoudnessStep* step = measure ? &loudness : nullptr;
    if (options.targetBytes > 0) {
        VencResult r = RunToSize(options, host, step, error);
        if (r == VencResult::Failure && host.AbortRequested())
            r = VencResult::Stopped;
        if (r == VencResult::Failure && error->empty())
            *error = "conversion failed";
        return r;
    }
    CTranscoder t(options, host);
    t.SetLoudness(step);
    VencResult r = t.Run(error);
    // A stop interrupts whatever waits (EINTR, AVERROR_EXIT): the failure that follows is
    // the stop's doing.
    if (r == VencResult::Failure && host.AbortRequested())
        r = VencResult::Stopped;
    if (r == VencResult::Failure && error->empty())
        *error = "conversion failed";
    return r;
}

VencResult RunVenc(const VencOptions& given, IVencHost& host, std::string* error) {
    VencOptions options = given;
    BurnPictureSubtitleTrack(options);
    if (options.allAudio)
        return RunWithEveryAudioTrack(options, host, error, &RunOne);
    return RunOne(options, host, error);
}

}  // namespace venc
