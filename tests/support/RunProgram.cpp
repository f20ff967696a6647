// Running a program from a test, on the product's own child launcher.
#include "RunProgram.h"

#include <csignal>

#include "TestFiles.h"
#include "platform/Process.h"

ProgramRun RunProgram(const std::string& exe, const std::vector<std::string>& args,
                      const RunOptions& options) {
    ProgramRun run;
    platform::ChildProcess child;
    if (!child.StartArgv(exe, args, options.log, options.env))
        return run;
    // The time limit below starts counting only after this wait: with stopAfterMs 500 and
    // timeoutMs 2000 a run may take 2.5 seconds.
    if (options.stopAfterMs >= 0) {
        child.Wait(options.stopAfterMs);
        child.Kill(SIGTERM);
    }
    if (options.timeoutMs > 0) {
        if (!child.Wait(options.timeoutMs)) {
            child.Kill(SIGKILL);
            // Lets the killed program end before its log is read. The early return keeps exitCode
            // at -1 but still hands back the output.
            child.Wait(5000);
            if (!options.log.empty())
                run.output = ReadWholeFile(options.log);
            return run;
        }
    } else {
        while (!child.Wait(100)) {
        }
    }
    run.exitCode = child.ExitCode();
    if (!options.log.empty())
        run.output = ReadWholeFile(options.log);
    return run;
}
