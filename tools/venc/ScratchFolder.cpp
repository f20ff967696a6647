/*
 * Makes a uniquely named temporary folder and deletes it with its files on destruction, telling
 * the host the path when it exists and an empty one once it has been removed.
 */
#include "ScratchFolder.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace venc {

ScratchFolder::~ScratchFolder() {
    // Empty unless Create succeeded, so there is nothing to remove or announce.
    if (path_.empty())
        return;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                unlink((path_ + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(path_.c_str());
    host_.ScratchFolder("");
}

bool ScratchFolder::Create(std::string* error) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/venc-" + use_ + "-" +
                          std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) {
        *error = "cannot make a folder for " + what_ + ": " + std::string(strerror(errno));
        return false;
    }
    path_ = pattern;
    host_.ScratchFolder(path_);
    return true;
}

}  // namespace venc
