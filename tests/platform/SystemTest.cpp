/*
 * Checks how a locale becomes a language identifier, which environment variable supplies that
 * locale, the tick clock and the shutdown hook, then the lock that one process at a time can hold
 * per product name. The lock tests fork, so that the rival is a real second process, and it
 * reports through its exit code or a pipe. Each of them creates a TempDir first, which points the
 * runtime folder, where the lock files go, into a temporary place. Tests that change process-wide
 * state, such as locale variables or the shutdown handler, put it back or clear it at their end.
 */
#include "platform/System.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "platform/InstanceLock.h"

using namespace platform;

TEST(System, LangIDFromLocale) {
    // The low ten bits of an identifier are the language and the bits above them the variant:
    // de_DE 0x0407 and de_AT 0x0C07 share 0x07, with variants 1 and 3. Croatian and both Serbian
    // rows share 0x1A, so there the variant alone tells them apart, and "@latin" must not be
    // dropped before the lookup.
    struct Case {
        const char* locale;
        uint16_t id;
    } cases[] = {
        // every identifier that picks a subtitle character set
        {"ar_SA.UTF-8", 0x0401},
        {"ar_IQ", 0x0801},
        {"ar_EG.UTF-8", 0x0C01},
        {"ar_LY", 0x1001},
        {"ar_DZ", 0x1401},
        {"ar_MA", 0x1801},
        {"ar_TN", 0x1C01},
        {"ar_OM", 0x2001},
        {"ar_YE", 0x2401},
        {"ar_SY", 0x2801},
        {"ar_JO", 0x2C01},
        {"ar_LB", 0x3001},
        {"ar_KW", 0x3401},
        {"ar_AE", 0x3801},
        {"ar_BH", 0x3C01},
        {"ar_QA", 0x4001},
        {"lv_LV.UTF-8", 0x0426},
        {"lt_LT", 0x0427},
        {"bg_BG", 0x0402},
        {"cs_CZ.UTF-8", 0x0405},
        {"hu_HU", 0x040E},
        {"pl_PL", 0x0415},
        {"ro_RO", 0x0418},
        {"sq_AL", 0x041C},
        {"hr_HR", 0x041A},
        {"sr_RS", 0x0C1A},
        {"sr_RS@latin", 0x081A},
        {"el_GR.UTF-8", 0x0408},
        {"he_IL", 0x040D},
        {"ja_JP.UTF-8", 0x0411},
        {"ko_KR.EUC-KR", 0x0412},
        {"ru_RU.UTF-8", 0x0419},
        {"zh_CN.GB2312", 0x0804},
        {"th_TH", 0x041E},
        {"zh_TW.Big5", 0x0404},
        {"zh_HK", 0x0C04},
        {"zh_SG", 0x1004},
        {"tr_TR.UTF-8", 0x041F},
        // common desktop languages
        {"en_US.UTF-8", 0x0409},
        {"en_GB.UTF-8", 0x0809},
        {"de_DE.UTF-8", 0x0407},
        {"de_AT", 0x0C07},
        {"fr_FR", 0x040C},
        {"fr_CA", 0x0C0C},
        {"es_ES", 0x0C0A},
        {"es_MX", 0x080A},
        {"it_IT", 0x0410},
        {"pt_BR", 0x0416},
        {"pt_PT", 0x0816},
        {"nl_NL", 0x0413},
        {"sv_SE", 0x041D},
        {"uk_UA", 0x0422},
        // a country not in the table falls back to the language, then to US English
        {"ru_KZ.UTF-8", 0x0419},
        {"de_BE", 0x0407},
        {"en_SG", 0x0409},
        {"xx_YY", 0x0409},
        {"C", 0x0409},
        {"POSIX", 0x0409},
        {"C.UTF-8", 0x0409},
        {"", 0x0409},
        {"ja-JP", 0x0411},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(LangIDFromLocale(c.locale), c.id) << c.locale;
    }
}

TEST(System, SystemDefaultLangIDTakesTheFirstSetVariable) {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Copies, because setenv may invalidate the pointers getenv returned; the flags keep an unset
    // variable apart from an empty one.
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = getenv(names[i]);
        had[i] = v != nullptr;
        if (v)
            saved[i] = v;
    }
    setenv("LANG", "ja_JP.UTF-8", 1);
    setenv("LC_MESSAGES", "", 1);  // set but empty: skipped
    unsetenv("LC_ALL");
    EXPECT_EQ(SystemDefaultLangID(), 0x0411);
    setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
    EXPECT_EQ(SystemDefaultLangID(), 0x0419);
    // The variables are set from the weakest to the strongest, with the earlier ones left in
    // place, so each new result shows that the stronger one wins.
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    EXPECT_EQ(SystemDefaultLangID(), 0x0804);
    for (int i = 0; i < 3; ++i) {
        if (had[i]) {
            setenv(names[i], saved[i].c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

TEST(System, VersionClockAndShutdownHandler) {
    EXPECT_EQ(SystemMajorVersion(), 6);
    const uint32_t a = TickCount();
    usleep(30000);
    const uint32_t b = TickCount();
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x0000000E is
    // still 30. The 30 ms sleep may read as little as 25 to allow for coarse ticks, and the upper
    // bound leaves room for a busy machine.
    EXPECT_GE(b - a, 25u);
    EXPECT_LT(b - a, 5000u);

    std::string asked;
    SetShutdownHandler([&](const std::string& cmd) { asked = cmd; });
    RequestShutdown("systemctl poweroff -i");
    EXPECT_EQ(asked, "systemctl poweroff -i");
    // The handler refers to a local string, so it must be gone before the test returns.
    SetShutdownHandler(nullptr);
}

namespace {

// Runs fn in a forked child and returns its exit code.
int InChild(const std::function<int()>& fn) {
    pid_t pid = fork();
    // Leaving with _exit keeps the child from unwinding into the test, where its copy of TempDir
    // would delete the folder the parent still uses.
    if (pid == 0)
        _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 128 or more, so a crash cannot pass for the 0 or 1 the
    // callers expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(InstanceLock, ASecondProcessCannotTakeIt) {
    TempDir dir;
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire("Video Converter"));
    // The child returns 1 if it got the lock, so 0 means it was refused.
    EXPECT_EQ(InChild([] {
                  InstanceLock other;
                  return other.Acquire("Video Converter") ? 1 : 0;
              }),
              0);
    EXPECT_EQ(InChild([] {
                  InstanceLock other;
                  return other.Acquire("Another Product") ? 1 : 0;
              }),
              1)
        << "another product name is another lock";
    lock.Release();
    EXPECT_EQ(InChild([] {
                  InstanceLock other;
                  return other.Acquire("Video Converter") ? 1 : 0;
              }),
              1);
}

TEST(InstanceLock, AStaleLockFromAKilledRunDoesNotBlock) {
    TempDir dir;
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        InstanceLock lock;
        char ok = lock.Acquire("Video Converter") ? 'y' : 'n';
        (void)!write(pipefd[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    // Blocks until the child has tried the lock; without this the parent could get there first.
    ASSERT_EQ(read(pipefd[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    InstanceLock mine;
    EXPECT_FALSE(mine.Acquire("Video Converter")) << "held by the running child";
    kill(pid, SIGKILL);
    // Until the child is reaped it may still be dying with the lock held, and the last Acquire
    // could fail.
    waitpid(pid, nullptr, 0);
    close(pipefd[0]);
    close(pipefd[1]);
    EXPECT_TRUE(PathExists(dir.Runtime() + "/Video Converter.lock")) << "the file stays behind";
    // The same object that was refused above can try again, and the file left behind does not
    // count as a held lock.
    EXPECT_TRUE(mine.Acquire("Video Converter"));
}

TEST(InstanceLock, LongNamesAndLockFilesThatCannotBeMade) {
    TempDir dir;
    // Product names up to the 255 bytes start-up keeps; the last two differ only at the end.
    const std::string a = std::string(250, 'n') + "a" + std::string(4, 'x');
    const std::string b = std::string(250, 'n') + "b" + std::string(4, 'x');
    // With ".lock" added, 251 bytes become 256, one more than common file systems allow in a name;
    // the last name holds a slash, which cannot be part of a file name.
    for (const std::string& name : {std::string(251, 'n'), a, std::string("a/b\t\"c\"")}) {
        InstanceLock lock;
        ASSERT_TRUE(lock.Acquire(name)) << name.size();
        EXPECT_FALSE(lock.HeldElsewhere());
        EXPECT_EQ(InChild([&] {
                      InstanceLock other;
                      return !other.Acquire(name) && other.HeldElsewhere() ? 0 : 1;
                  }),
                  0)
            << "only a lock another copy holds says so";
    }
    {
        InstanceLock first, second;
        ASSERT_TRUE(first.Acquire(a));
        // Both are 255 bytes and share the first 250, so a file name made by cutting alone would
        // be the same for both, and the second Acquire would meet the first one's lock.
        EXPECT_TRUE(second.Acquire(b)) << "names cut to the same start are still two locks";
    }
    // Something in the way of the lock file is not "another copy".
    const std::string blocked = "blocked";
    // A folder at that path cannot be opened for writing as a file, so Acquire fails with no other
    // holder around.
    ASSERT_EQ(mkdir(InstanceLock::FilePath(blocked).c_str(), 0700), 0);
    InstanceLock lock;
    EXPECT_FALSE(lock.Acquire(blocked));
    EXPECT_FALSE(lock.HeldElsewhere());
}
