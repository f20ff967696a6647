// A source that already is what the chosen MP4 profile makes is copied by the real encoder,
// and its row says so; with the setting off the same source is encoded.
#include <algorithm>

#include "EngineTestEnv.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "app/LangTable.h"
#include "app/Utilities.h"

namespace {

class CopiedRow : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UseShippedProgram("generic-mp4");
        // H.264 main and AAC-LC at rates far below the profile's steps, 25 fps, 44.1 kHz;
        // testsrc2 made larger and scaled down, as at 320x240 its shapes comb like fields
        source_ = tmp_ + "Ferien am Meer ä.mkv";
        const Clip clip = ScaledDownClip(
            "libx264", {"-profile:v", "main", "-b:v", "300k", "-pix_fmt", "yuv420p"});
        std::string why;
        ASSERT_TRUE(MakeClip(clip, source_, &why)) << why;
    }
    std::string VideoHash(const std::string& file) {
        std::string out = RunProgram("/usr/bin/ffmpeg",
                                     {"-nostdin", "-v", "error", "-i", file, "-map", "0:v", "-c",
                                      "copy", "-f", "hash", "-"},
                                     {tmp_ + "hash.log"})
                              .output;
        return out.substr(0, out.find('\n'));
    }
    bool Logged(const std::string& line) const {
        return std::find(view_.log.begin(), view_.log.end(), line) != view_.log.end();
    }
    std::string source_;
};

TEST_F(CopiedRow, FittingSourceIsCopiedAndTheRowSaysSo) {
    Settings().CopyWhenFits = CAppSettings().CopyWhenFits;  // the default: on
    engine_->AddFiles({source_});
    ASSERT_EQ(engine_->Items().ItemCount(), 1);
    engine_->OnConvert();
    EXPECT_EQ(view_.rows[0].text[4], Tr("MainDialog", "Status Copied"));
    EXPECT_NE(view_.rows[0].text[4], Tr("MainDialog", "Status OK"));
    // CFakeView::RowFinished writes the row, the result number and, for a copied row, the word at
    // the end.
    EXPECT_TRUE(Logged("finished 0 0 copied"));
    const std::string out = out_ + "Ferien am Meer ä.mp4";
    ASSERT_TRUE(Exists(out));
    EXPECT_EQ(VideoHash(out), VideoHash(source_));
}

TEST_F(CopiedRow, WithTheSettingOffTheSourceIsEncoded) {
    Settings().CopyWhenFits = 0;
    engine_->AddFiles({source_});
    ASSERT_EQ(engine_->Items().ItemCount(), 1);
    engine_->OnConvert();
    EXPECT_EQ(view_.rows[0].text[4], Tr("MainDialog", "Status OK"));
    // The missing " copied" is the point of this check, since Logged accepts no longer line.
    EXPECT_TRUE(Logged("finished 0 0"));
    const std::string out = out_ + "Ferien am Meer ä.mp4";
    ASSERT_TRUE(Exists(out));
    EXPECT_NE(VideoHash(out), VideoHash(source_));
}

}  // namespace
