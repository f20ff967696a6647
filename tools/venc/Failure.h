#pragma once
// Why a run failed, beside its one line of text for the log: an error exit notes the cause
// with the very text it returns, and the end of the run hands the cause to the program (the
// shared block's cause and detail). A caller that words the error anew (wraps it, replaces
// it) leaves no cause, which the program reports as an unknown failure with the log's lines.
#include <string>

#include "protocol/SharedBlock.h"

namespace venc {

// Sets *error to text, notes cause and detail with it, and returns false, for
// `return Fail(error, ToolCause::NoStream, "...")`.
bool Fail(std::string* error, ToolCause cause, const std::string& text,
          const std::string& detail = std::string());
// The cause noted with exactly this error text (and its detail); None when the text was not
// noted.
ToolCause CauseOf(const std::string& error, std::string* detail);
// The cause of a failed open or read of a source, from its error code (an AVERROR, -errno):
// gone, not allowed, or else unreadable.
ToolCause SourceCause(int averror);
// The cause of a failed create or write of the output, from its error code: the disk full or
// the file too large, the folder refusing it, or `otherwise`.
ToolCause OutputCause(int averror, ToolCause otherwise = ToolCause::None);

}  // namespace venc
