#pragma once
// The two-line decode script that makes the encoder read a source through the platform's
// media framework instead of its own demuxers.
#include <string>

namespace decode_script {

// The script's exact bytes for a source.
std::string Text(const std::string& sourcePath);
// Where the script is written (one place for the whole program).
std::string Path();
// Writes the script for a source at Path(); false when it cannot (no system folder, a line
// break in the name, a write failure).
bool Write(const std::string& sourcePath);

}  // namespace decode_script
