#include "common/ToolLink.h"
#include <dirent.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/System.h"
#include "platform/WindowMessage.h"

namespace {

volatile sig_atomic_t g_stopSignal = 0;
// The parent as InstallStopSignals found it: a later getppid() that differs means the parent
// ended before DieWithParent asked to be told.
pid_t g_parent = 0;
pthread_t g_mainThread;
bool g_mainThreadKnown = false;

// What a forced stop removes, and whether the output is being published. Plain storage: the
// watch thread may read it while the process is already ending.
std::mutex g_workMutex;
char g_workFile[4096] = {};
char g_scratchFolder[4096] = {};
bool g_publishing = false;
bool g_forcedStop = false;

void OnStopSignal(int signal) {
    g_stopSignal = signal;
}
// Only there so that SIGURG interrupts a blocking call of the main thread.
void OnWakeSignal(int) {}

void WriteText(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
}

const char* StageLabel(int stage) {
    switch (stage) {
        case 0:
            return "Converting";
        case 1:
            return "Checking VOB files";
        case 2:
            return "Creating DVD image";
        case 3:
            return "Scanning MPEG files";
        case 4:
            return "Creating BIN/CUE";
        default:
            return "Working";
    }
}

}  // namespace

bool CToolLink::Open(const std::string& blockName) {
    memory_.Close();
    block_ = nullptr;
    blockName_ = blockName;
    sentAny_ = false;
    if (blockName.empty())
        return true;
    if (!memory_.Open(blockName, kSharedBlockSize))
        return false;
    block_ = static_cast<SharedBlockLayout*>(memory_.View());
    // A tool left running by a program that died would work on for nobody.
    DieWithParent();
    return true;
}

CToolLink::~CToolLink() {
    watchEnd_ = true;
    if (watch_.joinable())
        watch_.join();
}

void CToolLink::DieWithParent() {
    if (g_parent == 0)
        g_parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the request: the tool then belongs to init or to a
    // subreaper. A linked tool is never started by init itself.
    const pid_t now = getppid();
    if (now != g_parent || now == 1)
        raise(SIGTERM);
}

bool CToolLink::AbortRequested() const {
    if (g_stopSignal)
        return true;
    return block_ && LoadShared(block_->abortRequest) == 1;
}

void CToolLink::InstallStopSignals() {
    if (g_parent == 0)
        g_parent = getppid();
    if (!g_mainThreadKnown) {
        g_mainThread = pthread_self();
        g_mainThreadKnown = true;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked open() or read() returns with EINTR
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = OnWakeSignal;
    sigaction(SIGURG, &sa, nullptr);
}

void CToolLink::SetWorkFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_workMutex);
    if (path.size() >= sizeof g_workFile)
        return;  // no such names: PATH_MAX is 4096
    memcpy(g_workFile, path.c_str(), path.size() + 1);
}

void CToolLink::SetScratchFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_workMutex);
    if (path.size() >= sizeof g_scratchFolder)
        return;
    memcpy(g_scratchFolder, path.c_str(), path.size() + 1);
}

bool CToolLink::BeginPublishing() {
    std::lock_guard<std::mutex> lock(g_workMutex);
    if (g_forcedStop)
        return false;
    g_publishing = true;
    return true;
}

void CToolLink::StartStopWatch(int graceMs) {
    if (watch_.joinable())
        return;
    if (!g_mainThreadKnown)
        InstallStopSignals();
    watchEnd_ = false;
    watch_ = std::thread([this, graceMs] {
        const uint32_t kNever = 0;
        uint32_t since = kNever;
        while (!watchEnd_) {
            usleep(50 * 1000);
            if (since == kNever) {
                if (!AbortRequested())
                    continue;
                since = platform::TickCount() | 1;
            }
            // Keep waking the main thread: code that retries on EINTR gets the next signal
            // and its next chance to see the request.
            pthread_kill(g_mainThread, SIGURG);
            if (platform::TickCount() - since < static_cast<uint32_t>(graceMs))
                continue;
            {
                std::lock_guard<std::mutex> lock(g_workMutex);
                // the tool came back on its own (it is ending), or the output is being
                // named: let it end
                if (watchEnd_ || g_publishing)
                    continue;
                g_forcedStop = true;
                if (g_workFile[0])
                    unlink(g_workFile);
                if (g_scratchFolder[0]) {
                    if (DIR* d = opendir(g_scratchFolder)) {
                        while (dirent* e = readdir(d))
                            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                                unlinkat(dirfd(d), e->d_name, 0);
                        closedir(d);
                    }
                    rmdir(g_scratchFolder);
                }
            }
            SetStatus(kStatusStopped);
            WriteText("stopped (the tool did not return from a blocking call)\n");
            _exit(ExitCodeFor(kStatusStopped));
        }
    });
}

void CToolLink::Progress(int stage, int value, bool force) {
    const uint32_t now = platform::TickCount();
    const bool final = (stage == 0 && value >= 10000) ||
                       ((stage == 2 || stage == 3 || stage == 4) && value >= 100);
    if (!force && !final && sentAny_ && now - lastSend_ < 100)
        return;
    lastSend_ = now;
    sentAny_ = true;
    if (block_) {
        platform::WindowMessage msg;
        msg.message = WM_TOOL_PROGRESS;
        msg.first = stage;
        msg.second = value;
        platform::SendWindowMessage(blockName_, LoadShared(block_->ownerWindow), msg);
        return;
    }
    // Standalone: one line on standard error, rewritten in place.
    if (stage == 0) {
        fprintf(stderr, "\r%s %.2f%%", StageLabel(stage), value / 100.0);
    } else if (stage == 1) {
        fprintf(stderr, "\r%s %d MB", StageLabel(stage), value);
    } else {
        fprintf(stderr, "\r%s %.2f%%", StageLabel(stage), static_cast<double>(value));
    }
    if (final)
        fputc('\n', stderr);
    fflush(stderr);
}

void CToolLink::SetStatus(int32_t status) {
    if (!block_)
        return;
    // Plain stores and a fixed buffer: the watch thread calls this while the process ends.
    if (status == kStatusStopped && g_stopSignal != 0 && LoadShared(block_->abortRequest) != 1) {
        char number[16];
        snprintf(number, sizeof number, "%d", static_cast<int>(g_stopSignal));
        WriteCause(*block_, ToolCause::Killed, number);
    }
    StoreShared(block_->status, status);
}

void CToolLink::SetCause(ToolCause cause, const std::string& detail) {
    if (block_)
        WriteCause(*block_, cause, detail.c_str());
}

ToolCause CToolLink::WriteFailureCause(int errnum) {
    return errnum == ENOSPC || errnum == EFBIG || errnum == EDQUOT ? ToolCause::DiskFull
                                                                   : ToolCause::FolderNotWritable;
}

void CToolLink::SetSizeShrunk() {
    if (block_)
        StoreShared(block_->sizeShrunk, 1);
}

int CToolLink::StopSignal() {
    return g_stopSignal;
}

void CToolLink::SetCopied() {
    if (block_)
        StoreShared(block_->copied, 1);
}

int32_t CToolLink::CpuUsage() const {
    return block_ ? LoadShared(block_->cpuUsage) : 0;
}

int32_t CToolLink::SpanLength() const {
    return block_ ? LoadShared(block_->spanLength) : 0;
}

bool CToolLink::ConversionRun() const {
    // standalone a tool always converts: there is no program to read probe results
    return block_ ? LoadShared(block_->conversionRun) == 1 : true;
}

int CToolLink::ExitCodeFor(int32_t status) {
    if (status == kStatusSuccess)
        return 0;
    if (status == kStatusStopped)
        return 2;
    return 1;
}

// ---- processor share ---------------------------------------------------------------------

namespace {

long long MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SleepNs(long long ns) {
    timespec ts{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// utime + stime (clock ticks, all threads) and the start time of a process from
// /proc/<pid>/stat. Plain system calls only: this runs in a forked copy of a process that
// may have had other threads.
bool ReadCpuTicks(const char* statPath, unsigned long long& ticks, unsigned long long& start) {
    int fd = open(statPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        return false;
    buf[n] = 0;
    // the command name (field 2) may hold blanks and parentheses: fields count from the
    // last ')'
    char* p = strrchr(buf, ')');
    if (!p)
        return false;
    ++p;
    unsigned long long fields[20] = {};
    int field = 3;  // the field that follows ')'
    while (*p && field <= 22) {
        while (*p == ' ')
            ++p;
        unsigned long long v = 0;
        bool digits = false;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            digits = true;
        }
        while (*p && *p != ' ')
            ++p;  // the state letter and signed fields
        if (field == 14 && digits)
            fields[0] = v;  // utime
        if (field == 15 && digits)
            fields[1] = v;  // stime
        if (field == 22 && digits)
            fields[2] = v;  // starttime
        ++field;
    }
    if (field <= 22)
        return false;
    ticks = fields[0] + fields[1];
    start = fields[2];
    return true;
}

// The governor: keeps the target's processor time over the last second at or below
// share x cores x wall time, pausing it (SIGSTOP) while it is over and resuming it
// (SIGCONT) when it is back under.
[[noreturn]] void RunGovernor(pid_t target, double share, int cores) {
    char statPath[64];
    snprintf(statPath, sizeof statPath, "/proc/%d/stat", static_cast<int>(target));
    const double nsPerTick = 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
    const double budget = share * cores;  // processor-seconds per wall second
    constexpr int kHistory = 20;          // samples of 50 ms: one second
    constexpr long long kPeriod = 50LL * 1000 * 1000;
    long long times[kHistory];
    unsigned long long cpu[kHistory];
    unsigned long long startTime = 0, ticks = 0;
    if (!ReadCpuTicks(statPath, ticks, startTime))
        _exit(0);
    for (int i = 0; i < kHistory; ++i) {
        times[i] = MonotonicNs();
        cpu[i] = ticks;
    }
    int head = 0;
    bool stopped = false;
    while (true) {
        SleepNs(kPeriod);
        unsigned long long start = 0;
        if (!ReadCpuTicks(statPath, ticks, start) || start != startTime)
            _exit(0);
        const long long now = MonotonicNs();
        const int oldest = (head + 1) % kHistory;
        head = oldest;
        const double wall = static_cast<double>(now - times[oldest]);
        const double used = static_cast<double>(ticks - cpu[oldest]) * nsPerTick;
        times[head] = now;
        cpu[head] = ticks;
        const bool over = wall > 0 && used > budget * wall;
        if (over && !stopped) {
            stopped = kill(target, SIGSTOP) == 0;
        } else if (!over && stopped) {
            kill(target, SIGCONT);
            stopped = false;
        }
    }
}

volatile pid_t g_governedTarget = 0;

void GovernorStopSignal(int) {
    // never leave the target paused behind us
    if (g_governedTarget > 0)
        kill(g_governedTarget, SIGCONT);
    _exit(0);
}

int CoresOf(pid_t pid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(pid, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

int ApplyCpuShareTo(pid_t target, int cpuUsage) {
    if (cpuUsage != 1 && cpuUsage != 2)
        return 0;
    const double share = cpuUsage == 1 ? 0.85 : 0.70;
    const int cores = CoresOf(target);
    int threads = static_cast<int>(cores * share + 0.5);
    if (threads < 1)
        threads = 1;

    const pid_t self = getpid();
    // one governor per target: a second call only returns the hint
    static pid_t governed[8] = {};
    for (pid_t g : governed)
        if (g == target)
            return threads;
    for (pid_t& g : governed)
        if (g == 0) {
            g = target;
            break;
        }
    pid_t pid = fork();
    if (pid != 0)
        return threads;  // the tool goes on (also when the fork failed)

    // the governor: dies with the tool, keeps out of the tool's signals and files
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != self)
        _exit(0);
    g_governedTarget = target;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = GovernorStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    int maxFd = static_cast<int>(sysconf(_SC_OPEN_MAX));
    for (int fd = 0; fd < maxFd && fd < 65536; ++fd)
        close(fd);
    prctl(PR_SET_NAME, "vc-cpushare");
    RunGovernor(target, share, cores);
}

int ApplyCpuShare(int cpuUsage) {
    return ApplyCpuShareTo(getpid(), cpuUsage);
}
