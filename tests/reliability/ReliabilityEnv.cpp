/*
 * Wraps the Linux mount calls and the /proc listing for tests that need a failing file system or a
 * child process to signal. PrivateMounts has to succeed before MountTmpfs or MountReadOnly is
 * called, since those two mount in whatever namespace the process is in at that moment. The mount
 * helpers write a reason through why only when they return false, and unmounting is left to the
 * caller.
 */
#include "ReliabilityEnv.h"

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "RunProgram.h"

namespace reliability {

bool PrivateMounts(std::string* why) {
    if (geteuid() != 0) {
        *why = "not root: cannot mount";
        return false;
    }
    if (unshare(CLONE_NEWNS) != 0) {
        *why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        return false;
    }
    // Nothing mounted here may reach the machine's own mount table.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = std::string("making / private: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool MountTmpfs(const std::string& folder, const std::string& size, std::string* why) {
    const std::string options = "size=" + size + ",mode=0755";
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        *why = "mount tmpfs: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

bool MountReadOnly(const std::string& folder, std::string* why) {
    // Two calls are needed: the kernel ignores MS_RDONLY on the call that creates a bind mount, so
    // a remount has to apply it.
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        *why = "read-only bind: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

std::vector<int> ChildrenNamed(const std::string& comm, int parent) {
    if (parent == 0)
        parent = getpid();
    std::vector<int> pids;
    DIR* proc = opendir("/proc");
    if (!proc)
        return pids;
    while (dirent* e = readdir(proc)) {
        // Entries that are not processes, such as "self", give 0 and are skipped.
        const int pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ..."; comm may hold blanks, so read from the last ')'.
        const size_t open = line.find('('), close = line.rfind(')');
        // A process that ended after readdir listed it leaves the line empty, with no brackets to
        // find.
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        // For "812 (venc) S 640", open is 4 and close is 9, so the name is the 4 characters from 5
        // and ppid is 640.
        if (ppid == parent && line.substr(open + 1, close - open - 1) == comm)
            pids.push_back(pid);
    }
    closedir(proc);
    return pids;
}

}  // namespace reliability
