// The option language: the strings the program passes parse to the right settings, and every
// unknown option or malformed value is refused with a message that names it.
#include <gtest/gtest.h>

#include "VencOptions.h"
#include "platform/CommandLine.h"

namespace {

// Feeds command lines to the option parser and checks the settings that come back, without opening
// any media. Each case goes through one helper that splits the line into arguments, quotes
// included, and hands them to the parser with an options record and an error string. The accepting
// tests compare fields of the filled record, either one long line at a time or through a table
// with a small check per row. The refusing test reads only the result and the message. Records are
// made fresh for each parse, so a setting found in one must come from its own line or from the
// defaults.
bool Parse(const std::string& line, VencOptions& o, std::string* error = nullptr) {
    std::string e;
    bool ok = ParseVencOptions(platform::SplitCommandLine(line), o, &e);
    // Copied after success as well as failure, so a string reused for several calls, as in
    // NewerEncodersAndFaststart, does not keep the message of an earlier one.
    if (error)
        *error = e;
    return ok;
}

TEST(VencOptions, ProbeStringOfTheProgram) {
    VencOptions o;
    std::string e;
    // ASSERT rather than EXPECT: after a refused line the field checks below would only add noise
    // to the parser's own message.
    ASSERT_TRUE(
        Parse(" -sfm Video_Converter -endpos 3 \"/media/my clip.mp4\" -oac mp3lame -ovc "
              "lavc -of mpeg -lameopts abr:br=192:mode=0 -lavcopts "
              "vcodec=mpeg1video:keyint=12 -mpegopts format=mpeg1 -ofps 23.976025 -o "
              "\"/run/vc/test.mpg\"",
              o, &e))
        << e;
    EXPECT_EQ(o.sharedBlock, "Video_Converter");
    // Must stop the test on a wrong count, because indexing an empty vector on the next line would
    // be undefined behaviour.
    ASSERT_EQ(o.inputs.size(), 1u);
    EXPECT_EQ(o.inputs[0], "/media/my clip.mp4");  // an input between options
    EXPECT_EQ(o.output, "/run/vc/test.mpg");
    // The value of -endpos is stored as a length, not as a position in the source.
    EXPECT_DOUBLE_EQ(o.lengthSeconds, 3);
    EXPECT_EQ(o.audioMode, VencAudioMode::Mp3Lame);
    EXPECT_EQ(o.videoMode, VencVideoMode::Lavc);
    EXPECT_EQ(o.container, VencContainer::Mpeg);
    // The bare word "abr" sets the rate control, while "mode=0" in the same list sets the separate
    // channelMode field.
    EXPECT_EQ(o.lame.mode, VencLameMode::Abr);
    EXPECT_EQ(o.lame.bitrate, 192);
    EXPECT_EQ(o.lame.channelMode, 0);
    EXPECT_EQ(o.lavc.vcodec, "mpeg1video");
    EXPECT_EQ(o.lavc.keyint, 12);
    EXPECT_EQ(o.mpegFormat, "mpeg1");
    // The tolerance is tight enough to tell the written decimal from the NTSC fraction: 24000/1001
    // is about 23.976023976, which is 1.024e-6 away and would fail. The parser therefore has to
    // keep the rate as given.
    EXPECT_NEAR(o.ofps.Value(), 23.976025, 1e-6);
}

TEST(VencOptions, ConversionTemplateWithTrimSubtitlesAndStreams) {
    VencOptions o;
    std::string e;
    ASSERT_TRUE(
        Parse(" -sfm B \"in.avi\" -ss 10 -endpos 60 -oac lavc -ovc lavc -of mpeg -mpegopts "
              "format=xvcd -lavcopts vcodec=mpeg1video:vbitrate=1150:aspect=4/3:acodec=mp2:"
              "abitrate=224 -vf scale=320:-3,expand=320:240,harddup -srate 44100 -af "
              "volume=-4 -ofps 30000/1001 -aid 1 -sid 0 -subcp CP1252 -font "
              "\"/f/arial.ttf\" -subpos 86 -subwidth 88 -subfont-text-scale 4 -sub "
              "\"/s/a b.srt\" -o \"out.mpg\"",
              o, &e))
        << e;
    EXPECT_DOUBLE_EQ(o.startSeconds, 10);
    // With -ss 10 this length covers the source from 10 s to 70 s.
    EXPECT_DOUBLE_EQ(o.lengthSeconds, 60);
    EXPECT_EQ(o.mpegFormat, "xvcd");
    EXPECT_EQ(o.lavc.vbitrate, 1150);
    // The ratio is kept as two whole numbers, so 4/3 is not rounded to a decimal.
    EXPECT_EQ(o.lavc.aspect.num, 4);
    EXPECT_EQ(o.lavc.aspect.den, 3);
    EXPECT_EQ(o.lavc.acodec, "mp2");
    EXPECT_EQ(o.lavc.abitrate, 224);
    EXPECT_EQ(o.vf.scaleWidth, 320);
    // The parser keeps -3 as it stands, since the source size is not known yet. It asks for a side
    // that follows the picture's shape: a 640x360 source at scale=320:-3 becomes 320x180.
    EXPECT_EQ(o.vf.scaleHeight, -3);
    EXPECT_EQ(o.vf.expandWidth, 320);
    EXPECT_EQ(o.vf.expandHeight, 240);
    EXPECT_TRUE(o.vf.harddup);
    EXPECT_EQ(o.sampleRate, 44100);
    // The minus sign belongs to the value after "volume=", so it must not be taken for the start
    // of an option.
    EXPECT_DOUBLE_EQ(o.volumeDb, -4);
    EXPECT_EQ(o.ofps.num, 30000);
    EXPECT_EQ(o.ofps.den, 1001);
    EXPECT_EQ(o.audioId, 1);
    // Stream numbers count from 0, so 0 is a real choice here and cannot stand for "no subtitles".
    EXPECT_EQ(o.subtitleId, 0);
    EXPECT_EQ(o.fontFile, "/f/arial.ttf");
    EXPECT_EQ(o.subtitleFile, "/s/a b.srt");
    EXPECT_EQ(o.subtitlePos, 86);
    EXPECT_EQ(o.subtitleWidth, 88);
    EXPECT_DOUBLE_EQ(o.subtitleTextScale, 4);
}

TEST(VencOptions, JoinListsEveryInputAfterTheOutput) {
    VencOptions o;
    ASSERT_TRUE(
        Parse(" -sfm B -oac copy -ovc copy -idx -noodml -ffourcc DX50 -o \"j.avi\" "
              "\"w/001.avi\" \"w/002.avi\" \"w/003.avi\"",
              o));
    // Comparing the whole vector checks count and order together, and order decides how the parts
    // are joined. It also shows that j.avi was taken as the value of -o and not as a fourth input.
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"w/001.avi", "w/002.avi", "w/003.avi"}));
    EXPECT_EQ(o.videoMode, VencVideoMode::Copy);
    EXPECT_EQ(o.audioMode, VencAudioMode::Copy);
    EXPECT_TRUE(o.aviIndex);
    EXPECT_TRUE(o.noOpenDml);
    EXPECT_EQ(o.fourcc, "DX50");
}

TEST(VencOptions, OtherEncoderFamiliesAndContainers) {
    struct Case {
        const char* line;
        // Each row brings its own predicate because the rows touch different fields of the record.
        std::function<bool(const VencOptions&)> check;
    } cases[] = {
        {"-ovc x264 -x264encopts crf=23:preset=veryfast:profile=main:level=3.1:keyint=250",
         [](const VencOptions& o) {
             // The level is compared as text, "3.1", whereas crf and keyint are numbers.
             return o.videoMode == VencVideoMode::X264 && o.x264.crf == 23 &&
                    o.x264.preset == "veryfast" && o.x264.level == "3.1" && o.x264.keyint == 250;
         }},
        {"-ovc xvid -xvidencopts bitrate=900:max_bframes=2",
         [](const VencOptions& o) { return o.xvid.bitrate == 900 && o.xvid.maxBFrames == 2; }},
        {"-of lavf -lavfopts format=wmv",
         [](const VencOptions& o) {
             return o.container == VencContainer::Lavf && o.lavfFormat == "wmv";
         }},
        {"-lameopts cbr:br=128:mode=3",
         [](const VencOptions& o) {
             return o.lame.mode == VencLameMode::Cbr && o.lame.channelMode == 3;
         }},
        {"-lameopts vbr=4", [](const VencOptions& o) { return o.lame.quality == 4; }},
        {"-lavcopts vcodec=mpeg2video:vrc_buf_size=1835:vrc_maxrate=9800:vqmin=2:trell:mbd=2",
         [](const VencOptions& o) {
             // "trell" is a flag and stands without a value; the refusal table below shows that
             // "trell=1" is an error.
             return o.lavc.rcBufSize == 1835 && o.lavc.rcMaxRate == 9800 && o.lavc.trell &&
                    o.lavc.mbd == 2 && o.lavc.vqmin == 2;
         }},
        // a rate above 16000 is bit/s
        {"-lavcopts vbitrate=1150000",
         [](const VencOptions& o) { return o.lavc.vbitrate == 1150; }},
        {"-mpegopts format=dvd:muxrate=10080:vbuf_size=224",
         [](const VencOptions& o) {
             return o.mpegFormat == "dvd" && o.muxRate == 10080 && o.vbufSize == 224;
         }},
        {"-vf scale=-3:480,expand=720:480",
         [](const VencOptions& o) {
             // Either side may be -3, but not both: "scale=-3:-3" is refused below because nothing
             // would fix the size.
             return o.vf.scaleWidth == -3 && o.vf.scaleHeight == 480 && o.vf.expandWidth == 720;
         }},
        // a source's own size, odd or tiny, as the engine passes it for "Original"; 0 for
        // the side of a source without a picture
        {"-vf scale=333:201",
         [](const VencOptions& o) { return o.vf.scaleWidth == 333 && o.vf.scaleHeight == 201; }},
        {"-vf scale=1:1,expand=1:1",
         [](const VencOptions& o) { return o.vf.scaleWidth == 1 && o.vf.expandHeight == 1; }},
        {"-vf scale=0:0",
         [](const VencOptions& o) { return o.vf.scaleWidth == 0 && o.vf.scaleHeight == 0; }},
        {"-ofps 25", [](const VencOptions& o) { return o.ofps.num == 25 && o.ofps.den == 1; }},
        {"-nosound -channels 1", [](const VencOptions& o) { return o.noSound && o.channels == 1; }},
        // after "--" a name that looks like an option is an input
        {"-- -odd.mp4",
         [](const VencOptions& o) { return o.inputs.size() == 1 && o.inputs[0] == "-odd.mp4"; }},
    };
    for (const Case& c : cases) {
        VencOptions o;
        std::string e;
        // The && runs the row's check only on a record that parsed. An empty message after the
        // colon means that the line was accepted but a field was wrong.
        EXPECT_TRUE(Parse(c.line, o, &e) && c.check(o)) << c.line << ": " << e;
    }
}

TEST(VencOptions, RefusesUnknownOptionsAndMalformedValues) {
    // Several rows sit one step past a limit whose last good value is accepted in
    // NewerEncodersAndFaststart: AV1 crf=64 against 63, and VP9 speed=9 against 8. Move both tests
    // together when a range changes.
    struct Case {
        const char* line;
        const char* mentioned;  // the message must name the culprit
    } cases[] = {
        {"in.avi -bogus 3 -o x", "-bogus"},
        {"-of xxxx", "xxxx"},
        {"-ovc divx", "-ovc"},
        {"-oac vorbis", "-oac"},
        {"-lavcopts vcodec=mpeg4:turbo", "turbo"},
        {"-lavcopts vbitrate=fast", "vbitrate"},
        {"-lavcopts keyint", "keyint"},  // a value-taking sub-option without value
        {"-lavcopts trell=1", "trell"},  // a flag with a value
        {"-lameopts abr:br=192:mode=5", "mode"},
        {"-mpegopts format=svcd2", "format"},
        {"-vf scale=640", "scale"},
        {"-vf crop=1:2", "crop"},
        {"-vf scale=-3:-3", "scale"},
        {"-vf scale=-1:240", "scale"},
        {"-vf expand=0:240", "expand"},
        {"-af volume=loud", "volume"},
        {"-af echo", "echo"},
        {"-ofps 0", "-ofps"},
        {"-ofps 30000/0", "-ofps"},
        {"-ss -5", "-ss"},
        {"-endpos 3s", "-endpos"},
        {"-threads 65", "-threads"},
        {"-threads -1", "-threads"},
        {"-aid -1", "-aid"},
        {"-srate 44.1k", "-srate"},
        {"-ffourcc DX5", "-ffourcc"},
        {"-subpos 120", "-subpos"},
        {"-x264encopts preset=warp", "preset"},
        {"-x265encopts profile=high", "profile"},  // an H.264 profile is no H.265 one
        {"-x265encopts level=7", "level"},
        {"-x265encopts crf=52", "crf"},
        {"-x265encopts vbv_maxrate=0", "vbv_maxrate"},
        {"-av1encopts crf=64", "crf"},
        {"-av1encopts preset=14", "preset"},
        {"-av1encopts speed=4", "speed"},  // VP9's word, not AV1's
        {"-vp9encopts speed=9", "speed"},
        {"-vp9encopts crf=2.5", "crf"},
        {"-lavfopts format=mp4:faststart=1", "faststart"},
        {"-ovc hevc", "-ovc"},
        {"in.avi -o", "-o"},  // value missing at the end
    };
    for (const Case& c : cases) {
        VencOptions o;
        std::string e;
        EXPECT_FALSE(Parse(c.line, o, &e)) << c.line;
        // The culprit may be an option, a sub-option or a value: "-threads 65" must name
        // "-threads", but "-of xxxx" must name "xxxx".
        EXPECT_NE(e.find(c.mentioned), std::string::npos) << c.line << " -> " << e;
        EXPECT_EQ(e.find('\n'), std::string::npos) << "one line: " << e;
    }
}

// The newer encoders' settings, in the style of the H.264 ones; x264 and x265 share names but
// each keeps its own record, so one template's H.264 settings never leak into the other.
TEST(VencOptions, NewerEncodersAndFaststart) {
    VencOptions o;
    std::string e;
    ASSERT_TRUE(
        Parse("in.mkv -ovc x265 -x265encopts crf=22.5:preset=slow:profile=main:level=5.1:"
              "keyint=250:vbv_maxrate=20000:vbv_bufsize=40000 -x264encopts crf=18 -oac opus "
              "-lavcopts abitrate=96 -of lavf -lavfopts format=mp4:faststart -o out.mp4",
              o, &e))
        << e;
    EXPECT_EQ(o.videoMode, VencVideoMode::X265);
    EXPECT_EQ(o.audioMode, VencAudioMode::Opus);
    // A fraction is allowed here, unlike for VP9, where "crf=2.5" is refused.
    EXPECT_DOUBLE_EQ(o.x265.crf, 22.5);
    EXPECT_EQ(o.x265.preset, "slow");
    EXPECT_EQ(o.x265.profile, "main");
    EXPECT_EQ(o.x265.level, "5.1");
    EXPECT_EQ(o.x265.keyint, 250);
    EXPECT_EQ(o.x265.vbvMaxrate, 20000);
    EXPECT_EQ(o.x265.vbvBufsize, 40000);
    EXPECT_DOUBLE_EQ(o.x264.crf, 18);
    // -1 marks a setting that was not given. The line sets vbv_maxrate=20000 only for x265, so any
    // other value here would mean that the two records are mixed up.
    EXPECT_EQ(o.x264.vbvMaxrate, -1);
    // The audio bitrate comes from -lavcopts even though -oac names opus.
    EXPECT_EQ(o.lavc.abitrate, 96);
    EXPECT_TRUE(o.faststart);
    EXPECT_EQ(o.lavfFormat, "mp4");

    VencOptions a;
    ASSERT_TRUE(Parse("in.mkv -ovc av1 -av1encopts crf=63:preset=0:keyint=240 -o a.webm", a, &e))
        << e;
    EXPECT_EQ(a.videoMode, VencVideoMode::Av1);
    EXPECT_EQ(a.av1.crf, 63);
    EXPECT_EQ(a.av1.preset, 0);
    EXPECT_EQ(a.av1.keyint, 240);
    // Checks the default: faststart stays off unless -lavfopts asks for it.
    EXPECT_FALSE(a.faststart);

    VencOptions v;
    ASSERT_TRUE(Parse("in.mkv -ovc vp9 -vp9encopts crf=0:speed=8:bitrate=25000 -o v.webm", v, &e))
        << e;
    EXPECT_EQ(v.videoMode, VencVideoMode::Vp9);
    // Zero is a valid quality at the low end of the range and must not be read as missing.
    EXPECT_EQ(v.vp9.crf, 0);
    EXPECT_EQ(v.vp9.speed, 8);
    // The number stays as written. The rule that turns a -lavcopts vbitrate above 16000 from bit/s
    // into kbit/s, 1150000 to 1150, does not apply to this option.
    EXPECT_EQ(v.vp9.bitrate, 25000);
}

}  // namespace
