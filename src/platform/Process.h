#pragma once
// Starting a tool: argv = { exe, SplitCommandLine(args)... }, never a shell, by posix_spawn (a
// child that must end with its starter: fork and exec). Standard input is /dev/null; standard
// output and error go to the log file (truncated).
#include <sys/types.h>
#include <string>
#include <vector>

namespace platform {

// How a child starts, besides its arguments and its log.
struct ChildOptions {
    // "K=V" entries added to the inherited environment, each replacing an inherited K.
    std::vector<std::string> extraEnv;
    // The folder the child starts in; "": the caller's. A folder it cannot enter: no start.
    std::string workDir;
    // The kernel kills the child (SIGKILL) when the thread that started it ends, so a tool
    // that dies leaves no child of its own working for nobody. Such a child is forked and
    // asks for it before exec (posix_spawn cannot); one whose starter is already gone ends.
    bool endsWithStarter = false;
};

// Every child, whichever way it starts, gets the same: no shell, standard input /dev/null,
// standard output and error into the log (O_NOFOLLOW, truncated, 0600), no descriptor of ours
// beyond those three, default signal handling, an empty signal mask, and a process group of
// its own (a Ctrl-C at our terminal reaches us, and we stop the child ourselves).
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
    // Same, with the options above. ErrorText() is the system's reason alone ("No such file
    // or directory"), also when the exec failed in a forked child.
    bool StartWith(const std::string& exe, const std::vector<std::string>& args,
                   const std::string& logPath, const ChildOptions& options);
    // Waits at most timeoutMs (0: just polls). True when the child has ended.
    bool Wait(int timeoutMs);
    bool Running() const { return pid_ > 0 && !ended_; }
    pid_t Pid() const { return pid_; }
    int ExitCode() const { return exitCode_; }  // -1 until ended; 128+signal when killed
    void Kill(int signal);
    std::string ErrorText() const { return errorText_; }

private:
    bool Spawn(const std::string& exe, char** argv, char** envp, const std::string& logPath,
               const std::string& workDir);
    bool Fork(const std::string& exe, char** argv, char** envp, const std::string& logPath,
              const std::string& workDir);

    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    std::string errorText_;
};

}  // namespace platform
