// Reading subtitle files written in many character sets: the detected set, the text decoded
// with it, and the preview lines.
#include "subtitle/SubtitleText.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "SubtitleSamples.h"
#include "subtitle/SubtitleCharsets.h"

namespace {

std::string Srt(const std::string& a, const std::string& b, const std::string& c) {
    return "1\r\n00:00:01,000 --> 00:00:03,000\r\n" + a + "\r\n\r\n2\r\n00:00:03,500 --> " +
           "00:00:06,000\r\n" + b + "\r\n" + c + "\r\n\r\n";
}

}  // namespace

TEST(SubtitleText, DetectsTheSetAndDecodesTheTextBack) {
    for (const SubtitleSample& sample : SubtitleSamples()) {
        SCOPED_TRACE(sample.name);
        const std::string bytes = sample.Bytes();
        ASSERT_FALSE(bytes.empty());
        const CharsetGuess guess = GuessCharset(bytes);
        ASSERT_EQ(guess.row, sample.row) << "detector said " << guess.detected;
        // The chosen row's code page turns the bytes back into the very text.
        EXPECT_EQ(DecodeToUtf8(bytes, SubtitleCharsets[guess.row].codePage), sample.utf8);
    }
}

TEST(SubtitleText, WrongSetStillDecodesWithReplacements) {
    // KOI8-R bytes read as UTF-8 are not valid: each bad byte becomes U+FFFD, nothing is lost
    // from the ASCII around it and the conversion does not stop at the first bad byte.
    const std::string koi = EncodeText("Да\nOK", "KOI8-R");
    const std::string text = DecodeToUtf8(koi, "UTF-8");
    EXPECT_EQ(text, "\xEF\xBF\xBD\xEF\xBF\xBD\nOK");
    EXPECT_EQ(DecodeToUtf8("abc", "NO-SUCH-SET"), "");
    // A UTF-16 file's byte-order mark is not part of its text.
    EXPECT_EQ(DecodeToUtf8(std::string("\xFF\xFE"
                                       "A\0",
                                       4),
                           "UTF-16LE"),
              "A");
    EXPECT_EQ(GuessCharset("").row, -1);
}

TEST(SubtitleText, PreviewShowsWhatIsOnScreen) {
    struct Case {
        const char* name;
        std::string file;
        int lines;
        std::string preview;
    } cases[] = {
        {"srt", Srt("Hello <i>there</i>", "Second", "line"), 2, "Hello there\nSecond"},
        {"srt, all", Srt("A", "B", "C"), 10, "A\nB\nC"},
        {"vtt",
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nFirst cue\n\n00:00:02.000 --> "
         "00:00:03.000\nNext\n",
         5, "First cue\nNext"},
        {"ass",
         "[Script Info]\nTitle: x\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, "
         "Fontname\nStyle: Default,Arial\n\n[Events]\nFormat: Layer, Start, End, Style, "
         "Name, MarginL, MarginR, MarginV, Effect, Text\nDialogue: 0,0:00:01.00,0:00:02.00,"
         "Default,,0,0,0,,{\\b1}Bold, and a comma\\Nnext\n",
         3, "Bold, and a comma next"},
        {"empty", "", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewLines(c.file, c.lines), c.preview) << c.name;
}
