/*
 * Translates the font and subtitle placement options into a fonts folder and a comma-separated
 * list of style overrides. MakeSubtitleStyle adds items just for options that depart from their
 * neutral value, so with none set the list stays empty. The font's name is read from the file
 * itself through FreeType, then stripped of characters that would break the list.
 */
#include "SubtitleStyle.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>

namespace venc {

std::string FontFamilyOfFile(const std::string& path) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return "";
    std::unique_ptr<FT_LibraryRec_, FT_Error (*)(FT_Library)> libOwner(lib, FT_Done_FreeType);
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0)
        return "";
    // Declared after libOwner so that it is destroyed first: a face must be released before its
    // library.
    std::unique_ptr<FT_FaceRec_, FT_Error (*)(FT_Face)> faceOwner(face, FT_Done_Face);
    return face->family_name ? face->family_name : "";
}

namespace {

// A style value ends at a comma in libass's override syntax; such characters are dropped.
std::string StyleValue(const std::string& v) {
    std::string out;
    for (char c : v)
        if (c != ',' && c != '=' && c != '\n' && c != '\r')
            out += c;
    return out;
}

}  // namespace

SubtitleStyle MakeSubtitleStyle(const VencOptions& o) {
    constexpr double kPlayResX = 384, kPlayResY = 288, kDefaultMargin = 10;
    SubtitleStyle s;
    std::string style;
    auto add = [&](const std::string& item) { style += (style.empty() ? "" : ",") + item; };
    if (!o.fontFile.empty()) {
        size_t slash = o.fontFile.rfind('/');
        // "fonts/a.ttf" gives "fonts/", and a bare "a.ttf" gives ".".
        s.fontsDir = slash == std::string::npos ? "." : o.fontFile.substr(0, slash + 1);
        std::string family = StyleValue(FontFamilyOfFile(o.fontFile));
        if (!family.empty())
            add("FontName=" + family);
    }
    if (o.subtitleTextScale > 0) {
        // The diagonal is 480, so a scale of 5 gives font size 24.
        double diagonal = std::sqrt(kPlayResX * kPlayResX + kPlayResY * kPlayResY);
        add("Fontsize=" + std::to_string(int(std::lround(o.subtitleTextScale * diagonal / 100))));
    }
    if (o.subtitlePos < 100)
        add("MarginV=" + std::to_string(int(std::lround(kDefaultMargin +
                                                        (100 - o.subtitlePos) * kPlayResY / 100))));
    if (o.subtitleWidth < 100) {
        // Divided by 200 because each side takes half: width 80 gives 10 + 38.4, rounded to 48.
        int m = int(std::lround(kDefaultMargin + (100 - o.subtitleWidth) * kPlayResX / 200));
        add("MarginL=" + std::to_string(m));
        add("MarginR=" + std::to_string(m));
    }
    s.forceStyle = style;
    return s;
}

}  // namespace venc
