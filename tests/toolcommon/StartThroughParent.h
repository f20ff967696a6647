#pragma once
// Starts a tool from an intermediate process that stays in pause(), so that a test can kill
// the tool's parent and see what becomes of the tool. Header-only: the venc tests use it too.
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct ParentAndTool {
    pid_t parent = -1;
    pid_t tool = -1;
};

// exe gets argv {exe, args...}; its standard output and error go to logPath. Only
// async-signal-safe calls happen between fork and exec.
inline ParentAndTool StartThroughParent(const std::string& exe,
                                        const std::vector<std::string>& args,
                                        const std::string& logPath) {
    ParentAndTool result;
    std::vector<std::string> all = {exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int pipeFds[2];
    if (log < 0 || pipe(pipeFds) != 0) {
        if (log >= 0)
            close(log);
        return result;
    }
    pid_t parent = fork();
    if (parent == 0) {
        close(pipeFds[0]);
        pid_t tool = fork();
        if (tool == 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            int null = open("/dev/null", O_RDONLY);
            if (null >= 0)
                dup2(null, STDIN_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ssize_t ignored = write(pipeFds[1], &tool, sizeof tool);
        (void)ignored;
        for (;;)
            pause();
    }
    close(pipeFds[1]);
    close(log);
    if (parent > 0) {
        pid_t tool = -1;
        ssize_t n;
        while ((n = read(pipeFds[0], &tool, sizeof tool)) < 0 && errno == EINTR) {
        }
        if (n == sizeof tool && tool > 0) {
            result.parent = parent;
            result.tool = tool;
        } else {
            kill(parent, SIGKILL);
            waitpid(parent, nullptr, 0);
        }
    }
    close(pipeFds[0]);
    return result;
}

// True once the process is gone (or only a zombie waiting for whoever adopted it).
inline bool ProcessGone(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = fopen(path, "r");
    if (!f)
        return true;
    char buf[512] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char* close = strrchr(buf, ')');
    return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}
