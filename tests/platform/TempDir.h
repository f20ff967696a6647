#pragma once
// A fresh temporary folder per test, removed with everything in it at the end, and the
// runtime folder pointed into it so that no test touches the user's own.
#include <cstdlib>
#include <string>

#include "platform/Folders.h"

class TempDir {
public:
    TempDir() {
        const char* base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vc-test-XXXXXX";
        char* made = mkdtemp(&tmpl[0]);
        path_ = made ? std::string(made) + "/" : std::string();
        const char* old = getenv("VC_RUNTIME_DIR");
        hadRuntime_ = old != nullptr;
        if (old)
            oldRuntime_ = old;
        runtime_ = path_ + "run";
        setenv("VC_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    ~TempDir() {
        if (hadRuntime_) {
            setenv("VC_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        } else {
            unsetenv("VC_RUNTIME_DIR");
        }
        if (!path_.empty())
            platform::RemoveTree(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Folder path ending with "/".
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }
    // The runtime folder the platform layer uses during this test (no trailing "/").
    const std::string& Runtime() const { return runtime_; }

private:
    std::string path_;
    std::string runtime_;
    std::string oldRuntime_;
    bool hadRuntime_ = false;
};
