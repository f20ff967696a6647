// The probe and the command builder in the conditions users live in: a comma-decimal locale,
// a damaged decode-engine setting, sources that vanished or cannot be read, a stop while
// files are still being added, and a second copy of the program probing at the same time.
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include "CommaLocale.h"
#include "EngineTestEnv.h"
#include "app/AppSettings.h"
#include "app/Utilities.h"
#include "engine/EngineText.h"
#include "platform/CommandLine.h"
#include "platform/Folders.h"

namespace {

const char kGood[] =
    "width=640\nheight=480\nduration=100\nvcodec=mpeg4\nacodec=mp3\nvbitrate=900\n"
    "abitrate=128\nsrate=44100\nchannels=2\nfps=25\ntracks=1";

class ProbeConditionsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        profile_ = &UseProfile("mp4", ".mp4");
        OpenEngine();
    }
    CProfile* profile_ = nullptr;
    std::string ArgAfter(const std::vector<std::string>& args, const std::string& option) {
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == option)
                return args[i + 1];
        return "<none>";
    }
};

TEST_F(ProbeConditionsTest, NumbersForTheEncoderKeepTheCFormUnderACommaLocale) {
    SKIP_WITHOUT_COMMA_LOCALE();
    testlocale::ScopedCommaDecimal german;
    ASSERT_TRUE(german.Ok());
    // The locale really is in force: a plain printf writes a decimal comma here.
    ASSERT_EQ(engine_text::Format("%.1f", 1.5), "1,5");

    // The probe's test run: the frame rate as the encoder reads it.
    ASSERT_TRUE(engine_->LoadVideo(WriteFixture("a.avi", kGood)));
    const std::vector<std::string> runs = ToolRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find(" | -ofps | 23.976025 | "), std::string::npos) << runs[0];
    EXPECT_EQ(runs[0].find(','), std::string::npos) << runs[0];

    // The conversion's frame rate: list entries read and written in the C form.
    CProfile& p = *profile_;
    CopyField(p.command1, "-ofps__video_frame__");
    struct Case {
        const char* entry;
        double sourceRate;  // taken when the entry has no number
        const char* expected;
    } cases[] = {
        {"29.97", 25, "30000/1001"},  // read as 29 it would be "29,000000"
        {"23.976 fps", 25, "24000/1001"}, {"12.5", 25, "12.500000"},
        {"59.94", 25, "59.940000"},       {"Auto", 23.5, "23.500000"},  // the source's own rate
    };
    for (const Case& c : cases) {
        p.video_frame.Set(0, c.entry);
        engine_->Items().ItemAt(0)->frameRate = c.sourceRate;
        const auto args = platform::SplitCommandLine(engine_->BuildConvertCommand(0));
        EXPECT_EQ(ArgAfter(args, "-ofps"), c.expected) << c.entry;
    }
}

TEST_F(ProbeConditionsTest, DecodeEngineOutsideItsRangeIsClampedAndBothSidesAgree) {
    // Loading: the value is brought into 0..2.
    struct Load {
        const char* written;
        int loaded;
    } loads[] = {{"7", 2}, {"-3", 0}, {"2147483647", 2}, {"1", 1}, {"junk", 0}};
    for (const Load& l : loads) {
        const std::string file = tmp_ + "savedata.dll";
        std::ofstream(file) << "[main]\nDecodeEngine=" << l.written << "\n";
        CAppSettings loaded;
        LoadSettings(loaded, file);
        EXPECT_EQ(loaded.DecodeEngine, l.loaded) << l.written;
    }

    // A value that reached the settings some other way: the probe and the command builder
    // still take the same path (the decode script), so a source is never probed one way
    // and converted the other.
    const std::string scriptOnly =
        WriteFixture("only-script.wmv", std::string(kGood) + "\nbuiltin=fail");
    for (int value : {3, -1}) {
        Settings().DecodeEngine = value;
        engine_->Items().RemoveAllItems();
        view_.rows.clear();
        std::remove((tmp_ + "venc-runs.log").c_str());
        ASSERT_TRUE(engine_->LoadVideo(scriptOnly)) << value;
        const std::vector<std::string> runs = ToolRuns();
        ASSERT_EQ(runs.size(), 1u) << value;
        EXPECT_NE(runs[0].find(".aok | "), std::string::npos) << runs[0];
        CopyField(profile_->command1, "T");
        const auto args = platform::SplitCommandLine(engine_->BuildConvertCommand(0));
        ASSERT_GT(args.size(), 2u);
        EXPECT_EQ(args[2], engine_->ScriptPath()) << value;
    }
}

TEST_F(ProbeConditionsTest, MissingOrUnreadableSourcesSaySoWithoutStartingTheEncoder) {
    const std::string missing = tmp_ + "gone.avi";
    const std::string dangling = tmp_ + "dangling.avi";
    ASSERT_EQ(symlink((tmp_ + "nowhere.avi").c_str(), dangling.c_str()), 0);
    const std::string locked = WriteFixture("locked.avi", kGood);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // The superuser reads every file: there the locked file is simply added.
    const bool lockHolds = access(locked.c_str(), R_OK) != 0;

    struct Case {
        std::string path;
        const char* key;
    } cases[] = {
        {missing, "Source missing"},
        {dangling, "Source missing"},
        {tmp_ + "no-folder/x.avi", "Source missing"},
        {locked, lockHolds ? "Source unreadable" : nullptr},
    };
    for (const Case& c : cases) {
        view_.messages.clear();
        std::remove((tmp_ + "venc-runs.log").c_str());
        const bool added = engine_->LoadVideo(c.path);
        if (!c.key) {
            EXPECT_TRUE(added) << c.path;
            continue;
        }
        EXPECT_FALSE(added) << c.path;
        EXPECT_TRUE(ToolRuns().empty()) << c.path;
        ASSERT_EQ(view_.messages.size(), 1u) << c.path;
        EXPECT_EQ(view_.messages[0], "    " + Tr("MainDialog", "Load video failed") + c.path +
                                         "\n\n    " + Tr("MainDialog", c.key) + "\n");
    }
    chmod(locked.c_str(), 0600);
}

TEST_F(ProbeConditionsTest, StopWhileAddingEndsTheRunningTestAndTheLoop) {
    const std::string first = WriteFixture("1.avi", kGood);
    const std::string slow = WriteFixture("2.avi", "probe=wait");
    const std::string third = WriteFixture("3.avi", kGood);
    // Ctrl+C arrives while the second file's test run is waiting on the encoder.
    bool stop = false;
    view_.stopAdding = [&] { return stop; };
    view_.onPump = [&] {
        if (ToolRuns().size() == 2)
            stop = true;
    };
    Settings().DecodeEngine = 0;       // a failed built-in test would otherwise try the script
    Settings().ConversionsAtOnce = 1;  // one test after the other: the third is never started
    engine_->AddFiles({first, slow, third});

    ASSERT_EQ(engine_->Items().ItemCount(), 1);
    EXPECT_EQ(engine_->Items().ItemAt(0)->path, first);
    const std::vector<std::string> runs = ToolRuns();
    ASSERT_EQ(runs.size(), 2u);  // no script test for the stopped file, nothing for the third
    // A stopped file is not reported as unsupported.
    EXPECT_TRUE(view_.messages.empty()) << view_.messages.front();
    EXPECT_EQ(view_.log.back(), "panel 0");
    EXPECT_FALSE(Exists(CConverterEngine::TestOutputPath()));

    // The next group is added again as usual.
    stop = false;
    view_.onPump = nullptr;
    engine_->AddFiles({third});
    EXPECT_EQ(engine_->Items().ItemCount(), 2);
}

TEST_F(ProbeConditionsTest, TestOutputBelongsToThisProcessOnly) {
    // What another copy of the program (same user, same temporary folder) may hold at this
    // moment: its own test output, and the fixed name older versions used.
    const std::string other = TempFolder() + "test_" + std::to_string(getpid() + 1) + ".mpg";
    const std::string fixed = TempFolder() + "test.mpg";
    std::ofstream(other) << "another copy's test";
    std::ofstream(fixed) << "another copy's test";
    EXPECT_NE(CConverterEngine::TestOutputPath(), other);
    EXPECT_NE(CConverterEngine::TestOutputPath(), fixed);
    EXPECT_EQ(CConverterEngine::TestOutputPath().rfind(TempFolder(), 0), 0u);

    ASSERT_TRUE(engine_->LoadVideo(WriteFixture("a.avi", kGood)));
    const std::vector<std::string> runs = ToolRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find(" | -o | " + CConverterEngine::TestOutputPath()), std::string::npos);
    EXPECT_EQ(ReadWholeFile(other), "another copy's test");
    EXPECT_EQ(ReadWholeFile(fixed), "another copy's test");
    EXPECT_FALSE(Exists(CConverterEngine::TestOutputPath()));
}

}  // namespace
