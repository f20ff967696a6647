#include "platform/CommandLine.h"

#include <gtest/gtest.h>
#include <random>

using namespace platform;
using Args = std::vector<std::string>;

TEST(CommandLine, SplitFollowsTheWindowsRules) {
    struct Case {
        const char* line;
        Args expected;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {" -sfm Video_Converter", {"-sfm", "Video_Converter"}},
        {"a\tb  c ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},  // quotes group inside a word
        {"\"\"", {""}},            // an empty argument
        {"\"\" \"\"", {"", ""}},
        {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},  // backslashes not before a quote: literal
        {"a\\\"b", {"a\"b"}},                 // 1 backslash + quote: literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},         // 2 backslashes + quote: one, and quoting
        {"a\\\\\\\"b", {"a\\\"b"}},           // 3 backslashes + quote: one and a quote
        {"\"a\\\\\" b", {"a\\", "b"}},        // trailing backslash of a quoted part
        {"\"a\"\"b\"", {"a\"b"}},             // "" inside quotes: one literal quote
        {"\"unclosed part", {"unclosed part"}},
        {"line\nbreak", {"line\nbreak"}},  // a newline is not a separator
        {"\"a b\"c d", {"a bc", "d"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
}

TEST(CommandLine, HostileFileNamesSurviveQuoting) {
    const Args names = {
        "",
        "plain.avi",
        "a\" -o \"/x",
        "\"",
        "\"\"",
        "ends with quote\"",
        "\\",
        "\\\\",
        "C:\\dir\\",
        "trailing backslash\\",
        "back\\\"slash quote",
        "\\\"",
        "  blanks at both ends  ",
        "\ttabs\t",
        "-o",
        "--help",
        "-sfm other",
        "$(rm -rf ~)",
        "`id`",
        "a;b|c&d>e<f",
        "line\nbreak\r\n",
        "*?[]{}~#!%",
        "caf\xC3\xA9 \xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE",           // Latin, Cyrillic
        "\xE8\xA7\x86\xE9\xA2\x91 \xE3\x83\x93\xE3\x83\x87\xE3\x82\xAA",  // Chinese, Japanese
        "\xD9\x81\xD9\x8A\xD8\xAF\xD9\x8A\xD9\x88 \xD7\x95\xD7\x99\xD7\x93\xD7\x90\xD7\x95",  // Arabic,
                                                                                              // Hebrew
        std::string(255, 'x'),
        std::string(254, 'x') + "\"",
        std::string(200, '\\') + "\"" + std::string(54, '\\'),
    };
    for (const std::string& name : names) {
        const std::string q = QuoteArgument(name);
        EXPECT_EQ(SplitCommandLine(q), Args{name}) << q;
        // in the place the program puts it: after the block name, before more options
        EXPECT_EQ(SplitCommandLine(" -sfm Block " + q + " -o " + QuoteArgument(name + "_1")),
                  (Args{"-sfm", "Block", name, "-o", name + "_1"}))
            << q;
    }
}

TEST(CommandLine, RandomArgumentListsRoundTrip) {
    // Byte strings drawn mostly from the characters the rules treat specially.
    const std::string alphabet = "\"\\ \t\n\r-a/.$`'\xC3\xA9";
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    for (int round = 0; round < 3000; ++round) {
        Args args(1 + rng() % 5);
        for (std::string& a : args) {
            size_t len = rng() % 12;
            for (size_t i = 0; i < len; ++i) {
                // now and then any byte at all except zero (argv cannot hold it)
                if (rng() % 10 == 0) {
                    a.push_back(static_cast<char>(1 + rng() % 255));
                } else {
                    a.push_back(alphabet[rng() % alphabet.size()]);
                }
            }
        }
        std::string line;
        for (const std::string& a : args)
            line += (rng() % 2 ? " " : " \t ") + QuoteArgument(a);
        ASSERT_EQ(SplitCommandLine(line), args) << "seed " << seed << " line [" << line << "]";
    }
}

TEST(CommandLine, WindowArgumentsAreFilesMadeAbsoluteByteForByte) {
    struct Case {
        std::vector<const char*> argv;
        std::string cwd;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {{"videoconverter"}, "/home/u", {}},
        {{"videoconverter", "/v/a.avi", "b.mkv", "sub/c d.mp4"},
         "/home/u",
         {"/v/a.avi", "/home/u/b.mkv", "/home/u/sub/c d.mp4"}},
        {{"videoconverter", "x.avi"}, "/", {"/x.avi"}},
        // options are not files, up to "--"; after it everything is
        {{"videoconverter", "--weird", "-x", "--", "-dash.avi", "--"},
         "/w",
         {"/w/-dash.avi", "/w/--"}},
        {{"videoconverter", "", "/v/two\nlines \xff.avi", "Видео/"},
         "/w",
         {"/v/two\nlines \xff.avi", "/w/Видео/"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPathArguments(static_cast<int>(c.argv.size()), c.argv.data(), c.cwd),
                  c.paths)
            << c.argv.size() << " arguments in " << c.cwd;
}
