#pragma once
// Reading a subtitle file's text: the character set it is written in (found by the detector
// and by a byte-order mark), its first lines decoded for a preview, and a font that draws the
// script the text is written in.
#include <string>

// What the detector found in a subtitle file.
struct CharsetGuess {
    int row = -1;          // row of the character-set table; -1 when it names none of them
    std::string detected;  // the detector's name for the set ("WINDOWS-1251"); "" when unsure
};

// The character set of these bytes (a file's beginning or all of it). A byte-order mark
// decides on its own; otherwise the detector guesses, and plain ASCII counts as UTF-8.
CharsetGuess GuessCharset(const std::string& bytes);

// The first bytes of a file (up to maxBytes); "" when it cannot be read.
std::string ReadFileStart(const std::string& path, size_t maxBytes = 256 * 1024);

// GuessCharset of a file's first 256 KiB; row -1 when it cannot be read.
CharsetGuess GuessFileCharset(const std::string& path);

// The bytes converted from codePage to UTF-8, a leading byte-order mark dropped. A sequence
// the code page does not have becomes U+FFFD and the conversion goes on; an incomplete one at
// the end is dropped. An unknown code page gives "".
std::string DecodeToUtf8(const std::string& bytes, const std::string& codePage);

// The first `lines` lines of what a subtitle file shows, from its UTF-8 text: SRT counters
// and timings, WebVTT and ASS headers and ASS style tags are left out.
std::string PreviewLines(const std::string& utf8, int lines);

// The full path of a font file that draws every character of the UTF-8 text, found through
// fontconfig (the best match for the text's characters); "" when no installed font draws all.
std::string FontForText(const std::string& utf8);

// The font for a row of the character-set table: for an appended row with text at hand, the
// font fontconfig finds for the text; otherwise the row's first font file in fontsFolder
// (FindCharsetFont). "" when there is none.
std::string FontForCharset(int row, const std::string& fontsFolder, const std::string& sampleUtf8);
