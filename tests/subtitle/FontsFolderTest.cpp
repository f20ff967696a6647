// The fonts folder the build lays out beside the program: every character set finds a font
// there, and that font really draws the set's script.
#include <QGuiApplication>
#include <QRawFont>
#include <QString>

#include <gtest/gtest.h>

#include "subtitle/SubtitleCharsets.h"
#include "subtitle/SubtitleText.h"

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "fonts_folder_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

}  // namespace

TEST(FontsFolder, EveryCharacterSetHasAFontThatDrawsIt) {
    EnsureApp();
    const std::string folder = VC_TEST_PROGRAM_DIR "fonts";
    // A few letters of each set that a Latin-only font would lack.
    const char16_t* samples[kSubtitleCharsetCount] = {
        u"Aé€ß",      // Western Europe
        u"ابتعربي",   // Arabic
        u"ąėųš",      // Baltic
        u"őřłţ",      // East Europe
        u"ΩΣαβ",      // Greek
        u"אבגש",      // Hebrew
        u"あア日本",  // Japanese
        u"한국어",    // Korean
        u"ЖЩЫя",      // Russian
        u"中文简体",  // Simplified Chinese
        u"กขไทย",     // Thai
        u"繁體中文",  // Traditional Chinese
        u"ğışŞ",      // Turkish
        u"Aé€ß",      // UTF-8 (the fall-back font; the text's own script picks another)
        u"Aé€ß",      // UTF-16 LE
        u"Aé€ß",      // UTF-16 BE
        u"ЖЩЫя",      // KOI8-R
        u"ЄІЇґ",      // KOI8-U
        u"ЖЩЫя",      // ISO-8859-5
        u"ЖЩЫя",      // DOS 866
        u"中文简体",  // GB18030
        u"あア日本",  // EUC-JP
        u"őřłţ",      // ISO-8859-2
        u"Aé€ß",      // ISO-8859-15
        u"ΩΣαβ",      // ISO-8859-7
        u"אבגש",      // ISO-8859-8
    };
    for (int row = 0; row < kSubtitleCharsetCount; ++row) {
        const std::string font = FindCharsetFont(row, folder);
        ASSERT_FALSE(font.empty()) << SubtitleCharsets[row].listText;
        const QString path = QString::fromStdString(FontFilePath(folder, font));
        QRawFont raw(path, 24);
        ASSERT_TRUE(raw.isValid()) << path.toStdString();
        const QString text = QString::fromUtf16(samples[row]);
        ASSERT_FALSE(text.isEmpty()) << row;
        for (QChar c : text)
            EXPECT_TRUE(raw.supportsCharacter(c)) << SubtitleCharsets[row].listText << " font "
                                                  << font << " lacks U+" << std::hex << c.unicode();
    }
}

TEST(FontsFolder, FontconfigFindsAFontForTheTextsScript) {
    EnsureApp();
    for (const char* text : {"Где ты был всю ночь?", "你昨天晚上去哪里了", "どこに行っていたの",
                             "ภาษาไทย", "Où étais-tu ?"}) {
        const std::string font = FontForText(text);
        ASSERT_FALSE(font.empty()) << text;
        QRawFont raw(QString::fromStdString(font), 24);
        ASSERT_TRUE(raw.isValid()) << font;
        for (QChar c : QString::fromUtf8(text))
            if (!c.isSpace())
                EXPECT_TRUE(raw.supportsCharacter(c))
                    << font << " lacks U+" << std::hex << c.unicode();
    }
    // A character no installed font draws: no font rather than one that shows boxes.
    EXPECT_EQ(FontForText("\xF3\xB0\x80\x80"), "");  // U+F0000, private use plane
}
