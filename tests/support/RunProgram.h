#pragma once
// Running a program from a test: no shell, standard output and error into a log file that is
// read back. What callers differ in (an environment, a time limit, a Stop) are options.
#include <string>
#include <utility>
#include <vector>

struct RunOptions {
    RunOptions(std::string logPath = "", std::vector<std::string> extraEnv = {}, int timeout = 0,
               int stopAfter = -1)
        : log(std::move(logPath)),
          env(std::move(extraEnv)),
          timeoutMs(timeout),
          stopAfterMs(stopAfter) {}

    // Where the program's output and errors go; empty: discarded.
    std::string log;
    // Extra "NAME=value" entries of its environment.
    std::vector<std::string> env;
    // Milliseconds it may take; past them it is killed and the run counts as failed (exit code
    // -1). 0: as long as it takes.
    int timeoutMs;
    // Sent SIGTERM (as a Stop would) this many milliseconds after the start; -1: never.
    int stopAfterMs;
};

struct ProgramRun {
    // Its exit code, 128 + signal when a signal ended it; -1 when it could not be started or
    // was killed at the time limit.
    int exitCode = -1;
    std::string output;  // the log as it was when the run ended

    // The exit code; the output goes to *to as well (none: nullptr).
    int Into(std::string* to) const {
        if (to)
            *to = output;
        return exitCode;
    }
};

// Runs exe with argv (argv[0] is added) and waits for it as the options say.
ProgramRun RunProgram(const std::string& exe, const std::vector<std::string>& args,
                      const RunOptions& options = {});
