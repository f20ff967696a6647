// The moves of a batch on a file system without hard links (a FAT or exFAT USB stick), and on
// one without an exclusive rename as well: this program is linked with nolink_shim.c, whose
// link() and linkat() always fail with EPERM and whose renameat2() fails with EINVAL while
// VC_SHIM_NO_RENAME2=1. The file must arrive, nothing may be replaced, nothing lost.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>

#include "EngineTestEnv.h"
#include "app/Utilities.h"
#include "engine/OutputNames.h"
#include "platform/Folders.h"

extern "C" int vc_shim_refused;

using namespace output_names;

namespace {

class NoHardLinkTest : public EngineTest {
protected:
    void TearDown() override {
        unsetenv("VC_SHIM_NO_RENAME2");
        EngineTest::TearDown();
    }
    void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TEST_F(NoHardLinkTest, TheShimRefusesHardLinks) {
    Write(tmp_ + "a", "x");
    const int before = vc_shim_refused;
    EXPECT_NE(link((tmp_ + "a").c_str(), (tmp_ + "b").c_str()), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(vc_shim_refused, before + 1);
    EXPECT_FALSE(Exists(tmp_ + "b"));
}

TEST_F(NoHardLinkTest, MovesArriveAndNeverReplace) {
    for (const bool exclusiveRename : {true, false}) {
        const std::string what = exclusiveRename ? "exclusive rename" : "neither";
        if (exclusiveRename)
            unsetenv("VC_SHIM_NO_RENAME2");
        else
            setenv("VC_SHIM_NO_RENAME2", "1", 1);
        const std::string dir = tmp_ + (exclusiveRename ? "one/" : "two/");
        ASSERT_TRUE(platform::MakeFolder(dir));
        Write(dir + "part", "converted");
        Write(dir + "clip.mpg", "earlier");
        ASSERT_EQ(symlink((dir + "nowhere").c_str(), (dir + "clip_1.mpg").c_str()), 0);

        const int before = vc_shim_refused;
        EXPECT_EQ(MoveNoReplace(dir + "part", dir + "clip.mpg"), MoveResult::Taken) << what;
        EXPECT_EQ(MoveNoReplace(dir + "part", dir + "clip_1.mpg"), MoveResult::Taken) << what;
        EXPECT_EQ(MoveToFreeName(dir + "part", dir, "clip", ".mpg"), dir + "clip_2.mpg") << what;
        if (!exclusiveRename) {
            EXPECT_GT(vc_shim_refused, before) << what;  // the fallback ran
        }

        EXPECT_EQ(ReadWholeFile(dir + "clip_2.mpg"), "converted") << what;
        EXPECT_EQ(ReadWholeFile(dir + "clip.mpg"), "earlier") << what;
        EXPECT_FALSE(Exists(dir + "nowhere")) << what;
        EXPECT_EQ(ListFolder(dir),
                  (std::vector<std::string>{"clip.mpg", "clip_1.mpg", "clip_2.mpg"}))
            << what;
    }
}

TEST_F(NoHardLinkTest, AKeptWorkFolderNeverReplacesAnEmptyFolder) {
    setenv("VC_SHIM_NO_RENAME2", "1", 1);
    ASSERT_EQ(mkdir((tmp_ + "Disc_converted").c_str(), 0755), 0);
    const std::string work = MakeWorkFolder(tmp_);
    ASSERT_FALSE(work.empty());
    Write(work + "001.mpg", "part");
    EXPECT_EQ(RenameFolderToFreeName(work, tmp_, "Disc_converted"), tmp_ + "Disc_converted_1");
    EXPECT_EQ(ReadWholeFile(tmp_ + "Disc_converted_1/001.mpg"), "part");
    EXPECT_TRUE(platform::IsFolder(tmp_ + "Disc_converted"));
}

// The batch's own moves: a converted file out of the work folder, and the single part of a
// join, on a file system with neither hard links nor an exclusive rename.
TEST_F(NoHardLinkTest, ABatchDeliversItsFiles) {
    setenv("VC_SHIM_NO_RENAME2", "1", 1);
    CProfile& p = UseProfile("mp4", ".mp4");
    CopyField(p.command1, "-of lavf");
    OpenEngine();
    const std::string source = WriteFixture("clip.avi", "width=320\nheight=240\nduration=20");
    AddItem(source, 20, 320, 240);
    ASSERT_TRUE(platform::MakeFolder(out_));
    Write(out_ + "clip.mp4", "earlier");
    engine_->OnConvert();
    EXPECT_EQ(view_.rows[0].text[4], Tr("MainDialog", "Status OK"));
    EXPECT_EQ(engine_->Batch().lastOutputPath, out_ + "clip_1.mp4");
    EXPECT_EQ(ReadWholeFile(out_ + "clip_1.mp4"), "converted " + source + " ss=-1 endpos=-1\n");
    EXPECT_EQ(ReadWholeFile(out_ + "clip.mp4"), "earlier");

    ProgramValues().joinMode = true;
    view_.rows[0].checked = true;
    engine_->OnConvert();
    EXPECT_EQ(ReadWholeFile(out_ + "clip_2.mp4"), "converted " + source + " ss=-1 endpos=-1\n");
    EXPECT_EQ(ListFolder(out_), (std::vector<std::string>{"clip.mp4", "clip_1.mp4", "clip_2.mp4"}));
    EXPECT_EQ(view_.messages.back(), Tr("MainDialog", "Mission accomplished") + "      ");
}

}  // namespace
