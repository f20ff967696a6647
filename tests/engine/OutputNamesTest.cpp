// The names a batch claims in the output folder and the moves that claim them: nothing that
// exists (a file, a folder, a link that leads nowhere) is ever used or replaced, names stay
// within 255 bytes without splitting a character, and a move across file systems leaves no
// half file under the final name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include "TestFiles.h"
#include "app/Utilities.h"
#include "engine/OutputNames.h"
#include "platform/Folders.h"

using namespace output_names;

namespace {

class OutputNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vc-names-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = std::string(pattern) + "/";
    }
    void TearDown() override { platform::RemoveTree(tmp_); }
    void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string tmp_;
};

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// True when text is whole UTF-8: no character cut at its end.
bool WholeUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t len = c < 0x80         ? 1
                           : (c >> 5) == 6  ? 2
                           : (c >> 4) == 14 ? 3
                           : (c >> 3) == 30 ? 4
                                            : 0;
        if (len == 0 || i + len > text.size())
            return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += len;
    }
    return true;
}

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST_F(OutputNamesTest, NumberedNamesFitInAFolderEntryWithoutSplittingACharacter) {
    struct Case {
        const char* what;
        std::string stem;
        int n;
        std::string ext;
        std::string expectedName;  // empty: only the rules below are checked
    } cases[] = {
        {"short", "clip", 0, ".mpg", "clip.mpg"},
        {"short, numbered", "clip", 12, ".mpg", "clip_12.mpg"},
        {"exactly 255 bytes", std::string(251, 'a'), 0, ".mpg", std::string(251, 'a') + ".mpg"},
        {"255 bytes numbered", std::string(251, 'a'), 1, ".mpg", std::string(249, 'a') + "_1.mpg"},
        {"too long already", std::string(300, 'b'), 0, ".vob", std::string(251, 'b') + ".vob"},
        // 2-byte letters: 249 bytes of room for n 1 cannot hold 125 of them (250 bytes).
        {"two-byte letters", Repeat("\xc3\xa9", 125), 1, ".mpg",
         Repeat("\xc3\xa9", 124) + "_1.mpg"},
        // 4-byte letters (an emoji each): cut to whole ones.
        {"four-byte letters", Repeat("\xf0\x9f\x8e\xac", 70), 3, ".mp4", ""},
        {"no extension", std::string(260, 'c'), 7, "", std::string(253, 'c') + "_7"},
    };
    for (const Case& c : cases) {
        const std::string path = NumberedName("/out/", c.stem, c.n, c.ext);
        const std::string name = NameOf(path);
        EXPECT_EQ(path.substr(0, 5), "/out/") << c.what;
        EXPECT_LE(name.size(), kMaxNameBytes) << c.what;
        EXPECT_TRUE(WholeUtf8(name)) << c.what;
        if (!c.expectedName.empty())
            EXPECT_EQ(name, c.expectedName) << c.what;
        const std::string tail = (c.n ? "_" + std::to_string(c.n) : "") + c.ext;
        EXPECT_EQ(name.substr(name.size() - tail.size()), tail) << c.what;
    }
    // The folder may be given without its "/".
    EXPECT_EQ(NumberedName("/out", "clip", 2, ".avi"), "/out/clip_2.avi");
}

TEST_F(OutputNamesTest, AnythingAtANameTakesIt) {
    Write(tmp_ + "clip.mpg", "earlier");
    ASSERT_EQ(symlink((tmp_ + "nowhere").c_str(), (tmp_ + "clip_1.mpg").c_str()), 0);
    ASSERT_EQ(mkdir((tmp_ + "clip_2.mpg").c_str(), 0755), 0);
    EXPECT_TRUE(NameTaken(tmp_ + "clip_1.mpg"));  // a link that leads nowhere
    EXPECT_FALSE(NameTaken(tmp_ + "clip_3.mpg"));
    EXPECT_EQ(FirstFreeName(tmp_, "clip", ".mpg"), tmp_ + "clip_3.mpg");

    // The move claims the first free name and leaves what holds the others alone.
    Write(tmp_ + "new", "new");
    EXPECT_EQ(MoveToFreeName(tmp_ + "new", tmp_, "clip", ".mpg"), tmp_ + "clip_3.mpg");
    EXPECT_EQ(ReadWholeFile(tmp_ + "clip_3.mpg"), "new");
    EXPECT_EQ(ReadWholeFile(tmp_ + "clip.mpg"), "earlier");
    char target[64] = {};
    ASSERT_GT(readlink((tmp_ + "clip_1.mpg").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), tmp_ + "nowhere");
    EXPECT_FALSE(Exists(tmp_ + "nowhere"));
    EXPECT_EQ(ListFolder(tmp_),
              (std::vector<std::string>{"clip.mpg", "clip_1.mpg", "clip_2.mpg", "clip_3.mpg"}));
}

TEST_F(OutputNamesTest, AMoveNeverReplaces) {
    Write(tmp_ + "a", "mine");
    Write(tmp_ + "b", "theirs");
    ASSERT_EQ(symlink((tmp_ + "nowhere").c_str(), (tmp_ + "link").c_str()), 0);
    EXPECT_EQ(MoveNoReplace(tmp_ + "a", tmp_ + "b"), MoveResult::Taken);
    EXPECT_EQ(MoveNoReplace(tmp_ + "a", tmp_ + "link"), MoveResult::Taken);
    EXPECT_EQ(ReadWholeFile(tmp_ + "a"), "mine");
    EXPECT_EQ(ReadWholeFile(tmp_ + "b"), "theirs");
    EXPECT_FALSE(Exists(tmp_ + "nowhere"));  // not written through the link
    EXPECT_EQ(MoveNoReplace(tmp_ + "a", tmp_ + "c"), MoveResult::Moved);
    EXPECT_EQ(ReadWholeFile(tmp_ + "c"), "mine");
    EXPECT_FALSE(Exists(tmp_ + "a"));
    // A missing source or a target folder that is not there: Failed, nothing made.
    EXPECT_EQ(MoveNoReplace(tmp_ + "a", tmp_ + "d"), MoveResult::Failed);
    EXPECT_EQ(MoveNoReplace(tmp_ + "c", tmp_ + "no/d"), MoveResult::Failed);
    EXPECT_EQ(ReadWholeFile(tmp_ + "c"), "mine");
}

TEST_F(OutputNamesTest, AMoveAcrossFileSystemsCopiesBesideTheTargetFirst) {
    // /dev/shm is a file system of its own on most machines; where it is not, there is no
    // second file system to try.
    struct stat shm {
    }, here{};
    if (stat("/dev/shm", &shm) != 0 || stat(tmp_.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    char pattern[] = "/dev/shm/vc-names-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string other = std::string(pattern) + "/";
    const std::string big(3 << 20, 'v');  // more than one copy buffer
    Write(other + "part", big);
    ASSERT_EQ(chmod((other + "part").c_str(), 0640), 0);
    Write(tmp_ + "taken", "theirs");
    EXPECT_EQ(MoveNoReplace(other + "part", tmp_ + "taken"), MoveResult::Taken);
    EXPECT_EQ(ReadWholeFile(tmp_ + "taken"), "theirs");
    EXPECT_EQ(MoveNoReplace(other + "part", tmp_ + "moved"), MoveResult::Moved);
    EXPECT_EQ(ReadWholeFile(tmp_ + "moved"), big);
    struct stat st {};
    ASSERT_EQ(stat((tmp_ + "moved").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(Exists(other + "part"));
    EXPECT_EQ(ListFolder(tmp_), (std::vector<std::string>{"moved", "taken"}));  // no copy left
    platform::RemoveTree(other);
}

TEST_F(OutputNamesTest, FoldersAreMadeNewAndRenamedOntoNothing) {
    ASSERT_EQ(mkdir((tmp_ + "Disc").c_str(), 0755), 0);
    Write(tmp_ + "Disc/keep", "x");
    Write(tmp_ + "Disc_1", "a file");
    ASSERT_EQ(symlink((tmp_ + "nowhere").c_str(), (tmp_ + "Disc_2").c_str()), 0);
    EXPECT_EQ(MakeFreshFolder(tmp_, "Disc"), tmp_ + "Disc_3");
    EXPECT_EQ(MakeFreshFolder(tmp_, "Disc"), tmp_ + "Disc_4");
    EXPECT_EQ(ListFolder(tmp_ + "Disc"), std::vector<std::string>{"keep"});
    EXPECT_EQ(MakeFreshFolder(tmp_ + "missing/", "Disc"), "");
    // with a companion: a name whose image is taken is not free, however free the folder is
    Write(tmp_ + "Iso.iso", "image");
    Write(tmp_ + "Iso_1.iso", "image");
    EXPECT_EQ(MakeFreshFolder(tmp_, "Iso", ".iso"), tmp_ + "Iso_2");
    EXPECT_FALSE(Exists(tmp_ + "Iso"));
    // a long label is cut so that its image's name fits too, and both share the cut name
    const std::string longStem(300, 'L');
    const std::string made = MakeFreshFolder(tmp_, longStem, ".iso");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.size() - tmp_.size() + 4, 255u);

    // An empty folder at the name would be replaced by a plain rename: it must stay.
    const std::string work = MakeWorkFolder(tmp_);
    ASSERT_FALSE(work.empty());
    Write(work + "001.mpg", "part");
    EXPECT_EQ(RenameFolderToFreeName(work, tmp_, "Disc"), tmp_ + "Disc_5");
    EXPECT_EQ(ReadWholeFile(tmp_ + "Disc_5/001.mpg"), "part");
    EXPECT_TRUE(ListFolder(tmp_ + "Disc_3").empty());
    EXPECT_FALSE(Exists(work));
}

TEST_F(OutputNamesTest, WorkFoldersArePrivateAndNeverShared) {
    const std::string a = MakeWorkFolder(tmp_);
    const std::string b = MakeWorkFolder(tmp_.substr(0, tmp_.size() - 1));  // without its "/"
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    for (const std::string& w : {a, b}) {
        EXPECT_EQ(w.rfind(tmp_ + ".videoconverter-work-", 0), 0u) << w;
        EXPECT_EQ(w.back(), '/');
        struct stat st {};
        ASSERT_EQ(lstat(w.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_EQ(MakeWorkFolder(tmp_ + "missing"), "");
}

}  // namespace
