// Reasons in plain words from what the tools print and how they end.
#include <gtest/gtest.h>

#include <csignal>

#include "engine/FailureReason.h"

using failure_reason::Cause;
using failure_reason::Diagnose;

namespace {

TEST(FailureReason, RecognisesTheToolsOwnErrorLines) {
    struct Case {
        const char* log;
        int exit;
        Cause cause;
        const char* setting;
    } cases[] = {
        {"venc: cannot open '/v/a.avi': No such file or directory\n", 1, Cause::MissingSource, ""},
        {"venc: cannot open '/v/a.avi': Invalid data found when processing input\n", 1,
         Cause::UnreadableSource, ""},
        {"venc: cannot open '/v/a.avi': Permission denied\n", 1, Cause::SourceNotAllowed, ""},
        {"venc: '/v/a.avi' has no stream to convert\n", 1, Cause::NoStream, ""},
        {"venc: no decoder for vp6\n", 1, Cause::NoStream, ""},
        {"venc: -aid 1: the input has only 1 audio stream(s)\n", 1, Cause::TrackMissing, ""},
        {"venc: -sid 2: the input has only 0 subtitle stream(s)\n", 1, Cause::TrackMissing, ""},
        {"venc: cannot write the output: No space left on device\n", 1, Cause::DiskFull, ""},
        {"venc: cannot finish the output: File too large\n", 1, Cause::DiskFull, ""},
        {"venc: cannot create a file in the output folder of '/o/a.mp4': Permission denied\n", 1,
         Cause::FolderNotWritable, ""},
        {"venc: cannot create a file in the output folder of '/o/a.mp4': Read-only file system\n",
         1, Cause::FolderNotWritable, ""},
        {"venc: the libx264 encoder does not take crf=99: Invalid argument\n", 1,
         Cause::SettingsRefused, "crf=99"},
        {"venc: cannot open the mpeg2video encoder (721x480 at 29.97): Invalid argument\n", 1,
         Cause::SettingsRefused, "721x480 at 29.97"},
        {"venc: the mp2 encoder cannot use the sample rate 11025\n", 1, Cause::SettingsRefused,
         "the sample rate 11025"},
        {"vcdimage: stopped\n", 1, Cause::Stopped, ""},
        {"something nobody knows\n", 1, Cause::Unknown, ""},
        {"", 1, Cause::Unknown, ""},
        // Words of a file's name are not the tool's words.
        {"venc: cannot open '/v/No space left on device.avi': No such file or directory\n", 1,
         Cause::MissingSource, ""},
        {"venc: cannot open '/v/it's Permission denied.avi': Invalid data found when "
         "processing input\n",
         1, Cause::UnreadableSource, ""},
        // The last error decides; progress rewritten in place and earlier warnings do not.
        {"venc: warning: No space left on device\r 12%\r 40%\n"
         "venc: cannot open '/v/a.avi': No such file or directory\n",
         1, Cause::MissingSource, ""},
        // How the tool ended goes before what it printed.
        {"venc: cannot open '/v/a.avi': No such file or directory\n", 128 + SIGKILL, Cause::Killed,
         ""},
        {"", 128 + SIGSEGV, Cause::Crashed, ""},
        {"", 128 + SIGABRT, Cause::Crashed, ""},
        {"", 128 + SIGTERM, Cause::Killed, ""},
        {"", 128 + SIGXFSZ, Cause::DiskFull, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        const failure_reason::Diagnosis d = Diagnose(c.log, c.exit, false);
        EXPECT_EQ(d.cause, c.cause);
        EXPECT_EQ(d.setting, c.setting);
    }
    // A stop asked by the user is a stop, whatever the tool printed or how it ended.
    EXPECT_EQ(Diagnose("venc: cannot write the output: Broken pipe\n", 128 + SIGKILL, true).cause,
              Cause::Stopped);
}

TEST(FailureReason, LastLinesKeepTheEndOfTheOutput) {
    EXPECT_EQ(failure_reason::LastLines("a\nb\n\n  \nc\rd\ne\n", 3), "b\nd\ne");
    EXPECT_EQ(failure_reason::LastLines("", 5), "");
    EXPECT_EQ(failure_reason::LastLines("only", 5), "only");
}

}  // namespace
