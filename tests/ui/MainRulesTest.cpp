// The main window's rules without a window: format list, special entries, row moves and
// removal, context-menu greying, filters. Totals and the disc meter: tests/engine.
#include <gtest/gtest.h>

#include <cstring>

#include "ui/main/MainRules.h"

namespace {

// "[key]" marks a localised text, so a test sees which entries went through the language.
std::string FakeTr(const std::string& key) {
    return "[" + key + "]";
}

CAppSettings SettingsWith(int profiles, std::initializer_list<int> hidden, int current) {
    CAppSettings s;
    for (int i = 0; i < profiles; ++i) {
        CProfile p;
        std::snprintf(p.sectionName, sizeof p.sectionName, "Profile %d", i);
        s.profiles.profiles.push_back(p);
        s.choices.emplace_back();
    }
    for (int h : hidden)
        s.choices[h].showprofile = 0;
    s.OutputFormat = current;
    s.profileCount = profiles;
    return s;
}

TEST(FormatList, HiddenProfilesShiftTheSelectionAndAddMore) {
    CAppSettings s = SettingsWith(8, {2, 5}, 6);
    const CFormatList list = BuildFormatList(s, FakeTr);
    ASSERT_EQ(list.entries.size(), 7u);  // 6 names + More
    EXPECT_EQ(list.selected, 4);
    EXPECT_EQ(list.entries[4], "Profile 6");
    EXPECT_EQ(list.entries.back(), "[More Output Formats]");
    EXPECT_TRUE(list.hasMoreEntry);
    // mapping back from the box's entries
    EXPECT_EQ(ProfileFromFormatIndex(s, 4), 6);
    EXPECT_EQ(ProfileFromFormatIndex(s, 2), 3);
    EXPECT_EQ(ProfileFromFormatIndex(s, 6), 8);   // the More entry names no profile
    EXPECT_EQ(ProfileFromFormatIndex(s, -1), 8);  // no selection
}

TEST(FormatList, AllListedSaysHideAndSixProfilesHaveNoExtraEntry) {
    CAppSettings all = SettingsWith(8, {}, 0);
    EXPECT_EQ(BuildFormatList(all, FakeTr).entries.back(), "[Hide Output Formats]");

    CAppSettings six = SettingsWith(6, {}, 5);
    const CFormatList list = BuildFormatList(six, FakeTr);
    EXPECT_EQ(list.entries.size(), 6u);
    EXPECT_FALSE(list.hasMoreEntry);
    EXPECT_EQ(ProfileFromFormatIndex(six, 5), 5);  // the last entry is just a profile
}

TEST(FormatList, FirstProfileSameAsOriginalIsLocalisedAndBadCurrentSelectsNothing) {
    CAppSettings s = SettingsWith(3, {}, 7);
    std::strcpy(s.profiles.profiles[0].sectionName, "Same as original video");
    std::strcpy(s.profiles.profiles[1].sectionName, "Same as original video");
    const CFormatList list = BuildFormatList(s, FakeTr);
    EXPECT_EQ(list.entries[0], "[Same as original]");
    EXPECT_EQ(list.entries[1], "Same as original video");  // only index 0 is special
    EXPECT_EQ(list.selected, -1);                          // OutputFormat beyond the table

    // a table of 8 fully listed profiles with OutputFormat 8 must not select the Hide entry
    CAppSettings t = SettingsWith(8, {}, 8);
    EXPECT_EQ(BuildFormatList(t, FakeTr).selected, -1);
}

TEST(FormatList, WalkStopsAtFirstEmptySlot) {
    CAppSettings s = SettingsWith(8, {}, 0);
    s.profiles.profiles[3].sectionName[0] = '\0';
    EXPECT_EQ(UsedProfileCount(s), 3);
    EXPECT_EQ(BuildFormatList(s, FakeTr).entries.size(), 3u);  // no More entry either
}

// Grouping: categories in the tree's order whatever the table order (profiles appended later
// join their group), no header for a category whose profiles are all hidden, the selection
// follows its profile, and rows map back to profiles (headers and More to none).
TEST(FormatList, GroupsUnderCategoryHeaders) {
    CAppSettings s = SettingsWith(8, {3}, 6);
    const char* shortNames[] = {"original",  "generic-a", "apple-a", "sony-a",
                                "generic-b", "disc-vcd",  "apple-b", "generic-c"};
    for (int i = 0; i < 8; ++i)
        std::snprintf(s.profiles.profiles[i].profile_shortname,
                      sizeof s.profiles.profiles[i].profile_shortname, "%s", shortNames[i]);
    const CGroupedFormatList g = GroupFormatList(s, BuildFormatList(s, FakeTr), FakeTr);
    std::vector<std::string> texts;
    for (const CFormatRow& r : g.rows)
        texts.push_back(r.kind == CFormatRow::Profile ? r.text : "<" + r.text + ">");
    const std::vector<std::string> expected = {"Profile 0",
                                               "<[Generic]>",
                                               "Profile 1",
                                               "Profile 4",
                                               "Profile 7",
                                               "<[VCD SVCD DVD]>",
                                               "Profile 5",
                                               "<[Apple]>",
                                               "Profile 2",
                                               "Profile 6",
                                               "<[More Output Formats]>"};
    EXPECT_EQ(texts, expected);  // no Sony header: its only profile is hidden
    EXPECT_EQ(g.selected, 9);    // profile 6
    EXPECT_EQ(ProfileFromFormatIndex(s, 9), 6);
    EXPECT_EQ(ProfileFromFormatIndex(s, 3), 4);
    EXPECT_EQ(ProfileFromFormatIndex(s, 1), 8);   // a header names no profile
    EXPECT_EQ(ProfileFromFormatIndex(s, 10), 8);  // nor does More
}

// Today's formats lead their category whatever their place in the table; the rest keep the
// table's order, and a row still maps to its own profile.
TEST(FormatList, TodaysFormatsLeadTheirCategory) {
    CAppSettings s = SettingsWith(7, {}, 5);
    const char* shortNames[] = {"original",         "generic-avi", "generic-flv", "apple-ipod",
                                "generic-hevc-mp4", "generic-mp4", "apple-iphone"};
    for (int i = 0; i < 7; ++i)
        std::snprintf(s.profiles.profiles[i].profile_shortname,
                      sizeof s.profiles.profiles[i].profile_shortname, "%s", shortNames[i]);
    const CGroupedFormatList g = GroupFormatList(s, BuildFormatList(s, FakeTr), FakeTr);
    std::vector<std::string> texts;
    for (const CFormatRow& r : g.rows)
        texts.push_back(r.kind == CFormatRow::Profile ? r.text : "<" + r.text + ">");
    const std::vector<std::string> expected = {
        "Profile 0", "<[Generic]>", "Profile 5", "Profile 4", "Profile 1",
        "Profile 2", "<[Apple]>",   "Profile 6", "Profile 3", "<[Hide Output Formats]>"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(g.selected, 2);  // profile 5, now the first generic row
    for (int row = 0; row < static_cast<int>(g.rows.size()); ++row)
        if (g.rows[row].kind == CFormatRow::Profile)
            EXPECT_EQ(ProfileFromFormatIndex(s, row), g.rows[row].profile) << row;
}

TEST(SelectorEntries, SpecialEntriesByPositionAndContent) {
    CProfileChoice k;
    struct Case {
        const char* what;
        std::string shown;
        std::string expected;
    } cases[] = {
        {"size 0 Original", SizeEntryText(0, "Original", k, FakeTr), "[Original]"},
        {"size 1 Custom, none yet", SizeEntryText(1, "Custom...", k, FakeTr), "[Custom]..."},
        {"size 2 as stored", SizeEntryText(2, "320x240", k, FakeTr), "320x240"},
        {"Original at 2 stays", SizeEntryText(2, "Original", k, FakeTr), "Original"},
        {"Custom at 3 stays", SizeEntryText(3, "Custom...", k, FakeTr), "Custom..."},
        {"frame Auto", FrameEntryText(0, "Auto", FakeTr), "[Auto]"},
        {"frame Original", FrameEntryText(0, "Original", FakeTr), "[Original]"},
        {"frame number", FrameEntryText(1, "29.97", FakeTr), "29.97"},
        {"aspect Auto", AspectEntryText(0, "Auto", FakeTr), "[Auto]"},
        {"aspect 4:3", AspectEntryText(1, "4:3", FakeTr), "[4:3 Standard TV]"},
        {"aspect 16:9", AspectEntryText(2, "16:9", FakeTr), "[16:9 Wide TV]"},
        {"aspect other", AspectEntryText(3, "2.35:1", FakeTr), "2.35:1"},
        {"aspect Auto later", AspectEntryText(1, "Auto", FakeTr), "Auto"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, c.expected) << c.what;

    k.custom_width = 400;
    k.custom_height = 300;
    EXPECT_EQ(SizeEntryText(1, "Custom...", k, FakeTr), "[Custom] (400x300)");

    EXPECT_EQ(FitSizeEntryText(k, FakeTr), "[Fit to size]...");
    k.fit_size_mb = 25;
    EXPECT_EQ(FitSizeEntryText(k, FakeTr), "[Fit to size] (25 MB)");
}

std::vector<int> Apply(std::vector<int> order, const std::vector<std::pair<int, int>>& steps) {
    for (auto [from, to] : steps) {
        const int v = order[from];
        order.erase(order.begin() + from);
        order.insert(order.begin() + to, v);
    }
    return order;
}

TEST(RowMoves, BlocksMoveAsAWhole) {
    EXPECT_EQ(Apply({0, 1, 2, 3}, MoveUpSteps({1, 2})), (std::vector<int>{1, 2, 0, 3}));
    EXPECT_TRUE(MoveUpSteps({0, 2}).empty());  // row 0 selected: nothing moves
    EXPECT_TRUE(MoveUpSteps({}).empty());
    EXPECT_EQ(Apply({0, 1, 2, 3}, MoveDownSteps({1, 2}, 4)), (std::vector<int>{0, 3, 1, 2}));
    EXPECT_TRUE(MoveDownSteps({1, 3}, 4).empty());  // last row selected
    EXPECT_EQ(Apply({0, 1, 2, 3, 4}, MoveUpSteps({1, 3})), (std::vector<int>{1, 0, 3, 2, 4}));
}

TEST(RowRemoval, SelectionAfterwards) {
    EXPECT_EQ(SelectionAfterRemove({2, 4}, 6), 2);
    EXPECT_EQ(SelectionAfterRemove({3, 4}, 5), 2);  // the new last row
    EXPECT_EQ(SelectionAfterRemove({0, 1, 2}, 3), -1);
    EXPECT_EQ(SelectionAfterRemove({}, 3), -1);
}

TEST(ContextMenu, GreyingBySelection) {
    CContextMenuState two = ContextMenuState({1, 2}, 4);
    EXPECT_FALSE(two.split);
    EXPECT_FALSE(two.subtitle);
    EXPECT_FALSE(two.properties);
    EXPECT_TRUE(two.moveUp && two.moveDown && two.remove && two.removeAll);

    CContextMenuState empty = ContextMenuState({}, 0);
    EXPECT_FALSE(empty.removeAll || empty.checkAll || empty.uncheckAll);
    EXPECT_FALSE(empty.remove || empty.moveUp || empty.moveDown || empty.split);

    CContextMenuState edges = ContextMenuState({0, 3}, 4);
    EXPECT_FALSE(edges.moveUp);
    EXPECT_FALSE(edges.moveDown);
    EXPECT_TRUE(ContextMenuState({1}, 4).split);
}

TEST(Files, ExtensionTestAgainstFilterText) {
    const std::string filter = "Video Files|*.avi;*.mpg;*.mp4||";
    EXPECT_TRUE(ExtensionAccepted("/v/x.avi", filter));
    EXPECT_FALSE(ExtensionAccepted("/v/notes.txt", filter));
    EXPECT_FALSE(ExtensionAccepted("/v/movie.AVI", filter));  // case-sensitive
    EXPECT_FALSE(ExtensionAccepted("/v/more", filter));       // whole path without a dot
    EXPECT_FALSE(ExtensionAccepted("/v.d/mp4", filter));  // "d/mp4": after the last dot of the path
}

TEST(Files, BrandFilterToQtForm) {
    EXPECT_EQ(QtFilterFromBrand("Video Files (*.avi;*.mp4)|*.avi;*.mp4|All Files (*.*)|*.*||"),
              "Video Files (*.avi *.mp4);;All Files (*.*)");
    EXPECT_EQ(QtFilterFromBrand("Videos|*.mkv||"), "Videos (*.mkv)");
    EXPECT_EQ(QtFilterFromBrand(""), "");
}

TEST(Files, CaseInsensitiveOrder) {
    std::vector<std::string> paths = {"/d/b.avi", "/d/A.avi", "/d/c.AVI"};
    SortPathsCaseInsensitive(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"/d/A.avi", "/d/b.avi", "/d/c.AVI"}));
}

}  // namespace
