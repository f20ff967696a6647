// The encoder's argument string: placeholders, the size, frame-rate and aspect rules, the
// subtitle options, the output-format table, the output names, and file names that must
// reach the tool unchanged.
#include <algorithm>
#include <fstream>

#include "EngineTestEnv.h"
#include "app/Utilities.h"
#include "engine/CommandBuilder.h"
#include "platform/CommandLine.h"
#include "platform/Folders.h"

namespace {

// "-ofps" is followed by its placeholder without a blank, because the frame-rate text begins with
// one: "25" is filled in as " 25.000000". A blank added here would show up in the exact comparison
// of the first test.
const char kTemplate[] =
    "-ovc lavc -lavcopts vcodec=__video_codec__:vbitrate=__video_bitrate__:vqscale=__vqscale__:"
    "aspect=__video_aspect__ -oac lavc -lavcopts acodec=__audio_codec__:abitrate=__audio_bitrate__"
    " -vf scale=__video_size__ -ofps__video_frame__ -srate __audio_sample__ -af volume=__volume__"
    "__output_format__";

// Builds command strings without running them, so the items come from AddItem with paths that need
// not exist. Most tests change one thing in the profile, the item or the settings, build again and
// look at the arguments.
class CommandBuilderTest : public EngineTest {
protected:
    // An mp4 profile with one entry per list, filled with the template above.
    CProfile& Mp4Profile() {
        // The text lists and the number lists belong together by index: entry 0 of the quality
        // list goes with entry 0 of the bitrate list, and size entry 2 with the width and height
        // at index 2.
        CProfile& p = UseProfile("generic-mp4", ".mp4");
        CopyField(p.command1, kTemplate);
        p.video_codec.Set(0, "H264");
        p.video_quality.Set(0, "High");
        p.video_bitrate.values[0] = 1200;
        p.video_qscale.values[0] = 4;
        p.audio_codec.Set(0, "AAC");
        p.audio_quality.Set(0, "Normal");
        p.audio_bitrate.values[0] = 128;
        p.audio_sample.Set(0, "44100 Hz");
        p.video_size.Set(0, "Original");
        p.video_size.Set(1, "Custom...");
        p.video_size.Set(2, "720x480");
        // A width and height of 1 mark the custom entry, whose real size comes from the user's
        // choice. Entry 0 keeps its zeros and means the source's own size.
        p.video_width.values[1] = p.video_height.values[1] = 1;
        p.video_width.values[2] = 720;
        p.video_height.values[2] = 480;
        p.video_frame.Set(0, "29.97");
        p.video_aspect.Set(0, "4:3 Standard TV");
        Choice().video_letterbox = 0;
        return p;
    }
    // The filled template of the string built for row 0 (between input/trim and -aid/-o).
    std::vector<std::string> Args(int row = 0) {
        // The split gives fixed positions that many tests use: 0 is "-sfm", 1 the name of the
        // shared memory, 2 the source, and 3 the first argument of the filled template, or "-ss"
        // for a trimmed source.
        return platform::SplitCommandLine(engine_->BuildConvertCommand(row));
    }
    std::string ArgAfter(const std::vector<std::string>& args, const std::string& option) {
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == option)
                return args[i + 1];
        return "<none>";
    }
};

TEST_F(CommandBuilderTest, FillsEveryPlaceholderOfTheTemplate) {
    Mp4Profile();
    AddItem("/videos/clip.avi");
    const std::string cmd = engine_->BuildConvertCommand(0);
    // The whole string is compared once here, blanks and quotes included. It shows the conversions
    // together: "H264" to h264, "4:3 Standard TV" to 4/3, the original size to 0:0, 29.97 to
    // 30000/1001 and "44100 Hz" to 44100.
    EXPECT_EQ(cmd, " -sfm " + ProgramValues().sharedMemoryName +
                       " \"/videos/clip.avi\" -ovc lavc -lavcopts "
                       "vcodec=h264:vbitrate=1200:vqscale=4:aspect=4/3 -oac lavc -lavcopts "
                       "acodec=aac:abitrate=128 -vf scale=0:0 -ofps 30000/1001 -srate 44100 "
                       "-af volume=0  -of lavf -lavfopts format=mp4 -o \"" +
                       out_ + "clip.mp4\"");
    // Building the command also records the output path in the batch.
    EXPECT_EQ(engine_->Batch().lastOutputPath, out_ + "clip.mp4");
}

TEST_F(CommandBuilderTest, ListEntriesReachTheTemplateByTheirRules) {
    struct Case {
        const char* what;
        const char* entry;
        const char* expected;  // the filled option
    };
    // Video codec: "wmv8" exactly becomes wmv2, anything else is lower-cased only.
    for (Case c : {Case{"video codec", "wmv8", "wmv2"}, Case{"video codec", "WMV8", "wmv8"},
                   Case{"video codec", "MPEG4", "mpeg4"}}) {
        CProfile& p = Mp4Profile();
        CopyField(p.command1, "vcodec=__video_codec__");
        p.video_codec.Set(0, c.entry);
        // The engine's items and the view's rows are emptied together, so the item added next is
        // row 0 in both.
        engine_->Items().RemoveAllItems();
        view_.rows.clear();
        AddItem("/v/a.avi");
        auto args = Args();
        EXPECT_EQ(args[3], std::string("vcodec=") + c.expected) << c.what << " " << c.entry;
    }
    // Audio codec in capitals, sample rate cut to five characters, the volume step.
    CProfile& p = Mp4Profile();
    // Three placeholders parted by blanks arrive as arguments 3, 4 and 5.
    CopyField(p.command1, "__audio_codec__ __audio_sample__ __volume__");
    p.audio_codec.Set(0, "MP3");
    p.audio_sample.Set(0, "44100 Hz");
    Settings().Volume = 12;
    auto args = Args();
    EXPECT_EQ(args[3], "mp3");
    EXPECT_EQ(args[4], "44100");
    // The step is (12 - 8) * 2 = 8.
    EXPECT_EQ(args[5], "8");
    // A step read from a damaged settings file is passed on as its number, never wrapped.
    Settings().Volume = 2147483639;
    // (2147483639 - 8) * 2 = 4294967262, which no longer fits a 32-bit int, so the calculation has
    // to be done in a wider type.
    EXPECT_EQ(Args()[5], "4294967262");
    // Written as a difference because 2147483648 does not fit an int before the minus sign is
    // applied. The result is (-2147483648 - 8) * 2 = -4294967312.
    Settings().Volume = -2147483647 - 1;
    EXPECT_EQ(Args()[5], "-4294967312");
}

TEST_F(CommandBuilderTest, FrameRateForms) {
    // Rates close to an NTSC one become exact fractions and the others six decimals. The border is
    // tight: 14.95 still counts as 15000/1001, but 14.94 does not. "Auto" and an empty entry take
    // the source's rate, and of "30 fps" only the number is used.
    struct Case {
        const char* entry;
        double sourceRate;
        const char* expected;
    } cases[] = {
        {"29.97", 25, " 30000/1001"},   {"23.976", 25, " 24000/1001"},
        {"14.985", 25, " 15000/1001"},  {"14.95", 25, " 15000/1001"},
        {"14.94", 25, " 14.940000"},    {"25", 30, " 25.000000"},
        {"Auto", 29.97, " 30000/1001"}, {"Auto", 12.5, " 12.500000"},
        {"30 fps", 25, " 30.000000"},   {"", 23.976, " 24000/1001"},
    };
    CProfile& p = Mp4Profile();
    CopyField(p.command1, "-ofps__video_frame__");
    AddItem("/v/a.avi");
    for (const Case& c : cases) {
        p.video_frame.Set(0, c.entry);
        engine_->Items().ItemAt(0)->frameRate = c.sourceRate;
        std::string cmd = engine_->BuildConvertCommand(0);
        // The search includes the start of the "-o" option, so the rate must be followed directly
        // by the output, with nothing left over from the entry.
        EXPECT_NE(cmd.find(std::string("-ofps") + c.expected + " -o "), std::string::npos)
            << c.entry << " -> " << cmd;
    }
}

TEST_F(CommandBuilderTest, AspectEntries) {
    CProfile& p = Mp4Profile();
    // The option stands between two others, so the test sees whether its colon goes with it.
    // Leaving that behind would give "mpeg4::vbitrate".
    CopyField(p.command1, "vcodec=mpeg4:aspect=__video_aspect__:vbitrate=1");
    AddItem("/v/a.avi");
    // Only entries for 4:3 and 16:9 give an aspect. "2.35:1" is treated like "Auto": the whole
    // option is taken out.
    const std::pair<const char*, const char*> cases[] = {
        {"4:3 Standard TV", "vcodec=mpeg4:aspect=4/3:vbitrate=1"},
        {"16:9 Wide TV", "vcodec=mpeg4:aspect=16/9:vbitrate=1"},
        {"Auto", "vcodec=mpeg4:vbitrate=1"},  // the option goes with its placeholder
        {"2.35:1", "vcodec=mpeg4:vbitrate=1"},
    };
    for (auto& c : cases) {
        p.video_aspect.Set(0, c.first);
        EXPECT_EQ(Args()[3], c.second) << c.first;
    }
}

TEST_F(CommandBuilderTest, SizeRuleAndSubtitlePlacement) {
    // With a letter box, the side that fits exactly is given, -3 stands for the side that follows
    // from the proportions, and expand adds the bars. The last two columns keep burnt-in subtitles
    // inside the picture instead of on the bars.
    struct Case {
        const char* what;
        int targetW, targetH;  // profile size entry (0 original, 1 custom)
        int customW, customH;
        int letterbox;
        int sourceW, sourceH;
        const char* size;
        int subpos, subwidth;
    } cases[] = {
        {"target wider than the source", 720, 480, 0, 0, 1, 640, 480, "-3:480,expand=720:480", 100,
         88},
        {"source wider than the target", 320, 240, 0, 0, 1, 720, 400, "320:-3,expand=320:240", 86,
         100},
        {"same proportions", 320, 240, 0, 0, 1, 640, 480, "320:-3,expand=320:240", 100, 100},
        {"no letter box", 720, 480, 0, 0, 0, 640, 480, "720:480", 100, 100},
        // the source's own size is venc's to keep (with its pixel aspect): 0:0
        {"original size", 0, 0, 0, 0, 1, 352, 288, "0:0", 100, 100},
        {"custom size", 1, 1, 400, 300, 0, 640, 480, "400:300", 100, 100},
        {"custom size, letter box", 1, 1, 400, 200, 1, 640, 480, "-3:200,expand=400:200", 100, 66},
        // No picture proportions to keep: the plain size instead of a division by zero.
        {"audio-only source", 320, 240, 0, 0, 1, 0, 0, "320:240", 100, 100},
        {"custom size never set", 1, 1, 0, 0, 1, 640, 480, "0:0", 100, 100},
    };
    CProfile& p = Mp4Profile();
    CopyField(p.command1, "-vf scale=__video_size__");
    AddItem("/v/a.avi");
    CSourceItem& item = *engine_->Items().ItemAt(0);
    // A subtitle track is chosen because -subpos and -subwidth are written only when subtitles are
    // drawn.
    item.subtitleTrack = 0;
    for (const Case& c : cases) {
        // Each case overwrites size entry 2 and selects it. A target of 0x0 turns it into the
        // original size and 1x1 into the custom one.
        p.video_width.values[2] = c.targetW;
        p.video_height.values[2] = c.targetH;
        Choice().video_size = 2;
        Choice().custom_width = c.customW;
        Choice().custom_height = c.customH;
        Choice().video_letterbox = c.letterbox;
        item.width = c.sourceW;
        item.height = c.sourceH;
        auto args = Args();
        EXPECT_EQ(ArgAfter(args, "-vf"), std::string("scale=") + c.size) << c.what;
        EXPECT_EQ(ArgAfter(args, "-subpos"), std::to_string(c.subpos)) << c.what;
        EXPECT_EQ(ArgAfter(args, "-subwidth"), std::to_string(c.subwidth)) << c.what;
    }
}

TEST_F(CommandBuilderTest, CopyAndDeinterlaceSettingsReachTheEncoder) {
    Mp4Profile();
    AddItem("/v/a.avi");
    auto has = [](const std::vector<std::string>& args, const char* option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    // Takes the value from a fresh settings object, so the test fails if the default is ever
    // switched off.
    Settings().CopyWhenFits = CAppSettings().CopyWhenFits;  // the default: on
    auto args = Args();
    EXPECT_TRUE(has(args, "-copyfit"));
    EXPECT_FALSE(has(args, "-nodeint"));
    Settings().CopyWhenFits = 0;
    Settings().Deinterlace = 0;
    args = Args();
    EXPECT_FALSE(has(args, "-copyfit"));
    EXPECT_TRUE(has(args, "-nodeint"));
    // a join's parts are always encoded alike
    Settings().CopyWhenFits = 1;
    ProgramValues().joinMode = true;
    // A join's parts are named inside the work folder, so that has to be set before a command is
    // built in join mode.
    engine_->BatchForTests().workFolder = tmp_;
    EXPECT_FALSE(has(Args(), "-copyfit"));
}

// A size limit reaches the encoder as bytes: the batch's megabytes or this run's bytes,
// whichever is smaller; a disc's titles and a pass-through keep their own rates.
TEST_F(CommandBuilderTest, SizeLimitReachesTheEncoderSmallerWins) {
    Mp4Profile();
    AddItem("/v/a.avi");
    EXPECT_EQ(ArgAfter(Args(), "-targetsize"), "<none>");
    // The setting counts decimal megabytes: 25 becomes 25000000 bytes.
    Settings().MaxFileMB = 25;
    EXPECT_EQ(ArgAfter(Args(), "-targetsize"), "25000000");
    // The two limits are tried both ways round: 700000 is below 25000000 and wins, 90000000 is
    // above and loses. A limit of 0 means there is none, so the other one then stands alone.
    ProgramValues().targetBytes = 700000;
    EXPECT_EQ(ArgAfter(Args(), "-targetsize"), "700000");
    ProgramValues().targetBytes = 90000000;
    EXPECT_EQ(ArgAfter(Args(), "-targetsize"), "25000000");
    Settings().MaxFileMB = 0;
    EXPECT_EQ(ArgAfter(Args(), "-targetsize"), "90000000");
    // the profile's "Fit to size" choice: its megabytes, the smaller of it and the limit; the
    // template is filled as for the first quality
    Settings().MaxFileMB = 0;
    ProgramValues().targetBytes = 0;
    // This choice is an extra entry after the profile's own qualities and has no bitrate of its
    // own. The template still needs one, so the 1200 of entry 0 is expected in it.
    Choice().video_quality = Settings().CurrentProfile()->FitSizeEntry();
    Choice().fit_size_mb = 40;
    auto args = Args();
    EXPECT_EQ(ArgAfter(args, "-targetsize"), "40000000");
    EXPECT_NE(ArgAfter(args, "-lavcopts").find("vbitrate=1200"), std::string::npos);
    ProgramValues().targetBytes = 30000000;
    EXPECT_EQ(ArgAfter(Args(), "-targetsize"), "30000000");
    ProgramValues().targetBytes = 0;
    Choice().fit_size_mb = 0;  // picked, no megabytes given yet: no target
    EXPECT_EQ(ArgAfter(Args(), "-targetsize"), "<none>");
    Choice().video_quality = 0;
    for (const char* kind : {"dvd-pal", "original"}) {
        CProfile& p = UseProfile(kind, ".mpg");
        CopyField(p.command1, kTemplate);
        CopyField(p.command2, kTemplate);
        EXPECT_EQ(ArgAfter(Args(), "-targetsize"), "<none>") << kind;
    }
    ProgramValues().targetBytes = 0;
}

// The builder reads what it is given, never the settings themselves: the same record gives the
// same string whatever the settings say by then, and each field of the record reaches it.
TEST_F(CommandBuilderTest, ArgumentsDependOnlyOnTheSettingsRecordGiven) {
    Mp4Profile();
    const CSourceItem& item = AddItem("/v/a.avi");
    // The record is taken before the settings are changed, and everything below compares against
    // the string built from it.
    const JobRecord taken = JobRecord::FromSettings();
    ASSERT_TRUE(taken.profile && taken.hasChoice);
    // Calls the builder directly with a fixed output path. Going through the engine would read the
    // current settings again, and that is the very thing to be kept out here.
    auto build = [&](const JobRecord& s) {
        return platform::SplitCommandLine(command_builder::ConvertArgs(
            item, *s.profile, s.choice, s, FirstSource{}, item.path, "/out/a.mp4"));
    };
    const auto before = build(taken);
    // Three settings now differ from the record. If the builder looked at any of them, the string
    // built from the old record would change.
    Settings().CopyWhenFits = !taken.copyWhenFits;
    Settings().Deinterlace = !taken.deinterlace;
    Settings().Volume = taken.volume + 3;
    EXPECT_EQ(build(taken), before);

    auto has = [](const std::vector<std::string>& args, const char* option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    JobRecord changed = taken;
    changed.copyWhenFits = !taken.copyWhenFits;
    // Compares presence before and after instead of expecting a fixed state, so the check holds
    // whatever the defaults are.
    EXPECT_NE(has(build(changed), "-copyfit"), has(before, "-copyfit"));
    changed = taken;
    changed.deinterlace = !taken.deinterlace;
    EXPECT_NE(has(build(changed), "-nodeint"), has(before, "-nodeint"));
    changed = taken;
    changed.volume = taken.volume + 3;
    EXPECT_NE(build(changed), before);
    // A loudness in the settings alone must change nothing; only the same field in the record may
    // bring the option in.
    Settings().Loudness = -16;
    EXPECT_EQ(build(taken), before);
    changed = taken;
    changed.loudness = -14;
    EXPECT_TRUE(has(build(changed), "-loudness"));
}

// "Normalise loudness" reaches the encoder as its target, which replaces the volume step there;
// a value the settings file cannot mean, and a pass-through profile (its sound is copied),
// give none.
TEST_F(CommandBuilderTest, LoudnessTargetReachesTheEncoder) {
    // Targets of -14, -16 and -23 are passed on as they are. Zero, a positive value and -71 give
    // no option, and neither does the "original" profile, even with a value that is fine
    // elsewhere.
    struct Case {
        const char* shortName;
        int stored;
        const char* expected;  // the value after -loudness
    } cases[] = {
        {"generic-mp4", -16, "-16"},  {"generic-mp4", -23, "-23"},   {"generic-mp4", -14, "-14"},
        {"generic-mp4", 0, "<none>"}, {"generic-mp4", 12, "<none>"}, {"generic-mp4", -71, "<none>"},
        {"disc-dvdimg", -23, "-23"},  {"original", -16, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shortName) + " " + std::to_string(c.stored));
        CProfile& p = UseProfile(c.shortName, ".mp4");
        CopyField(p.command1, "-oac lavc -af volume=__volume__");
        engine_->Items().RemoveAllItems();
        view_.rows.clear();
        AddItem("/v/a.avi");
        Settings().Loudness = c.stored;
        const auto args = Args();
        EXPECT_EQ(ArgAfter(args, "-loudness"), c.expected);
    }
}

// "Keep all audio tracks" asks venc for every track (venc decides which containers take them);
// a join's parts keep one.
TEST_F(CommandBuilderTest, EveryAudioTrackIsAskedForOutsideAJoin) {
    auto has = [](const std::vector<std::string>& args, const char* option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    Mp4Profile();
    AddItem("/v/a.mkv");
    EXPECT_FALSE(has(Args(), "-allaudio"));
    Settings().KeepAllAudio = 1;
    // A chosen track and the wish for all tracks do not exclude each other, so both options are
    // expected in the same command.
    engine_->Items().ItemAt(0)->audioTrack = 2;
    const auto args = Args();
    EXPECT_TRUE(has(args, "-allaudio"));
    EXPECT_EQ(ArgAfter(args, "-aid"), "2") << "the chosen track still leads";
    ProgramValues().joinMode = true;
    engine_->BatchForTests().workFolder = tmp_ + "work/";
    ASSERT_TRUE(platform::MakeFolder(tmp_ + "work"));
    EXPECT_FALSE(has(Args(), "-allaudio"));
}

TEST_F(CommandBuilderTest, JoinModeTakesTheFirstSourceSizeAndWritesNumberedParts) {
    CProfile& p = Mp4Profile();
    CopyField(p.command1, "-vf scale=__video_size__");
    ProgramValues().joinMode = true;
    engine_->BatchForTests().workFolder = tmp_ + "work/";
    ASSERT_TRUE(platform::MakeFolder(tmp_ + "work"));
    // The batch's record of the first source is filled in by hand here. The item itself is
    // 640x480, so an expected scale of 320:240 can only come from that record. Parts of different
    // sizes could not be joined by copying.
    engine_->BatchForTests().firstSourceWidth = 320;
    engine_->BatchForTests().firstSourceHeight = 240;
    engine_->BatchForTests().firstSourcePath = "/v/first.avi";
    AddItem("/v/second.avi", 100, 640, 480);
    auto args = Args();
    EXPECT_EQ(ArgAfter(args, "-vf"), "scale=320:240");
    EXPECT_EQ(args.back(), tmp_ + "work/001.mp4");
    // The next number is found by looking at which files exist, so the first part has to be on
    // disk before the second command can move on to 002.
    std::ofstream(tmp_ + "work/001.mp4") << "part";
    EXPECT_EQ(Args().back(), tmp_ + "work/002.mp4");
}

TEST_F(CommandBuilderTest, TemplateChoiceByProfileKind) {
    // For "avi" the video codec choice picks the template, for the disc profiles the TV type, and
    // "mp4" uses the first one regardless. The cases give the other field the opposite value, so
    // reading the wrong field would pick the wrong template.
    struct Case {
        const char* shortName;
        int videoCodec, tvType;
        const char* expected;
    } cases[] = {
        {"avi", 0, 1, "first"},  {"avi", 1, 0, "second"}, {"dvd", 1, 0, "first"},
        {"vcd", 0, 1, "second"}, {"mp4", 1, 1, "first"},
    };
    for (const Case& c : cases) {
        CProfile& p = UseProfile(c.shortName, ".x");
        CopyField(p.command1, "first");
        CopyField(p.command2, "second");
        Choice().video_codec = c.videoCodec;
        Choice().video_tvtype = c.tvType;
        engine_->Items().RemoveAllItems();
        view_.rows.clear();
        AddItem("/v/a.avi");
        EXPECT_EQ(Args()[3], c.expected) << c.shortName;
    }
}

TEST_F(CommandBuilderTest, OutputFormatOptionTable) {
    // Letter case and dots do not matter, so "xvid" and ".DivX" lead to the same option. An
    // unknown or empty extension gives " -of xxxx". Each text begins with a blank because
    // templates place it directly after another word.
    const std::pair<const char*, const char*> cases[] = {
        {".avi", " -idx"},
        {".DivX", " -idx"},
        {"xvid", " -idx"},
        {".div", " -idx"},
        {".mpg", " -of mpeg"},
        {".MPEG", " -of mpeg"},
        {".dat", " -of mpeg"},
        {".vob", " -of mpeg"},
        {".wmv", " -of lavf -lavfopts format=wmv"},
        {".asx", " -of lavf -lavfopts format=asf"},
        {".m4v", " -of lavf -lavfopts format=mp4"},
        {".qt", " -of lavf -lavfopts format=mov"},
        {".3g2", " -of lavf -lavfopts format=3gp"},
        {".flv", " -of lavf"},
        {".rmvb", " -of lavf -lavfopts format=rm"},
        {".a.v.i", " -idx"},  // every dot is removed first
        {".mkv", " -of lavf -lavfopts format=matroska"},
        {".WebM", " -of lavf -lavfopts format=webm"},
        {".mts", " -of lavf -lavfopts format=mpegts"},
        {".ogv", " -of lavf -lavfopts format=ogg"},
        {".mxf", " -of xxxx"},
        {"", " -of xxxx"},
    };
    for (auto& c : cases)
        EXPECT_EQ(CConverterEngine::OutputFormatOption(c.first), c.second) << c.first;
}

TEST_F(CommandBuilderTest, TrimOptionOnlyForAPartialSpan) {
    Mp4Profile();
    CSourceItem& item = AddItem("/v/a.avi", 100);
    auto whole = Args();
    EXPECT_EQ(ArgAfter(whole, "-ss"), "<none>");
    // The start is passed as it is and the end as a length: 70250 - 10000 = 60250 ms, written as
    // 60.250 seconds.
    item.trimStart = 10000;
    item.trimEnd = 70250;
    auto trimmed = Args();
    // The trim options stand right after the source and before the template, which is why they
    // take positions 3 to 6.
    EXPECT_EQ(trimmed[3], "-ss");
    EXPECT_EQ(trimmed[4], "10.000");
    EXPECT_EQ(trimmed[5], "-endpos");
    EXPECT_EQ(trimmed[6], "60.250");
}

TEST_F(CommandBuilderTest, StreamAndSubtitleOptions) {
    CProfile& p = Mp4Profile();
    // A single letter as template makes it easy to see what is added after it.
    CopyField(p.command1, "T");
    CSourceItem& item = AddItem("/v/a.avi");
    const std::string font = WindowsFolder() + "/fonts/arial.ttf";
    // None chosen: nothing after the template but the output.
    EXPECT_EQ(engine_->BuildConvertCommand(0).find("-aid"), std::string::npos);

    item.audioTrack = 1;
    item.subtitleTrack = 2;
    item.subtitleTextScale = 4;
    std::string cmd = engine_->BuildConvertCommand(0);
    // No code page was set for the item, so the default CP1252 is expected. The order is fixed
    // too: the audio track, the subtitle options, then the output.
    EXPECT_NE(cmd.find(" T -aid 1 -sid 2 -subcp \"CP1252\" -font \"" + font +
                       "\" -subpos 100 -subwidth 100 -subfont-text-scale 4 -o "),
              std::string::npos)
        << cmd;

    // An external file that does not exist adds nothing; one that exists adds -sub.
    item.subtitleTrack = -1;
    item.subtitleFile = tmp_ + "subs/missing.srt";
    EXPECT_EQ(engine_->BuildConvertCommand(0).find("-sub"), std::string::npos);
    // The blank in the name also checks the quoting, as the path must come back from the split as
    // one argument.
    item.subtitleFile = tmp_ + "my subs.srt";
    std::ofstream(item.subtitleFile) << "1\n00:00:01,000 --> 00:00:02,000\nhi\n";
    item.subtitleCodePage = "CP1251";
    auto args = Args();
    EXPECT_EQ(ArgAfter(args, "-sub"), item.subtitleFile);
    EXPECT_EQ(ArgAfter(args, "-subcp"), "CP1251");
    EXPECT_EQ(ArgAfter(args, "-font"), font);
}

TEST_F(CommandBuilderTest, SubtitlesAsTracksOrBurntIn) {
    CProfile& p = Mp4Profile();
    CopyField(p.command1, "T");
    CSourceItem& item = AddItem("/v/a.avi");
    const std::string srt = tmp_ + "film.ru.srt";
    std::ofstream(srt) << "1\n00:00:01,000 --> 00:00:02,000\nhi\n";
    // The extension decides whether a container takes subtitle tracks: here .mp4, .mkv and .webm
    // do, .mpg and .avi do not. Where none is taken, AsTrack falls back to burning in, while
    // TrackWhereTaken drops the subtitles. A font is given only for burning in.
    struct Case {
        const char* name;
        const char* ext;  // the profile's
        int use;
        int stream;  // subtitleTrack
        bool file;   // the subtitle file set
        std::vector<std::string> present, absent;
    } cases[] = {
        {"burn in", ".mp4", CSourceItem::BurnIn, -1, true, {"-sub", "-font"}, {"-subtrack"}},
        {"track",
         ".mp4",
         CSourceItem::AsTrack,
         -1,
         true,
         {"-subtrack", "-sublang", "-subcp"},
         {"-sub", "-font"}},
        {"found beside, mkv",
         ".mkv",
         CSourceItem::TrackWhereTaken,
         -1,
         true,
         {"-subtrack"},
         {"-sub"}},
        {"track where none is taken burns in",
         ".mpg",
         CSourceItem::AsTrack,
         -1,
         true,
         {"-sub", "-font"},
         {"-subtrack"}},
        {"found beside, none taken: unused",
         ".avi",
         CSourceItem::TrackWhereTaken,
         -1,
         true,
         {},
         {"-sub", "-subtrack", "-font"}},
        {"stream as a track",
         ".webm",
         CSourceItem::AsTrack,
         1,
         false,
         {"-sidtrack"},
         {"-sid", "-font"}},
        {"stream burnt in where none is taken",
         ".mpg",
         CSourceItem::AsTrack,
         1,
         false,
         {"-sid", "-font"},
         {"-sidtrack"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extension is changed in the current profile itself, so one profile serves all cases.
        CopyField(p.file_extname, c.ext);
        item.subtitleUse = c.use;
        item.subtitleTrack = c.stream;
        // Either the file or the stream is set, never both, so each case shows one kind of
        // subtitle source.
        item.subtitleFile = c.file ? srt : "";
        item.subtitleLanguage = "rus";
        item.subtitleCodePage = "CP1251";
        const auto args = Args();
        for (const std::string& o : c.present)
            EXPECT_NE(std::find(args.begin(), args.end(), o), args.end()) << o;
        for (const std::string& o : c.absent)
            EXPECT_EQ(std::find(args.begin(), args.end(), o), args.end()) << o;
        if (c.use == CSourceItem::AsTrack && c.file && std::string(c.ext) == ".mp4") {
            EXPECT_EQ(ArgAfter(args, "-subtrack"), srt);
            EXPECT_EQ(ArgAfter(args, "-sublang"), "rus");
            EXPECT_EQ(ArgAfter(args, "-subcp"), "CP1251");
        }
        // The stream number is tested first for a reason: the case with an empty "present" list
        // has stream -1, so its missing first element is never read.
        if (c.stream >= 0 && c.present[0] == "-sidtrack")
            EXPECT_EQ(ArgAfter(args, "-sidtrack"), "1");
    }
    // A code page from a hand-edited list reaches the tool as one argument whatever it holds,
    // burnt in or as a track.
    item.subtitleTrack = -1;
    item.subtitleFile = srt;
    // The value holds blanks and something that looks like an output option. Unquoted it would
    // split into three arguments and bring in a second "-o", which is why that option is counted
    // below.
    item.subtitleCodePage = "CP1251 -o /etc/passwd";
    for (const char* ext : {".mkv", ".mpg"}) {
        CopyField(p.file_extname, ext);
        item.subtitleUse = CSourceItem::AsTrack;
        const auto args = Args();
        EXPECT_EQ(ArgAfter(args, "-subcp"), "CP1251 -o /etc/passwd") << ext;
        EXPECT_EQ(std::count(args.begin(), args.end(), std::string("-o")), 1) << ext;
    }
}

TEST_F(CommandBuilderTest, OutputNamesNeverOverwrite) {
    Mp4Profile();
    ASSERT_TRUE(platform::MakeFolder(out_));
    EXPECT_EQ(engine_->OutputFileName("/v/clip.avi"), out_ + "clip.mp4");
    // The files are put in place one by one, and the name moves on each time. OutputFileName
    // itself creates nothing here, so without them the plain name would be returned again.
    std::ofstream(out_ + "clip.mp4") << "x";
    EXPECT_EQ(engine_->OutputFileName("/v/clip.avi"), out_ + "clip_1.mp4");
    std::ofstream(out_ + "clip_1.mp4") << "x";
    EXPECT_EQ(engine_->OutputFileName("/v/clip.avi"), out_ + "clip_2.mp4");
    // Dots in folder names are not an extension; the base name is then the whole name.
    EXPECT_EQ(engine_->OutputFileName("/v/a.b/other"), out_ + "other.mp4");

    // "original" keeps the source's own extension; only the exact short name does.
    UseProfile("original", ".avi");
    EXPECT_EQ(engine_->OutputFileName("/v/movie.MOV"), out_ + "movie.MOV");
    // Neither the source nor the profile rule supplies an extension here, and the dot in "a.b"
    // belongs to a folder, so the name stays bare.
    EXPECT_EQ(engine_->OutputFileName("/v/a.b/movie"), out_ + "movie");
    UseProfile("original_x", ".avi");
    EXPECT_EQ(engine_->OutputFileName("/v/movie.MOV"), out_ + "movie.avi");

    // Image profiles number their parts in the work folder.
    engine_->BatchForTests().workFolder = tmp_ + "work/";
    ASSERT_TRUE(platform::MakeFolder(tmp_ + "work"));
    UseProfile("vcdimg", ".mpg");
    EXPECT_EQ(engine_->OutputFileName("/v/clip.avi"), tmp_ + "work/001.mpg");
    std::ofstream(tmp_ + "work/001.mpg") << "x";
    EXPECT_EQ(engine_->OutputFileName("/v/clip.avi"), tmp_ + "work/002.mpg");
    UseProfile("dvdimg", ".vob");
    // The work folder already holds 001.mpg, yet the number starts again at 001: the whole name
    // with its extension is looked up, and there is no 001.vob.
    EXPECT_EQ(engine_->OutputFileName("/v/clip.avi"), tmp_ + "work/001.vob");
}

TEST_F(CommandBuilderTest, HostileFileNamesReachTheToolUnchanged) {
    CProfile& p = Mp4Profile();
    CopyField(p.command1, "-of lavf");
    // Names that test the quoting from every side: quotes, backslashes before a quote and at the
    // end, shell characters, blanks at both ends, a line break, a name that looks like an option,
    // and UTF-8. Each must come back from SplitCommandLine byte for byte.
    const char* names[] = {
        "a\" -o \"/x.mp4",
        "quote\"in\"the middle.avi",
        "back\\slash\\\\\\\".avi",
        "trailing backslash\\",
        "$(touch pwned) `id` ;|&.avi",
        "  leading and trailing blanks  .avi",
        "tab\tand\nnewline.avi",
        "-o.avi",
        "\xc3\xa9t\xc3\xa9 \xe6\x98\xa0\xe7\x94\xbb.avi",
        "\"\".avi",
    };
    ASSERT_TRUE(platform::MakeFolder(out_));
    for (const char* name : names) {
        engine_->Items().RemoveAllItems();
        view_.rows.clear();
        // The folder name has quotes and a blank as well, so the path is difficult before the file
        // name even begins.
        const std::string source = std::string("/v/dir \"x\"/") + name;
        CSourceItem& item = AddItem(source);
        std::string subName = name;
        // The first name contains a slash. As part of a subtitle file's name it would point into a
        // folder that does not exist, so it is replaced here; the source path keeps it.
        for (char& ch : subName)
            if (ch == '/')
                ch = '_';
        item.subtitleFile = tmp_ + subName + ".srt";
        std::ofstream(item.subtitleFile) << "x";
        auto args = Args();
        ASSERT_GE(args.size(), 6u) << name;
        EXPECT_EQ(args[0], "-sfm");
        EXPECT_EQ(args[2], source) << name;
        EXPECT_EQ(args[3], "-of");
        EXPECT_EQ(args[4], "lavf");
        EXPECT_EQ(ArgAfter(args, "-sub"), item.subtitleFile) << name;
        // The output option must still be second to last and its path last. A name that broke out
        // of its quotes would add arguments or shift these two.
        EXPECT_EQ(args[args.size() - 2], "-o") << name;
        EXPECT_EQ(args.back(), out_ + BaseName(source) + ".mp4") << name;
    }
}

TEST_F(CommandBuilderTest, DecodeScriptReplacesTheSourceByEngineSetting) {
    CProfile& p = Mp4Profile();
    CopyField(p.command1, "T");
    CSourceItem& item = AddItem("/v/a.wmv");
    // Engine 0 follows the item's own flag, 1 never uses a script, and 2 does so even when the
    // flag is off.
    struct Case {
        int engine, useDirectShow;
        bool script;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 1, false}, {1, 0, false}, {2, 0, true}};
    for (const Case& c : cases) {
        Settings().DecodeEngine = c.engine;
        item.useDirectShow = c.useDirectShow;
        // Removes the script of the case before, or the check that none was written would find the
        // old one.
        std::remove((SystemFolder() + "/temp_0000_vconv.aok").c_str());
        auto args = Args();
        if (c.script) {
            EXPECT_EQ(args[2], engine_->ScriptPath()) << c.engine << c.useDirectShow;
            // 26 characters reach exactly to the end of the source path inside the quotes: 16 for
            // the function name, 2 for the bracket and quote, 8 for the path. What the script says
            // after that is left open.
            EXPECT_EQ(ReadWholeFile(engine_->ScriptPath()).substr(0, 26),
                      "DirectShowSource(\"/v/a.wmv");
        } else {
            EXPECT_EQ(args[2], "/v/a.wmv") << c.engine << c.useDirectShow;
            EXPECT_FALSE(Exists(SystemFolder() + "/temp_0000_vconv.aok"));
        }
    }
}

TEST_F(CommandBuilderTest, UnwritableScriptRefusesTheBuild) {
    CProfile& p = Mp4Profile();
    CopyField(p.command1, "T");
    CSourceItem& item = AddItem("/v/a.wmv");
    item.useDirectShow = 1;
    // A folder in the script's place cannot be replaced by a file.
    ASSERT_TRUE(platform::MakeFolder(SystemFolder() + "/temp_0000_vconv.aok"));
    // An empty string is the sign that no command could be built, and the user is told why in
    // exactly one message.
    EXPECT_EQ(engine_->BuildConvertCommand(0), "");
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], "Failed to write decoder setting file.");
}

}  // namespace

// Profiles for devices and web players ask venc for square pixels; the generic modern
// formats keep the source's pixel aspect (docs/picture-shape.md).
TEST_F(CommandBuilderTest, DeviceProfilesAskForSquarePixels) {
    const struct {
        const char* shortName;
        bool square;
    } cases[] = {{"generic-mp4", false},     {"generic-hevc-mkv", false},  {"disc-dvd", false},
                 {"original", false},        {"generic-phone-h264", true}, {"apple-ipod", true},
                 {"generic-webupload", true}};
    // The items are not removed between the cases, so each one adds a row and the row number
    // counts along with them.
    int row = 0;
    for (const auto& c : cases) {
        CProfile& p = UseProfile(c.shortName, ".mp4");
        CopyField(p.command1, kTemplate);
        p.video_size.Set(0, "Original");
        AddItem(std::string("/v/") + c.shortName + ".avi");
        auto args = Args(row++);
        EXPECT_EQ(std::find(args.begin(), args.end(), "-squarepixels") != args.end(), c.square)
            << c.shortName;
    }
}

// A DVD image's titles share the batch's one aspect when the user chose none; a chosen one
// holds, and other profiles never take the batch's.
TEST_F(CommandBuilderTest, DvdImageTitlesTakeTheDiscAspect) {
    AddItem("/v/a.avi");
    // Normally a value of the running batch, set by hand here. It differs from the 4:3 chosen in
    // the second case, so the test shows which of the two wins.
    engine_->BatchForTests().discAspect = "16/9";
    const struct {
        const char* profile;
        const char* aspect;
        const char* expected;
    } cases[] = {
        {"dvdimg", "Auto", "vcodec=mpeg2video:aspect=16/9"},
        {"dvdimg", "4:3(Standard)", "vcodec=mpeg2video:aspect=4/3"},
        {"mp4", "Auto", "vcodec=mpeg2video"},
    };
    for (const auto& c : cases) {
        CProfile& p =
            std::string(c.profile) == "dvdimg" ? UseProfile("disc-dvdimg", ".vob") : Mp4Profile();
        CopyField(p.command1, "vcodec=mpeg2video:aspect=__video_aspect__");
        // Both templates get the same text, because for disc profiles the TV type decides which of
        // them is used.
        CopyField(p.command2, "vcodec=mpeg2video:aspect=__video_aspect__");
        p.video_aspect.Set(0, c.aspect);
        // For mp4 with "Auto" the option has to vanish together with its colon, although the batch
        // does hold an aspect.
        EXPECT_EQ(Args()[3], c.expected) << c.profile << " " << c.aspect;
    }
}
