#pragma once
// Filter graph building: options are set one by one on the filter, never through a graph
// description, so a file name or a style text needs no escaping and cannot change the graph.
#include <string>
#include <utility>
#include <vector>

#include "Libav.h"

namespace venc {

using FilterOptions = std::vector<std::pair<std::string, std::string>>;

// Adds filter `name` to the graph with its options and links `previous` (if any) to its first
// input. Returns the new filter, null with *error on failure.
AVFilterContext* AddFilter(AVFilterGraph* graph, const char* name, const FilterOptions& options,
                           AVFilterContext* previous, std::string* error);

}  // namespace venc
