/*
 * Ties a uniquely named folder's lifetime to an object's.
 */
#include "disc/ScratchFolder.h"

#include <cstdlib>

#include "platform/Folders.h"

CScratchFolder::CScratchFolder(const std::string& parent, const std::string& prefix) {
    std::string tmpl = parent;
    if (!tmpl.empty() && tmpl.back() != '/')
        tmpl += "/";
    tmpl += prefix + "XXXXXX";
    // mkdtemp rewrites the X's in place, so it needs a writable buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()))
        path_ = buf.data();
}

CScratchFolder::~CScratchFolder() {
    // Empty when mkdtemp failed: nothing to remove.
    if (!path_.empty())
        platform::RemoveTree(path_);
}
