#pragma once
// A named block of shared memory (the stand-in for a named file mapping in the paging file).
// POSIX shared memory, mode 0600: only the same user can open it. The object name is derived
// from the block name (see ObjectName), so the program and its tools find the same memory.
//
// A block belongs to the copy of the program that created it: the creator holds an exclusive
// flock on the object for as long as it has it open. A block nobody holds is left over from a
// copy that ended without closing it (killed, crashed) and may be reused or removed; a block
// somebody holds is never taken over.
#include <cstddef>
#include <string>

namespace platform {

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Creates the block with the given size, zeroed, and maps all of it. A left-over block of
    // that name is replaced; a block another copy holds, or one of another user, is refused
    // (false; View() is then null).
    bool Create(const std::string& blockName, size_t size);
    // Create under blockName, or, when that name is taken, under blockName + "_" + process id,
    // then blockName + "_" + process id + "_2", "_3"... Name() tells the one used.
    bool CreateUnique(const std::string& blockName, size_t size);
    // Opens an existing block (tools). False when it does not exist or is too small.
    bool Open(const std::string& blockName, size_t size);
    // Unmaps; the creator also unlinks the object name.
    void Close();

    void* View() const { return view_; }
    size_t Size() const { return size_; }
    const std::string& Name() const { return blockName_; }

    // "/videoconverter." + the block name as one name component (ComponentName, at most 200
    // bytes) + "." + the user id.
    static std::string ObjectName(const std::string& blockName);
    // Removes this user's blocks that no running copy holds; returns how many.
    static int RemoveLeftovers();
    // The clean-ups' last step: fd is an object found under blockName's object name a moment
    // ago. Removes the name when nobody holds that object and the name still leads to it;
    // true when it did. The caller closes fd afterwards.
    static bool RemoveFoundLeftover(const std::string& blockName, int fd);

private:
    void* view_ = nullptr;
    size_t size_ = 0;
    int lockFd_ = -1;
    std::string blockName_;
    std::string objectName_;
    bool owner_ = false;
};

}  // namespace platform
