/*
 * Checks where the program puts its runtime, configuration and video folders, and how the file
 * helpers behave with links, FIFOs and missing paths. The folder functions read environment
 * variables, so the tests point these at a TempDir through ScopedEnv, which puts the old values
 * back at the end of the scope. Several expectations depend on that nesting, because RuntimeFolder
 * can itself set VC_RUNTIME_DIR. The file tests plant real links, FIFOs and folders on disk and
 * then look at what is left, not just at the return value.
 */
#include "platform/Folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <sstream>

#include "TempDir.h"
#include "TestFiles.h"

using namespace platform;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value means the variable is unset for the scope, which is not the same as set to an
    // empty string. The name pointer is kept, not copied, so it must outlive the object; the value
    // may be a temporary, since setenv copies it.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        // Copied into a string, because the pointer from getenv may no longer be valid once the
        // variable is changed.
        if (old)
            old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Objects of one scope are destroyed in reverse order, so two of them for the same variable
    // unwind properly: the later one restores the value of the earlier one, which then restores
    // the original.
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace

TEST(Folders, RuntimeFolderIsPrivate) {
    TempDir dir;
    const std::string rt = RuntimeFolder();
    EXPECT_EQ(rt, dir.Runtime() + "/");
    struct stat st;
    ASSERT_EQ(lstat(dir.Runtime().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(SystemFolder(), dir.Runtime());
    {
        // made 0700 whatever the umask left of it
        const mode_t old = umask(0277);
        // Under umask 0277 a mkdir with mode 0700 leaves only 0500, so the expected 0700 needs the
        // mode to be set after the folder is made.
        ScopedEnv env("VC_RUNTIME_DIR", (dir / "masked").c_str());
        EXPECT_EQ(RuntimeFolder(), dir / "masked/");
        // The umask belongs to the whole process, so it is put back before anything that could
        // leave the test early.
        umask(old);
        ASSERT_EQ(lstat((dir / "masked").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    {
        // ours and only readable by others: nobody else can have written into it
        ASSERT_EQ(mkdir((dir / "readable").c_str(), 0755), 0);
        // The umask may have taken bits from the mkdir mode, for example 0755 becomes 0750 under
        // 027; chmod ignores it.
        ASSERT_EQ(chmod((dir / "readable").c_str(), 0755), 0);
        ScopedEnv env("VC_RUNTIME_DIR", (dir / "readable").c_str());
        // A folder that others can read but not write is accepted and tightened to 0700, unlike
        // the group-writable one in the next test, which is refused.
        EXPECT_EQ(RuntimeFolder(), dir / "readable/");
        ASSERT_EQ(lstat((dir / "readable").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    // without the override: XDG_RUNTIME_DIR, else TMPDIR
    ScopedEnv a("VC_RUNTIME_DIR", nullptr);
    ScopedEnv b("XDG_RUNTIME_DIR", dir.Path().c_str());
    EXPECT_EQ(RuntimeFolder(), dir / "videoconverter/");
    ScopedEnv c("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv d("TMPDIR", dir.Path().c_str());
    // Under TMPDIR the folder name carries the user id, for example "videoconverter-1000/"; under
    // XDG_RUNTIME_DIR it has none.
    EXPECT_EQ(RuntimeFolder(), dir / ("videoconverter-" + std::to_string(geteuid()) + "/"));
}

// What another local user can put where the runtime folder goes (as root here: a folder of
// the wrong owner or mode, a link, a file). The program never uses it, never changes it, and
// goes on in a fresh private folder that it hands on to its tools through VC_RUNTIME_DIR.
TEST(Folders, RuntimeFolderTakenByAnotherUser) {
    struct Case {
        const char* what;
        // Puts the obstacle at the given path. A failed ASSERT or a GTEST_SKIP inside it returns
        // from the lambda only, so the test body has to check the outcome itself.
        std::function<void(const std::string&)> plant;
    };
    const std::vector<Case> cases = {
        {"open to all",
         [](const std::string& p) {
             ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
             ASSERT_EQ(chmod(p.c_str(), 0777), 0);
         }},
        {"open to its group",
         [](const std::string& p) {
             ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
             ASSERT_EQ(chmod(p.c_str(), 0770), 0);
         }},
        {"another owner",
         [](const std::string& p) {
             if (geteuid() != 0)
                 GTEST_SKIP() << "needs root to give a folder away";
             ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
         }},
        {"another owner, open",
         [](const std::string& p) {
             if (geteuid() != 0)
                 GTEST_SKIP() << "needs root to give a folder away";
             ASSERT_EQ(mkdir(p.c_str(), 0777), 0);
             ASSERT_EQ(chmod(p.c_str(), 0777), 0);
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
         }},
        {"a link to a private folder",
         [](const std::string& p) {
             // The target is private and our own, so a check that follows the link would accept
             // it. Only looking at the link itself tells the difference.
             ASSERT_EQ(mkdir((p + "-target").c_str(), 0700), 0);
             ASSERT_EQ(symlink((p + "-target").c_str(), p.c_str()), 0);
         }},
        {"a file", [](const std::string& p) { std::ofstream(p) << "x"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ScopedEnv tmp("TMPDIR", dir.Path().c_str());
        ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
        // RuntimeFolder sets this variable when it falls back to a fresh folder. Undoing that at
        // the end of each round keeps the next case from being handed this one's folder.
        ScopedEnv over("VC_RUNTIME_DIR", nullptr);
        // The name RuntimeFolder would normally pick with only TMPDIR set, so the obstacle stands
        // exactly in its way.
        const std::string usual = dir / ("videoconverter-" + std::to_string(geteuid()));
        c.plant(usual);
        if (::testing::Test::IsSkipped())
            return;
        struct stat before;
        // lstat, so that for the link case the link itself is compared before and after, not its
        // target. It also ends the test if nothing was planted.
        ASSERT_EQ(lstat(usual.c_str(), &before), 0);

        const std::string rt = RuntimeFolder();
        // rfind with position 0 can match only at the start, so this is a "starts with" test.
        ASSERT_EQ(rt.rfind(dir.Path() + FreshFolderPrefix(), 0), 0u) << rt;
        struct stat st;
        ASSERT_EQ(lstat(rt.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // The fresh folder records which process made it: process 4242 would leave "4242" and a
        // newline in the file "owner".
        EXPECT_EQ(ReadWholeFile(rt + "owner"), std::to_string(getpid()) + "\n");
        ASSERT_NE(getenv("VC_RUNTIME_DIR"), nullptr);
        EXPECT_EQ(std::string(getenv("VC_RUNTIME_DIR")) + "/", rt) << "the tools find it";
        EXPECT_EQ(RuntimeFolder(), rt) << "one fresh folder per process, not one per call";

        struct stat after;
        ASSERT_EQ(lstat(usual.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "left as it was";
        EXPECT_EQ(after.st_uid, before.st_uid);
        RemoveTree(rt);
    }
    // the same for a folder named by XDG_RUNTIME_DIR or VC_RUNTIME_DIR
    TempDir dir;
    ScopedEnv tmp("TMPDIR", dir.Path().c_str());
    ASSERT_EQ(mkdir((dir / "xdg").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "xdg/videoconverter").c_str(), 0775), 0);
    // With a umask of 022 the mkdir gives 0755, which is an acceptable mode; chmod brings back the
    // group write bit that this case is about.
    ASSERT_EQ(chmod((dir / "xdg/videoconverter").c_str(), 0775), 0);
    ScopedEnv over("VC_RUNTIME_DIR", nullptr);
    ScopedEnv xdg("XDG_RUNTIME_DIR", (dir / "xdg").c_str());
    // The fresh folder is made under TMPDIR, not beside the refused one in XDG_RUNTIME_DIR.
    EXPECT_EQ(RuntimeFolder().rfind(dir.Path() + FreshFolderPrefix(), 0), 0u);
}

TEST(Folders, ProgramFolderAndItsOverride) {
    const std::string pf = ProgramFolder();
    ASSERT_FALSE(pf.empty());
    EXPECT_EQ(pf.back(), '/');
    // The test program itself lies in its program folder, so its own name is a file that must be
    // found there.
    EXPECT_TRUE(PathExists(pf + "platform_tests")) << pf;
    SetProgramFolderOverride("/opt/vc");
    EXPECT_EQ(ProgramFolder(), "/opt/vc/");
    EXPECT_EQ(WindowsFolder(), "/opt/vc");
    // An empty override brings back the real folder. The override outlives the call that sets it,
    // so leaving it in place would affect later tests in the same process.
    SetProgramFolderOverride("");
    EXPECT_EQ(ProgramFolder(), pf);
}

TEST(Folders, UserFolders) {
    TempDir dir;
    const std::string home = dir / "home";
    ASSERT_TRUE(MakeFolder(home));
    ScopedEnv h("HOME", home.c_str());
    ScopedEnv x("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(HomeFolder(), home + "/");
    EXPECT_EQ(ConfigFolder("Video Converter"), home + "/.config/Video Converter/");
    // Slashes in the program name become underscores, so the name stays a single folder and ".."
    // cannot lead out of .config.
    EXPECT_EQ(ConfigFolder("a/../b"), home + "/.config/a_.._b/");
    // Without a user-dirs.dirs file the answer is Videos under the home folder, even though that
    // folder does not exist here.
    EXPECT_EQ(VideosFolder(), home + "/Videos/");

    ASSERT_TRUE(MakeFolder(home + "/.config"));
    std::ofstream(home + "/.config/user-dirs.dirs")
        << "# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
    EXPECT_EQ(VideosFolder(), home + "/Filme/");
    ScopedEnv c("XDG_CONFIG_HOME", (dir / "cfg").c_str());
    EXPECT_EQ(ConfigFolder("P"), dir / "cfg/P/");
    EXPECT_EQ(VideosFolder(), home + "/Videos/") << "user-dirs.dirs is read from the new place";
}

TEST(Folders, FindFileNoCase) {
    TempDir dir;
    ASSERT_TRUE(MakeFolder(dir / "fonts"));
    std::ofstream(dir / "fonts/Arial.ttf") << "x";
    // The result carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(FindFileNoCase(dir / "fonts", "ARIAL.TTF"), dir / "fonts/Arial.ttf");
    EXPECT_EQ(FindFileNoCase(dir / "fonts/", "arial.ttf"), dir / "fonts/Arial.ttf");
    EXPECT_EQ(FindFileNoCase(dir / "fonts", "cour.ttf"), "");
    // This path would lead to an existing file, but the name has to be that of an entry directly
    // in the folder.
    EXPECT_EQ(FindFileNoCase(dir / "fonts", "../fonts/Arial.ttf"), "");
    EXPECT_EQ(FindFileNoCase(dir / "missing", "x"), "");
}

TEST(Folders, ReadWholeFileTakesRegularFilesOnly) {
    TempDir dir;
    const std::string file = dir / "Видео настройки.ini";
    const std::string bytes = std::string(70000, 'a') + "\n[main]\n";  // more than one read
    std::ofstream(file, std::ios::binary) << bytes;
    // Old content shows that the read replaces the string and does not append to it.
    std::string out = "stale";
    ASSERT_TRUE(platform::ReadWholeFile(file, out));
    EXPECT_EQ(out, bytes);

    EXPECT_FALSE(platform::ReadWholeFile(dir / "missing.ini", out));
    EXPECT_FALSE(platform::ReadWholeFile(dir.Path(), out));  // a folder
    // A FIFO with no writer would block a plain open for ever: refused at once instead.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(platform::ReadWholeFile(dir / "fifo", out));
}

TEST(Folders, WriteFileNoFollowRefusesLinksAndReplacesFiles) {
    TempDir dir;
    const std::string file = dir / "vcd.xml";
    ASSERT_TRUE(WriteFileNoFollow(file, "first, longer content"));
    // The second text is shorter on purpose: without truncation the file would read "second longer
    // content".
    ASSERT_TRUE(WriteFileNoFollow(file, "second"));
    EXPECT_EQ(ReadWholeFile(file), "second");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string victim = dir / "victim";
    std::ofstream(victim) << "precious";
    const std::string link = dir / "test.mpg";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_FALSE(WriteFileNoFollow(link, "overwritten"));
    EXPECT_EQ(ReadWholeFile(victim), "precious");

    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(WriteFileNoFollow(dir / "fifo", "x")) << "neither blocks nor writes a FIFO";
    EXPECT_FALSE(WriteFileNoFollow(dir / "no/such/folder/file", "x"));
}

TEST(Folders, RemoveTreeStaysInsideTheTree) {
    TempDir dir;
    // outside the tree: a folder and a file that links inside the tree point at
    ASSERT_TRUE(MakeFolder(dir / "outside"));
    std::ofstream(dir / "outside/keep.txt") << "keep";
    const std::string tree = dir / "__tempFolder__";
    ASSERT_TRUE(MakeFolder(tree));
    ASSERT_TRUE(MakeFolder(tree + "/sub"));
    ASSERT_TRUE(MakeFolder(tree + "/sub/deeper"));
    std::ofstream(tree + "/a.mpg") << "a";
    std::ofstream(tree + "/sub/deeper/b.mpg") << "b";
    ASSERT_EQ(symlink((dir / "outside").c_str(), (tree + "/sub/dirlink").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside/keep.txt").c_str(), (tree + "/filelink").c_str()), 0);
    // A link to nothing looks missing to a check that follows links. If it were passed over, the
    // folder would not be empty and could not be removed.
    ASSERT_EQ(symlink("/nonexistent", (tree + "/dangling").c_str()), 0);

    EXPECT_TRUE(RemoveTree(tree + "/"));
    EXPECT_FALSE(PathExists(tree));
    EXPECT_EQ(ReadWholeFile(dir / "outside/keep.txt"), "keep");

    // the tree itself given as a link: the link goes, its target stays
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "treelink").c_str()), 0);
    EXPECT_TRUE(RemoveTree(dir / "treelink"));
    EXPECT_TRUE(IsFolder(dir / "outside"));
    EXPECT_EQ(ReadWholeFile(dir / "outside/keep.txt"), "keep");

    EXPECT_TRUE(RemoveTree(dir / "never-existed")) << "nothing there is success";
    // These are refused outright, so false here differs from the success reported for a path that
    // does not exist.
    EXPECT_FALSE(RemoveTree("/"));
    EXPECT_FALSE(RemoveTree(""));
}

TEST(Folders, ExistenceTests) {
    TempDir dir;
    std::ofstream(dir / "file") << "x";
    EXPECT_TRUE(PathExists(dir / "file"));
    EXPECT_FALSE(IsFolder(dir / "file"));
    EXPECT_TRUE(IsFolder(dir.Path()));
    EXPECT_TRUE(IsWritableFolder(dir.Path()));
    EXPECT_FALSE(PathExists(""));
    EXPECT_FALSE(PathExists(dir / "missing"));
    EXPECT_TRUE(MakeFolder(dir / "new"));
    EXPECT_TRUE(MakeFolder(dir / "new")) << "an existing folder is fine";
    EXPECT_FALSE(MakeFolder(dir / "file")) << "a file is not a folder";
    EXPECT_FALSE(MakeFolder(dir / "a/b")) << "one level only";
    // Root may write whatever the mode bits say, so the read-only check means something only for
    // an ordinary user.
    if (geteuid() != 0) {
        chmod((dir / "new").c_str(), 0500);
        EXPECT_FALSE(IsWritableFolder(dir / "new"));
        chmod((dir / "new").c_str(), 0700);
    }
}
