/*
 * Checks an input mask model that turns a mask such as [0-5][0-9] into a row of positions, each
 * either fixed text or a set of accepted characters. Init parses the mask and loads data; typing,
 * deleting, clicks and pastes then work through an insertion point and a selection. Results are
 * read back as Text, which shows the fixed characters and an underscore for each blank, and as
 * GetData, which returns just the filled editable characters.
 */
#include "ui/controls/MaskModel.h"

#include <gtest/gtest.h>

using controls::MaskModel;

namespace {

// Eight positions: the digits are editable at 0, 1, 3, 4, 6 and 7, and the colons are fixed at 2
// and 5. The first hour digit also stops at 5, so hours up to 59 pass.
const char* const kTime = "[0-5][0-9]:[0-5][0-9]:[0-5][0-9]";

// The members of an editable position's set, in code order.
std::string Members(const MaskModel::Position& p) {
    std::string s;
    // An int counter, because an unsigned char would wrap from 255 to 0 and the loop would not
    // end.
    for (int c = 0; c < 256; ++c)
        if (p.allowed.test(c))
            s += static_cast<char>(c);
    return s;
}

MaskModel Time(const std::string& data) {
    MaskModel m;
    // A fatal ASSERT needs a function returning void, so a failed Init is reported here and the
    // model is returned anyway.
    EXPECT_EQ(m.Init(kTime, data), MaskModel::InitResult::Ok);
    return m;
}

}  // namespace

TEST(MaskModel, TimeMaskPositions) {
    MaskModel m = Time("");
    ASSERT_EQ(m.Count(), 8);
    const char* want[] = {"012345",     "0123456789", ":",      "012345",
                          "0123456789", ":",          "012345", "0123456789"};
    for (int i = 0; i < 8; ++i) {
        const auto& p = m.Positions()[i];
        EXPECT_EQ(p.fixed ? std::string(1, p.ch) : Members(p), want[i]) << i;
        // The comparison above cannot tell a fixed colon from an editable set holding just a
        // colon; this one can.
        EXPECT_EQ(p.fixed, i == 2 || i == 5) << i;
    }
    EXPECT_EQ(m.Text(), "__:__:__");
    EXPECT_EQ(m.Insertion(), 0);
}

TEST(MaskModel, ParserSets) {
    struct Case {
        const char* mask;
        int position;
        const char* members;  // nullptr: a fixed position showing members[0] is not checked
        const char* why;
    } cases[] = {
        {"[abc]", 0, "abc", "plain members"},
        {"[a-c-e]", 0, "abcde", "chained ranges"},
        {"[a\\-c]", 0, "-ac", "an escaped dash is a member, not a range"},
        {"[\\\\x]", 0, "\\x", "an escaped backslash is a member"},
        {"[\\q]", 0, "q", "a backslash before another character is dropped"},
        {"[ab-]", 0, "-ab", "a dash at the end has nothing to reach: a member"},
        {"x[0-1]", 1, "01", "fixed characters before a set"},
        {"[]", 0, "", "an empty set accepts nothing"},
    };
    for (const Case& c : cases) {
        MaskModel m;
        ASSERT_EQ(m.Init(c.mask, ""), MaskModel::InitResult::Ok) << c.why;
        // Members lists by character code, not mask order: the dash (45) precedes the letters, so
        // [a\-c] reads back as "-ac". An empty set still takes up a position.
        EXPECT_EQ(Members(m.Positions()[c.position]), c.members) << c.why;
    }
}

TEST(MaskModel, FixedCharactersOutsideBrackets) {
    MaskModel m;
    // The mask is four characters once C++ has unescaped it. Outside brackets a dash makes no
    // range and a backslash is kept, unlike in a set.
    ASSERT_EQ(m.Init("a-\\b", ""), MaskModel::InitResult::Ok);
    EXPECT_EQ(m.Text(), "a-\\b");
    EXPECT_EQ(m.Insertion(), 4);  // no editable position: just past the text
}

TEST(MaskModel, InitFailures) {
    struct Case {
        const char* mask;
        MaskModel::InitResult want;
    } cases[] = {
        {"[0-9", MaskModel::InitResult::BracketsFailed},
        {"0-9]", MaskModel::InitResult::BracketsFailed},
        {"[[0-9]]", MaskModel::InitResult::BracketsFailed},
        {"[0-9]]", MaskModel::InitResult::BracketsFailed},
        {"[-9]", MaskModel::InitResult::SetValidCharsFailed},
        {"[0-5][-a]", MaskModel::InitResult::SetValidCharsFailed},
        {"[0-9\\]", MaskModel::InitResult::SetValidCharsFailed},  // "]" escaped: set left open
    };
    for (const Case& c : cases) {
        MaskModel m;
        // Data is passed along with the bad mask to show that a failed Init loads nothing and also
        // drops positions already parsed, such as the valid [0-5] before [-a].
        EXPECT_EQ(m.Init(c.mask, "12"), c.want) << c.mask;
        EXPECT_EQ(m.Count(), 0) << c.mask;
        EXPECT_EQ(m.Text(), "") << c.mask;
    }
}

TEST(MaskModel, LongMaskIsCutAtTheTableSize) {
    MaskModel m;
    // The x's use up all 256 positions, so the set behind them is cut off and the "5" has nowhere
    // to go. Init still returns Ok.
    ASSERT_EQ(m.Init(std::string(300, 'x') + "[0-9]", "5"), MaskModel::InitResult::Ok);
    EXPECT_EQ(m.Count(), MaskModel::kMaxPositions);
    EXPECT_EQ(m.Text(), std::string(256, 'x'));
    EXPECT_EQ(m.GetData(), "");
}

TEST(MaskModel, SetDataAndGetData) {
    struct Case {
        const char* data;
        const char* text;
        const char* back;
        const char* why;
    } cases[] = {
        {"012345", "01:23:45", "012345", "six digits"},
        {"712345", "_1:23:45", "12345", "first digit above 5: prompt there, rest in place"},
        {"1_0000", "1_:00:00", "10000", "a prompt contributes nothing"},
        {"12", "12:__:__", "12", "short data leaves prompts"},
        {"01234599", "01:23:45", "012345", "surplus data ignored"},
        {"", "__:__:__", "", "no data"},
        {"a9", "_9:__:__", "9", "a refused character is used up too"},
    };
    for (const Case& c : cases) {
        MaskModel m = Time("");
        // Characters are matched one to one with the editable positions, accepted or not: in
        // "712345" the 7 is refused at 0 and the 1 still goes to 1. GetData closes such gaps, so
        // loading its "12345" again would give "12:34:5_".
        m.SetData(c.data);
        EXPECT_EQ(m.Text(), c.text) << c.why;
        EXPECT_EQ(m.GetData(), c.back) << c.why;
    }
}

namespace {

// Key scripts on the time mask: each letter is one key.
//   digits and ':' type that character, 'B' Backspace, 'D' Delete, '<' '>' arrows,
//   'H' Home, 'E' End, 'h' Shift+Home, 'e' Shift+End, 'A' select all (focus gained)
void Press(MaskModel& m, const std::string& keys) {
    for (char k : keys) {
        switch (k) {
            case 'B':
                m.Backspace();
                break;
            case 'D':
                m.Delete();
                break;
            case '<':
                m.LeftArrow();
                break;
            case '>':
                m.RightArrow();
                break;
            case 'H':
                m.Home(false);
                break;
            case 'E':
                m.End(false);
                break;
            case 'h':
                m.Home(true);
                break;
            case 'e':
                m.End(true);
                break;
            case 'A':
                m.SelectAll();
                break;
            // Digits, colons, tab and x arrive here. The command letters above cannot be typed by
            // a script, but the time mask accepts none of them.
            default:
                m.TypeChar(k);
                break;
        }
    }
}

}  // namespace

// Insertions are counted in text positions, colons included. In "1:2:3" the 1 fills position 0,
// the colon jumps from 1 to 3, the 2 fills 3, the next colon jumps from 4 to 6, and the 3 fills 6,
// leaving 7. In "00:00:15" the second digit has already passed the colon, so typing that colon
// must not skip a further section.
TEST(MaskModel, KeyRules) {
    struct Case {
        const char* data;
        const char* keys;
        const char* text;
        int insertion;
        const char* why;
    } cases[] = {
        {"123456", "A1", "1_:__:__", 1, "typing over a full selection fills the first digit"},
        {"123456", "A7", "__:__:__", 0, "7 is refused there, but the selection is cleared"},
        {"", "1234", "12:34:__", 6, "typing skips the fixed colon"},
        {"", "123456", "12:34:56", 8, "after the last digit: one past it"},
        {"", "1234567", "12:34:56", 8, "beyond the text nothing is accepted"},
        {"", "9", "__:__:__", 0, "a digit outside the position's set"},
        {"", "\t", "__:__:__", 0, "tab typed as a character is ignored"},
        {"123456", "HB", "12:34:56", 0, "Backspace at the first editable position"},
        {"123456", "E", "12:34:56", 8, "End: just after the last editable position"},
        {"123456", "EB", "12:34:5_", 7, "Backspace resets the digit before"},
        {"123456", "H>>B", "1_:34:56", 1, "Backspace jumps back over the colon"},
        {"123456", "H>>", "12:34:56", 3, "Right arrow skips the colon"},
        {"123456", "E>", "12:34:56", 8, "Right arrow at the end stays just after"},
        {"123456", "E<<<", "12:34:56", 4, "Left arrow skips the colon"},
        {"123456", "H<", "12:34:56", 0, "Left arrow at the first position stays"},
        {"123456", "HD", "_2:34:56", 1, "Delete resets and moves on"},
        {"123456", "H>D", "1_:34:56", 3, "Delete before a colon moves past it"},
        {"123456", "ED", "12:34:56", 8, "Delete after the last editable does nothing"},
        {"123456", "AD", "__:__:__", 0, "Delete with a selection clears it all"},
        {"123456", "H>>he", "12:34:56", 3, "Shift+Home/End select, the insertion stays"},
        {"123456", "H>>h9", "__:34:56", 0, "typing over a Shift+Home selection"},
        {"123456", "H>>>e5", "12:35:__", 6, "typing over a Shift+End selection"},
        {"", "5:", "5_:__:__", 3, "a colon inside a section moves past the next colon"},
        {"", "00:00:15", "00:00:15", 8, "a time typed with its colons"},
        {"123456", "A00:00:15", "00:00:15", 8, "the same over the selection focus makes"},
        {"", "1:2:3", "1_:2_:3_", 7, "each colon ends its section"},
        {"123456", "E:", "12:34:56", 8, "no colon left to move past"},
        {"", "::", "__:__:__", 3, "a colon right after a colon is the one just passed"},
        {"", "0:x", "0_:__:__", 3, "a character the mask never shows stays refused"},
    };
    for (const Case& c : cases) {
        // Rows with data begin with H, E or A, so they do not depend on where loading leaves the
        // insertion. Rows without data start at position 0.
        MaskModel m = Time(c.data);
        Press(m, c.keys);
        EXPECT_EQ(m.Text(), c.text) << c.why;
        EXPECT_EQ(m.Insertion(), c.insertion) << c.why;
    }
}

TEST(MaskModel, SelectionState) {
    MaskModel m = Time("123456");
    m.SelectAll();
    EXPECT_TRUE(m.HasSelection());
    EXPECT_EQ(m.SelectionStart(), 0);
    EXPECT_EQ(m.SelectionEnd(), 8);
    m.Backspace();  // ignores the selection, clears it
    EXPECT_FALSE(m.HasSelection());
    // Delete would have emptied the selected positions, as the "AD" row of KeyRules shows.
    EXPECT_EQ(m.Text(), "12:34:56");
}

TEST(MaskModel, ClickPlacesTheInsertionOnAnEditablePosition) {
    struct Case {
        int clicked;
        int insertion;
        const char* why;
    } cases[] = {
        {0, 0, "on a digit: there"},
        {4, 4, "on the second minute digit: there"},
        {2, 3, "on a colon: the digit after it"},
        {5, 6, "on the second colon: the seconds"},
        {8, 8, "beyond the text: just after the last digit"},
        {40, 8, "far beyond: the same"},
    };
    for (const Case& c : cases) {
        MaskModel m = Time("123456");
        m.MouseSelect(c.clicked, c.clicked, c.clicked);
        EXPECT_FALSE(m.HasSelection()) << c.why;
        EXPECT_EQ(m.Insertion(), c.insertion) << c.why;
    }
    // A click on a colon and a digit typed: the digit lands after the colon.
    MaskModel m = Time("123456");
    m.MouseSelect(2, 2, 2);
    m.TypeChar('0');
    EXPECT_EQ(m.Text(), "12:04:56");
    m.MouseSelect(4, 1, 4);  // a drag from right to left selects 1..4
    EXPECT_EQ(m.SelectionStart(), 1);
    EXPECT_EQ(m.SelectionEnd(), 4);
    // Typing first blanks the selected digits at 1 and 3, giving "1_:_4:56"; the end of the
    // selection is exclusive, so the 4 at position 4 survives. The 0 then lands at the selection's
    // start.
    m.TypeChar('0');
    EXPECT_EQ(m.Text(), "10:_4:56");
}

// Partly typed values read by position: every blank stays in its place.
TEST(MaskModel, DataWithBlanksKeepsThePositions) {
    struct Case {
        const char* data;
        const char* keys;
        const char* plain;
        const char* blanksAsZero;
    } cases[] = {
        {"", "00013", "00013", "000130"},
        {"123456", "H>D", "13456", "103456"},
        {"", "", "", "000000"},
        {"712345", "", "12345", "012345"},
    };
    for (const Case& c : cases) {
        MaskModel m = Time(c.data);
        Press(m, c.keys);
        EXPECT_EQ(m.GetData(), c.plain) << c.data << " " << c.keys;
        // One character comes back for each editable position, so later digits keep their place:
        // with the 2 deleted, "123456" gives "103456", where GetData shortens it to "13456".
        EXPECT_EQ(m.GetDataBlanksAs('0'), c.blanksAsZero) << c.data << " " << c.keys;
    }
}

TEST(MaskModel, PasteIsTypedThroughTheMask) {
    struct Case {
        const char* data;
        int clicked;
        const char* pasted;
        const char* text;
    } cases[] = {
        {"000000", 0, "00:01:13", "00:01:13"},
        {"000000", 0, "000113", "00:01:13"},
        {"123456", 3, "02:00", "12:02:00"},
        {"123456", 2, "0200", "12:02:00"},      // pasted over the colon
        {"123456", 0, "99:99:99", "12:34:56"},  // no 9 fits a first digit
        {"123456", 0, "ab", "12:34:56"},
        {"123456", 0, "01\n02", "01:34:56"},      // the first line only
        {"123456", 6, "0000000000", "12:34:00"},  // nothing beyond the last position
    };
    for (const Case& c : cases) {
        MaskModel m = Time(c.data);
        m.MouseSelect(c.clicked, c.clicked, c.clicked);
        // Pasted characters overwrite in place by the typing rules. From position 3, "02:00" fills
        // 3 and 4, its colon is already passed, and the zeros fill 6 and 7. Refused characters
        // leave the old digits standing.
        m.Paste(c.pasted);
        EXPECT_EQ(m.Text(), c.text) << c.pasted;
        EXPECT_EQ(m.Text().size(), 8u);
    }
}
