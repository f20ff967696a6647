// The rules both front ends show: totals line, meter minutes, the disc meter's scale and the
// Stop question.
#include "engine/SharedRules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// "[key]" marks a localised text, so a test sees which entries went through the language.
std::string FakeTr(const std::string& key) {
    return "[" + key + "]";
}

TEST(DiscMeter, ScaleByImageKindAndQuality) {
    CProfile dvd, svcd, vcd, mp4;
    std::strcpy(dvd.profile_shortname, "dvdimg");
    std::strcpy(svcd.profile_shortname, "svcdimg");
    std::strcpy(vcd.profile_shortname, "vcdimg");
    std::strcpy(mp4.profile_shortname, "mp4");
    struct Case {
        const CProfile* p;
        int q, capacity, end, minor, major;
    } cases[] = {
        {&svcd, 2, 41, 45, 1, 5},    {&dvd, 0, 210, 225, 5, 30}, {&dvd, 3, 120, 135, 5, 15},
        {&vcd, 0, 124, 130, 2, 20},  {&mp4, 1, 104, 120, 1, 10}, {&svcd, 9, 38, 43, 1, 5},
        {&dvd, -1, 210, 225, 5, 30},
    };
    for (const Case& c : cases) {
        const CMeterScale s = DiscMeterScale(*c.p, c.q);
        EXPECT_EQ(s.capacity, c.capacity) << c.p->profile_shortname << " q" << c.q;
        EXPECT_EQ(s.scaleEnd, c.end);
        EXPECT_EQ(s.minorStep, c.minor);
        EXPECT_EQ(s.majorStep, c.major);
    }
}

TEST(Totals, LineAndMeterMinutes) {
    EXPECT_EQ(TotalsLine(FakeTr, 3, 180), "[Total Files Number]3      [Total Duration]00:03:00");
    EXPECT_EQ(MeterMinutes(59 + 60 + 61), 3);
    EXPECT_EQ(MeterMinutes(59), 0);
    EXPECT_EQ(MeterMinutes(7199), 119);
}

TEST(StopQuestion, KeepsItsBlanksAroundALongTranslation) {
    EXPECT_EQ(StopQuestion(FakeTr), "\n  [Are you sure]         \n\n");
    // A long translation comes through whole: no fixed buffer cuts it.
    const std::string longText(700, 'x');
    const std::string q = StopQuestion([&](const std::string&) { return longText; });
    EXPECT_EQ(q, "\n  " + longText + "         \n\n");
}

}  // namespace
