#include "WorkFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "Failure.h"
#include "protocol/EncoderWorkFile.h"

namespace venc {

bool WorkFile::Create(const std::string& target, std::string* error) {
    // Beside the target so that the final rename stays on one file system; O_EXCL makes sure
    // the file is ours.
    for (int n = 0; n < kEncoderWorkFileTries && !held_; ++n) {
        path_ = EncoderWorkFileName(target, getpid(), n);
        int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            held_ = true;
        } else if (errno != EEXIST) {
            const int err = errno;
            Fail(error, OutputCause(-err, ToolCause::FolderNotWritable),
                 "cannot create a file in the output folder of '" + target + "': " + strerror(err));
            return false;
        }
    }
    if (!held_) {
        Fail(error, ToolCause::FolderNotWritable,
             "cannot create a temporary file beside '" + target + "'");
        return false;
    }
    if (announce_)
        announce_(path_);
    return true;
}

void WorkFile::Release() {
    held_ = false;
    if (announce_)
        announce_("");
}

void WorkFile::Remove() {
    if (!held_)
        return;
    unlink(path_.c_str());
    Release();
}

// Without an exclusive rename and without hard links (FAT, exFAT, some network and user-space
// file systems): an empty file of our own claims the name, and the plain rename then replaces
// only that.
static bool ClaimThenRename(const std::string& from, const std::string& to, std::string* error) {
    if (errno == EEXIST) {
        *error = "the output file '" + to + "' appeared during the run; not replaced";
        return false;
    }
    int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (errno == EEXIST) {
            *error = "the output file '" + to + "' appeared during the run; not replaced";
        } else {
            const int err = errno;
            Fail(error, OutputCause(-err, ToolCause::FolderNotWritable),
                 "cannot name the output '" + to + "': " + strerror(err));
        }
        return false;
    }
    close(fd);
    if (rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        Fail(error, OutputCause(-err, ToolCause::FolderNotWritable),
             "cannot name the output '" + to + "': " + strerror(err));
        unlink(to.c_str());
        return false;
    }
    return true;
}

bool WorkFile::PublishAs(const std::string& target, std::string* error) {
    // Publish under the final name without replacing anything that appeared meanwhile.
    if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            *error = "the output file '" + target + "' appeared during the run; not replaced";
            return false;
        }
        if (link(path_.c_str(), target.c_str()) == 0) {
            unlink(path_.c_str());
        } else if (!ClaimThenRename(path_, target, error)) {
            return false;
        }
    }
    Release();
    return true;
}

}  // namespace venc
