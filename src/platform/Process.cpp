#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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

    SpawnSetup s;
    const char* out = logPath.empty() ? "/dev/null" : logPath.c_str();
    int outFlags = O_WRONLY | O_CREAT | O_TRUNC | (logPath.empty() ? 0 : O_NOFOLLOW);
    if (posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&s.actions, 1, out, outFlags, 0600) != 0 ||
        posix_spawn_file_actions_adddup2(&s.actions, 1, 2) != 0 ||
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

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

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

    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &s.actions, &s.attr, argv.data(), envp.data());
    if (rc != 0) {
        errorText_ = strerror(rc);
        pid_ = -1;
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
