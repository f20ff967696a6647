// The dialogs' rules without a window: digit forms, filters, track lists, fixed lists, the
// custom size range, the language list, the countdown text and the output-format tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/AppSettings.h"
#include "engine/SourceItem.h"
#include "ui/dialogs/DialogRules.h"

using namespace dialogs;
namespace fs = std::filesystem;

namespace {

fs::path FreshFolder(const char* tag) {
    fs::path p = fs::temp_directory_path() /
                 (std::string("vc_dialogs_") + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

void Touch(const fs::path& p, const std::string& text = "") {
    std::ofstream(p) << text;
}

CTrackInfo Track(int kind, int stream, const char* language, const char* name) {
    CTrackInfo t;
    t.kind = kind;
    t.streamId = stream;
    std::snprintf(t.language, sizeof t.language, "%s", language);
    std::snprintf(t.name, sizeof t.name, "%s", name);
    return t;
}

}  // namespace

TEST(SplitDigits, ReadsPiecesAtFixedPositions) {
    struct Case {
        const char* digits;
        uint32_t seconds;
    } cases[] = {
        {"000000", 0},
        {"012345", 1 * 3600 + 23 * 60 + 45},
        {"595959", 59 * 3600 + 59 * 60 + 59},
        {"000130", 90},
        // Shorter data (a field with empty positions) is read at the same positions.
        {"1234", 12 * 3600 + 34 * 60 + 34},
        {"5", 5 * 3600 + 5 * 60 + 5},
        {"", 0},
        // A piece stops at its first non-digit.
        {"1_2_3_", 1 * 3600 + 2 * 60 + 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsFromDigitForm(c.digits), c.seconds) << c.digits;
}

TEST(SubtitleFilter, ConvertedToQtForm) {
    EXPECT_EQ(QtFileFilter(kSubtitleFilter),
              "All Files(*.srt,*.sub,*.ssa,*.ass,*.smi) (*.srt *.sub *.ssa *.ass *.smi)");
    EXPECT_EQ(QtFileFilter("A|*.a|B|*.b;;*.c;||ignored|*.x"), "A (*.a);;B (*.b *.c)");
    EXPECT_EQ(QtFileFilter(""), "");
}

TEST(TrackLists, ExampleStreamTable) {
    CSourceItem item;
    item.tracks[0] = Track(1, 0, "und", "video");
    item.tracks[1] = Track(2, 1, "eng", "Main");
    item.tracks[2] = Track(3, 3, "fre", "Forced");
    item.tracks[3] = Track(3, 4, "ger", "Full");
    // Entries after the first of kind 0 are not tracks.
    item.tracks[5] = Track(2, 9, "jpn", "hidden");
    const CTrackLists lists = BuildTrackLists(item);
    ASSERT_EQ(lists.audio.size(), 1u);
    EXPECT_EQ(lists.audio[0], "1   English   Main");
    ASSERT_EQ(lists.subtitle.size(), 2u);
    EXPECT_EQ(lists.subtitle[0], "3   French   Forced");
    EXPECT_EQ(lists.subtitle[1], "4   German   Full");

    // Codes in capitals, of two letters or empty name no language.
    EXPECT_EQ(TrackLine(Track(2, 1, "ENG", "")), "1   Undetermined   ");
    EXPECT_EQ(TrackLine(Track(2, 2, "en", "x")), "2   Undetermined   x");
    EXPECT_EQ(TrackLine(Track(2, 3, "zun", "y")), "3   Zuni   y");
}

TEST(TrackLists, FullTitleFieldIsNotOverrun) {
    CTrackInfo t = Track(3, 7, "eng", "");
    std::memset(t.name, 'N', sizeof t.name);  // no terminator in the field
    std::memset(t.language, 'x', sizeof t.language);
    EXPECT_EQ(TrackLine(t), "7   Undetermined   " + std::string(sizeof t.name, 'N'));
}

TEST(FixedLists, VolumeAndChapters) {
    const auto volume = VolumeListTexts("Original");
    ASSERT_EQ(static_cast<int>(volume.size()), kVolumeEntries);
    EXPECT_EQ(volume[0], "20%");
    EXPECT_EQ(volume[7], "90%");
    EXPECT_EQ(volume[kVolumeOriginal], "Original");
    EXPECT_EQ(volume[9], "125%");
    EXPECT_EQ(volume[16], "300%");
    const auto chapters = DvdChapterTexts();
    ASSERT_EQ(chapters.size(), 5u);
    EXPECT_EQ(chapters[0], "No Split Chapter");
    EXPECT_EQ(chapters[2], "15minutes/chapter");
}

TEST(CustomResolution, RangeSixteenTo1920) {
    struct Case {
        const char* w;
        const char* h;
        bool ok;
    } cases[] = {
        {"16", "1920", true}, {"1920", "16", true},   {"720", "576", true},
        {"15", "576", false}, {"720", "1921", false}, {"", "576", false},
        {"720", "", false},   {"0", "0", false},      {"9999", "100", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CustomSizeAccepted(c.w, c.h), c.ok) << c.w << "x" << c.h;
    EXPECT_EQ(LeadingNumber("0640"), 640);
    EXPECT_EQ(LeadingNumber("12ab"), 12);
    EXPECT_EQ(LeadingNumber("99999999999"), INT_MAX);
}

TEST(LanguageList, NamesAndSelection) {
    const fs::path dir = FreshFolder("languages");
    for (const char* f :
         {"German.ini", "English2.ini", "english3.INI", "English.ini", "notes.txt", "Fr.ench.ini"})
        Touch(dir / f);
    // Listed names must load: not "english3.INI" (the name gets ".ini" appended), no folder.
    fs::create_directories(dir / "Folder.ini");
    const std::vector<std::string> names = LanguageNamesIn(dir.string());
    EXPECT_EQ(names, (std::vector<std::string>{"English", "English2", "Fr.ench", "German"}));
    EXPECT_EQ(LanguageSelection(names, "English"), 0);  // the language in force itself
    EXPECT_EQ(LanguageSelection(names, "Engl"), 1);     // else the last that contains it
    EXPECT_EQ(LanguageSelection(names, "Klingon"), 0);  // else the first
    EXPECT_EQ(LanguageSelection({}, "English"), -1);
    EXPECT_TRUE(LanguageNamesIn((dir / "missing").string()).empty());
    fs::remove_all(dir);
}

TEST(Shutdown, CountdownTextAndCommand) {
    EXPECT_EQ(CountdownText("Shut down in 30 seconds.", 29), "Shut down in 29 seconds.");
    EXPECT_EQ(CountdownText("30 / 30", 0), "0 / 0");
    EXPECT_EQ(CountdownText("Shut down soon.", 12), "Shut down soon.");
    EXPECT_EQ(CountdownText("300", 7), "70");

    const fs::path dir = FreshFolder("appini");
    EXPECT_EQ(ShutdownCommandLine((dir / "app.ini").string()), "systemctl poweroff -i");
    Touch(dir / "app.ini", "[main]\nAppName=X\n;ShutdownCommand=no\n");
    EXPECT_EQ(ShutdownCommandLine((dir / "app.ini").string()), kDefaultShutdownCommand);
    Touch(dir / "app.ini", "[main]\nShutdownCommand = /sbin/poweroff --force\n");
    EXPECT_EQ(ShutdownCommandLine((dir / "app.ini").string()), "/sbin/poweroff --force");
    fs::remove_all(dir);
}

namespace {

// Profiles: 0 has no category prefix (listed under none), 4 carries two prefixes, 5 is
// hidden, 6 has no section name and ends the table in use.
CAppSettings FormatDatabase() {
    CAppSettings s;
    struct Row {
        const char* section;
        const char* shortName;
        int shown;
    } rows[] = {
        {"Same as original video", "original", 1},
        {"MP4 Video", "generic-mp4", 1},
        {"AVI Video", "generic-avi", 1},
        {"DVD Image", "disc-dvdimg", 1},
        {"iPod Video", "apple-generic-ipod", 1},
        {"PSP Video", "sony-psp", 0},
        {"", "generic-ghost", 1},
        {"After Gap", "generic-late", 1},
    };
    for (const Row& r : rows) {
        CProfile p;
        std::snprintf(p.sectionName, sizeof p.sectionName, "%s", r.section);
        std::snprintf(p.profile_shortname, sizeof p.profile_shortname, "%s", r.shortName);
        s.profiles.profiles.push_back(p);
        CProfileChoice k;
        k.showprofile = r.shown;
        s.choices.push_back(k);
    }
    s.profileCount = static_cast<int>(s.profiles.profiles.size());
    return s;
}

std::vector<int> ProfilesOf(const COutputFormatTree::Category& c) {
    std::vector<int> v;
    for (const auto& n : c.nodes)
        v.push_back(n.profile);
    return v;
}

}  // namespace

TEST(OutputFormatTree, CategoriesHoldTheirProfiles) {
    const CAppSettings s = FormatDatabase();
    COutputFormatTree tree;
    tree.Build(s, "Same as original");
    const auto& c = tree.Categories();
    ASSERT_EQ(static_cast<int>(c.size()), kFormatCategoryCount);
    EXPECT_EQ(c[0].caption, "Generic");
    EXPECT_EQ(ProfilesOf(c[0]), (std::vector<int>{1, 2, 4}));  // profile 7 is past the gap
    EXPECT_EQ(ProfilesOf(c[1]), (std::vector<int>{3}));
    EXPECT_EQ(ProfilesOf(c[2]), (std::vector<int>{4}));
    EXPECT_EQ(ProfilesOf(c[3]), (std::vector<int>{5}));
    EXPECT_EQ(c[12].caption, "MicroSoft");
    EXPECT_TRUE(c[0].ticked);
    EXPECT_FALSE(c[3].ticked);  // its only profile is hidden
    EXPECT_FALSE(c[3].nodes[0].ticked);
    EXPECT_TRUE(c[5].ticked);  // a category without profiles is ticked
    EXPECT_EQ(c[2].nodes[0].text, "iPod Video");
}

TEST(OutputFormatTree, SameAsOriginalShownLocalised) {
    CAppSettings s = FormatDatabase();
    std::snprintf(s.profiles.profiles[1].sectionName, 256, "%s", "Same as original video");
    COutputFormatTree tree;
    tree.Build(s, "Wie das Original");
    EXPECT_EQ(tree.Categories()[0].nodes[0].text, "Wie das Original");
}

TEST(OutputFormatTree, CategoryAndProfileTickRules) {
    const CAppSettings s = FormatDatabase();
    COutputFormatTree tree;
    tree.Build(s, "");
    tree.SetProfileTick(0, 1, false);  // unticking one profile unticks the category
    EXPECT_FALSE(tree.Categories()[0].ticked);
    tree.SetProfileTick(0, 1, true);  // all ticked again: the category follows
    EXPECT_TRUE(tree.Categories()[0].ticked);
    tree.SetCategoryTick(0, false);  // the category takes all its profiles with it
    for (const auto& n : tree.Categories()[0].nodes)
        EXPECT_FALSE(n.ticked);
    tree.SetCategoryTick(0, true);
    for (const auto& n : tree.Categories()[0].nodes)
        EXPECT_TRUE(n.ticked);
    tree.SetProfileTick(3, 0, true);  // the single hidden profile of "Sony"
    EXPECT_TRUE(tree.Categories()[3].ticked);
}

TEST(OutputFormatTree, OkWritesEachTickToItsOwnProfile) {
    CAppSettings s = FormatDatabase();
    s.OutputFormat = 2;
    COutputFormatTree tree;
    tree.Build(s, "");
    tree.SetProfileTick(0, 1, false);  // "AVI Video", profile 2
    tree.SetProfileTick(3, 0, true);   // "PSP Video", profile 5
    COutputFormatTree::Result r;
    ASSERT_TRUE(tree.Apply(s, r));
    // A running index would have written the first Generic tick to profile 0 and so on.
    EXPECT_EQ(s.choices[0].showprofile, 1);  // in no category: untouched
    EXPECT_EQ(s.choices[1].showprofile, 1);
    EXPECT_EQ(s.choices[2].showprofile, 0);
    EXPECT_EQ(s.choices[3].showprofile, 1);
    EXPECT_EQ(s.choices[4].showprofile, 1);
    EXPECT_EQ(s.choices[5].showprofile, 1);
    EXPECT_EQ(r.keptCurrent, 0);  // the current profile was hidden
    EXPECT_EQ(r.firstShown, 1);
}

TEST(OutputFormatTree, ProfileUnderTwoCategoriesShownIfEitherTicked) {
    CAppSettings s = FormatDatabase();
    s.OutputFormat = 4;
    COutputFormatTree tree;
    tree.Build(s, "");
    tree.SetProfileTick(0, 2, false);  // iPod under Generic off, still on under Apple
    COutputFormatTree::Result r;
    ASSERT_TRUE(tree.Apply(s, r));
    EXPECT_EQ(s.choices[4].showprofile, 1);
    EXPECT_EQ(r.keptCurrent, 1);
    tree.SetProfileTick(2, 0, false);  // and under Apple
    ASSERT_TRUE(tree.Apply(s, r));
    EXPECT_EQ(s.choices[4].showprofile, 0);
    EXPECT_EQ(r.keptCurrent, 0);
}

TEST(OutputFormatTree, CurrentProfileOutsideTheTreeStaysShown) {
    CAppSettings s = FormatDatabase();
    s.OutputFormat = 0;  // "Same as original video", in no category
    COutputFormatTree tree;
    tree.Build(s, "");
    tree.SetCategoryTick(0, false);
    COutputFormatTree::Result r;
    ASSERT_TRUE(tree.Apply(s, r));
    EXPECT_EQ(r.keptCurrent, 1);
    EXPECT_EQ(r.firstShown, 3);
}

TEST(OutputFormatTree, NothingTickedWritesNothing) {
    CAppSettings s = FormatDatabase();
    COutputFormatTree tree;
    tree.Build(s, "");
    for (int c = 0; c < kFormatCategoryCount; ++c)
        tree.SetCategoryTick(c, false);
    EXPECT_FALSE(tree.AnyProfileTicked());
    COutputFormatTree::Result r;
    EXPECT_FALSE(tree.Apply(s, r));
    for (int i : {1, 2, 3, 4})
        EXPECT_EQ(s.choices[i].showprofile, 1) << i;
}
