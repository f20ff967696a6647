#include "app/LangTable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestFolder.h"

namespace {

struct Lookup {
    const char* section;
    const char* key;
    const char* expected;
};

class LangTableTest : public ::testing::Test {
protected:
    TestFolder tmp;
    CLangTable table;
    void LoadText(const std::string& text) { ASSERT_TRUE(table.Load(tmp.Write("lang.ini", text))); }
    void Expect(const std::vector<Lookup>& cases) {
        for (const auto& c : cases) {
            EXPECT_EQ(table.Lookup(c.section, c.key), c.expected)
                << "[" << c.section << "] \"" << c.key << "\"";
        }
    }
};

TEST_F(LangTableTest, LineKindsAndLookupRules) {
    LoadText(
        "loose=before any header\r\n"
        "[MainDialog]\r\n"
        "Stop=Halt\r\n"
        "Open =Offen\n"
        "Exit= Ende\n"
        ";Remove=commented out\n"
        " [Indented]\n"
        "\n"
        "[ Spaced ]\n"
        "inner=kept blanks in name\n"
        "[[Double]]\n"
        "x=y\n"
        "[MainDialog]\n"
        "Help=Hilfe\n"
        "Stop=Replaced\n"
        "Key Only\n"
        "a=b=c\n");
    Expect({
        {"MainDialog", "Stop", "Replaced"},    // repeated trimmed key: the later value replaces
        {"MainDialog", "stop", ""},            // keys are case-sensitive
        {"maindialog", "Stop", ""},            // and so are sections
        {"MainDialog", "Open", "Offen"},       // stored key is trimmed
        {"MainDialog", "Exit", " Ende"},       // the value keeps its leading blank
        {"MainDialog", "Stop  ", "Replaced"},  // trailing blanks of the asked key go
        {"MainDialog", " Stop", ""},           // leading ones stay
        {"MainDialog", ";Remove", ""},         // a comment is no entry
        {"MainDialog", "Help", "Hilfe"},       // a repeated header continues its section
        {"MainDialog", " [Indented]", ""},     // an indented bracket line is an entry...
        {"MainDialog", "[Indented]", ""},      // ...stored with its blank, found by neither
        {" Spaced ", "inner", "kept blanks in name"},
        {"Spaced", "inner", ""},
        {"Double", "x", "y"},  // all leading "[" and trailing "]" are removed
        {"MainDialog", "Key Only", ""},
        {"MainDialog", "a", "b=c"},  // the first "=" splits
        {"", "loose", "before any header"},
        {"MainDialog", "loose", ""},
    });
}

TEST_F(LangTableTest, BlankBeforeEqualsIsAppendedAgainAndFirstMatchWins) {
    // "Stop =B" is compared untrimmed ("Stop "), matches no stored key and is appended; the
    // first entry keeps answering.
    LoadText("[S]\nStop=A\nStop =B\n");
    EXPECT_EQ(table.Lookup("S", "Stop"), "A");
}

TEST_F(LangTableTest, FileWithoutHeadersAndByteOrderMark) {
    LoadText("\xEF\xBB\xBF[MainDialog]\nStop=Halt\n[General]\nOK=Gut\n");
    EXPECT_EQ(table.Lookup("MainDialog", "Stop"), "");
    EXPECT_EQ(table.Lookup("", "Stop"), "Halt");  // fell into the unnamed section
    EXPECT_EQ(table.Lookup("General", "OK"), "Gut");

    LoadText("Stop=Halt\n");
    EXPECT_EQ(table.Lookup("MainDialog", "Stop"), "");
    EXPECT_EQ(table.LastError(), "Unable to locate specified key: [MainDialog]");
    EXPECT_EQ(table.Lookup("", "Go"), "");
    EXPECT_EQ(table.LastError(), "Unable to locate specified value: Go.");
}

TEST_F(LangTableTest, OverlongLineEndsReading) {
    std::string ok = "[S]\nfirst=1\nlong=" + std::string(2047 - 5, 'x') + "\n";
    std::string tooLong = "cut=" + std::string(2044, 'y') + "\nafter=2\n";  // 2048 characters
    LoadText(ok + tooLong);
    EXPECT_EQ(table.Lookup("S", "first"), "1");
    EXPECT_EQ(table.Lookup("S", "long").size(), 2042u);  // a line of exactly 2047 is read
    EXPECT_EQ(table.Lookup("S", "cut"), "");
    EXPECT_EQ(table.Lookup("S", "after"), "");
}

TEST_F(LangTableTest, MissingFileKeepsPreviousTexts) {
    LoadText("[S]\nk=v\n");
    EXPECT_FALSE(table.Load(tmp.Path() + "gone.ini"));
    EXPECT_EQ(table.Lookup("S", "k"), "v");
    EXPECT_EQ(table.FilePath(), tmp.Path() + "gone.ini");
}

TEST_F(LangTableTest, UnreadableFileEmptiesTableAndSetsOpenError) {
    LoadText("[S]\nk=v\n");
    // A folder in place of the file exists but cannot be read as one (a file without read
    // permission would not do: tests may run as root).
    std::string locked = tmp.Path() + "folder.ini";
    ::mkdir(locked.c_str(), 0700);
    EXPECT_FALSE(table.Load(locked));
    EXPECT_EQ(table.LastError(), "Unable to open file: \"" + locked + "\"!!");
    EXPECT_EQ(table.Lookup("S", "k"), "");
}

}  // namespace
