#pragma once
// What the command line's view files share (not part of its interface): JSON events on
// standard output, and the tools' own lines on standard error.
#include <string>
#include <vector>

#include "cli/JsonLine.h"

namespace cli_view {

// One event on standard output, flushed at once.
void PrintJson(const std::string& line);
void PrintJson(const CJsonLine& line);
// The file's name: the text after the path's last slash.
std::string FileNameOf(const std::string& path);
// A tool's line on standard error, under the result line it explains.
void PrintToolLine(const std::string& line, const std::string& tool = "venc");
// Lines of a tool's output; progress is redrawn with carriage returns: those end lines too.
std::vector<std::string> OutputLines(const std::string& text);
// The last five lines of the tool's log, on standard error.
void PrintToolLogTail(const std::string& logPath);

}  // namespace cli_view
