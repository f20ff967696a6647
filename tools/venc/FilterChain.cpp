/*
 * Grows a filter graph one filter at a time: AddFilter allocates a filter inside the graph, sets
 * its options, initialises it and links it behind the filter the caller passes in. A chain is
 * built by handing each result to the next call. The graph owns what was allocated in it, a filter
 * whose set-up failed included, so the error paths free nothing.
 */
#include "FilterChain.h"

namespace venc {

AVFilterContext* AddFilter(AVFilterGraph* graph, const char* name, const FilterOptions& options,
                           AVFilterContext* previous, std::string* error) {
    const AVFilter* filter = avfilter_get_by_name(name);
    if (!filter) {
        *error = std::string("the ") + name + " filter is missing from libavfilter";
        return nullptr;
    }
    // The number of filters so far keeps instance names apart: a scale filter added third is
    // "scale_2".
    std::string instance = std::string(name) + "_" + std::to_string(graph->nb_filters);
    AVFilterContext* ctx = avfilter_graph_alloc_filter(graph, filter, instance.c_str());
    if (!ctx) {
        *error = "out of memory";
        return nullptr;
    }
    for (const auto& kv : options) {
        int ret = av_opt_set(ctx, kv.first.c_str(), kv.second.c_str(), AV_OPT_SEARCH_CHILDREN);
        if (ret < 0) {
            *error = std::string(name) + ": cannot set " + kv.first + "=" + kv.second + ": " +
                     AvError(ret);
            return nullptr;
        }
    }
    // Initialising reads the options, so it comes after they are set; null because none are passed
    // as text.
    int ret = avfilter_init_str(ctx, nullptr);
    if (ret < 0) {
        *error = std::string("cannot set up the ") + name + " filter: " + AvError(ret);
        return nullptr;
    }
    if (previous && (ret = avfilter_link(previous, 0, ctx, 0)) < 0) {
        *error = std::string("cannot link the ") + name + " filter: " + AvError(ret);
        return nullptr;
    }
    return ctx;
}

}  // namespace venc
