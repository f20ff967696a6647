#pragma once
// A bus of the test's own (dbus-daemon in a folder of the test) with a stand-in for logind's
// Inhibit call on it, and DBUS_SYSTEM_BUS_ADDRESS pointed at that bus while the object lives,
// so the code under test asks it instead of the machine's logind. Each lock handed out is the
// write end of a pipe; the stand-in keeps the read end and tells whether anyone still holds
// the lock (as logind does: the lock ends when the last copy of the descriptor is closed).
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

class FakeLogind {
public:
    struct Call {
        std::string what, who, why, mode;
        int lockReadEnd = -1;
    };

    // folder: an existing folder of the test for the bus's socket and configuration.
    explicit FakeLogind(const std::string& folder);
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // False when dbus-daemon is missing or did not start (Error() says why).
    bool Running() const { return running_; }
    const std::string& Error() const { return error_; }

    std::vector<Call> Calls();
    // Whether lock i (from 0) is still held by someone: its pipe has not reached end of file.
    // Waits up to waitMs for it to end when it is held.
    bool LockHeld(size_t i, int waitMs = 0);

private:
    void Serve();

    std::string address_;
    std::string oldAddress_;
    bool hadAddress_ = false;
    pid_t daemon_ = -1;
    bool running_ = false;
    std::string error_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Call> calls_;
};
