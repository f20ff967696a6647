#include "subtitle/SubtitleCharsets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(SubtitleCharsets, TableRows) {
    // Spot checks of the contract with the encoder: list text, code page, first font.
    EXPECT_STREQ(SubtitleCharsets[0].listText, "Western Europe (ANSI_CHARSET)");
    EXPECT_STREQ(SubtitleCharsets[6].codePage, "CP932");
    EXPECT_STREQ(SubtitleCharsets[11].listText, "Traditional Chinese (CHINESEBIG5_CHARSET)");
    EXPECT_STREQ(SubtitleCharsets[11].fontFiles[1], "mingliu.ttc");
    EXPECT_STREQ(SubtitleCharsets[12].codePage, "CP1254");
    EXPECT_EQ(SubtitleCharsets[10].fontFiles.size(), 5u);
    // Out of range means "no row chosen", which is row 0.
    EXPECT_EQ(&SubtitleCharsetRow(-1), &SubtitleCharsets[0]);
    EXPECT_EQ(&SubtitleCharsetRow(kSubtitleCharsetCount), &SubtitleCharsets[0]);
    // The appended rows come after the classic 13, which keep their positions.
    EXPECT_STREQ(SubtitleCharsets[kCharsetUtf8].codePage, "UTF-8");
    EXPECT_STREQ(SubtitleCharsets[16].listText, "Cyrillic (KOI8-R)");
    for (int row = kClassicCharsetCount; row < kSubtitleCharsetCount; ++row)
        EXPECT_FALSE(SubtitleCharsets[row].fontFiles.empty()) << row;
    EXPECT_EQ(&SubtitleCharsetRow(5), &SubtitleCharsets[5]);
}

TEST(SubtitleCharsets, DefaultByLanguageIdentifier) {
    struct Case {
        uint16_t langId;
        int index;
    } cases[] = {
        {0x0419, 8}, {0x0804, 9},  {0x0809, 0},  {0x0409, 0},  {0x0401, 1},  {0x0C01, 1},
        {0x2401, 1}, {0x4001, 1},  {0x4401, 0},  {0x0426, 2},  {0x0427, 2},  {0x0402, 3},
        {0x040E, 3}, {0x0415, 3},  {0x0C1A, 3},  {0x081A, 0},  {0x0408, 4},  {0x040D, 5},
        {0x0411, 6}, {0x0412, 7},  {0x041E, 10}, {0x0404, 11}, {0x0C04, 11}, {0x1004, 11},
        {0x1404, 0}, {0x041F, 12}, {0x0000, 0},  {0x0019, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultCharsetIndex(c.langId), c.index) << std::hex << c.langId;
}

namespace {

// A fresh fonts folder per test holding the given (empty) files.
class FontFolder {
public:
    explicit FontFolder(std::initializer_list<const char*> files) {
        std::string tmpl = (fs::temp_directory_path() / "vc-fonts-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        for (const char* f : files)
            std::ofstream(dir_ / f) << "font";
    }
    ~FontFolder() { fs::remove_all(dir_); }
    std::string Path() const { return dir_.string(); }
    fs::path dir_;
};

}  // namespace

TEST(SubtitleCharsets, FindCharsetFont) {
    {
        FontFolder folder({"andlso.ttf", "simpo.ttf"});
        EXPECT_EQ(FindCharsetFont(1, folder.Path()), "andlso.ttf");  // first of the row found
        EXPECT_EQ(FindCharsetFont(6, folder.Path()), "");            // no Japanese font
        EXPECT_EQ(FindCharsetFont(0, folder.Path()), "");
    }
    {
        // Letter case does not matter; the name comes back as the table spells it.
        FontFolder folder({"arial.ttf", "MsGothic.ttc"});
        EXPECT_EQ(FindCharsetFont(0, folder.Path()), "ARIAL.TTF");
        EXPECT_EQ(FindCharsetFont(-1, folder.Path()), "ARIAL.TTF");  // no row: row 0
        EXPECT_EQ(FindCharsetFont(6, folder.Path()), "MSGOTHIC.TTC");
        EXPECT_EQ(FontFilePath(folder.Path(), "MSGOTHIC.TTC"), folder.Path() + "/MsGothic.ttc");
        EXPECT_EQ(FontFilePath(folder.Path(), "../etc/passwd"), "");
    }
    {
        // A folder under a font's name is not a font; the next name is tried.
        FontFolder folder({"COUR.TTF"});
        fs::create_directory(folder.dir_ / "ARIAL.TTF");
        EXPECT_EQ(FindCharsetFont(8, folder.Path()), "COUR.TTF");
    }
    EXPECT_EQ(FindCharsetFont(0, "/nonexistent-fonts-folder"), "");
    EXPECT_EQ(FindCharsetFont(0, ""), "");
}
