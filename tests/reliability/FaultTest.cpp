// Faults during a batch, with the real encoder and the shipped profile database: the encoder
// killed, sources gone or damaged, an output folder that cannot be written or fills up, and
// what a crashed earlier run leaves behind. The batch must go on, report each row truthfully
// and leave nothing half-written under an output name.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>

#include "EngineTestEnv.h"
#include "ReliabilityEnv.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "app/LangTable.h"
#include "app/Utilities.h"
#include "engine/FailureReason.h"
#include "platform/Folders.h"
#include "platform/InstanceLock.h"
#include "platform/SharedMemory.h"
#include "profiles/ProfileDatabase.h"
#include "protocol/SharedBlock.h"

using reliability::ChildrenNamed;

namespace {

class Faults : public EngineTest {
protected:
    static std::string clips_;

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vc-faults-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        clips_ = std::string(pattern) + "/";
        ASSERT_TRUE(MakeClip(CodedClip(3, "mpeg4", "mp3"), clips_ + "a.avi"));
        ASSERT_TRUE(MakeClip(CodedClip(60, "mpeg4", "mp3", "640x480"), clips_ + "long.avi"));
    }
    static void TearDownTestSuite() { platform::RemoveTree(clips_); }

    void SetUp() override {
        EngineTest::SetUp();
        UseShippedProgram("generic-mpeg1");
    }
    void TearDown() override {
        // A folder with a file system mounted on it cannot be removed with the test folder.
        if (mounted_)
            umount2(out_.c_str(), MNT_DETACH);
        EngineTest::TearDown();
    }
    std::string Copy(const std::string& clip, const std::string& as) {
        return CopyFile(clips_ + clip, tmp_ + as);
    }
    std::string Status(int row) { return view_.rows.at(static_cast<size_t>(row)).text[4]; }
    std::string Main(const char* key) { return Tr("MainDialog", key); }
    bool mounted_ = false;
};
std::string Faults::clips_;

TEST_F(Faults, KilledEncoderFailsItsRowAndTheBatchGoesOn) {
    // One row after the other: the encoder killed is the first row's, and the second row runs
    // after it (rows side by side have a test of their own).
    Settings().ConversionsAtOnce = 1;
    engine_->AddFiles({Copy("long.avi", "long.avi"), Copy("a.avi", "a.avi")});
    ASSERT_EQ(engine_->Items().ItemCount(), 2);
    int killed = 0;
    view_.onPump = [&]() {
        // Once the first conversion reports progress, the encoder dies without a word.
        if (killed || view_.positions.empty())
            return;
        for (int pid : ChildrenNamed("venc")) {
            kill(pid, SIGKILL);
            ++killed;
        }
    };
    engine_->OnConvert();
    ASSERT_EQ(killed, 1);
    EXPECT_EQ(Status(0), Main("Status Fail"));
    EXPECT_EQ(Status(1), Main("Status OK"));
    EXPECT_NEAR(ProbeDuration(out_ + "a.mpg", tmp_ + "ffprobe.log"), 3.0, 0.5);
    // Nothing under the killed row's name, and no half-written work file left beside it.
    EXPECT_EQ(ListFolder(out_), std::vector<std::string>{"a.mpg"});
}

// Ended from outside by a signal it catches (a system monitor's End process: SIGTERM; an
// interrupt sent to it alone: SIGINT), the encoder fails its row with the signal in the
// reason; it is no stop of the user's, so the row is not left at its percentage and the
// batch goes on and ends counting a failure.
TEST_F(Faults, EncoderEndedFromOutsideFailsItsRowWithTheSignal) {
    Settings().ConversionsAtOnce = 1;  // the rows' reports in their order, the first one killed
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        platform::RemoveTree(out_);
        engine_->Items().RemoveAllItems();
        view_.rows.clear();
        view_.reports.clear();
        view_.summaries.clear();
        view_.positions.clear();
        engine_->AddFiles({Copy("long.avi", "long.avi"), Copy("a.avi", "a.avi")});
        ASSERT_EQ(engine_->Items().ItemCount(), 2);
        int sent = 0;
        view_.onPump = [&]() {
            if (sent || view_.positions.empty())
                return;
            for (int pid : ChildrenNamed("venc"))
                sent += kill(pid, sig) == 0;
        };
        engine_->OnConvert();
        view_.onPump = nullptr;
        ASSERT_EQ(sent, 1);
        EXPECT_EQ(Status(0), Main("Status Fail"));
        EXPECT_FALSE(view_.rows[0].checked);
        EXPECT_EQ(Status(1), Main("Status OK"));
        ASSERT_EQ(view_.reports.size(), 2u);
        const IConverterView::RowReport& first = view_.reports[0].second;
        EXPECT_EQ(first.result, IConverterView::RowResult::Failed);
        failure_reason::Diagnosis killed;
        killed.cause = failure_reason::Cause::Killed;
        killed.signal = sig;
        EXPECT_EQ(first.reason, failure_reason::ReasonText(killed));
        EXPECT_NE(first.reason.find("(signal " + std::to_string(sig) + ")"), std::string::npos)
            << first.reason;
        EXPECT_EQ(first.code, "killed");
        ASSERT_EQ(view_.summaries.size(), 1u);
        EXPECT_EQ(view_.summaries[0].converted, 1);
        EXPECT_EQ(view_.summaries[0].failed, 1);
        EXPECT_EQ(view_.summaries[0].stopped, 0);
        EXPECT_EQ(ListFolder(out_), std::vector<std::string>{"a.mpg"});
    }
}

// Side by side, SIGTERM from outside reaches one row's encoder: that row fails with the signal,
// the row beside it and the one after go on and convert.
TEST_F(Faults, EncoderEndedFromOutsideBesideAnotherRowFailsItsRowOnly) {
    Settings().ConversionsAtOnce = 2;
    engine_->AddFiles(
        {Copy("long.avi", "long.avi"), Copy("a.avi", "a.avi"), Copy("a.avi", "b.avi")});
    ASSERT_EQ(engine_->Items().ItemCount(), 3);
    int sent = 0, mostRunning = 0;
    view_.onPump = [&]() {
        mostRunning = std::max(mostRunning, engine_->RunningRows());
        if (sent || engine_->RunningRows() < 2)
            return;
        for (int pid : ChildrenNamed("venc")) {
            const std::string cmdline = ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
            if (cmdline.find("long.avi") != std::string::npos)
                sent += kill(pid, SIGTERM) == 0;
        }
    };
    engine_->OnConvert();
    view_.onPump = nullptr;
    ASSERT_EQ(sent, 1);
    EXPECT_EQ(mostRunning, 2);
    EXPECT_EQ(Status(0), Main("Status Fail"));
    EXPECT_EQ(Status(1), Main("Status OK"));
    EXPECT_EQ(Status(2), Main("Status OK"));
    ASSERT_EQ(view_.reports.size(), 3u);
    for (const auto& [row, report] : view_.reports) {
        if (row == 0) {
            EXPECT_EQ(report.result, IConverterView::RowResult::Failed);
            EXPECT_EQ(report.code, "killed");
            EXPECT_NE(report.reason.find("(signal " + std::to_string(SIGTERM) + ")"),
                      std::string::npos)
                << report.reason;
        } else {
            EXPECT_EQ(report.result, IConverterView::RowResult::Converted) << row;
        }
    }
    EXPECT_EQ(ListFolder(out_), (std::vector<std::string>{"a.mpg", "b.mpg"}));
    EXPECT_NEAR(ProbeDuration(out_ + "b.mpg", tmp_ + "ffprobe.log"), 3.0, 0.5);
}

// A source deleted after it was added is "no longer there", also when its name holds a line
// feed or the words of another reason: the encoder's cause decides, not its message's lines.
TEST_F(Faults, DeletedSourceIsMissingWhateverItsName) {
    const std::string names[] = {"gone.avi", "gone\nvenc: cannot open 'x': Invalid data.avi",
                                 "No space left on device\n.avi"};
    for (const std::string& name : names)
        engine_->AddFiles({Copy("a.avi", name)});
    ASSERT_EQ(engine_->Items().ItemCount(), 3);
    for (const std::string& name : names)
        ASSERT_EQ(unlink((tmp_ + name).c_str()), 0);
    engine_->OnConvert();
    ASSERT_EQ(view_.reports.size(), 3u);
    for (const auto& [row, report] : view_.reports) {
        SCOPED_TRACE(names[row]);
        EXPECT_EQ(Status(row), Main("Status Fail"));
        EXPECT_EQ(report.reason, Tr("BatchReport", "Source missing"));
        EXPECT_EQ(report.code, "missing-source");
    }
}

TEST_F(Faults, DamagedSourcesAreRefusedOrFailNeverCrash) {
    const std::string whole = ReadWholeFile(clips_ + "a.avi");
    ASSERT_GT(whole.size(), 20000u);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"half.avi", whole.substr(0, whole.size() / 2)},  // cut in the middle of the data
        {"head.avi", whole.substr(0, 4096)},              // the header and a few frames
        {"empty.avi", ""},
        {"noise.avi", std::string(200000, '\x47')},  // sync bytes of a transport stream
    };
    std::string smashed = whole;  // the header intact, the frames overwritten with noise
    for (size_t i = 8192; i < smashed.size(); i += 7)
        smashed[i] = static_cast<char>(i * 131);
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        std::ofstream(tmp_ + c.name, std::ios::binary) << c.bytes;
        paths.push_back(tmp_ + c.name);
    }
    std::ofstream(tmp_ + "smashed.avi", std::ios::binary) << smashed;
    paths.push_back(tmp_ + "smashed.avi");
    paths.push_back(Copy("a.avi", "good.avi"));

    engine_->AddFiles(paths);
    const int added = engine_->Items().ItemCount();
    // Every refusal is told; the good file is always in.
    EXPECT_EQ(static_cast<size_t>(added) + view_.messages.size(), paths.size());
    ASSERT_GE(added, 1);
    EXPECT_EQ(engine_->Items().ItemAt(added - 1)->path, tmp_ + "good.avi");
    engine_->OnConvert();
    for (int r = 0; r < added; ++r) {
        const std::string s = Status(r);
        EXPECT_TRUE(s == Main("Status OK") || s == Main("Status Fail")) << r << ": " << s;
    }
    EXPECT_EQ(Status(added - 1), Main("Status OK"));
    // The encoder never died of a signal on any of them: the last run's log says how it
    // ended, and a run that succeeded left a readable file.
    for (const std::string& name : ListFolder(out_)) {
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        EXPECT_GT(ProbeDuration(out_ + name, tmp_ + "ffprobe.log"), 0) << name;
    }
}

TEST_F(Faults, EncoderSurvivesDamagedInputsAsATool) {
    // The probe's own command on each damaged file: an exit status, never a signal.
    const std::string whole = ReadWholeFile(clips_ + "a.avi");
    const std::string inputs[] = {whole.substr(0, whole.size() / 3), whole.substr(0, 600),
                                  std::string(4096, '\0'),
                                  "RIFF\xff\xff\xff\x7f"
                                  "AVI LIST"};
    int n = 0;
    for (const std::string& bytes : inputs) {
        const std::string in = tmp_ + "in" + std::to_string(n) + ".avi";
        std::ofstream(in, std::ios::binary) << bytes;
        const int code = RunProgram(std::string(VC_TEST_PROGRAM_DIR) + "venc",
                                    {in, "-o", tmp_ + "out" + std::to_string(n) + ".mpg", "-ovc",
                                     "lavc", "-lavcopts", "vcodec=mpeg1video", "-oac", "lavc",
                                     "-of", "mpeg", "-endpos", "3"},
                                    {tmp_ + "venc.log"})
                             .exitCode;
        EXPECT_GE(code, 0) << n;
        EXPECT_LT(code, 128) << n << " died of signal " << code - 128 << ": "
                             << ReadWholeFile(tmp_ + "venc.log");
        ++n;
    }
}

TEST_F(Faults, OutputFolderOnAReadOnlyFileSystem) {
    std::string why;
    if (!reliability::PrivateMounts(&why))
        GTEST_SKIP() << "cannot mount here: " << why;
    ASSERT_TRUE(platform::MakeFolder(out_));
    // Root ignores permission bits: only a read-only file system refuses it.
    if (!reliability::MountReadOnly(out_, &why))
        GTEST_SKIP() << why;
    mounted_ = true;
    engine_->AddFiles({Copy("a.avi", "a.avi")});
    ASSERT_EQ(engine_->Items().ItemCount(), 1);
    engine_->OnConvert();
    // The batch's own work folder cannot be made there: the batch is refused before anything
    // converts, with the reason; never a success without a file, nothing left behind.
    EXPECT_EQ(Status(0), "--");
    ASSERT_FALSE(view_.messages.empty());
    EXPECT_EQ(view_.messages.back().rfind("Fail to create the temp folder:" + out_, 0), 0u)
        << view_.messages.back();
    EXPECT_FALSE(engine_->Busy());
    EXPECT_EQ(ListFolder(out_), std::vector<std::string>{});
}

TEST_F(Faults, OutputFileSystemFillsUp) {
    std::string why;
    if (!reliability::PrivateMounts(&why))
        GTEST_SKIP() << "cannot mount here: " << why;
    ASSERT_TRUE(platform::MakeFolder(out_));
    if (!reliability::MountTmpfs(out_, "256k", &why))
        GTEST_SKIP() << why;
    mounted_ = true;
    // The free-space rule would warn before the batch; stand in a disk that claims room, so
    // that the encoder meets the full file system in the middle of writing.
    engine_->disk.freeMegabytes = [](const std::string&) { return 100000LL; };
    engine_->AddFiles({Copy("long.avi", "long.avi"), Copy("a.avi", "a.avi")});
    ASSERT_EQ(engine_->Items().ItemCount(), 2);
    view_.answer = true;
    engine_->OnConvert();
    EXPECT_EQ(Status(0), Main("Status Fail"));
    // Nothing under any output name, and the space of the failed run is given back.
    for (const std::string& name : ListFolder(out_))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    EXPECT_FALSE(Exists(out_ + "long.mpg"));
    if (Status(1) == Main("Status OK"))
        EXPECT_NEAR(ProbeDuration(out_ + "a.mpg", tmp_ + "ffprobe.log"), 3.0, 0.5);
    else
        EXPECT_FALSE(Exists(out_ + "a.mpg"));
}

// A run killed with the lock held and the block written: the next start gets both.
TEST_F(Faults, StaleLockAndBlockOfAKilledRun) {
    const std::string name = "Reliability_Stale_" + std::to_string(getpid());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::InstanceLock lock;
        platform::SharedMemory block;
        bool ok = lock.Acquire(name) && block.Create(name, sizeof(SharedBlockLayout));
        if (ok)
            std::memset(block.View(), 0x5a, block.Size());  // garbage everywhere
        char c = ok ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        pause();  // killed here, holding both
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(c, 'y');
    {
        platform::InstanceLock other;
        EXPECT_FALSE(other.Acquire(name)) << "the living run holds the lock";
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    platform::InstanceLock lock;
    EXPECT_TRUE(lock.Acquire(name));
    // The engine reuses the stale block under the program's name and converts through it.
    ProgramValues().sharedMemoryName = name;
    engine_ = std::make_unique<CConverterEngine>(view_);
    OpenEngine();
    engine_->AddFiles({Copy("a.avi", "a.avi")});
    ASSERT_EQ(engine_->Items().ItemCount(), 1);
    engine_->OnConvert();
    EXPECT_EQ(Status(0), Main("Status OK"));
    EXPECT_NEAR(ProbeDuration(out_ + "a.mpg", tmp_ + "ffprobe.log"), 3.0, 0.5);
}

}  // namespace
