#pragma once
// The name of the work file the encoder writes beside its target and renames to the target
// when the run succeeds: ".<name>.venc<pid>[_<n>].part", n = 0..kEncoderWorkFileTries-1 (the
// first name not yet taken). The encoder makes it; the program removes the one of a run that
// did not succeed (a killed encoder cannot). A target name near the file system's limit of 255
// bytes keeps only as much of itself as fits.
#include <sys/types.h>
#include <algorithm>
#include <string>

constexpr int kEncoderWorkFileTries = 100;

inline std::string EncoderWorkFileName(const std::string& target, pid_t pid, int n) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string tail =
        ".venc" + std::to_string(pid) + (n ? "_" + std::to_string(n) : "") + ".part";
    const size_t room = 255 - 1 - tail.size();
    return folder + "." + base.substr(0, std::min(base.size(), room)) + tail;
}
