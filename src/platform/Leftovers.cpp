/*
 * Clears away what ended copies of the program left behind, and turns stop signals into bytes on a
 * pipe. The sweep scans the runtime folder and then the temporary folder, reads a process id out
 * of each candidate's name or its "owner" file, and removes a folder only when that process is
 * gone and the folder is a private one of this user. Helpers answer 0 for a name or file that
 * yields no id, and callers treat 0 as "keep". The signal part is separate: handler and event loop
 * share one process-wide pipe.
 */
#include "platform/Leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/Folders.h"
#include "platform/SharedMemory.h"
#include "platform/WindowMessage.h"

namespace platform {

namespace {

// The process id at the end of name after prefix, 0 when the rest is not a plain number.
long PidAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const std::string digits = name.substr(prefix.size());
    // Nine digits at most keep the id within a 32-bit pid_t. With prefix "cli-", "cli-4242" gives
    // 4242, while "cli-42x" gives 0.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::atol(digits.c_str());
}

bool OwnPrivateFolder(const std::string& path) {
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link to a folder fails S_ISDIR. Any group or
    // other bit disqualifies: 0755 & 077 is 055, 0700 & 077 is 0.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

long OwnerOf(const std::string& folder) {
    // O_NONBLOCK keeps a FIFO at this path from hanging the open.
    int fd = open((folder + "/owner").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    // Zero-filled and read one byte short, so atol always finds a terminator.
    char buf[32] = {};
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        return 0;
    return std::atol(buf);
}

// The process id in an encoder's scratch folder name "venc-<use>-<pid>-XXXXXX", else 0.
long ScratchPid(const std::string& name) {
    static const std::string prefix = "venc-";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const size_t use = name.find('-', prefix.size());
    if (use == std::string::npos)
        return 0;
    // For "venc-pass-4242-Ab12Cd", use is 9 and end is 14, so the digits are the four characters
    // from 10: "4242". The use part therefore cannot hold a '-' itself.
    const size_t end = name.find('-', use + 1);
    if (end == std::string::npos || end == use + 1 || end - use - 1 > 9)
        return 0;
    const std::string digits = name.substr(use + 1, end - use - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::atol(digits.c_str());
}

std::string TmpFolder() {
    std::string tmp;
    if (const char* t = getenv("TMPDIR"))
        tmp = t;
    if (tmp.empty() || !IsFolder(tmp))
        tmp = "/tmp";
    if (tmp.back() != '/')
        tmp += '/';
    return tmp;
}

// The command line's run folder is "cli-" and its process id (src/cli/main.cpp).
constexpr const char kCliPrefix[] = "cli-";

int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // write may be called in a signal handler; the pipe is non-blocking, so a full one drops the
    // byte instead of stalling the program here.
    if (g_stopPipe[1] >= 0)
        (void)!write(g_stopPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool ProcessRunning(long pid) {
    if (pid <= 0)
        return false;
    // Signal 0 only tests for existence. An error such as EPERM still means the process exists, so
    // ESRCH alone counts as ended.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

LeftoverCount RemoveLeftovers() {
    LeftoverCount count;
    count.blocks = SharedMemory::RemoveLeftovers();

    const std::string runtime = RuntimeFolder();
    if (!runtime.empty()) {
        if (DIR* dir = opendir(runtime.c_str())) {
            while (struct dirent* e = readdir(dir)) {
                const std::string name = e->d_name;
                const std::string path = runtime + name;
                if (RemoveStaleSocket(path)) {
                    ++count.sockets;
                    continue;
                }
                // A command-line run's folder: its socket, its work files, its tool log.
                const long pid = PidAfter(name, kCliPrefix);
                if (pid > 0 && !ProcessRunning(pid) && OwnPrivateFolder(path) && RemoveTree(path))
                    ++count.folders;
            }
            closedir(dir);
        }
    }

    // Fresh runtime folders made when the usual one was taken: the file "owner" names the
    // process that made it; the tools it started end with it.
    const std::string tmp = TmpFolder();
    const std::string prefix = FreshFolderPrefix();
    if (DIR* dir = opendir(tmp.c_str())) {
        while (struct dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string path = tmp + name;
            // runtime ends with "/", path does not. The folder this process is using now is
            // skipped whatever its owner file says.
            if (!OwnPrivateFolder(path) || path + "/" == runtime)
                continue;
            const long owner = OwnerOf(path);
            // No owner file yet: perhaps being made this moment; it is kept.
            if (owner > 0 && !ProcessRunning(owner) && RemoveTree(path))
                ++count.folders;
        }
        closedir(dir);
    }
    count.folders += RemoveToolScratch(0);
    return count;
}

int RemoveToolScratch(long pid) {
    int removed = 0;
    const std::string tmp = TmpFolder();
    if (DIR* dir = opendir(tmp.c_str())) {
        while (struct dirent* e = readdir(dir)) {
            const long owner = ScratchPid(e->d_name);
            // A given pid selects by equality alone, without asking whether that process still
            // runs; pid 0 skips the folders of running ones.
            if (owner <= 0 || (pid > 0 ? owner != pid : ProcessRunning(owner)))
                continue;
            const std::string path = tmp + e->d_name;
            if (OwnPrivateFolder(path) && RemoveTree(path))
                ++removed;
        }
        closedir(dir);
    }
    return removed;
}

int StopSignalPipe() {
    if (g_stopPipe[0] >= 0)
        return g_stopPipe[0];
    if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Back to -1, so that a later call tries again.
        g_stopPipe[0] = g_stopPipe[1] = -1;
        return -1;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // Handlers go in only after the pipe exists, so the first signal already has somewhere to
    // write.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
    return g_stopPipe[0];
}

}  // namespace platform
