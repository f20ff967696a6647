// venc: converts, probes and joins media files for the program (linked through the shared
// block named by -sfm) or on its own (progress on standard error, result as exit status).
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "Failure.h"
#include "FrameMode.h"
#include "PlayMode.h"
#include "Transcoder.h"
#include "VencOptions.h"
#include "platform/CommandLine.h"

extern "C" {
#include <libavutil/log.h>
}

#include "common/ToolLink.h"
#include "common/ToolMain.h"
#include "protocol/SharedBlock.h"

namespace {

class CLinkHost : public venc::IVencHost {
public:
    CLinkHost(CToolLink& link, int threads) : link_(link), threads_(threads) {}
    bool AbortRequested() override { return link_.AbortRequested(); }
    void Progress(int value, bool force) override { link_.Progress(0, value, force); }
    double SpanSeconds() override { return link_.Standalone() ? 0 : link_.SpanLength(); }
    int Threads() override { return threads_; }
    SharedBlockLayout* FactsBlock() override {
        return !link_.Standalone() && !link_.ConversionRun() ? link_.Block() : nullptr;
    }
    void WorkFile(const std::string& path) override { CToolLink::SetWorkFile(path); }
    bool BeginPublishing() override { return CToolLink::BeginPublishing(); }
    void StreamsCopied() override { link_.SetCopied(); }
    void SizeShrunk() override { link_.SetSizeShrunk(); }
    void Note(const std::string& line) override { fprintf(stderr, "venc: %s\n", line.c_str()); }
    void Problem(ToolCause cause, const std::string& detail) override {
        link_.SetCause(cause, detail);
    }
    void ScratchFolder(const std::string& path) override { CToolLink::SetScratchFolder(path); }
    void SizePass(int pass) override {
        if (SharedBlockLayout* block = link_.Block())
            StoreShared(block->sizePass, pass);
        else
            fprintf(stderr, "venc: size pass %d\n", pass);
    }
    void LoudnessProgress(int value) override {
        if (SharedBlockLayout* block = link_.Block())
            StoreShared(block->loudnessProgress, value < 1 ? 1 : value);  // 0: no pass
    }

private:
    CToolLink& link_;
    int threads_;
};

}  // namespace

int main(int argc, char** argv) {
    // First of all: a stop or the parent's end that comes while venc still starts up must
    // already count.
    CToolLink::InstallStopSignals();
    // Numbers in options and in the texts handed to libav ("23.976025", filter arguments)
    // use the full stop whatever the user's locale; libav reads them with strtod.
    setlocale(LC_ALL, "C");
    std::vector<std::string> args;
    // The program's runner splits the argument string into argv already. The whole string
    // in one argument (it always begins with a blank, " -sfm ...") is split the same way.
    if (argc == 2 && argv[1][0] == ' ')
        args = platform::SplitCommandLine(argv[1]);
    else
        args.assign(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        printf("usage: venc [options] input... -o output\n%s", VencOptionSummary().c_str());
        return 0;
    }
    std::string error;
    if (!args.empty() && args[0] == "-frames") {
        venc::FrameModeOptions frames;
        if (!venc::ParseFrameModeOptions({args.begin() + 1, args.end()}, frames, &error) ||
            venc::RunFrameMode(frames, &error) != 0) {
            ToolError("venc", error);
            return 1;
        }
        return 0;
    }
    if (!args.empty() && args[0] == "-play") {
        if (venc::RunPlayMode({args.begin() + 1, args.end()}, &error) != 0) {
            ToolError("venc", error);
            return 1;
        }
        return 0;
    }
    VencOptions options;
    if (!ParseVencOptions(args, options, &error)) {
        ToolError("venc", error);
        return 1;
    }
    av_log_set_level(AV_LOG_ERROR);

    CToolLink link;
    if (!link.Open(options.sharedBlock)) {
        ToolError("venc", "cannot open the shared block '" + options.sharedBlock + "'");
        return 1;
    }
    int threads = ApplyCpuShare(link.Standalone() ? 0 : link.CpuUsage());
    // A count asked for (a row among others of a batch) never raises the share's.
    if (options.threads > 0 && (threads == 0 || options.threads < threads))
        threads = options.threads;
    link.StartStopWatch();
    CLinkHost host(link, threads);

    venc::VencResult result = venc::RunVenc(options, host, &error);
    if (result == venc::VencResult::Failure) {
        ToolError("venc", error);
        // The program reads why from the block, never from these words.
        std::string detail;
        const ToolCause cause = venc::CauseOf(error, &detail);
        if (cause != ToolCause::None)
            link.SetCause(cause, detail);
    }
    if (result == venc::VencResult::Stopped)
        ToolError("venc", "stopped");
    int status = result == venc::VencResult::Success   ? 0
                 : result == venc::VencResult::Stopped ? 2
                                                       : 1;
    return EndToolRun(link, status);
}
