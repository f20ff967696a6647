// The utilities that stand on the platform layer's folders and file systems.
#include "app/Utilities.h"
#include "platform/DiskSpace.h"
#include "platform/Folders.h"

std::string ProgramFolder() {
    return platform::ProgramFolder();
}
std::string TempFolder() {
    return platform::RuntimeFolder();
}
std::string WindowsFolder() {
    return platform::WindowsFolder();
}
std::string SystemFolder() {
    return platform::SystemFolder();
}

bool DeleteFolderTree(const std::string& path) {
    std::string folder = path;
    // Stopping at one character keeps the root recognizable: "///" shrinks to "/" and is refused
    // below, while "/tmp/a//" becomes "/tmp/a".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // An empty path or the root returns false before anything is removed.
    if (folder.empty() || folder == "/")
        return false;
    return platform::RemoveTree(folder);
}

long long FreeMegabytes(const std::string& path) {
    return platform::FreeMegabytes(path);
}
