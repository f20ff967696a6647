#pragma once
// The cross-process window message: a tool sends {message, first, second} to the window
// named by the shared block's owner field. The receiving side is a Unix datagram socket in
// the private runtime folder, named from the block name and the owner id; the receiver checks
// the sender's user id (SCM_CREDENTIALS) and drops messages of other users.
#include <cstdint>
#include <string>

namespace platform {

struct WindowMessage {
    int32_t message = 0;
    int64_t first = 0;   // wParam
    int64_t second = 0;  // lParam
};

// Path of the socket for a block name and an owner id (inside RuntimeFolder()).
std::string MessageSocketPath(const std::string& blockName, int32_t ownerWindow);

// Removes the socket at path when nobody listens on it any more (its copy has ended); true when
// it was removed. A live socket, or anything that is not a socket, stays.
bool RemoveStaleSocket(const std::string& path);

class MessageReceiver {
public:
    MessageReceiver() = default;
    ~MessageReceiver();
    MessageReceiver(const MessageReceiver&) = delete;
    MessageReceiver& operator=(const MessageReceiver&) = delete;

    // Binds the socket (replacing a stale one, never one another copy listens on). False on
    // failure.
    bool Listen(const std::string& blockName, int32_t ownerWindow);
    void Close();
    // Non-blocking socket descriptor for an event loop (QSocketNotifier, poll); -1 when closed.
    int Fd() const { return fd_; }
    // Takes one waiting message; false when none is waiting. Messages of other users are
    // discarded silently.
    bool Receive(WindowMessage& out);

private:
    int fd_ = -1;
    std::string path_;
};

// Sends one message; false when nobody listens. Never blocks for long.
bool SendWindowMessage(const std::string& blockName, int32_t ownerWindow,
                       const WindowMessage& msg);

}  // namespace platform
