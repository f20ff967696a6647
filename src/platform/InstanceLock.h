#pragma once
#include <string>

namespace platform {

// Single-instance marker: an exclusive flock on "<runtime folder>/<name>.lock", held for the
// life of the object. A stale lock file of a crashed run does not block (flock dies with it).
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // True when this process now holds the lock; false when another process holds it.
    bool Acquire(const std::string& name);
    void Release();

private:
    int fd_ = -1;
};

}  // namespace platform
