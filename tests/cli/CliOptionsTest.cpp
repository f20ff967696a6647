// The command line's parser: values, defaults and refusals.
#include <gtest/gtest.h>

#include "cli/CliOptions.h"

namespace {

TEST(CliOptions, ParsesValuesAndKeepsInputsInOrder) {
    CCliOptions o;
    std::string err;
    ASSERT_TRUE(ParseCliOptions({"--profile", "generic-mp4", "a.avi", "--output=out", "-y",
                                 "--size", "640x360", "--trim", "1:05-2:00", "--video-quality",
                                 "2", "dir", "--", "--join"},
                                o, err))
        << err;
    EXPECT_EQ(o.profile, "generic-mp4");
    EXPECT_EQ(o.output, "out");
    EXPECT_TRUE(o.yes);
    EXPECT_FALSE(o.join);  // after "--" it is a file name
    EXPECT_EQ(o.size, -1);
    EXPECT_EQ(o.customWidth, 640);
    EXPECT_EQ(o.customHeight, 360);
    EXPECT_TRUE(o.trim);
    EXPECT_EQ(o.trimStart, 65u);
    EXPECT_EQ(o.trimEnd, 120u);
    EXPECT_EQ(o.videoQuality, 2);
    EXPECT_EQ(o.audioQuality, -1);  // untouched choices keep the saved ones
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.avi", "dir", "--join"}));
}

TEST(CliOptions, RefusesBadInput) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--profile"},                 // value missing
        {"--cpu", "3"},                // out of range
        {"--decode-engine", "x"},
        {"--video-quality", "-1"},
        {"--size", "640"},             // an index past any list is fine, but 640 > 63
        {"--size", "10x10"},           // too small to be a picture
        {"--trim", "20-10"},           // end before start
        {"--trim", "5"},
        {"--trim", "a-b"},
        {"--trim", "1:2:3:4-9:00:00"},
        {"--join=1"},
        {"--output", ""},
    };
    for (const auto& args : cases) {
        CCliOptions o;
        std::string err;
        EXPECT_FALSE(ParseCliOptions(args, o, err)) << args[0];
        EXPECT_FALSE(err.empty()) << args[0];
    }
}

TEST(CliOptions, TimeTexts) {
    const std::pair<const char*, unsigned> good[] = {
        {"0", 0}, {"75", 75}, {"1:15", 75}, {"01:00:01", 3601}, {"2:03:04", 7384}};
    for (auto& c : good) {
        unsigned s = 99;
        EXPECT_TRUE(ParseTimeText(c.first, s)) << c.first;
        EXPECT_EQ(s, c.second) << c.first;
    }
    for (const char* bad : {"", ":", "1:", ":5", "1.5", "-3", "1:2:3:4"}) {
        unsigned s = 0;
        EXPECT_FALSE(ParseTimeText(bad, s)) << bad;
    }
}

TEST(CliOptions, HelpNamesEveryOption) {
    const std::string help = CliUsage();
    for (const char* option :
         {"--list-profiles", "--profile", "--list-options", "--output", "--video-quality",
          "--audio-quality", "--size", "--frame-rate", "--tv-type", "--aspect", "--letterbox",
          "--video-codec", "--audio-codec", "--audio-sample", "--volume", "--trim",
          "--audio-track", "--subtitle", "--charset", "--subtitle-font", "--join",
          "--disc-label", "--decode-engine", "--cpu", "--yes", "--help"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
        // And the parser knows it (an unknown option is refused with a message naming it).
        CCliOptions o;
        std::string err;
        ParseCliOptions({option}, o, err);
        EXPECT_EQ(err.find("unknown option"), std::string::npos) << option;
    }
}

}  // namespace
