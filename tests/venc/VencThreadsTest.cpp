// -threads: a run given one thread (a row converted beside others) keeps to it in every stage
// that starts threads of its own (the field check, the decoder, the filters, the encoder).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "../platform/TempDir.h"
#include "TestFiles.h"
#include "platform/Process.h"

namespace {

const std::string kVenc = std::string(VC_TEST_PROGRAM_DIR) + "venc";

int Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The threads the process has now (0 once it has ended).
int ThreadsOf(pid_t pid) {
    return static_cast<int>(ListFolder("/proc/" + std::to_string(pid) + "/task").size());
}

// Runs exe to its end; returns the exit code and the most threads seen while it ran.
int RunCounting(const std::string& exe, const std::vector<std::string>& args,
                const std::string& log, int* most) {
    platform::ChildProcess child;
    if (!child.StartArgv(exe, args, log))
        return -1;
    *most = 0;
    for (int i = 0; i < 60000 && !child.Wait(0); ++i) {
        *most = std::max(*most, ThreadsOf(child.Pid()));
        usleep(500);
    }
    if (child.Running()) {
        child.Kill(SIGKILL);
        child.Wait(5000);
    }
    return child.ExitCode();
}

TEST(VencThreads, OneThreadAskedIsKeptAndWritesWhatOneCoreWrites) {
    // On one core an automatic run starts no more threads than one asked: nothing to tell.
    if (Cores() < 2)
        GTEST_SKIP() << "one core";
    TempDir dir;
    const std::string src = dir.Path() + "busy.mp4";
    int most = 0;
    // H.264 (frame-threaded decoding), stereo sound, 2 s of a moving picture.
    ASSERT_EQ(RunCounting("/usr/bin/ffmpeg",
                          {"-v",      "error",     "-nostdin", "-y",
                           "-f",      "lavfi",     "-i",       "testsrc2=s=640x480:r=25:d=2",
                           "-f",      "lavfi",     "-i",       "sine=f=300:d=2",
                           "-ac",     "2",         "-c:v",     "libx264",
                           "-preset", "ultrafast", "-c:a",     "aac",
                           src},
                          dir.Path() + "ffmpeg.log", &most),
              0);
    // The DVD form: the MPEG-2 encoder cuts its pictures into slices per thread.
    auto args = [&](const std::string& out, const std::vector<std::string>& extra) {
        std::vector<std::string> a = {src,
                                      "-oac",
                                      "lavc",
                                      "-ovc",
                                      "lavc",
                                      "-lavcopts",
                                      "vcodec=mpeg2video:vbitrate=5000:acodec=ac3:abitrate=192",
                                      "-vf",
                                      "scale=720:480",
                                      "-srate",
                                      "48000",
                                      "-ofps",
                                      "30000/1001",
                                      "-of",
                                      "mpeg",
                                      "-mpegopts",
                                      "format=dvd",
                                      "-o",
                                      dir.Path() + out};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };

    ASSERT_EQ(RunCounting(kVenc, args("all.vob", {}), dir.Path() + "all.log", &most), 0)
        << ReadWholeFile(dir.Path() + "all.log");
    // The check sees the threads of an automatic run: else it could not tell the fault.
    EXPECT_GT(most, 3);

    ASSERT_EQ(RunCounting(kVenc, args("one.vob", {"-threads", "1"}), dir.Path() + "one.log", &most),
              0)
        << ReadWholeFile(dir.Path() + "one.log");
    // The main thread and the stop watch; a stage with threads of its own would show here.
    EXPECT_LE(most, 2);

    // On one core an automatic run encodes on one thread: the bytes are those of -threads 1.
    cpu_set_t saved, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &saved)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int pinned = RunCounting(kVenc, args("pinned.vob", {}), dir.Path() + "pinned.log", &most);
    sched_setaffinity(0, sizeof saved, &saved);
    ASSERT_EQ(pinned, 0) << ReadWholeFile(dir.Path() + "pinned.log");
    const std::string bytes = ReadWholeFile(dir.Path() + "one.vob");
    EXPECT_GT(bytes.size(), 100000u);
    EXPECT_TRUE(bytes == ReadWholeFile(dir.Path() + "pinned.vob"));
    EXPECT_FALSE(bytes == ReadWholeFile(dir.Path() + "all.vob"))
        << "slices per thread no longer change the bytes: the last check proves nothing";
}

}  // namespace
