#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

std::mutex g_overrideMutex;
constexpr const char kFreshFolderPrefix[] = "videoconverter-fresh-";
std::string g_programFolderOverride;

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s.push_back('/');
    return s;
}

std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? std::string(v) : std::string();
}

// A folder only this user can reach: a real folder (not a symbolic link) owned by us, made
// 0700 when missing. An existing one that anybody else could have written into (another
// user's, a link, one open for writing to others) is not used at all: closing it now would
// not take back what may have been left in it. One of ours that others could only read is
// closed to them (chmod 0700) and used: nobody but us can have put anything in it.
bool UsablePrivateFolder(const std::string& path) {
    if (path.empty())
        return false;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
        return false;
    // also gives back what the umask took of a folder just made
    return (st.st_mode & 07777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

std::string g_freshFolder;
pid_t g_freshOwner = 0;

// The fresh folder goes when its process ends normally (the window after Exit or a stop
// signal, the command line at its end); after a kill, the next start removes it.
void RemoveFreshFolder() {
    if (!g_freshFolder.empty() && getpid() == g_freshOwner)
        RemoveTree(g_freshFolder);
}

// A fresh private folder under $TMPDIR (or /tmp) when the usual one cannot be used. Its name
// is chosen by mkdtemp, so a name someone else took only makes it pick another. The file
// "owner" holds our process id so that a later start can tell whether it is left over.
std::string FreshPrivateFolder() {
    std::string tmp = Env("TMPDIR");
    if (tmp.empty() || !IsFolder(tmp))
        tmp = "/tmp";
    std::string pattern = WithSlash(tmp) + FreshFolderPrefix() + "XXXXXX";
    if (!mkdtemp(&pattern[0]))
        return "";
    WriteFileNoFollow(pattern + "/owner", std::to_string(getpid()) + "\n");
    if (g_freshFolder.empty())
        atexit(RemoveFreshFolder);
    g_freshFolder = pattern;
    g_freshOwner = getpid();
    return pattern;
}

std::string Parent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : p.substr(0, slash);
}

bool RemoveAt(int dirfd, const char* name) {
    struct stat st;
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(dirfd, name, 0) == 0 || errno == ENOENT;

    // O_NOFOLLOW: if the entry was swapped for a link since the stat, opening fails
    // instead of descending into the link's target.
    int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        if (!RemoveAt(fd, e->d_name))
            ok = false;
    }
    closedir(dir);
    if (unlinkat(dirfd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        ok = false;
    return ok;
}

}  // namespace

std::string ComponentName(const std::string& name, size_t maxBytes) {
    std::string out = name;
    for (char& c : out)
        if (c == '/' || c == '\0')
            c = '_';
    if (out.size() <= maxBytes || maxBytes < 24)
        return out.substr(0, maxBytes);
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hash[18];
    snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(h));
    return out.substr(0, maxBytes - 17) + hash;
}

std::string FreshFolderPrefix() {
    return kFreshFolderPrefix + std::to_string(geteuid()) + "-";
}

std::string ProgramFolder() {
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (!g_programFolderOverride.empty())
            return g_programFolderOverride;
    }
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

void SetProgramFolderOverride(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_programFolderOverride = folder.empty() ? std::string() : WithSlash(folder);
}

static std::string UsualRuntimeFolder() {
    std::string dir = Env("VC_RUNTIME_DIR");
    if (dir.empty()) {
        std::string xdg = Env("XDG_RUNTIME_DIR");
        if (!xdg.empty() && IsFolder(xdg)) {
            dir = WithSlash(xdg) + "videoconverter";
        } else {
            std::string tmp = Env("TMPDIR");
            if (tmp.empty())
                tmp = "/tmp";
            dir = WithSlash(tmp) + "videoconverter-" + std::to_string(geteuid());
        }
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string RuntimeFolder() {
    std::string dir = UsualRuntimeFolder();
    if (UsablePrivateFolder(dir))
        return WithSlash(dir);
    // The usual folder is taken. The fresh one is handed on through VC_RUNTIME_DIR, so that
    // this process keeps using it and the tools it starts find its socket there.
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    dir = UsualRuntimeFolder();
    if (UsablePrivateFolder(dir))
        return WithSlash(dir);
    dir = FreshPrivateFolder();
    if (dir.empty() || setenv("VC_RUNTIME_DIR", dir.c_str(), 1) != 0)
        return "";
    return WithSlash(dir);
}

std::string SystemFolder() {
    std::string r = RuntimeFolder();
    if (r.size() > 1)
        r.pop_back();
    return r;
}

std::string WindowsFolder() {
    std::string p = ProgramFolder();
    if (p.size() > 1)
        p.pop_back();
    return p;
}

std::string ConfigFolder(const std::string& product) {
    std::string base = Env("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/')
        base = HomeFolder() + ".config";
    std::string name = product;
    for (char& c : name)
        if (c == '/')
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = "videoconverter";
    return WithSlash(base) + name + "/";
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (home.empty()) {
        if (struct passwd* pw = getpwuid(geteuid()))
            home = pw->pw_dir ? pw->pw_dir : "";
    }
    if (home.empty())
        home = "/";
    return WithSlash(home);
}

std::string VideosFolder() {
    // XDG user folders: XDG_VIDEOS_DIR="$HOME/Videos" in user-dirs.dirs
    std::string home = HomeFolder();
    std::string base = Env("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/')
        base = home + ".config";
    std::string text;
    if (FILE* f = fopen((WithSlash(base) + "user-dirs.dirs").c_str(), "re")) {
        char line[4096];
        while (fgets(line, sizeof line, f)) {
            std::string l(line);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                l.pop_back();
            size_t b = l.find_first_not_of(" \t");
            if (b == std::string::npos || l.compare(b, 15, "XDG_VIDEOS_DIR=") != 0)
                continue;
            std::string v = l.substr(b + 15);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            if (v.compare(0, 6, "$HOME/") == 0) {
                v = home + v.substr(6);
            } else if (v == "$HOME") {
                v = home;
            }
            if (!v.empty() && v[0] == '/')
                text = v;
        }
        fclose(f);
    }
    if (text.empty())
        text = home + "Videos";
    return WithSlash(text);
}

std::string FindFileNoCase(const std::string& folder, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return "";
    std::string dirPath = WithSlash(folder);
    struct stat st;
    if (lstat((dirPath + name).c_str(), &st) == 0)
        return dirPath + name;
    DIR* dir = opendir(dirPath.c_str());
    if (!dir)
        return "";
    std::string found;
    while (struct dirent* e = readdir(dir)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = dirPath + e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    out.clear();
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

bool WriteFileNoFollow(const std::string& path, const std::string& bytes, int mode) {
    // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; anything but a
    // regular file is refused after it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                  static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        return false;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0)
        ok = false;
    return ok;
}

bool RemoveTree(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty() || p == "/")
        return false;
    std::string parent = Parent(p);
    std::string name = p.substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    int dirfd =
        parent.empty() ? AT_FDCWD : open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd == -1)
        return false;
    // A symbolic link given as the tree itself is removed as a link; its target stays.
    bool ok = RemoveAt(dirfd, name.c_str());
    if (dirfd != AT_FDCWD)
        close(dirfd);
    struct stat st;
    return ok && lstat(p.c_str(), &st) != 0;
}

bool MakeFolder(const std::string& path) {
    if (path.empty())
        return false;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    return IsFolder(path);
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool IsWritableFolder(const std::string& path) {
    return IsFolder(path) && access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace platform
