// What videoconverter-cli prints, read back byte by byte: file names with line breaks, terminal
// escape sequences, backslashes and bytes that are no UTF-8 give one result line each, shown
// escaped; paths are printed without "." and ".." steps; the encoder's reason for a failure and
// the option errors read as the program's own lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "TestFiles.h"
#include "platform/Folders.h"
#include "platform/Process.h"

namespace {

struct CliRun {
    int exitCode = -1;
    std::string out, err;  // standard output, standard error
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

class CliOutput : public ::testing::Test {
protected:
    static std::string suite_;  // the clip and the program folders, made once

    // A program folder: the executable copied (it finds its folder through itself), the rest
    // linked; venc may be replaced.
    static void MakeProgramFolder(const std::string& folder) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string real = VC_TEST_PROGRAM_DIR;
        std::ofstream(folder + "videoconverter-cli", std::ios::binary)
            << ReadWholeFile(real + "videoconverter-cli");
        ASSERT_EQ(chmod((folder + "videoconverter-cli").c_str(), 0755), 0);
        for (const char* name : {"venc", "vcdimage", "app.ini", "dsp_data.dll", "Languages",
                                 "libbrandkit.so", "fonts"})
            ASSERT_EQ(symlink((real + name).c_str(), (folder + name).c_str()), 0) << name;
    }

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vc-cli-output-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suite_ = std::string(pattern) + "/";
        MakeProgramFolder(suite_ + "program/");
        // An encoder that works for the probe's test conversion and fails every real one with
        // its own message, as venc does when the disk is full.
        MakeProgramFolder(suite_ + "failing/");
        ASSERT_EQ(unlink((suite_ + "failing/venc").c_str()), 0);
        std::ofstream(suite_ + "failing/venc")
            << "#!/bin/sh\n"
               "for a in \"$@\"; do case \"$a\" in */test.mpg|*/test_*.mpg) exec " +
                   ShellQuote(std::string(VC_TEST_PROGRAM_DIR) + "venc") +
                   " \"$@\";; esac; done\n"
                   "echo 'venc: cannot write the output file: No space left on device' >&2\n"
                   "exit 1\n";
        ASSERT_EQ(chmod((suite_ + "failing/venc").c_str(), 0755), 0);
        ASSERT_EQ(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                        "testsrc=size=320x240:rate=25:duration=1 -f lavfi -i "
                        "sine=frequency=440:duration=1 -c:v mpeg4 -c:a mp3 -shortest " +
                        ShellQuote(suite_ + "clip.avi")),
                  0);
    }
    static void TearDownTestSuite() { platform::RemoveTree(suite_); }

    void SetUp() override {
        char pattern[] = "/tmp/vc-cli-output-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = std::string(pattern) + "/";
        ASSERT_EQ(mkdir((tmp_ + "runtime").c_str(), 0700), 0);
    }
    void TearDown() override { platform::RemoveTree(tmp_); }

    CliRun Cli(const std::vector<std::string>& args, const std::string& program = "program/") {
        CliRun r;
        const std::string out = tmp_ + "stdout", err = tmp_ + "stderr";
        std::vector<std::string> argv = {
            "-c", "exec \"$0\" \"$@\" >" + ShellQuote(out) + " 2>" + ShellQuote(err),
            suite_ + program + "videoconverter-cli"};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::ChildProcess child;
        if (!child.StartArgv("/bin/sh", argv, "",
                             {"VC_RUNTIME_DIR=" + tmp_ + "runtime", "HOME=" + tmp_,
                              "XDG_CONFIG_HOME=" + tmp_ + "config"}))
            return r;
        while (!child.Wait(100)) {
        }
        r.exitCode = child.ExitCode();
        r.out = ReadWholeFile(out);
        r.err = ReadWholeFile(err);
        return r;
    }
    // The clip under a name in tmp_/in/.
    std::string Copy(const std::string& name) {
        const std::string in = tmp_ + "in/";
        mkdir(in.c_str(), 0755);
        std::ofstream(in + name, std::ios::binary) << ReadWholeFile(suite_ + "clip.avi");
        EXPECT_TRUE(Exists(in + name));
        return in + name;
    }

    std::string tmp_;
};
std::string CliOutput::suite_;

TEST_F(CliOutput, HostileNamesGiveOneEscapedLineEach) {
    struct Name {
        std::string raw, shown;  // base names (".avi" follows)
    } names[] = {
        {"song\nOK       song.mp3 -> converted.mpg", "song\\nOK       song.mp3 -> converted.mpg"},
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},  // retitle, clear
        {"back\\slash\\n", "back\\\\slash\\\\n"},  // a real backslash-n is not a line break
        {"\xff\xfe bytes", "\\xff\\xfe bytes"},
        {"tab\tand\rreturn", "tab\\tand\\rreturn"},
        {"\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE \xE2\x80\xAEgpj.avi", "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE \\xe2\\x80\\xaegpj.avi"},
    };
    // Given through a detour that the lines must not show.
    ASSERT_EQ(mkdir((tmp_ + "elsewhere").c_str(), 0755), 0);
    std::vector<std::string> args = {"-p", "generic-mpeg1", "-o", tmp_ + "./out/"};
    for (const Name& n : names) {
        Copy(n.raw + ".avi");
        args.push_back(tmp_ + "elsewhere/../in/" + n.raw + ".avi");
    }
    const CliRun r = Cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    const size_t count = sizeof(names) / sizeof(names[0]);
    EXPECT_EQ(lines.size(), 2 * count) << r.out;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return StartsWith(l, "OK "); }),
              static_cast<long>(count))
        << r.out;
    for (const Name& n : names) {
        const std::string in = tmp_ + "in/" + n.shown + ".avi";
        const std::string out = tmp_ + "out/" + n.shown + ".mpg";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "OK       " + in + " -> " + out), 1)
            << n.shown << "\n" << r.out;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) {
                                    return StartsWith(l, "Added    " + in + "  (320 X 240, ");
                                }),
                  1)
            << n.shown << "\n" << r.out;
        // The file itself has its real name.
        EXPECT_TRUE(Exists(tmp_ + "out/" + n.raw + ".mpg")) << n.shown;
    }
    // Nothing the terminal would act on, on either stream.
    for (const std::string* text : {&r.out, &r.err}) {
        EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\x07'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\r'), std::string::npos) << *text;
        EXPECT_EQ(text->find("\xE2\x80\xAE"), std::string::npos) << *text;
        EXPECT_EQ(text->find("\xff"), std::string::npos) << *text;
    }
}

// A failed conversion: one FAILED line with the escaped name, the encoder's own words once
// under it; the refusal of a file at adding time cannot forge a line either; option errors
// name the program.
TEST_F(CliOutput, FailuresAndErrorsReadAsTheProgramsOwnLines) {
    const std::string file = Copy("fail\x1b[31m\nOK       x.avi");
    CliRun r = Cli({"-p", "generic-mpeg1", "-o", tmp_ + "out", file}, "failing/");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[1], "FAILED   " + tmp_ + "in/fail\\x1b[31m\\nOK       x.avi") << r.out;
    EXPECT_NE(r.err.find("\n  venc: cannot write the output file: No space left on device\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("venc: venc:"), std::string::npos) << r.err;

    // A file the probe refuses: its message on standard error, where the lines after a
    // message's first are indented, so a name's line break cannot start a result line.
    const std::string noise = tmp_ + "in/noise\nOK       forged.avi";
    std::ofstream(noise) << std::string(5000, 'z');
    r = Cli({"-p", "generic-mpeg1", "-o", tmp_ + "out", noise, file});
    for (const std::string& line : Lines(r.out + r.err))
        EXPECT_FALSE(StartsWith(line, "OK       forged")) << r.out << r.err;
    EXPECT_NE(r.err.find("noise\n  OK       forged.avi"), std::string::npos) << r.err;

    const struct {
        std::vector<std::string> args;
        const char* line;
    } errors[] = {
        {{"-p", "disc-vcdimg", "--video-quality", "9", file},
         "videoconverter-cli: --video-quality 9: the profile's list has 4 entries (see "
         "--list-options)\n"},
        {{"-p", "disc-vcdimg", "--size", "0", file},
         "videoconverter-cli: --size: the picture size of a disc profile follows --tv-type\n"},
        {{"-p", "no\x1b[2J", file}, "videoconverter-cli: no profile \"no\\x1b[2J\" (see --list-profiles)\n"},
    };
    for (const auto& e : errors) {
        r = Cli(e.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, e.line);
    }
}

}  // namespace
