#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>

#include "TempDir.h"

using platform::SharedMemory;

namespace {

// A block name no other test run uses at the same time.
std::string UniqueName(const char* tag) {
    return std::string("vc test ") + tag + " " + std::to_string(getpid());
}

}  // namespace

TEST(SharedMemory, ASecondProcessOpensTheBlockByName) {
    const std::string name = UniqueName("shm/with slash");
    SharedMemory block;
    ASSERT_TRUE(block.Create(name, 1912));
    auto* bytes = static_cast<unsigned char*>(block.View());
    for (size_t i = 0; i < 1912; ++i)
        ASSERT_EQ(bytes[i], 0) << "a new block starts zeroed";
    memcpy(bytes + 1040, "\x02\0\0\0", 4);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // the child maps the block afresh by its name, as a tool does
        SharedMemory tool;
        if (!tool.Open(name, 1912))
            _exit(10);
        auto* b = static_cast<unsigned char*>(tool.View());
        if (b[1040] != 2)
            _exit(11);
        memcpy(b + 4, "\x63\0\0\0", 4);  // status 99
        tool.Close();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(bytes[4], 99) << "the child's write is seen by the creator";

    // a tool's close leaves the block; the creator's close removes the name
    block.Close();
    SharedMemory late;
    EXPECT_FALSE(late.Open(name, 1912));
}

TEST(SharedMemory, OpenRefusesMissingAndTooSmallBlocks) {
    const std::string name = UniqueName("small");
    SharedMemory tool;
    EXPECT_FALSE(tool.Open(name, 1912));
    EXPECT_EQ(tool.View(), nullptr);

    SharedMemory owner;
    ASSERT_TRUE(owner.Create(name, 100));
    EXPECT_FALSE(tool.Open(name, 1912));
    EXPECT_TRUE(tool.Open(name, 100));
}

// Two copies of the program asking for the same name (two desktop sessions of one user): the
// second gets a block of its own; neither clears nor removes the other's.
TEST(SharedMemory, ABlockAnotherCopyHoldsIsNeverTakenOver) {
    const std::string name = UniqueName("two copies");
    SharedMemory first;
    ASSERT_TRUE(first.CreateUnique(name, 1912));
    EXPECT_EQ(first.Name(), name);
    static_cast<char*>(first.View())[4] = 7;

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SharedMemory second;
        if (second.Create(name, 1912))
            _exit(10);  // held by the first copy
        if (!second.CreateUnique(name, 1912) || second.Name() == name)
            _exit(11);
        if (static_cast<char*>(second.View())[4] != 0)
            _exit(12);
        SharedMemory tool;
        if (!tool.Open(second.Name(), 1912))
            _exit(13);
        second.Close();  // the second copy ends
        _exit(tool.Open(second.Name(), 1912) ? 14 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    SharedMemory tool;
    ASSERT_TRUE(tool.Open(name, 1912)) << "the first copy's block outlives the second copy";
    EXPECT_EQ(static_cast<char*>(tool.View())[4], 7);
    EXPECT_EQ(SharedMemory::RemoveLeftovers(), 0) << "a held block is no leftover";
    EXPECT_TRUE(tool.Open(name, 1912));
}

// A copy killed with SIGKILL leaves its block: the next one made under that name replaces it,
// and a start's clean-up removes it; neither touches a block a running copy holds.
TEST(SharedMemory, BlocksOfKilledCopiesAreReplacedAndRemoved) {
    auto killedCopy = [](const std::string& name) {
        pid_t pid = fork();
        if (pid == 0) {
            SharedMemory block;
            if (!block.Create(name, 1912))
                _exit(1);
            memset(block.View(), 0x5a, 1912);
            raise(SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    };
    const std::string left = UniqueName("killed");
    ASSERT_TRUE(killedCopy(left));
    SharedMemory tool;
    ASSERT_TRUE(tool.Open(left, 1912)) << "the killed copy's block is still there";
    tool.Close();

    SharedMemory again;
    ASSERT_TRUE(again.Create(left, 1912));
    EXPECT_EQ(again.Name(), left);
    auto* bytes = static_cast<unsigned char*>(again.View());
    for (size_t i = 0; i < 1912; ++i)
        ASSERT_EQ(bytes[i], 0) << "starts zeroed, not with garbage";
    again.Close();

    const std::string live = UniqueName("live");
    SharedMemory running;
    ASSERT_TRUE(running.Create(live, 1912));
    ASSERT_TRUE(killedCopy(left));
    // Any copy starting now (other tests run beside this one) may clear the leftover first, so
    // the count is not ours to check: what must hold is that it is gone and the live one stays.
    SharedMemory::RemoveLeftovers();
    EXPECT_FALSE(tool.Open(left, 1912));
    EXPECT_TRUE(tool.Open(live, 1912));
}

// A clean-up finds a block, and before it looks closer the block's copy ends (the name goes,
// then the lock) and the next copy makes its block under the same name. The ended copy's object
// is free to lock now, but the name is the new copy's, and its tools must still find it.
TEST(SharedMemory, ACleanUpNeverRemovesTheBlockMadeAfterTheOneItFound) {
    const std::string name = UniqueName("reused");
    auto* ended = new SharedMemory;
    ASSERT_TRUE(ended->Create(name, 1912));
    const int found = shm_open(SharedMemory::ObjectName(name).c_str(), O_RDWR | O_CLOEXEC, 0);
    ASSERT_GE(found, 0);
    delete ended;

    SharedMemory next;
    ASSERT_TRUE(next.Create(name, 1912));
    static_cast<char*>(next.View())[100] = 42;
    EXPECT_FALSE(SharedMemory::RemoveFoundLeftover(name, found));
    close(found);

    SharedMemory tool;
    ASSERT_TRUE(tool.Open(name, 1912)) << "the new copy's block lost its name";
    EXPECT_EQ(static_cast<char*>(tool.View())[100], 42) << "and is the new copy's";
    SharedMemory third;
    EXPECT_FALSE(third.Create(name, 1912)) << "a held name is not free for another copy";

    // Held and still under the name: stays.
    const int held = shm_open(SharedMemory::ObjectName(name).c_str(), O_RDWR | O_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    EXPECT_FALSE(SharedMemory::RemoveFoundLeftover(name, held));
    close(held);
    EXPECT_TRUE(tool.Open(name, 1912));

    // Still under the name and nobody holds it (its copy was killed): it goes.
    const std::string left = name + " killed";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SharedMemory block;
        if (!block.Create(left, 1912))
            _exit(1);
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const int killed = shm_open(SharedMemory::ObjectName(left).c_str(), O_RDWR | O_CLOEXEC, 0);
    if (killed >= 0) {  // another start's clean-up may have been first
        SharedMemory::RemoveFoundLeftover(left, killed);
        close(killed);
    }
    EXPECT_FALSE(tool.Open(left, 1912));
}

TEST(SharedMemory, ObjectNamesAreSingleComponentAndPerUser) {
    const std::string uid = "." + std::to_string(geteuid());
    EXPECT_EQ(SharedMemory::ObjectName("Video_Converter"), "/videoconverter.Video_Converter" + uid);
    EXPECT_EQ(SharedMemory::ObjectName("a/b/../c"), "/videoconverter.a_b_.._c" + uid);
    EXPECT_EQ(SharedMemory::ObjectName("say \"hi\"\tx"), "/videoconverter.say \"hi\"\tx" + uid);
    // 255-byte product names with the copy's own suffix: long names differ by their ends too
    const std::string product(255, 'n');
    const std::string a = SharedMemory::ObjectName(product + "_cli_100");
    const std::string b = SharedMemory::ObjectName(product + "_cli_101");
    EXPECT_LT(a.size(), 255u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find('/', 1), std::string::npos);

    // and such a block is made and found by its name
    SharedMemory owner, tool;
    const std::string name = product + "_" + std::to_string(getpid());
    ASSERT_TRUE(owner.Create(name, 1912));
    EXPECT_TRUE(tool.Open(name, 1912));
    EXPECT_FALSE(tool.Open(product + "_x" + std::to_string(getpid()), 1912));
}
