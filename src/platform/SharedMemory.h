#pragma once
// A named block of shared memory (the stand-in for a named file mapping in the paging file).
// POSIX shared memory, mode 0600: only the same user can open it. The object name is derived
// from the block name (see ObjectName), so the program and its tools find the same memory.
#include <cstddef>
#include <string>

namespace platform {

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Creates the block, or opens it if it exists, with the given size, and maps all of it.
    // An existing block of another user, or of the wrong size, is refused or resized
    // (a stale block left by a crashed run is reused). False on failure; View() is then null.
    bool Create(const std::string& blockName, size_t size);
    // Opens an existing block (tools). False when it does not exist or is too small.
    bool Open(const std::string& blockName, size_t size);
    // Unmaps; the creator also unlinks the object name.
    void Close();

    void* View() const { return view_; }
    size_t Size() const { return size_; }

    // "/" + block name with every "/" replaced by "_" (cut so that the whole name stays
    // short) + "." + the user id.
    static std::string ObjectName(const std::string& blockName);

private:
    void* view_ = nullptr;
    size_t size_ = 0;
    std::string objectName_;
    bool owner_ = false;
};

}  // namespace platform
