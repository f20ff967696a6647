// The transcoder's filters: each input's video and audio graph (trim, sizing, colour,
// subtitles, sound steps), and frames pushed through them.
#include "TranscoderStages.h"

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "EncodePlan.h"
#include "Failure.h"
#include "FilterChain.h"
#include "SourceFixups.h"
#include "SubtitleStyle.h"

namespace venc {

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

namespace {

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

// Each step of a list onto the chain; null on the first that fails.
AVFilterContext* AddSteps(AVFilterGraph* g, const std::vector<FilterStep>& steps,
                          AVFilterContext* last, std::string* error) {
    for (const FilterStep& step : steps)
        if (!(last = AddFilter(g, step.first.c_str(), step.second, last, error)))
            return nullptr;
    return last;
}

}  // namespace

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

// Bitmap subtitles (DVD, PGS) are drawn on a canvas of the source's size and laid over
// every frame; a fresh canvas frame goes in with each video frame.
AVFilterContext* CTranscoder::AddSubtitleOverlay(const VideoParams& vp, AVFilterContext* last,
                                                 std::string* error) {
    AVFilterGraph* g = video_.graph.get();
    subsrc_ = AddFilter(g, "buffer",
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
    return ov;
}

// scale and expand (centred black borders): the plan's shape rule sizes each input's
// picture inside the frame
AVFilterContext* CTranscoder::AddSizing(const VideoParams& vp, AVFilterContext* last,
                                        std::string* error) {
    AVFilterGraph* g = video_.graph.get();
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
    return last;
}

// text subtitles, drawn by libass on the finished picture so that -subpos and -subwidth
// are per cent of what the viewer sees
AVFilterContext* CTranscoder::AddTextSubtitles(CInputSource& in, const std::string& path,
                                               AVFilterContext* last, std::string* error) {
    std::vector<std::pair<std::string, int>> subtitleSources;
    if (in.TextSubtitleSelected())
        subtitleSources.push_back({path, o_.subtitleId});
    if (!o_.subtitleFile.empty())
        subtitleSources.push_back({o_.subtitleFile, -1});
    if (subtitleSources.empty())
        return last;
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
        if (!(last = AddFilter(video_.graph.get(), "subtitles", so, last, error)))
            return nullptr;
    }
    return last;
}

AVFilterContext* CTranscoder::VideoFilters(CInputSource& in, const std::string& path,
                                           AVFilterContext* last, std::string* error) {
    AVFilterGraph* g = video_.graph.get();
    const VideoParams& vp = in.Video();
    if (!(last = AddSteps(g, DeinterlaceSteps(vp, plan_.filters.deinterlace), last, error)))
        return nullptr;
    if (!(last = AddTrim(video_, last, error)))
        return nullptr;
    if (in.BitmapSubtitleSelected() && !(last = AddSubtitleOverlay(vp, last, error)))
        return nullptr;
    if (!(last = AddSteps(g, RotationSteps(vp), last, error)))
        return nullptr;
    if (!(last = AddSizing(vp, last, error)))
        return nullptr;
    if (!(last = AddSteps(g, ColourSteps(plan_.v.colour), last, error)))
        return nullptr;
    if (!(last = AddFilter(g, "setsar", {{"sar", RateText(sar_)}}, last, error)))
        return nullptr;
    if (!(last = AddTextSubtitles(in, path, last, error)))
        return nullptr;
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

}  // namespace venc
