/*
 * Wraps streams, lstat, the platform folder listing and system() into one-call helpers that keep
 * no state between calls. Apart from Shell's -1, they report trouble only through an empty or
 * false result, or not at all.
 */
#include "TestFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Folders.h"

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string CopyFile(const std::string& from, const std::string& to) {
    std::ofstream(to, std::ios::binary) << ReadWholeFile(from);
    return to;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    return platform::FolderNames(folder);
}

int Shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    // Inside single quotes the shell has no escape, so each quote closes the string, adds \' and
    // reopens it: it's becomes 'it'\''s'.
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
