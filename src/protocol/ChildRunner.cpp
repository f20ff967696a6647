/*
 * Runs a child program to its end or to a requested stop while passing the lines of its log to a
 * callback. The runner alternates between a bounded wait for the child and a read of whatever the
 * log file has gained. Callbacks run on the calling thread between two waits, so a slow one delays
 * the next stop check. Two helpers serve callers that build a command: one looks a program up on
 * PATH, the other keeps a path from being read as an option.
 */
#include "protocol/ChildRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

#include "platform/Process.h"

namespace {

// Reads what the child appended to its log since the last call and hands out whole lines.
class CLogFollower {
public:
    explicit CLogFollower(const std::string& path) : path_(path) {}
    ~CLogFollower() {
        if (fd_ >= 0)
            close(fd_);
    }
    // The open descriptor keeps the read position between calls, and pending_ keeps an unfinished
    // line: "ab\nc" followed later by "d\n" yields "ab", then "cd".
    void Poll(const std::function<void(const std::string&)>& onLine) {
        // Opened on demand and tried again at each call, as the log may not exist yet.
        if (fd_ < 0)
            fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0)
            return;
        char buf[8192];
        ssize_t n;
        while ((n = read(fd_, buf, sizeof(buf))) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buf[i];
                // A carriage return ends a line too, so progress text rewritten in place arrives
                // piece by piece. "\r\n" still gives one line, because empty lines are not
                // reported.
                if (c == '\n' || c == '\r') {
                    if (!pending_.empty() && onLine)
                        onLine(pending_);
                    pending_.clear();
                } else {
                    pending_.push_back(c);
                }
            }
        }
    }
    // The last line may end without a line break.
    void Flush(const std::function<void(const std::string&)>& onLine) {
        Poll(onLine);
        if (!pending_.empty() && onLine)
            onLine(pending_);
        pending_.clear();
    }

private:
    std::string path_;
    int fd_ = -1;
    std::string pending_;
};

}  // namespace

std::string FindOnPath(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* env = getenv("PATH");
    const std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The "<=" lets a trailing colon count as a last, empty entry, which means the current
    // directory: "/bin:" tries /bin, then ".".
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + name;
        // The file type is checked as well because X_OK also succeeds on a directory that may be
        // searched.
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

std::string SafePathArgument(const std::string& path) {
    if (!path.empty() && path[0] == '-')
        return "./" + path;
    return path;
}

ChildRunResult RunChildFollowingOutput(const std::string& exe, const std::vector<std::string>& args,
                                       const std::vector<std::string>& env,
                                       const std::string& logPath,
                                       const std::function<void(const std::string&)>& onLine,
                                       const std::function<bool()>& stopRequested, int pollMs,
                                       const std::string& workDir) {
    ChildRunResult result;
    // A stop that came before the start (while the inputs were checked) starts nothing.
    if (stopRequested && stopRequested()) {
        result.outcome = ChildRunResult::Stopped;
        return result;
    }
    platform::ChildOptions options;
    options.extraEnv = env;
    options.workDir = workDir;
    options.endsWithStarter = true;
    platform::ChildProcess child;
    if (!child.StartWith(exe, args, logPath, options)) {
        result.error = "cannot start " + exe + ": " + child.ErrorText();
        return result;
    }
    // However the run ends (an exception out of onLine included), no child is left running.
    struct CKillOnLeave {
        // Declared after child, so it is destroyed first and can still use it.
        platform::ChildProcess& child;
        ~CKillOnLeave() {
            if (child.Running()) {
                child.Kill(SIGKILL);
                while (!child.Wait(1000)) {
                }
            }
        }
    } killOnLeave{child};
    CLogFollower log(logPath);
    while (!child.Wait(pollMs)) {
        log.Poll(onLine);
        if (stopRequested && stopRequested()) {
            child.Kill(SIGTERM);
            // The child gets two seconds to end on SIGTERM before SIGKILL, which it cannot catch.
            if (!child.Wait(2000)) {
                child.Kill(SIGKILL);
                child.Wait(5000);
            }
            log.Flush(onLine);
            result.outcome = ChildRunResult::Stopped;
            return result;
        }
    }
    // Picks up what was written between the last poll and the child's end.
    log.Flush(onLine);
    result.outcome = ChildRunResult::Finished;
    result.exitCode = child.ExitCode();
    return result;
}
