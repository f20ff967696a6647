// The disc tools' command line: values, flags, and the errors that name the argument.
#include "common/ToolArgs.h"

#include <gtest/gtest.h>

namespace {

struct Parsed {
    std::string sfm, out;
    bool toc = false;
    std::vector<std::string> files;
};

// Binds each option to a field of p. A repeatable option has no list of its own: -f writes to the
// local file, and its callback runs after each value is stored, copying it into p.files before the
// next -f overwrites it.
bool Parse(const std::vector<std::string>& args, Parsed& p, std::string& error) {
    std::string file;
    const std::vector<ToolOption> options = {
        {"-sfm", &p.sfm},
        {"-o", &p.out},
        {"-T", &p.toc},
        {"-f", &file,
         [&](std::string& e) {
             // An empty argument does count as a value, so only this check refuses it.
             if (file.empty()) {
                 e = "-f needs a file name";
                 return false;
             }
             p.files.push_back(file);
             return true;
         }},
    };
    return ParseToolArguments(args, options, error);
}

TEST(ToolArgs, ValuesFlagsAndRepeatedOptionsInAnyOrder) {
    Parsed p;
    std::string error;
    ASSERT_TRUE(Parse({"-f", "/tmp/видео 1.mpg", "-T", "-o", "-dir-", "-f", "b.mpg", "-sfm", "x"},
                      p, error))
        << error;
    EXPECT_EQ(p.out, "-dir-");  // a value may start with a dash
    EXPECT_EQ(p.sfm, "x");
    EXPECT_TRUE(p.toc);
    EXPECT_EQ(p.files, (std::vector<std::string>{"/tmp/видео 1.mpg", "b.mpg"}));
}

TEST(ToolArgs, ErrorsNameTheArgument) {
    // The whole message is compared, not a part of it. "-TT" shows that names match as a whole: it
    // is neither -T twice nor -T with a value.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"-o"}, "-o needs a value"},
        {{"-T", "-x"}, "unknown argument \"-x\""},
        {{"file.mpg"}, "unknown argument \"file.mpg\""},
        {{"-f", ""}, "-f needs a file name"},
        {{"-TT"}, "unknown argument \"-TT\""},
    };
    for (const auto& c : cases) {
        Parsed p;
        std::string error;
        EXPECT_FALSE(Parse(c.args, p, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
