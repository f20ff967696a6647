#pragma once
// Keeps the machine awake while a batch runs: logind's inhibitor lock ("sleep:idle", mode
// "block") taken over the system bus (DBUS_SYSTEM_BUS_ADDRESS where it is set). The lock is
// the descriptor logind hands back; it holds until the descriptor is closed, by Release(), the
// destructor or the end of the process, so a crash never leaves the machine sleepless. Where
// there is no bus or no logind (a container, another init) nothing is held and nothing is said:
// a batch runs as it would otherwise.
#include <string>

namespace platform {

class SleepInhibitor {
public:
    SleepInhibitor() = default;
    ~SleepInhibitor() { Release(); }
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Takes the lock unless it is held already; who and why are what the desktop lists
    // (systemd-inhibit --list). Waits at most about two seconds for an answer. True when the
    // lock is held after the call.
    bool Hold(const std::string& who, const std::string& why);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
