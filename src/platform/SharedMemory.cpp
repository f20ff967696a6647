#include "platform/SharedMemory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/Folders.h"

namespace platform {

namespace {

// Every object of ours starts with this, so that a clean-up never touches another program's.
constexpr const char kObjectPrefix[] = "videoconverter.";
// Keeps the object name well below NAME_MAX (255) with room for the prefix and the user id.
constexpr size_t kMaxNameBytes = 200;
// Where the C library keeps the objects shm_open names.
constexpr const char kObjectFolder[] = "/dev/shm/";

std::string UserSuffix() {
    return "." + std::to_string(geteuid());
}

bool TryLock(int fd) {
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// The object open at fd is one of ours that nobody holds: its copy has ended. Held: a running
// copy's. Empty: perhaps being made right now (see Create). On true the lock is the caller's
// until it closes fd.
bool Unheld(int fd, struct stat& st) {
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size > 0 &&
           TryLock(fd);
}

// Unlinks name when it still leads to the unheld object st describes, which the caller holds.
// A copy unlinks its name before it lets go of the lock, so by the time an object is unheld
// its name may well lead to the block of a copy started since: that one must stay. While the
// caller holds the object nobody else can remove it, and nobody can make another under its
// name, so the name cannot change between this look and the unlink.
bool UnlinkIfStill(const std::string& name, const struct stat& st) {
    const int now = shm_open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
    if (now < 0)
        return false;
    struct stat cur;
    const bool same = fstat(now, &cur) == 0 && cur.st_dev == st.st_dev && cur.st_ino == st.st_ino;
    close(now);
    return same && shm_unlink(name.c_str()) == 0;
}

bool UnlinkIfLeftOver(const std::string& name, int fd) {
    struct stat st;
    return Unheld(fd, st) && UnlinkIfStill(name, st);
}

}  // namespace

SharedMemory::~SharedMemory() {
    Close();
}

std::string SharedMemory::ObjectName(const std::string& blockName) {
    return "/" + std::string(kObjectPrefix) + ComponentName(blockName, kMaxNameBytes) +
           UserSuffix();
}

bool SharedMemory::Create(const std::string& blockName, size_t size) {
    Close();
    if (size == 0)
        return false;
    const std::string name = ObjectName(blockName);
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            break;
        if (errno != EEXIST || attempt > 0)
            return false;
        // Only a block of our own that nobody holds is out of the way: it is removed and
        // made afresh (reusing it in place could race with another start's clean-up).
        int old = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
        if (old < 0)
            continue;  // gone meanwhile
        struct stat st;
        const bool stale = Unheld(old, st);
        if (stale)
            UnlinkIfStill(name, st);  // gone already, or another copy's by now: the retry tells
        close(old);
        if (!stale)
            return false;
    }
    // The lock is taken before the object gets its size: a clean-up leaves alone an empty
    // object it can lock, as it may be one being made this moment.
    if (fd < 0 || !TryLock(fd)) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        shm_unlink(name.c_str());
        close(fd);
        return false;
    }
    void* v = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (v == MAP_FAILED) {
        shm_unlink(name.c_str());
        close(fd);
        return false;
    }
    view_ = v;
    size_ = size;
    lockFd_ = fd;
    blockName_ = blockName;
    objectName_ = name;
    owner_ = true;
    return true;
}

bool SharedMemory::CreateUnique(const std::string& blockName, size_t size) {
    if (Create(blockName, size))
        return true;
    const std::string own = blockName + "_" + std::to_string(getpid());
    if (Create(own, size))
        return true;
    for (int n = 2; n <= 50; ++n)
        if (Create(own + "_" + std::to_string(n), size))
            return true;
    return false;
}

bool SharedMemory::Open(const std::string& blockName, size_t size) {
    Close();
    if (size == 0)
        return false;
    std::string name = ObjectName(blockName);
    int fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || static_cast<size_t>(st.st_size) < size) {
        close(fd);
        return false;
    }
    void* v = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (v == MAP_FAILED)
        return false;
    view_ = v;
    size_ = size;
    blockName_ = blockName;
    objectName_ = name;
    owner_ = false;
    return true;
}

void SharedMemory::Close() {
    if (view_)
        munmap(view_, size_);
    // The name goes before the lock: nobody can find the block unheld while it still has it.
    if (owner_ && !objectName_.empty())
        shm_unlink(objectName_.c_str());
    if (lockFd_ >= 0)
        close(lockFd_);
    view_ = nullptr;
    size_ = 0;
    lockFd_ = -1;
    blockName_.clear();
    objectName_.clear();
    owner_ = false;
}

bool SharedMemory::RemoveFoundLeftover(const std::string& blockName, int fd) {
    return UnlinkIfLeftOver(ObjectName(blockName), fd);
}

int SharedMemory::RemoveLeftovers() {
    DIR* dir = opendir(kObjectFolder);
    if (!dir)
        return 0;
    const std::string suffix = UserSuffix();
    int removed = 0;
    while (struct dirent* e = readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry.compare(0, strlen(kObjectPrefix), kObjectPrefix) != 0 ||
            entry.size() <= suffix.size() ||
            entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string name = "/" + entry;
        int fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
        if (fd < 0)
            continue;
        if (UnlinkIfLeftOver(name, fd))
            ++removed;
        close(fd);
    }
    closedir(dir);
    return removed;
}

}  // namespace platform
