#include "platform/DiskSpace.h"

#include <sys/statvfs.h>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/Folders.h"

namespace platform {

namespace {

// mountinfo escapes blank, tab, newline and backslash in paths as \ooo.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

bool HasOption(const std::string& options, const std::string& name) {
    std::stringstream ss(options);
    std::string item;
    while (std::getline(ss, item, ','))
        if (item == name)
            return true;
    return false;
}

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s.push_back('/');
    return s;
}

std::string ReadMountInfo() {
    std::ifstream f("/proc/self/mountinfo");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// True when mount point mp holds path (both absolute, mp without a trailing "/" but "/").
bool Holds(const std::string& mp, const std::string& path) {
    if (mp == "/")
        return true;
    return path.compare(0, mp.size(), mp) == 0 &&
           (path.size() == mp.size() || path[mp.size()] == '/');
}

}  // namespace

long long FreeMegabytes(const std::string& path) {
    struct statvfs vfs;
    if (path.empty() || statvfs(path.c_str(), &vfs) != 0)
        return -1;
    unsigned long long bytes = static_cast<unsigned long long>(vfs.f_bavail) *
                               static_cast<unsigned long long>(vfs.f_frsize);
    return static_cast<long long>(bytes / (1024ull * 1024ull));
}

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
    std::vector<MountEntry> out;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream ss(line);
        std::vector<std::string> f;
        std::string w;
        while (ss >> w)
            f.push_back(w);
        // id parent major:minor root mount-point options [optional...] - type source super
        size_t dash = 0;
        for (size_t i = 6; i < f.size(); ++i) {
            if (f[i] == "-") {
                dash = i;
                break;
            }
        }
        if (dash == 0 || dash + 2 >= f.size())
            continue;
        MountEntry m;
        m.devId = f[2];
        m.root = Unescape(f[3]);
        m.path = Unescape(f[4]);
        m.options = f[5];
        m.type = f[dash + 1];
        m.source = Unescape(f[dash + 2]);
        if (dash + 3 < f.size())
            m.superOptions = f[dash + 3];
        out.push_back(std::move(m));
    }
    return out;
}

bool IsFixedFileSystem(const MountEntry& m) {
    // Disk-backed types only: naming what is wanted keeps new pseudo or network file
    // systems out without a list to maintain. overlay counts: its writable layer lives on a
    // disk, and in a container it is the root file system the user works in.
    static const std::set<std::string> kDiskTypes = {
        "ext2",   "ext3",  "ext4",    "xfs",     "btrfs", "f2fs",    "jfs", "reiserfs",
        "vfat",   "msdos", "exfat",   "ntfs",    "ntfs3", "fuseblk", "zfs", "bcachefs",
        "nilfs2", "hfs",   "hfsplus", "overlay", "ufs",   "minix"};
    if (!kDiskTypes.count(m.type))
        return false;
    if (HasOption(m.options, "ro") || HasOption(m.superOptions, "ro"))
        return false;
    return true;
}

std::vector<MountPoint> FixedFromMountInfo(const std::string& text,
                                           const std::function<bool(const std::string&)>& keep) {
    std::vector<MountEntry> all = ParseMountInfo(text);
    std::vector<MountPoint> out;
    for (size_t i = 0; i < all.size(); ++i) {
        const MountEntry& m = all[i];
        // a later mount at the same point (or above it) hides this one
        bool hidden = false;
        for (size_t j = i + 1; j < all.size(); ++j)
            if (all[j].path == m.path)
                hidden = true;
        if (hidden || !IsFixedFileSystem(m))
            continue;
        if (keep && !keep(m.path))
            continue;
        bool sameFs = false;
        for (const MountPoint& p : out)
            if (p.devId == m.devId)
                sameFs = true;
        if (sameFs)
            continue;
        out.push_back({WithSlash(m.path), m.source, m.type, m.devId});
    }
    return out;
}

std::vector<MountPoint> FixedFileSystems() {
    // Single files bind-mounted into place (a container's /etc/hosts) are no place for
    // output, and neither is a mount point we cannot write to.
    return FixedFromMountInfo(ReadMountInfo(), [](const std::string& p) { return IsFolder(p); });
}

std::string MountPointOf(const std::string& path) {
    if (path.empty())
        return "";
    // The nearest existing folder of the path stands for it (an output folder may not
    // exist yet).
    std::string p = path;
    char resolved[PATH_MAX];
    while (true) {
        if (realpath(p.c_str(), resolved))
            break;
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        size_t slash = p.rfind('/');
        if (slash == std::string::npos) {
            p = ".";
        } else {
            p = slash == 0 ? "/" : p.substr(0, slash);
        }
        if (p == "/" || p == ".") {
            if (!realpath(p.c_str(), resolved))
                return "";
            break;
        }
    }
    const std::string real = resolved;
    std::string best;
    for (const MountEntry& m : ParseMountInfo(ReadMountInfo())) {
        if (Holds(m.path, real) && m.path.size() >= best.size())
            best = m.path;
    }
    if (best.empty())
        best = "/";
    return WithSlash(best);
}

}  // namespace platform
