// Reasons in plain words from the cause the tools write into the shared block and from how
// they end.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <set>

#include "app/LangTable.h"
#include "app/ProgramValues.h"
#include "engine/FailureReason.h"

using failure_reason::Cause;
using failure_reason::Diagnose;

namespace {

int32_t Code(Cause c) {
    return static_cast<int32_t>(c);
}

TEST(FailureReason, TakesTheCauseTheToolWrote) {
    struct Case {
        int32_t code;
        const char* detail;
        int exit;
        Cause cause;
        const char* setting;
        int signal;
    } cases[] = {
        {Code(Cause::MissingSource), "", 1, Cause::MissingSource, "", 0},
        {Code(Cause::UnreadableSource), "", 1, Cause::UnreadableSource, "", 0},
        {Code(Cause::SourceNotAllowed), "", 1, Cause::SourceNotAllowed, "", 0},
        {Code(Cause::NoStream), "", 1, Cause::NoStream, "", 0},
        {Code(Cause::TrackMissing), "", 1, Cause::TrackMissing, "", 0},
        {Code(Cause::DiskFull), "", 1, Cause::DiskFull, "", 0},
        {Code(Cause::FolderNotWritable), "", 1, Cause::FolderNotWritable, "", 0},
        {Code(Cause::SettingsRefused), "crf=99", 1, Cause::SettingsRefused, "crf=99", 0},
        {Code(Cause::SettingsRefused), "721x480 at 29.97", 1, Cause::SettingsRefused,
         "721x480 at 29.97", 0},
        // A tool that caught the signal and ended on its own says which one.
        {Code(Cause::Killed), "15", 2, Cause::Killed, "", SIGTERM},
        {Code(Cause::Killed), "", 1, Cause::Killed, "", 0},
        {Code(Cause::Killed), "15x", 1, Cause::Killed, "", 0},
        // A size target too small names the smallest size, megabytes rounded up to a tenth.
        {Code(Cause::TargetTooSmall), "12345678", 1, Cause::TargetTooSmall, "12.4", 0},
        {Code(Cause::TargetTooSmall), "1000000", 1, Cause::TargetTooSmall, "1.0", 0},
        {Code(Cause::TargetTooSmall), "1000001", 1, Cause::TargetTooSmall, "1.1", 0},
        {Code(Cause::TargetTooSmall), "x", 1, Cause::TargetTooSmall, "", 0},
        // The detail of another cause is not a setting.
        {Code(Cause::DiskFull), "crf=99", 1, Cause::DiskFull, "", 0},
        // Nothing said (an older tool), a number from a newer tool, and the causes that only
        // the program decides: unknown, the log's lines tell the rest.
        {0, "", 1, Cause::Unknown, "", 0},
        {0, "", 0, Cause::Unknown, "", 0},
        {999, "x", 1, Cause::Unknown, "", 0},
        {-1, "", 1, Cause::Unknown, "", 0},
        {Code(Cause::Stopped), "", 1, Cause::Unknown, "", 0},
        {Code(Cause::Crashed), "11", 1, Cause::Unknown, "", 0},
        // How the tool ended goes before what it wrote.
        {Code(Cause::MissingSource), "", 128 + SIGKILL, Cause::Killed, "", SIGKILL},
        {0, "", 128 + SIGSEGV, Cause::Crashed, "", SIGSEGV},
        {0, "", 128 + SIGABRT, Cause::Crashed, "", SIGABRT},
        {0, "", 128 + SIGTERM, Cause::Killed, "", SIGTERM},
        {0, "", 128 + SIGHUP, Cause::Killed, "", SIGHUP},
        {0, "", 128 + SIGXFSZ, Cause::DiskFull, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " '" << c.detail << "' exit " << c.exit);
        const failure_reason::Diagnosis d = Diagnose(c.code, c.detail, c.exit, false);
        EXPECT_EQ(d.cause, c.cause);
        EXPECT_EQ(d.setting, c.setting);
        EXPECT_EQ(d.signal, c.signal);
    }
    // A stop asked by the user is a stop, whatever the tool wrote or how it ended.
    EXPECT_EQ(Diagnose(Code(Cause::DiskFull), "", 128 + SIGKILL, true).cause, Cause::Stopped);
    EXPECT_EQ(Diagnose(Code(Cause::Killed), "2", 2, true).cause, Cause::Stopped);
}

// Every cause has its own stable word for scripts and a text in every shipped language, with
// the setting or the signal in it where it has one.
TEST(FailureReason, EveryCauseHasAWordAndATextInEveryLanguage) {
    size_t count = 0;
    const Cause* all = failure_reason::AllCauses(&count);
    ASSERT_GT(count, 0u);
    std::set<std::string> words;
    for (size_t i = 0; i < count; ++i) {
        const std::string word = failure_reason::CauseWord(all[i]);
        EXPECT_FALSE(word.empty()) << Code(all[i]);
        for (char ch : word)
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(ch)) || ch == '-') << word;
        EXPECT_TRUE(words.insert(word).second) << "twice: " << word;
    }
    EXPECT_STREQ(failure_reason::CauseWord(Cause::None), "");
    EXPECT_STREQ(failure_reason::CauseWord(Cause::DiskFull), "disk-full");

    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(
            Lang().Load(std::string(VC_TEST_SOURCE_DIR) + "data/Languages/" + language + ".ini"));
        std::set<std::string> texts;
        for (size_t i = 0; i < count; ++i) {
            failure_reason::Diagnosis d;
            d.cause = all[i];
            d.setting = "crf=99";
            d.signal = 15;
            const std::string text = failure_reason::ReasonText(d);
            EXPECT_FALSE(text.empty()) << failure_reason::CauseWord(all[i]);
            EXPECT_TRUE(texts.insert(text).second) << "twice: " << text;
            if (all[i] == Cause::SettingsRefused)
                EXPECT_NE(text.find("crf=99"), std::string::npos) << text;
            if (all[i] == Cause::Killed || all[i] == Cause::Crashed)
                EXPECT_NE(text.find("15"), std::string::npos) << text;
        }
        // Ended from outside by an older tool that named no signal: no empty number.
        failure_reason::Diagnosis unnamed;
        unnamed.cause = Cause::Killed;
        const std::string text = failure_reason::ReasonText(unnamed);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("%s"), std::string::npos) << text;
        EXPECT_EQ(text.find("()"), std::string::npos) << text;
        EXPECT_EQ(text.find("signal )"), std::string::npos) << text;
    }
}

TEST(FailureReason, LastLinesKeepTheEndOfTheOutput) {
    EXPECT_EQ(failure_reason::LastLines("a\nb\n\n  \nc\rd\ne\n", 3), "b\nd\ne");
    EXPECT_EQ(failure_reason::LastLines("", 5), "");
    EXPECT_EQ(failure_reason::LastLines("only", 5), "only");
}

}  // namespace
