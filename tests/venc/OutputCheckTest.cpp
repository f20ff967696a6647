// The last look at a finished output: how far short of the asked span it may end, and what a
// file made is found to be missing (a stream, a start or an end that does not decode). The
// files are made by the ffmpeg command; the look itself is venc's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../platform/TempDir.h"
#include "OutputCheck.h"
#include "TestClips.h"

namespace {

TEST(OutputCheck, HowFarShortAnOutputMayEnd) {
    EXPECT_DOUBLE_EQ(venc::EndTolerance(25, 0), 0.5);  // two frames are less than half a second
    EXPECT_DOUBLE_EQ(venc::EndTolerance(2, 0), 1.0);   // two frames of a slide show
    EXPECT_DOUBLE_EQ(venc::EndTolerance(0, 0), 0.5);   // no rate known
    EXPECT_DOUBLE_EQ(venc::EndTolerance(25, 2), 2.5);  // a copy: one group of pictures more
    struct {
        double reached, asked, tolerance;
        bool shortEnd;
    } cases[] = {
        {13.04, 30, 0.5, true}, {29.6, 30, 0.5, false}, {29.4, 30, 0.5, true},
        {31, 30, 0.5, false},   {0, 30, 0.5, true},     {5, 0, 0.5, false},  // asked not known
        {28.5, 30, 2.5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(venc::EndedShort(c.reached, c.asked, c.tolerance), c.shortEnd)
            << c.reached << " of " << c.asked;
    EXPECT_EQ(venc::ShortEndDetail(13.04, 30), "13.040 30.000");
}

TEST(OutputCheck, FindsAMissingStreamAndAnEndThatDoesNotDecode) {
    TempDir dir;
    // four seconds of picture and sound in MP4, the index first
    Clip clip = CodedClip(4, "libx264", "aac", "160x120");
    clip.extra = {"-g", "25", "-movflags", "+faststart"};
    Clip picture;  // three seconds of MPEG-1 picture alone
    picture.seconds = 3;
    picture.size = "160x120";
    picture.tone = 0;
    picture.vcodec = "mpeg1video";
    Clip tone;  // three seconds of sound alone
    tone.seconds = 3;
    tone.picture = "";
    const std::string whole = dir / "whole ü.mp4";
    const std::string silent = dir / "silent.mpg";
    const std::string sound = dir / "sound.mp3";
    const std::string cut = dir / "cut.mp4";
    ASSERT_TRUE(MakeClip(clip, whole));
    ASSERT_TRUE(MakeClip(picture, silent));
    ASSERT_TRUE(MakeClip(tone, sound));
    // The index still promises four seconds; the data stops after about half of them.
    ASSERT_TRUE(MakeClip(clip, cut));
    struct stat st = {};
    ASSERT_EQ(stat(cut.c_str(), &st), 0);
    ASSERT_EQ(truncate(cut.c_str(), st.st_size / 2), 0);

    struct {
        const std::string& file;
        bool video, audio;
        const char* missing;
    } cases[] = {
        {whole, true, true, ""},  {silent, true, false, ""},    {silent, true, true, "audio"},
        {sound, false, true, ""}, {sound, true, true, "video"}, {cut, true, true, "end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + (c.video ? " video" : "") + (c.audio ? " audio" : ""));
        double duration = 0;
        EXPECT_EQ(venc::MissingInOutput(c.file, c.video, c.audio, {}, &duration), c.missing);
        EXPECT_GT(duration, 2.5);
    }
    // A look asked to stop reports nothing.
    double duration = 0;
    EXPECT_EQ(venc::MissingInOutput(
                  cut, true, true, [] { return true; }, &duration),
              "");
}

}  // namespace
