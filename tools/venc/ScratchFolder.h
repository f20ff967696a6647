#pragma once
// A folder of venc's own for the files a run needs on its way (a first pass's log, the further
// audio tracks): named venc-<use>-<pid>-XXXXXX in $TMPDIR (else /tmp), so that the program can
// remove those of an encoder that ended (platform::RemoveToolScratch); announced to the host,
// and removed with everything in it when its owner goes away.
#include <string>

#include "Transcoder.h"

namespace venc {

class ScratchFolder {
public:
    // use: the name's middle word ("passes", "tracks"); what: for the error, the files it holds.
    ScratchFolder(IVencHost& host, std::string use, std::string what)
        : host_(host), use_(std::move(use)), what_(std::move(what)) {}
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Makes the folder; false with *error when none can be made.
    bool Create(std::string* error);
    const std::string& Path() const { return path_; }

private:
    IVencHost& host_;
    std::string use_, what_;
    std::string path_;
};

}  // namespace venc
