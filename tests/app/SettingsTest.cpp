/*
 * Checks how settings go from a text file into CAppSettings and back, and where that file is
 * placed. The fixture fixes the home folder and names two profile sections; a test then writes a
 * file or leaves it missing, calls LoadSettings and compares the fields. Round trips go through
 * SaveSettings and a second CAppSettings that is given the same section names and count before it
 * loads, so its values can come from the file alone and not from memory. The last test covers
 * SettingsFilePath, which picks the folder.
 */
#include "app/AppSettings.h"
#include "app/Utilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>

#include "TestFolder.h"

namespace {

// Points HOME (and the XDG folders) into the test's folder, so that the defaults that
// depend on them are known.
class SettingsTest : public ::testing::Test {
protected:
    TestFolder tmp;
    std::string file;
    CAppSettings s;
    void SetUp() override {
        ::setenv("HOME", tmp.Path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        // The path is set but no file is made, so a test that loads before writing gets the
        // defaults. tmp.Path() ends in "/", which the joined paths here rely on.
        file = tmp.Path() + "savedata.dll";
        // Names and choices go by index: after a load, choices[0] belongs to "Profile A" and
        // choices[1] to "Profile B". Both the names and the count have to be in place before
        // LoadSettings.
        s.sectionNames = {"Profile A", "Profile B"};
        s.profileCount = 2;
    }
};

TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
    LoadSettings(s, file);
    EXPECT_EQ(s.OutputFolder, tmp.Path() + "Videos/OutputFolder/");
    EXPECT_EQ(s.AddFilesInitDir, tmp.Path());
    EXPECT_EQ(s.OutputFormat, 0);
    EXPECT_EQ(s.DecodeEngine, 0);
    EXPECT_EQ(s.CPUUsage, 0);
    EXPECT_EQ(s.AutoShutdown, 0);
    EXPECT_EQ(s.DiscLabel, "MyDisc");
    EXPECT_EQ(s.LanguageFileName, "English");
    EXPECT_EQ(s.Volume, 8);
    EXPECT_EQ(s.DVDChapter, 2);
    EXPECT_EQ(s.psp_id, 1);
    EXPECT_EQ(s.pspavc_id, 1);
    ASSERT_EQ(s.choices.size(), 2u);
    for (const auto& c : s.choices) {
        EXPECT_EQ(c.showprofile, 1);
        EXPECT_EQ(c.video_letterbox, 1);
        // These eleven fields start at 0, so their sum does too; a single default of 2, for
        // example, would make it 2.
        EXPECT_EQ(c.video_quality + c.video_codec + c.video_size + c.video_frame + c.video_aspect +
                      c.video_tvtype + c.audio_quality + c.audio_codec + c.audio_sample +
                      c.custom_width + c.custom_height,
                  0);
    }
}

TEST_F(SettingsTest, ValuesAreReadAndForeignLinesSurviveASave) {
    // The text leaves out [Profile A], which the program knows, and holds an unknown key and a
    // section for no known profile. Loading has to fill the first gap with defaults, and saving
    // has to carry the other two along.
    tmp.Write("savedata.dll",
              "; kept comment\n"
              "[main]\n"
              "OutputFolder=/srv/out\n"
              "DiscLabel=Holiday\n"
              "LanguageFileName=German\n"
              "Volume=12dB\n"
              "DVDChapter=abc\n"
              "psp_id=7\n"
              "pspavc_id=-3\n"
              "Unknown=stays\n"
              "[Profile B]\n"
              "video_quality=2\n"
              "custom_width=400\n"
              "[Gone profile]\n"
              "video_quality=3\n");
    LoadSettings(s, file);
    EXPECT_EQ(s.OutputFolder, "/srv/out/");  // the closing "/" is added
    EXPECT_EQ(s.DiscLabel, "Holiday");
    EXPECT_EQ(s.LanguageFileName, "German");
    EXPECT_EQ(s.Volume, 12);     // leading digits
    EXPECT_EQ(s.DVDChapter, 0);  // no digits
    EXPECT_EQ(s.psp_id, 7);
    EXPECT_EQ(s.pspavc_id, -3);
    EXPECT_EQ(s.choices[0].showprofile, 1);  // no section: defaults
    EXPECT_EQ(s.choices[1].video_quality, 2);
    EXPECT_EQ(s.choices[1].custom_width, 400);
    EXPECT_EQ(s.choices[1].video_letterbox, 1);

    // [Profile A] is not in the file yet, so this value survives only if the save adds the
    // section.
    s.choices[0].video_size = 5;
    s.AutoShutdown = 1;
    ASSERT_TRUE(SaveSettings(s, file));
    const std::string text = TestFolder::Read(file);
    EXPECT_NE(text.find("; kept comment"), std::string::npos);
    EXPECT_NE(text.find("Unknown=stays"), std::string::npos);
    // The search text spans the line break, so the header and its value must still be neighbours
    // after the save.
    EXPECT_NE(text.find("[Gone profile]\nvideo_quality=3"), std::string::npos);
    EXPECT_EQ(text.find("AutoShutdown"), std::string::npos);  // one run only

    CAppSettings again;
    again.sectionNames = s.sectionNames;
    again.profileCount = 2;
    LoadSettings(again, file);
    EXPECT_EQ(again.psp_id, 7);
    EXPECT_EQ(again.pspavc_id, -3);
    EXPECT_EQ(again.Volume, 12);
    EXPECT_EQ(again.choices[0].video_size, 5);  // the new section was added
    EXPECT_EQ(again.choices[1].custom_width, 400);
}

// Dated devices start hidden in the Output Format box, but only where the file has no value:
// a saved tick (either way) stays, and the chosen profile is never hidden by the default.
TEST_F(SettingsTest, DatedDevicesStartHiddenWhereTheFileSaysNothing) {
    const char* shortNames[] = {"generic-mp4",    "blackberry-bold", "palm-pre",
                                "microsoft-zune", "nokia-s40",       "microsoft-xbox360",
                                "motorola-razr"};
    s.sectionNames.clear();
    for (const char* name : shortNames) {
        CProfile p;
        // The short name is a fixed array inside CProfile; snprintf bounds the copy by its size
        // and ends it with a NUL.
        std::snprintf(p.profile_shortname, sizeof p.profile_shortname, "%s", name);
        s.profiles.profiles.push_back(p);
        s.sectionNames.push_back(std::string("P ") + name);
    }
    s.profileCount = static_cast<int>(s.sectionNames.size());
    LoadSettings(s, file);  // no file
    // Same order as shortNames. Index 0 is also the chosen profile, since OutputFormat defaults to
    // 0, so index 5 is the entry that is shown by its name alone.
    const int expectedShown[] = {1, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < s.profileCount; ++i)
        EXPECT_EQ(s.choices[i].showprofile, expectedShown[i]) << shortNames[i];

    // OutputFormat=6 chooses "motorola-razr", which the load above left hidden. It has no section
    // here, so being chosen is what turns its default from 0 to 1, while "palm-pre" at index 2,
    // also without a section, stays at 0.
    tmp.Write("savedata.dll",
              "[main]\nOutputFormat=6\n"
              "[P blackberry-bold]\nshowprofile=1\n"
              "[P generic-mp4]\nshowprofile=0\n");
    LoadSettings(s, file);
    EXPECT_EQ(s.choices[0].showprofile, 0) << "the user's hidden profile stays hidden";
    EXPECT_EQ(s.choices[1].showprofile, 1) << "the user's shown device stays shown";
    EXPECT_EQ(s.choices[2].showprofile, 0);
    EXPECT_EQ(s.choices[6].showprofile, 1) << "the chosen profile stays in the box";
}

TEST_F(SettingsTest, CopyAndDeinterlaceSwitchesDefaultOnAndRoundTrip) {
    LoadSettings(s, file);
    EXPECT_EQ(s.CopyWhenFits, 1);
    EXPECT_EQ(s.Deinterlace, 1);
    tmp.Write("savedata.dll", "[main]\nCopyWhenFits=0\nDeinterlace=7\n");
    LoadSettings(s, file);
    EXPECT_EQ(s.CopyWhenFits, 0);
    EXPECT_EQ(s.Deinterlace, 1);  // anything but 0 is on
    // Both switches are now 0, the opposite of their default, so a key lost in the save would come
    // back as 1 and fail below.
    s.Deinterlace = 0;
    ASSERT_TRUE(SaveSettings(s, file));
    CAppSettings again;
    again.sectionNames = s.sectionNames;
    again.profileCount = 2;
    LoadSettings(again, file);
    EXPECT_EQ(again.CopyWhenFits, 0);
    EXPECT_EQ(again.Deinterlace, 0);
}

// The window's keys appear once the window has set them; NotifyWhenDone is the user's line
// alone: read, never written, never lost.
TEST_F(SettingsTest, WindowKeysWhenSetAndTheNotificationLineLeftAsItIs) {
    tmp.Write("savedata.dll", "[main]\nNotifyWhenDone=0\n");
    LoadSettings(s, file);
    EXPECT_EQ(s.NotifyWhenDone, 0);
    ASSERT_TRUE(SaveSettings(s, file));
    std::string text = TestFolder::Read(file);
    EXPECT_EQ(text.find("WindowGeometry="), std::string::npos) << text;
    EXPECT_EQ(text.find("ListColumns="), std::string::npos) << text;
    EXPECT_NE(text.find("NotifyWhenDone=0"), std::string::npos) << text;

    s.NotifyWhenDone = 1;  // not the user's line: stays 0 in the file
    // The value itself ends in "=", so reading it back whole also shows that the line is split at
    // its first "=".
    s.WindowGeometry = "AdnQywADAAA=";
    s.ListColumns = "300,60,60,80,90";
    ASSERT_TRUE(SaveSettings(s, file));
    text = TestFolder::Read(file);
    EXPECT_NE(text.find("NotifyWhenDone=0"), std::string::npos) << text;
    CAppSettings again;
    again.sectionNames = s.sectionNames;
    again.profileCount = 2;
    LoadSettings(again, file);
    EXPECT_EQ(again.WindowGeometry, "AdnQywADAAA=");
    EXPECT_EQ(again.ListColumns, "300,60,60,80,90");
    EXPECT_EQ(again.NotifyWhenDone, 0);
}

TEST_F(SettingsTest, NewFileHasTheKeysInOrder) {
    LoadSettings(s, file);
    ASSERT_TRUE(SaveSettings(s, file));
    const std::string text = TestFolder::Read(file);
    const char* order[] = {
        "[main]",        "OutputFolder=",  "AddFilesInitDir=", "DecodeEngine=",
        "OutputFormat=", "CPUUsage=",      "DiscLabel=",       "LanguageFileName=",
        "Volume=",       "DVDChapter=",    "psp_id=",          "pspavc_id=",
        "[Profile A]",   "showprofile=",   "video_quality=",   "video_codec=",
        "video_size=",   "video_frame=",   "video_aspect=",    "video_letterbox=",
        "video_tvtype=", "audio_quality=", "audio_codec=",     "audio_sample=",
        "custom_width=", "custom_height=", "[Profile B]"};
    size_t pos = 0;
    for (const char* key : order) {
        // Each search starts just past the previous match, so other keys may stand in between but
        // the order must hold. A key missing from [Profile A] would be matched in [Profile B]
        // instead, and the closing search for "[Profile B]" would then find nothing.
        size_t at = text.find(key, pos);
        ASSERT_NE(at, std::string::npos) << key << " missing or out of order in:\n" << text;
        pos = at + 1;
    }
}

TEST_F(SettingsTest, SaveStopsAtFirstNamelessProfileAndReportsWriteFailure) {
    // The empty name at index 1 ends the writing of profiles: index 2 is left out although it has
    // a name, and the save still reports success.
    s.sectionNames = {"Profile A", "", "Profile C"};
    s.profileCount = 3;
    LoadSettings(s, file);
    ASSERT_TRUE(SaveSettings(s, file));
    const std::string text = TestFolder::Read(file);
    EXPECT_NE(text.find("[Profile A]"), std::string::npos);
    EXPECT_EQ(text.find("[Profile C]"), std::string::npos);

    // A missing folder makes the save return false; SaveSettings does not create the path.
    EXPECT_FALSE(SaveSettings(s, tmp.Path() + "no/such/folder/savedata.dll"));
}

TEST_F(SettingsTest, SettingsFileFollowsWritableProgramFolder) {
    EXPECT_EQ(SettingsFilePath(tmp.Path(), "Video Converter"), tmp.Path() + "savedata.dll");
    ::setenv("XDG_CONFIG_HOME", (tmp.Path() + "config").c_str(), 1);
    // A program folder that does not exist counts as one that cannot be written, so the path moves
    // to the configuration folder. SetUp cleared XDG_CONFIG_HOME, hence the value set above.
    const std::string missing = tmp.Path() + "readonly-program/";  // does not exist
    EXPECT_EQ(SettingsFilePath(missing, "Video Converter"),
              tmp.Path() + "config/Video Converter/savedata.dll");
    // Asking for the path has already created the folder, which a later save needs because it does
    // not make one itself.
    EXPECT_TRUE(FolderExists(tmp.Path() + "config/Video Converter"));
}

}  // namespace
