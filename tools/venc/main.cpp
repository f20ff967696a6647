// venc: converts, probes and joins media files for the program (linked through the shared
// block named by -sfm) or on its own (progress on standard error, result as exit status).
#include <cstdio>
#include <string>
#include <vector>

#include "Transcoder.h"
#include "VencOptions.h"
#include "platform/CommandLine.h"

extern "C" {
#include <libavutil/log.h>
}

#ifdef VENC_HAVE_TOOLLINK
#include "tools/common/ToolLink.h"
#else
#include <csignal>
#include <ctime>
#endif

namespace {

#ifdef VENC_HAVE_TOOLLINK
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

private:
    CToolLink& link_;
    int threads_;
};
#else
volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

class CStandaloneHost : public venc::IVencHost {
public:
    bool AbortRequested() override { return g_stop != 0; }
    void Progress(int value, bool force) override {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        double t = now.tv_sec + now.tv_nsec / 1e9;
        if (!force && t - last_ < 0.1) return;
        last_ = t;
        fprintf(stderr, "\rvenc %6.2f%%%s", value / 100.0, value >= 10000 ? "\n" : "");
    }
    double SpanSeconds() override { return 0; }
    int Threads() override { return 0; }
    SharedBlockLayout* FactsBlock() override { return nullptr; }

private:
    double last_ = 0;
};
#endif

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    // The program passes one argument string; split it the one agreed way. Several ordinary
    // arguments (a user at a shell) are taken as they are.
    if (argc == 2)
        args = platform::SplitCommandLine(argv[1]);
    else
        args.assign(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        printf("usage: venc [options] input... -o output\n%s", VencOptionSummary().c_str());
        return 0;
    }
    VencOptions options;
    std::string error;
    if (!ParseVencOptions(args, options, &error)) {
        fprintf(stderr, "venc: %s\n", error.c_str());
        return 1;
    }
    av_log_set_level(AV_LOG_ERROR);

#ifdef VENC_HAVE_TOOLLINK
    CToolLink link;
    if (!link.Open(options.sharedBlock)) {
        fprintf(stderr, "venc: cannot open the shared block '%s'\n", options.sharedBlock.c_str());
        return 1;
    }
    CToolLink::InstallStopSignals();
    int threads = ApplyCpuShare(link.Standalone() ? 0 : link.CpuUsage());
    CLinkHost host(link, threads);
#else
    if (!options.sharedBlock.empty()) {
        fprintf(stderr, "venc: this build has no shared-block link\n");
        return 1;
    }
    signal(SIGINT, OnStop);
    signal(SIGTERM, OnStop);
    CStandaloneHost host;
#endif

    venc::VencResult result = venc::RunVenc(options, host, &error);
    if (result == venc::VencResult::Failure) fprintf(stderr, "venc: %s\n", error.c_str());
    if (result == venc::VencResult::Stopped) fprintf(stderr, "venc: stopped\n");
    int status = result == venc::VencResult::Success ? 0
               : result == venc::VencResult::Stopped ? 2 : 1;
#ifdef VENC_HAVE_TOOLLINK
    link.SetStatus(status);
    return CToolLink::ExitCodeFor(status);
#else
    return status;
#endif
}
