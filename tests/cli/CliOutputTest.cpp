// What videoconverter-cli prints, read back byte by byte: file names with line breaks, terminal
// escape sequences, backslashes and bytes that are no UTF-8 give one result line each, shown
// escaped; paths are printed without "." and ".." steps; the encoder's reason for a failure and
// the option errors read as the program's own lines; --json events parse line by line; --quiet,
// --verbose and --version print what they promise; choices are taken by their shown text.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "CommaLocale.h"
#include "ProgramFolder.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "protocol/SharedBlock.h"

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
        ASSERT_EQ(::MakeProgramFolder(folder, {"venc", "vcdimage", "app.ini", "dsp_data.dll",
                                               "Languages", "libbrandkit.so", "fonts"}),
                  "");
    }

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vc-cli-output-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suite_ = std::string(pattern) + "/";
        MakeProgramFolder(suite_ + "program/");
        // An encoder that works for the probe's test conversion and fails every real one with
        // its own messages, the last as venc's when the disk is full.
        MakeProgramFolder(suite_ + "failing/");
        ASSERT_EQ(unlink((suite_ + "failing/venc").c_str()), 0);
        std::ofstream(suite_ + "failing/venc")
            << "#!/bin/sh\n"
               "for a in \"$@\"; do case \"$a\" in */test.mpg|*/test_*.mpg) exec " +
                   ShellQuote(std::string(VC_TEST_PROGRAM_DIR) + "venc") +
                   " \"$@\";; esac; done\n"
                   "for n in 1 2 3 4 5 6; do echo \"venc: writing part $n\"; done\n"
                   "echo 'venc: cannot write the output file: No space left on device' >&2\n"
                   // and, as the real one does, the cause into the shared block
                   "exec " +
                   ShellQuote(VC_TEST_FAKE_VENC) + " --cause " +
                   std::to_string(static_cast<int>(ToolCause::DiskFull)) + " '' \"$@\"\n";
        ASSERT_EQ(chmod((suite_ + "failing/venc").c_str(), 0755), 0);
        std::string why;
        ASSERT_TRUE(MakeClip(CodedClip(1, "mpeg4", "mp3"), suite_ + "clip.avi", &why)) << why;
        // Long enough for the engine's progress steps, with a second audio stream that the
        // one-stream clip lacks: "--audio-track 1" converts this and fails that, in the real
        // encoder.
        ASSERT_EQ(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                        "testsrc=size=320x240:rate=25:duration=8 -f lavfi -i sine=duration=8 "
                        "-f lavfi -i sine=frequency=220:duration=8 -map 0 -map 1 -map 2 -c:v "
                        "mpeg4 -c:a mp3 -shortest " +
                        ShellQuote(suite_ + "two-audio.avi")),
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

    CliRun Cli(const std::vector<std::string>& args, const std::string& program = "program/",
               const std::vector<std::string>& env = {}) {
        CliRun r;
        const std::string out = tmp_ + "stdout", err = tmp_ + "stderr";
        std::vector<std::string> argv = {
            "-c", "exec \"$0\" \"$@\" >" + ShellQuote(out) + " 2>" + ShellQuote(err),
            suite_ + program + "videoconverter-cli"};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::ChildProcess child;
        std::vector<std::string> environment = {"VC_RUNTIME_DIR=" + tmp_ + "runtime",
                                                "HOME=" + tmp_,
                                                "XDG_CONFIG_HOME=" + tmp_ + "config"};
        environment.insert(environment.end(), env.begin(), env.end());
        if (!child.StartArgv("/bin/sh", argv, "", environment))
            return r;
        while (!child.Wait(100)) {
        }
        r.exitCode = child.ExitCode();
        r.out = ReadWholeFile(out);
        r.err = ReadWholeFile(err);
        return r;
    }
    // The clip under a name in tmp_/in/.
    std::string Copy(const std::string& name, const std::string& clip = "clip.avi") {
        const std::string in = tmp_ + "in/";
        mkdir(in.c_str(), 0755);
        EXPECT_TRUE(Exists(CopyFile(suite_ + clip, in + name)));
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
        {"\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE \xE2\x80\xAEgpj.avi",
         "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE \\xe2\\x80\\xaegpj.avi"},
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
            << n.shown << "\n"
            << r.out;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) {
                                    return StartsWith(l, "Added    " + in + "  (320 X 240 (4:3), ");
                                }),
                  1)
            << n.shown << "\n"
            << r.out;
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

// What the engine makes of the failing encoder's "No space left on device".
const std::string kDiskFull = "The disk is full or the file too large.";

// A failed conversion: one FAILED line with the escaped name, the encoder's own words once
// under it; the refusal of a file at adding time cannot forge a line either; option errors
// name the program.
TEST_F(CliOutput, FailuresAndErrorsReadAsTheProgramsOwnLines) {
    const std::string file = Copy("fail\x1b[31m\nOK       x.avi");
    CliRun r = Cli({"-p", "generic-mpeg1", "-o", tmp_ + "out", file}, "failing/");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // the reason in the user's words ends the line; the encoder's own words are for -v
    EXPECT_EQ(lines[1], "FAILED   " + tmp_ + "in/fail\\x1b[31m\\nOK       x.avi: " + kDiskFull)
        << r.out;
    EXPECT_EQ(r.err.find("No space left on device"), std::string::npos) << r.err;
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
        {{"-p", "no\x1b[2J", file},
         "videoconverter-cli: no profile \"no\\x1b[2J\" (see --list-profiles)\n"},
    };
    for (const auto& e : errors) {
        r = Cli(e.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, e.line);
    }
}

QJsonObject ParseObject(const std::string& line, std::string& error) {
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &e);
    if (e.error != QJsonParseError::NoError)
        error = e.errorString().toStdString();
    else if (!doc.isObject())
        error = "not an object";
    return doc.object();
}

// A number, or null for "not known"; anything else is a fault.
bool NumberOrNull(const QJsonObject& o, const char* key) {
    return o.contains(key) && (o[key].isDouble() || o[key].isNull());
}

// A batch with one file that converts and one that the real encoder refuses, as a script reads
// it: every line of standard output one JSON object with the documented fields, under a
// comma-decimal locale, for a name that no JSON string may hold as it is.
TEST_F(CliOutput, JsonEventsOfABatchWithAFailure) {
    std::vector<std::string> env;
    if (!testlocale::CommaDecimalName().empty())
        env = testlocale::CommaDecimalEnvironment();
    const std::string good = Copy("say \"hi\"\\\n\xff.avi", "two-audio.avi");
    const std::string bad = Copy("one stream.avi");
    // The failure first: the good file's progress then counts it among the files done (one
    // after the other).
    const CliRun r = Cli({"--json", "--jobs", "1", "-p", "generic-mpeg1", "-o", tmp_ + "out",
                          "--audio-track", "1", bad, good},
                         "program/", env);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;

    std::vector<QJsonObject> events;
    for (const std::string& line : Lines(r.out)) {
        std::string error;
        events.push_back(ParseObject(line, error));
        ASSERT_EQ(error, "") << line;
    }
    auto named = [&](const char* event) {
        std::vector<QJsonObject> found;
        for (const QJsonObject& e : events)
            if (e["event"].toString() == event)
                found.push_back(e);
        return found;
    };
    // Every line is an event the documentation names, and the summary comes last.
    for (const QJsonObject& e : events)
        EXPECT_TRUE(QStringList({"added", "progress", "result", "summary", "error", "question"})
                        .contains(e["event"].toString()))
            << e["event"].toString().toStdString();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"].toString(), "summary");

    const std::vector<QJsonObject> added = named("added");
    ASSERT_EQ(added.size(), 2u) << r.out;
    EXPECT_EQ(added[0]["path"].toString(), QString::fromStdString(bad));
    EXPECT_EQ(added[0]["row"].toInt(-1), 0);
    // The name's quote, backslash and line break come back as they are; the byte that is
    // no UTF-8 as U+FFFD.
    EXPECT_EQ(added[1]["path"].toString(),
              QString::fromStdString(tmp_ + "in/say \"hi\"\\\n") + QChar(0xFFFD) + ".avi");
    EXPECT_EQ(added[1]["row"].toInt(), 1);
    EXPECT_EQ(added[1]["duration"].toInt(), 8);
    EXPECT_EQ(added[1]["size"].toDouble(), static_cast<double>(ReadWholeFile(good).size()));
    EXPECT_EQ(added[1]["width"].toInt(), 320);
    EXPECT_EQ(added[1]["height"].toInt(), 240);
    EXPECT_EQ(added[1]["display_aspect"].toString(), "4:3");
    EXPECT_EQ(added[1]["video_codec"].toString(), "mpeg4");
    EXPECT_EQ(added[1]["audio_codec"].toString(), "mp3");
    EXPECT_EQ(added[1]["decode_script"], QJsonValue(false));

    const std::vector<QJsonObject> progress = named("progress");
    ASSERT_FALSE(progress.empty()) << r.out;
    for (const QJsonObject& p : progress) {
        EXPECT_EQ(p["stage"].toString(), "convert");
        EXPECT_EQ(p["files"].toInt(), 2);
        EXPECT_EQ(p["row"].toInt(-1) + 1, p["file"].toInt());
        EXPECT_TRUE(p["percent"].isDouble());
        EXPECT_GE(p["percent"].toDouble(), 0);
        EXPECT_LE(p["percent"].toDouble(), 100);
        for (const char* key : {"batch_percent", "fps", "speed", "file_seconds_left",
                                "batch_seconds_left", "predicted_bytes"})
            EXPECT_TRUE(NumberOrNull(p, key)) << key;
        // The whole batch is past the first file's share (1 s of 9) while the second runs.
        if (p["row"].toInt() == 1 && p["batch_percent"].isDouble()) {
            EXPECT_GE(p["batch_percent"].toDouble(), 100.0 / 9 - 0.01);
            EXPECT_LE(p["batch_percent"].toDouble(), 100);
        }
        EXPECT_TRUE(p["elapsed"].isDouble());
    }

    const std::vector<QJsonObject> results = named("result");
    ASSERT_EQ(results.size(), 2u) << r.out;
    EXPECT_EQ(results[0]["row"].toInt(-1), 0);
    EXPECT_EQ(results[0]["result"].toString(), "failed");
    EXPECT_TRUE(results[0]["output"].isNull());
    // The reason in words once the engine tells it; never an empty text.
    EXPECT_TRUE(results[0]["reason"].isNull() || !results[0]["reason"].toString().isEmpty());
    EXPECT_TRUE(results[0].contains("copied"));
    EXPECT_EQ(results[1]["row"].toInt(), 1);
    EXPECT_EQ(results[1]["path"], added[1]["path"]);
    EXPECT_EQ(results[1]["result"].toString(), "converted");
    EXPECT_EQ(results[1]["output"].toString(),
              QString::fromStdString(tmp_ + "out/say \"hi\"\\\n") + QChar(0xFFFD) + ".mpg");
    EXPECT_TRUE(Exists(tmp_ + "out/say \"hi\"\\\n\xff.mpg"));
    EXPECT_TRUE(results[1]["reason"].isNull());
    EXPECT_EQ(results[1]["copied"], QJsonValue(false));

    const QJsonObject summary = events.back();
    EXPECT_EQ(summary["converted"].toInt(), 1);
    EXPECT_EQ(summary["failed"].toInt(), 1);
    EXPECT_EQ(summary["stopped"].toInt(), 0);
    EXPECT_EQ(summary["refused"].toInt(), 0);
    EXPECT_EQ(summary["exit_status"].toInt(), r.exitCode);

    // The encoder's words are for the reader of standard error.
    EXPECT_NE(r.err.find("-aid 1"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("{\"event\""), std::string::npos) << r.err;
}

// A refused file and the program's own errors are "error" events too; a usage error still
// exits 2.
// --jobs 2: two files converted at once, each progress event about the file its row names, the
// batch's figures for the whole batch, one result per file and every file converted whole.
TEST_F(CliOutput, JsonEventsOfTwoFilesAtOnce) {
    const std::vector<std::string> in = {Copy("one.avi", "two-audio.avi"),
                                         Copy("two.avi", "two-audio.avi"),
                                         Copy("three.avi", "two-audio.avi")};
    const CliRun r = Cli(
        {"--json", "--jobs", "2", "-p", "generic-mpeg1", "-o", tmp_ + "out", in[0], in[1], in[2]});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<QJsonObject> progress, results;
    for (const std::string& line : Lines(r.out)) {
        std::string error;
        const QJsonObject e = ParseObject(line, error);
        ASSERT_EQ(error, "") << line;
        if (e["event"].toString() == "progress")
            progress.push_back(e);
        else if (e["event"].toString() == "result")
            results.push_back(e);
    }
    int mostRunning = 0;
    std::set<int> rowsSeen;
    for (const QJsonObject& p : progress) {
        ASSERT_TRUE(p["row"].isDouble()) << p["row"].toString().toStdString();
        EXPECT_EQ(p["row"].toInt() + 1, p["file"].toInt());
        EXPECT_EQ(p["files"].toInt(), 3);
        rowsSeen.insert(p["row"].toInt());
        mostRunning = std::max(mostRunning, p["running"].toInt());
        EXPECT_LE(p["running"].toInt(), 2);
    }
    EXPECT_EQ(mostRunning, 2) << r.out;
    EXPECT_GE(rowsSeen.size(), 2u);
    ASSERT_EQ(results.size(), 3u) << r.out;
    std::set<int> rows;
    std::set<std::string> outputs;
    for (const QJsonObject& res : results) {
        EXPECT_EQ(res["result"].toString(), "converted");
        rows.insert(res["row"].toInt());
        const std::string output = res["output"].toString().toStdString();
        outputs.insert(output);
        // each file whole: 8 s, read by ffprobe
        const std::string probed = tmp_ + "duration.txt";
        ASSERT_EQ(Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                        ShellQuote(output) + " >" + ShellQuote(probed)),
                  0);
        EXPECT_NEAR(std::atof(ReadWholeFile(probed).c_str()), 8.0, 0.5) << output;
    }
    EXPECT_EQ(rows, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(outputs, (std::set<std::string>{tmp_ + "out/one.mpg", tmp_ + "out/two.mpg",
                                              tmp_ + "out/three.mpg"}));
    // Nothing of the rows' blocks, channels and logs is left in the runtime folder.
    EXPECT_EQ(ListFolder(tmp_ + "runtime"), std::vector<std::string>{});
}

TEST_F(CliOutput, JsonErrorsAreEvents) {
    const std::string noise = tmp_ + "noise.avi";
    std::ofstream(noise) << std::string(5000, 'z');
    CliRun r = Cli({"--json", "-p", "generic-mpeg1", "-o", tmp_ + "out", noise});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    std::vector<QJsonObject> events;
    for (const std::string& line : Lines(r.out)) {
        std::string error;
        events.push_back(ParseObject(line, error));
        ASSERT_EQ(error, "") << line;
    }
    ASSERT_GE(events.size(), 2u) << r.out;
    EXPECT_EQ(events[0]["event"].toString(), "error");
    EXPECT_TRUE(events[0]["message"].toString().contains(QString::fromStdString(noise)));
    EXPECT_EQ(events.back()["event"].toString(), "summary");
    EXPECT_EQ(events.back()["refused"].toInt(), 1);
    EXPECT_EQ(events.back()["exit_status"].toInt(), 1);

    r = Cli({"--json", "-p", "generic-mpeg1", "--video-quality", "Superb", noise});
    EXPECT_EQ(r.exitCode, 2);
    std::string error;
    const QJsonObject e = ParseObject(r.out, error);
    EXPECT_EQ(error, "") << r.out;
    EXPECT_EQ(e["event"].toString(), "error");
    EXPECT_TRUE(e["message"].toString().startsWith("--video-quality \"Superb\": no such entry"))
        << r.out;
}

// A number that is no index of the list but the text of one of its entries is that entry:
// frame rates are numbers. An index stays an index.
TEST_F(CliOutput, NumberThatIsAnEntrysTextPicksThatEntry) {
    const struct {
        const char* profile;
        const char* rate;
        const char* line;  // in the --list-options output; nullptr: refused
    } cases[] = {
        {"generic-mp4", "25", "  * 2  25"},  // Auto, 23.976, 25, 29.97
        {"generic-mp4", "2", "  * 2  25"},  {"generic-mp4", "1", "  * 1  23.976"},
        {"generic-3gp", "15", "  * 1  15"},  // Auto, 15, 12, 10: index 15 is past the list
        {"generic-3gp", "3", "  * 3  10"},  {"generic-mp4", "30", nullptr},
        {"generic-mp4", "9", nullptr},
    };
    for (const auto& c : cases) {
        const CliRun r = Cli({"-p", c.profile, "--list-options", "--frame-rate", c.rate});
        const std::string what = std::string(c.profile) + " --frame-rate " + c.rate;
        if (!c.line) {
            EXPECT_EQ(r.exitCode, 2) << what << "\n" << r.out;
            EXPECT_NE(r.err.find("--frame-rate"), std::string::npos) << what << "\n" << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.err;
        EXPECT_NE(r.out.find("\n" + std::string(c.line) + "\n"), std::string::npos) << what << "\n"
                                                                                    << r.out;
    }
}

// With --json, standard output holds JSON lines only, the help too.
TEST_F(CliOutput, HelpAsJson) {
    const CliRun plain = Cli({"--help"});
    EXPECT_EQ(plain.exitCode, 0);
    for (const auto& args :
         {std::vector<std::string>{"--json", "--help"}, std::vector<std::string>{"-h", "--json"}}) {
        const CliRun r = Cli(args);
        EXPECT_EQ(r.exitCode, 0);
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        std::string error;
        const QJsonObject e = ParseObject(lines[0], error);
        ASSERT_EQ(error, "") << r.out;
        EXPECT_EQ(e["event"].toString(), "help");
        EXPECT_EQ(e["text"].toString().toStdString(), plain.out);
    }
}

// -q prints what went wrong and nothing else; -v adds the encoder's own lines as they come,
// each once; without either the last of them explain a failure. Progress into a file is plain
// lines.
TEST_F(CliOutput, QuietVerboseAndNormalOutput) {
    const std::string file = Copy("clip.avi");
    const std::string failed = "FAILED   " + file + ": " + kDiskFull + "\n";
    auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };

    CliRun quiet = Cli({"-q", "-p", "generic-mpeg1", "-o", tmp_ + "out", file}, "failing/");
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.out, failed);
    EXPECT_EQ(count(quiet.err, "No space left on device"), 0u) << quiet.err;
    for (const char* noise : {"Added", "%", "converted,", "Stopping"})
        EXPECT_EQ(quiet.err.find(noise), std::string::npos) << noise << "\n" << quiet.err;

    CliRun verbose = Cli({"-v", "-p", "generic-mpeg1", "-o", tmp_ + "out", file}, "failing/");
    EXPECT_EQ(verbose.exitCode, 1);
    EXPECT_NE(verbose.out.find("Added    " + file), std::string::npos) << verbose.out;
    EXPECT_NE(verbose.out.find(failed), std::string::npos) << verbose.out;
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(count(verbose.err, "  venc: writing part " + std::to_string(n) + "\n"), 1u)
            << verbose.err;
    EXPECT_EQ(count(verbose.err, "No space left on device"), 1u) << verbose.err;

    CliRun normal = Cli({"-p", "generic-mpeg1", "-o", tmp_ + "out", file}, "failing/");
    EXPECT_EQ(normal.exitCode, 1);
    // the reason is on the result line: the encoder's own words only under -v
    EXPECT_EQ(normal.err.find("writing part"), std::string::npos) << normal.err;
    EXPECT_NE(normal.out.find(failed), std::string::npos) << normal.out;
    EXPECT_NE(normal.err.find("videoconverter-cli: 0 converted, 1 failed, 0 stopped, 0 refused\n"),
              std::string::npos)
        << normal.err;
    // The progress line into a file: a plain line with k/n, no carriage return, no escapes.
    bool progressLine = false;
    for (const std::string& line : Lines(normal.err))
        if (StartsWith(line, "1/1 ") && line.find("%  ") != std::string::npos &&
            line.find("clip.avi") != std::string::npos)
            progressLine = true;
    EXPECT_TRUE(progressLine) << normal.err;
    EXPECT_EQ(normal.err.find_first_of("\r\x1b"), std::string::npos) << normal.err;

    // A run that goes well says nothing at all under -q.
    quiet = Cli({"-q", "-p", "generic-mpeg1", "-o", tmp_ + "good", file});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "");
    EXPECT_TRUE(Exists(tmp_ + "good/clip.mpg"));

    const CliRun both = Cli({"-q", "-v", file});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_NE(both.err.find("--quiet and --verbose exclude each other"), std::string::npos);
}

TEST_F(CliOutput, VersionNamesTheProgramAndWhatItsToolsWereBuiltWith) {
    const CliRun r = Cli({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // The name the window has (app.ini's AppName), then the version.
    const std::string ini = ReadWholeFile(std::string(VC_TEST_PROGRAM_DIR) + "app.ini");
    const size_t at = ini.find("\nAppName=");
    ASSERT_NE(at, std::string::npos);
    const std::string name = ini.substr(at + 9, ini.find('\n', at + 1) - at - 9);
    ASSERT_TRUE(StartsWith(lines[0], name + " ")) << lines[0];
    const std::string rest = lines[0].substr(name.size() + 1);
    const size_t blank = rest.find(' ');
    const std::string version = rest.substr(0, blank);
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << lines[0];
    EXPECT_EQ(rest.substr(blank), " (videoconverter-cli)");
    EXPECT_TRUE(StartsWith(lines[1], "tools built with libavcodec ")) << lines[1];
    // Nothing is set up for a question this small.
    EXPECT_EQ(ListFolder(tmp_ + "runtime"), std::vector<std::string>{});

    const CliRun json = Cli({"--version", "--json"});
    std::string error;
    const QJsonObject v = ParseObject(json.out, error);
    EXPECT_EQ(error, "") << json.out;
    EXPECT_EQ(v["event"].toString(), "version");
    EXPECT_EQ(v["name"].toString().toStdString(), name);
    EXPECT_EQ(v["version"].toString().toStdString(), version);
}

// Choices by the text the window shows, in any case, as well as by index; a text that names
// nothing is a usage error that lists the texts that do.
TEST_F(CliOutput, ChoicesByTheirShownText) {
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> lines;  // in the --list-options output
    } cases[] = {
        {{"--video-quality", "low QUALITY"}, {"  * 3  Low Quality"}},
        {{"--video-quality", "1"}, {"  * 1  High Quality"}},
        {{"--size", "1280X720"}, {"  * 6  1280x720"}},  // a listed size is the entry
        {{"--size", "600x400"}, {"  * 1  Custom...", "  (custom size 600x400)"}},
        {{"--size", "original"}, {"  * 0  Original"}},
        {{"--aspect", "16:9 WIDE TV"}, {"  * 2  16:9 Wide TV"}},
        {{"--aspect", "4:3"}, {"  * 1  4:3 Standard TV"}},
        {{"--audio-sample", "48000 hz", "--decode-engine", "BUILD-IN DECODER", "--cpu",
          "85% cpu usage"},
         {"  * 1  48000 Hz"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-p", "mp4 (h.264 / aac)", "--list-options"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun r = Cli(args);
        EXPECT_EQ(r.exitCode, 0) << c.options[1] << "\n" << r.err;
        EXPECT_TRUE(StartsWith(r.out, "MP4 (H.264 / AAC) (generic-mp4, .mp4)\n")) << r.out;
        for (const std::string& line : c.lines)
            EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << c.options[1] << "\n"
                                                                         << r.out;
    }

    // The lists as JSON events, the chosen entry marked.
    const CliRun json = Cli({"--json", "-p", "generic-mp4", "--size", "600x300", "--list-options"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    int chosenSizes = 0;
    bool custom = false;
    for (const std::string& line : Lines(json.out)) {
        std::string error;
        const QJsonObject e = ParseObject(line, error);
        ASSERT_EQ(error, "") << line;
        if (e["event"].toString() == "choice" && e["option"].toString() == "--size" &&
            e["chosen"].toBool()) {
            ++chosenSizes;
            EXPECT_EQ(e["index"].toInt(), 1);
            EXPECT_EQ(e["text"].toString(), "Custom...");
        }
        if (e["event"].toString() == "custom_size")
            custom = e["width"].toInt() == 600 && e["height"].toInt() == 300;
    }
    EXPECT_EQ(chosenSizes, 1) << json.out;
    EXPECT_TRUE(custom) << json.out;

    const struct {
        std::vector<std::string> options;
        const char* message;
    } errors[] = {
        {{"--video-quality", "Superb"},
         "videoconverter-cli: --video-quality \"Superb\": no such entry; the choices are 0 "
         "\"Best Quality\", 1 \"High Quality\", 2 \"Normal Quality\", 3 \"Low Quality\"\n"},
        {{"--size", "High Quality"}, "videoconverter-cli: --size \"High Quality\": no such entry"},
        {{"--cpu", "90% CPU usage"}, "1 \"85% CPU usage\", 2 \"70% CPU usage\"\n"},
        {{"--aspect", "\x1b[2J"}, "--aspect \"\\x1b[2J\": no such entry"},
    };
    for (const auto& e : errors) {
        std::vector<std::string> args = {"-p", "generic-mp4", "--list-options"};
        args.insert(args.end(), e.options.begin(), e.options.end());
        const CliRun r = Cli(args);
        EXPECT_EQ(r.exitCode, 2) << e.options[1];
        EXPECT_NE(r.err.find(e.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
