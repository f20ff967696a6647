// The command line's parser: values, defaults and refusals; the matching of choices by their
// text; the JSON writer's strings and numbers.
#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "cli/CliOptions.h"
#include "cli/JsonLine.h"

namespace {

// Runs the command line's parser in the test's own process: each test hands ParseCliOptions a
// literal argument list and checks the CCliOptions it fills, or the error text that goes with a
// refusal. The helpers for times, sizes, choice texts and JSON are also called directly, with
// tables of accepted and refused texts, so a failure points to the helper or to the option built
// on it. The tests share no state. Within a test the same options object is sometimes parsed into
// again, and there the checks read the fields set by the latest call.
TEST(CliOptions, ParsesValuesAndKeepsInputsInOrder) {
    CCliOptions o;
    std::string err;
    // Both ways of giving a value are mixed, "--output=out" and "--size 640x360", with inputs
    // standing between the options. ASSERT ends the test on a refusal, since the fields below
    // would then mean nothing.
    ASSERT_TRUE(ParseCliOptions(
        {"--profile", "generic-mp4", "a.avi", "--output=out", "-y", "--size", "640x360", "--trim",
         "1:05-2:00", "--video-quality", "2", "dir", "--", "--join"},
        o, err))
        << err;
    EXPECT_EQ(o.profile, "generic-mp4");
    EXPECT_EQ(o.output, "out");
    EXPECT_TRUE(o.yes);
    EXPECT_FALSE(o.join);  // after "--" it is a file name
    // An index of -1 means that no number was given: "640x360" is kept as text, and its width and
    // height are stored beside it for the case that no entry shows that text.
    EXPECT_EQ(o.size.index, -1);
    EXPECT_EQ(o.size.text, "640x360");  // an entry showing it wins over a custom size
    EXPECT_EQ(o.customWidth, 640);
    EXPECT_EQ(o.customHeight, 360);
    EXPECT_TRUE(o.trim);
    // Trim points are held in milliseconds: 1:05 is 65 s, so 65000, and 2:00 is 120 s, so 120000.
    EXPECT_EQ(o.trimStart, 65000u);
    EXPECT_EQ(o.trimEnd, 120000u);
    // Plain digits go into index and leave text empty, so a choice carries one form or the other.
    EXPECT_EQ(o.videoQuality.index, 2);
    EXPECT_TRUE(o.videoQuality.text.empty());
    EXPECT_FALSE(o.audioQuality.Given());  // untouched choices keep the saved ones
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.avi", "dir", "--join"}));
}

TEST(CliOptions, RefusesBadInput) {
    // Each inner list is a whole command line that must fail by itself. The parser has no
    // profile's lists here, so the upper limits it applies to an index are its own. Switches such
    // as --json and --join refuse a value, and "1:2:3:4" has one field more than hours, minutes
    // and seconds.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--profile"},   // value missing
        {"--cpu", "3"},  // out of range
        {"--video-quality", "-1"},
        {"--video-quality", "16"},
        {"--video-quality", ""},
        {"--letterbox", "yes"},  // numbers only where no list shows texts
        {"-q", "-v"},
        {"--json=1"},
        {"--size", "640"},    // an index past any list is fine, but 640 > 63
        {"--size", "10x10"},  // too small to be a picture
        {"--trim", "20-10"},  // end before start
        {"--trim", "5"},
        {"--trim", "a-b"},
        {"--trim", "1:2:3:4-9:00:00"},
        {"--join=1"},
        {"--output", ""},
    };
    for (const auto& args : cases) {
        // Options and error text are new for each case; a message left from the case before would
        // otherwise satisfy the check that a refusal explains itself.
        CCliOptions o;
        std::string err;
        EXPECT_FALSE(ParseCliOptions(args, o, err)) << args[0];
        EXPECT_FALSE(err.empty()) << args[0];
    }
}

TEST(CliOptions, TimeTexts) {
    // Fields count from the right, seconds first: 2:03:04 is 2*3600 + 3*60 + 4 = 7384.
    const std::pair<const char*, unsigned> good[] = {
        {"0", 0}, {"75", 75}, {"1:15", 75}, {"01:00:01", 3601}, {"2:03:04", 7384}};
    for (auto& c : good) {
        // 99 is a value no row expects, so a parser that returns true without writing its result
        // fails the next check.
        unsigned s = 99;
        EXPECT_TRUE(ParseTimeText(c.first, s)) << c.first;
        EXPECT_EQ(s, c.second) << c.first;
    }
    // Each field needs digits, and a fraction is refused here although ParseTrimText takes one.
    for (const char* bad : {"", ":", "1:", ":5", "1.5", "-3", "1:2:3:4"}) {
        unsigned s = 0;
        EXPECT_FALSE(ParseTimeText(bad, s)) << bad;
    }
}

// A trim point takes milliseconds after the seconds; whole seconds mean what they meant.
TEST(CliOptions, TrimTextsInMilliseconds) {
    // The digits after the point are a decimal fraction, not a count of milliseconds: ".5" is 500
    // and ".05" is 50, so 1:15.05 gives 75000 + 50 = 75050.
    const std::pair<const char*, unsigned> good[] = {{"0", 0},
                                                     {"75", 75000},
                                                     {"1:15.5", 75500},
                                                     {"1:15.05", 75050},
                                                     {"01:00:01.999", 3601999},
                                                     {"2.001", 2001}};
    for (auto& c : good) {
        unsigned ms = 99;
        EXPECT_TRUE(ParseTrimText(c.first, ms)) << c.first;
        EXPECT_EQ(ms, c.second) << c.first;
    }
    // Four decimals are refused, not rounded, and a comma is no separator here, unlike in sizes.
    // 999999 hours would be about 3.6e12 ms, more than a 32-bit unsigned holds, and must be
    // refused, not wrapped.
    for (const char* bad :
         {"", ".5", "1.", "1.2345", "1.2a", "1,5", "1:2:3:4", "1.5.5", "999999:00:00"}) {
        unsigned ms = 0;
        EXPECT_FALSE(ParseTrimText(bad, ms)) << bad;
    }
    CCliOptions o;
    std::string err;
    ASSERT_TRUE(ParseCliOptions({"--trim", "1:02.250-1:02.5", "a.avi"}, o, err)) << err;
    EXPECT_EQ(o.trimStart, 62250u);
    EXPECT_EQ(o.trimEnd, 62500u);
    // Both ends come to 3500 ms. Start and end are compared as values, so equal ends are refused
    // as well as reversed ones.
    EXPECT_FALSE(ParseCliOptions({"--trim", "3.5-3.500", "a.avi"}, o, err)) << "an empty span";
}

// Sizes in decimal units (a limit stated either way is kept), a comma read as the decimal
// separator whatever the locale; the option refuses what is no size or out of range.
TEST(CliOptions, TargetSizes) {
    testlocale::ScopedCommaDecimal comma;
    // A number without a unit counts as megabytes, so "100" is 100000000, while "4096B" is taken
    // as exact bytes.
    const std::pair<const char*, long long> good[] = {
        {"25MB", 25000000},    {"25 mb", 25000000}, {"700KB", 700000}, {"1.5GB", 1500000000},
        {"4,7GB", 4700000000}, {"100", 100000000},  {"4096B", 4096},   {"0.5M", 500000}};
    for (auto& c : good) {
        long long bytes = -1;
        EXPECT_TRUE(ParseSizeText(c.first, bytes)) << c.first;
        EXPECT_EQ(bytes, c.second) << c.first;
    }
    for (const char* bad : {"", "MB", "25TB", "2.5.1MB", "-3MB", "25 MB extra", "1e3MB"}) {
        long long bytes = 0;
        EXPECT_FALSE(ParseSizeText(bad, bytes)) << bad;
    }
    CCliOptions o;
    std::string err;
    ASSERT_TRUE(ParseCliOptions({"--target-size", "25MB", "a.avi"}, o, err)) << err;
    EXPECT_EQ(o.targetBytes, 25000000);
    ASSERT_TRUE(ParseCliOptions({"--dvd-image", "ISO", "a"}, o, err)) << err;
    EXPECT_EQ(o.dvdImageForm, 1);
    EXPECT_FALSE(ParseCliOptions({"--dvd-image", "udf", "a"}, o, err));
    ASSERT_TRUE(ParseCliOptions({"--fit-disc", "dvd5", "a"}, o, err)) << err;
    EXPECT_EQ(o.fitDisc, 4);
    EXPECT_FALSE(ParseCliOptions({"--fit-disc", "dvd10", "a"}, o, err));
    // "3KB" and "20000GB" are written as sizes should be but lie outside the option's range; "abc"
    // is no size at all. The message must name the option in each case.
    for (const char* bad : {"3KB", "abc", "20000GB"}) {
        CCliOptions refused;
        EXPECT_FALSE(ParseCliOptions({"--target-size", bad, "a.avi"}, refused, err)) << bad;
        EXPECT_NE(err.find("--target-size"), std::string::npos) << err;
    }
    // --jobs: a count or auto (0); without it the saved setting (-1).
    EXPECT_EQ(CCliOptions().jobs, -1);
    for (const auto& [text, jobs] : std::vector<std::pair<const char*, int>>{
             {"1", 1}, {"2", 2}, {"64", 64}, {"auto", 0}, {"AUTO", 0}}) {
        CCliOptions j;
        ASSERT_TRUE(ParseCliOptions({"--jobs", text, "a"}, j, err)) << text << err;
        EXPECT_EQ(j.jobs, jobs) << text;
    }
    // Auto is stored as 0 but must be asked for by its word: a typed "0" is refused, as is 65, one
    // past the highest count.
    for (const char* bad : {"0", "65", "-1", "two", "2x", ""}) {
        CCliOptions refused;
        EXPECT_FALSE(ParseCliOptions({"--jobs", bad, "a"}, refused, err)) << bad;
        EXPECT_NE(err.find("--jobs"), std::string::npos) << err;
    }
}

TEST(CliOptions, LoudnessTargetsAndOff) {
    // Both ends of the range, -70 and -5, are accepted, and their neighbours -71 and -4 are
    // refused below. "off" is stored as 0, which no accepted level can be.
    const std::pair<const char*, int> good[] = {{"-16", -16},     {"-23", -23}, {"-14", -14},
                                                {"-14LUFS", -14}, {"off", 0},   {"OFF", 0},
                                                {"-70", -70},     {"-5", -5}};
    for (auto& c : good) {
        CCliOptions o;
        std::string err;
        // The level starts with a dash and must still be read as the option's value, not as
        // another option.
        ASSERT_TRUE(ParseCliOptions({"--loudness", c.first, "a.avi"}, o, err)) << c.first << err;
        EXPECT_TRUE(o.loudnessSet);
        EXPECT_EQ(o.loudness, c.second) << c.first;
    }
    // positive or out-of-range levels, decimals and words are refused, naming the option
    for (const char* bad : {"16", "-4", "-71", "-16.5", "loud", "-", "", "-16 LUFS x"}) {
        CCliOptions o;
        std::string err;
        EXPECT_FALSE(ParseCliOptions({"--loudness", bad, "a.avi"}, o, err)) << bad;
        EXPECT_NE(err.find("--loudness"), std::string::npos) << err;
    }
    CCliOptions unset;
    std::string err;
    ASSERT_TRUE(ParseCliOptions({"a.avi"}, unset, err));
    EXPECT_FALSE(unset.loudnessSet);
    // Three states: -1 when the option is not given, 1 for "all", 0 for "one".
    EXPECT_EQ(unset.keepAllAudio, -1);
    for (auto [text, value] : {std::pair<const char*, int>{"all", 1}, {"ALL", 1}, {"one", 0}}) {
        CCliOptions o;
        ASSERT_TRUE(ParseCliOptions({"--audio-tracks", text, "a.mkv"}, o, err)) << err;
        EXPECT_EQ(o.keepAllAudio, value) << text;
    }
    CCliOptions o;
    EXPECT_FALSE(ParseCliOptions({"--audio-tracks", "2", "a.mkv"}, o, err));
    EXPECT_NE(err.find("--audio-tracks"), std::string::npos) << err;
}

TEST(CliOptions, HelpNamesEveryOption) {
    const std::string help = CliUsage();
    // The list is kept by hand, so a new option is checked only once it is added here.
    for (const char* option :
         {"--list-profiles", "--profile",       "--list-options",  "--output",
          "--video-quality", "--audio-quality", "--size",          "--frame-rate",
          "--tv-type",       "--aspect",        "--letterbox",     "--video-codec",
          "--audio-codec",   "--audio-sample",  "--volume",        "--trim",
          "--audio-track",   "--subtitle",      "--charset",       "--subtitle-font",
          "--join",          "--disc-label",    "--decode-engine", "--cpu",
          "--yes",           "--help",          "--version",       "--quiet",
          "--verbose",       "--json",          "--target-size",   "--dvd-image",
          "--fit-disc",      "--loudness",      "--audio-tracks",  "--jobs"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
        // And the parser knows it (an unknown option is refused with a message naming it).
        CCliOptions o;
        std::string err;
        // The result is ignored: an option that needs a value, such as --profile, fails here for
        // lack of one, and only an "unknown option" message counts against it.
        ParseCliOptions({option}, o, err);
        EXPECT_EQ(err.find("unknown option"), std::string::npos) << option;
    }
}

}  // namespace

TEST(CliOptions, ChoicesByTextOrIndex) {
    CCliOptions o;
    std::string err;
    // Texts are stored as typed without looking for an entry; "16:9" starts with digits but is no
    // plain number, so it is a text too.
    ASSERT_TRUE(ParseCliOptions(
        {"--video-quality", "High Quality", "--audio-quality", "3", "--aspect", "16:9", "--size",
         "Original", "--cpu", "85% CPU usage", "--decode-engine", "1", "-q", "--json", "x"},
        o, err))
        << err;
    EXPECT_EQ(o.videoQuality.text, "High Quality");
    EXPECT_EQ(o.videoQuality.index, -1);
    EXPECT_EQ(o.audioQuality.index, 3);
    EXPECT_EQ(o.aspect.text, "16:9");
    EXPECT_EQ(o.size.text, "Original");
    EXPECT_EQ(o.customWidth, 0);  // not a size: no custom size behind it
    EXPECT_EQ(o.cpu.text, "85% CPU usage");
    EXPECT_EQ(o.decodeEngine.index, 1);
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.json);
    EXPECT_FALSE(o.verbose);

    // The last of a repeated option counts, whichever form each has.
    ASSERT_TRUE(ParseCliOptions({"--size", "640x360", "--size", "2"}, o, err)) << err;
    // "640x360" had filled the text and the custom size; the later index must clear both, or two
    // different sizes would be set at once.
    EXPECT_EQ(o.size.index, 2);
    EXPECT_TRUE(o.size.text.empty());
    EXPECT_EQ(o.customWidth, 0);
}

TEST(CliOptions, ChoiceTextsMatchWhateverTheirCase) {
    // Each inner list holds the spellings of one entry, and the result is the entry's position in
    // the outer list: "hohe qualität" matches the second spelling of entry 1.
    const std::vector<std::vector<std::string>> lists = {
        {"Best Quality", "Beste Qualit\xC3\xA4t"},
        {"High Quality", "Hohe Qualit\xC3\xA4t"},
        {"640x360"},
        {"\xD0\x92\xD1\x8B\xD1\x81\xD0\xBE\xD0\xBA\xD0\xBE\xD0\xB5"},  // "Высокое"
        {""},  // an empty spelling never matches
    };
    const std::pair<const char*, int> cases[] = {
        {"high quality", 1},
        {"HIGH QUALITY", 1},
        {"hohe qualit\xC3\xA4t", 1},
        {"HOHE QUALIT\xC3\x84T", 1},  // the umlaut in upper case
        {"640X360", 2},
        {"\xD0\xB2\xD1\x8B\xD1\x81\xD0\xBE\xD0\xBA\xD0\xBE\xD0\xB5", 3},  // "высокое"
        {"High", -1},  // a part of a text is not the text
        {"High Quality ", -1},
        {"", -1},
        {"\xff", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchChoiceText(c.first, lists), c.second) << c.first;
    // Letters of Latin Extended-A in both of its pairings, and the letters that have none.
    EXPECT_EQ(FoldCase("\xC5\x81\xC3\x93"
                       "D\xC5\xB9"),
              "\xC5\x82\xC3\xB3"
              "d\xC5\xBA");                                                       // ŁÓDŹ
    // Ÿ folds to ÿ, which lies in another block (U+0178 to U+00FF). The sign × sits among the
    // Latin-1 capitals, where the usual step of 0x20 would turn it into ÷, so it must stay as it
    // is.
    EXPECT_EQ(FoldCase("\xC5\xB8\xC3\x97\xC3\x9F"), "\xC3\xBF\xC3\x97\xC3\x9F");  // Ÿ× ß
}

TEST(CliJson, StringsAreValidJsonWhateverTheBytes) {
    // The string with a nul is built with its length, 5, because a plain literal would end at the
    // nul. Bad bytes are replaced one by one, so the three bytes of an encoded surrogate give
    // three U+FFFD.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
        {"line\nbreak\ttab\rret", "\"line\\nbreak\\ttab\\rret\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1b[2J\x07\x7f", "\"\\u001b[2J\\u0007\\u007f\""},
        {"\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE",
         "\"\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE\""},
        {"sep\xE2\x80\xA8par\xE2\x80\xA9", "\"sep\\u2028par\\u2029\""},
        // Bytes that are no UTF-8: each replaced, the rest kept.
        {"a\xff\xfe b", "\"a\xEF\xBF\xBD\xEF\xBF\xBD b\""},
        {"cut \xD0", "\"cut \xEF\xBF\xBD\""},
        {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.first), c.second) << c.first;
}

TEST(CliJson, NumbersUseADotUnderACommaLocale) {
    SKIP_WITHOUT_COMMA_LOCALE();
    testlocale::ScopedCommaDecimal comma;
    // Without the comma in force the checks below would pass and prove nothing.
    ASSERT_TRUE(comma.Ok());
    EXPECT_EQ(JsonNumber(45.678, 2), "45.68");
    EXPECT_EQ(JsonNumber(1234567.5, 1), "1234567.5");  // no grouping either
    EXPECT_EQ(JsonNumber(100, 2), "100.00");
    // Rounding leaves a negative zero, which printf would show as "-0.00"; the sign must go.
    EXPECT_EQ(JsonNumber(-0.001, 2), "0.00");
    EXPECT_EQ(JsonNumber(7, 0), "7");
    // Fields appear in the order of the calls. A negative value given to NumberOrNull becomes
    // null, and Line() closes the object and adds the line break, so one event is one line.
    EXPECT_EQ(CJsonLine("progress")
                  .Number("percent", 12.5, 2)
                  .NumberOrNull("fps", -1, 1)
                  .IntOrNull("left", 90)
                  .Bool("copied", false)
                  .Line(),
              "{\"event\":\"progress\",\"percent\":12.50,\"fps\":null,\"left\":90,"
              "\"copied\":false}\n");
}
