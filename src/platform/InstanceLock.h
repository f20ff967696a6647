#pragma once
#include <string>

namespace platform {

// Single-instance marker: an exclusive flock on "<runtime folder>/<name>.lock", held for the
// life of the object. A stale lock file of a crashed run does not block (flock dies with it).
// The file name is the name as one component, shortened with a hash when it is long
// (ComponentName), so that any product name gives a lock file the file system takes.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // True when this process now holds the lock. False either when another process holds it
    // (HeldElsewhere() is then true) or when the lock file could not be made at all.
    bool Acquire(const std::string& name);
    bool HeldElsewhere() const { return heldElsewhere_; }
    bool Held() const { return fd_ >= 0; }
    void Release();

    // The lock file's path for a name (in RuntimeFolder()); "" without a runtime folder.
    static std::string FilePath(const std::string& name);

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
};

}  // namespace platform
