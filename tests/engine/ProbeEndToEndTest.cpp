// Adding files with the real encoder: sources larger than MPEG-1 can hold and odd sizes keep
// their own size in the row, under a comma-decimal locale where the system offers one.
#include <unistd.h>
#include <fstream>

#include "CommaLocale.h"
#include "EngineTestEnv.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "app/LangTable.h"
#include "app/Utilities.h"
#include "platform/Folders.h"

namespace {

class ProbeEndToEnd : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UseShippedProgram("generic-mpeg1");
    }
    // A one-second clip of that size at 5 frames a second (few frames: large pictures are
    // slow to make), with sound.
    std::string MakeClip(const std::string& name, const std::string& size) {
        const std::string path = tmp_ + name;
        Clip clip;
        clip.seconds = 1;
        clip.size = size;
        clip.rate = "5";
        clip.vcodec = "mpeg4";
        clip.acodec = "mp2";
        clip.extra = {"-q:v", "20"};
        clip.shortest = true;
        std::string why;
        EXPECT_TRUE(::MakeClip(clip, path, &why)) << why;
        return path;
    }
    std::string ProbeSize(const std::string& file) {
        return RunProgram("/usr/bin/ffprobe",
                          {"-v", "error", "-select_streams", "v:0", "-show_entries",
                           "stream=width,height", "-of", "csv=p=0:s=x", file},
                          {tmp_ + "ffprobe.log"})
            .output;
    }
};

TEST_F(ProbeEndToEnd, SourcesOfAnySizeTheEncoderReadsAreAddedWithTheirOwnSize) {
    // The numbers of the test run must survive the user's locale too.
    testlocale::ScopedCommaDecimal german;
    struct Case {
        const char* size;
        int width, height;
    } cases[] = {
        {"4096x2160", 4096, 2160},  // DCI 4K: wider than MPEG-1's 4095
        {"4112x64", 4112, 64},      // only one side too large
        {"175x97", 175, 97},        // odd sizes
    };
    std::vector<std::string> files;
    for (const Case& c : cases)
        files.push_back(MakeClip(std::string(c.size) + ".avi", c.size));
    engine_->AddFiles(files);

    EXPECT_TRUE(view_.messages.empty()) << view_.messages.front() << "\n"
                                        << ReadWholeFile(engine_->ToolLogPath());
    ASSERT_EQ(engine_->Items().ItemCount(), 3);
    for (size_t i = 0; i < files.size(); ++i) {
        const CSourceItem& item = *engine_->Items().ItemAt(static_cast<int>(i));
        EXPECT_EQ(item.width, cases[i].width) << cases[i].size;
        EXPECT_EQ(item.height, cases[i].height) << cases[i].size;
        EXPECT_EQ(item.duration, 1u) << cases[i].size;
        EXPECT_NEAR(item.frameRate, 5.0, 0.01) << cases[i].size;
        EXPECT_EQ(view_.rows[i].text[1],
                  std::to_string(cases[i].width) + " X " + std::to_string(cases[i].height));
    }
    // Nothing of the test runs stays behind: no test output, no encoder work file.
    for (const std::string& name : ListFolder(TempFolder()))
        EXPECT_TRUE(name.find("test") == std::string::npos &&
                    name.find(".part") == std::string::npos)
            << name;

    // The 4K source converts too, at a size the output format holds.
    view_.rows[1].checked = view_.rows[2].checked = false;
    Choice().video_size = 5;  // 640x480
    engine_->OnConvert();
    EXPECT_EQ(view_.rows[0].text[4], Tr("MainDialog", "Status OK"))
        << ReadWholeFile(engine_->ToolLogPath());
    EXPECT_EQ(ProbeSize(out_ + "4096x2160.mpg"), "640x480\n");
}

}  // namespace
