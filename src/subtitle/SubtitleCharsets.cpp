/*
 * Turns a language identifier or a row number into a character set, and a character set into a
 * font file that is present. One constant table ties the parts together, and its row number is the
 * key that callers keep. DefaultCharsetIndex gives a row for a language, SubtitleCharsetRow gives
 * the entry for a row, and FindCharsetFont walks that entry's font names and tests each with
 * FontFilePath. No function here keeps state, so they may be called in any order.
 */
#include "subtitle/SubtitleCharsets.h"

#include <sys/stat.h>

#include "platform/Folders.h"

// DefaultCharsetIndex and the detector's name list in SubtitleText.cpp write these row numbers as
// plain figures, so a row put in the middle would shift both to wrong sets without a compile
// error. If kSubtitleCharsetCount is raised without adding a row, the last element gets null texts
// and no fonts.
const SubtitleCharset SubtitleCharsets[kSubtitleCharsetCount] = {
    {"Western Europe (ANSI_CHARSET)", "CP1252", {"ARIAL.TTF", "verdana.TTF", "MICROSS.TTF"}},
    {"Arabic (ARABIC_CHARSET)", "CP1256", {"trado.ttf", "artro.ttf", "andlso.ttf", "simpo.ttf"}},
    {"Baltic (BALTIC_CHARSET)", "CP1257", {"ARIAL.TTF", "COUR.TTF"}},
    {"East Europe (EASTEUROPE_CHARSET)", "CP1250", {"ARIAL.TTF", "COUR.TTF"}},
    {"Greek (GREEK_CHARSET)", "CP1253", {"ARIAL.TTF", "COUR.TTF"}},
    {"Hebrew (HEBREW_CHARSET)",
     "CP1255",
     {"frank.ttf", "mriam.ttf", "nrkis.ttf", "rod.ttf", "ahronbd.ttf"}},
    {"Japanese (SHIFTJIS_CHARSET)", "CP932", {"MSMINCHO.TTC", "MSGOTHIC.TTC"}},
    {"Korean (JOHAB_CHARSET)", "CP949", {"GULIM.TTC", "BATANG.TTC"}},
    {"Russian (RUSSIAN_CHARSET)", "CP1251", {"ARIAL.TTF", "COUR.TTF"}},
    {"Simplified Chinese (GB2312_CHARSET)", "CP936", {"simhei.ttf", "simsun.ttc"}},
    {"Thai (THAI_CHARSET)",
     "CP874",
     {"ANGSAU.TTF", "BROWAU.TTF", "CORDIAU.TTF", "UPCDL.TTF", "UPCEL.TTF"}},
    {"Traditional Chinese (CHINESEBIG5_CHARSET)", "CP950", {"KAIU.TTF", "mingliu.ttc"}},
    {"Turkish (TURKISH_CHARSET)", "CP1254", {"ARIAL.TTF", "COUR.TTF"}},
    // Appended rows. Their fonts here are the fall-back: where the subtitle's text is at
    // hand, the font is the one fontconfig finds for its script (SubtitleText.h).
    {"Unicode (UTF-8)", "UTF-8", {"ARIAL.TTF", "verdana.TTF"}},
    {"Unicode (UTF-16 LE)", "UTF-16LE", {"ARIAL.TTF", "verdana.TTF"}},
    {"Unicode (UTF-16 BE)", "UTF-16BE", {"ARIAL.TTF", "verdana.TTF"}},
    {"Cyrillic (KOI8-R)", "KOI8-R", {"ARIAL.TTF", "COUR.TTF"}},
    {"Cyrillic (KOI8-U)", "KOI8-U", {"ARIAL.TTF", "COUR.TTF"}},
    {"Cyrillic (ISO-8859-5)", "ISO-8859-5", {"ARIAL.TTF", "COUR.TTF"}},
    {"Cyrillic (DOS 866)", "CP866", {"ARIAL.TTF", "COUR.TTF"}},
    {"Chinese (GB18030)", "GB18030", {"simhei.ttf", "simsun.ttc"}},
    {"Japanese (EUC-JP)", "EUC-JP", {"MSMINCHO.TTC", "MSGOTHIC.TTC"}},
    {"Central Europe (ISO-8859-2)", "ISO-8859-2", {"ARIAL.TTF", "COUR.TTF"}},
    {"Western Europe (ISO-8859-15)", "ISO-8859-15", {"ARIAL.TTF", "COUR.TTF"}},
    {"Greek (ISO-8859-7)", "ISO-8859-7", {"ARIAL.TTF", "COUR.TTF"}},
    {"Hebrew (ISO-8859-8)", "ISO-8859-8", {"frank.ttf", "mriam.ttf", "ahronbd.ttf"}},
};

const SubtitleCharset& SubtitleCharsetRow(int index) {
    // The index is signed, so both ends are tested: -1 (a guess that matched nothing) and 26 both
    // become 0.
    if (index < 0 || index >= kSubtitleCharsetCount)
        index = 0;
    return SubtitleCharsets[index];
}

int DefaultCharsetIndex(uint16_t langId) {
    // The whole identifier is compared because the low byte alone does not settle the set: 0x0804
    // gives row 9, but 0x0404 gives row 11.
    switch (langId) {
        case 0x0401:
        case 0x0801:
        case 0x0C01:
        case 0x1001:
        case 0x1401:
        case 0x1801:
        case 0x1C01:
        case 0x2001:
        case 0x2401:
        case 0x2801:
        case 0x2C01:
        case 0x3001:
        case 0x3401:
        case 0x3801:
        case 0x3C01:
        case 0x4001:
            return 1;  // the Arabic variants
        case 0x0426:
        case 0x0427:
            return 2;
        case 0x0402:
        case 0x0405:
        case 0x040E:
        case 0x0415:
        case 0x0418:
        case 0x041C:
        case 0x0C1A:
            return 3;
        case 0x0408:
            return 4;
        case 0x040D:
            return 5;
        case 0x0411:
            return 6;
        case 0x0412:
            return 7;
        case 0x0419:
            return 8;
        case 0x0804:
            return 9;
        case 0x041E:
            return 10;
        case 0x0404:
        case 0x0C04:
        case 0x1004:
            return 11;
        case 0x041F:
            return 12;
        default:
            return 0;
    }
}

std::string FontFilePath(const std::string& fontsFolder, const std::string& fontFile) {
    if (fontsFolder.empty() || fontFile.empty())
        return "";
    const std::string path = platform::FindFileNoCase(fontsFolder, fontFile);
    if (path.empty())
        return "";
    // A folder or a dangling link under a font's name cannot be drawn with.
    struct stat st;
    // stat follows links, so a link to a regular file passes, while a dangling one makes the call
    // fail.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    return path;
}

std::string FindCharsetFont(int row, const std::string& fontsFolder) {
    for (const char* font : SubtitleCharsetRow(row).fontFiles) {
        // The path serves only as a test. With just rod.ttf and ahronbd.ttf present, row 5 gives
        // "rod.ttf", the earlier in its list.
        if (!FontFilePath(fontsFolder, font).empty())
            return font;
    }
    return "";
}

std::string DefaultFontsFolder() {
    // The path is only put together here; nothing checks that the folder exists.
    return platform::WindowsFolder() + "/fonts";
}
