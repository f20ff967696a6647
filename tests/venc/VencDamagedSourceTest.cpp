// A source whose frames are noise behind an intact header: the decoder may never learn the
// picture format. venc never dies of it, on any number of threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "../platform/TempDir.h"
#include "TestFiles.h"
#include "platform/Process.h"

namespace {

const std::string kVenc = std::string(VC_TEST_PROGRAM_DIR) + "venc";

int RunTo(const std::string& exe, const std::vector<std::string>& args, const std::string& log) {
    platform::ChildProcess child;
    if (!child.StartArgv(exe, args, log))
        return -1;
    if (!child.Wait(60000)) {
        child.Kill(SIGKILL);
        child.Wait(5000);
    }
    return child.ExitCode();
}

TEST(VencDamagedSource, NoiseBehindAnIntactHeaderNeverKillsTheEncoder) {
    TempDir dir;
    // One encoder thread: the same bytes on any machine, so the same damage.
    const std::string clip = dir.Path() + "a.avi";
    ASSERT_EQ(
        RunTo("/usr/bin/ffmpeg", {"-nostdin",   "-loglevel",
                                  "error",      "-y",
                                  "-f",         "lavfi",
                                  "-i",         "testsrc=size=320x240:rate=25:duration=3",
                                  "-f",         "lavfi",
                                  "-i",         "sine=frequency=440:sample_rate=44100:duration=3",
                                  "-c:v",       "mpeg4",
                                  "-threads:v", "1",
                                  "-c:a",       "mp3",
                                  "-shortest",  clip},
              dir.Path() + "ffmpeg.log"),
        0);
    std::string bytes = ReadWholeFile(clip);
    ASSERT_GT(bytes.size(), 20000u);
    for (size_t i = 8192; i < bytes.size(); i += 7)
        bytes[i] = static_cast<char>(i * 131);
    const std::string smashed = dir.Path() + "smashed.avi";
    std::ofstream(smashed, std::ios::binary) << bytes;

    for (const char* threads : {"0", "1"}) {
        SCOPED_TRACE(threads);
        const std::string out = dir.Path() + "out" + threads + ".mpg";
        const std::string log = dir.Path() + "venc" + threads + ".log";
        const int code =
            RunTo(kVenc,
                  {smashed, "-threads", threads, "-oac", "lavc", "-ovc", "lavc", "-lavcopts",
                   "vcodec=mpeg1video:vbitrate=3000:acodec=mp2", "-of", "mpeg", "-o", out},
                  log);
        const std::string said = ReadWholeFile(log);
        // What the decoder makes of the noise varies with its threads: it may convert what it
        // reads. Either way venc ends as itself (a signal's end would be 128 and more), a
        // failure with its reason and nothing left, a success with its file.
        EXPECT_TRUE(code == 0 || code == 1) << code << "\n" << said;
        EXPECT_EQ(said.find("terminate called"), std::string::npos) << said;
        if (code == 1) {
            EXPECT_NE(said.find("venc: "), std::string::npos) << said;
            EXPECT_NE(access(out.c_str(), F_OK), 0);
        } else if (code == 0) {
            EXPECT_EQ(access(out.c_str(), F_OK), 0);
        }
    }
}

}  // namespace
