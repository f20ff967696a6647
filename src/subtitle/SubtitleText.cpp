/*
 * Takes a subtitle from raw bytes to readable text and a font that can draw it. GuessCharset names
 * a table row, that row's code page tells DecodeToUtf8 how to read the bytes, and the UTF-8 result
 * suits both PreviewLines and FontForCharset; callers join these steps. Nothing is kept between
 * calls, and failure comes back as row -1 or an empty string.
 */
#include "subtitle/SubtitleText.h"

#include <fontconfig/fontconfig.h>
#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Utf8.h"
#include "subtitle/SubtitleCharsets.h"

namespace {

// The detector's names for the sets, and the table row that reads each.
struct DetectedName {
    const char* name;
    int row;
};
// Names are compared exactly, letter case included. Several share a row when its code page can
// read them, as ASCII does with UTF-8. A name not listed leaves the row at -1 but is still
// reported in `detected`. Keep names unique: the search does not stop at a match, so a later
// duplicate would win.
const DetectedName kDetectedNames[] = {
    {"ASCII", kCharsetUtf8},
    {"UTF-8", kCharsetUtf8},
    {"UTF-16LE", kCharsetUtf16LE},
    {"UTF-16BE", kCharsetUtf16BE},
    {"WINDOWS-1252", 0},
    {"ISO-8859-1", 0},
    {"WINDOWS-1256", 1},
    {"ISO-8859-6", 1},
    {"WINDOWS-1257", 2},
    {"ISO-8859-13", 2},
    {"ISO-8859-4", 2},
    {"WINDOWS-1250", 3},
    {"WINDOWS-1253", 4},
    {"WINDOWS-1255", 5},
    {"SHIFT_JIS", 6},
    {"EUC-KR", 7},
    {"UHC", 7},
    {"WINDOWS-1251", 8},
    {"GB2312", 9},
    {"TIS-620", 10},
    {"WINDOWS-874", 10},
    {"ISO-8859-11", 10},
    {"BIG5", 11},
    {"WINDOWS-1254", 12},
    {"ISO-8859-9", 12},
    {"KOI8-R", 16},
    {"KOI8-U", 17},
    {"ISO-8859-5", 18},
    {"IBM866", 19},
    {"GB18030", 20},
    {"EUC-JP", 21},
    {"ISO-8859-2", 22},
    {"ISO-8859-15", 23},
    {"ISO-8859-7", 24},
    {"ISO-8859-8", 25},
};

bool StartsWith(const std::string& s, const char* prefix, size_t n) {
    return s.size() >= n && std::memcmp(s.data(), prefix, n) == 0;
}

// The code points of UTF-8 text; a malformed byte is skipped.
std::vector<char32_t> CodePoints(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        // The lead byte's high bits give the number of bytes that follow: 110 means one, 1110 two,
        // 11110 three. A stray continuation byte or a value from 0xF8 up gives -1.
        const int extra = c < 0x80         ? 0
                          : (c >> 5) == 6  ? 1
                          : (c >> 4) == 14 ? 2
                          : (c >> 3) == 30 ? 3
                                           : -1;
        // The last byte needed is at i + extra, so a sequence cut off by the end of the text is
        // dropped instead of read past it.
        if (extra < 0 || (extra > 0 && i + extra >= s.size())) {
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three extra
        // bytes. E2 82 AC starts as 0x02, becomes 0x82, then 0x20AC.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = s[i + k];
            if ((d >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        // Only the lead byte is skipped, so the byte that broke the sequence gets its own chance:
        // C3 41 still yields "A".
        if (!ok) {
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

bool IsTimingLine(const std::string& line) {
    return line.find("-->") != std::string::npos;
}

bool IsCounterLine(const std::string& line) {
    return !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
}

// An ASS/SSA event line's text: what follows the ninth comma of "Dialogue:".
std::string AssEventText(const std::string& line) {
    // The colon is the starting point and nine commas are stepped over, so commas in the spoken
    // text survive: "Dialogue: 0,S,E,Default,,0,0,0,,Hi, you" gives "Hi, you". With fewer than
    // nine commas the result is empty.
    size_t pos = line.find(':');
    for (int commas = 0; pos != std::string::npos && commas < 9; ++commas)
        pos = line.find(',', pos + 1);
    return pos == std::string::npos ? "" : line.substr(pos + 1);
}

// Text without {…} override blocks and <…> tags, "\N" and "\n" as spaces.
std::string PlainText(const std::string& text) {
    std::string out;
    // Depth is only 0 or 1: blocks do not nest, and inside one only its own closing character
    // counts, so a "<" within braces is ignored.
    int depth = 0;
    char closer = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (depth == 0 && (c == '{' || c == '<')) {
            depth = 1;
            closer = c == '{' ? '}' : '>';
            continue;
        }
        if (depth > 0) {
            if (c == closer)
                depth = 0;
            continue;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'N' || text[i + 1] == 'n')) {
            out += ' ';
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

CharsetGuess GuessCharset(const std::string& bytes) {
    CharsetGuess g;
    if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) {
        g.row = kCharsetUtf8;
        g.detected = "UTF-8";
        return g;
    }
    if (StartsWith(bytes, "\xFF\xFE", 2)) {
        g.row = kCharsetUtf16LE;
        g.detected = "UTF-16LE";
        return g;
    }
    if (StartsWith(bytes, "\xFE\xFF", 2)) {
        g.row = kCharsetUtf16BE;
        g.detected = "UTF-16BE";
        return g;
    }
    // A byte-order mark has been dealt with above; empty input keeps row -1 and no name.
    if (bytes.empty())
        return g;
    std::unique_ptr<uchardet, void (*)(uchardet_t)> det(uchardet_new(), uchardet_delete);
    if (!det)
        return g;
    if (uchardet_handle_data(det.get(), bytes.data(), bytes.size()) != 0)
        return g;
    // The detector must be told that the input is complete before it is asked for its result.
    uchardet_data_end(det.get());
    const char* name = uchardet_get_charset(det.get());
    // The name belongs to the detector, which is freed on return, so it is copied into the string.
    g.detected = name ? name : "";
    for (const DetectedName& d : kDetectedNames)
        if (g.detected == d.name)
            g.row = d.row;
    return g;
}

std::string ReadFileStart(const std::string& path, size_t maxBytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "";
    std::string data(maxBytes, '\0');
    const size_t n = std::fread(data.data(), 1, maxBytes, f);
    std::fclose(f);
    // A short file leaves the tail of the buffer as zeros; trimming to the count read keeps them
    // out of the detector and the decoder.
    data.resize(n);
    return data;
}

CharsetGuess GuessFileCharset(const std::string& path) {
    return GuessCharset(ReadFileStart(path));
}

std::string DecodeToUtf8(const std::string& bytes, const std::string& codePage) {
    iconv_t cd = iconv_open("UTF-8", codePage.c_str());
    if (cd == iconv_t(-1))
        return "";
    std::string out;
    std::vector<char> buffer(4096);
    char* in = const_cast<char*>(bytes.data());
    // iconv itself moves `in` and lowers inLeft, so each round resumes where the last one stopped.
    size_t inLeft = bytes.size();
    // The width of one unit of the source set, to step over a sequence it does not have.
    const bool wide = codePage.rfind("UTF-16", 0) == 0 || codePage.rfind("UCS-2", 0) == 0;
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // The output is saved before the error is looked at, since iconv may have converted good
        // text ahead of a bad sequence.
        out.append(buffer.data(), buffer.size() - outLeft);
        if (r != size_t(-1))
            break;
        // The buffer is full but input remains; the next round starts with it empty again.
        if (errno == E2BIG)
            continue;
        if (errno == EILSEQ) {
            platform::AppendUtf8(out, 0xFFFD);
            // Stepping one byte in UTF-16 would misalign every later unit, hence two. The minimum
            // keeps the unsigned inLeft from wrapping when a single byte is left.
            const size_t step = std::min<size_t>(inLeft, wide ? 2 : 1);
            in += step;
            inLeft -= step;
            continue;
        }
        break;  // EINVAL: an incomplete sequence at the end
    }
    iconv_close(cd);
    // A mark kept from UTF-8 or UTF-16LE input has the same three bytes after conversion, so one
    // test here serves both.
    if (StartsWith(out, "\xEF\xBB\xBF", 3))
        out.erase(0, 3);
    return out;
}

std::string PreviewLines(const std::string& utf8, int lines) {
    // An ASS/SSA script shows only its "Dialogue:" events; SRT and WebVTT all lines but the
    // counters, the timings and the header.
    const bool ass = utf8.find("[Script Info]") != std::string::npos ||
                     utf8.find("[Events]") != std::string::npos;
    std::string out;
    int taken = 0;
    size_t start = 0;
    while (taken < lines && start < utf8.size()) {
        size_t end = utf8.find('\n', start);
        if (end == std::string::npos)
            end = utf8.size();
        std::string line = utf8.substr(start, end - start);
        // Set before any `continue`, so skipped lines still move the loop on. For a last line
        // without "\n" it passes the size and ends the loop.
        start = end + 1;
        // The "\r" must go first, or a counter such as "12\r" would not look like digits only.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string text;
        if (ass) {
            if (line.rfind("Dialogue:", 0) != 0)
                continue;
            text = AssEventText(line);
        } else {
            if (line.rfind("WEBVTT", 0) == 0 || IsTimingLine(line) || IsCounterLine(line))
                continue;
            text = line;
        }
        text = PlainText(text);
        // A line that held nothing but tags, such as "{\an8}", is blank by now and does not use up
        // one of the requested lines.
        if (text.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (!out.empty())
            out += '\n';
        out += text;
        ++taken;
    }
    return out;
}

std::string FontForText(const std::string& utf8) {
    std::vector<char32_t> wanted;
    // Spaces, control characters, byte-order marks and the U+FFFD that DecodeToUtf8 puts in are
    // left out, so that they cannot rule out a font that draws the real text.
    for (char32_t c : CodePoints(utf8))
        if (c > 0x20 && c != 0xFFFD && c != 0xFEFF)
            wanted.push_back(c);
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return "";
    std::unique_ptr<FcConfig, void (*)(FcConfig*)> configOwner(config, FcConfigDestroy);
    std::unique_ptr<FcCharSet, void (*)(FcCharSet*)> chars(FcCharSetCreate(), FcCharSetDestroy);
    for (char32_t c : wanted)
        FcCharSetAddChar(chars.get(), c);
    std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(
        FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")), FcPatternDestroy);
    if (!pattern)
        return "";
    // The characters go into the pattern before the substitutions and the sort, so that they count
    // in the ranking.
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, chars.get());
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off. Trimming drops fonts that add no new characters to those before
    // them, which could remove the one font that covers the whole text by itself.
    std::unique_ptr<FcFontSet, void (*)(FcFontSet*)> fonts(
        FcFontSort(config, pattern.get(), FcFalse, nullptr, &result), FcFontSetDestroy);
    if (!fonts)
        return "";
    for (int i = 0; i < fonts->nfont; ++i) {
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
            FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        // Only a scalable font in one file that draws every character will do for the encoder.
        FcBool scalable = FcFalse;
        FcPatternGetBool(fonts->fonts[i], FC_SCALABLE, 0, &scalable);
        if (!scalable)
            continue;
        // The file name belongs to the font set and is copied into the returned string before the
        // set is freed. With no wanted characters the first scalable font passes.
        if (FcCharSetIsSubset(chars.get(), has))
            return reinterpret_cast<const char*>(file);
    }
    return "";
}

std::string FontForCharset(int row, const std::string& fontsFolder, const std::string& sampleUtf8) {
    // Row 16 with a sample asks fontconfig; row 8 with the same sample goes straight to the table,
    // and so does a row outside it. The two routes differ in form: FontForText gives a full path,
    // FindCharsetFont a bare file name.
    if (row >= kClassicCharsetCount && row < kSubtitleCharsetCount && !sampleUtf8.empty()) {
        const std::string font = FontForText(sampleUtf8);
        if (!font.empty())
            return font;
    }
    return FindCharsetFont(row, fontsFolder);
}
