#pragma once
// Starting a tool: posix_spawn with argv = { exe, SplitCommandLine(args)... }, never a shell.
// Standard input is /dev/null; standard output and error go to the log file (truncated).
#include <sys/types.h>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // does not kill a running child; reaps it if it has ended
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts exe with the arguments split from the argument string. logPath empty: output
    // is discarded. False (with errorText set) when the process could not be started.
    bool Start(const std::string& exe, const std::string& args, const std::string& logPath);
    // Same, with ready argv (argv[0] is added) and optional extra environment "K=V" entries.
    bool StartArgv(const std::string& exe, const std::vector<std::string>& args,
                   const std::string& logPath, const std::vector<std::string>& extraEnv = {});
    // Waits at most timeoutMs (0: just polls). True when the child has ended.
    bool Wait(int timeoutMs);
    bool Running() const { return pid_ > 0 && !ended_; }
    pid_t Pid() const { return pid_; }
    int ExitCode() const { return exitCode_; }  // -1 until ended; 128+signal when killed
    void Kill(int signal);
    std::string ErrorText() const { return errorText_; }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    std::string errorText_;
};

}  // namespace platform
