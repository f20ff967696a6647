#pragma once
// What the fuzz targets share: a private scratch folder for the readers that take a path, and
// a check that aborts (so that libFuzzer keeps the input) when a stated property fails.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// A file of this process only, in memory (memfd), named by its /proc path so that the readers
// that take a path can open it; rewritten for every input without touching a disk.
inline int ScratchFd() {
    static const int fd = [] {
        const int f = memfd_create("vc-fuzz-input", MFD_CLOEXEC);
        if (f < 0)
            std::abort();
        return f;
    }();
    return fd;
}

inline const std::string& ScratchFile() {
    static const std::string path = "/proc/self/fd/" + std::to_string(ScratchFd());
    return path;
}

inline void WriteScratch(const uint8_t* data, size_t size) {
    const int fd = ScratchFd();
    if (ftruncate(fd, 0) != 0)
        std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            std::abort();
        done += static_cast<size_t>(n);
    }
}

#define FUZZ_CHECK(cond)                                                                     \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

}  // namespace fuzz
