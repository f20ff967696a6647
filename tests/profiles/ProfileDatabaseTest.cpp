/*
 * Follows a profile database from its scrambled file to a fixed-size in-memory table, then holds
 * the shipped database to rules between its fields. The early tests build small inputs in
 * temporary folders and probe the descrambler, the list parsers and the section reader at their
 * limits. The ShippedDatabaseTest cases load the real file afresh for each test and compare
 * labels, numbers and command texts that have to agree. Because the profile index is itself a
 * stored value, the position of entries is checked as well as their content.
 */
#include "profiles/ProfileDatabase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>

#include "../app/TestFolder.h"
#include "engine/SharedRules.h"

namespace fs = std::filesystem;

namespace {

TEST(DescrambleTest, KeyPatternRepeatsEveryEightBytes) {
    // Zero bytes come out as the key bytes themselves, which makes the pattern visible. Position i
    // uses key index (i % 8) % 7, so positions 7 and 8 both give k[0] and position 14 gives k[6].
    // A plain seven-step cycle would already give k[1] at position 8.
    const std::string zeros(15, '\0');
    const char* k = kProfileKey;
    const std::string expected = {k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[0],
                                  k[0], k[1], k[2], k[3], k[4], k[5], k[6]};
    EXPECT_EQ(DescrambleBytes(zeros, kProfileKey), expected);
    // The expected pattern above is written for exactly seven characters; a key of another length
    // would need another one.
    EXPECT_EQ(std::string(kProfileKey).size(), 7u);
    for (char c : std::string(kProfileKey))
        EXPECT_TRUE(c > 0x20 && c < 0x7F);

    TestFolder tmp;
    const std::string plain = "[p]\nprofile_shortname=x\n\xC3\xA4\0tail";
    const std::string in = tmp.Write("in.ini", plain);
    ASSERT_TRUE(DescrambleFile(in, kProfileKey, tmp.Path() + "s.dll"));
    // The size must not change: the output has no header or padding, and the position of a byte
    // alone selects its key character.
    EXPECT_EQ(TestFolder::Read(tmp.Path() + "s.dll").size(), plain.size());
    EXPECT_NE(TestFolder::Read(tmp.Path() + "s.dll"), plain);
    ASSERT_TRUE(DescrambleFile(tmp.Path() + "s.dll", kProfileKey, tmp.Path() + "back.ini"));
    EXPECT_EQ(TestFolder::Read(tmp.Path() + "back.ini"), plain);  // its own inverse
}

TEST(DescrambleTest, Failures) {
    TestFolder tmp;
    std::string error;
    EXPECT_FALSE(DescrambleFile(tmp.Path() + "none", kProfileKey, tmp.Path() + "o", &error));
    EXPECT_EQ(error, "cannot open in-file.\n");
    const std::string in = tmp.Write("in", "abc");
    // The parent folder does not exist and is not created on the way, so opening the output fails
    // with a message of its own.
    EXPECT_FALSE(DescrambleFile(in, kProfileKey, tmp.Path() + "no/folder/o", &error));
    EXPECT_EQ(error, "cannot open or create out-file.\n");

    // A symbolic link planted at the output is not followed.
    const std::string victim = tmp.Write("victim", "untouched");
    // Opening through the link with truncation would empty the target even if an error followed,
    // so the content check below matters as much as the return value.
    fs::create_symlink(victim, tmp.Path() + "link");
    EXPECT_FALSE(DescrambleFile(in, kProfileKey, tmp.Path() + "link", &error));
    EXPECT_EQ(TestFolder::Read(victim), "untouched");
}

TEST(ListParseTest, TextLists) {
    // The return value says whether a "{" was found, not whether there are items: "{}" gives true
    // with an empty list, while "a,b,c" gives false.
    struct Case {
        const char* value;
        bool found;
        std::vector<std::string> items;  // as readers see them (up to the first empty cell)
    } cases[] = {
        {"{a,b,c}", true, {"a", "b", "c"}},
        {"{ a, b}", true, {" a", " b"}},         // blanks belong to the items
        {"junk{a,b}more,c}", true, {"a", "b"}},  // before "{" and after "}" ignored
        {"a,b,c", false, {}},                    // no "{": empty list
        {"", false, {}},
        {"{}", true, {}},
        {"{a,,b}", true, {"a"}},          // an empty item ends the list
        {"{a,b", true, {"a", "b"}},       // the value's end closes it
        {"{a{b,c}", true, {"a{b", "c"}},  // only the first "{" opens
    };
    for (const auto& c : cases) {
        TextList<8> list;
        // The old entry shows that parsing clears the list first, even when no "{" is found and
        // nothing new is stored.
        list.Set(0, "stale");
        EXPECT_EQ(ParseTextList(c.value, list), c.found) << c.value;
        std::vector<std::string> got;
        // Count stops at the first empty cell, so for "{a,,b}" it is 1 and the loop does not reach
        // "b".
        for (int i = 0; i < list.Count(); ++i)
            got.push_back(list.At(i));
        EXPECT_EQ(got, c.items) << c.value;
    }
}

TEST(ListParseTest, LimitsOfTheCells) {
    TextList<2> two;
    ParseTextList("{first,second,third}", two);
    EXPECT_EQ(two.Count(), 2);  // a full list ends at its capacity
    EXPECT_EQ(two.At(1), "second");
    // An index past the last cell yields an empty string, which lets callers probe one beyond a
    // full list.
    EXPECT_EQ(two.At(2), "");

    TextList<4> list;
    ParseTextList("{" + std::string(40, 'x') + ",\xC3\xA4" + std::string(29, 'y') + "z}", list);
    EXPECT_EQ(list.At(0), std::string(31, 'x'));  // cut to 31 bytes
    // "ä" (2 bytes) + 29 "y" fill the 31 bytes exactly; "z" is cut off.
    EXPECT_EQ(list.At(1), "\xC3\xA4" + std::string(29, 'y'));
    // 30 + 2 bytes is one more than a cell's 31. A plain cut at 31 would keep the first byte of
    // the two-byte character, so the cut moves back to 30.
    ParseTextList("{" + std::string(30, 'x') + "\xC3\xA4}", list);
    EXPECT_EQ(list.At(0), std::string(30, 'x'));  // no half character is kept
}

TEST(ListParseTest, NumberLists) {
    NumberList<8> n;
    // Each item is read as a leading integer: "12abc" gives 12, "x" gives 0, and a blank or plus
    // sign in front is accepted. Values outside 32 bits are clamped to the nearest limit instead
    // of wrapping.
    EXPECT_TRUE(ParseNumberList("{12abc,x,-5, 7,+3,99999999999,-99999999999}", n));
    const int32_t expected[] = {12, 0, -5, 7, 3, INT_MAX, INT_MIN};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(n.At(i), expected[i]) << i;
    // Seven items leave the eighth cell at 0, and an index beyond the cells gives 0 too. Since 0
    // is also a valid item, as "x" shows, a number list cannot mark its own end.
    EXPECT_EQ(n.At(7), 0);
    EXPECT_EQ(n.At(99), 0);
    // A value without "{" also wipes the earlier numbers, so cell 0 goes from 12 to 0.
    EXPECT_FALSE(ParseNumberList("1,2", n));
    EXPECT_EQ(n.At(0), 0);
}

TEST(ReadProfilesTest, FieldsFlagsOrderAndLimits) {
    TestFolder tmp;
    // The two detailed sections push fields past their sizes and vary the spelling of flags. With
    // the 70 short ones that follow there are 72 sections, more than the table takes.
    std::string text =
        "[Zeta]\n"
        "profile_shortname=generic-zeta-with-a-very-long-short-name\n"
        "file_extname=.toolongext\n"
        "video_size={Original,Custom...,320x240}\n"
        "video_width={0,1,320}\n"
        "video_height={0,1,240}\n"
        "flag_onlyaudio=yes\n"
        "flag_psp=yesterday\n"
        "command1=" +
        std::string(1100, 'c') +
        "\n"
        "joincmd=-oac copy\n"
        "[Alpha]\n"
        "flag_onlyaudio=Yes\n"
        "flag_psp=ye\n"
        "video_quality=no braces\n";
    for (int i = 0; i < 70; ++i)
        text += "[extra " + std::to_string(i) + "]\n";
    const std::string path = tmp.Write("plain.ini", text);

    CProfileTable table;
    std::vector<std::string> names;
    ReadProfiles(path, table, names);
    ASSERT_EQ(table.Count(), kMaxProfiles);  // later sections are ignored
    ASSERT_EQ(names.size(), static_cast<size_t>(kMaxProfiles));
    EXPECT_EQ(names[0], "Zeta");  // file order, not sorted
    EXPECT_EQ(names[1], "Alpha");
    // Zeta and Alpha take indexes 0 and 1, so "extra N" sits at N + 2.
    EXPECT_EQ(names[63], "extra 61");

    const CProfile& z = table.profiles[0];
    EXPECT_EQ(z.SectionName(), "Zeta");
    // The name has 40 characters and is cut to 31, leaving room for the terminating nul in a
    // 32-byte field.
    EXPECT_EQ(z.ShortName().size(), 31u);
    EXPECT_EQ(z.Extension(), ".toolon");  // 8-byte field
    EXPECT_EQ(z.video_size.Count(), 3);
    EXPECT_EQ(z.video_width.At(2), 320);
    EXPECT_EQ(z.flag_onlyaudio, 1);
    // A flag is set when its value begins with "yes", so "yesterday" counts. In the next section
    // "Yes" fails on case and "ye" is too short.
    EXPECT_EQ(z.flag_psp, 1);
    // The command had 1100 characters. The excess is dropped with its line and does not spill into
    // the next key, as the intact joincmd below shows.
    EXPECT_EQ(std::string(z.command1).size(), 1023u);
    EXPECT_EQ(std::string(z.joincmd), "-oac copy");
    EXPECT_TRUE(z.Has("generic-"));

    const CProfile& a = table.profiles[1];
    EXPECT_EQ(a.flag_onlyaudio, 0);  // case-sensitive
    EXPECT_EQ(a.flag_psp, 0);
    // The key is present, but its value has no "{", so it counts as an empty list.
    EXPECT_EQ(a.video_quality.Count(), 0);
    EXPECT_EQ(a.ShortName(), "");  // missing keys stay empty
    EXPECT_EQ(a.command1[0], '\0');
}

TEST(LoadProfileDatabaseTest, CopyIsRemovedAndFailuresAreReported) {
    TestFolder prog, run;
    const std::string plain = prog.Write("plain.ini", "[One]\nprofile_shortname=generic-one\n");
    // Scrambling and descrambling are the same operation, so the function under test can also
    // produce its own input file.
    ASSERT_TRUE(DescrambleFile(plain, kProfileKey, prog.Path() + "dsp_data.dll"));

    CProfileTable table;
    std::vector<std::string> names;
    std::string error;
    ASSERT_TRUE(LoadProfileDatabase(prog.Path(), run.Path(), table, names, &error));
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.profiles[0].ShortName(), "generic-one");
    // No descrambled copy may stay behind in the runtime folder.
    EXPECT_FALSE(fs::exists(run.Path() + "dsp_datas.bin"));

    // descrambled in memory: no runtime folder is needed
    ASSERT_TRUE(LoadProfileDatabase(prog.Path(), "", table, names, &error));
    // Still 1 after a second load into the same table, so loading replaces the entries instead of
    // appending to them.
    EXPECT_EQ(table.Count(), 1);
    // The runtime folder holds no database, so the load fails with the descrambler's own message
    // for a missing input.
    EXPECT_FALSE(LoadProfileDatabase(run.Path(), run.Path(), table, names, &error));
    EXPECT_EQ(error, "cannot open in-file.\n");
}

// The database the build ships.
class ShippedDatabaseTest : public ::testing::Test {
protected:
    TestFolder run;
    CProfileTable table;
    std::vector<std::string> names;
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests below can
    // use the table without checking that it loaded.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(LoadProfileDatabase(VC_TEST_PROGRAM_DIR, run.Path(), table, names, &error))
            << error;
        ASSERT_GE(table.Count(), 48);
        ASSERT_LE(table.Count(), kMaxProfiles);
    }
    // Returns the first profile with exactly this short name, or null. The pointer leads into the
    // fixture's table, so it is good only as long as that table is neither reloaded nor destroyed.
    const CProfile* Find(const char* shortName) const {
        for (const auto& p : table.profiles)
            if (p.ShortName() == shortName)
                return &p;
        return nullptr;
    }
};

TEST_F(ShippedDatabaseTest, OriginalFirstAndOneCategoryEach) {
    EXPECT_EQ(table.profiles[0].SectionName(), "Same as original video");
    EXPECT_EQ(table.profiles[0].ShortName(), "original");
    // This profile has no fixed container, so its command carries a placeholder for the format.
    EXPECT_NE(std::string(table.profiles[0].command1).find("__output_format__"), std::string::npos);

    // The settings file keeps the chosen profile by its index: the profiles of the first
    // release stay where they were, and later ones only follow them.
    const char* const firstRelease[] = {
        "original",          "generic-avi",        "generic-mp4",      "generic-mpeg4",
        "generic-mov",       "generic-mkv",        "generic-wmv",      "generic-asf",
        "generic-flv",       "generic-mpeg1",      "generic-mpeg2",    "generic-3gp",
        "generic-3g2",       "generic-webm",       "generic-mp3",      "generic-m4a",
        "disc-vcd",          "disc-svcd",          "disc-dvd",         "disc-vcdimg",
        "disc-svcdimg",      "disc-dvdimg",        "apple-ipod",       "apple-iphone",
        "apple-ipad",        "apple-appletv",      "sony-psp",         "sony-ps3",
        "sony-walkman",      "blackberry-bold",    "blackberry-storm", "blackberry-curve",
        "archos-605",        "archos-5",           "creative-zen",     "creative-visionm",
        "iriver-p7",         "iriver-e100",        "nokia-n95",        "nokia-n97",
        "nokia-s40",         "motorola-razr",      "motorola-droid",   "sonyericsson-k800",
        "sonyericsson-w995", "palm-pre",           "palm-treo",        "microsoft-zune",
        "microsoft-xbox360", "microsoft-winmobile"};
    constexpr int kFirstReleaseCount = 50;
    // Ties the count to the list: adding or removing a name without changing the constant stops
    // the build.
    static_assert(sizeof firstRelease / sizeof firstRelease[0] == kFirstReleaseCount, "");
    for (int i = 0; i < kFirstReleaseCount; ++i)
        EXPECT_EQ(table.profiles[i].ShortName(), firstRelease[i]) << "index " << i;

    // Within the first release and within the appended block, profiles are grouped by
    // category in the order of the Show/Hide Output Formats tree.
    const char* prefixes[] = {"generic-",      "disc-",     "apple-",    "sony-",  "blackberry-",
                              "archos-",       "creative-", "iriver-",   "nokia-", "motorola-",
                              "sonyericsson-", "palm-",     "microsoft-"};
    // One counter for each of the 13 prefixes above, in the same order, so the index of a prefix
    // serves as the category number.
    int perCategory[13] = {};
    int previous = 0;
    // Starts at 1 because "original" carries no category prefix and would fail the exactly-one
    // check.
    for (int i = 1; i < table.Count(); ++i) {
        // The first release ends with category 12, so an appended "generic-" profile, category 0,
        // would look out of order if the comparison were not restarted here.
        if (i == kFirstReleaseCount)
            previous = 0;
        const CProfile& p = table.profiles[i];
        int hits = 0, category = -1;
        // The search goes on after a match, because a short name that fits two categories has to
        // be noticed as well as one that fits none.
        for (int c = 0; c < 13; ++c)
            if (p.Has(prefixes[c])) {
                ++hits;
                category = c;
            }
        // "sonyericsson-" does not contain "sony-", so the count is exact.
        ASSERT_EQ(hits, 1) << p.ShortName();
        // Categories may stay equal or rise but not fall, which keeps each one in a single run
        // within its block.
        EXPECT_GE(category, previous) << p.ShortName() << " is out of its category's group";
        previous = category;
        ++perCategory[category];
        EXPECT_FALSE(p.IsOriginal()) << p.ShortName();
        EXPECT_EQ(p.Extension().rfind(".", 0), 0u) << p.ShortName();
        EXPECT_NE(p.command1[0], '\0') << p.ShortName();
        EXPECT_NE(p.joincmd[0], '\0') << p.ShortName();
        // Only the AVI profile is of the "avi" kind; only disc profiles say "vcd"/"dvd"/"img".
        EXPECT_EQ(p.IsAvi(), p.ShortName() == "generic-avi") << p.ShortName();
        EXPECT_EQ(p.IsDisc(), category == 1) << p.ShortName();
        // Checked in both directions: an audio-only profile must switch video off in its command,
        // and a command that does so must carry the flag.
        EXPECT_EQ(p.flag_onlyaudio != 0,
                  std::string(p.command1).find("-novideo") != std::string::npos)
            << p.ShortName();
    }
    EXPECT_GE(perCategory[0], 13);  // the generic formats listed below
    EXPECT_EQ(perCategory[1], 6);   // VCD, SVCD, DVD: files and images
    for (int c = 2; c < 13; ++c)
        EXPECT_GE(perCategory[c], 2) << prefixes[c];
    ASSERT_NE(Find("sony-psp"), nullptr);
    EXPECT_EQ(Find("sony-psp")->flag_psp, 1);
    for (const char* audioOnly : {"generic-mp3"}) {
        ASSERT_NE(Find(audioOnly), nullptr);
        EXPECT_EQ(Find(audioOnly)->flag_onlyaudio, 1);
    }
    for (const char* generic :
         {"generic-avi", "generic-mp4", "generic-mpeg4", "generic-mov", "generic-mkv",
          "generic-wmv", "generic-asf", "generic-flv", "generic-mpeg1", "generic-mpeg2",
          "generic-3gp", "generic-3g2", "generic-webm"})
        EXPECT_NE(Find(generic), nullptr) << generic;
}

// The four quality steps of a disc profile follow the disc-time meter's rows: at step q the
// video bit rate with the default audio step and 3 % multiplex overhead fills at most the
// disc for the row's minutes (VCD and SVCD: an 80-minute CD, 360000 sectors of 2324 bytes;
// DVD: 4.7 GB).
TEST_F(ShippedDatabaseTest, DiscQualityStepsFitTheMeterRows) {
    // The meter's rows are the image profiles' (DiscMeterScale); a plain disc profile is held
    // to the rows of its image kind.
    struct Row {
        const char* kind;
        // What the disc holds, in millions of bits: 37,600 for the DVD row and 360000 * 2324 * 8 /
        // 1e6 = 6693.12 for the two CD rows.
        double megabits;
        CProfile image;
    } rows[] = {
        {"dvd", 4.7e9 * 8 / 1e6, {}},
        {"svcd", 360000.0 * 2324 * 8 / 1e6, {}},
        {"vcd", 360000.0 * 2324 * 8 / 1e6, {}},
    };
    // The rest of the image profile stays empty; the short name, for example "vcdimg", is what
    // sets one meter scale apart from another.
    for (Row& r : rows)
        std::snprintf(r.image.profile_shortname, sizeof r.image.profile_shortname, "%simg", r.kind);
    // Counts the profiles really examined, so that a database in which IsDisc matched nothing
    // could not pass by skipping the whole loop.
    int checked = 0;
    for (const auto& p : table.profiles) {
        if (!p.IsDisc())
            continue;
        const Row* row = nullptr;
        // The first match wins and the order of the rows matters: "disc-svcd" also contains "vcd",
        // so the svcd row has to be tried before the vcd row.
        for (const auto& r : rows)
            if (!row && p.Has(r.kind))
                row = &r;
        ASSERT_NE(row, nullptr) << p.ShortName();
        ASSERT_EQ(p.video_quality.Count(), 4) << p.ShortName();
        for (int q = 0; q < 4; ++q) {
            // For the best VCD step this is (1150 + 224) * 1.03 = 1415.22 kbit/s, or about 84.9
            // megabits a minute. A disc of 6693.12 megabits then lasts 78.8 minutes, so the meter
            // row may promise 78 minutes at most.
            const double kbits = (p.video_bitrate.At(q) + p.audio_bitrate.At(0)) * 1.03;
            const int minutes = DiscMeterScale(row->image, q).capacity;
            EXPECT_LE(kbits * minutes * 60 / 1000, row->megabits)
                << p.ShortName() << " quality " << q;
            if (q > 0) {
                // Each step must be strictly better than the one before, otherwise two quality
                // choices would give the same video rate.
                EXPECT_GT(p.video_bitrate.At(q), p.video_bitrate.At(q - 1)) << p.ShortName();
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 6);
    // The VCD standard rate is the best step: 1150 kbit/s video with 224 kbit/s MP2.
    EXPECT_EQ(Find("disc-vcdimg")->video_bitrate.At(3), 1150);
    EXPECT_EQ(Find("disc-vcdimg")->audio_bitrate.At(0), 224);
    EXPECT_EQ(Find("disc-vcdimg")->audio_bitrate.At(1), 0);  // the only step
}

TEST_F(ShippedDatabaseTest, ListsAreParallelAndStartWithTheSpecialEntries) {
    for (const auto& p : table.profiles) {
        const std::string n = p.ShortName();
        // The text labels set the length for the parallel width and height lists, which cannot
        // show their own end because 0 is a valid number.
        const int sizes = p.video_size.Count();
        ASSERT_GT(sizes, 0) << n;
        // Every real size reads "WxH" with its width and height; non-disc lists begin with
        // the source's size (0) and the custom size (1).
        const int first = p.IsDisc() ? 0 : 2;
        for (int i = 0; i < first; ++i) {
            EXPECT_EQ(p.video_width.At(i), i) << n;
            EXPECT_EQ(p.video_height.At(i), i) << n;
        }
        // The label is rebuilt from the numbers, so 320 and 240 must read "320x240". A list
        // shifted by one entry would show up here.
        for (int i = first; i < sizes; ++i)
            EXPECT_EQ(p.video_size.At(i), std::to_string(p.video_width.At(i)) + "x" +
                                              std::to_string(p.video_height.At(i)))
                << n << " size " << i;
        // A width here would have no label and could not be chosen. With a full list the index
        // lies past the last cell, which also reads as 0.
        EXPECT_EQ(p.video_width.At(sizes), 0) << n;  // nothing beyond the labels
        EXPECT_GT(p.video_quality.Count(), 0) << n;
        EXPECT_GT(p.audio_quality.Count(), 0) << n;
        // The loop leaves out the original profile, whose audio labels need not be bit rates.
        // Elsewhere a rate of 128 must be labelled "128 kbps".
        for (int i = 0; i < p.audio_quality.Count() && !p.IsOriginal(); ++i)
            EXPECT_EQ(p.audio_quality.At(i), std::to_string(p.audio_bitrate.At(i)) + " kbps") << n;
        EXPECT_EQ(p.video_aspect.At(0), "Auto") << n;
        if (p.IsDisc()) {
            EXPECT_EQ(p.video_tvtype.At(0), "NTSC") << n;
            EXPECT_EQ(p.video_tvtype.At(1), "PAL") << n;
            // The two sizes stand in the same order as the TV types, NTSC then PAL, and the second
            // command has to exist because it serves the PAL choice.
            EXPECT_EQ(sizes, 2) << n;
            EXPECT_EQ(p.video_quality.Count(), 4) << n;  // the disc meter has four rows
            EXPECT_NE(p.command2[0], '\0') << n;
        } else {
            EXPECT_EQ(p.video_size.At(0), "Original") << n;
            EXPECT_EQ(p.video_size.At(1), "Custom...") << n;
            EXPECT_TRUE(p.video_frame.At(0) == "Original" || p.video_frame.At(0) == "Auto") << n;
        }
    }
}

TEST_F(ShippedDatabaseTest, DiscStreamsMatchWhatTheAuthoringToolsAccept) {
    // Each row lists what both commands of a disc profile must contain. The file and image
    // variants of a disc share the same values, since they differ in packaging and not in the
    // streams.
    struct Disc {
        const char* shortName;
        const char* ntscSize;
        const char* palSize;
        const char* mux;
        const char* rate;
    } discs[] = {
        {"disc-vcd", "352x240", "352x288", "format=xvcd", "-srate 44100"},
        {"disc-vcdimg", "352x240", "352x288", "format=xvcd", "-srate 44100"},
        {"disc-svcd", "480x480", "480x576", "format=xsvcd", "-srate 44100"},
        {"disc-svcdimg", "480x480", "480x576", "format=xsvcd", "-srate 44100"},
        {"disc-dvd", "720x480", "720x576", "format=dvd", "-srate 48000"},
        {"disc-dvdimg", "720x480", "720x576", "format=dvd", "-srate 48000"},
    };
    for (const auto& d : discs) {
        const CProfile* p = Find(d.shortName);
        ASSERT_NE(p, nullptr) << d.shortName;
        EXPECT_EQ(p->video_size.At(0), d.ntscSize);
        EXPECT_EQ(p->video_size.At(1), d.palSize);
        // The first command is the NTSC one and the second the PAL one, so the frame rates checked
        // below must not be swapped.
        const std::string ntsc = p->command1, pal = p->command2;
        for (const std::string& cmd : {ntsc, pal}) {
            EXPECT_NE(cmd.find(d.mux), std::string::npos) << d.shortName;
            EXPECT_NE(cmd.find(d.rate), std::string::npos) << d.shortName;
        }
        EXPECT_NE(ntsc.find("-ofps 30000/1001"), std::string::npos) << d.shortName;
        EXPECT_NE(pal.find("-ofps 25"), std::string::npos) << d.shortName;
        // The PAL size is written out: the size choice of a disc profile stays at entry 0.
        std::string palScale = std::string("scale=") + d.palSize;
        // The filter wants a colon where the label has an "x". "scale=" contains no "x" itself, so
        // the first one found is the separator: "scale=352x288" becomes "scale=352:288".
        palScale[palScale.find('x')] = ':';
        EXPECT_NE(pal.find(palScale), std::string::npos) << d.shortName;
    }
    EXPECT_TRUE(Find("disc-vcdimg")->IsVcdImage());
    EXPECT_TRUE(Find("disc-svcdimg")->IsSvcdImage());
    EXPECT_TRUE(Find("disc-dvdimg")->IsDvdImage());
    // The plain disc profile makes files, so it must not count as an image although its name
    // shares the "vcd" part with "disc-vcdimg".
    EXPECT_FALSE(Find("disc-vcd")->IsDiscImage());
    EXPECT_NE(std::string(Find("disc-vcd")->command1).find("mpeg1video"), std::string::npos);
}

TEST_F(ShippedDatabaseTest, AviHasTwoCodecsWithTheirOwnCommands) {
    const CProfile* avi = nullptr;
    // The search keeps the last match, which is unambiguous as long as a single profile is of the
    // AVI kind.
    for (const auto& p : table.profiles)
        if (p.IsAvi())
            avi = &p;
    ASSERT_NE(avi, nullptr);
    EXPECT_EQ(avi->video_codec.At(0), "MPEG-4");
    EXPECT_EQ(avi->video_codec.At(1), "XviD");
    // Codec entry and command go together by position: entry 0, MPEG-4, uses the first command and
    // entry 1, XviD, the second. Reordering one without the other would encode with the wrong
    // codec.
    EXPECT_NE(std::string(avi->command1).find("vcodec=mpeg4"), std::string::npos);
    EXPECT_NE(std::string(avi->command1).find("-ffourcc DX50"), std::string::npos);
    EXPECT_NE(std::string(avi->command2).find("-ovc xvid"), std::string::npos);
    ASSERT_NE(Find("generic-mp4"), nullptr);
    EXPECT_NE(std::string(Find("generic-mp4")->command1).find("format=mp4"), std::string::npos);
    ASSERT_NE(Find("generic-mpeg1"), nullptr);
}

}  // namespace
