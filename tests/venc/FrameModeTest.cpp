// venc's frame mode: what it accepts, and the size a picture takes in its box.
#include <gtest/gtest.h>

#include "FrameMode.h"

namespace {

using venc::FrameModeOptions;

// Feeds argument lists to ParseFrameModeOptions and picture sizes to FitInBox, and compares what
// comes back with fixed values. The parser test first reads two good lists, then walks a table of
// lists paired with a piece of the reason expected. The size test walks a table of stored size,
// pixel aspect and box.
TEST(FrameMode, OptionsAreReadOrRefusedWithTheirReason) {
    FrameModeOptions o;
    std::string error;
    ASSERT_TRUE(venc::ParseFrameModeOptions(
        {"-key", "-i", "a b.mp4", "-at", "1.5,0,12.345", "-box", "160x90", "-o", "x%d.png"}, o,
        &error))
        << error;
    EXPECT_TRUE(o.keyFrame);
    EXPECT_EQ(o.input, "a b.mp4");
    // The times stay in the order given: 1.5 comes before 0, so sorting them would fail here.
    EXPECT_EQ(o.times, (std::vector<double>{1.5, 0, 12.345}));
    EXPECT_EQ(o.boxWidth, 160);
    EXPECT_EQ(o.boxHeight, 90);
    FrameModeOptions served;
    ASSERT_TRUE(venc::ParseFrameModeOptions({"-serve", "-i", "a.mp4"}, served, &error)) << error;
    EXPECT_EQ(served.output, "-");

    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"-i", "a.mp4", "-o", "-"}, "needs -i, -at and -o"},
        {{"-i", "a.mp4", "-at", "1,2", "-o", "x.png"}, "%d"},
        {{"-i", "a.mp4", "-at", "1,,2", "-o", "-"}, "-at"},
        {{"-i", "a.mp4", "-at", "-1", "-o", "-"}, "-at"},
        {{"-i", "a.mp4", "-at", "1,2", "-o", "-"}, ""},
        {{"-i", "a.mp4", "-at", "1e9", "-o", "-"}, "-at"},
        {{"-i", "a.mp4", "-at", "1", "-box", "0x90", "-o", "-"}, "-box"},
        {{"-i", "a.mp4", "-at", "1", "-box", "160x90x2", "-o", "-"}, "-box"},
        {{"-i", "a.mp4", "-at", "1", "-o"}, "incomplete option '-o'"},
        {{"-i", "a.mp4", "-at", "1", "-o", "-", "-ss", "3"}, "'-ss'"},
        {{"-serve", "-i", "a.mp4", "-at", "1"}, "-serve"},
    };
    for (const auto& c : refused) {
        FrameModeOptions r;
        std::string why;
        const bool ok = venc::ParseFrameModeOptions(c.args, r, &why);
        // An empty reason marks the row that must be accepted: two times written to "-" need no
        // %d, while the same two times to x.png are refused.
        if (*c.says == '\0') {
            EXPECT_TRUE(ok) << why;
            continue;
        }
        EXPECT_FALSE(ok) << c.says;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

TEST(FrameMode, PicturesFitTheirBoxInTheirDisplayShape) {
    const struct {
        int w, h, sarNum, sarDen, boxW, boxH, outW, outH;
    } cases[] = {
        {1920, 1080, 1, 1, 480, 270, 480, 270},
        {1920, 1080, 0, 1, 480, 480, 480, 270},  // an unset pixel aspect is square
        {720, 576, 64, 45, 480, 270, 480, 270},  // a 16:9 DVD picture, not 5:4
        {720, 576, 16, 15, 480, 270, 360, 270},  // a 4:3 DVD picture
        {720, 480, 32, 27, 0, 0, 853, 480},      // no box: the display size
        {120, 160, 1, 1, 96, 54, 41, 54},        // upright
        {4000, 2, 1, 1, 96, 54, 96, 1},          // never below one pixel
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        // Width is first stretched by the pixel aspect, then the shape is fitted: 720 * 64/45 =
        // 1024 by 576 is 16:9 and fills 480x270, and 120x160 in 96x54 gives 54 * 3/4 = 40.5,
        // rounded to 41. The zeros set above match no row, so outputs left unwritten fail.
        venc::FitInBox(c.w, c.h, c.sarNum, c.sarDen, c.boxW, c.boxH, &w, &h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " sar " << c.sarNum << ":" << c.sarDen;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    }
}

}  // namespace
