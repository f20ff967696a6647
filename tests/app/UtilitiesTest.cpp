#include "app/Utilities.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestFolder.h"

namespace {

TEST(TimeTextTest, HoursMinutesSeconds) {
    struct Case {
        double seconds;
        const char* text;
        const char* digits;
    } cases[] = {
        {0, "00:00:00", "000000"},
        {3725.9, "01:02:05", "010205"},  // fractions are cut, not rounded
        {59.999, "00:00:59", "000059"},
        {360000, "100:00:00", "1000000"},  // hours are not limited to two digits
        {-5, "00:00:00", "000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeText(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(TimeDigits(c.seconds), c.digits) << c.seconds;
    }
}

// A trim point shows its milliseconds only when there are some.
TEST(TimeTextTest, TrimPointsAddMillisecondsOnlyWhenNotZero) {
    const struct {
        uint32_t ms;
        const char* text;
    } cases[] = {{0, "00:00:00"},          {999, "00:00:00.999"},          {1000, "00:00:01"},
                 {61001, "00:01:01.001"},  {3599999, "00:59:59.999"},      {3600000, "01:00:00"},
                 {360000000, "100:00:00"}, {4294967295u, "1193:02:47.295"}};
    for (const auto& c : cases)
        EXPECT_EQ(TrimTimeText(c.ms), c.text) << c.ms;
}

TEST(FileSizeTextTest, MegabytesBelowOneGigabyte) {
    EXPECT_EQ(FileSizeTextOf(1610612736), "1.50 GB");
    EXPECT_EQ(FileSizeTextOf(524288), "0.50 MB");
    EXPECT_EQ(FileSizeTextOf(1073741824LL - 1048576), "1023.00 MB");
    EXPECT_EQ(FileSizeTextOf(1073741824LL), "1.00 GB");
    EXPECT_EQ(FileSizeTextOf(6442450944LL), "6.00 GB");  // beyond 32 bits

    TestFolder tmp;
    std::string f = tmp.Write("half.bin", std::string(524288, 'x'));
    EXPECT_EQ(FileSizeText(f), "0.50 MB");
    EXPECT_EQ(FileSizeBytes(f), 524288u);
    EXPECT_EQ(FileSize64(tmp.Path() + "none"), -1);
}

TEST(FolderCheckTest, Table) {
    struct Case {
        std::string path;
        int result;
    } cases[] = {
        {"/", 0},
        {"/home/x/Out", 0},
        {"/home/x/My Videos", 0},  // inner blanks are fine
        {"/home/x/Out/", 1},       // trailing "/" after the root
        // Linux takes hidden folders and names ending in a dot or a blank.
        {"/home/x/.local/out", 0},
        {"/home/x/Season 1.", 0},
        {"/a./b", 0},
        {"/ a", 0},
        {"/a /b", 0},
        {"/a/\tb", 0},
        {"/a/b:c?d*e|f", 0},
        {"/a/.", 0},
        {"/a/..", 1},  // leaves the folder instead of naming one
        {"/a/../b", 1},
        {"relative/path", 1},
        {"", 1},
        {"//", 1},  // empty components
        {"/a//b", 1},
        {"/a/" + std::string(255, 'x'), 0},
        {"/a/" + std::string(256, 'x'), 1},  // longer than a name may be
        {std::string("/a/b\0c", 6), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFolderPath(c.path, false), c.result) << c.path;
}

TEST(FolderCheckTest, CreateModeMakesEveryMissingFolder) {
    TestFolder tmp;
    std::string target = tmp.Path() + "a/b/c";
    EXPECT_EQ(CheckFolderPath(target, true), 0);
    EXPECT_TRUE(FolderExists(tmp.Path() + "a/b"));
    EXPECT_TRUE(FolderExists(target));
    // An invalid path creates nothing, not even its valid leading part.
    EXPECT_EQ(CheckFolderPath(tmp.Path() + "new/../bad", true), 1);
    EXPECT_FALSE(FileExists(tmp.Path() + "new"));
    // Hidden folders and names ending in a dot are made as typed.
    EXPECT_EQ(CheckFolderPath(tmp.Path() + ".local/Season 1.", true), 0);
    EXPECT_TRUE(FolderExists(tmp.Path() + ".local/Season 1."));
    // A file in the way cannot become a folder.
    tmp.Write("file", "x");
    EXPECT_EQ(CheckFolderPath(tmp.Path() + "file/sub", true), 2);
}

TEST(FolderCheckTest, ValidateFolderAsksBeforeCreating) {
    TestFolder tmp;
    std::vector<std::string> warnings, questions;
    auto warn = [&](const std::string& t) { warnings.push_back(t); };
    bool answer = false;
    auto ask = [&](const std::string& t) {
        questions.push_back(t);
        return answer;
    };
    const std::string missing = tmp.Path() + "Out";

    EXPECT_EQ(ValidateFolder(tmp.Path() + "Out/", warn, ask), 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "The folder:\n\n" + tmp.Path() + "Out/\n\nis invalid. Please reenter.");

    EXPECT_EQ(ValidateFolder(missing, warn, ask), -1);  // the user said No
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "The folder:\n\n" + missing +
                                "\n\ndoes not exist. Do you want the folder to be created?");
    EXPECT_FALSE(FileExists(missing));

    answer = true;
    EXPECT_EQ(ValidateFolder(missing, warn, ask), 0);
    EXPECT_TRUE(FolderExists(missing));
    EXPECT_EQ(ValidateFolder(missing, warn, ask), 0);  // exists now: no second question
    EXPECT_EQ(questions.size(), 2u);

    tmp.Write("file", "x");
    EXPECT_EQ(ValidateFolder(tmp.Path() + "file/sub", warn, ask), 2);
    EXPECT_EQ(warnings.back(), FolderCannotCreateText(tmp.Path() + "file/sub"));
}

TEST(PathPartsTest, FolderBaseAndExtension) {
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
        const char* ext;
    } cases[] = {
        {"/v/clip.mp4", "/v/", "clip", ".mp4"},
        {"/v/a.b.avi", "/v/", "a.b", ".avi"},
        {"clip.mpg", "", "clip", ".mpg"},              // no "/": empty folder part
        {"/home/x.y/clip", "/home/x.y/", "clip", ""},  // dots in folder names only
        {"/v/", "/v/", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(BaseName(c.path), c.base) << c.path;
        EXPECT_EQ(ExtensionOf(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(DoubleBackslashes("a\\b\\\\c"), "a\\\\b\\\\\\\\c");
}

TEST(CutTextTest, NeverSplitsACharacter) {
    EXPECT_EQ(CutText("abcdef", 3), "abc");
    EXPECT_EQ(CutText("ab\xC3\xA4", 3), "ab");  // "ä" would not fit whole
    EXPECT_EQ(CutText("ab\xC3\xA4", 4), "ab\xC3\xA4");
    EXPECT_EQ(CutText("\xE2\x82\xAC\xE2\x82\xAC", 5), "\xE2\x82\xAC");
}

TEST(CreateFolderPathTest, CreatesMissingParentsInOrder) {
    TestFolder tmp;
    CreateFolderPath(tmp.Path() + "a");
    EXPECT_TRUE(CreateFolderPath(tmp.Path() + "a/b/c/"));
    EXPECT_TRUE(FolderExists(tmp.Path() + "a/b/c"));
    tmp.Write("f", "x");
    EXPECT_FALSE(CreateFolderPath(tmp.Path() + "f/g"));
}

}  // namespace
