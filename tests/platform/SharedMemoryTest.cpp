#include "platform/SharedMemory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
    for (size_t i = 0; i < 1912; ++i) ASSERT_EQ(bytes[i], 0) << "a new block starts zeroed";
    memcpy(bytes + 1040, "\x02\0\0\0", 4);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // the child maps the block afresh by its name, as a tool does
        SharedMemory tool;
        if (!tool.Open(name, 1912)) _exit(10);
        auto* b = static_cast<unsigned char*>(tool.View());
        if (b[1040] != 2) _exit(11);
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

    // a stale block of the wrong size is reused at the size asked for
    SharedMemory again;
    ASSERT_TRUE(again.Create(name, 1912));
    EXPECT_EQ(again.Size(), 1912u);
    static_cast<char*>(again.View())[1911] = 1;  // the whole size is mapped
}

TEST(SharedMemory, ObjectNamesAreSingleComponentAndPerUser) {
    const std::string uid = "." + std::to_string(geteuid());
    EXPECT_EQ(SharedMemory::ObjectName("Video_Converter"), "/Video_Converter" + uid);
    EXPECT_EQ(SharedMemory::ObjectName("a/b/../c"), "/a_b_.._c" + uid);
    const std::string longName = SharedMemory::ObjectName(std::string(1000, 'n'));
    EXPECT_LT(longName.size(), 255u);
    EXPECT_EQ(longName.find('/', 1), std::string::npos);
}
