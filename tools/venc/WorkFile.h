#pragma once
// The file venc writes its output into, beside the target (protocol/EncoderWorkFile.h names
// it), so that the target appears only whole and only when the run succeeds. The file is
// removed when its owner goes away, unless it was published under the target's name.
#include <functional>
#include <string>

namespace venc {

class WorkFile {
public:
    // announce hears the path once the file exists and "" once it is gone or published (the
    // host removes a work file left behind by a forced stop).
    explicit WorkFile(std::function<void(const std::string&)> announce = {})
        : announce_(std::move(announce)) {}
    ~WorkFile() { Remove(); }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // Makes an empty file of our own beside target; false with *error when none can be made.
    bool Create(const std::string& target, std::string* error);
    const std::string& Path() const { return path_; }
    bool Held() const { return held_; }
    // Renames the file to target without replacing anything there; on failure the file stays
    // ours (and is removed with its owner).
    bool PublishAs(const std::string& target, std::string* error);
    void Remove();

private:
    void Release();
    std::function<void(const std::string&)> announce_;
    std::string path_;
    bool held_ = false;
};

}  // namespace venc
