#pragma once
// The transcoder's class and the records its stages share; its member functions live in the
// files of their stage (Transcode*.cpp), the run itself in Transcoder.cpp.
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EncodePlan.h"
#include "InputSource.h"
#include "Libav.h"
#include "Loudness.h"
#include "OutputPlan.h"
#include "SubtitleCanvas.h"
#include "SubtitleTrack.h"
#include "Transcoder.h"
#include "WorkFile.h"
#include "protocol/SharedBlock.h"

namespace venc {

// libav's interrupt callback for the contexts the transcoder opens: the host's stop request
// ends a read or write that waits.
inline int HostInterrupt(void* host) {
    return static_cast<IVencHost*>(host)->AbortRequested() ? 1 : 0;
}

// A rational as filter options take it ("30000/1001").
inline std::string RateText(AVRational r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

// HEVC in MP4/MOV is tagged hvc1 (parameter sets in the header only): Apple's players refuse
// the default hev1.
inline void TagHevc(const std::string& muxer, AVStream* st) {
    if (st->codecpar->codec_id == AV_CODEC_ID_HEVC && (muxer == "mp4" || muxer == "mov"))
        st->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
}

// MPEG-4 Part 2 states its profile and level in the visual object sequence header
// (00 00 01 B0, then the indication byte), in the headers before the first picture.
// libxvid writes Advanced Simple level 5 whatever the stream is: the plan's level goes in.
void StateMpeg4ProfileLevel(uint8_t* data, int size, int code);

// True when the file is valid UTF-8 (a byte-order mark or pure ASCII included).
bool IsUtf8File(const std::string& path);
bool HasUtf16Mark(const std::string& path);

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

// One input's way through the conversion: what of it is decoded, its span, and the pictures
// it holds back (the one shown at the cut, the last one that went into the filters).
struct InputPass {
    explicit InputPass(CInputSource& source) : in(source) {}
    CInputSource& in;
    bool video = false, audio = false;  // decoded and encoded, not copied or absent
    double start = 0;                   // seconds of the input: where the span starts
    double end = -1;                    // ... and ends; -1 at the input's own end
    bool videoDone = false, audioDone = false;
    double videoEnd = 0;               // seconds of the input: where its last picture ends
    FramePtr lastInput = MakeFrame();  // the last frame that went into the filters
    FramePtr atStart = MakeFrame();    // the frame shown at the cut, until it goes in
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
    bool CheckFiles(std::string* error) const;
    void MeasureSpan();
    bool CopyIfFits();
    VencResult ConvertPath(size_t i, std::string* error);
    InputRequest RequestFor();
    bool PlanAndOpenOutput(CInputSource& first, CInputSource* soundModel, std::string* error);
    bool ChooseStreams(CInputSource& first, CInputSource* soundModel, std::string* error);
    bool CreateMuxer(std::string* error);
    bool AddCopiedVideo(CInputSource& first, std::string* error);
    bool AddCopiedAudio(CInputSource& first, std::string* error);
    bool StartOutputFile(std::string* error);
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
    AVFilterContext* AddSubtitleOverlay(const VideoParams& vp, AVFilterContext* last,
                                        std::string* error);
    AVFilterContext* AddSizing(const VideoParams& vp, AVFilterContext* last, std::string* error);
    AVFilterContext* AddTextSubtitles(CInputSource& in, const std::string& path,
                                      AVFilterContext* last, std::string* error);
    AVFilterContext* AudioFilters(AVFilterContext* last, std::string* error);
    VencResult ConvertInput(CInputSource& in, std::string* error);
    VencResult ReadInput(InputPass& s, std::string* error);
    bool TakeEvent(InputPass& s, InputEvent ev, AVFrame* frame, AVPacket* packet,
                   SubtitlePicture& picture, std::string* error);
    bool TakeVideoFrame(InputPass& s, AVFrame* frame, std::string* error);
    bool TakeAudioFrame(InputPass& s, AVFrame* frame, std::string* error);
    bool TakeCopiedPacket(InputPass& s, AVPacket* packet, bool isVideo, std::string* error);
    bool PushUsed(InputPass& s, AVFrame* frame, std::string* error);
    bool PushAtStart(InputPass& s, std::string* error);
    bool EndVideoInput(InputPass& s, std::string* error);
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
    // Where a stream copy stands before its start is known: the packet began it, it waits
    // (a picture that is no key frame, sound held until the first key frame), or a failure.
    enum class CopyStart { Found, NotYet, Failed };
    CopyStart FindCopyStart(AVPacket* pkt, bool video, AVRational inTb, double t,
                            std::string* error);
    bool PlaceCopiedPacket(AVPacket* pkt, bool video, AVRational inTb, int64_t ts);
    bool MuxCopiedPacket(AVPacket* pkt, bool video, AVRational inTb, std::string* error);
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

// A run to a size target (-targetsize): encodes until one lands within the target.
VencResult RunToSize(const VencOptions& options, IVencHost& host, const LoudnessStep* loudness,
                     std::string* error);

}  // namespace venc
