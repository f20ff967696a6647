#include "platform/WindowMessage.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "TempDir.h"

using namespace platform;

namespace {

bool ReceiveWithin(MessageReceiver& r, WindowMessage& out, int ms) {
    pollfd p{r.Fd(), POLLIN, 0};
    poll(&p, 1, ms);
    return r.Receive(out);
}

}  // namespace

TEST(WindowMessage, AMessageFromAnotherProcessArrives) {
    TempDir dir;
    MessageReceiver receiver;
    ASSERT_TRUE(receiver.Listen("Video_Converter", 4242));
    WindowMessage msg;
    EXPECT_FALSE(receiver.Receive(msg)) << "nothing waiting yet";

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool ok = SendWindowMessage("Video_Converter", 4242, {1824, 3, 10000}) &&
                  SendWindowMessage("Video_Converter", 4242, {1824, -1, -5000000000LL});
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_TRUE(ReceiveWithin(receiver, msg, 2000));
    EXPECT_EQ(msg.message, 1824);
    EXPECT_EQ(msg.first, 3);
    EXPECT_EQ(msg.second, 10000);
    ASSERT_TRUE(ReceiveWithin(receiver, msg, 2000));
    EXPECT_EQ(msg.first, -1);
    EXPECT_EQ(msg.second, -5000000000LL);
    EXPECT_FALSE(receiver.Receive(msg));

    // another owner id is another channel
    EXPECT_FALSE(SendWindowMessage("Video_Converter", 4243, {1824, 0, 1}));
}

TEST(WindowMessage, ForeignDatagramsAreDropped) {
    TempDir dir;
    MessageReceiver receiver;
    ASSERT_TRUE(receiver.Listen("B", 1));
    // a datagram of the wrong shape sent to the socket must not come out as a message
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = MessageSocketPath("B", 1);
    memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(sendto(fd, "garbage", 7, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 7);
    close(fd);
    ASSERT_TRUE(SendWindowMessage("B", 1, {7, 8, 9}));
    WindowMessage msg;
    ASSERT_TRUE(ReceiveWithin(receiver, msg, 2000));
    EXPECT_EQ(msg.message, 7) << "the garbage datagram was skipped";
    EXPECT_FALSE(receiver.Receive(msg));
}

TEST(WindowMessage, AStaleSocketFileIsReplaced) {
    TempDir dir;
    const std::string path = MessageSocketPath("Video_Converter", 77);
    ASSERT_FALSE(path.empty());
    // a crashed run leaves its bound socket file behind
    int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(stale);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);

    MessageReceiver receiver;
    ASSERT_TRUE(receiver.Listen("Video_Converter", 77));
    ASSERT_TRUE(SendWindowMessage("Video_Converter", 77, {1824, 0, 5}));
    WindowMessage msg;
    ASSERT_TRUE(ReceiveWithin(receiver, msg, 2000));
    EXPECT_EQ(msg.second, 5);

    receiver.Close();
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "a clean close removes the socket file";
    EXPECT_FALSE(SendWindowMessage("Video_Converter", 77, {1824, 0, 5})) << "nobody listens";
}

TEST(WindowMessage, SocketPathsStayWithinTheAddressLimit) {
    TempDir dir;
    const std::string names[] = {std::string(300, 'x'), "name with blanks/and slashes",
                                 "\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE"};
    for (const std::string& name : names) {
        std::string path = MessageSocketPath(name, 2147483647);
        ASSERT_FALSE(path.empty());
        EXPECT_LT(path.size(), sizeof(sockaddr_un{}.sun_path));
        EXPECT_EQ(path.compare(0, dir.Runtime().size(), dir.Runtime()), 0) << path;
        EXPECT_EQ(path.find('/', dir.Runtime().size() + 1), std::string::npos) << path;
        MessageReceiver receiver;
        ASSERT_TRUE(receiver.Listen(name, 2147483647));
        ASSERT_TRUE(SendWindowMessage(name, 2147483647, {1, 2, 3}));
        WindowMessage msg;
        EXPECT_TRUE(ReceiveWithin(receiver, msg, 2000));
    }
    EXPECT_NE(MessageSocketPath(std::string(300, 'x'), 1),
              MessageSocketPath(std::string(300, 'y'), 1));
}
