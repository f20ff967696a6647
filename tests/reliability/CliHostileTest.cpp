// videoconverter-cli against outside input it does not control: hostile file names through
// the probe, the batch, joining and both disc builds; settings, language and profile files full
// of garbage. Nothing may run, nothing may crash, every output lands under its right name.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include "ProgramFolder.h"
#include "ReliabilityEnv.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "platform/CommandLine.h"
#include "platform/Folders.h"
#include "profiles/ProfileDatabase.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// 250 bytes of "é" and one "e": 255 bytes with ".avi".
std::string TwoByteName() {
    std::string s;
    for (int i = 0; i < 125; ++i)
        s += "\xc3\xa9";
    return s + "e";
}

// Base names (".avi" follows) that have broken programs before: quotes, backslashes, blanks at
// the ends, options, shell syntax, line breaks, several scripts, and the longest names a Linux
// file system takes (255 bytes with ".avi", in one-byte and two-byte characters).
const std::vector<std::string>& HostileBases() {
    static const std::vector<std::string> bases = {
        "say \"hi\" -o \"x",
        "back\\slash\\\\ end\\",
        "  blanks at both ends  ",
        "-o -dash",
        "--help",
        "$(touch marker)",
        "`touch marker`;touch marker&",
        "line\nbreak\rreturn\ttab",
        "\xc3\x9cml\xc3\xa4ut \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
        "\xe4\xbd\xa0\xe5\xa5\xbd \xe3\x81\x93\xe3\x82\x93 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d "
        "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7",
        std::string(251, 'n'),
        TwoByteName(),
    };
    return bases;
}

class CliHostile : public ::testing::Test {
protected:
    static std::string suite_;    // clip and program folder, made once
    static std::string program_;  // ends with "/"

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vc-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suite_ = std::string(pattern) + "/";
        program_ = suite_ + "program/";
        MakeProgramFolder(program_);
        ASSERT_TRUE(MakeClip(CodedClip(2, "mpeg4", "mp3"), suite_ + "clip.avi"));
    }
    static void TearDownTestSuite() { platform::RemoveTree(suite_); }

    // The program finds its folder through its own executable: copy it; the rest are links
    // unless a test replaces them.
    static void MakeProgramFolder(const std::string& folder) {
        ASSERT_EQ(
            ::MakeProgramFolder(folder, {"venc", "vcdimage", "dvdimage", "app.ini", "dsp_data.dll",
                                         "Languages", "libbrandkit.so", "fonts"}),
            "");
    }

    void SetUp() override {
        char pattern[] = "/tmp/vc-hostile-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = std::string(pattern) + "/";
        runtime_ = tmp_ + "runtime";
        ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
        work_ = tmp_ + "cwd/";
        ASSERT_EQ(mkdir(work_.c_str(), 0755), 0);
    }
    void TearDown() override {
        // No name may have run a command: there is no marker anywhere the run could reach.
        for (const std::string& folder : {tmp_, work_, tmp_ + "in/", tmp_ + "out/", runtime_ + "/"})
            EXPECT_FALSE(Exists(folder + "marker")) << folder;
        platform::RemoveTree(tmp_);
    }

    int Cli(const std::vector<std::string>& args, std::string* output,
            const std::string& program = "") {
        const std::string log = tmp_ + "cli.log";
        // The working folder is the test's, so a command that ran would leave its marker there.
        std::vector<std::string> argv = {
            "-c", "cd \"$0\" && exec \"$@\"", work_,
            (program.empty() ? program_ : program) + "videoconverter-cli"};
        argv.insert(argv.end(), args.begin(), args.end());
        const int code = RunProgram("/bin/sh", argv,
                                    {log,
                                     {"VC_RUNTIME_DIR=" + runtime_, "HOME=" + tmp_,
                                      "XDG_CONFIG_HOME=" + tmp_ + "config"}})
                             .exitCode;
        *output = ReadWholeFile(log);
        return code;
    }
    // Copies the clip under each hostile name into tmp_/in/; returns the paths.
    std::vector<std::string> HostileInputs() {
        const std::string in = tmp_ + "in/";
        EXPECT_EQ(mkdir(in.c_str(), 0755), 0);
        const std::string clip = ReadWholeFile(suite_ + "clip.avi");
        std::vector<std::string> paths;
        for (const std::string& base : HostileBases()) {
            std::ofstream(in + base + ".avi", std::ios::binary) << clip;
            EXPECT_TRUE(Exists(in + base + ".avi")) << base;
            paths.push_back(in + base + ".avi");
        }
        return paths;
    }

    std::string tmp_, runtime_, work_;
};
std::string CliHostile::suite_;
std::string CliHostile::program_;

TEST_F(CliHostile, TheQuotingFunctionRoundTripsEveryName) {
    // The names as the command builder puts them: quoted, among other arguments.
    for (const std::string& base : HostileBases()) {
        const std::string path = "/x/" + base + ".avi";
        const std::vector<std::string> args = platform::SplitCommandLine(
            platform::QuoteArgument(path) + " -o " + platform::QuoteArgument(path + ".mpg") +
            " -sfm " + platform::QuoteArgument(base));
        ASSERT_EQ(args.size(), 5u) << base;
        EXPECT_EQ(args[0], path);
        EXPECT_EQ(args[2], path + ".mpg");
        EXPECT_EQ(args[4], base);
    }
}

TEST_F(CliHostile, EachNameConvertsUnderItsOwnName) {
    const std::vector<std::string> inputs = HostileInputs();
    const std::string out = tmp_ + "out";
    std::vector<std::string> args = {"-p", "generic-mpeg1", "-o", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    std::string output;
    const int code = Cli(args, &output);
    EXPECT_EQ(code, 0) << output;
    std::vector<std::string> want;
    for (const std::string& base : HostileBases())
        want.push_back(base + ".mpg");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ListFolder(out), want) << output;
    for (const std::string& name : want)
        EXPECT_NEAR(ProbeDuration(out + "/" + name, tmp_ + "ffprobe.log"), 2.0, 0.5) << name;
}

TEST_F(CliHostile, JoiningHostileNames) {
    const std::vector<std::string> inputs = HostileInputs();
    const std::string out = tmp_ + "out";
    // The first name of the list names the joined file.
    std::vector<std::string> args = {"--join", "-p", "generic-mpeg1", "-o", out};
    args.insert(args.end(), inputs.begin(), inputs.begin() + 5);
    std::string output;
    EXPECT_EQ(Cli(args, &output), 0) << output;
    EXPECT_EQ(ListFolder(out), std::vector<std::string>{HostileBases()[0] + ".mpg"}) << output;
    EXPECT_NEAR(ProbeDuration(out + "/" + HostileBases()[0] + ".mpg", tmp_ + "ffprobe.log"), 10.0,
                1.0);
}

TEST_F(CliHostile, DiscImagesFromHostileNames) {
    const std::vector<std::string> inputs = HostileInputs();
    struct Case {
        const char* profile;
        std::vector<std::string> files;  // expected in the image folder
    } cases[] = {
        {"disc-vcdimg", {"VideoCD.bin", "VideoCD.cue"}},
        {"disc-dvdimg", {"AUDIO_TS", "VIDEO_TS"}},
    };
    for (const Case& c : cases) {
        const std::string out = tmp_ + "out-" + c.profile;
        // Quotes, backslashes, a leading dash, shell syntax, a line break, other scripts.
        std::vector<std::string> args = {"-p",      c.profile, "--disc-label", "LABEL",
                                         "-o",      out,       inputs[0],      inputs[1],
                                         inputs[3], inputs[5], inputs[7],      inputs[8]};
        std::string output;
        EXPECT_EQ(Cli(args, &output), 0) << c.profile << "\n" << output;
        EXPECT_EQ(ListFolder(out), std::vector<std::string>{"LABEL"}) << c.profile;
        EXPECT_EQ(ListFolder(out + "/LABEL"), c.files) << c.profile << "\n" << output;
    }
}

// Files the program reads at start-up, full of garbage: it starts with defaults or refuses
// with a message, and never crashes.
class CliGarbage : public CliHostile {
protected:
    void SetUp() override {
        CliHostile::SetUp();
        program2_ = tmp_ + "program/";
        MakeProgramFolder(program2_);
    }
    void Replace(const std::string& name, const std::string& bytes) {
        ASSERT_EQ(unlink((program2_ + name).c_str()), 0);
        std::ofstream(program2_ + name, std::ios::binary) << bytes;
    }
    static std::string Noise(size_t size, unsigned seed) {
        std::string s(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            seed = seed * 1103515245u + 12345u;
            s[i] = static_cast<char>(seed >> 16);
        }
        return s;
    }
    // Converts the clip with the given program folder; returns the exit code.
    int Convert(std::string* output) {
        return Cli({"-p", "generic-mpeg1", "-o", tmp_ + "out", suite_ + "clip.avi"}, output,
                   program2_);
    }
    std::string program2_;
};

TEST_F(CliGarbage, SettingsFile) {
    std::string output;
    const int list = Cli({"--list-profiles"}, &output, program2_);
    ASSERT_EQ(list, 0) << output;
    std::string section;  // the section of generic-mpeg1, for its choice record
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (Has(line, "\tgeneric-mpeg1\t"))
            section = line.substr(line.find('\t') + 1,
                                  line.find('\t', line.find('\t') + 1) - line.find('\t') - 1);
    ASSERT_FALSE(section.empty()) << output;
    const std::string overlong(100000, 'v');
    const std::string settings =
        Noise(5000, 1) + "\n[main]\nOutputFolder=" + overlong + "\nLanguageFileName=" + overlong +
        "\nDecodeEngine=77\nCPUUsage=-9\nOutputFormat=123456789\nVolume=99999999999\n"
        "DVDChapter=-5\nDiscLabel=" +
        overlong + "\n[" + section + "]\n" +
        "video_quality=99999\nvideo_size=-7\nvideo_codec=2147483647\naudio_quality=-2147483648\n"
        "audio_codec=8\naudio_sample=100\nvideo_frame=-1\nvideo_aspect=64\nvideo_tvtype=33\n"
        "custom_width=999999\ncustom_height=-1\n" +
        Noise(3000, 2) + "\n[" + std::string(5000, '[') + "]\n" + overlong + "=" + overlong + "\n";
    ASSERT_EQ(unlink((program2_ + "dsp_data.dll").c_str()), 0);  // keep the real database
    ASSERT_EQ(symlink((std::string(VC_TEST_PROGRAM_DIR) + "dsp_data.dll").c_str(),
                      (program2_ + "dsp_data.dll").c_str()),
              0);
    std::ofstream(program2_ + "savedata.dll", std::ios::binary) << settings;
    const int code = Convert(&output);
    // The options given win over the settings' nonsense. A choice index past its list reads
    // as no choice (the window would store -1 for it): the conversion either works with
    // what is left or fails as a row, with the encoder's reason; never a crash.
    if (code == 0) {
        EXPECT_NEAR(ProbeDuration(tmp_ + "out/clip.mpg", tmp_ + "ffprobe.log"), 2.0, 0.5);
    } else {
        EXPECT_EQ(code, 1) << output;
        EXPECT_TRUE(Has(output, "FAILED   " + suite_ + "clip.avi")) << output;
        // the reason is shown in the user's words
        EXPECT_TRUE(Has(output, "FAILED   " + suite_ + "clip.avi: ")) << output;
    }
    EXPECT_EQ(ReadWholeFile(program2_ + "savedata.dll"), settings);  // the CLI never writes it
}

TEST_F(CliGarbage, LanguageFile) {
    ASSERT_EQ(unlink((program2_ + "Languages").c_str()), 0);
    ASSERT_EQ(mkdir((program2_ + "Languages").c_str(), 0755), 0);
    std::string lang = "[General]\nOK=" + std::string(300000, 'k') + "\n[MainDialog]\n";
    for (int i = 0; i < 2000; ++i)
        lang += "Key " + std::to_string(i) + "=" + Noise(50, i) + "\n";
    lang += Noise(100000, 3);
    std::ofstream(program2_ + "Languages/English.ini", std::ios::binary) << lang;
    std::string output;
    const int code = Convert(&output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_NEAR(ProbeDuration(tmp_ + "out/clip.mpg", tmp_ + "ffprobe.log"), 2.0, 0.5);
}

TEST_F(CliGarbage, ProfileDatabase) {
    const std::string plain = ReadWholeFile(std::string(VC_TEST_SOURCE_DIR) + "data/profiles.ini");
    ASSERT_FALSE(plain.empty());
    struct Case {
        const char* what;
        std::string text;    // unscrambled; scrambled before use
        bool mpeg1Converts;  // generic-mpeg1 still there and usable
    } cases[] = {
        {"noise", Noise(20000, 4), false},
        {"empty", "", false},
        {"overlong values and lists, 200 more sections",
         plain +
             [] {
                 std::string extra;
                 for (int i = 0; i < 200; ++i)
                     extra += "[extra " + std::to_string(i) +
                              "]\nprofile_shortname=" + std::string(5000, 's') +
                              "\nvideo_quality={" + std::string(3000, 'q') + "," +
                              std::string(40000, ',') +
                              "}\nvideo_bitrate={99999999999999,-99999999999,x}\ncommand1=" +
                              std::string(70000, 'c') + "\n";
                 return extra;
             }(),
         true},
        {"a section of nothing but long lines",
         "[" + std::string(100000, 'p') + "]\n" + std::string(100000, '=') + "\n", false},
    };
    for (const Case& c : cases) {
        Replace("dsp_data.dll", DescrambleBytes(c.text, kProfileKey));
        std::string output;
        const int list = Cli({"--list-profiles"}, &output, program2_);
        EXPECT_LT(list, 128) << c.what << "\n" << output.substr(0, 2000);
        EXPECT_LE(std::count(output.begin(), output.end(), '\n'), 64 + 2) << c.what;
        const int code = Convert(&output);
        EXPECT_LT(code, 128) << c.what;
        if (c.mpeg1Converts) {
            EXPECT_EQ(code, 0) << c.what << "\n" << output.substr(0, 2000);
            EXPECT_NEAR(ProbeDuration(tmp_ + "out/clip.mpg", tmp_ + "ffprobe.log"), 2.0, 0.5);
        } else {
            EXPECT_NE(code, 0) << c.what;
            EXPECT_FALSE(output.empty()) << c.what;  // a refusal says so
        }
        platform::RemoveTree(tmp_ + "out");
    }
}

}  // namespace
