#include "engine/OutputNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/Utilities.h"

namespace output_names {

// An empty folder becomes "/", the root, whereas WithSlash below leaves it empty and the name is
// then relative to the current folder.
std::string FolderPath(const std::string& folder) {
    return folder.empty() || folder.back() != '/' ? folder + '/' : folder;
}

namespace {

std::string WithSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// Errors that say "this file system cannot do that", as opposed to "this name or file".
bool Unsupported(int error) {
    // EINVAL is what renameat2 gives when the file system doesn't know the flag.
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// EPERM is how link reports a file system without hard links; EMLINK means this file can take no
// more of them, so the placeholder way is still worth trying.
bool NoHardLinks(int error) {
    return error == EPERM || error == EMLINK || error == ENOSYS || error == ENOTSUP ||
           error == EOPNOTSUPP;
}

// Copies in blocks of 65536 bytes until read gives 0. A write may take less than asked: after 4096
// of 65536 bytes the next one starts at offset 4096 with 61440 left. Calls interrupted by a signal
// are repeated.
bool CopyAll(int in, int out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

// Declared ahead because CopyThenMove finishes with this function, which is defined after it.
MoveResult MoveOnOneFileSystem(const std::string& from, const std::string& to, bool* crossed);

// Another file system: a full copy under a private name beside the target first, so that the
// target name never shows half a file, then the move on the target's file system.
MoveResult CopyThenMove(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return MoveResult::Failed;
    struct stat st {};
    std::string temp = FolderPart(to) + ".videoconverter-move-XXXXXX";
    // mkostemp writes the real name over the X's in temp, which the move and the cleanup below
    // then use.
    const int out = fstat(in, &st) == 0 ? mkostemp(&temp[0], O_CLOEXEC) : -1;
    if (out < 0) {
        close(in);
        return MoveResult::Failed;
    }
    bool ok = CopyAll(in, out);
    // mkostemp makes the file readable by its owner only, so the source's permission bits are
    // carried over. A failure here doesn't stop the move.
    if (ok)
        fchmod(out, st.st_mode & 0777);
    // Write errors can surface as late as fsync or close, and the source is deleted on the
    // strength of this copy, so both results count.
    if (fsync(out) != 0)
        ok = false;
    if (close(out) != 0)
        ok = false;
    close(in);
    MoveResult result = MoveResult::Failed;
    bool crossed = false;
    if (ok)
        result = MoveOnOneFileSystem(temp, to, &crossed);
    // The source goes only once the copy holds the target name. On Taken or Failed the copy is
    // removed instead and the source stays.
    if (result == MoveResult::Moved) {
        unlink(from.c_str());
    } else {
        unlink(temp.c_str());
    }
    return result;
}

// Each way is tried only when the one before is unsupported; a real error ends with Failed.
// crossed is set, never cleared, when the two paths are on different file systems, so the caller
// must start it as false.
MoveResult MoveOnOneFileSystem(const std::string& from, const std::string& to, bool* crossed) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    int error = errno;
    if (error == EEXIST)
        return MoveResult::Taken;
    if (error == EXDEV) {
        *crossed = true;
        return MoveResult::Failed;
    }
    if (!Unsupported(error))
        return MoveResult::Failed;

    // No exclusive rename here: a hard link claims the name just as well.
    if (link(from.c_str(), to.c_str()) == 0) {
        // For a moment both names lead to the same file; dropping the old one completes the move.
        unlink(from.c_str());
        return MoveResult::Moved;
    }
    error = errno;
    if (error == EEXIST)
        return MoveResult::Taken;
    if (error == EXDEV) {
        *crossed = true;
        return MoveResult::Failed;
    }
    if (!NoHardLinks(error))
        return MoveResult::Failed;

    // Neither (FAT, exFAT): an empty file of our own claims the name, and the plain rename
    // then replaces only that.
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return errno == EEXIST ? MoveResult::Taken : MoveResult::Failed;
    // Only the name is needed, not the open file.
    close(fd);
    if (rename(from.c_str(), to.c_str()) == 0)
        return MoveResult::Moved;
    // Gives the claimed name back, since the placeholder would otherwise stay as an empty output
    // file.
    unlink(to.c_str());
    return MoveResult::Failed;
}

}  // namespace

bool NameTaken(const std::string& path) {
    // Any other error than "no such entry" (a name too long, a folder we cannot search) is
    // left to the operation that uses the name: it fails there with its reason.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string NumberedName(const std::string& folder, const std::string& stem, int n,
                         const std::string& ext) {
    // For n 2 and ".mp4" the suffix is "_2", the tail 6 bytes and the stem gets at most 249. A
    // tail of 255 bytes or more leaves room 0, where a plain subtraction would wrap around.
    const std::string suffix = n > 0 ? "_" + std::to_string(n) : std::string();
    const size_t tail = suffix.size() + ext.size();
    const size_t room = tail < kMaxNameBytes ? kMaxNameBytes - tail : 0;
    return WithSlash(folder) + CutText(stem, room) + suffix + ext;
}

std::string FirstFreeName(const std::string& folder, const std::string& stem,
                          const std::string& ext) {
    std::string candidate = NumberedName(folder, stem, 0, ext);
    for (int n = 1; NameTaken(candidate); ++n)
        candidate = NumberedName(folder, stem, n, ext);
    return candidate;
}

MoveResult MoveNoReplace(const std::string& from, const std::string& to) {
    bool crossed = false;
    const MoveResult result = MoveOnOneFileSystem(from, to, &crossed);
    if (crossed)
        return CopyThenMove(from, to);
    return result;
}

std::string MoveToFreeName(const std::string& from, const std::string& folder,
                           const std::string& stem, const std::string& ext) {
    for (int n = 0; n >= 0; ++n) {
        const std::string candidate = NumberedName(folder, stem, n, ext);
        // A quick look first, which spares copying a whole file across file systems just to find
        // the name taken. The move still decides.
        if (NameTaken(candidate))
            continue;
        switch (MoveNoReplace(from, candidate)) {
            case MoveResult::Moved:
                return candidate;
            case MoveResult::Taken:
                continue;
            case MoveResult::Failed:
                return "";
        }
    }
    return "";
}

std::string MakeFreshFolder(const std::string& parent, const std::string& stem,
                            const std::string& companion) {
    for (int n = 0; n >= 0; ++n) {
        // cut for the companion's extension too, so the folder and its companion share a name
        std::string candidate = NumberedName(parent, stem, n, companion);
        candidate.resize(candidate.size() - companion.size());
        if (!companion.empty() && NameTaken(candidate + companion))
            continue;
        if (mkdir(candidate.c_str(), 0777) == 0)
            return candidate;
        if (errno != EEXIST)
            return "";
    }
    return "";
}

std::string RenameFolderToFreeName(const std::string& from, const std::string& parent,
                                   const std::string& stem) {
    std::string source = from;
    // Trailing slashes are dropped, but a lone "/" is kept.
    while (source.size() > 1 && source.back() == '/')
        source.pop_back();
    for (int n = 0; n >= 0; ++n) {
        const std::string candidate = NumberedName(parent, stem, n, "");
        if (NameTaken(candidate))
            continue;
        if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno == EEXIST)
            continue;
        if (!Unsupported(errno))
            return "";
        // A plain rename may replace an empty folder: make the one it replaces ourselves.
        if (mkdir(candidate.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return "";
        }
        // A directory rename replaces only an empty folder, so if something was put into ours
        // meanwhile it fails, and rmdir below likewise leaves a filled folder alone.
        if (rename(source.c_str(), candidate.c_str()) == 0)
            return candidate;
        rmdir(candidate.c_str());
        return "";
    }
    return "";
}

std::string MakeWorkFolder(const std::string& parent) {
    std::string pattern = WithSlash(parent) + ".videoconverter-work-XXXXXX";
    // mkdtemp fills in the X's and creates the folder in one step, so the name can't be taken in
    // between.
    if (!mkdtemp(&pattern[0]))
        return "";
    return pattern + "/";
}

}  // namespace output_names
