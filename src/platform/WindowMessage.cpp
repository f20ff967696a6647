#include "platform/WindowMessage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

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
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
}

uint64_t Fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

}  // namespace

bool RemoveStaleSocket(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A datagram socket nobody has bound any more refuses the connection at once.
    const bool stale = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
                       errno == ECONNREFUSED;
    close(fd);
    return stale && unlink(path.c_str()) == 0;
}

std::string MessageSocketPath(const std::string& blockName, int32_t ownerWindow) {
    std::string folder = RuntimeFolder();
    if (folder.empty()) return "";
    const std::string owner = std::to_string(ownerWindow);
    bool readable = !blockName.empty();
    for (char c : blockName)
        if (!SafeNameChar(c)) readable = false;
    std::string path = folder + "msg-" + blockName + "-" + owner;
    // sun_path holds 108 bytes with the terminating zero; a long or unusual block name is
    // replaced by its hash ("h-" keeps the two forms apart).
    if (!readable || path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        char hash[17];
        snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(blockName)));
        path = folder + "h-" + hash + "-" + owner;
    }
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return "";
    return path;
}

MessageReceiver::~MessageReceiver() { Close(); }

bool MessageReceiver::Listen(const std::string& blockName, int32_t ownerWindow) {
    Close();
    std::string path = MessageSocketPath(blockName, ownerWindow);
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        close(fd);
        return false;
    }
    // A socket file left by a run that crashed is in the way of bind: replace it. A socket
    // somebody still listens on is another copy's and stays; anything but a socket too.
    RemoveStaleSocket(path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return false;
    }
    chmod(path.c_str(), 0600);
    fd_ = fd;
    path_ = path;
    return true;
}

void MessageReceiver::Close() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
    fd_ = -1;
    path_.clear();
}

bool MessageReceiver::Receive(WindowMessage& out) {
    if (fd_ < 0) return false;
    while (true) {
        WireMessage wire;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec iov{&wire, sizeof wire};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd_, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;  // EAGAIN: nothing waiting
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
        if (!fromUs || (msg.msg_flags & MSG_TRUNC) || n != static_cast<ssize_t>(sizeof wire) ||
            wire.magic != kMagic)
            continue;  // not ours or not a message: drop it and look at the next one
        out.message = wire.message;
        out.first = wire.first;
        out.second = wire.second;
        return true;
    }
}

bool SendWindowMessage(const std::string& blockName, int32_t ownerWindow,
                       const WindowMessage& msg) {
    sockaddr_un addr;
    if (!FillAddress(MessageSocketPath(blockName, ownerWindow), addr)) return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    WireMessage wire{kMagic, msg.message, msg.first, msg.second};
    bool sent = false;
    // A full queue (the receiver is busy) gets a few short retries, then the message is
    // dropped: a tool must never stall on its progress report.
    for (int attempt = 0; attempt < 20; ++attempt) {
        ssize_t n = sendto(fd, &wire, sizeof wire, MSG_NOSIGNAL,
                           reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (n == static_cast<ssize_t>(sizeof wire)) {
            sent = true;
            break;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) break;
        timespec ts{0, 2 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    close(fd);
    return sent;
}

}  // namespace platform
