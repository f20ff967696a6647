// The lock that keeps the machine awake during a batch, against a stand-in for logind on a
// bus of the test's own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "FakeLogind.h"
#include "TempDir.h"
#include "platform/SleepInhibitor.h"

TEST(SleepInhibitor, HoldsLogindsLockUntilReleasedAndNoChildKeepsIt) {
    TempDir dir;
    FakeLogind logind(dir.Path());
    // dbus-daemon is one of the build's dependencies: a bus that does not start is a fault.
    ASSERT_TRUE(logind.Running()) << logind.Error();

    platform::SleepInhibitor inhibitor;
    ASSERT_TRUE(inhibitor.Hold("Vidéo Converter", "Converting 3 videos"));
    EXPECT_TRUE(inhibitor.Held());
    EXPECT_TRUE(inhibitor.Hold("Vidéo Converter", "again")) << "a second Hold keeps the lock";
    auto calls = logind.Calls();
    ASSERT_EQ(calls.size(), 1u) << "a held lock is not asked for twice";
    EXPECT_EQ(calls[0].what, "sleep:idle");
    EXPECT_EQ(calls[0].mode, "block");
    EXPECT_EQ(calls[0].who, "Vidéo Converter");
    EXPECT_EQ(calls[0].why, "Converting 3 videos");
    EXPECT_TRUE(logind.LockHeld(0));

    // A tool started during the batch (it outlives the release here) must not carry the lock.
    pid_t tool = fork();
    if (tool == 0) {
        execlp("sleep", "sleep", "3", static_cast<char*>(nullptr));
        _exit(127);
    }
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_FALSE(logind.LockHeld(0, 1000)) << "the lock outlived Release (inherited by a child?)";
    kill(tool, SIGKILL);
    waitpid(tool, nullptr, 0);

    // Taken again for the next batch; the destructor releases it too.
    {
        platform::SleepInhibitor next;
        ASSERT_TRUE(next.Hold("Video Converter", "Converting"));
        ASSERT_EQ(logind.Calls().size(), 2u);
        EXPECT_TRUE(logind.LockHeld(1));
    }
    EXPECT_FALSE(logind.LockHeld(1, 1000));
}

TEST(SleepInhibitor, WithoutABusNothingIsHeldAndNothingFails) {
    TempDir dir;
    const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.Path() + "no-bus").c_str(), 1);
    platform::SleepInhibitor inhibitor;
    EXPECT_FALSE(inhibitor.Hold("Video Converter", "Converting"));
    EXPECT_FALSE(inhibitor.Held());
    inhibitor.Release();  // nothing to release: no effect
    if (old)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}
