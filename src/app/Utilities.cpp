// File, folder, size and time helpers that need nothing but the C library. The folders that
// come from the platform layer live in AppFolders.cpp.
#include "app/Utilities.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <vector>

bool FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool FolderExists(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

bool CreateFolderPath(const std::string& path) {
    if (path.empty())
        return false;
    std::string prefix = path[0] == '/' ? "/" : "";
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty())
            continue;
        if (!prefix.empty() && prefix.back() != '/')
            prefix += '/';
        prefix += part;
        if (FolderExists(prefix))
            continue;
        if (::mkdir(prefix.c_str(), 0755) != 0 && !(errno == EEXIST && FolderExists(prefix)))
            return false;
    }
    return true;
}

std::string FolderPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string DoubleBackslashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\\')
            out += '\\';
    }
    return out;
}

// The dot that starts the extension: the last one of the file name, never one in a folder
// name (a source in "/home/a.b/clip" has no extension and the base name "clip").
static size_t ExtensionDot(const std::string& path) {
    size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = path.rfind('.');
    return (dot == std::string::npos || dot < nameStart) ? std::string::npos : dot;
}

std::string BaseName(const std::string& path) {
    size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = ExtensionDot(path);
    size_t end = dot == std::string::npos ? path.size() : dot;
    return path.substr(nameStart, end - nameStart);
}

std::string ExtensionOf(const std::string& path) {
    size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

int64_t FileSize64(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

uint32_t FileSizeBytes(const std::string& path) {
    int64_t size = FileSize64(path);
    return size < 0 ? 0u : static_cast<uint32_t>(static_cast<uint64_t>(size) & 0xFFFFFFFFu);
}

std::string FileSizeTextOf(int64_t bytes) {
    if (bytes < 0)
        bytes = 0;
    double megabytes = static_cast<double>(bytes) / 1048576.0;
    char buf[64];
    if (megabytes < 1024)
        std::snprintf(buf, sizeof buf, "%.2f MB", megabytes);
    else
        std::snprintf(buf, sizeof buf, "%.2f GB", megabytes / 1024.0);
    return buf;
}

std::string FileSizeText(const std::string& path) {
    return FileSizeTextOf(FileSize64(path));
}

static void SplitSeconds(double seconds, long long& h, long long& m, long long& s) {
    long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
    h = whole / 3600;
    m = (whole % 3600) / 60;
    s = whole % 60;
}

std::string TimeText(double seconds) {
    long long h, m, s;
    SplitSeconds(seconds, h, m, s);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", h, m, s);
    return buf;
}

std::string TrimTimeText(uint32_t milliseconds) {
    const uint32_t whole = milliseconds / 1000u, rest = milliseconds % 1000u;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", whole / 3600u, whole % 3600u / 60u,
                  whole % 60u);
    std::string text = buf;
    if (rest != 0) {
        std::snprintf(buf, sizeof buf, ".%03u", rest);
        text += buf;
    }
    return text;
}

std::string TimeDigits(double seconds) {
    long long h, m, s;
    SplitSeconds(seconds, h, m, s);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld%02lld%02lld", h, m, s);
    return buf;
}

// A name Linux can make and enter: not empty, at most NAME_MAX bytes, no NUL. Leading dots
// (hidden folders), trailing dots and blanks are all fine here. ".." is refused because it
// leaves the folder instead of naming one, which the typed path would not show.
static bool ValidFolderName(const std::string& name) {
    if (name.empty() || name.size() > NAME_MAX || name == "..")
        return false;
    return name.find('\0') == std::string::npos;
}

int CheckFolderPath(const std::string& path, bool create) {
    if (path.empty() || path[0] != '/')
        return 1;
    if (path == "/")
        return 0;
    // Every component is checked before anything is created, so that an invalid path leaves
    // no half-made folders behind.
    std::vector<std::string> parts;
    size_t pos = 1;
    while (true) {
        size_t slash = path.find('/', pos);
        std::string part =
            path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (!ValidFolderName(part))
            return 1;  // also the empty name after a trailing "/"
        parts.push_back(part);
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    if (!create)
        return 0;
    std::string prefix;
    for (const auto& part : parts) {
        prefix += "/" + part;
        if (!FolderExists(prefix))
            ::mkdir(prefix.c_str(), 0755);
        if (!FolderExists(prefix))
            return 2;
    }
    return 0;
}

std::string FolderInvalidText(const std::string& path) {
    return "The folder:\n\n" + path + "\n\nis invalid. Please reenter.";
}

std::string FolderMissingQuestion(const std::string& path) {
    return "The folder:\n\n" + path + "\n\ndoes not exist. Do you want the folder to be created?";
}

std::string FolderCannotCreateText(const std::string& path) {
    return "The folder:\n\n" + path + "\n\ncan not be created. Please double check.";
}

int ValidateFolder(const std::string& path, const std::function<void(const std::string&)>& warn,
                   const std::function<bool(const std::string&)>& ask) {
    if (CheckFolderPath(path, false) != 0) {
        warn(FolderInvalidText(path));
        return 1;
    }
    if (::access(path.c_str(), F_OK) != 0) {
        if (!ask(FolderMissingQuestion(path)))
            return -1;
        int result = CheckFolderPath(path, true);
        if (result != 0) {
            warn(result == 1 ? FolderInvalidText(path) : FolderCannotCreateText(path));
            return result;
        }
    }
    return 0;
}

std::string CutText(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // Step back over continuation bytes so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}
