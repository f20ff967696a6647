// The size the command line predicts while it converts (`predicted_bytes` of its --json
// progress events, the "~N MB" of its progress line) against the file the real encoder makes:
// within 30 % for a few shipped profiles of each kind (a bit rate, the VCD's constant rate,
// constant quality, a device's frame), on a short clip of busy material like the benchmark's
// reference clips; and under --target-size the target.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <sstream>

#include "ProgramFolder.h"
#include "RunProgram.h"
#include "TestFiles.h"
#include "platform/Folders.h"
#include "platform/Process.h"

namespace {

class CliSizeEstimate : public ::testing::Test {
protected:
    static std::string suite_;  // the clip and the program folder, made once

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vc-cli-size-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suite_ = std::string(pattern) + "/";
        // The program finds its folder through its own executable: copy it, link the rest.
        const std::string program = suite_ + "program/";
        ASSERT_EQ(MakeProgramFolder(program, {"venc", "vcdimage", "app.ini", "dsp_data.dll",
                                              "Languages", "libbrandkit.so", "fonts"}),
                  "");
        // Busy material: a moving fractal with noise on every frame, as the benchmark's.
        ASSERT_NE(RunProgram("/usr/bin/ffmpeg",
                             {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "mandelbrot=size=320x240:rate=25,noise=alls=12:allf=t", "-f", "lavfi",
                              "-i", "sine=frequency=440:duration=4", "-t", "4", "-c:v", "ffv1",
                              "-c:a", "pcm_s16le", suite_ + "busy.mkv"},
                             {suite_ + "ffmpeg.log"})
                      .exitCode,
                  -1);
        ASSERT_TRUE(Exists(suite_ + "busy.mkv")) << ReadWholeFile(suite_ + "ffmpeg.log");
    }
    static void TearDownTestSuite() { platform::RemoveTree(suite_); }

    struct Run {
        std::string name;
        std::vector<std::string> args;
        std::string folder;
        platform::ChildProcess child;
        long long predicted = -1;  // the last progress event's
        std::string output;        // the result event's file
        std::string log;
    };

    // Starts every conversion at once (each with a settings folder of its own), waits for all,
    // and reads each one's events.
    static void ConvertAll(std::vector<Run>& runs) {
        for (Run& r : runs) {
            r.folder = suite_ + r.name + "/";
            ASSERT_EQ(mkdir(r.folder.c_str(), 0755), 0);
            ASSERT_EQ(mkdir((r.folder + "run").c_str(), 0700), 0);
            std::vector<std::string> args = {"--json", "-o", r.folder + "out"};
            args.insert(args.end(), r.args.begin(), r.args.end());
            args.push_back(suite_ + "busy.mkv");
            ASSERT_TRUE(r.child.StartArgv(suite_ + "program/videoconverter-cli", args,
                                          r.folder + "events",
                                          {"VC_RUNTIME_DIR=" + r.folder + "run", "HOME=" + r.folder,
                                           "XDG_CONFIG_HOME=" + r.folder + "config"}));
        }
        for (Run& r : runs) {
            while (!r.child.Wait(100)) {
            }
            r.log = ReadWholeFile(r.folder + "events");
            std::istringstream lines(r.log);
            for (std::string line; std::getline(lines, line);) {
                const QJsonObject e =
                    QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
                const QString event = e.value("event").toString();
                if (event == "progress" && e.value("predicted_bytes").isDouble())
                    r.predicted = static_cast<long long>(e.value("predicted_bytes").toDouble());
                if (event == "result")
                    r.output = e.value("output").toString().toStdString();
            }
        }
    }
    static long long SizeOf(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }
};
std::string CliSizeEstimate::suite_;

TEST_F(CliSizeEstimate, ThePredictedSizeIsWithinThirtyPerCentOfTheFileMade) {
    // (A rate too low for the picture, 3GP's, is left to the benchmark's 20 s clips: the
    // encoder's floor depends on the share of key frames, which a 4 s clip raises by half.)
    std::vector<Run> runs(6);
    runs[0].name = "dvd";  // MPEG-2 at a bit rate, a program stream
    runs[0].args = {"-p", "disc-dvd"};
    runs[1].name = "vcd";  // the VCD's constant rate, whatever its step says
    runs[1].args = {"-p", "disc-vcd"};
    runs[2].name = "webm";  // VP8 at a bit rate
    runs[2].args = {"-p", "generic-webm"};
    runs[3].name = "hevc";  // constant quality (crf)
    runs[3].args = {"-p", "generic-hevc-mkv"};
    runs[4].name = "ipod";  // a device's frame and rate
    runs[4].args = {"-p", "apple-ipod"};
    // Under a size target, the target (the encoder meets it from under): here a fifth of the
    // free estimate.
    runs[5].name = "target";
    runs[5].args = {"-p", "generic-mp4", "--target-size", "300KB"};
    ConvertAll(runs);
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        const long long made = SizeOf(r.output);
        ASSERT_GT(made, 0) << r.log;
        ASSERT_GT(r.predicted, 0) << r.log;
        const double ratio = static_cast<double>(made) / static_cast<double>(r.predicted);
        EXPECT_GE(ratio, 0.7) << made << " bytes made, " << r.predicted << " predicted";
        EXPECT_LE(ratio, 1.3) << made << " bytes made, " << r.predicted << " predicted";
    }
    EXPECT_EQ(runs[5].predicted, 300000);
}

}  // namespace
