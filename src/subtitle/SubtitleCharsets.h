#pragma once
// The character sets a subtitle can be written in, with the code page the encoder reads the
// text in and the font files that can draw it, in the order of the dialogs' lists. The list
// texts are fixed English texts (not localised). Rows 0..12 are the classic Windows sets; the
// rows after them (Unicode, KOI8, ISO 8859, GB18030, ...) were appended later, so that the
// classic rows keep their positions in saved settings and lists.
#include <cstdint>
#include <string>
#include <vector>

struct SubtitleCharset {
    const char* listText;
    const char* codePage;
    std::vector<const char*> fontFiles;  // tried in this order; names as the encoder gets them
};

constexpr int kClassicCharsetCount = 13;  // rows 0..12
constexpr int kSubtitleCharsetCount = 26;
// The appended rows that are referred to by name.
constexpr int kCharsetUtf8 = 13;
constexpr int kCharsetUtf16LE = 14;
constexpr int kCharsetUtf16BE = 15;
extern const SubtitleCharset SubtitleCharsets[kSubtitleCharsetCount];

// The row for an index; any index outside the table means row 0 (no row chosen).
const SubtitleCharset& SubtitleCharsetRow(int index);

// The character set a subtitle most likely uses on a system with this Windows language
// identifier (the whole 16-bit value): 0x0419 Russian -> 8, 0x0804 -> 9, unknown -> 0.
int DefaultCharsetIndex(uint16_t langId);

// The first font file of the row that exists in fontsFolder, compared without regard to
// letter case; returned with its letter case as the table lists it. "" when none exists.
// A row outside the table is looked up as row 0.
std::string FindCharsetFont(int row, const std::string& fontsFolder);

// The full path of a font file in fontsFolder, found without regard to letter case; ""
// when it is not a regular file there.
std::string FontFilePath(const std::string& fontsFolder, const std::string& fontFile);

// The fonts folder beside the program (the stand-in for the Windows fonts folder).
std::string DefaultFontsFolder();
