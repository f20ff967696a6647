// Subtitle files found beside a video, and the languages their names give.
#include "media/SideSubtitle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Two-letter codes and English names map to a three-letter code in either letter case, while a
// three-letter code comes back as it is: "de" gives "ger" but "deu" stays "deu". Parts that name
// no language, "und" among them, give "".
TEST(SideSubtitle, LanguageFromTheName) {
    struct Case {
        const char* part;
        const char* code;
    } cases[] = {
        {"ru", "rus"},     {"EN", "eng"},  {"de", "ger"},  {"pt", "por"},  {"zh", "chi"},
        {"rus", "rus"},    {"ger", "ger"}, {"deu", "deu"}, {"fre", "fre"}, {"russian", "rus"},
        {"German", "ger"}, {"forced", ""}, {"sdh", ""},    {"x1", ""},     {"und", ""},
        {"xx", ""},        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageFromNamePart(c.part), c.code) << c.part;
    // The part right before the extension counts, so "ru" is read and "2019" is not.
    EXPECT_EQ(LanguageOfSubtitleName("/v/My.Film.2019.ru.srt"), "rus");
    EXPECT_EQ(LanguageOfSubtitleName("/v/film.srt"), "");
    // The dot belongs to the folder, so it must not be taken for the start of an extension.
    EXPECT_EQ(LanguageOfSubtitleName("/v.x/film"), "");
}

// With no preference film.srt beats film.de.srt, and film.en.srt beats film.ru.srt although it is
// created second; preferring "rus" turns the latter round. The stem is matched with its letter
// case, so Film.srt is passed over.
TEST(SideSubtitle, SameStemFilesBesideTheVideo) {
    struct Case {
        const char* name;
        std::vector<const char*> files;  // beside "film.mkv"
        const char* found;               // "" none
        const char* language;
        const char* preferred = "";
    } cases[] = {
        {"plain srt", {"film.srt"}, "film.srt", ""},
        {"extension in capitals", {"film.ASS"}, "film.ASS", ""},
        {"each kind", {"film.vtt"}, "film.vtt", ""},
        {"ssa", {"film.ssa"}, "film.ssa", ""},
        {"language part", {"film.ru.srt"}, "film.ru.srt", "rus"},
        {"the plain one wins", {"film.de.srt", "film.srt"}, "film.srt", ""},
        {"name order", {"film.ru.srt", "film.en.srt"}, "film.en.srt", "eng"},
        {"preferred language", {"film.en.srt", "film.ru.srt"}, "film.ru.srt", "rus", "rus"},
        {"two parts", {"film.forced.ru.srt"}, "film.forced.ru.srt", "rus"},
        {"unknown part still attaches", {"film.forced.srt"}, "film.forced.srt", ""},
        {"another stem", {"film2.srt", "Film.srt", "other.srt"}, "", ""},
        {"not a subtitle", {"film.txt", "film.srt.bak", "film.nfo"}, "", ""},
        {"a folder", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tmpl = (fs::temp_directory_path() / "vc-side-XXXXXX").string();
        // mkdtemp replaces the X's in place, so tmpl holds the real folder name only after this
        // call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        const fs::path dir = tmpl;
        std::ofstream(dir / "film.mkv") << "video";
        for (const char* f : c.files)
            std::ofstream(dir / f) << "1\n00:00:01,000 --> 00:00:02,000\nhi\n";
        if (std::string(c.name) == "a folder")
            fs::create_directory(dir / "film.srt.d");
        const SideSubtitle side = FindSideSubtitle((dir / "film.mkv").string(), c.preferred);
        // When nothing should be found the path must be empty; joining dir with "" would give the
        // folder itself.
        EXPECT_EQ(side.path, *c.found ? (dir / c.found).string() : "");
        EXPECT_EQ(side.language, c.language);
        // The checks above are EXPECTs, so a mismatch still reaches this removal and the next
        // case.
        fs::remove_all(dir);
    }
    // A name without an extension has no stem to match.
    EXPECT_EQ(FindSideSubtitle("/tmp").path, "");
}
