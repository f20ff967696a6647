#pragma once
// The disc tools' private work folders (removed with everything in them) and the listing of a
// folder's entries.
#include <string>
#include <vector>

// A private folder for one run's log and temporary files, removed with everything in it
// when the object goes. Made inside parent (created 0700 by mkdtemp).
class CScratchFolder {
public:
    explicit CScratchFolder(const std::string& parent, const std::string& prefix);
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    bool Ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }  // no trailing "/"

private:
    std::string path_;
};
