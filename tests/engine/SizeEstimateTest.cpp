// The size estimate's reading of the shipped profiles and its table lookups.
#include "engine/SizeEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "CommaLocale.h"
#include "app/AppSettings.h"
#include "profiles/ProfileDatabase.h"

using namespace size_estimate;

namespace {

class SizeEstimateTest : public ::testing::Test {
protected:
    CProfileTable table;
    std::vector<std::string> names;
    void SetUp() override {
        std::ifstream in(std::string(VC_TEST_SOURCE_DIR) + "data/profiles.ini");
        std::stringstream text;
        text << in.rdbuf();
        ReadProfilesFromText(text.str(), table, names);
        ASSERT_GE(table.Count(), 48);
    }
    const CProfile& Named(const char* shortName) const {
        for (const auto& p : table.profiles)
            if (p.ShortName() == shortName)
                return p;
        ADD_FAILURE() << shortName;
        return table.profiles[0];
    }
};

// What each kind of shipped command asks of the encoder, at the default choices (every
// index 0) and at a few others.
TEST_F(SizeEstimateTest, EachKindOfShippedCommandIsRead) {
    struct Case {
        const char* profile;
        int videoCodec, videoQuality, audioQuality;
        Codec codec;
        Control control;
        int videoKbit, quality, audioKbit;
    };
    const Case cases[] = {
        {"generic-mp4", 0, 0, 0, Codec::H264, Control::BitRate, 3000, 0, 192},
        {"generic-mp4", 0, 3, 2, Codec::H264, Control::BitRate, 600, 0, 128},
        // "Fit to size" fills the template as the first step
        {"generic-mp4", 0, 4, 0, Codec::H264, Control::BitRate, 3000, 0, 192},
        {"generic-avi", 1, 0, 0, Codec::Mpeg4, Control::BitRate, 2400, 0, 192},  // XviD
        {"generic-wmv", 0, 0, 0, Codec::Wmv, Control::BitRate, 2000, 0, 192},    // "wmv8"
        {"generic-3gp", 1, 0, 0, Codec::H263, Control::BitRate, 384, 0, 64},
        {"generic-flv", 0, 0, 0, Codec::Flv, Control::BitRate, 1200, 0, 128},
        {"apple-ipod", 0, 0, 0, Codec::H264, Control::BitRate, 768, 0, 160},  // -ovc x264
        {"disc-dvd", 0, 0, 0, Codec::Mpeg2, Control::BitRate, 2600, 0, 192},
        // the VCD form is constant 1150 kbit/s whatever its step says
        {"disc-vcd", 0, 0, 0, Codec::Mpeg1, Control::ConstantRate, 1150, 0, 224},
        // constant quality: the step's crf and its ceiling
        {"generic-hevc-mp4", 0, 0, 0, Codec::H265, Control::Quality, 40000, 20, 192},
        {"generic-hevc-mp4", 0, 3, 0, Codec::H265, Control::Quality, 10000, 30, 192},
        {"generic-vp9-webm", 0, 1, 0, Codec::Vp9, Control::Quality, 18000, 31, 160},
        {"generic-webupload", 0, 0, 0, Codec::H264, Control::Quality, 45000, 18, 192},
        // SVT-AV1 has no ceiling in crf mode; MPEG-4 at a fixed quantiser has none either
        {"generic-av1-webm", 0, 0, 0, Codec::Av1, Control::Quality, 0, 24, 160},
        {"generic-mpeg4", 0, 2, 0, Codec::Mpeg4, Control::Quality, 0, 5, 192},
        {"original", 0, 0, 0, Codec::None, Control::Copy, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " step " + std::to_string(c.videoQuality));
        CProfileChoice choice;
        choice.video_codec = c.videoCodec;
        choice.video_quality = c.videoQuality;
        choice.audio_quality = c.audioQuality;
        const Encode e = EncodeOf(Named(c.profile), choice);
        EXPECT_EQ(e.codec, c.codec);
        EXPECT_EQ(e.control, c.control);
        EXPECT_EQ(e.videoKbit, c.videoKbit);
        if (c.control == Control::Quality) {
            EXPECT_EQ(e.quality, c.quality);
        }
        EXPECT_EQ(e.audioKbit, c.audioKbit);
        EXPECT_FALSE(e.audioOnly);
    }
    const Encode mp3 = EncodeOf(Named("generic-mp3"), CProfileChoice{});
    EXPECT_TRUE(mp3.audioOnly);
    EXPECT_EQ(mp3.audioKbit, 320);
    EXPECT_EQ(EncodeOf(Named("motorola-razr"), CProfileChoice{}).deviceKbit, 128);
}

// The picture the encoder makes: the source's for "Original", the list's or the custom size,
// a device's frame fitted inside with the shape kept, a device's frame rate, a PAL disc's
// own size and rate. Frame rates are read in the C form under a comma-decimal locale too.
TEST_F(SizeEstimateTest, ThePictureMadeFollowsTheChoiceAndTheDevice) {
    const Picture source{640, 480, 25};
    struct Case {
        const char* profile;
        int size, frame, tvtype, customW, customH;
        Picture expected;
    };
    const Case cases[] = {
        {"generic-mp4", 0, 0, 0, 0, 0, {640, 480, 25}},      // Original, Auto
        {"generic-mp4", 6, 0, 0, 0, 0, {1280, 720, 25}},     // 1280x720
        {"generic-mp4", 1, 0, 0, 400, 224, {400, 224, 25}},  // Custom...
        {"generic-webm", 0, 1, 0, 0, 0, {640, 480, 23.976}},
        {"iriver-p7", 0, 0, 0, 0, 0, {362, 272, 25}},    // into 480x272
        {"apple-ipod", 0, 0, 0, 0, 0, {320, 240, 25}},   // into 320x240
        {"nokia-s40", 0, 0, 0, 0, 0, {176, 132, 15}},    // 176x144 at most 15 fps
        {"disc-dvd", 0, 0, 0, 0, 0, {720, 480, 29.97}},  // NTSC
        {"disc-dvd", 0, 0, 1, 0, 0, {720, 576, 25}},     // PAL
        {"disc-vcd", 0, 0, 1, 0, 0, {352, 288, 25}},
    };
    SKIP_WITHOUT_COMMA_LOCALE();
    const testlocale::ScopedCommaDecimal comma;
    ASSERT_TRUE(comma.Ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        CProfileChoice choice;
        choice.video_size = c.size;
        choice.video_frame = c.frame;
        choice.video_tvtype = c.tvtype;
        choice.custom_width = c.customW;
        choice.custom_height = c.customH;
        const Picture p = OutputPicture(Named(c.profile), choice, source);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
        EXPECT_NEAR(p.fps, c.expected.fps, 1e-9);
    }
}

TEST(SizeEstimateTableTest, SizeClassesAndQualityRows) {
    EXPECT_EQ(SizeClassOf(320, 240), kSmall);
    EXPECT_EQ(SizeClassOf(352, 288), kSmall);
    EXPECT_EQ(SizeClassOf(640, 480), kStandard);
    EXPECT_EQ(SizeClassOf(720, 576), kStandard);
    EXPECT_EQ(SizeClassOf(1280, 720), kHigh);
    EXPECT_EQ(SizeClassOf(1920, 1080), kFull);

    // A measured step is its row; a step between two is between them in the logarithm (the
    // rate halves over a fixed run of crf steps); outside the rows, the nearest; larger than
    // 720p takes the 720p column; a codec without rows has none.
    const double crf23 = QualityBitsPerPixel(Codec::H265, 23, kStandard);
    const double crf26 = QualityBitsPerPixel(Codec::H265, 26, kStandard);
    ASSERT_GT(crf23, crf26);
    ASSERT_GT(crf26, 0);
    const double between = QualityBitsPerPixel(Codec::H265, 24, kStandard);
    EXPECT_NEAR(std::log(between), std::log(crf23) + (std::log(crf26) - std::log(crf23)) / 3, 1e-9);
    EXPECT_DOUBLE_EQ(QualityBitsPerPixel(Codec::H265, 10, kStandard),
                     QualityBitsPerPixel(Codec::H265, 20, kStandard));
    EXPECT_DOUBLE_EQ(QualityBitsPerPixel(Codec::H265, 51, kStandard),
                     QualityBitsPerPixel(Codec::H265, 30, kStandard));
    EXPECT_DOUBLE_EQ(QualityBitsPerPixel(Codec::H265, 23, kFull),
                     QualityBitsPerPixel(Codec::H265, 23, kHigh));
    EXPECT_LT(QualityBitsPerPixel(Codec::Flv, 5, kStandard), 0);
    // Every codec spends fewer bits at a coarser step, in every size class.
    for (Codec codec : {Codec::H264, Codec::H265, Codec::Vp9, Codec::Av1})
        for (SizeClass size : {kSmall, kStandard, kHigh})
            for (int q = 18; q <= 42; ++q)
                EXPECT_GE(QualityBitsPerPixel(codec, q, size),
                          QualityBitsPerPixel(codec, q + 1, size));
}

TEST(SizeEstimateTableTest, PredictionByKindOfEncode) {
    // A bit-rate encode spends its rate times the codec's factor, a device's ceiling at most,
    // but not less than its floor, which a rate too low for the picture runs into.
    Encode rate;
    rate.codec = Codec::Mpeg4;
    rate.control = Control::BitRate;
    rate.videoKbit = 2000;
    rate.audioKbit = 128;
    const Picture sd{640, 480, 25};
    EXPECT_EQ(Predict(rate, sd, 10),
              std::llround((2000000 * RateFactor(Codec::Mpeg4) + 128000) / 8 * 10));
    rate.deviceKbit = 1000;
    EXPECT_EQ(Predict(rate, sd, 10),
              std::llround((1000000 * RateFactor(Codec::Mpeg4) + 128000) / 8 * 10));
    rate.deviceKbit = 0;
    rate.videoKbit = 100;
    const Picture hd{1280, 720, 25};
    const double floorBits = FloorBitsPerPixel(Codec::Mpeg4, kHigh) * 1280 * 720 * 25;
    ASSERT_GT(floorBits, 100000 * RateFactor(Codec::Mpeg4));
    EXPECT_EQ(Predict(rate, hd, 10), std::llround((floorBits + 128000) / 8 * 10));

    // A constant rate is what it says.
    Encode vcd;
    vcd.codec = Codec::Mpeg1;
    vcd.control = Control::ConstantRate;
    vcd.videoKbit = 1150;
    vcd.audioKbit = 224;
    EXPECT_EQ(Predict(vcd, Picture{352, 240, 29.97}, 8), (1150 + 224) * 1000);

    // Constant quality: the row's bits per pixel, at most the ceiling; no picture, no size.
    Encode crf;
    crf.codec = Codec::H265;
    crf.control = Control::Quality;
    crf.quality = 23;
    crf.audioKbit = 0;
    const double bits = QualityBitsPerPixel(Codec::H265, 23, kHigh) * 1280 * 720 * 25;
    EXPECT_EQ(Predict(crf, hd, 4), std::llround(bits / 8 * 4));
    crf.videoKbit = 1000;
    ASSERT_GT(bits, 1000000);
    EXPECT_EQ(Predict(crf, hd, 4), 1000000 / 8 * 4);
    EXPECT_EQ(Predict(crf, Picture{}, 4), -1);

    Encode copy;
    copy.control = Control::Copy;
    EXPECT_EQ(Predict(copy, sd, 10), -1);
    Encode audio;
    audio.audioOnly = true;
    audio.audioKbit = 320;
    EXPECT_EQ(Predict(audio, Picture{}, 4), 160000);
    audio.audioKbit = 0;
    EXPECT_EQ(Predict(audio, Picture{}, 4), -1);
    EXPECT_EQ(Predict(rate, sd, 0), -1);
}

// The size target: which one applies, and the estimate under it.
TEST_F(SizeEstimateTest, UnderASizeTargetTheEstimateIsTheSmallerOfTheTwo) {
    const CProfile& mp4 = Named("generic-mp4");
    CProfileChoice choice;
    EXPECT_EQ(SizeTarget(mp4, choice, 0, 0), 0);
    EXPECT_EQ(SizeTarget(mp4, choice, 5000000, 0), 5000000);
    choice.video_quality = mp4.FitSizeEntry();
    choice.fit_size_mb = 3;
    EXPECT_EQ(SizeTarget(mp4, choice, 0, 0), 3000000);
    EXPECT_EQ(SizeTarget(mp4, choice, 5000000, 0), 3000000);  // the smaller
    EXPECT_EQ(SizeTarget(mp4, choice, 2000000, 0), 2000000);
    // A disc's titles keep the disc's rates; the pass-through copies; an image's title has
    // its share of the disc.
    EXPECT_EQ(SizeTarget(Named("disc-dvd"), CProfileChoice{}, 5000000, 0), 0);
    EXPECT_EQ(SizeTarget(Named("original"), CProfileChoice{}, 5000000, 0), 0);
    EXPECT_EQ(SizeTarget(Named("disc-dvdimg"), CProfileChoice{}, 5000000, 0), 0);
    EXPECT_EQ(SizeTarget(Named("disc-dvdimg"), CProfileChoice{}, 5000000, 7000000), 7000000);

    const Picture source{640, 480, 25};
    const int64_t free = PredictedBytes(mp4, CProfileChoice{}, source, 60, 0);
    ASSERT_GT(free, 0);
    EXPECT_EQ(PredictedBytes(mp4, CProfileChoice{}, source, 60, free / 2), free / 2);
    EXPECT_EQ(PredictedBytes(mp4, CProfileChoice{}, source, 60, free * 2), free);
    // A device's ceiling holds the picture's rate at 90 % of it whatever the target allows
    // (the razr: 128 kbit/s, its sound 48).
    const CProfile& razr = Named("motorola-razr");
    EXPECT_EQ(PredictedBytes(razr, CProfileChoice{}, source, 100, 100000000),
              std::min(PredictedBytes(razr, CProfileChoice{}, source, 100, 0),
                       static_cast<int64_t>((128 * 0.9 + 48) * 1000 / 8 * 100 + 0.5)));
    // A copy has no target and no estimate.
    EXPECT_EQ(PredictedBytes(Named("original"), CProfileChoice{}, source, 60, 1000000), -1);
}

}  // namespace
