#include "platform/SharedMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Keeps the object name well below NAME_MAX (255) with room for the user id.
constexpr size_t kMaxNameBytes = 200;

}  // namespace

SharedMemory::~SharedMemory() { Close(); }

std::string SharedMemory::ObjectName(const std::string& blockName) {
    std::string name = blockName.substr(0, kMaxNameBytes);
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    return "/" + name + "." + std::to_string(geteuid());
}

bool SharedMemory::Create(const std::string& blockName, size_t size) {
    Close();
    if (size == 0) return false;
    std::string name = ObjectName(blockName);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st;
    // Only a block of our own, private to us, may be reused; anything else is refused.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
        (static_cast<size_t>(st.st_size) != size && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        close(fd);
        return false;
    }
    void* v = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (v == MAP_FAILED) return false;
    view_ = v;
    size_ = size;
    objectName_ = name;
    owner_ = true;
    return true;
}

bool SharedMemory::Open(const std::string& blockName, size_t size) {
    Close();
    if (size == 0) return false;
    std::string name = ObjectName(blockName);
    int fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || static_cast<size_t>(st.st_size) < size) {
        close(fd);
        return false;
    }
    void* v = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (v == MAP_FAILED) return false;
    view_ = v;
    size_ = size;
    objectName_ = name;
    owner_ = false;
    return true;
}

void SharedMemory::Close() {
    if (view_) munmap(view_, size_);
    if (owner_ && !objectName_.empty()) shm_unlink(objectName_.c_str());
    view_ = nullptr;
    size_ = 0;
    objectName_.clear();
    owner_ = false;
}

}  // namespace platform
