#pragma once
// Owner of the shared block that the program and its tools exchange data through.
#include <string>

#include "platform/SharedMemory.h"
#include "protocol/SharedBlock.h"

class CEncoderLink {
public:
    CEncoderLink() = default;
    ~CEncoderLink() { Close(); }
    CEncoderLink(const CEncoderLink&) = delete;
    CEncoderLink& operator=(const CEncoderLink&) = delete;

    // Creates the named block of the given size (0 means 1912), or, when another running copy
    // holds that name, a block under a name of its own (MappingName() tells which). Sets opened
    // whether or not it succeeded.
    bool Open(const std::string& mappingName, size_t size = 0);
    void Close();
    void* View() const { return memory_.View(); }
    SharedBlockLayout* Block() const { return static_cast<SharedBlockLayout*>(memory_.View()); }
    bool Opened() const { return opened_; }
    const std::string& MappingName() const { return mappingName_; }

    // Run preparations.
    void PrepareTestRun(int32_t ownerWindow);
    void PrepareConversionRun(int32_t ownerWindow, int32_t cpuUsage, int32_t spanLength);

private:
    platform::SharedMemory memory_;
    std::string mappingName_;
    bool opened_ = false;
};
