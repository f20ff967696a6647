#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

#include "platform/Folders.h"

namespace platform {

InstanceLock::~InstanceLock() {
    Release();
}

std::string InstanceLock::FilePath(const std::string& name) {
    std::string folder = RuntimeFolder();
    if (folder.empty())
        return "";
    // 200 bytes leave room for ".lock" within the file system's 255.
    return folder + ComponentName(name.empty() ? std::string("instance") : name, 200) + ".lock";
}

bool InstanceLock::Acquire(const std::string& name) {
    if (fd_ >= 0)
        return true;
    heldElsewhere_ = false;
    const std::string path = FilePath(name);
    if (path.empty())
        return false;
    // O_CLOEXEC matters: a tool started while we hold the lock must not inherit it, or the
    // lock would outlive the program for as long as the tool runs.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        heldElsewhere_ = errno == EWOULDBLOCK;
        close(fd);
        return false;
    }
    // The file stays when released: removing it would let a third process lock a new file
    // while a second one still holds the old.
    fd_ = fd;
    return true;
}

void InstanceLock::Release() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

}  // namespace platform
