// The display aspect shown beside a source's size.
#include "media/DisplayAspect.h"

#include <gtest/gtest.h>

#include "CommaLocale.h"

namespace {

TEST(DisplayAspect, TextOfCommonAndOddShapes) {
    struct Case {
        int w, h, sarNum, sarDen;
        const char* text;
    } cases[] = {
        {720, 576, 64, 45, "16:9"},  // PAL DVD, wide
        {720, 576, 16, 15, "4:3"},   // PAL DVD, standard
        {720, 480, 32, 27, "16:9"},  // NTSC DVD, wide
        {720, 480, 8, 9, "4:3"},     // NTSC DVD, standard
        {1440, 1080, 4, 3, "16:9"},  // HDV
        {1920, 1080, 1, 1, "16:9"},
        {1920, 1088, 1, 1, "16:9"},  // 0.7 % off: still the named shape
        {640, 480, 0, 0, "4:3"},     // a tool that does not say: square
        {640, 480, 0, 1, "4:3"},     // an unset aspect as libav gives it
        {640, 480, -4, 3, "4:3"},    // nonsense counts as square
        {1080, 1920, 1, 1, "9:16"},  // upright phone video
        {576, 720, 45, 64, "9:16"},  // a PAL 16:9 source turned a quarter
        {480, 640, 1, 1, "3:4"},
        {500, 500, 1, 1, "1:1"},
        {2520, 1080, 1, 1, "21:9"},
        {2560, 1080, 1, 1, "2.37:1"},  // sold as "21:9" but 64:27, 1.6 % wider
        {1998, 1080, 1, 1, "1.85:1"},
        {2048, 858, 1, 1, "2.39:1"},
        {720, 576, 1, 1, "1.25:1"},    // the PAL frame with square pixels
        {1920, 1060, 1, 1, "1.81:1"},  // 1.8 % from 16:9: not named
        {4096, 2160, 1, 1, "1.90:1"},
        {100, 1000, 1, 1, "0.10:1"},
        {320, 240, 1, 1, "4:3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display_aspect::Text(c.w, c.h, c.sarNum, c.sarDen), c.text)
            << c.w << "x" << c.h << " SAR " << c.sarNum << ":" << c.sarDen;
}

TEST(DisplayAspect, UnknownSizeGivesNoText) {
    EXPECT_EQ(display_aspect::Text(0, 576, 64, 45), "");
    EXPECT_EQ(display_aspect::Text(720, 0, 64, 45), "");
    EXPECT_EQ(display_aspect::Text(-720, 576, 1, 1), "");
    EXPECT_DOUBLE_EQ(display_aspect::Of(0, 0, 0, 0), 0.0);
    EXPECT_NEAR(display_aspect::Of(720, 576, 64, 45), 16.0 / 9, 1e-12);
}

// A locale with a decimal comma changes nothing: the text is the same for every language.
TEST(DisplayAspect, DecimalPointWhateverTheLocale) {
    SKIP_WITHOUT_COMMA_LOCALE();
    testlocale::ScopedCommaDecimal german;
    ASSERT_TRUE(german.Ok());
    EXPECT_EQ(display_aspect::Text(1998, 1080, 1, 1), "1.85:1");
    EXPECT_EQ(display_aspect::Text(720, 576, 1, 1), "1.25:1");
}

}  // namespace
