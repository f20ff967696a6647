// The fonts folder the build lays out beside the program: every character set finds a font
// there, and that font really draws the set's script.
#include <QGuiApplication>
#include <QRawFont>
#include <QString>

#include <gtest/gtest.h>

#include "subtitle/SubtitleCharsets.h"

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
    };
    for (int row = 0; row < kSubtitleCharsetCount; ++row) {
        const std::string font = FindCharsetFont(row, folder);
        ASSERT_FALSE(font.empty()) << SubtitleCharsets[row].listText;
        const QString path = QString::fromStdString(FontFilePath(folder, font));
        QRawFont raw(path, 24);
        ASSERT_TRUE(raw.isValid()) << path.toStdString();
        const QString text = QString::fromUtf16(samples[row]);
        for (QChar c : text)
            EXPECT_TRUE(raw.supportsCharacter(c)) << SubtitleCharsets[row].listText << " font "
                                                  << font << " lacks U+" << std::hex << c.unicode();
    }
}
