#include "platform/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Folders.h"

namespace platform {

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::string& name) {
    if (fd_ >= 0) return true;
    std::string folder = RuntimeFolder();
    if (folder.empty()) return false;
    std::string file = name.empty() ? std::string("instance") : name;
    for (char& c : file)
        if (c == '/') c = '_';
    // O_CLOEXEC matters: a tool started while we hold the lock must not inherit it, or the
    // lock would outlive the program for as long as the tool runs.
    int fd = open((folder + file + ".lock").c_str(),
                  O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return false;
    }
    // The file stays when released: removing it would let a third process lock a new file
    // while a second one still holds the old.
    fd_ = fd;
    return true;
}

void InstanceLock::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace platform
