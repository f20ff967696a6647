// The program side (CEncoderLink, the process runner, the message receiver) and the tool side
// (CToolLink) together, with a real tool process in between.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "../platform/TempDir.h"
#include "StartThroughParent.h"
#include "TestFiles.h"
#include "common/ToolLink.h"
#include "engine/EncoderLink.h"
#include "platform/Process.h"
#include "platform/System.h"
#include "platform/WindowMessage.h"

using namespace platform;

namespace {

const std::string kTool = VC_LINK_TOOL;

// The block name a product name with blanks gets; unique per test process.
std::string BlockName() {
    return "Video_Converter_Test_" + std::to_string(getpid());
}

// Waits for the tool while taking its messages, as the program's wait loop does.
std::vector<WindowMessage> WaitAndPump(ChildProcess& child, MessageReceiver& receiver,
                                       int timeoutMs,
                                       const std::function<void(const WindowMessage&)>& seen = {}) {
    std::vector<WindowMessage> got;
    const uint32_t start = TickCount();
    auto drain = [&] {
        WindowMessage m;
        while (receiver.Receive(m)) {
            got.push_back(m);
            if (seen)
                seen(m);
        }
    };
    while (!child.Wait(0)) {
        if (TickCount() - start > static_cast<uint32_t>(timeoutMs)) {
            child.Kill(SIGKILL);
            child.Wait(5000);
            ADD_FAILURE() << "the tool did not end in time";
            break;
        }
        pollfd p{receiver.Fd(), POLLIN, 0};
        poll(&p, 1, 50);
        drain();
    }
    drain();
    return got;
}

unsigned long long CpuTicksOf(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream ss(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && ss >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return utime + stime;
}

// Share of one processor that a running child uses over the given wall time.
double MeasureShare(pid_t pid, int ms) {
    const unsigned long long before = CpuTicksOf(pid);
    const uint32_t t0 = TickCount();
    usleep(static_cast<useconds_t>(ms) * 1000);
    const unsigned long long after = CpuTicksOf(pid);
    const double wall = (TickCount() - t0) / 1000.0;
    return static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
}

}  // namespace

TEST(EncoderLink, RunPreparationsWriteTheBlockAsTheToolsExpectIt) {
    CEncoderLink link;
    EXPECT_FALSE(link.Opened());
    ASSERT_TRUE(link.Open(BlockName()));
    EXPECT_TRUE(link.Opened());
    EXPECT_EQ(link.MappingName(), BlockName());
    SharedBlockLayout* b = link.Block();
    ASSERT_NE(b, nullptr);
    auto* bytes = reinterpret_cast<unsigned char*>(b);

    // whatever the last run left, a test run starts from a zeroed block
    memset(static_cast<void*>(b), 0xFF, kSharedBlockSize);
    link.PrepareTestRun(1234);
    EXPECT_EQ(b->ownerWindow, 1234);
    EXPECT_EQ(b->status, 1);
    for (size_t i = 8; i < kSharedBlockSize; ++i)
        ASSERT_EQ(bytes[i], 0) << "offset " << i;

    memset(static_cast<void*>(b), 0xFF, kSharedBlockSize);
    link.PrepareConversionRun(1234, 2, 125);
    EXPECT_EQ(b->ownerWindow, 1234);
    EXPECT_EQ(b->status, 1);
    EXPECT_EQ(b->conversionRun, 1);
    EXPECT_EQ(b->abortRequest, 0);
    EXPECT_EQ(b->cpuUsage, 2);
    EXPECT_EQ(b->spanLength, 125);
    for (size_t i = 8; i < 1032; ++i)
        ASSERT_EQ(bytes[i], 0) << "offset " << i;
    for (size_t i = 1044; i < 1140; ++i)
        ASSERT_EQ(bytes[i], 0) << "offset " << i;
    for (size_t i = 1144; i < kSharedBlockSize; ++i)
        ASSERT_EQ(bytes[i], 0) << "offset " << i;

    link.Close();
    EXPECT_FALSE(link.Opened());
    EXPECT_EQ(link.View(), nullptr);
    EXPECT_TRUE(link.MappingName().empty());
    link.PrepareTestRun(1);  // no block: nothing happens, nothing crashes
}

TEST(EncoderLink, OpenReportsFailureButCountsAsOpened) {
    CEncoderLink link;
    // a block too small for the layout is made but never written by the preparations
    ASSERT_TRUE(link.Open(BlockName(), 64));
    link.PrepareConversionRun(1, 2, 3);
    const auto* small = static_cast<const unsigned char*>(link.View());
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(small[i], 0);

    EXPECT_FALSE(link.Open(BlockName(), static_cast<size_t>(1) << 62));
    EXPECT_TRUE(link.Opened());
    EXPECT_EQ(link.View(), nullptr);
    link.PrepareTestRun(1);
}

TEST(ToolLink, AToolSeesTheBlockWritesItsResultsAndItsProgressArrives) {
    TempDir dir;
    const int32_t owner = getpid();
    CEncoderLink link;
    ASSERT_TRUE(link.Open(BlockName()));
    link.PrepareConversionRun(owner, 2, 125);
    MessageReceiver receiver;
    ASSERT_TRUE(receiver.Listen(BlockName(), owner));

    ChildProcess tool;
    const std::string log = dir / "tool.log";
    ASSERT_TRUE(tool.Start(kTool, " -sfm " + BlockName() + " report", log)) << tool.ErrorText();
    std::vector<WindowMessage> got = WaitAndPump(tool, receiver, 20000);

    EXPECT_EQ(ReadWholeFile(log), "owner=" + std::to_string(owner) +
                                      " status=1 conversionRun=1 abort=0 cpu=2 span=125\n");
    const SharedBlockLayout* b = link.Block();
    EXPECT_EQ(b->status, kStatusSuccess) << "the status counts, not the exit code";
    EXPECT_EQ(tool.ExitCode(), 3);
    EXPECT_STREQ(b->videoCodec, "mpeg4");
    EXPECT_EQ(std::string(b->audioCodec, 31), "a codec name longer than the th");
    EXPECT_EQ(b->audioCodec[31], '\0') << "cut inside the field";
    EXPECT_EQ(b->width, 640);
    EXPECT_EQ(b->height, 480);
    EXPECT_FLOAT_EQ(b->frameRate, 29.97f);
    EXPECT_EQ(b->tracks[0].kind, 2);
    EXPECT_STREQ(b->tracks[0].language, "eng");

    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].message, WM_TOOL_PROGRESS);
        EXPECT_EQ(got[i].first, 0);
        EXPECT_EQ(got[i].second, static_cast<int64_t>(i) * 2500);
    }
}

TEST(ToolLink, TheAbortRequestStopsTheTool) {
    TempDir dir;
    const int32_t owner = getpid();
    CEncoderLink link;
    ASSERT_TRUE(link.Open(BlockName()));
    link.PrepareConversionRun(owner, 0, 10);
    MessageReceiver receiver;
    ASSERT_TRUE(receiver.Listen(BlockName(), owner));
    ChildProcess tool;
    ASSERT_TRUE(tool.Start(kTool, " -sfm " + BlockName() + " wait-abort", dir / "log"));
    // the Stop button: set once the tool is visibly at work
    std::vector<WindowMessage> got = WaitAndPump(tool, receiver, 20000, [&](const WindowMessage&) {
        StoreShared(link.Block()->abortRequest, 1);
    });
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(link.Block()->status, kStatusStopped);
    EXPECT_EQ(tool.ExitCode(), 2);
}

// A stop from a signal (SIGTERM of a system monitor, SIGINT) is no stop of the program's: the
// tool still ends as stopped, and says in the block that a signal ended it, with its number.
// The program's own stop leaves no cause.
TEST(ToolLink, AStopBySignalIsWrittenAsItsCause) {
    for (int sig : {0, SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        const int32_t owner = getpid();
        CEncoderLink link;
        ASSERT_TRUE(link.Open(BlockName()));
        link.PrepareConversionRun(owner, 0, 10);
        MessageReceiver receiver;
        ASSERT_TRUE(receiver.Listen(BlockName(), owner));
        ChildProcess tool;
        ASSERT_TRUE(tool.Start(kTool, " -sfm " + BlockName() + " wait-abort", dir / "log"));
        bool sent = false;
        WaitAndPump(tool, receiver, 20000, [&](const WindowMessage&) {
            if (sent)
                return;
            sent = true;
            if (sig == 0)
                StoreShared(link.Block()->abortRequest, 1);
            else
                tool.Kill(sig);
        });
        EXPECT_EQ(link.Block()->status, kStatusStopped);
        EXPECT_EQ(tool.ExitCode(), 2);
        if (sig == 0) {
            EXPECT_EQ(link.Block()->cause, 0);
            EXPECT_STREQ(link.Block()->causeDetail, "");
        } else {
            EXPECT_EQ(link.Block()->cause, static_cast<int32_t>(ToolCause::Killed));
            EXPECT_EQ(std::string(link.Block()->causeDetail), std::to_string(sig));
        }
    }
}

// The fields carved out of the old unused area sit where both sides expect them, and every
// field an older program or tool reads is where it always was: written through the layout,
// read back as bytes at the fixed offsets.
TEST(EncoderLink, TheBlockLayoutKeepsTheOldOffsets) {
    alignas(8) unsigned char bytes[kSharedBlockSize] = {};
    auto* b = reinterpret_cast<SharedBlockLayout*>(bytes);
    auto at = [&](size_t offset) {
        int32_t v;
        memcpy(&v, bytes + offset, sizeof v);
        return v;
    };
    b->ownerWindow = 11;
    b->status = 22;
    b->copied = 33;
    b->conversionRun = 44;
    b->abortRequest = 55;
    b->cpuUsage = 66;
    b->spanLength = 77;
    b->tracks[0].kind = 88;
    b->tracks[kMaxTracks - 1].streamId = 99;
    WriteCause(*b, ToolCause::SettingsRefused, "crf=99");
    b->rowSlot = 3;
    b->rowProgress = 4;
    b->loudnessProgress = 5;
    b->sizePass = 2;
    b->sampleAspectNum = 64;
    b->sampleAspectDen = 45;
    EXPECT_EQ(sizeof(SharedBlockLayout), 1912u);
    EXPECT_EQ(at(0), 11);
    EXPECT_EQ(at(4), 22);
    EXPECT_EQ(at(1028), 33);
    EXPECT_EQ(at(1032), 44);
    EXPECT_EQ(at(1036), 55);
    EXPECT_EQ(at(1040), 66);
    EXPECT_EQ(at(1140), 77);
    EXPECT_EQ(at(1144), 88);
    EXPECT_EQ(at(1912 - 48 + 4), 99);
    EXPECT_EQ(at(8), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 12)), "crf=99");
    EXPECT_EQ(at(268), 3);
    EXPECT_EQ(at(272), 4);
    EXPECT_EQ(at(276), 5);
    EXPECT_EQ(at(280), 2);
    EXPECT_EQ(at(284), 64);
    EXPECT_EQ(at(288), 45);
    EXPECT_EQ(offsetof(SharedBlockLayout, reserved) + sizeof b->reserved, 1028u);
    // A detail longer than its field is cut and stays terminated, inside the old area.
    WriteCause(*b, ToolCause::SettingsRefused, std::string(400, 'x').c_str());
    EXPECT_EQ(strlen(b->causeDetail), sizeof b->causeDetail - 1);
    EXPECT_EQ(at(268), 3);
    EXPECT_EQ(at(284), 64);
    ClearCause(*b);
    EXPECT_EQ(at(8), 0);
    EXPECT_EQ(bytes[12], 0);
}

// The pixel aspect the test run writes: reduced, turned for a quarter-turned source, 0:0 for
// anything that is no aspect (libav's unset 0:1 included).
TEST(EncoderLink, TheSampleAspectIsWrittenReducedAndUpright) {
    struct Case {
        int64_t num, den;
        bool quarterTurn;
        int32_t wantNum, wantDen;
    } cases[] = {
        {64, 45, false, 64, 45}, {128, 90, false, 64, 45},
        {64, 45, true, 45, 64},  {1, 1, true, 1, 1},
        {0, 1, false, 0, 0},     {4, 0, false, 0, 0},
        {-64, 45, false, 0, 0},  {int64_t(1) << 40, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SharedBlockLayout b{};
        b.sampleAspectNum = b.sampleAspectDen = 7;  // stale values are overwritten
        WriteSampleAspect(b, c.num, c.den, c.quarterTurn);
        EXPECT_EQ(b.sampleAspectNum, c.wantNum) << c.num << ":" << c.den << " " << c.quarterTurn;
        EXPECT_EQ(b.sampleAspectDen, c.wantDen) << c.num << ":" << c.den << " " << c.quarterTurn;
    }
}

// A linked tool whose parent was killed (nobody is left to press Stop) stops as if asked to:
// status 2, exit status 2.
TEST(ToolLink, ALinkedToolDiesWithItsParent) {
    TempDir dir;
    const int32_t owner = getpid();
    CEncoderLink link;
    ASSERT_TRUE(link.Open(BlockName()));
    link.PrepareConversionRun(owner, 0, 10);
    MessageReceiver receiver;
    ASSERT_TRUE(receiver.Listen(BlockName(), owner));
    ParentAndTool p = StartThroughParent(kTool, {"-sfm", BlockName(), "wait-abort"}, dir / "log");
    ASSERT_GT(p.tool, 0);
    // once the tool is at work: its first progress message
    WindowMessage m;
    bool working = false;
    for (int i = 0; i < 1000 && !working; ++i) {
        working = receiver.Receive(m);
        if (!working)
            usleep(10000);
    }
    EXPECT_TRUE(working);
    kill(p.parent, SIGKILL);
    waitpid(p.parent, nullptr, 0);
    bool gone = false;
    for (int i = 0; i < 400 && !gone; ++i) {  // 20 s: only proves that it ends
        gone = ProcessGone(p.tool);
        if (!gone)
            usleep(50000);
    }
    if (!gone)
        kill(p.tool, SIGKILL);
    EXPECT_TRUE(gone) << "the tool outlived its parent";
    EXPECT_EQ(LoadShared(link.Block()->status), kStatusStopped) << ReadWholeFile(dir / "log");
}

// A tool stuck where no signal reaches its code: the stop watch removes the work file,
// writes status 2 and ends it with exit status 2.
TEST(ToolLink, AStuckToolIsStoppedByItsWatch) {
    TempDir dir;
    const int32_t owner = getpid();
    CEncoderLink link;
    ASSERT_TRUE(link.Open(BlockName()));
    link.PrepareConversionRun(owner, 0, 10);
    const std::string work = dir / ".out.avi.part";
    ChildProcess tool;
    ASSERT_TRUE(tool.StartArgv(kTool, {"-sfm", BlockName(), "stuck", work}, dir / "log"));
    for (int i = 0; i < 1000 && !Exists(work); ++i)
        usleep(10000);
    ASSERT_TRUE(Exists(work));
    StoreShared(link.Block()->abortRequest, 1);
    ASSERT_TRUE(tool.Wait(20000)) << "the stop watch did not end the tool";
    EXPECT_EQ(tool.ExitCode(), 2) << ReadWholeFile(dir / "log");
    EXPECT_EQ(LoadShared(link.Block()->status), kStatusStopped);
    EXPECT_FALSE(Exists(work));

    // the same tool is left alone while nobody asks it to stop
    StoreShared(link.Block()->abortRequest, 0);
    ASSERT_TRUE(tool.StartArgv(kTool, {"-sfm", BlockName(), "stuck", work}, dir / "log2"));
    for (int i = 0; i < 1000 && !Exists(work); ++i)
        usleep(10000);
    usleep(1000000);
    EXPECT_FALSE(tool.Wait(0));
    EXPECT_TRUE(Exists(work));
    tool.Kill(SIGKILL);
    tool.Wait(5000);
}

TEST(ToolLink, AMissingBlockAndStandaloneMode) {
    TempDir dir;
    ChildProcess tool;
    ASSERT_TRUE(tool.Start(kTool, " -sfm No_Such_Block_" + std::to_string(getpid()) + " report",
                           dir / "missing.log"));
    ASSERT_TRUE(tool.Wait(10000));
    EXPECT_EQ(tool.ExitCode(), 101);

    // without -sfm: a progress line on standard error, SIGTERM stops it as an abort
    const std::string log = dir / "standalone.log";
    ASSERT_TRUE(tool.Start(kTool, " standalone", log));
    for (int i = 0; i < 200 && ReadWholeFile(log).find("Converting") == std::string::npos; ++i)
        usleep(10000);
    tool.Kill(SIGTERM);
    ASSERT_TRUE(tool.Wait(10000));
    EXPECT_EQ(tool.ExitCode(), 2);
    const std::string text = ReadWholeFile(log);
    EXPECT_EQ(text.compare(0, 12, "\rConverting "), 0) << text;
    EXPECT_NE(text.find("\rConverting 100.00%\n"), std::string::npos) << text;
}

TEST(ToolLink, ExitCodes) {
    EXPECT_EQ(CToolLink::ExitCodeFor(kStatusSuccess), 0);
    EXPECT_EQ(CToolLink::ExitCodeFor(kStatusFailure), 1);
    EXPECT_EQ(CToolLink::ExitCodeFor(kStatusFailure99), 1);
    EXPECT_EQ(CToolLink::ExitCodeFor(kStatusStopped), 2);
}

TEST(ToolLink, CpuShareHoldsABusyToolBelowItsShare) {
    // The tool runs on one processor, so its share of the machine is its share of that one.
    cpu_set_t saved, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    CPU_ZERO(&one);
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
        if (CPU_ISSET(c, &saved)) {
            CPU_ZERO(&one);
            CPU_SET(c, &one);
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    ChildProcess free, held;
    const bool freeStarted = free.Start(kTool, " busy 1300 0", "");
    double freeShare = 0;
    if (freeStarted) {
        usleep(100000);
        freeShare = MeasureShare(free.Pid(), 1000);
        free.Wait(10000);
    }
    const bool heldStarted = held.Start(kTool, " busy 4000 2", "");
    sched_setaffinity(0, sizeof saved, &saved);
    ASSERT_TRUE(freeStarted && heldStarted);
    usleep(1000000);  // the governor judges the last second: start measuring once it is full
    const double heldShare = MeasureShare(held.Pid(), 2000);
    held.Kill(SIGKILL);
    held.Wait(10000);
    if (freeShare < 0.9) {
        GTEST_SKIP() << "the machine is too loaded to measure (an unlimited tool got " << freeShare
                     << " of a processor)";
    }
    EXPECT_LT(heldShare, 0.85) << "share 2 asks for about 70 %";
    EXPECT_GT(heldShare, 0.40) << "the tool must still make progress";
    std::cout << "unlimited " << freeShare << ", share 2: " << heldShare << std::endl;
}
