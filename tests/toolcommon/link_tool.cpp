// A tiny tool for the tool-link tests, linked like the real tools.
//   -sfm NAME report     writes what the program put into the block to standard output,
//                        fills the media facts, reports progress to 10000, sets status 0
//                        and exits with 3 (the exit code is not the result)
//   -sfm NAME wait-abort reports stage 0 progress until the abort request, then status 2
//   busy MS SHARE        applies the processor share and spins one thread for MS ms
//   standalone           reports progress on standard error until SIGTERM
//   -sfm NAME stuck FILE creates FILE as its work file, starts the stop watch and then never
//                        looks at the stop request (a tool stuck in a call that cannot be
//                        interrupted); only a forced stop ends it
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ToolLink.h"
#include "platform/System.h"

int main(int argc, char** argv) {
    std::string name;
    int i = 1;
    if (argc > 2 && std::string(argv[1]) == "-sfm") {
        name = argv[2];
        i = 3;
    }
    if (i >= argc)
        return 100;
    const std::string mode = argv[i];
    CToolLink link;
    CToolLink::InstallStopSignals();
    if (!link.Open(name)) {
        fprintf(stderr, "cannot open the shared block %s\n", name.c_str());
        return 101;
    }

    if (mode == "report") {
        SharedBlockLayout* b = link.Block();
        printf("owner=%d status=%d conversionRun=%d abort=%d cpu=%d span=%d\n", b->ownerWindow,
               b->status, b->conversionRun, b->abortRequest, link.CpuUsage(), link.SpanLength());
        CopyField(b->videoCodec, "mpeg4");
        CopyField(b->audioCodec, "a codec name longer than the thirty-two byte field");
        b->width = 640;
        b->height = 480;
        b->frameRate = 29.97f;
        b->duration = 125;
        b->tracks[0].kind = 2;
        CopyField(b->tracks[0].language, "eng");
        for (int v = 0; v <= 10000; v += 2500) {
            link.Progress(0, v, true);
            usleep(20000);
        }
        link.SetStatus(kStatusSuccess);
        return 3;
    }
    if (mode == "wait-abort") {
        const uint32_t start = platform::TickCount();
        int v = 0;
        while (!link.AbortRequested()) {
            if (platform::TickCount() - start > 20000)
                return 102;  // never told to stop
            link.Progress(0, v, true);
            v = v < 9000 ? v + 1 : v;
            usleep(20000);
        }
        link.SetStatus(kStatusStopped);
        return CToolLink::ExitCodeFor(kStatusStopped);
    }
    if (mode == "busy" && i + 2 < argc) {
        const uint32_t ms = static_cast<uint32_t>(atoi(argv[i + 1]));
        ApplyCpuShare(atoi(argv[i + 2]));
        const uint32_t start = platform::TickCount();
        volatile unsigned long long spin = 0;
        while (platform::TickCount() - start < ms && !link.AbortRequested())
            ++spin;
        return 0;
    }
    if (mode == "stuck" && i + 1 < argc) {
        const std::string file = argv[i + 1];
        FILE* f = fopen(file.c_str(), "w");
        if (!f)
            return 103;
        fclose(f);
        CToolLink::SetWorkFile(file);
        link.StartStopWatch(300);
        const uint32_t start = platform::TickCount();
        while (platform::TickCount() - start < 60000)
            pause();  // woken by every signal
        return 104;
    }
    if (mode == "standalone") {
        for (int v = 0; !link.AbortRequested(); v = (v + 100) % 10000) {
            link.Progress(0, v);
            usleep(10000);
        }
        link.Progress(0, 10000);
        return CToolLink::ExitCodeFor(kStatusStopped);
    }
    return 100;
}
