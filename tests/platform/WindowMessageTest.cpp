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

// Waits up to ms for the descriptor to become readable, then makes exactly one Receive attempt.
// The result of poll is not needed: after a timeout the queue is empty and Receive itself returns
// false.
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
    // Receive has to return at once on an empty queue; if it blocked here the test would hang,
    // since no sender exists yet.
    EXPECT_FALSE(receiver.Receive(msg)) << "nothing waiting yet";

    // The fork comes after Listen, so the child cannot send before the socket exists.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The second message carries negative values, and -5000000000 lies below the 32-bit
        // minimum of -2147483648, so a field narrowed anywhere on the way would arrive changed.
        bool ok = SendWindowMessage("Video_Converter", 4242, {1824, 3, 10000}) &&
                  SendWindowMessage("Video_Converter", 4242, {1824, -1, -5000000000LL});
        // _exit ends the child without running destructors on its copies of dir and receiver, and
        // without flushing stdio buffers inherited from the parent a second time.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // Reading starts after the child has ended, so both datagrams are already queued in the
    // kernel, in the order they were sent.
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
    // Zeroing the whole address supplies the terminating nul, since the memcpy below copies the
    // path without one.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = MessageSocketPath("B", 1);
    memcpy(addr.sun_path, path.c_str(), path.size());
    // Seven accepted bytes mean the garbage is queued ahead of the valid message sent next.
    ASSERT_EQ(sendto(fd, "garbage", 7, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 7);
    close(fd);
    ASSERT_TRUE(SendWindowMessage("B", 1, {7, 8, 9}));
    WindowMessage msg;
    // ReceiveWithin calls Receive once, so that one call has to step over the bad datagram and go
    // on to the next instead of returning false at it.
    ASSERT_TRUE(ReceiveWithin(receiver, msg, 2000));
    EXPECT_EQ(msg.message, 7) << "the garbage datagram was skipped";
    EXPECT_FALSE(receiver.Receive(msg));
}

TEST(WindowMessage, AStaleSocketFileIsReplaced) {
    TempDir dir;
    // The bind below succeeds with no mkdir in this test, so asking for the path also has to leave
    // its folder in place.
    const std::string path = MessageSocketPath("Video_Converter", 77);
    ASSERT_FALSE(path.empty());
    // a crashed run leaves its bound socket file behind
    int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing a bound Unix socket does not remove its file, and a later bind to the same path
    // fails with "address in use" until the file is unlinked. Listen therefore has to clear it
    // first.
    close(stale);
    // Confirms the leftover is really there; without it the test would pass on an ordinary first
    // start.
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
    // The names cover excess length, characters that are awkward in a file name, and multi-byte
    // UTF-8. The id 2147483647 adds the longest positive 32-bit number, ten digits.
    const std::string names[] = {std::string(300, 'x'), "name with blanks/and slashes",
                                 "\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE"};
    for (const std::string& name : names) {
        std::string path = MessageSocketPath(name, 2147483647);
        ASSERT_FALSE(path.empty());
        // Strictly less than the field size, so a terminating nul still fits after the path.
        EXPECT_LT(path.size(), sizeof(sockaddr_un{}.sun_path));
        EXPECT_EQ(path.compare(0, dir.Runtime().size(), dir.Runtime()), 0) << path;
        // The search starts just past the separator that follows Runtime(), so a slash taken over
        // from the name would be found. The name has to end up as a single path component.
        EXPECT_EQ(path.find('/', dir.Runtime().size() + 1), std::string::npos) << path;
        MessageReceiver receiver;
        ASSERT_TRUE(receiver.Listen(name, 2147483647));
        ASSERT_TRUE(SendWindowMessage(name, 2147483647, {1, 2, 3}));
        WindowMessage msg;
        EXPECT_TRUE(ReceiveWithin(receiver, msg, 2000));
    }
    // Both names are longer than an address can hold, so whatever shortens them must keep
    // something that tells them apart.
    EXPECT_NE(MessageSocketPath(std::string(300, 'x'), 1),
              MessageSocketPath(std::string(300, 'y'), 1));
}

// A runtime folder deep enough that no socket path in it fits an address (a run's private
// folder inside a deep working folder): the channel still works, a stale socket left there is
// still replaced, and closing still removes the file.
TEST(WindowMessage, AChannelWorksInAFolderTooDeepForASocketAddress) {
    TempDir dir;
    const std::string deep = dir.Path() + std::string(120, 'd');
    setenv("VC_RUNTIME_DIR", deep.c_str(), 1);
    const std::string path = MessageSocketPath("Video_Converter_cli_12345", 12345);
    ASSERT_FALSE(path.empty()) << "no socket path at all";
    ASSERT_GE(path.size(), sizeof(sockaddr_un{}.sun_path));
    EXPECT_EQ(path.compare(0, deep.size(), deep), 0) << path;

    const std::string block = "Video_Converter_cli_12345";
    auto inChild = [](auto body) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(body() ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // a run that ends without closing (killed) leaves its socket file behind
    ASSERT_TRUE(inChild([&] {
        static MessageReceiver left;
        return left.Listen(block, 12345);
    }));
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    ASSERT_TRUE(S_ISSOCK(st.st_mode));

    MessageReceiver receiver;
    ASSERT_TRUE(receiver.Listen(block, 12345)) << "the stale socket is replaced";
    ASSERT_TRUE(inChild([&] { return SendWindowMessage(block, 12345, {1824, 3, 7}); }));
    WindowMessage msg;
    ASSERT_TRUE(ReceiveWithin(receiver, msg, 2000));
    EXPECT_EQ(msg.first, 3);
    EXPECT_EQ(msg.second, 7);

    receiver.Close();
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "a clean close removes the socket file";
    EXPECT_FALSE(SendWindowMessage(block, 12345, {1, 2, 3})) << "nobody listens";
}

// --- hand-over of a second start ---------------------------------------------------------------

TEST(HandOver, PathsKeepEveryByteAndLongListsAreSplit) {
    // These names rule out any separator-based format, as newline, tab, quote and nul all occur
    // inside names and one name is empty. The nul case needs its explicit length, 6 + 1 + 10 = 17
    // bytes, because the constructor would otherwise stop at the nul.
    const std::vector<std::string> hostile = {"/v/plain.avi",
                                              "/v/two\nlines.avi",
                                              "/v/tab\tand \"quote\".avi",
                                              std::string("/v/nul\0inside.avi", 17),
                                              "/v/Видео.mkv",
                                              "/v/\xff\xfe not utf-8.avi",
                                              "",
                                              "/" + std::string(4000, 'x')};
    std::vector<std::string> back;
    const std::vector<std::string> one = EncodeHandOver(hostile);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_TRUE(DecodeHandOver(one[0], back));
    EXPECT_EQ(back, hostile);

    // 300 names of 1000 bytes do not fit one 64 KiB datagram: split, order kept, none lost
    std::vector<std::string> many;
    // Each name has 994 to 996 bytes, about 298,700 in total. At 61,440 bytes per datagram that
    // needs at least five parts, which is what the "more than 4" check below expects.
    for (int i = 0; i < 300; ++i)
        many.push_back("/v/" + std::to_string(i) + std::string(990, 'a'));
    const std::vector<std::string> parts = EncodeHandOver(many, 60 * 1024);
    ASSERT_GT(parts.size(), 4u);
    std::vector<std::string> all;
    for (const std::string& d : parts) {
        EXPECT_LE(d.size(), 60u * 1024);
        ASSERT_TRUE(DecodeHandOver(d, back));
        // DecodeHandOver replaces the contents of back on each call; if it appended, earlier parts
        // would be repeated here and the comparison below would fail.
        all.insert(all.end(), back.begin(), back.end());
    }
    EXPECT_EQ(all, many);

    // An empty list is still one datagram: "come to the front".
    ASSERT_EQ(EncodeHandOver({}).size(), 1u);
    // back still holds the names of the last part at this point, so the empty result shows that
    // decoding cleared it.
    EXPECT_TRUE(DecodeHandOver(EncodeHandOver({})[0], back));
    EXPECT_TRUE(back.empty());
}

TEST(HandOver, MalformedDatagramsAreRefused) {
    const std::string good = EncodeHandOver({"/v/a.avi", "/v/b.avi"})[0];
    // A datagram is four magic bytes, a four-byte count with the low byte first, then each name
    // behind its own four-byte length. The fixed parts take 8 bytes, which is why substr(8) keeps
    // both names whole. The last case claims a length of 4294967295 in a 12-byte datagram, a value
    // that would wrap if added to a 32-bit offset.
    const std::vector<std::string> bad = {
        "",
        "VCHO",                                             // no count
        "XCHO" + good.substr(4),                            // another magic
        good.substr(0, good.size() - 1),                    // last name cut short
        good + "x",                                         // bytes after the last name
        std::string("VCHO\x03\0\0\0", 8) + good.substr(8),  // count says three, two follow
        std::string("VCHO\x01\0\0\0\xff\xff\xff\xff", 12),  // a length past the end
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        // The list starts non-empty to show that refusal also clears it, including when an earlier
        // name was read correctly before the error, as in the case with the last name cut short.
        std::vector<std::string> paths = {"left over"};
        EXPECT_FALSE(DecodeHandOver(bad[i], paths)) << "case " << i;
        EXPECT_TRUE(paths.empty()) << "case " << i;
    }
}

TEST(HandOver, AnotherProcessHandsOverAListLargerThanTheSocketQueue) {
    TempDir dir;
    const std::string key = "Video Converter\n/opt/vc/lib/videoconverter/";
    // An absent listener has its own result, so a starting program can tell that it is the first
    // one.
    EXPECT_EQ(SendHandOver(key, {"/v/a.avi"}), HandOverResult::NobodyListens);

    HandOverReceiver receiver;
    ASSERT_TRUE(receiver.Listen(key));
    HandOverReceiver second;
    EXPECT_FALSE(second.Listen(key)) << "a live socket is never taken over";
    // another installation's key is another socket
    EXPECT_NE(HandOverSocketPath(key),
              HandOverSocketPath("Video Converter\n/usr/lib/videoconverter/"));

    std::vector<std::string> many;
    // Each name has 405 to 408 bytes, about 611,000 together, so the list needs at least ten
    // datagrams even at 64 KiB each.
    for (int i = 0; i < 1500; ++i)
        many.push_back("/v/" + std::to_string(i) + "\n" + std::string(400, 'b'));
    // The sender runs in its own process because it may have to wait for queue space, which
    // appears only while the parent reads. For the same reason waitpid comes after the reading
    // loop here, not before it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        _exit(SendHandOver(key, many) == HandOverResult::Delivered ? 0 : 1);

    // garbage from a process of ours in between is dropped, not taken for paths
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = HandOverSocketPath(key);
    memcpy(addr.sun_path, path.c_str(), path.size());
    sendto(fd, "garbage", 7, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    close(fd);

    std::vector<std::string> all;
    // One wake-up may stand for several datagrams or for the garbage alone. The inner loop drains
    // until Receive returns false, and the outer one polls again until enough names have arrived.
    while (all.size() < many.size()) {
        pollfd p{receiver.Fd(), POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 10000), 0) << "only " << all.size() << " arrived";
        std::vector<std::string> got;
        while (receiver.Receive(got))
            all.insert(all.end(), got.begin(), got.end());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Full equality covers order, loss and duplicates across the parts, and shows that no garbage
    // became a path.
    EXPECT_EQ(all, many);
}

TEST(HandOver, AnotherUsersPathsAreDroppedEvenWhenItReachesTheSocket) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    TempDir dir;
    const std::string key = "Video Converter\n/opt/vc/";
    HandOverReceiver receiver;
    ASSERT_TRUE(receiver.Listen(key));
    // Open what the private folder and the socket's mode normally keep closed, so that only
    // the sender check stands between another user and the window.
    const std::string path = HandOverSocketPath(key);
    // Walks upwards from the socket's folder and opens each level whose path contains the test
    // folder's name. With /tmp/vc-test-1/run it changes run and vc-test-1, then stops at /tmp,
    // which has fewer than six characters.
    for (std::string folder = path.substr(0, path.rfind('/')); folder.size() > 5;
         folder = folder.substr(0, folder.rfind('/')))
        if (folder.find("vc-test-") != std::string::npos)
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    // Sending to a Unix socket needs write permission on its file, which 0666 grants to everyone.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    // The datagram is well formed, so its shape gives no ground for dropping it and the sender's
    // identity has to decide.
    const std::string datagram = EncodeHandOver({"/home/other/intruder.avi"})[0];
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group must change first, because after setuid the process no longer has the right to
        // change it. Exit code 2 keeps a failed switch apart from a failed send.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        memcpy(addr.sun_path, path.c_str(), path.size());
        const ssize_t n = sendto(fd, datagram.data(), datagram.size(), 0,
                                 reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        _exit(n == static_cast<ssize_t>(datagram.size()) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the datagram reached the socket";
    // This is sent after the child has ended, so the foreign datagram is ahead in the queue and
    // the single Receive below has to pass over it.
    ASSERT_EQ(SendHandOver(key, {"/v/mine.avi"}), HandOverResult::Delivered);
    std::vector<std::string> got;
    pollfd p{receiver.Fd(), POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 5000), 0);
    ASSERT_TRUE(receiver.Receive(got));
    EXPECT_EQ(got, std::vector<std::string>{"/v/mine.avi"}) << "the other user's was dropped";
    EXPECT_FALSE(receiver.Receive(got));
}

// Something that is not our socket at the hand-over name (a link, even one to a live socket;
// a file; a folder) used to make Listen fail in silence, and every later start's files were
// lost. The window now leaves it alone, listens under the next name and says which it passed
// over; a sender never follows the thing at the name and reaches the window under the next.
TEST(HandOver, WhatIsNotOurSocketAtTheNameIsPassedOverAndSendersStillReachTheWindow) {
    const std::string key = "Video Converter\n/opt/vc/lib/videoconverter/";
    enum Kind { LinkToNothing, LinkToLiveSocket, RegularFile, Folder, TwoLinks };
    for (Kind kind : {LinkToNothing, LinkToLiveSocket, RegularFile, Folder, TwoLinks}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        // The folder is made by hand because the obstacles must be in place before the receiver
        // under test listens.
        ASSERT_EQ(mkdir(dir.Runtime().c_str(), 0700), 0);
        const std::vector<std::string> names = HandOverSocketPaths(key);
        // TwoLinks blocks the first two names, so a third is needed for the window to fall back
        // to.
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names[0], HandOverSocketPath(key));
        // a decoy listener of another key: what a link might point at
        HandOverReceiver decoy;
        ASSERT_TRUE(decoy.Listen("another key"));
        switch (kind) {
            case LinkToNothing:
                ASSERT_EQ(symlink((dir / "nothing").c_str(), names[0].c_str()), 0);
                break;
            case LinkToLiveSocket:
                ASSERT_EQ(symlink(decoy.Path().c_str(), names[0].c_str()), 0);
                break;
            case RegularFile:
                ASSERT_TRUE(WriteFileNoFollow(names[0], "x"));
                break;
            case Folder:
                ASSERT_EQ(mkdir(names[0].c_str(), 0700), 0);
                break;
            case TwoLinks:
                ASSERT_EQ(symlink(decoy.Path().c_str(), names[0].c_str()), 0);
                ASSERT_EQ(symlink(decoy.Path().c_str(), names[1].c_str()), 0);
                break;
        }
        // lstat records the link itself. stat would follow it, and would fail outright for the
        // link that points to nothing.
        struct stat before;
        ASSERT_EQ(lstat(names[0].c_str(), &before), 0);

        HandOverReceiver receiver;
        ASSERT_TRUE(receiver.Listen(key));
        // This is the index of the first free name and also the number of names passed over: 1
        // normally, 2 when two links are planted.
        const size_t used = kind == TwoLinks ? 2 : 1;
        EXPECT_EQ(receiver.Path(), names[used]);
        EXPECT_EQ(receiver.PassedOver(),
                  std::vector<std::string>(names.begin(), names.begin() + used));
        struct stat after;
        ASSERT_EQ(lstat(names[0].c_str(), &after), 0);
        // The mode holds the file type as well as the permissions, and the inode number below
        // reveals an object that was replaced by another of the same kind.
        EXPECT_EQ(after.st_mode, before.st_mode) << "what was there is left as it was";
        EXPECT_EQ(after.st_ino, before.st_ino);

        // Another process of ours (a second start) reaches this receiver and nobody else.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(SendHandOver(key, {"/v/a.avi", "/v/b.avi"}) == HandOverResult::Delivered ? 0 : 1);
        int status = 0;
        // The child ends before anything is read, so Delivered means the datagram was queued, not
        // that the window has taken it.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pollfd p{receiver.Fd(), POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 5000), 0);
        std::vector<std::string> got;
        ASSERT_TRUE(receiver.Receive(got));
        EXPECT_EQ(got, (std::vector<std::string>{"/v/a.avi", "/v/b.avi"}));
        EXPECT_FALSE(decoy.Receive(got)) << "the link was followed";

        // A window that ends leaves the thing at the first name alone, and the senders then
        // find nobody.
        receiver.Close();
        EXPECT_EQ(lstat(names[0].c_str(), &after), 0);
        // The decoy is still listening here, so in the link cases a sender that followed the link
        // would report a delivery.
        EXPECT_EQ(SendHandOver(key, {"/v/c.avi"}), HandOverResult::NobodyListens);
    }
}
