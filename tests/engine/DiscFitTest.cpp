// Fit to disc: the rate that fills the disc with the ticked titles, within each format's
// rates, and the minutes too many when they do not fit. No encode runs: the planner is a
// function of the titles' lengths, the audio rate and the disc.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/DiscFit.h"

namespace {

using disc_fit::Disc;
using disc_fit::Format;
using disc_fit::PlanFit;

// Three titles of different lengths fill a DVD-5 to at least 95 % where the rates allow;
// each title's share is its length's, and the shares add up to the plan.
TEST(DiscFit, TitlesOfDifferentLengthsFillTheDisc) {
    const struct {
        Disc disc;
        std::vector<double> seconds;
        int audio;
    } cases[] = {
        {Disc::Dvd5, {25 * 60, 47 * 60 + 13, 71 * 60 + 40}, 192},
        {Disc::Dvd5, {12 * 60, 100 * 60, 3 * 60 * 60 + 5}, 192},  // long: a low rate
        {Disc::Dvd9, {60 * 60, 90 * 60, 131 * 60}, 448},
    };
    for (const auto& c : cases) {
        const disc_fit::Plan p = PlanFit(c.disc, Format::Dvd, c.seconds, c.audio);
        ASSERT_TRUE(p.ok);
        EXPECT_GE(p.fillPerMille, 950);
        EXPECT_LE(p.plannedBytes, p.capacityBytes);
        EXPECT_LE(p.videoKbit + c.audio, 9800);
        ASSERT_EQ(p.titleBytes.size(), 3u);
        int64_t sum = 0;
        for (size_t i = 0; i < 3; ++i) {
            sum += p.titleBytes[i];
            // bytes per second alike for every title
            EXPECT_NEAR(p.titleBytes[i] / c.seconds[i], p.titleBytes[0] / c.seconds[0], 2);
        }
        EXPECT_EQ(sum, p.plannedBytes);
    }
    // a DVD-5 is 4.7 GB less the file system: the titles' data stays below it
    EXPECT_LT(disc_fit::StreamBytes(Disc::Dvd5, Format::Dvd, 3), 4700000000LL);
    EXPECT_GT(disc_fit::StreamBytes(Disc::Dvd5, Format::Dvd, 3), 4690000000LL);
}

// Short titles reach the format's ceiling and fill only what that rate gives.
TEST(DiscFit, ShortTitlesStopAtTheFormatsCeiling) {
    const disc_fit::Plan dvd = PlanFit(Disc::Dvd5, Format::Dvd, {300, 600, 420}, 384);
    ASSERT_TRUE(dvd.ok);
    EXPECT_EQ(dvd.videoKbit, 9000);
    EXPECT_LT(dvd.fillPerMille, 950);
    const disc_fit::Plan wide = PlanFit(Disc::Dvd5, Format::Dvd, {300}, 1536);  // 9800 together
    EXPECT_EQ(wide.videoKbit, 9800 - 1536);
    const disc_fit::Plan svcd = PlanFit(Disc::Cd700, Format::Svcd, {10 * 60}, 224);
    EXPECT_EQ(svcd.videoKbit, 2516);
    // VCD's rate is fixed: titles that fit keep it
    const disc_fit::Plan vcd = PlanFit(Disc::Cd700, Format::Vcd, {20 * 60, 30 * 60}, 224);
    ASSERT_TRUE(vcd.ok);
    EXPECT_EQ(vcd.videoKbit, 1150);
}

// Too many minutes are refused with how many: whole minutes, rounded up, so that unticking
// that many always makes the rest fit.
TEST(DiscFit, TooManyMinutesAreRefusedWithTheCount) {
    const struct {
        Disc disc;
        Format format;
        std::vector<double> seconds;
        int audio;
    } cases[] = {
        {Disc::Cd700, Format::Vcd, {40 * 60, 45 * 60}, 224},   // 85 minutes on 80
        {Disc::Cd650, Format::Vcd, {74 * 60}, 224},            // the gaps and file system
        {Disc::Cd800, Format::Svcd, {50 * 60, 70 * 60}, 224},  // SVCD below 1000 kbit/s
        {Disc::Dvd5, Format::Dvd, {4 * 3600, 3 * 3600}, 192},  // 7 hours on a DVD-5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format) * 10 + static_cast<int>(c.disc));
        const disc_fit::Plan p = PlanFit(c.disc, c.format, c.seconds, c.audio);
        EXPECT_FALSE(p.ok);
        ASSERT_GE(p.minutesTooMany, 1);
        // that many minutes less fits; one minute fewer taken away does not
        std::vector<double> fewer = c.seconds;
        fewer.back() -= p.minutesTooMany * 60.0;
        EXPECT_TRUE(PlanFit(c.disc, c.format, fewer, c.audio).ok) << p.minutesTooMany;
        if (p.minutesTooMany > 1) {
            std::vector<double> notEnough = c.seconds;
            notEnough.back() -= (p.minutesTooMany - 1) * 60.0;
            EXPECT_FALSE(PlanFit(c.disc, c.format, notEnough, c.audio).ok) << p.minutesTooMany;
        }
    }
    // 85 minutes on an 80-minute CD: 6 (the gaps and the file system take the rest)
    EXPECT_EQ(PlanFit(Disc::Cd700, Format::Vcd, {40 * 60, 45 * 60}, 224).minutesTooMany, 6);
}

// The meter's per cent: a fitting plan shows its fill; too many minutes show the share the
// titles would need (85 minutes of VCD where about 80 fit: above 100); nothing ticked is 0.
TEST(DiscFit, MeterPercentShowsTheFillOrTheShareNeeded) {
    const std::vector<double> three{25 * 60, 47 * 60 + 13, 71 * 60 + 40};
    const disc_fit::Plan full = PlanFit(Disc::Dvd5, Format::Dvd, three, 192);
    ASSERT_TRUE(full.ok);
    EXPECT_EQ(disc_fit::MeterPercent(full, three), (full.fillPerMille + 5) / 10);
    EXPECT_GE(disc_fit::MeterPercent(full, three), 95);
    EXPECT_LE(disc_fit::MeterPercent(full, three), 100);
    const std::vector<double> shortOne{300};
    const disc_fit::Plan part = PlanFit(Disc::Dvd5, Format::Dvd, shortOne, 384);
    EXPECT_LT(disc_fit::MeterPercent(part, shortOne), 20);
    const std::vector<double> vcd{40 * 60, 45 * 60};
    const disc_fit::Plan over = PlanFit(Disc::Cd700, Format::Vcd, vcd, 224);
    ASSERT_FALSE(over.ok);
    const int percent = disc_fit::MeterPercent(over, vcd);
    EXPECT_GT(percent, 100);
    EXPECT_LE(percent, 85 * 100 / (85 - over.minutesTooMany) + 1);
    EXPECT_EQ(disc_fit::MeterPercent(PlanFit(Disc::Dvd5, Format::Dvd, {}, 192), {}), 0);
}

TEST(DiscFit, DiscWords) {
    Disc d = Disc::Dvd9;
    for (const char* w : {"dvd5", "DVD-5", "dvd 5"}) {
        EXPECT_TRUE(disc_fit::DiscNamed(w, &d)) << w;
        EXPECT_EQ(d, Disc::Dvd5) << w;
    }
    EXPECT_TRUE(disc_fit::DiscNamed("off", &d));
    EXPECT_EQ(d, Disc::None);
    for (const char* bad : {"dvd10", "cd", "bluray"})
        EXPECT_FALSE(disc_fit::DiscNamed(bad, &d)) << bad;
    for (Disc each : {Disc::Cd650, Disc::Cd700, Disc::Cd800, Disc::Dvd5, Disc::Dvd9}) {
        ASSERT_TRUE(disc_fit::DiscNamed(disc_fit::DiscWord(each), &d));
        EXPECT_EQ(d, each);
    }
}

}  // namespace

#include "EngineTestEnv.h"

namespace {

class DiscFitBatch : public EngineTest {
protected:
    // A DVD image profile at 192 kbit/s audio with three ticked titles of these lengths.
    void ThreeTitles(uint32_t a, uint32_t b, uint32_t c) {
        OpenEngine();
        CProfile& p = UseProfile("dvdimg", ".vob");
        CopyField(p.command1,
                  "-ovc lavc -lavcopts vbitrate=__video_bitrate__ -oac lavc "
                  "-lavcopts abitrate=__audio_bitrate__");
        CopyField(p.command2, p.command1);
        p.video_bitrate.values[0] = 6000;
        p.audio_bitrate.values[0] = 192;
        Settings().DiscLabel = "Fit";
        int n = 0;
        for (uint32_t seconds : {a, b, c})
            AddItem(WriteFixture("t" + std::to_string(++n) + ".avi", "steps=2"), seconds);
    }
    // The -targetsize value of each conversion run, in order.
    std::vector<long long> Targets() {
        std::vector<long long> targets;
        for (const std::string& line : ToolRuns()) {
            const size_t at = line.find("-targetsize | ");
            if (at != std::string::npos)
                targets.push_back(std::atoll(line.c_str() + at + 14));
        }
        return targets;
    }
};

// Each title's share of the disc reaches its conversion as its size target.
TEST_F(DiscFitBatch, EachTitleGetsItsShareOfTheDisc) {
    ThreeTitles(25 * 60, 47 * 60, 71 * 60);
    Settings().FitDisc = static_cast<int>(Disc::Dvd5);
    engine_->OnConvert();
    const disc_fit::Plan plan = PlanFit(Disc::Dvd5, Format::Dvd, {25 * 60, 47 * 60, 71 * 60}, 192);
    ASSERT_TRUE(plan.ok);
    EXPECT_EQ(Targets(),
              (std::vector<long long>{plan.titleBytes[0], plan.titleBytes[1], plan.titleBytes[2]}));
    // off: the profile's own rate, no target
    ToolRuns();
    Settings().FitDisc = 0;
    const size_t before = Targets().size();
    engine_->OnConvert();
    EXPECT_EQ(Targets().size(), before);
}

// Too many minutes: the batch does not start, and the message says how many.
TEST_F(DiscFitBatch, TooManyMinutesStopTheBatchBeforeItStarts) {
    ThreeTitles(3 * 3600, 2 * 3600, 2 * 3600);
    ASSERT_TRUE(Lang().Load(std::string(VC_TEST_SOURCE_DIR) + "data/Languages/English.ini"));
    Settings().FitDisc = static_cast<int>(Disc::Dvd5);
    const size_t runs = ToolRuns().size();
    engine_->OnConvert();
    EXPECT_EQ(ToolRuns().size(), runs);
    const int tooMany =
        PlanFit(Disc::Dvd5, Format::Dvd, {3 * 3600, 2 * 3600, 2 * 3600}, 192).minutesTooMany;
    ASSERT_GT(tooMany, 0);
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_NE(view_.messages[0].find(std::to_string(tooMany) + " minutes too many"),
              std::string::npos)
        << view_.messages[0];
}

// A translation is text, never a format: stray printf codes in it are shown as they stand.
TEST_F(DiscFitBatch, ATranslationWithFormatCodesIsShownAsItStands) {
    ThreeTitles(3 * 3600, 2 * 3600, 2 * 3600);
    const std::string lang = tmp_ + "Odd.ini";
    std::ofstream(lang) << "[MainDialog]\nFit disc too many=%d%n %s Minuten zu viel %x\n";
    ASSERT_TRUE(Lang().Load(lang));
    Settings().FitDisc = static_cast<int>(Disc::Dvd5);
    engine_->OnConvert();
    const int tooMany =
        PlanFit(Disc::Dvd5, Format::Dvd, {3 * 3600, 2 * 3600, 2 * 3600}, 192).minutesTooMany;
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], "%d%n " + std::to_string(tooMany) + " Minuten zu viel %x");
}

}  // namespace
