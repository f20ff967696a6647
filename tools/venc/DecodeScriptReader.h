#pragma once
// The reading side of the decode script (.aok) that the program writes for sources decoded
// through GStreamer. Kept apart from the pipeline so that it can be tested and fuzzed alone.
#include <string>

namespace venc {

// The source path of a decode script: the first line is
// DirectShowSource("<path with doubled backslashes>",fps=30.0,convertfps=true)
// False with a one-line *error when the file cannot be read, is no decode script or names no
// source.
bool ReadScriptSource(const std::string& script, std::string* source, std::string* error);

}  // namespace venc
