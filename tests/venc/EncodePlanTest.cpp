// The encode plan: the shipped profiles' argument strings resolve to one plan, and the copy
// check holds a source against that same plan. A source described exactly as the plan's
// output fits it; a source past any one of its limits does not. No encode runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CopyFit.h"
#include "EncodePlan.h"
#include "FieldCheck.h"
#include "PlanFacts.h"
#include "VencOptions.h"
#include "platform/CommandLine.h"

namespace {

using namespace venc;

// The facts come back by value, so a test can change the size, rate or colour in its own copy and
// hand that to Plan. Plan falls back on the unchanged facts when no others are given.
InputFacts Facts() {
    return PlanFacts();
}

// Options and plan travel together because VideoMisfit and AudioMisfit take both. A test that
// looks at the plan alone takes .plan from the result.
struct Planned {
    VencOptions o;
    EncodePlan plan;
};

// The line goes through the same three steps in a fixed order: parse the options, resolve the
// container from them, then resolve the plan from both and the source's facts. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value. After a bad line the
// later steps therefore still run, and the first reported error is the one to read. The line has
// to be complete, with its input and -o.
Planned Plan(const std::string& line, const InputFacts& facts = Facts()) {
    Planned p;
    std::string error;
    EXPECT_TRUE(ParseVencOptions(platform::SplitCommandLine(line), p.o, &error)) << error;
    OutputContainer c;
    EXPECT_TRUE(ResolveContainer(p.o, &c, &error)) << line << ": " << error;
    p.plan = ResolvePlan(p.o, c, facts);
    return p;
}

// The source the plan's encoder would write: its codec, profile, level, picture and rate.
SourceVideo AsPlanned(const VideoPlan& v) {
    SourceVideo s;
    s.codec = v.codec;
    // A plan whose profile is neither baseline nor main, an empty one included, is described as
    // High. A new row with another H.264 profile needs its own case here, or the source would not
    // match its plan.
    if (v.codec == AV_CODEC_ID_H264)
        s.profile = v.profile == "baseline" ? FF_PROFILE_H264_CONSTRAINED_BASELINE
                    : v.profile == "main"   ? FF_PROFILE_H264_MAIN
                                            : FF_PROFILE_H264_HIGH;
    // Main is set whatever v.profile says. That suits the H.265 row in kRows, which asks for main;
    // a row planned as main10 would need its own mapping.
    if (v.codec == AV_CODEC_ID_HEVC)
        s.profile = FF_PROFILE_HEVC_MAIN;
    // A stream states its level as a whole number, ten times the level in H.264 and thirty times
    // in H.265. Level 4.1 is thus 41 in the first and 123 in the second.
    const double scale = v.codec == AV_CODEC_ID_HEVC ? 30 : 10;
    // lround matters because 4.1 has no exact binary form: a product just under 123 would be cut
    // to 122 by the int conversion alone. A plan without a level gives 0.
    s.level = v.level.empty() ? 0 : int(std::lround(atof(v.level.c_str()) * scale));
    s.format = v.pixFmt;
    // The size is that of the picture asked for, before it is rounded to even numbers or boxed.
    // The geometry test below shows the difference: a picture 321 wide sits in a frame of even
    // width.
    s.width = v.pictureWidth;
    s.height = v.pictureHeight;
    s.sar = v.frame.sar;
    s.rate = v.fps;
    s.fieldOrder = AV_FIELD_PROGRESSIVE;
    return s;
}

// Neither overload sets a bit rate, so the misfit checks on these sources are about format. The
// rates are tested apart, through VideoBudgetKbit and the plan's own kbit.
SourceAudio AsPlanned(const AudioPlan& a) {
    SourceAudio s;
    s.codec = a.codec;
    s.profile = a.codec == AV_CODEC_ID_AAC ? FF_PROFILE_AAC_LOW : FF_PROFILE_UNKNOWN;
    s.sampleRate = a.sampleRate;
    s.channels = a.channels;
    return s;
}

// One shipped profile's arguments and what they must resolve to. The line holds options alone; the
// test adds the input and output names before it is parsed.
struct Row {
    const char* name;
    const char* line;
    const char* videoEncoder;
    double budget;  // kbit/s the copy check allows; 0: the plan's crf ceiling, -1: refused
    const char* audioEncoder;
    int sampleRate, channels;
    // Compared exactly with the plan, also where the line names no rate: the "crf only" row has no
    // abitrate and expects 128. Likewise the flv row has no -srate and expects 44100, where the
    // other rows without one expect 48000.
    int64_t audioKbit;
};

// Tests are named by position in this table, so a row put in the middle renames those after it.
// The H.265 row has budget 0 despite its vbv_maxrate of 2000, because the expected value is then
// worked out as the smaller of that ceiling and the crf estimate.
const Row kRows[] = {
    {"MP4 (H.264 / AAC)",
     "-oac lavc -ovc lavc -lavcopts vcodec=libx264:vbitrate=600:aspect=4/3:acodec=aac:abitrate=128 "
     "-vf scale=320:240 -srate 44100 -channels 2 -af volume=0 -ofps 25 -of lavf -lavfopts "
     "format=mp4",
     "libx264", 600, "aac", 44100, 2, 128},
    {"iPod Video",
     "-oac lavc -ovc x264 -x264encopts bitrate=500:profile=baseline:level=1.3 -lavcopts "
     "acodec=aac:abitrate=128:aspect=4/3 -vf scale=320:240 -srate 44100 -channels 2 -af volume=0 "
     "-ofps 25 -of lavf -lavfopts format=ipod",
     "libx264", 500, "aac", 44100, 2, 128},
    {"iPad",
     "-oac lavc -ovc x264 -x264encopts bitrate=2500:profile=main:level=3.1 -lavcopts "
     "acodec=aac:abitrate=160 -vf scale=-3:720 -srate 48000 -channels 2 -of lavf -lavfopts "
     "format=mp4",
     "libx264", 2500, "aac", 48000, 2, 160},
    {"Web upload (crf with a ceiling)",
     "-oac lavc -ovc x264 -x264encopts crf=20:preset=slow:profile=high:level=4.1:vbv_maxrate=300 "
     "-lavcopts acodec=aac:abitrate=192 -of lavf -lavfopts format=mp4:faststart",
     "libx264", 300, "aac", 48000, 2, 192},
    {"Phone (crf only)",
     "-oac lavc -ovc x264 -x264encopts crf=23:profile=high -lavcopts acodec=aac -vf scale=320:240 "
     "-of lavf -lavfopts format=mp4",
     "libx264", 0, "aac", 48000, 2, 128},
    {"MP4 (H.265 / AAC)",
     "-oac lavc -ovc x265 -x265encopts crf=28:profile=main:level=4.1:vbv_maxrate=2000 -lavcopts "
     "acodec=aac:abitrate=128 -vf scale=320:240 -srate 44100 -channels 2 -ofps 25 -of lavf "
     "-lavfopts format=mp4",
     "libx265", 0, "aac", 44100, 2, 128},
    {"MKV (Matroska MPEG-4)",
     "-oac lavc -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=900:acodec=libmp3lame:abitrate=160 -vf "
     "scale=640:480 -of lavf -lavfopts format=matroska",
     "mpeg4", 900, "libmp3lame", 48000, 2, 160},
    {"MKV with venc's default rates",
     "-oac lavc -ovc lavc -lavcopts vcodec=mpeg4:acodec=aac -of lavf -lavfopts format=matroska",
     "mpeg4", 800, "aac", 48000, 2, 128},
    {"WMV",
     "-oac lavc -ovc lavc -lavcopts vcodec=wmv2:vbitrate=500:acodec=wmav2:abitrate=128 -vf "
     "scale=320:240 -srate 44100 -channels 2 -of lavf -lavfopts format=wmv",
     "wmv2", 500, "wmav2", 44100, 2, 128},
    {"FLV (the flv format's sample rates)",
     "-oac mp3lame -lameopts cbr:br=96:mode=0 -ovc lavc -lavcopts vcodec=flv:vbitrate=400 -vf "
     "scale=320:240 -channels 2 -of lavf -lavfopts format=flv",
     "flv", 400, "libmp3lame", 44100, 2, 96},
    {"3GP mono (MPEG-4 at a constant quantiser)",
     "-oac lavc -ovc lavc -lavcopts vcodec=mpeg4:vqscale=4:mbd=2:trell:acodec=aac:abitrate=32 -vf "
     "scale=176:144 -channels 1 -of lavf -lavfopts format=3gp",
     "mpeg4", -1, "aac", 48000, 1, 32},
    {"XviD AVI",
     "-oac mp3lame -lameopts abr:br=128:mode=0 -ovc xvid -xvidencopts bitrate=700:max_bframes=1 "
     "-ffourcc XVID -vf scale=320:240 -srate 44100 -channels 2 -of avi -idx",
     "libxvid", 700, "libmp3lame", 44100, 2, 128},
    {"DVD (a decoder-buffer model)",
     "-oac lavc -ovc lavc -lavcopts vcodec=mpeg2video:vbitrate=3100:vrc_maxrate=9000:"
     "vrc_buf_size=1835:keyint=18:aspect=16/9:acodec=ac3:abitrate=192 -vf scale=720:480,harddup "
     "-srate 48000 -channels 2 -ofps 30000/1001 -of mpeg -mpegopts format=dvd",
     "mpeg2video", -1, "ac3", 48000, 2, 192},
    {"WebM (VP9 at its own rate)",
     "-oac lavc -ovc lavc -lavcopts vcodec=libvpx-vp9:acodec=libopus:abitrate=96 -of lavf "
     "-lavfopts format=webm",
     "libvpx-vp9", -1, "libopus", 48000, 2, 96},
};

class ProfilePlans : public ::testing::TestWithParam<Row> {};

// The plan is turned into the source it would produce, which must fit; then single properties of
// that source are changed and the check must refuse it. Rows with a negative budget expect a
// refusal at once and skip the single changes, which would prove nothing on a source already
// refused. The sound is checked for those rows too.
TEST_P(ProfilePlans, CopyCheckHoldsTheSourceAgainstThePlan) {
    const Row& row = GetParam();
    const Planned p = Plan(std::string(row.line) + " in.mkv -o out.x");
    const VideoPlan& v = p.plan.v;
    // This has to stop the row, because the next line reads the encoder's name through a pointer.
    ASSERT_TRUE(p.plan.video && v.error.empty()) << v.error;
    EXPECT_STREQ(v.encoder->name, row.videoEncoder);
    const SourceVideo planned = AsPlanned(v);
    const std::string fit = VideoMisfit(p.o, p.plan, planned);
    if (row.budget < 0) {
        EXPECT_NE(fit, "") << "the plan has no bit rate the check could compare";
    } else {
        EXPECT_EQ(fit, "") << "a source made as planned must fit";
        // The two families have separate estimates for what a crf costs at this picture size and
        // frame rate. A row with its own positive budget leaves the value unused.
        const double crfCeiling =
            v.x265 ? HevcCrfCeilingKbit(v.crf, v.pictureWidth, v.pictureHeight, av_q2d(v.fps))
                   : CrfCeilingKbit(v.crf, v.pictureWidth, v.pictureHeight, av_q2d(v.fps));
        // Three cases: a row's own number stands as it is, such as 600; with a vbv ceiling in the
        // plan the lower of the two limits counts; with crf alone the estimate is the budget.
        const double want = row.budget > 0  ? row.budget
                            : v.maxKbit > 0 ? std::min(crfCeiling, double(v.maxKbit))
                                            : crfCeiling;
        EXPECT_NEAR(VideoBudgetKbit(p.plan), want, 0.5);
        // one limit missed at a time
        struct Change {
            const char* what;
            // A plain function pointer takes only lambdas that capture nothing, so each change has
            // to work from the source it is handed and not from the row or the plan.
            void (*apply)(SourceVideo&);
        };
        const Change changes[] = {
            {"codec",
             [](SourceVideo& s) {
                 // The replacement depends on the current codec so that it differs in every row:
                 // H.264 becomes MPEG-4, and the others become H.264.
                 s.codec = s.codec == AV_CODEC_ID_H264 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_H264;
             }},
            {"pixel format", [](SourceVideo& s) { s.format = AV_PIX_FMT_YUV444P; }},
            {"width", [](SourceVideo& s) { s.width += 16; }},
            {"height", [](SourceVideo& s) { s.height -= 16; }},
            {"frame rate",
             [](SourceVideo& s) {
                 // Doubling exceeds the planned rate whatever the row asks for, for example 25
                 // becomes 50.
                 s.rate = av_mul_q(s.rate, {2, 1});
             }},
            {"unknown frame rate",
             [](SourceVideo& s) {
                 // A rate of zero stands for one that could not be read. It must be refused and
                 // not pass as a number below the limit.
                 s.rate = {0, 1};
             }},
            {"varying frame rate", [](SourceVideo& s) { s.rateVaries = true; }},
            {"pixel aspect",
             [](SourceVideo& s) {
                 s.sar = av_mul_q(s.sar, {4, 3});
             }},
            {"fields", [](SourceVideo& s) { s.fieldOrder = AV_FIELD_TT; }},
            {"turn", [](SourceVideo& s) { s.rotation = 90; }},
        };
        for (const Change& c : changes) {
            // A fresh copy for each change keeps the causes apart. If the changes piled up, the
            // codec changed first would have the later sources refused even when their own check
            // was missing.
            SourceVideo s = planned;
            c.apply(s);
            EXPECT_NE(VideoMisfit(p.o, p.plan, s), "") << c.what;
        }
        if (v.codec == AV_CODEC_ID_H264 || v.codec == AV_CODEC_ID_HEVC) {
            SourceVideo s = planned;
            // Takes the next profile up from the planned one: baseline to Main, main to High, High
            // to High 10, and H.265 Main to Main 10. A source above the plan's profile must be
            // refused even if the rest matches.
            s.profile = v.codec == AV_CODEC_ID_H264 && v.profile == "baseline"
                            ? FF_PROFILE_H264_MAIN
                        : v.codec == AV_CODEC_ID_H264 && v.profile == "main" ? FF_PROFILE_H264_HIGH
                        : v.codec == AV_CODEC_ID_H264 ? FF_PROFILE_H264_HIGH_10
                                                      : FF_PROFILE_HEVC_MAIN_10;
            EXPECT_NE(VideoMisfit(p.o, p.plan, s), "") << "profile";
            if (!v.level.empty()) {
                // Starting again from the planned source undoes the profile change, so that the
                // level alone can cause the refusal.
                s = planned;
                // One tenth of a level is 3 in H.265's numbering and 1 in H.264's: 123 becomes
                // 126, and 13 becomes 14.
                s.level += v.codec == AV_CODEC_ID_HEVC ? 3 : 1;
                EXPECT_NE(VideoMisfit(p.o, p.plan, s), "") << "level";
            }
        }
    }

    const AudioPlan& a = p.plan.a;
    ASSERT_TRUE(p.plan.audio && a.error.empty()) << a.error;
    EXPECT_STREQ(a.encoder->name, row.audioEncoder);
    EXPECT_EQ(a.sampleRate, row.sampleRate);
    EXPECT_EQ(a.channels, row.channels);
    EXPECT_EQ(a.kbit, row.audioKbit);
    const SourceAudio sound = AsPlanned(a);
    // the copy check leaves Opus to the encoder, and the program streams are never copied
    if (a.codec == AV_CODEC_ID_OPUS || p.plan.container.form != MpegForm::None)
        return;
    EXPECT_EQ(AudioMisfit(p.o, p.plan, sound), "");
    SourceAudio s = sound;
    // Swaps between two common rates so that the result differs from the plan for any row: 44100
    // becomes 48000, and any other rate becomes 44100.
    s.sampleRate = a.sampleRate == 44100 ? 48000 : 44100;
    EXPECT_NE(AudioMisfit(p.o, p.plan, s), "") << "sample rate";
    s = sound;
    s.channels += 1;
    EXPECT_NE(AudioMisfit(p.o, p.plan, s), "") << "channels";
    s = sound;
    s.codec = a.codec == AV_CODEC_ID_AAC ? AV_CODEC_ID_MP3 : AV_CODEC_ID_AAC;
    // When the planned codec is not AAC, the changed source becomes ordinary AAC-LC. A missing
    // profile then cannot be the reason for refusing it.
    s.profile = FF_PROFILE_AAC_LOW;
    EXPECT_NE(AudioMisfit(p.o, p.plan, s), "") << "codec";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Row. Without it a failing row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

INSTANTIATE_TEST_SUITE_P(ProfileLines, ProfilePlans, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // GoogleTest allows no spaces or brackets in test names, which rules
                             // out row.name; the index is used instead.
                             return "row" + std::to_string(info.index);
                         });

TEST(EncodePlan, DiscFormRowFillsWhatTheOptionsLeaveOpen) {
    // DVD with nothing but the form: the row's codecs, rates, GOP by frame rate and B-frames
    for (const auto& [rate, gop] : {std::pair<AVRational, int>{{25, 1}, 15}, {{30000, 1001}, 18}}) {
        // With no -ofps on the line, the source's rate decides the GOP. Both pairs come to about
        // 0.6 seconds: 15 pictures at 25 per second and 18 at 30000/1001.
        InputFacts f = Facts();
        f.video.frameRate = rate;
        const EncodePlan p =
            Plan("-oac lavc -ovc lavc -of mpeg -mpegopts format=dvd in -o o", f).plan;
        EXPECT_STREQ(p.v.encoder->name, "mpeg2video");
        EXPECT_EQ(p.v.kbit, 6000);
        EXPECT_EQ(p.v.maxKbit, 9000);
        EXPECT_EQ(p.v.bufferBits, 1835008);
        EXPECT_EQ(p.v.gop, gop);
        EXPECT_EQ(p.v.bFrames, 2);
        EXPECT_EQ(p.a.codec, AV_CODEC_ID_AC3);
        EXPECT_EQ(p.a.kbit, 192);
        EXPECT_EQ(p.a.sampleRate, 48000);
    }
    // a VCD's given rate is its ceiling and its floor
    const EncodePlan vcd = Plan(
                               "-ovc lavc -lavcopts vbitrate=1000 -of mpeg -mpegopts format=xvcd "
                               "in -o o")
                               .plan;
    EXPECT_EQ(vcd.v.kbit, 1000);
    EXPECT_EQ(vcd.v.maxKbit, 1000);
    EXPECT_EQ(vcd.v.minKbit, 1000);
    // The line names no sound codec, sample rate or sound bit rate, so these two values are filled
    // in for the disc form. They differ from the DVD's 48000 and 192.
    EXPECT_EQ(vcd.a.sampleRate, 44100);
    EXPECT_EQ(vcd.a.kbit, 224);
}

TEST(EncodePlan, GeometryKeepsTheSourceAspectUnlessScaledOrGiven) {
    // an anamorphic PAL source: 720x576 at 16:15 pixels
    InputFacts f = Facts();
    f.video.width = 720;
    f.video.height = 576;
    f.video.sampleAspect = {16, 15};
    const std::string tail = " -of lavf -lavfopts format=mp4 in -o o";
    VideoPlan v = Plan("-ovc x264" + tail, f).plan.v;
    EXPECT_EQ(v.frame.width, 720);
    // Cross-multiplying compares the ratio itself, so an aspect stored as 32:30 would pass as well
    // as 16:15.
    EXPECT_EQ(v.frame.sar.num * 15, v.frame.sar.den * 16) << "kept";
    v = Plan("-ovc x264 -vf scale=-3:576" + tail, f).plan.v;
    // 720 pixels at 16:15 are as wide as 768 square ones, and 768x576 is 4:3. The scale's -3
    // therefore has to take the pixel aspect into account and not just the stored width.
    EXPECT_EQ(v.pictureWidth, 768) << "the display aspect in square pixels";
    EXPECT_EQ(v.frame.sar.num, v.frame.sar.den);
    v = Plan("-ovc x264 -lavcopts aspect=16/9 -vf scale=720:576" + tail, f).plan.v;
    // A given display aspect overrides the source's. For 16/9 at 720x576 the pixels must be 64:45,
    // since 64/45 times 720/576 is 16/9.
    EXPECT_NEAR(av_q2d(v.frame.sar) * 720 / 576, 16.0 / 9, 0.001);
    // an odd size rounds to 4:2:0's steps; H.263 boxes the picture into its sizes
    f.video.width = 321;
    f.video.height = 241;
    v = Plan("-ovc x264" + tail, f).plan.v;
    EXPECT_EQ(v.frame.width % 2 + v.frame.height % 2, 0);
    EXPECT_EQ(v.pictureWidth, 321) << "the picture asked for is the source's";
    v = Plan(
            "-ovc lavc -lavcopts vcodec=h263 -vf scale=200:150 -of lavf -lavfopts format=3gp "
            "in -o o",
            f)
            .plan.v;
    EXPECT_TRUE(v.boxed);
    // 200x150 is larger than H.263's 176x144, so the next of its sizes, 352x288, has to hold the
    // picture.
    EXPECT_EQ(v.frame.width, 352);
    EXPECT_EQ(v.frame.height, 288);
}

// One colour decision per output: HDR kept where the encoder takes it (10-bit H.265, AV1),
// else tone-mapped; SDR written as BT.709, BT.601 on the SD discs and in streams that cannot
// state their colour at SD sizes.
TEST(EncodePlan, ColourOfTheOutput) {
    using A = ColourPlan::Action;
    // The fields up to format describe the source; those from action on are what the plan must
    // decide. An empty line stands for the DVD command, and other lines get the Matroska ending.
    struct ColourRow {
        const char* line;
        int width, height;
        AVColorTransferCharacteristic transfer;
        AVColorSpace matrix;
        AVPixelFormat format;
        A action;
        AVColorTransferCharacteristic outTransfer;
        AVColorSpace outMatrix;
        AVPixelFormat outFormat;
    };
    const AVPixelFormat p8 = AV_PIX_FMT_YUV420P, p10 = AV_PIX_FMT_YUV420P10;
    // The unspecified values matter as test input: the plan must then judge by size. An untagged
    // 1920x1080 source counts as BT.709 and is kept for x264, while an untagged 720x576 one is
    // converted.
    const auto pq = AVCOL_TRC_SMPTE2084, hlg = AVCOL_TRC_ARIB_STD_B67, none = AVCOL_TRC_UNSPECIFIED,
               b709 = AVCOL_TRC_BT709, b601 = AVCOL_TRC_SMPTE170M;
    const auto m2020 = AVCOL_SPC_BT2020_NCL, m709 = AVCOL_SPC_BT709, mPal = AVCOL_SPC_BT470BG,
               mNtsc = AVCOL_SPC_SMPTE170M, mNone = AVCOL_SPC_UNSPECIFIED;
    const std::string mkv = " -of lavf -lavfopts format=matroska in -o o";
    // The scale to 576 lines is what makes the expected matrix the PAL one, even from a 1080-line
    // source. The 480-line MPEG-4 row expects the NTSC one.
    const std::string dvd = "-ovc lavc -vf scale=720:576 -of mpeg -mpegopts format=dvd in -o o";
    const ColourRow rows[] = {
        // HDR to SDR outputs: tone-mapped, BT.709
        {"-ovc x264", 1920, 1080, pq, m2020, p10, A::ToneMap, b709, m709, p8},
        {"-ovc x264", 1920, 1080, hlg, m2020, p10, A::ToneMap, b709, m709, p8},
        {"-ovc x265 -x265encopts profile=mainstillpicture", 1920, 1080, pq, m2020, p10, A::ToneMap,
         b709, m709, p8},
        // to a PAL DVD: tone-mapped to BT.601
        {"", 1920, 1080, hlg, m2020, p10, A::ToneMap, b601, mPal, p8},
        // HDR kept: H.265 Main becomes Main 10, AV1 too
        {"-ovc x265 -x265encopts profile=main", 3840, 2160, pq, m2020, p10, A::KeepHdr, pq, m2020,
         p10},
        {"-ovc x265", 1920, 1080, hlg, mNone, p10, A::KeepHdr, hlg, m2020, p10},
        {"-ovc av1", 1920, 1080, pq, m2020, p10, A::KeepHdr, pq, m2020, p10},
        // SDR: HD BT.709 stays; an SD source's BT.601 becomes BT.709 where it can be stated
        {"-ovc x264", 1920, 1080, none, mNone, p8, A::Keep, b709, m709, p8},
        {"-ovc x264", 720, 576, none, mNone, p8, A::Convert, b709, m709, p8},
        {"-ovc x265", 720, 576, b601, mPal, p10, A::Convert, b709, m709, p8},
        {"", 720, 576, none, mNone, p8, A::Keep, b601, mPal, p8},
        {"-ovc lavc -lavcopts vcodec=mpeg4", 640, 480, none, mNone, p8, A::Keep, b601, mNtsc, p8},
        {"", 1920, 1080, b709, m709, p8, A::Convert, b601, mPal, p8},
        // a full-range (JPEG) picture to limited range; an RGB one gets the output's matrix
        {"-ovc x264", 1280, 720, none, mNone, AV_PIX_FMT_RGB24, A::Convert, b709, m709, p8},
        {"-ovc x264", 1280, 720, none, mNone, AV_PIX_FMT_YUVJ420P, A::Convert, b709, m709, p8},
    };
    for (const ColourRow& r : rows) {
        const std::string line = *r.line ? r.line + mkv : dvd;
        SCOPED_TRACE(line + " " + std::to_string(r.height));
        InputFacts f = Facts();
        f.video.width = r.width;
        f.video.height = r.height;
        f.video.transfer = r.transfer;
        f.video.matrix = r.matrix;
        f.video.format = r.format;
        const VideoPlan v = Plan(line, f).plan.v;
        ASSERT_EQ(v.error, "");
        // The cast lets a failure print the two actions as numbers, as a scoped enum has no
        // printed form of its own.
        EXPECT_EQ(int(v.colour.action), int(r.action));
        EXPECT_EQ(v.colour.transfer, r.outTransfer);
        EXPECT_EQ(v.colour.matrix, r.outMatrix);
        // Limited range is expected in every row, also from the RGB and the full-range JPEG
        // sources.
        EXPECT_EQ(v.colour.range, AVCOL_RANGE_MPEG);
        EXPECT_EQ(v.pixFmt, r.outFormat);
        // Ten-bit pictures do not fit H.265 Main, so a plan that keeps HDR must raise the profile
        // even where the line asks for main. The AV1 row is left out because this profile name
        // belongs to H.265.
        if (r.action == A::KeepHdr && v.x265) {
            EXPECT_EQ(v.profile, "main10");
        }
    }
}

// An interlaced source keeps its fields only on a DVD or SVCD at its own rate.
TEST(EncodePlan, FieldsKeptOnDiscsAtTheSourceRate) {
    struct FieldRow {
        const char* line;
        AVFieldOrder source;
        AVRational rate;
        AVFieldOrder out;
        bool deinterlace;
    };
    const std::string pal = " -vf scale=720:576 -of mpeg -mpegopts format=dvd in -o o";
    // Keeping fields needs both the disc form and an unchanged rate: the third row changes the
    // rate, and the last writes MPEG-2 into Matroska. The progressive source still expects
    // deinterlace to be true, so that flag does not tell whether the source was interlaced.
    const FieldRow rows[] = {
        {"-ovc lavc", AV_FIELD_TT, {25, 1}, AV_FIELD_TT, false},
        {"-ovc lavc", AV_FIELD_BT, {25, 1}, AV_FIELD_BB, false},
        {"-ovc lavc -ofps 30000/1001", AV_FIELD_TT, {25, 1}, AV_FIELD_PROGRESSIVE, true},
        {"-ovc lavc", AV_FIELD_PROGRESSIVE, {25, 1}, AV_FIELD_PROGRESSIVE, true},
        {"-ovc lavc -lavcopts vcodec=mpeg2video -vf scale=720:576 -of lavf -lavfopts "
         "format=matroska in -o o",
         AV_FIELD_TT,
         {25, 1},
         AV_FIELD_PROGRESSIVE,
         true},
    };
    for (const FieldRow& r : rows) {
        // A row that already holds " -o " is a complete command; the others get the PAL DVD
        // ending. The space after -o in the search keeps -ofps from matching.
        const std::string line = std::string(r.line) + (strstr(r.line, " -o ") ? "" : pal);
        SCOPED_TRACE(line);
        InputFacts f = Facts();
        f.video.width = 720;
        f.video.height = 576;
        f.video.fieldOrder = r.source;
        f.video.frameRate = r.rate;
        const EncodePlan p = Plan(line, f).plan;
        EXPECT_EQ(p.v.fieldOrder, r.out);
        EXPECT_EQ(p.filters.deinterlace, r.deinterlace);
    }
}

// The field check's verdict: most decided pictures combed, and enough of them decided.
TEST(FieldCheck, VerdictFromIdetCounts) {
    // The counts stand for top field first, bottom field first, progressive and undecided
    // pictures. With {2, 40, 3, 5}, 45 of 50 are decided and 40 of those are bottom first. With
    // {5, 0, 2, 43} just 7 are decided, so the order stays unknown although most of those 7 are
    // combed.
    const struct {
        FieldCounts counts;
        AVFieldOrder order;
    } rows[] = {
        {{50, 0, 0, 0}, AV_FIELD_TT},
        {{2, 40, 3, 5}, AV_FIELD_BB},
        {{0, 0, 50, 0}, AV_FIELD_PROGRESSIVE},
        {{20, 0, 30, 0}, AV_FIELD_PROGRESSIVE},  // telecined film: two pictures in five comb
        {{5, 0, 2, 43}, AV_FIELD_UNKNOWN},       // a still picture: too few decided
    };
    for (const auto& r : rows)
        EXPECT_EQ(FieldOrderOf(r.counts), r.order)
            << r.counts.topFirst << "/" << r.counts.bottomFirst << "/" << r.counts.progressive;
}

TEST(EncodePlan, RateControlOfTheH26xFamilies) {
    const std::string tail = " -of lavf -lavfopts format=mp4 in -o o";
    VideoPlan v = Plan("-ovc x264 -x264encopts crf=21:vbv_maxrate=1500" + tail).plan.v;
    // -1 marks a rate control that is not in use. Here crf is in charge and there is no target
    // rate; below, a given bit rate turns crf off in the same way.
    EXPECT_EQ(v.kbit, -1);
    EXPECT_EQ(v.crf, 21);
    EXPECT_EQ(v.maxKbit, 1500);
    EXPECT_EQ(v.bufferBits, 1500000) << "one second at the ceiling";
    v = Plan("-ovc x265" + tail).plan.v;
    EXPECT_EQ(v.crf, 28);
    // back() on an empty list is undefined, so the test must stop here if there are no settings.
    ASSERT_FALSE(v.settings.empty());
    EXPECT_EQ(v.settings.back().first, "x265-params");
    // -lavcopts vbitrate stands in for the family's own
    v = Plan("-ovc x264 -lavcopts vbitrate=700" + tail).plan.v;
    EXPECT_EQ(v.kbit, 700);
    EXPECT_EQ(v.crf, -1);
    // a quantiser means nothing to an encoder that chooses its own rate
    v = Plan("-ovc lavc -lavcopts vcodec=libx264:vqscale=3" + tail).plan.v;
    EXPECT_EQ(v.qscale, -1);
    EXPECT_EQ(v.crf, 23);
}

// A device's limits hold for H.265 as for H.264: the frame shrinks into the device's and
// into what its level holds, and the level written (x265 reads it from its parameter list
// only) is one the stream meets and never above the device's.
TEST(EncodePlan, DeviceLevelsHoldForH264AndH265) {
    const std::string tail = " -of lavf -lavfopts format=mp4 in -o o";
    const struct {
        const char* line;
        int width, height;  // the source, 25 fps
        int maxW, maxH;     // the frame must fit inside
        const char* level;  // the level written
    } cases[] = {
        // a 4096x2160 source through the phone profiles' lines
        {"-ovc x264 -x264encopts crf=18:profile=high:level=4.2:vbv_maxrate=12000 -maxframe "
         "1920x1080 -maxfps 60 -maxkbit 20000 -maxlevel 4.2",
         4096, 2160, 1920, 1080, "4.2"},
        {"-ovc x265 -x265encopts crf=20:profile=main:level=4.1:vbv_maxrate=10000 -maxframe "
         "1920x1080 -maxfps 60 -maxkbit 20000 -maxlevel 4.1",
         4096, 2160, 1920, 1080, "4.1"},
        // a template's level above the device's comes down: to the lowest one met (1080p at
        // 25 frames and 10 Mbit/s is level 4)
        {"-ovc x265 -x265encopts crf=20:level=5.1:vbv_maxrate=10000 -maxlevel 4.1", 1920, 1080,
         1920, 1080, "4"},
        // no frame limit: the level's picture size shrinks the frame (4.1: 2228224 samples)
        {"-ovc x265 -x265encopts crf=20:vbv_maxrate=10000 -maxlevel 4.1", 4096, 2160, 2048, 1080,
         "4"},
        // a small stream is written at the lowest level it meets (2 holds 122880 samples)
        {"-ovc x265 -x265encopts crf=20:vbv_maxrate=1400 -maxlevel 5.1", 640, 360, 640, 360, "2.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const VideoPlan v = Plan(c.line + tail, PlanFacts(c.width, c.height)).plan.v;
        EXPECT_LE(v.frame.width, c.maxW);
        EXPECT_LE(v.frame.height, c.maxH);
        EXPECT_NEAR(double(v.frame.width) / v.frame.height, double(c.width) / c.height,
                    0.01 * c.width / c.height);
        EXPECT_EQ(v.level, c.level);
        // the stream as planned meets the level it states
        const std::string met = LowestLevelMet(v.codec, false, v.profile == "high", v.frame.width,
                                               v.frame.height, v.fps, v.maxKbit);
        ASSERT_FALSE(met.empty()) << v.frame.width << "x" << v.frame.height << " " << v.maxKbit;
        EXPECT_LE(atof(met.c_str()), atof(c.level)) << met;
        if (v.codec == AV_CODEC_ID_HEVC) {
            ASSERT_FALSE(v.settings.empty());
            const std::string params = v.settings.back().second;
            EXPECT_NE(params.find(std::string("level-idc=") + c.level), std::string::npos)
                << params;
            EXPECT_EQ(params.find("level-idc="), params.rfind("level-idc=")) << params;
            EXPECT_NE(params.find("log-level=error"), std::string::npos) << params;
        }
    }
    // a small device frame keeps the shape within half a per cent, where rounding both sides
    // to even numbers would miss it by over 1 % (176x100 for 16:9, 82x144 for 9:16)
    for (const auto& [w, h] : {std::pair{1920, 1080}, {1080, 1920}, {4096, 2160}, {1440, 1080}}) {
        const VideoPlan small =
            Plan("-ovc lavc -lavcopts vcodec=mpeg4 -maxframe 176x144" + tail, PlanFacts(w, h))
                .plan.v;
        EXPECT_LE(small.frame.width, 176);
        EXPECT_LE(small.frame.height, 144);
        const double fit = std::min(176.0 / w, 144.0 / h);
        EXPECT_GE(small.frame.width * small.frame.height, 0.9 * w * fit * h * fit)
            << "a few pixels less, not a smaller frame";
        EXPECT_NEAR(double(small.frame.width) / small.frame.height / (double(w) / h), 1, 0.005)
            << w << "x" << h << " -> " << small.frame.width << "x" << small.frame.height;
    }
    // the lowest level met, by picture size, sample rate and bit rate (H.265: Table A.8)
    const struct {
        AVCodecID codec;
        int width, height;
        AVRational fps;
        int64_t kbit;
        const char* level;
    } lowest[] = {
        {AV_CODEC_ID_HEVC, 1920, 1080, {60, 1}, 20000, "4.1"},
        {AV_CODEC_ID_HEVC, 1920, 1080, {30, 1}, 12000, "4"},
        {AV_CODEC_ID_HEVC, 1920, 1080, {30, 1}, 12001, "4.1"},
        {AV_CODEC_ID_HEVC, 3840, 2160, {60, 1}, 40000, "5.1"},
        {AV_CODEC_ID_HEVC, 4096, 2160, {25, 1}, 25000, "5"},
        {AV_CODEC_ID_HEVC, 8448, 1024, {25, 1}, 25000, "6"},  // a side past 5's square root
        {AV_CODEC_ID_HEVC, 8192, 4320, {120, 1}, 240000, "6.2"},
        {AV_CODEC_ID_HEVC, 8192, 4320, {240, 1}, 240000, ""},
        {AV_CODEC_ID_H264, 1920, 1080, {60, 1}, 20000, "4.2"},
    };
    for (const auto& c : lowest)
        EXPECT_EQ(LowestLevelMet(c.codec, false, false, c.width, c.height, c.fps, c.kbit), c.level)
            << c.width << "x" << c.height << "@" << c.fps.num << " " << c.kbit;
}

TEST(EncodePlan, SoundTheEncoderCannotWriteIsAnError) {
    const std::string tail = " -of lavf -lavfopts format=mp3 in -o o";
    // MP3 has no 96000 Hz mode. A rate the user asked for outright must give an error and not be
    // replaced quietly by one the encoder can write.
    EXPECT_NE(Plan("-oac mp3lame -srate 96000" + tail).plan.a.error, "");
    EXPECT_NE(Plan("-oac lavc -lavcopts acodec=mp2 -channels 6" + tail).plan.a.error, "");
    // without -channels the encoder's limit applies, and the rate follows the count asked for
    InputFacts f = Facts();
    // Six channels come from the source here and not from an option, so the plan may reduce them
    // to the two that mp2 takes. The rate is still worked out for six: 384 is six times 64, the
    // share per channel in a stereo default of 128.
    f.channels = 6;
    const AudioPlan a = Plan("-oac lavc -lavcopts acodec=mp2" + tail, f).plan.a;
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.kbit, 384);
    // mode=3 asks for mono by itself, so the plan has one channel without a -channels option.
    EXPECT_EQ(Plan("-oac mp3lame -lameopts vbr=2:mode=3" + tail).plan.a.channels, 1);
    // The whole message is compared, so a change to its wording must be made here as well.
    EXPECT_EQ(Plan("-oac lavc -lavcopts acodec=nosuchcodec" + tail).plan.a.error,
              "no audio encoder 'nosuchcodec' in this FFmpeg");
}

}  // namespace
