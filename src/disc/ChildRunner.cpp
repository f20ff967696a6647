/*
 * Runs an external tool as a child process, hands its log to the caller line by line while it
 * works, and ends it when the caller asks to stop. RunChildFollowingOutput ties this together:
 * DiscToolChild forks, execs and reaps, while LogFollower reads the file that the child's standard
 * output and error go to. Start returns only once the exec has succeeded or failed, so by the time
 * the log is followed the child has already created or emptied it. The remaining functions find
 * programs, shape path arguments, list folders and hold a temporary folder for the lifetime of an
 * object.
 */
#include "disc/ChildRunner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Folders.h"

namespace {

// Reads what the child appended to its log since the last call and hands out whole lines.
class LogFollower {
public:
    explicit LogFollower(const std::string& path) : path_(path) {}
    ~LogFollower() {
        if (fd_ >= 0)
            close(fd_);
    }
    void Poll(const std::function<void(const std::string&)>& onLine) {
        // Opened on first use and then kept open: the descriptor's offset remembers how far the
        // log was read. A failed open, as with an empty path, is simply tried again at the next
        // poll.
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
                // as separate lines. The empty piece between the two characters of a CR LF pair is
                // dropped.
                if (c == '\n' || c == '\r') {
                    if (!pending_.empty() && onLine)
                        onLine(pending_);
                    pending_.clear();
                } else {
                    // An unfinished line stays here between polls, so a line written in two parts
                    // is still delivered whole.
                    pending_.push_back(c);
                }
            }
        }
    }
    // The last line may end without a line break.
    void Flush(const std::function<void(const std::string&)>& onLine) {
        // Called after the wait for the child, to pick up what it wrote since the last poll before
        // the unfinished rest is handed out.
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
    // A name with a slash is a path already and is not searched for, as in a shell.
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* env = getenv("PATH");
    const std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The comparison includes the end of the string so that an empty last entry counts: for
    // "/bin:" the second round starts at 5, the size, and yields an empty folder name.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        // An empty PATH entry stands for the current folder.
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st;
        // Folders usually carry the execute bit as well, so access alone would accept a folder of
        // that name.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Keeps a relative name that begins with a dash from being read as an option: "-a.iso" becomes
// "./-a.iso", which names the same file.
std::string SafePathArgument(const std::string& path) {
    if (!path.empty() && path[0] == '-')
        return "./" + path;
    return path;
}

namespace {

// fork + exec rather than posix_spawn: only a forked child can ask, before exec, to be
// killed when the tool dies, and can change its working folder on every C library.
class DiscToolChild {
public:
    // A child still running when the object goes away is killed and waited for, so that neither a
    // process nor a zombie is left behind.
    ~DiscToolChild() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            Reap(true);
        }
    }

    bool Start(const std::string& exe, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv, const std::string& logPath,
               const std::string& workDir, std::string& error) {
        // Everything the child needs is built before fork: after it only system calls.
        std::vector<char*> argv;
        // The arrays hold pointers into the caller's strings, which must stay unchanged until the
        // exec. The casts only satisfy execve's signature.
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; e && *e; ++e) {
            bool replaced = false;
            for (const std::string& x : extraEnv) {
                const size_t eq = x.find('=');
                // The comparison includes the equals sign, so "PATH=/x" replaces PATH but leaves a
                // variable such as PATHS alone.
                if (eq != std::string::npos && strncmp(*e, x.c_str(), eq + 1) == 0)
                    replaced = true;
            }
            if (!replaced)
                envp.push_back(*e);
        }
        for (const std::string& x : extraEnv)
            envp.push_back(const_cast<char*>(x.c_str()));
        envp.push_back(nullptr);

        // The child reports a failed exec (or set-up) through this pipe; a successful exec
        // closes it.
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) {
            error = std::string("cannot start ") + exe + ": " + strerror(errno);
            return false;
        }
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
            error = std::string("cannot start ") + exe + ": " + strerror(errno);
            close(report[0]);
            close(report[1]);
            return false;
        }
        if (pid == 0) {
            close(report[0]);
            ChildSetUpAndExec(exe, argv.data(), envp.data(), logPath, workDir, parent, report[1]);
        }
        // The parent must drop its copy of the write end, or the read below would never see the
        // end of the pipe after a successful exec.
        close(report[1]);
        pid_ = pid;
        int childErrno = 0;
        ssize_t n;
        do {
            n = read(report[0], &childErrno, sizeof childErrno);
        } while (n < 0 && errno == EINTR);
        close(report[0]);
        // A whole errno value means that set-up or exec failed, and the child is reaped at once.
        // After a successful exec the read returns 0 bytes instead.
        if (n == static_cast<ssize_t>(sizeof childErrno)) {
            Reap(true);
            error = std::string("cannot start ") + exe + ": " + strerror(childErrno);
            return false;
        }
        return true;
    }

    // True when the child has ended (waits at most ms).
    bool Wait(int ms) {
        // Checks before computing the deadline, so an ended child is noticed without sleeping,
        // even with ms at 0.
        if (Reap(false))
            return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            usleep(5000);
            if (Reap(false))
                return true;
        }
        return false;
    }
    void Kill(int signal) {
        // Once the child is reaped its process id may be given to another process, so no signal is
        // sent after that.
        if (pid_ > 0 && !ended_)
            kill(pid_, signal);
    }
    int ExitCode() const { return exitCode_; }

private:
    [[noreturn]] static void ChildSetUpAndExec(const std::string& exe, char** argv, char** envp,
                                               const std::string& logPath,
                                               const std::string& workDir, pid_t parent,
                                               int report) {
        auto fail = [report]() {
            const int e = errno;
            ssize_t ignored = write(report, &e, sizeof e);
            (void)ignored;
            // _exit skips the exit handlers and stdio buffers copied from the parent, which would
            // otherwise run or be written twice.
            _exit(127);
        };
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            fail();
        // The death signal covers only a parent that dies after the prctl call; a changed parent
        // id reveals one that died before it.
        if (getppid() != parent)
            _exit(127);  // the tool is already gone
        // Its own process group: a Ctrl-C at the tool's terminal goes to the tool, which
        // stops the child itself after cleaning up.
        setpgid(0, 0);
        // Ignored signals and the signal mask survive exec, so both are reset here. The calls that
        // fail, such as the one for SIGKILL, do no harm.
        struct sigaction dfl;
        memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in = open("/dev/null", O_RDONLY);
        const int out = logPath.empty() ? open("/dev/null", O_WRONLY)
                                        : open(logPath.c_str(),
                                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            fail();
        if (!workDir.empty() && chdir(workDir.c_str()) != 0)
            fail();
        // Nothing else of the tool (the shared block's descriptor, the message socket)
        // reaches the child; the report pipe closes itself at exec.
        if ((report > 3 &&
             syscall(SYS_close_range, 3u, static_cast<unsigned>(report - 1), 0u) != 0) ||
            syscall(SYS_close_range, static_cast<unsigned>(report + 1), ~0u, 0u) != 0) {
            // Kernels before 5.9: the usual limit of descriptors.
            for (int fd = 3; fd < 65536; ++fd) {
                // The report pipe has to stay open until exec, since a failing execve still sends
                // its errno through it.
                if (fd != report)
                    close(fd);
            }
        }
        execve(exe.c_str(), argv, envp);
        fail();
        _exit(127);
    }

    bool Reap(bool block) {
        // Makes repeated calls harmless: a child that was already reaped, or never started, counts
        // as ended and is not waited for again.
        if (pid_ <= 0 || ended_)
            return true;
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid_, &status, block ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid_) {
            ended_ = true;
            // A normal exit keeps its own code, and death by a signal becomes 128 plus its number,
            // as in shells: SIGKILL, 9, gives 137.
            exitCode_ = WIFEXITED(status)     ? WEXITSTATUS(status)
                        : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                              : -1;
        } else if (r < 0) {
            ended_ = true;  // not our child any more: nothing left to wait for
        }
        return ended_;
    }

    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

}  // namespace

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
    DiscToolChild child;
    // On a failed start the result goes back with the error text set and the outcome as it was
    // initialised.
    if (!child.Start(exe, args, env, logPath, workDir, result.error))
        return result;
    LogFollower log(logPath);
    // Wait doubles as the pause between polls. A child that has ended leaves the loop before the
    // stop request is looked at, so its run counts as finished.
    while (!child.Wait(pollMs)) {
        log.Poll(onLine);
        if (stopRequested && stopRequested()) {
            // SIGTERM gives the child two seconds to clean up before SIGKILL. If it has not been
            // reaped five seconds after that, the destructor of child waits without a limit.
            child.Kill(SIGTERM);
            if (!child.Wait(2000)) {
                child.Kill(SIGKILL);
                child.Wait(5000);
            }
            log.Flush(onLine);
            result.outcome = ChildRunResult::Stopped;
            return result;
        }
    }
    log.Flush(onLine);
    result.outcome = ChildRunResult::Finished;
    result.exitCode = child.ExitCode();
    return result;
}

CScratchFolder::CScratchFolder(const std::string& parent, const std::string& prefix) {
    std::string tmpl = parent;
    if (!tmpl.empty() && tmpl.back() != '/')
        tmpl += "/";
    tmpl += prefix + "XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable, zero-terminated
    // copy. If it fails, path_ stays empty and the destructor removes nothing.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()))
        path_ = buf.data();
}

CScratchFolder::~CScratchFolder() {
    if (!path_.empty())
        platform::RemoveTree(path_);
}

// A folder that cannot be opened gives an empty list, just like an empty one. Names come without
// the folder's path, in the order readdir returns them, which is not sorted.
std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d)
        return names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    return names;
}
