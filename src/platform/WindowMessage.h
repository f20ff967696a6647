#pragma once
// The cross-process window message: a tool sends {message, first, second} to the window
// named by the shared block's owner field. The receiving side is a Unix datagram socket in
// the private runtime folder, named from the block name and the owner id; the receiver checks
// the sender's user id (SCM_CREDENTIALS) and drops messages of other users.
#include <cstdint>
#include <string>
#include <vector>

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
bool SendWindowMessage(const std::string& blockName, int32_t ownerWindow, const WindowMessage& msg);

// --- Hand-over of a second start ---------------------------------------------------------------
// A second start of the window gives its files to the running window instead of opening one
// of its own. The running window listens on a datagram socket in the private runtime folder
// named from the instance key (product name and program folder, so a copy installed in
// another folder never receives them); the socket checks the sender's user id like the
// window message does. One datagram holds a list of byte-exact paths, each prefixed with its
// length, so any byte (newlines, non-UTF-8 names) passes unchanged; an empty list only asks
// the window to come to the front.

std::string HandOverSocketPath(const std::string& instanceKey);
// The names the running window may listen under, in the order it tries them: the path above,
// then the same with "-1", "-2", ... A name taken by anything but a socket of ours (a link, a
// file, another user's socket) is passed over by the window and never sent to.
constexpr int kHandOverCandidates = 8;
std::vector<std::string> HandOverSocketPaths(const std::string& instanceKey);

// The datagrams that carry paths (a long list is split; every datagram stays below
// maxBytes). Always at least one datagram.
std::vector<std::string> EncodeHandOver(const std::vector<std::string>& paths,
                                        size_t maxBytes = 60 * 1024);
// False for anything that is not exactly one well-formed datagram of ours.
bool DecodeHandOver(const std::string& datagram, std::vector<std::string>& paths);

class HandOverReceiver {
public:
    HandOverReceiver() = default;
    ~HandOverReceiver();
    HandOverReceiver(const HandOverReceiver&) = delete;
    HandOverReceiver& operator=(const HandOverReceiver&) = delete;
    // Binds the socket at the first of HandOverSocketPaths that is free or a stale socket of
    // ours (never one another copy listens on). False when none is.
    bool Listen(const std::string& instanceKey);
    void Close();
    int Fd() const { return fd_; }
    // Where it listens ("" when not), and the names it passed over because something that is
    // not our socket was there (the caller reports them).
    const std::string& Path() const { return path_; }
    const std::vector<std::string>& PassedOver() const { return passedOver_; }
    // Takes one waiting hand-over; false when none is waiting. Datagrams of other users and
    // malformed ones are dropped.
    bool Receive(std::vector<std::string>& paths);

private:
    int fd_ = -1;
    std::string path_;
    std::vector<std::string> passedOver_;
};

enum class HandOverResult { Delivered, NobodyListens, Failed };
// Sends the paths (in as many datagrams as they need) to the first of HandOverSocketPaths that
// is a socket of ours somebody listens on. Waits at most about two seconds for room in a full
// queue.
HandOverResult SendHandOver(const std::string& instanceKey, const std::vector<std::string>& paths);

}  // namespace platform
