#include "disc/ScratchFolder.h"

#include <dirent.h>
#include <cstdlib>

#include "platform/Folders.h"

CScratchFolder::CScratchFolder(const std::string& parent, const std::string& prefix) {
    std::string tmpl = parent;
    if (!tmpl.empty() && tmpl.back() != '/')
        tmpl += "/";
    tmpl += prefix + "XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()))
        path_ = buf.data();
}

CScratchFolder::~CScratchFolder() {
    if (!path_.empty())
        platform::RemoveTree(path_);
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d)
        return names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    return names;
}
