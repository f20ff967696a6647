// What killed copies leave behind goes at the next start; what running copies hold stays.
#include "platform/Leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <fstream>

#include "PrivateShm.h"
#include "TempDir.h"
#include "platform/Folders.h"
#include "platform/SharedMemory.h"
#include "platform/WindowMessage.h"

using namespace platform;

namespace {

// The id of a process that has ended (and been waited for).
pid_t EndedPid() {
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// A socket file nobody listens on: bound, then closed without removing the file.
void DeadSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    close(fd);
}

// A block made by a copy that was then killed with SIGKILL.
bool KilledCopysBlock(const std::string& name) {
    pid_t pid = fork();
    if (pid == 0) {
        SharedMemory block;
        if (!block.Create(name, 1912))
            _exit(1);
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::string& value) {
        if (const char* old = getenv("TMPDIR"))
            old_ = old, had_ = true;
        setenv("TMPDIR", value.c_str(), 1);
    }
    ~ScopedTmpdir() { had_ ? (void)setenv("TMPDIR", old_.c_str(), 1) : (void)unsetenv("TMPDIR"); }

private:
    std::string old_;
    bool had_ = false;
};

}  // namespace

TEST(Leftovers, OnlyThoseOfCopiesThatEndedGo) {
    std::string why;
    if (!PrivateShm(&why))
        GTEST_SKIP() << why;
    TempDir dir;
    ScopedTmpdir tmp(dir.Path());
    const std::string rt = RuntimeFolder();
    ASSERT_EQ(rt, dir.Runtime() + "/");
    const std::string dead = std::to_string(EndedPid());
    const std::string self = std::to_string(getpid());

    // sockets: one nobody listens on, one a running copy listens on, and a plain file
    DeadSocket(rt + "msg-Killed_Window-" + dead);
    MessageReceiver live;
    ASSERT_TRUE(live.Listen("Running_Window", getpid()));
    std::ofstream(rt + "notes") << "x";
    // the command line's run folders: one of an ended run, one of a running one
    ASSERT_EQ(mkdir((rt + "cli-" + dead).c_str(), 0700), 0);
    std::ofstream(rt + "cli-" + dead + "/tool-output.log") << "x";
    DeadSocket(rt + "cli-" + dead + "/msg-X_cli_" + dead + "-" + dead);
    ASSERT_EQ(mkdir((rt + "cli-" + self).c_str(), 0700), 0);
    // fresh runtime folders: of an ended process, of a running one, one not finished yet
    const std::string fresh = dir.Path() + FreshFolderPrefix();
    for (const std::string& owner : {dead, self, std::string()}) {
        const std::string f = fresh + (owner.empty() ? "nobody" : owner);
        ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
        if (!owner.empty())
            std::ofstream(f + "/owner") << owner << "\n";
    }
    // an encoder's scratch folder: of an ended one
    const std::string scratch = dir.Path() + "venc-tracks-" + dead + "-k1ll3d";
    ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
    std::ofstream(scratch + "/main.mkv") << "x";
    // blocks: of a killed copy, of a running one, another program's, one being made
    ASSERT_TRUE(KilledCopysBlock("Killed_Window"));
    SharedMemory running;
    ASSERT_TRUE(running.Create("Running_Window", 1912));
    int other = shm_open("/another.program.0", O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(ftruncate(other, 100), 0);
    close(other);
    const std::string making = SharedMemory::ObjectName("Being_Made");
    other = shm_open(making.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    close(other);

    const LeftoverCount removed = RemoveLeftovers();
    EXPECT_EQ(removed.blocks, 1);
    EXPECT_EQ(removed.sockets, 1);
    EXPECT_EQ(removed.folders, 3);
    EXPECT_FALSE(Exists(scratch));

    EXPECT_FALSE(Exists(rt + "msg-Killed_Window-" + dead));
    EXPECT_TRUE(Exists(MessageSocketPath("Running_Window", getpid())));
    EXPECT_TRUE(SendWindowMessage("Running_Window", getpid(), WindowMessage{1824, 0, 1}));
    EXPECT_TRUE(Exists(rt + "notes"));
    EXPECT_FALSE(Exists(rt + "cli-" + dead));
    EXPECT_TRUE(Exists(rt + "cli-" + self));
    EXPECT_FALSE(Exists(fresh + dead));
    EXPECT_TRUE(Exists(fresh + self));
    EXPECT_TRUE(Exists(fresh + "nobody"));
    SharedMemory tool;
    EXPECT_FALSE(tool.Open("Killed_Window", 1912));
    EXPECT_TRUE(tool.Open("Running_Window", 1912));
    EXPECT_TRUE(Exists("/dev/shm/another.program.0"));
    EXPECT_TRUE(Exists("/dev/shm" + making));
}

TEST(Leftovers, StopSignalsArriveOnThePipe) {
    const int fd = StopSignalPipe();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(StopSignalPipe(), fd);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(raise(sig), 0);  // the process lives on
        unsigned char byte = 0;
        ASSERT_EQ(read(fd, &byte, 1), 1);
        EXPECT_EQ(byte, sig);
    }
    unsigned char byte;
    EXPECT_EQ(read(fd, &byte, 1), -1) << "one byte per signal";
}

// An encoder killed in the middle of an every-audio-track run or a two-pass run leaves its
// scratch folder (the whole converted picture may be in it): the engine removes that of the
// process it ran, and every start removes those of encoders that no longer run (the start's
// sweep itself: OnlyThoseOfCopiesThatEndedGo).
TEST(Leftovers, ScratchFoldersOfEncodersThatEndedGo) {
    TempDir dir;
    ScopedTmpdir tmp(dir.Path());
    const std::string t = dir.Path();
    const std::string dead = std::to_string(EndedPid());
    const std::string self = std::to_string(getpid());
    auto make = [&](const std::string& name, mode_t mode = 0700) {
        EXPECT_EQ(mkdir((t + name).c_str(), mode), 0) << name;
        chmod((t + name).c_str(), mode);
        std::ofstream(t + name + "/main.mkv") << "picture";
    };
    make("venc-tracks-" + dead + "-aB3dE9");
    make("venc-passes-" + dead + "-Zz0000");
    make("venc-tracks-" + self + "-Qq1111");      // a running encoder's
    make("venc-tracks-Ab12Cd");                   // no process id in the name
    make("venc-tracks-" + dead + "-open", 0755);  // not a private folder
    make("other-" + dead + "-x");

    EXPECT_EQ(RemoveToolScratch(std::atol(self.c_str())), 1);
    EXPECT_FALSE(Exists(t + "venc-tracks-" + self + "-Qq1111"));
    EXPECT_TRUE(Exists(t + "venc-tracks-" + dead + "-aB3dE9"));

    make("venc-tracks-" + self + "-Qq1111");
    EXPECT_EQ(RemoveToolScratch(0), 2);
    EXPECT_FALSE(Exists(t + "venc-tracks-" + dead + "-aB3dE9"));
    EXPECT_FALSE(Exists(t + "venc-passes-" + dead + "-Zz0000"));
    EXPECT_TRUE(Exists(t + "venc-tracks-" + self + "-Qq1111"));
    EXPECT_TRUE(Exists(t + "venc-tracks-Ab12Cd"));
    EXPECT_TRUE(Exists(t + "venc-tracks-" + dead + "-open"));
    EXPECT_TRUE(Exists(t + "other-" + dead + "-x"));
}
