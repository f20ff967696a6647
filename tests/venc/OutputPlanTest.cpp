// The disc forms' fixed numbers: what a player of each disc requires, row by row, and the
// names that pick the rows.
#include <gtest/gtest.h>

#include <string>

#include "OutputPlan.h"

namespace {

using venc::MpegForm;
using venc::OutputPlan;
using venc::PlanFor;

// One disc form's expected plan, filled by position from the table at the end of the suite. The
// order of the fields is therefore part of the table: swapping two neighbouring ints here would
// compile and silently change what each number is checked against. The names are std::string so
// that comparing them with the plan's names compares text and not addresses.
struct DiscRow {
    MpegForm form;
    std::string muxer, videoCodec, audioCodec;
    int videoKbit, maxKbit, minKbit;
    int64_t bufferBits;
    int sampleRate, audioKbit, channels;
    int packetSize;
    int64_t muxRate;
    int preloadMicros;
    int gopSlow, gopFast;
};

// Holds no state of its own; it only lets each row run and fail as a separate test.
class DiscForms : public ::testing::TestWithParam<DiscRow> {};

TEST_P(DiscForms, RowHoldsWhatThePlayerRequires) {
    const DiscRow& want = GetParam();
    const OutputPlan& p = PlanFor(want.form);
    EXPECT_EQ(p.form, want.form);
    EXPECT_EQ(p.muxer, want.muxer);
    EXPECT_EQ(p.videoCodec, want.videoCodec);
    EXPECT_EQ(p.audioCodec, want.audioCodec);
    EXPECT_EQ(p.videoKbit, want.videoKbit);
    EXPECT_EQ(p.maxKbit, want.maxKbit);
    EXPECT_EQ(p.minKbit, want.minKbit);
    EXPECT_EQ(p.bufferBits, want.bufferBits);
    EXPECT_EQ(p.sampleRate, want.sampleRate);
    EXPECT_EQ(p.audioKbit, want.audioKbit);
    EXPECT_EQ(p.channels, want.channels);
    EXPECT_EQ(p.packetSize, want.packetSize);
    EXPECT_EQ(p.muxRate, want.muxRate);
    EXPECT_EQ(p.preloadMicros, want.preloadMicros);
    EXPECT_EQ(p.gopBelow26Fps, want.gopSlow);
    EXPECT_EQ(p.gopAbove26Fps, want.gopFast);
    // Two B-frames and a non-empty disc name hold for all three discs, so they are checked here
    // and have no column in the row.
    EXPECT_EQ(p.bFrames, 2);
    EXPECT_FALSE(std::string(p.discName).empty());
}

// Buffer sizes are in bits: 40 KiB is 40 * 1024 * 8 = 327680, and the 1835008 of the other two
// rows is 224 KiB.
INSTANTIATE_TEST_SUITE_P(
    Discs, DiscForms,
    ::testing::Values(
        // a constant 1150 kbit/s with its 40 KiB buffer, 224 kbit/s MP2 at 44.1 kHz, CD sectors
        DiscRow{MpegForm::Vcd, "vcd", "mpeg1video", "mp2", 1150, 1150, 1150, 327680, 44100, 224, 2,
                2324, 1411200, 440000, 0, 0},
        DiscRow{MpegForm::Svcd, "svcd", "mpeg2video", "mp2", 2040, 2516, 0, 1835008, 44100, 224, 2,
                2324, 0, 0, 15, 18},
        // 48 kHz AC-3 in 2048-byte sectors at the DVD's 10.08 Mbit/s
        DiscRow{MpegForm::Dvd, "dvd", "mpeg2video", "ac3", 6000, 9000, 0, 1835008, 48000, 192, 2,
                2048, 10080000, 0, 15, 18}),
    [](const ::testing::TestParamInfo<DiscRow>& info) {
        // The disc name becomes the end of the test's name, so it must be unique among the rows
        // and hold only characters googletest accepts there; a space or a hyphen would break the
        // suite.
        return std::string(PlanFor(info.param.form).discName);
    });

TEST(OutputPlan, OnlyTheVcdHoldsItsRateConstantAndOnlySvcdMarksTheScanOffset) {
    // The list is written by hand, so a new form is not covered until it is added here. Comparing
    // with a bool checks both sides: Svcd must have scanOffset true and constantRate false.
    for (MpegForm f : {MpegForm::None, MpegForm::Mpeg1, MpegForm::Mpeg2, MpegForm::Vcd,
                       MpegForm::Svcd, MpegForm::Dvd}) {
        SCOPED_TRACE(int(f));
        EXPECT_EQ(PlanFor(f).constantRate, f == MpegForm::Vcd);
        EXPECT_EQ(PlanFor(f).scanOffset, f == MpegForm::Svcd);
    }
}

TEST(OutputPlan, PlainMpegFormsFixTheCodecsAndTheMuxerAndLimitTheChannels) {
    const OutputPlan& m1 = PlanFor(MpegForm::Mpeg1);
    EXPECT_STREQ(m1.muxer, "mpeg");
    EXPECT_STREQ(m1.videoCodec, "mpeg1video");
    EXPECT_STREQ(m1.discName, "");
    EXPECT_EQ(m1.sampleRate, 0);  // the source's
    EXPECT_EQ(m1.channels, 2);
    EXPECT_EQ(m1.maxChannels, 0);
    EXPECT_EQ(m1.packetSize, 0);
    const OutputPlan& m2 = PlanFor(MpegForm::Mpeg2);
    EXPECT_STREQ(m2.muxer, "vob");
    EXPECT_STREQ(m2.videoCodec, "mpeg2video");
    EXPECT_EQ(m2.maxChannels, 2);  // a program stream's MP2 carries stereo at most
    EXPECT_EQ(m2.audioKbit, 0);
    // outside the program streams nothing is fixed
    const OutputPlan& none = PlanFor(MpegForm::None);
    EXPECT_STREQ(none.muxer, "");
    EXPECT_STREQ(none.videoCodec, "");
    // Zero is a real number of B-frames, so -1 says that none is fixed, while a bit rate can use 0
    // for that.
    EXPECT_EQ(none.bFrames, -1);
    EXPECT_EQ(none.videoKbit, 0);
}

// The match is exact and case matters. A muxer's name is not enough: "vcd" is the Vcd row's muxer,
// yet only "xvcd" picks that row, and unknown or empty names give None.
TEST(OutputPlan, FormatNamesPickTheirRows) {
    const std::pair<const char*, MpegForm> names[] = {
        {"xvcd", MpegForm::Vcd},    {"xsvcd", MpegForm::Svcd},  {"dvd", MpegForm::Dvd},
        {"mpeg2", MpegForm::Mpeg2}, {"mpeg1", MpegForm::Mpeg1}, {"", MpegForm::None},
        {"vcd", MpegForm::None},    {"DVD", MpegForm::None},    {"mpeg", MpegForm::None},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.first);
        EXPECT_EQ(venc::MpegFormNamed(n.first), n.second);
    }
}

}  // namespace
