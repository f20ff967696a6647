#include "engine/EncoderLink.h"

#include <cstring>

bool CEncoderLink::Open(const std::string& mappingName, size_t size) {
    if (opened_)
        Close();
    // Another copy of the program may hold a block of this name (another desktop session,
    // another runtime folder): this copy then takes a name of its own instead of sharing it.
    const bool ok = memory_.CreateUnique(mappingName, size ? size : kSharedBlockSize);
    mappingName_ = ok ? memory_.Name() : mappingName;
    opened_ = true;
    return ok;
}

void CEncoderLink::Close() {
    memory_.Close();
    mappingName_.clear();
    opened_ = false;
}

namespace {

// The preparations write every field of the layout: a block opened smaller than the layout
// (or not opened at all) is left alone rather than written past its end.
SharedBlockLayout* WholeBlock(const platform::SharedMemory& memory) {
    if (!memory.View() || memory.Size() < kSharedBlockSize)
        return nullptr;
    return static_cast<SharedBlockLayout*>(memory.View());
}

}  // namespace

void CEncoderLink::PrepareTestRun(int32_t ownerWindow) {
    SharedBlockLayout* b = WholeBlock(memory_);
    if (!b)
        return;
    memset(static_cast<void*>(b), 0, kSharedBlockSize);
    b->ownerWindow = ownerWindow;
    StoreShared(b->status, kStatusFailure);
}

void CEncoderLink::PrepareConversionRun(int32_t ownerWindow, int32_t cpuUsage, int32_t spanLength) {
    SharedBlockLayout* b = WholeBlock(memory_);
    if (!b)
        return;
    memset(static_cast<void*>(b), 0, kSharedBlockSize);
    b->ownerWindow = ownerWindow;
    b->conversionRun = 1;
    StoreShared(b->abortRequest, 0);
    StoreShared(b->status, kStatusFailure);
    b->cpuUsage = cpuUsage;
    b->spanLength = spanLength;
}
