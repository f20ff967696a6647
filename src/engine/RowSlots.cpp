// How many rows of a batch run at once.
#include "engine/RowSlots.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace row_slots {

namespace {

// The value of an option in the argument string: the word after "key" up to a blank, a colon
// or the string's end ("-ovc x264" -> "x264", "vcodec=mpeg4:..." -> "mpeg4").
std::string WordAfter(const std::string& args, const std::string& key) {
    const size_t at = args.find(key);
    if (at == std::string::npos)
        return "";
    size_t i = at + key.size();
    size_t end = i;
    while (end < args.size() && args[end] != ' ' && args[end] != ':' && args[end] != '\t')
        ++end;
    return args.substr(i, end - i);
}

bool OneOf(const std::string& word, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (word == n)
            return true;
    return false;
}

// The share of the processor a batch may take, in cores (at least one).
int ShareCores(int processors, int cpuUsage) {
    const double share = cpuUsage == 1 ? 0.85 : cpuUsage == 2 ? 0.70 : 1.0;
    return std::max(1, static_cast<int>(std::floor(std::max(1, processors) * share + 1e-9)));
}

}  // namespace

EncoderLoad LoadOf(const std::string& args) {
    const std::string ovc = WordAfter(args, "-ovc ");
    if (args.find(" -novideo") != std::string::npos || ovc == "copy")
        return EncoderLoad::OneCore;
    if (OneOf(ovc, {"x264", "x265", "av1", "vp9"}))
        return EncoderLoad::FillsCores;
    if (ovc == "xvid")
        return EncoderLoad::OneCore;
    const std::string vcodec = WordAfter(args, "vcodec=");
    // The single-core encoders of the profiles: the disc formats', MPEG-4 part 2, the Windows
    // and Flash codecs. Anything else (H.264, VP8, an unknown name) is taken to fill the cores,
    // which never runs more at once than before.
    if (OneOf(vcodec, {"mpeg1video", "mpeg2video", "mpeg4", "msmpeg4", "msmpeg4v2", "wmv1", "wmv2",
                       "flv", "h263", "h263p", "mjpeg"}))
        return EncoderLoad::OneCore;
    return EncoderLoad::FillsCores;
}

int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int Count(const Plan& plan) {
    if (plan.rows <= 1 || plan.sharedInput)
        return 1;
    const int cores = ShareCores(plan.processors, plan.cpuUsage);
    int n;
    if (plan.asked > 0) {
        n = std::min(plan.asked, kMost);
        // Asked for by count, the share still holds for the batch: each encoder keeps to it
        // on its own, so more of them than the share's cores would take more than it.
        if (plan.cpuUsage == 1 || plan.cpuUsage == 2)
            n = std::min(n, cores);
    } else if (plan.load == EncoderLoad::OneCore) {
        n = cores;
    } else {
        // An encoder that fills the cores gains nothing from a second beside it at these
        // sizes, except over short files, where starting and ending each file (one core's
        // work) is a large part of it.
        const bool shortFiles = plan.longestSpan > 0 && plan.longestSpan <= 10;
        const bool small = plan.largestPixels > 0 && plan.largestPixels < 1280LL * 720;
        n = shortFiles && small ? std::max(1, cores / 2) : 1;
    }
    return std::clamp(n, 1, std::min(plan.rows, kMost));
}

int ThreadsEach(int processors, int cpuUsage, int running) {
    return std::max(1, ShareCores(processors, cpuUsage) / std::max(1, running));
}

std::string ThreadsArgument(int processors, int cpuUsage, int running) {
    if (running < 2)
        return "";
    return " -threads " + std::to_string(ThreadsEach(processors, cpuUsage, running));
}

}  // namespace row_slots
