#pragma once
// Gives this test process a /dev/shm of its own (a private mount namespace with a small tmpfs),
// so that a test of the shared blocks' clean-up sees and removes only the blocks it made itself.
// Root only; each test runs in a process of its own, so the mount ends with the test.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

inline bool PrivateShm(std::string* why) {
    if (geteuid() != 0) {
        *why = "not root: cannot mount a private /dev/shm";
        return false;
    }
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=1777") != 0) {
        *why = std::string("private /dev/shm: ") + std::strerror(errno);
        return false;
    }
    return true;
}
