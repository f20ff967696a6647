#include "platform/WindowMessage.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Folders.h"

namespace platform {

namespace {

constexpr uint32_t kMagic = 0x4D574356;  // "VCWM"

#pragma pack(push, 1)
struct WireMessage {
    uint32_t magic;
    int32_t message;
    int64_t first;
    int64_t second;
};
#pragma pack(pop)

bool SafeNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

uint64_t Fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The address of the socket at path. A path longer than an address holds (a runtime folder
// deep inside a working folder) is reached through its folder opened on its own:
// "/proc/self/fd/<n>/<name>" is short whatever the folder's depth. The folder stays open for
// as long as the address is in use.
class SocketAddress {
public:
    explicit SocketAddress(const std::string& path) {
        memset(&addr_, 0, sizeof addr_);
        addr_.sun_family = AF_UNIX;
        if (path.empty())
            return;
        std::string reach = path;
        if (path.size() >= sizeof addr_.sun_path) {
            const size_t slash = path.rfind('/');
            if (slash == std::string::npos || slash == 0)
                return;
            folder_ = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folder_ < 0)
                return;
            reach = "/proc/self/fd/" + std::to_string(folder_) + path.substr(slash);
            if (reach.size() >= sizeof addr_.sun_path)
                return;
        }
        memcpy(addr_.sun_path, reach.data(), reach.size());
        ok_ = true;
    }
    ~SocketAddress() {
        if (folder_ >= 0)
            close(folder_);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool Ok() const { return ok_; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
    socklen_t Size() const { return sizeof addr_; }

private:
    sockaddr_un addr_;
    int folder_ = -1;
    bool ok_ = false;
};

}  // namespace

bool RemoveStaleSocket(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    const SocketAddress addr(path);
    if (!addr.Ok())
        return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A datagram socket nobody has bound any more refuses the connection at once.
    const bool stale = connect(fd, addr.Get(), addr.Size()) != 0 && errno == ECONNREFUSED;
    close(fd);
    return stale && unlink(path.c_str()) == 0;
}

std::string MessageSocketPath(const std::string& blockName, int32_t ownerWindow) {
    std::string folder = RuntimeFolder();
    if (folder.empty())
        return "";
    const std::string owner = std::to_string(ownerWindow);
    bool readable = !blockName.empty();
    for (char c : blockName)
        if (!SafeNameChar(c))
            readable = false;
    std::string path = folder + "msg-" + blockName + "-" + owner;
    // sun_path holds 108 bytes with the terminating zero; a long or unusual block name is
    // replaced by its hash ("h-" keeps the two forms apart).
    if (!readable || path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        char hash[17];
        snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(blockName)));
        path = folder + "h-" + hash + "-" + owner;
    }
    // Still too long for an address: the folder is deep. The socket is reached through the
    // folder then (see SocketAddress), so the path stays the same for the tools.
    return path;
}

namespace {

// A datagram socket at path that only we can write to and that tells who sent each datagram
// (receiveBuffer 0 keeps the system's size). -1 when it cannot be made.
int BindOwnSocket(const std::string& path, int receiveBuffer) {
    const SocketAddress addr(path);
    if (!addr.Ok())
        return -1;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        close(fd);
        return -1;
    }
    // A socket file left by a run that crashed is in the way of bind: replace it. A socket
    // somebody still listens on is another copy's and stays; anything but a socket too.
    RemoveStaleSocket(path);
    if (bind(fd, addr.Get(), addr.Size()) != 0) {
        close(fd);
        return -1;
    }
    chmod(path.c_str(), 0600);
    return fd;
}

void CloseOwnSocket(int& fd, std::string& path) {
    if (fd >= 0)
        close(fd);
    if (!path.empty())
        unlink(path.c_str());
    fd = -1;
    path.clear();
}

// The next whole datagram a process of our own user sent, into buffer: its length, or -1 when
// nothing is waiting. Datagrams of other users and cut ones are dropped on the way.
ssize_t ReceiveOwn(int fd, void* buffer, size_t size) {
    while (true) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec iov{buffer, size};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;  // EAGAIN: nothing waiting
        }
        bool fromUs = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred cred;
                memcpy(&cred, CMSG_DATA(c), sizeof cred);
                fromUs = cred.uid == geteuid();
            }
        }
        if (fromUs && !(msg.msg_flags & MSG_TRUNC))
            return n;
    }
}

}  // namespace

MessageReceiver::~MessageReceiver() {
    Close();
}

bool MessageReceiver::Listen(const std::string& blockName, int32_t ownerWindow) {
    Close();
    std::string path = MessageSocketPath(blockName, ownerWindow);
    const int fd = BindOwnSocket(path, 0);
    if (fd < 0)
        return false;
    fd_ = fd;
    path_ = path;
    return true;
}

void MessageReceiver::Close() {
    CloseOwnSocket(fd_, path_);
}

bool MessageReceiver::Receive(WindowMessage& out) {
    if (fd_ < 0)
        return false;
    while (true) {
        WireMessage wire;
        const ssize_t n = ReceiveOwn(fd_, &wire, sizeof wire);
        if (n < 0)
            return false;
        if (n != static_cast<ssize_t>(sizeof wire) || wire.magic != kMagic)
            continue;  // not a message: drop it and look at the next one
        out.message = wire.message;
        out.first = wire.first;
        out.second = wire.second;
        return true;
    }
}

bool SendWindowMessage(const std::string& blockName, int32_t ownerWindow,
                       const WindowMessage& msg) {
    const SocketAddress addr(MessageSocketPath(blockName, ownerWindow));
    if (!addr.Ok())
        return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    WireMessage wire{kMagic, msg.message, msg.first, msg.second};
    bool sent = false;
    // A full queue (the receiver is busy) gets a few short retries, then the message is
    // dropped: a tool must never stall on its progress report.
    for (int attempt = 0; attempt < 20; ++attempt) {
        ssize_t n = sendto(fd, &wire, sizeof wire, MSG_NOSIGNAL, addr.Get(), addr.Size());
        if (n == static_cast<ssize_t>(sizeof wire)) {
            sent = true;
            break;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS)
            break;
        timespec ts{0, 2 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    close(fd);
    return sent;
}

// ---------------------------------------------------------------------------------------------
// Hand-over of a second start

namespace {

constexpr char kHandOverMagic[4] = {'V', 'C', 'H', 'O'};
constexpr size_t kHandOverMax = 64 * 1024;

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool GetU32(const std::string& in, size_t& at, uint32_t& v) {
    if (in.size() - at < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 4;
    return true;
}

std::string HandOverHeader(uint32_t count) {
    std::string d(kHandOverMagic, 4);
    PutU32(d, count);
    return d;
}

}  // namespace

std::string HandOverSocketPath(const std::string& instanceKey) {
    const std::string folder = RuntimeFolder();
    if (folder.empty())
        return "";
    char hash[17];
    snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(instanceKey)));
    return folder + "open-" + hash;
}

std::vector<std::string> HandOverSocketPaths(const std::string& instanceKey) {
    std::vector<std::string> paths;
    const std::string first = HandOverSocketPath(instanceKey);
    if (first.empty())
        return paths;
    paths.push_back(first);
    for (int n = 1; n < kHandOverCandidates; ++n)
        paths.push_back(first + "-" + std::to_string(n));
    return paths;
}

namespace {
// A socket file of this user at path (not a link, not another kind of file, not someone
// else's): the only kind a hand-over is sent to or replaced.
bool OwnSocketFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}
}  // namespace

std::vector<std::string> EncodeHandOver(const std::vector<std::string>& paths, size_t maxBytes) {
    std::vector<std::string> datagrams;
    std::string body;
    uint32_t count = 0;
    auto flush = [&] {
        datagrams.push_back(HandOverHeader(count) + body);
        body.clear();
        count = 0;
    };
    for (const std::string& p : paths) {
        const size_t need = 4 + p.size();
        if (count > 0 && 8 + body.size() + need > maxBytes)
            flush();
        PutU32(body, static_cast<uint32_t>(p.size()));
        body += p;
        ++count;
    }
    if (count > 0 || datagrams.empty())
        flush();
    return datagrams;
}

bool DecodeHandOver(const std::string& d, std::vector<std::string>& paths) {
    paths.clear();
    if (d.size() < 8 || d.compare(0, 4, kHandOverMagic, 4) != 0)
        return false;
    size_t at = 4;
    uint32_t count = 0;
    GetU32(d, at, count);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t len = 0;
        if (!GetU32(d, at, len) || d.size() - at < len)
            return false;
        out.push_back(d.substr(at, len));
        at += len;
    }
    if (at != d.size())
        return false;
    paths = std::move(out);
    return true;
}

HandOverReceiver::~HandOverReceiver() {
    Close();
}

bool HandOverReceiver::Listen(const std::string& instanceKey) {
    Close();
    passedOver_.clear();
    // The first of the names that is free or a stale socket of ours. Anything else at a name
    // (a link, a file, a folder, another user's socket) is left alone and reported: the
    // senders try the same names in the same order and send only to our own sockets.
    for (const std::string& path : HandOverSocketPaths(instanceKey)) {
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && !OwnSocketFile(path)) {
            passedOver_.push_back(path);
            continue;
        }
        // Room for a few full datagrams, so that a second start is not held up while the
        // window is busy. A live socket of ours at the name is another copy's that already
        // takes this key's hand-overs: never taken over, and no second listener beside it.
        const int fd = BindOwnSocket(path, 4 * static_cast<int>(kHandOverMax));
        if (fd < 0)
            return false;
        fd_ = fd;
        path_ = path;
        return true;
    }
    return false;
}

void HandOverReceiver::Close() {
    CloseOwnSocket(fd_, path_);
}

bool HandOverReceiver::Receive(std::vector<std::string>& paths) {
    if (fd_ < 0)
        return false;
    std::string buffer(kHandOverMax, '\0');
    while (true) {
        const ssize_t n = ReceiveOwn(fd_, buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (DecodeHandOver(buffer.substr(0, static_cast<size_t>(n)), paths))
            return true;
    }
}

HandOverResult SendHandOver(const std::string& instanceKey, const std::vector<std::string>& paths) {
    const std::vector<std::string> candidates = HandOverSocketPaths(instanceKey);
    if (candidates.empty())
        return HandOverResult::Failed;
    for (const std::string& path : candidates) {
        // Only a socket of ours: a link or anything else at a name is never followed.
        const SocketAddress addr(path);
        if (!OwnSocketFile(path) || !addr.Ok())
            continue;
        int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return HandOverResult::Failed;
        // Every datagram of the list goes to the one window that answered the connect.
        if (connect(fd, addr.Get(), addr.Size()) != 0) {
            close(fd);
            continue;  // a stale socket of an ended window: try the next name
        }
        // Blocking, with a limit: a window that is busy for a moment gets the files a little
        // later; one that hangs must not hang the second start too.
        timeval limit{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        HandOverResult result = HandOverResult::Delivered;
        for (const std::string& d : EncodeHandOver(paths, kHandOverMax - 1024)) {
            ssize_t n;
            do {
                n = send(fd, d.data(), d.size(), MSG_NOSIGNAL);
            } while (n < 0 && errno == EINTR);
            if (n == static_cast<ssize_t>(d.size()))
                continue;
            result = (n < 0 && (errno == ECONNREFUSED || errno == ENOENT))
                         ? HandOverResult::NobodyListens
                         : HandOverResult::Failed;
            break;
        }
        close(fd);
        return result;
    }
    return HandOverResult::NobodyListens;
}

}  // namespace platform
