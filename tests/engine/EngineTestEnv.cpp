/*
 * Builds and clears away the surroundings of an engine test: a temporary folder, environment
 * variables, global settings and an engine tied to the fake view. SetUp leaves the engine
 * unopened, so a test first chooses a profile, in memory or from the shipped database, and opens
 * the engine before running tools. Settings, program values and texts are global to the process,
 * which is why TearDown resets them for the next test.
 */
#include "EngineTestEnv.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "TestFiles.h"
#include "app/LangTable.h"
#include "app/Utilities.h"
#include "platform/Folders.h"
#include "profiles/ProfileDatabase.h"

void EngineTest::SetUp() {
    char pattern[] = "/tmp/vc-engine-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmp_ = std::string(pattern) + "/";
    const std::string runtime = tmp_ + "runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    setenv("VC_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("FAKE_VENC_LOG", (tmp_ + "venc-runs.log").c_str(), 1);
    program_ = tmp_ + "program/";
    ASSERT_EQ(mkdir(program_.c_str(), 0755), 0);
    ASSERT_EQ(symlink(VC_TEST_FAKE_VENC, (program_ + "venc").c_str()), 0);
    platform::SetProgramFolderOverride(program_);
    // The folder is just named here, not created.
    out_ = tmp_ + "out/";

    CProgramValues& pv = ProgramValues();
    pv.productName = pv.windowTitle = "Engine Test";
    // The process id keeps test processes that run at the same time from sharing one memory block.
    pv.sharedMemoryName = "Engine_Test_" + std::to_string(getpid());
    pv.joinMode = false;
    pv.targetBytes = 0;
    CAppSettings& s = Settings();
    s = CAppSettings();
    s.OutputFolder = out_;
    // The argument string's fixed layout is tested without the copy option; the tests of
    // copying turn it on.
    s.CopyWhenFits = 0;
    engine_ = std::make_unique<CConverterEngine>(view_);
}

void EngineTest::TearDown() {
    // The engine goes first, while the folders and settings it was made with still exist.
    engine_.reset();
    platform::SetProgramFolderOverride("");
    ProgramValues().joinMode = false;
    ProgramValues().targetBytes = 0;
    Settings() = CAppSettings();
    Lang() = CLangTable();
    // tmp_ is empty if SetUp failed to make the folder; then there is nothing to remove.
    if (!tmp_.empty())
        platform::RemoveTree(tmp_);
}

void EngineTest::UseShippedProgram(const std::string& shortName) {
    platform::SetProgramFolderOverride(VC_TEST_PROGRAM_DIR);
    ASSERT_TRUE(Exists(std::string(VC_TEST_PROGRAM_DIR) + "venc"));
    std::string error;
    CAppSettings& s = Settings();
    ASSERT_TRUE(
        LoadProfileDatabase(VC_TEST_PROGRAM_DIR, TempFolder(), s.profiles, s.sectionNames, &error))
        << error;
    s.profileCount = s.profiles.Count();
    // Choices run parallel to the profiles by index, so there must be one for each of them.
    s.choices.assign(static_cast<size_t>(s.profileCount), CProfileChoice());
    s.OutputFolder = out_;
    Lang().Load(std::string(VC_TEST_PROGRAM_DIR) + "Languages/English.ini");
    UseShortName(shortName);
    OpenEngine();
}

void EngineTest::UseShortName(const std::string& shortName) {
    // An unknown name leaves OutputFormat as it was, and the check after the loop reports it. If
    // two profiles shared a name, the last would win.
    for (int i = 0; i < Settings().profiles.Count(); ++i)
        if (Settings().profiles.At(i)->ShortName() == shortName)
            Settings().OutputFormat = i;
    ASSERT_EQ(Settings().CurrentProfile()->ShortName(), shortName);
}

// Replaces the whole profile list, so a reference from an earlier call is no longer valid.
CProfile& EngineTest::UseProfile(const std::string& shortName, const std::string& ext) {
    CAppSettings& s = Settings();
    s.profiles.profiles.assign(1, CProfile());
    CProfile& p = s.profiles.profiles[0];
    CopyField(p.sectionName, ("Test " + shortName).c_str());
    CopyField(p.profile_shortname, shortName.c_str());
    CopyField(p.file_extname, ext.c_str());
    s.choices.assign(1, CProfileChoice());
    s.OutputFormat = 0;
    s.profileCount = 1;
    return p;
}

CSourceItem& EngineTest::AddItem(const std::string& path, uint32_t duration, int width,
                                 int height) {
    CSourceItem item;
    item.path = path;
    item.duration = duration;
    // Needs the duration set above; the item then covers its full length.
    item.trimEnd = item.DurationMs();
    item.width = width;
    item.height = height;
    item.frameRate = 25;
    engine_->Items().AddItem(item);
    // Item and row are added together to keep their indexes equal. The returned reference is to
    // the engine's own item, so a test can change it afterwards.
    view_.AppendRow(path, "", "", "", "--");
    return *engine_->Items().ItemAt(engine_->Items().ItemCount() - 1);
}

std::string EngineTest::WriteFixture(const std::string& name, const std::string& facts, bool pad) {
    std::string path = tmp_ + name;
    std::ofstream out(path, std::ios::binary);
    out << facts << "\n";
    // The filler is 1100 characters on a line starting with "#", which takes even a short fixture
    // past 1024 bytes.
    if (pad)
        out << "#" << std::string(1100, 'x') << "\n";
    return path;
}

void EngineTest::OpenEngine() {
    ASSERT_TRUE(engine_->Open(getpid()));
}

std::vector<std::string> EngineTest::ToolRuns() const {
    std::vector<std::string> runs;
    // If no tool has run yet there is no log, and the list comes back empty.
    std::ifstream in(tmp_ + "venc-runs.log");
    std::string line;
    while (std::getline(in, line))
        runs.push_back(line);
    return runs;
}
