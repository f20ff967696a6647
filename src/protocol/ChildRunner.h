#pragma once
// Runs one child of a tool (vcdxbuild, dvdauthor, genisoimage) through platform::ChildProcess,
// without a shell, and follows its output line by line while it runs, so that the tool can
// translate its progress and stop it when asked.
#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>

// Full path of an executable found on $PATH; "" when there is none.
std::string FindOnPath(const std::string& name);

// A path that a getopt-style parser cannot take for an option: relative paths that begin
// with "-" get "./" in front.
std::string SafePathArgument(const std::string& path);

struct ChildRunResult {
    enum Outcome { NotStarted, Finished, Stopped } outcome = NotStarted;
    int exitCode = -1;  // when Finished
    std::string error;  // when NotStarted
};

// Starts exe with args (and extra "K=V" environment entries), its standard output and error
// going to logPath, in workDir when that is not empty. While it runs, every complete line of
// that output (lines end at "\n" or "\r") is handed to onLine, and stopRequested is polled
// every pollMs; when it returns true the child is terminated (SIGTERM, then SIGKILL after two
// seconds) and Stopped is returned. The child is killed by the kernel if the calling thread
// dies first (a killed tool leaves no disc tool working for nobody), and it runs in its own
// process group with default signal handling.
ChildRunResult RunChildFollowingOutput(const std::string& exe, const std::vector<std::string>& args,
                                       const std::vector<std::string>& env,
                                       const std::string& logPath,
                                       const std::function<void(const std::string&)>& onLine,
                                       const std::function<bool()>& stopRequested, int pollMs = 20,
                                       const std::string& workDir = std::string());
