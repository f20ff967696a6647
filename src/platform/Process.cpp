#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/CommandLine.h"

extern char** environ;

namespace platform {

namespace {

long long NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Owns a posix_spawn file-action list and attribute set for the life of one start.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

std::vector<char*> ArgumentVector(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The inherited environment with the extra "K=V" entries, each replacing an inherited K.
std::vector<char*> Environment(const std::vector<std::string>& extraEnv) {
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const std::string& x : extraEnv) {
            size_t eq = x.find('=');
            if (eq != std::string::npos && strncmp(*e, x.c_str(), eq + 1) == 0)
                replaced = true;
        }
        if (!replaced)
            envp.push_back(*e);
    }
    for (const std::string& x : extraEnv)
        envp.push_back(const_cast<char*>(x.c_str()));
    envp.push_back(nullptr);
    return envp;
}

// The forked child's part: the same set-up as the spawned child's, plus the request to be
// killed with its starter; only system calls from here on. A failure writes errno to report
// and ends the child.
[[noreturn]] void SetUpAndExec(const std::string& exe, char** argv, char** envp,
                               const std::string& logPath, const std::string& workDir, pid_t parent,
                               int report) {
    auto fail = [report]() {
        const int e = errno;
        ssize_t ignored = write(report, &e, sizeof e);
        (void)ignored;
        _exit(127);
    };
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail();
    if (getppid() != parent)
        _exit(127);  // the starter is already gone
    // Its own process group: a Ctrl-C at the starter's terminal goes to the starter, which
    // stops the child itself after cleaning up.
    setpgid(0, 0);
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    const int out = logPath.empty()
                        ? open("/dev/null", O_WRONLY)
                        : open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
        fail();
    if (!workDir.empty() && chdir(workDir.c_str()) != 0)
        fail();
    // Nothing else of ours (the shared block's descriptor, the message socket) reaches the
    // child; the report pipe closes itself at exec.
    if ((report > 3 && syscall(SYS_close_range, 3u, static_cast<unsigned>(report - 1), 0u) != 0) ||
        syscall(SYS_close_range, static_cast<unsigned>(report + 1), ~0u, 0u) != 0) {
        // Kernels before 5.9: the usual limit of descriptors.
        for (int fd = 3; fd < 65536; ++fd) {
            if (fd != report)
                close(fd);
        }
    }
    execve(exe.c_str(), argv, envp);
    fail();
    _exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !ended_)
        Wait(0);
}

bool ChildProcess::Start(const std::string& exe, const std::string& args,
                         const std::string& logPath) {
    return StartArgv(exe, SplitCommandLine(args), logPath);
}

bool ChildProcess::StartArgv(const std::string& exe, const std::vector<std::string>& args,
                             const std::string& logPath, const std::vector<std::string>& extraEnv) {
    ChildOptions options;
    options.extraEnv = extraEnv;
    return StartWith(exe, args, logPath, options);
}

bool ChildProcess::StartWith(const std::string& exe, const std::vector<std::string>& args,
                             const std::string& logPath, const ChildOptions& options) {
    if (pid_ > 0 && !ended_) {
        errorText_ = "a process is still running";
        return false;
    }
    pid_ = -1;
    ended_ = false;
    exitCode_ = -1;
    errorText_.clear();
    if (exe.empty()) {
        errorText_ = "no executable";
        return false;
    }
    // Everything the child needs is built before it starts: after a fork only system calls.
    std::vector<char*> argv = ArgumentVector(exe, args);
    std::vector<char*> envp = Environment(options.extraEnv);
    return options.endsWithStarter ? Fork(exe, argv.data(), envp.data(), logPath, options.workDir)
                                   : Spawn(exe, argv.data(), envp.data(), logPath, options.workDir);
}

bool ChildProcess::Spawn(const std::string& exe, char** argv, char** envp,
                         const std::string& logPath, const std::string& workDir) {
    SpawnSetup s;
    const char* out = logPath.empty() ? "/dev/null" : logPath.c_str();
    int outFlags = O_WRONLY | O_CREAT | O_TRUNC | (logPath.empty() ? 0 : O_NOFOLLOW);
    if (posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&s.actions, 1, out, outFlags, 0600) != 0 ||
        posix_spawn_file_actions_adddup2(&s.actions, 1, 2) != 0 ||
        (!workDir.empty() &&
         posix_spawn_file_actions_addchdir_np(&s.actions, workDir.c_str()) != 0) ||
        // nothing else of ours (lock files, sockets, pipes of the GUI) reaches the tool
        posix_spawn_file_actions_addclosefrom_np(&s.actions, 3) != 0) {
        errorText_ = "cannot prepare the process start";
        return false;
    }
    // The tool starts with default signal handling and an empty signal mask whatever the
    // program set for itself, and in its own process group: a Ctrl-C at the program's
    // terminal reaches the program, which stops the tool through the shared block.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&s.attr, &none);
    posix_spawnattr_setsigdefault(&s.attr, &all);
    posix_spawnattr_setpgroup(&s.attr, 0);
    posix_spawnattr_setflags(
        &s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &s.actions, &s.attr, argv, envp);
    if (rc != 0) {
        errorText_ = strerror(rc);
        pid_ = -1;
        return false;
    }
    pid_ = pid;
    return true;
}

// fork + exec rather than posix_spawn: only a forked child can ask, before exec, to be killed
// when its starter dies.
bool ChildProcess::Fork(const std::string& exe, char** argv, char** envp,
                        const std::string& logPath, const std::string& workDir) {
    // The child reports a failed exec (or set-up) through this pipe; a successful exec
    // closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        errorText_ = strerror(errno);
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        errorText_ = strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        close(report[0]);
        SetUpAndExec(exe, argv, envp, logPath, workDir, parent, report[1]);
    }
    close(report[1]);
    int childErrno = 0;
    ssize_t n;
    do {
        n = read(report[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof childErrno)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        errorText_ = strerror(childErrno);
        return false;
    }
    pid_ = pid;
    return true;
}

bool ChildProcess::Wait(int timeoutMs) {
    if (pid_ <= 0)
        return true;
    if (ended_)
        return true;
    const long long deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    // A pidfd wakes us the moment the child ends; without one (old kernels) we poll.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    while (true) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            ended_ = true;
            if (WIFEXITED(status)) {
                exitCode_ = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                exitCode_ = 128 + WTERMSIG(status);
            }
            break;
        }
        if (r < 0 && errno != EINTR) {
            // not our child any more (reaped elsewhere): treat as ended, code unknown
            ended_ = true;
            break;
        }
        long long left = deadline - NowMs();
        if (left <= 0)
            break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        } else {
            timespec ts{0, static_cast<long>((left < 5 ? left : 5) * 1000000)};
            nanosleep(&ts, nullptr);
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    return ended_;
}

void ChildProcess::Kill(int signal) {
    if (pid_ > 0 && !ended_)
        kill(pid_, signal);
}

}  // namespace platform
