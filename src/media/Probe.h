#pragma once
// The rules of probing a source that need no running tool: whether the file can be read, the
// test conversion's arguments and throw-away output, the bitrate estimate, and which entries
// of a folder are added.
#include <cstdint>
#include <string>
#include <vector>

namespace probe {

enum class SourceAccess { Readable, Missing, Unreadable };

// Whether the file can be opened at all, before any encoder is started for it.
SourceAccess CheckSourceAccess(const std::string& path);
// The probe's argument string for an input and the test output.
std::string TestConversionArgs(const std::string& input, const std::string& output);
// The probe's throw-away output in the private temporary folder, named after the process.
std::string TestOutputPath();
// kbit/s of the picture estimated from the file size when the tool reported none.
int EstimateVideoBitrate(int64_t fileSize, uint32_t duration, int audioBitrate);
// The entries of one folder (not its sub-folders' content), in the order the file system
// returns them, whose extension (the text after the last "." of the full path, or the whole
// path without one) occurs in the filter text, case-sensitively.
std::vector<std::string> FolderEntriesToAdd(const std::string& folder, const std::string& filter);

}  // namespace probe
