/*
 * Checks the pixel positions that ComputeSizeRangeScene works out from a scale, its marks, bands
 * and value, without painting anything. Scale fills the state, a test adds marks, bands or a
 * value, and the tick, label, mark and bar lists of the returned scene are compared with numbers
 * worked out by hand. A position is value times width over maximum, with the fraction cut off.
 */
#include "ui/controls/SizeRangeGeometry.h"

#include <gtest/gtest.h>

using namespace controls;

namespace {

// Sets only the scale and its unit; bands, marks and value keep their defaults, so a test that
// needs them adds them to the returned state.
SizeRangeState Scale(int max, int minor, int major, const char* unit = "") {
    SizeRangeState s;
    s.maxValue = max;
    s.minorStep = minor;
    s.majorStep = major;
    s.unit = unit;
    return s;
}

std::vector<std::string> LabelTexts(const SizeRangeScene& scene) {
    std::vector<std::string> out;
    for (const auto& l : scene.labels)
        out.push_back(l.text);
    return out;
}

}  // namespace

TEST(SizeRangeGeometry, UnlabelledTicksLeaveOutTheLastOne) {
    const SizeRangeScene scene = ComputeSizeRangeScene(Scale(225, 5, 30), 450, 40);
    // Ticks at 0, 5, ... 220 make 45. The one at 225 would fall on the right edge and is left out.
    ASSERT_EQ(scene.minorTicks.size(), 45u);
    EXPECT_EQ(scene.minorTicks.front(), 0);
    EXPECT_EQ(scene.minorTicks.back(), 440);  // value 220 at 2 pixels per unit
    EXPECT_EQ(scene.minorBottom, 8);          // 0.2 * 40
    EXPECT_EQ(scene.majorBottom, 20);
}

TEST(SizeRangeGeometry, LabelledTicks) {
    struct Case {
        int max, major, W;
        std::vector<std::string> labels;
        const char* why;
    } cases[] = {
        {225,
         30,
         450,
         {"0m", "30m", "60m", "90m", "120m", "150m", "180m", "210m"},
         "225 / 30 + 1 = 8 labels"},
        {195,
         15,
         390,
         {"0m", "15m", "30m", "45m", "60m", "75m", "90m", "105m", "120m", "135m", "150m", "165m",
          "180m"},
         "the tick at 195 falls in the last 5 % of the width"},
        {100, 50, 100, {"0m", "50m"}, "the right edge itself is never labelled"},
    };
    for (const Case& c : cases) {
        const SizeRangeScene scene = ComputeSizeRangeScene(Scale(c.max, 5, c.major, "m"), c.W, 30);
        EXPECT_EQ(LabelTexts(scene), c.labels) << c.why;
        EXPECT_EQ(scene.majorTicks.size(), c.labels.size()) << c.why;
    }
    // 225 on 300 pixels: k = 4/3; the label at 210 sits at truncation of 280.
    const SizeRangeScene scene = ComputeSizeRangeScene(Scale(225, 5, 30), 300, 30);
    EXPECT_EQ(scene.majorTicks.back(), 280);
    EXPECT_EQ(scene.labels.back().x, 280);
    EXPECT_EQ(scene.labels.back().top, 18);  // 0.6 * 30
    EXPECT_EQ(scene.majorTicks[1], 40);
}

TEST(SizeRangeGeometry, MarksAtTheirValue) {
    SizeRangeState s = Scale(225, 5, 30);
    s.marks = {{74, MakeRgb(255, 0, 0), false}, {225, MakeRgb(0, 0, 255), true}};
    const SizeRangeScene scene = ComputeSizeRangeScene(s, 300, 30);
    ASSERT_EQ(scene.marks.size(), 2u);
    EXPECT_EQ(scene.marks[0].value, 98);  // 74 * 4/3 = 98.67
    EXPECT_FALSE(scene.marks[0].solid);
    EXPECT_EQ(scene.marks[1].value, 300);
    EXPECT_EQ(scene.marks[1].colour, MakeRgb(0, 0, 255));
}

TEST(SizeRangeGeometry, BarBandsAndShadows) {
    const Rgb green = MakeRgb(0, 160, 0), red = MakeRgb(200, 0, 0);
    SizeRangeState s = Scale(225, 5, 30);
    s.bands = {{0, green}, {74, red}};

    s.value = 60;  // below the second band's start: one band only
    SizeRangeScene scene = ComputeSizeRangeScene(s, 300, 30);
    // A band gives two rectangles, the shadow before the colour so that the colour is painted over
    // it. The shadow starts one pixel further right and down and is one pixel larger each way: 60
    // * 4/3 = 80 gives widths 81 and 80.
    ASSERT_EQ(scene.bar.size(), 2u);
    EXPECT_EQ(scene.bar[0].colour, SizeRangeScene::kShadow);
    EXPECT_EQ(scene.bar[0].x, 1);
    EXPECT_EQ(scene.bar[0].y, 4);  // 0.1 * 30 + 1
    EXPECT_EQ(scene.bar[0].width, 81);
    EXPECT_EQ(scene.bar[0].height, 10);
    EXPECT_EQ(scene.bar[1].colour, green);
    EXPECT_EQ(scene.bar[1].x, 0);
    EXPECT_EQ(scene.bar[1].y, 3);
    EXPECT_EQ(scene.bar[1].width, 80);
    EXPECT_EQ(scene.bar[1].height, 9);

    s.value = 100;  // beyond the capacity: the second band from its start to the value
    scene = ComputeSizeRangeScene(s, 300, 30);
    ASSERT_EQ(scene.bar.size(), 4u);
    EXPECT_EQ(scene.bar[1].width, 133);  // green 0..133
    EXPECT_EQ(scene.bar[2].colour, SizeRangeScene::kShadow);
    EXPECT_EQ(scene.bar[2].x, 99);  // truncation of 98.67 + 1
    EXPECT_EQ(scene.bar[3].colour, red);
    EXPECT_EQ(scene.bar[3].x, 98);
    EXPECT_EQ(scene.bar[3].width, 34);  // 133 - 98.67

    s.value = 1000;  // above Max: clipped to the right edge, the stored value unchanged
    scene = ComputeSizeRangeScene(s, 300, 30);
    EXPECT_EQ(scene.bar[1].width, 300);
    // Start and width are cut separately: 98.67 becomes 98 and 300 - 98.67 = 201.33 becomes 201,
    // so the sum is 299 and not 300.
    EXPECT_EQ(scene.bar[3].x + scene.bar[3].width, 299);
    EXPECT_EQ(s.value, 1000);
}

TEST(SizeRangeGeometry, ZeroMaxOrStepsDrawNoScale) {
    // With a maximum of 0 there is no pixels-per-unit factor, so even the value and the mark set
    // here must give nothing.
    SizeRangeState s = Scale(0, 0, 0);
    s.bands = {{0, 1}};
    s.marks = {{10, 1, true}};
    s.value = 5;
    SizeRangeScene scene = ComputeSizeRangeScene(s, 300, 30);
    EXPECT_TRUE(scene.minorTicks.empty());
    EXPECT_TRUE(scene.labels.empty());
    EXPECT_TRUE(scene.bar.empty());
    EXPECT_TRUE(scene.marks.empty());

    s = Scale(100, 0, 0);
    s.bands = {{0, 1}};
    s.value = 50;
    scene = ComputeSizeRangeScene(s, 300, 30);
    EXPECT_TRUE(scene.minorTicks.empty());
    EXPECT_TRUE(scene.majorTicks.empty());
    // Steps of 0 remove only the ticks. The two rectangles are the shadow and the colour of the
    // single band.
    EXPECT_EQ(scene.bar.size(), 2u);  // the bar still shows the value
}
