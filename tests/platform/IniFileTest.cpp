#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fstream>
#include <sstream>

#include "TempDir.h"
#include "TestFiles.h"

using namespace platform;

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

const char kFixture[] =
    "orphan=before any section\n"
    "; a comment line\n"
    "[Main]\n"
    "  Key1 =  value one  \t\n"
    "key2=\"  quoted value  \"\n"
    "  ;Key3=commented out\n"
    "Dup=first\n"
    "Dup=second\n"
    "Num=  42abc\n"
    "Neg=-17x\n"
    "Plus=+8\n"
    "NoDigits=abc\n"
    "Empty=\n"
    "no equals sign here\n"
    "Path=/home/u/Videos/a=b.mpg\n"
    "\n"
    "[ Other Section ]\n"
    "Key1=other\n"
    "; trailing comment of Other Section\n"
    "\n"
    "[MAIN]\n"
    "Late=in a repeated header\n"
    "Dup=third\n";

}  // namespace

TEST(IniFile, ReadsWithTheSemanticsTheSettingsRelyOn) {
    TempDir dir;
    const std::string file = dir / "savedata.dll";
    WriteFile(file, kFixture);

    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"MAIN", "KEY1", "value one"},               // names ignore case, values are trimmed
        {"main", "key2", "  quoted value  "},        // one pair of enclosing quotes goes
        {"Main", "Key3", "<def>"},                   // ';' comment even after blanks
        {"Main", "Dup", "first"},                    // duplicate keys: the first wins
        {"Main", "no equals sign here", "<def>"},    // not an entry
        {"Main", "Path", "/home/u/Videos/a=b.mpg"},  // only the first '=' splits
        {"other section", "key1", "other"},          // blanks inside the brackets trimmed
        {"Other Section", "Key2", "<def>"},
        {"Main", "Late", "in a repeated header"},  // a repeated header still holds entries
        {"", "orphan", "<def>"},                   // lines before the first header: nothing
        {"Missing", "Key1", "<def>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "<def>", file), c.expected)
            << c.section << "/" << c.key;
    }

    struct IntCase {
        const char* key;
        int expected;
    } ints[] = {
        {"Num", 42},     {"Neg", -17},  {"Plus", 8},
        {"NoDigits", 0}, {"Empty", 99},  // an empty value reads as the default
        {"Missing", 99},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(GetPrivateProfileInt("main", c.key, 99, file), c.expected) << c.key;

    EXPECT_EQ(GetPrivateProfileSectionNames(file),
              (std::vector<std::string>{"Main", "Other Section"}));
}

TEST(IniFile, WriteChangesOneLineAndKeepsEverythingElse) {
    TempDir dir;
    const std::string file = dir / "savedata.dll";
    WriteFile(file, kFixture);
    std::string expected = kFixture;

    // an existing key: only its line changes, with the key spelt as the file has it
    ASSERT_TRUE(WritePrivateProfileString("main", "KEY1", "new value", file));
    expected.replace(expected.find("  Key1 =  value one  \t\n"),
                     std::string("  Key1 =  value one  \t\n").size(), "Key1=new value\n");
    EXPECT_EQ(ReadWholeFile(file), expected);

    // the first of duplicate keys is the one that is written (and read back)
    ASSERT_TRUE(WritePrivateProfileString("Main", "dup", "changed", file));
    expected.replace(expected.find("Dup=first\n"), 10, "Dup=changed\n");
    EXPECT_EQ(ReadWholeFile(file), expected);
    EXPECT_EQ(GetPrivateProfileString("Main", "Dup", "", file), "changed");

    // a new key of an existing section goes after the section's last entry, before the
    // blank line and the comment that lead to the next header
    ASSERT_TRUE(WritePrivateProfileString("OTHER SECTION", "Added", "1", file));
    expected.replace(expected.find("Key1=other\n"), 11, "Key1=other\nAdded=1\n");
    EXPECT_EQ(ReadWholeFile(file), expected);

    // a new section is appended at the end
    ASSERT_TRUE(WritePrivateProfileString("Fresh", "A", "b", file));
    expected += "\n[Fresh]\nA=b\n";
    EXPECT_EQ(ReadWholeFile(file), expected);

    // every value written reads back
    EXPECT_EQ(GetPrivateProfileString("Main", "Key1", "", file), "new value");
    EXPECT_EQ(GetPrivateProfileString("other section", "added", "", file), "1");
    EXPECT_EQ(GetPrivateProfileString("fresh", "a", "", file), "b");
}

TEST(IniFile, MissingFileReadsEmptyAndIsCreatedByTheFirstWrite) {
    TempDir dir;
    const std::string file = dir / "new.ini";
    EXPECT_EQ(GetPrivateProfileString("main", "x", "def", file), "def");
    EXPECT_EQ(GetPrivateProfileInt("main", "x", 7, file), 7);
    EXPECT_TRUE(GetPrivateProfileSectionNames(file).empty());

    ASSERT_TRUE(WritePrivateProfileString("main", "OutputFolder", "/tmp/out/", file));
    EXPECT_EQ(ReadWholeFile(file), "[main]\nOutputFolder=/tmp/out/\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "a new settings file is private to its user";

    // a folder that does not exist: the write fails and creates nothing
    EXPECT_FALSE(WritePrivateProfileString("main", "x", "1", dir / "no/such/file.ini"));
}

TEST(IniFile, CrLfFilesStayCrLfAndAByteOrderMarkStays) {
    TempDir dir;
    const std::string file = dir / "app.ini";
    WriteFile(file, "\xEF\xBB\xBF[main]\r\nAppName=Video Converter\r\n");
    EXPECT_EQ(GetPrivateProfileString("main", "AppName", "", file), "Video Converter");
    ASSERT_TRUE(WritePrivateProfileString("main", "Other", "x", file));
    EXPECT_EQ(ReadWholeFile(file), "\xEF\xBB\xBF[main]\r\nAppName=Video Converter\r\nOther=x\r\n");
}

// Found by fuzzing: with stray carriage returns before a line feed, every write took one
// more of them away, so a file never settled and a write changed lines it did not touch.
TEST(IniFile, WritesOfStrayCarriageReturnsSettleAtOnce) {
    platform::IniDocument doc;
    doc.Parse("[a]\nx=1\r\r\r\n[b\r\r]\r\r\ny=2\r\r");
    const std::string once = doc.Text();
    platform::IniDocument again;
    again.Parse(once);
    EXPECT_EQ(again.Text(), once);
    EXPECT_EQ(once, "[a]\nx=1\n[b\r\r]\ny=2\n");
    EXPECT_EQ(again.SectionNames(), doc.SectionNames());
}

TEST(IniFile, RefusesWritesThatWouldChangeOtherEntries) {
    TempDir dir;
    const std::string file = dir / "savedata.dll";
    WriteFile(file, "[main]\nOutputFolder=/a/\n");
    const std::string before = ReadWholeFile(file);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"main", "OutputFolder", "/x/\nCPUUsage=2"},  // a folder name with a line break
        {"main", "OutputFolder", "/x/\r[evil]"},
        {"main", "Out\nFolder", "1"},
        {"main", "a=b", "1"},
        {"main", "[x", "1"},
        {"main", ";x", "1"},
        {"main", "  ", "1"},
        {"ma]in", "k", "1"},
        {"ma\nin", "k", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file)) << c.key;
        EXPECT_EQ(ReadWholeFile(file), before);
    }
}

TEST(IniFile, LongValuesAreCutAtACharacterBoundary) {
    TempDir dir;
    const std::string file = dir / "a.ini";
    // "ab" then three 2-byte letters: cutting at 5 bytes would split the third letter
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "ab\xC3\xA9\xC3\xA9\xC3\xA9", file));
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", file, 5), "ab\xC3\xA9");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", file, 6), "ab\xC3\xA9\xC3\xA9");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", file, 0), "");
}

TEST(IniFile, DocumentParsesOnceAndSavesThroughARename) {
    TempDir dir;
    IniDocument doc;
    EXPECT_FALSE(doc.Load(dir / "missing.ini"));
    doc.Parse("[profile1]\nprofile_shortname=vcdimg\n[Profile2]\nname=x\n");
    EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"profile1", "Profile2"}));
    ASSERT_NE(doc.Find("PROFILE1", "Profile_ShortName"), nullptr);
    EXPECT_EQ(*doc.Find("PROFILE1", "Profile_ShortName"), "vcdimg");
    EXPECT_EQ(doc.Find("profile2", "profile_shortname"), nullptr);

    // Save replaces a symbolic link at the path with the file, never writing through it
    const std::string target = dir / "target.ini";
    WriteFile(target, "untouched");
    const std::string link = dir / "link.ini";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(doc.Save(link));
    EXPECT_EQ(ReadWholeFile(target), "untouched");
    EXPECT_EQ(ReadWholeFile(link), doc.Text());
}

TEST(IniFile, LeadingInt) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"0", 0},
        {"123", 123},
        {"  45", 45},
        {"\t-3", -3},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        {"3.9", 3},
        {"1e5", 1},
        {"007", 7},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},  // clamped, no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeadingInt(c.text), c.expected) << '"' << c.text << '"';
}
