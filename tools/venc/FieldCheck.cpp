#include "FieldCheck.h"

#include <cstdlib>

#include "FirstPictures.h"
#include "InputSource.h"

namespace venc {

AVFieldOrder FieldOrderOf(const FieldCounts& c) {
    const int interlaced = c.topFirst + c.bottomFirst;
    const int decided = interlaced + c.progressive;
    if (decided < kMinDecided)
        return AV_FIELD_UNKNOWN;
    // most decided pictures comb: a progressive picture is seldom taken for interlaced (a
    // few on fine horizontal detail), and film telecined to fields (two combed pictures in
    // five) is left as it is
    if (interlaced * 2 <= decided)
        return AV_FIELD_PROGRESSIVE;
    return c.bottomFirst > c.topFirst ? AV_FIELD_BB : AV_FIELD_TT;
}

namespace {

int MetaInt(const AVFrame* f, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(f->metadata, key, nullptr, 0);
    // A missing key reads as zero.
    return e ? std::atoi(e->value) : 0;
}

}  // namespace

bool CountFields(const std::string& path, int index, int frames, int threads,
                 const std::function<bool()>& stop, FieldCounts* counts) {
    *counts = {};
    FilterGraphPtr graph(avfilter_graph_alloc());
    if (graph)
        graph->nb_threads = threads;  // idet runs in slices: as many as the decoder's threads
    AVFilterContext *src = nullptr, *idet = nullptr, *sink = nullptr;
    bool graphReady = false, failed = false;
    FramePtr out = MakeFrame();
    int seen = 0;
    constexpr int64_t kMaxBytes = 32 << 20;  // a stream that never yields pictures
    // the counts are running totals: the last picture's are the whole pass's
    auto readCounts = [&] {
        while (av_buffersink_get_frame(sink, out.get()) >= 0) {
            counts->topFirst = MetaInt(out.get(), "lavfi.idet.multiple.tff");
            counts->bottomFirst = MetaInt(out.get(), "lavfi.idet.multiple.bff");
            counts->progressive = MetaInt(out.get(), "lavfi.idet.multiple.progressive");
            counts->undetermined = MetaInt(out.get(), "lavfi.idet.multiple.undetermined");
            av_frame_unref(out.get());
        }
    };
    auto take = [&](AVFrame* f, const AVStream* st) {
        if (!graphReady) {
            const AVRational sar =
                f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio : AVRational{1, 1};
            char args[256];
            snprintf(args, sizeof args,
                     "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", f->width,
                     f->height, f->format, st->time_base.num, st->time_base.den, sar.num, sar.den);
            if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args,
                                             nullptr, graph.get()) < 0 ||
                avfilter_graph_create_filter(&idet, avfilter_get_by_name("idet"), "idet", nullptr,
                                             nullptr, graph.get()) < 0 ||
                avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out",
                                             nullptr, nullptr, graph.get()) < 0 ||
                avfilter_link(src, 0, idet, 0) < 0 || avfilter_link(idet, 0, sink, 0) < 0 ||
                avfilter_graph_config(graph.get(), nullptr) < 0) {
                failed = true;
                return false;
            }
            graphReady = true;
        }
        if (av_buffersrc_add_frame(src, f) < 0) {
            failed = true;
            return false;
        }
        readCounts();
        return ++seen < frames;
    };
    if (!DecodeFirstPictures(path, index, threads, stop, kMaxBytes, take) || failed)
        return false;
    // idet holds a picture back; the end lets it go
    if (graphReady && av_buffersrc_add_frame(src, nullptr) >= 0)
        readCounts();
    return graphReady;
}

}  // namespace venc
