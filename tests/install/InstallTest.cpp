// The program as a desktop user gets it: installed into a temporary prefix, its desktop entry
// and AppStream data checked by the desktop's own validators, its launchers run, and the
// window started with the desktop entry's Exec line and two files, offscreen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BuildInfo.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "app/Brand.h"

namespace fs = std::filesystem;

namespace {

// What one shell command left behind. A status of -1 means that popen failed or that the shell did
// not exit normally; otherwise it is the exit code.
struct Outcome {
    int status = -1;
    std::string out;  // standard output and error together
};

// Runs the command through the shell. The appended "2>&1" belongs to the last command of a list,
// so in "cd X && prog" it is the messages of prog that are collected, not those of cd.
Outcome Capture(const std::string& command) {
    Outcome r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    // Reads to the end of the pipe before pclose, so a program with much output neither blocks on
    // a full pipe nor loses its reader halfway.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The name goes into the shell line unquoted, so it has to be a plain program name.
bool OnPath(const char* program) {
    return Shell(std::string("command -v ") + program + " >/dev/null 2>&1") == 0;
}

// The value of key in the [Desktop Entry] group.
std::string DesktopValue(const std::string& text, const std::string& key) {
    // The first line starting with "key=" wins, and group headers are not looked at. This relies
    // on [Desktop Entry] being the first group. Since the "=" is part of the comparison, "Name"
    // does not match "Name[de]=".
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "";
}

// Empty parts are dropped, so a list closed by its separator, such as "a;b;", gives two parts and
// not a third, empty one.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// One installation serves the whole suite: it is made before the first test and removed after the
// last, so files a test leaves under root_ are seen by the tests after it.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vc-install-XXXXXX";
        root_ = std::string(::mkdtemp(tmpl)) + "/";
        prefix_ = root_ + "prefix/";
        const Outcome install =
            Capture(std::string(VC_TEST_CMAKE) + " --install " + ShellQuote(VC_TEST_BUILD_DIR) +
                    " --prefix " + ShellQuote(prefix_));
        // The result is only recorded here; SetUp asserts it, so every test stops at once when the
        // installation failed.
        installed_ = install.status == 0;
        if (!installed_)
            std::fprintf(stderr, "%s\n", install.out.c_str());
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    void SetUp() override { ASSERT_TRUE(installed_) << "cmake --install failed"; }

    static std::string Desktop() {
        return prefix_ + "share/applications/" + VC_TEST_APP_ID + ".desktop";
    }
    // The environment of a desktop session of its own, offscreen.
    static std::string Env() {
        // The installed bin folder comes first in PATH, so a bare program name finds this
        // installation before one on the system. "$PATH" stays outside ShellQuote for the shell to
        // expand. The trailing blank lets callers append further assignments or the command
        // directly.
        return "env PATH=" + ShellQuote(prefix_ + "bin") + ":\"$PATH\" QT_QPA_PLATFORM=offscreen " +
               "VC_RUNTIME_DIR=" + ShellQuote(root_ + "run") +
               " HOME=" + ShellQuote(root_ + "home") +
               " XDG_CONFIG_HOME=" + ShellQuote(root_ + "home/.config") + " ";
    }

    static std::string root_;
    static std::string prefix_;
    static bool installed_;
};

std::string InstallTest::root_;
std::string InstallTest::prefix_;
bool InstallTest::installed_ = false;

}  // namespace

TEST_F(InstallTest, TheDesktopFilesAreInPlaceAndPassTheValidators) {
    const std::string id = VC_TEST_APP_ID;
    const std::vector<std::string> expected = {
        "share/applications/" + id + ".desktop",
        "share/metainfo/" + id + ".metainfo.xml",
        "share/icons/hicolor/scalable/apps/" + id + ".svg",
        "share/icons/hicolor/16x16/apps/" + id + ".png",
        "share/icons/hicolor/48x48/apps/" + id + ".png",
        "share/icons/hicolor/256x256/apps/" + id + ".png",
        "share/man/man1/videoconverter-cli.1.gz",
        "share/man/man1/videoconverter.1.gz",
        "lib/videoconverter/videoconverter",
        "lib/videoconverter/Help/Home/Home.htm",
    };
    for (const std::string& f : expected)
        EXPECT_TRUE(fs::is_regular_file(prefix_ + f)) << f;
    for (const char* launcher : {"bin/videoconverter", "bin/videoconverter-cli"})
        EXPECT_EQ(::access((prefix_ + launcher).c_str(), X_OK), 0) << launcher;

    // The entry offers the program for every file type the brand's filter accepts.
    const std::string entry = ReadWholeFile(Desktop());
    const std::vector<std::string> types = Split(DesktopValue(entry, "MimeType"), ';');
    // A set, because the order of the types in the entry does not matter and several extensions
    // may share one type.
    const std::set<std::string> offered(types.begin(), types.end());
    std::ifstream table(std::string(VC_TEST_SOURCE_DIR) + "data/desktop/mime-types.txt");
    std::map<std::string, std::string> typeOf;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string ext, type;
        fields >> ext >> type;
        typeOf[ext] = type;
    }
    const CBrand& brand = LoadBrandFrom(prefix_ + "lib/videoconverter/");
    ASSERT_TRUE(brand.loaded);
    // The filter alternates labels and patterns, separated by '|'. From
    // "Video|*.avi;*.mpg|All|*.*" this line leaves "*.avi;*.mpg|All|*.*", and the loop cuts that
    // at the next '|', leaving the first pattern list.
    const std::string filter = brand.filter.substr(brand.filter.find('|') + 1);
    for (const std::string& pattern : Split(filter.substr(0, filter.find('|')), ';')) {
        const std::string ext = pattern.substr(2);  // "*.avi"
        // Checked before typeOf[ext] is read, since operator[] would insert an empty type for an
        // unknown extension.
        ASSERT_EQ(typeOf.count(ext), 1u) << ext << " has no MIME type in mime-types.txt";
        EXPECT_EQ(offered.count(typeOf[ext]), 1u) << typeOf[ext];
    }

    if (OnPath("desktop-file-validate")) {
        const Outcome v = Capture("desktop-file-validate " + ShellQuote(Desktop()));
        EXPECT_EQ(v.status, 0) << v.out;
        EXPECT_EQ(v.out, "") << "warnings count too";
    } else {
        std::printf("desktop-file-validate is missing (package desktop-file-utils): not run\n");
    }
    // The AppStream data names no address nobody serves (a build option sets the project's
    // pages), and has its developer, a content rating and a list of releases.
    const std::string meta = ReadWholeFile(prefix_ + "share/metainfo/" + id + ".metainfo.xml");
    EXPECT_EQ(meta.find("localhost"), std::string::npos) << meta;
    EXPECT_EQ(meta.find("<url"), std::string::npos) << "no project address was configured";
    EXPECT_NE(meta.find("<developer_name>"), std::string::npos);
    EXPECT_NE(meta.find("<content_rating type=\"oars-1.1\""), std::string::npos);
    // VC_VERSION has to be a string literal macro here, as the three pieces are joined at compile
    // time.
    EXPECT_NE(meta.find("<release version=\"" VC_VERSION "\""), std::string::npos) << meta;
    if (OnPath("appstreamcli")) {
        const Outcome v = Capture("appstreamcli validate --no-net " +
                                  ShellQuote(prefix_ + "share/metainfo/" + id + ".metainfo.xml"));
        EXPECT_EQ(v.status, 0) << v.out;
        // Warnings are looked for in the text as well, so the check does not rest on the exit code
        // alone.
        EXPECT_EQ(v.out.find("W: "), std::string::npos) << v.out;
    } else {
        std::printf("appstreamcli is missing (package appstream): not run\n");
    }
}

TEST_F(InstallTest, TheCommandLineLauncherRunsTheInstalledProgram) {
    // From another folder and through a link, as a user's own ~/bin link would call it.
    fs::create_directories(root_ + "elsewhere");
    fs::create_symlink(prefix_ + "bin/videoconverter-cli", root_ + "elsewhere/vc");
    // Starting in "/" through a link in another folder, the launcher can find its program neither
    // from the working directory nor from the folder of the link.
    const std::string cli = "cd / && " + Env() + ShellQuote(root_ + "elsewhere/vc");
    const Outcome version = Capture(cli + " --version");
    EXPECT_EQ(version.status, 0) << version.out;
    EXPECT_NE(version.out.find(VC_VERSION), std::string::npos) << version.out;
    // This time the launcher is called by its bare name, found through the PATH that Env sets.
    const Outcome profiles = Capture(Env() + "videoconverter-cli --list-profiles");
    EXPECT_EQ(profiles.status, 0) << profiles.out;
    EXPECT_NE(profiles.out.find("\t"), std::string::npos) << "the installed profile database reads";
}

TEST_F(InstallTest, TheDesktopEntrysExecLineOpensTheWindowWithTheFiles) {
    std::vector<std::string> clips;
    // The names hold a blank and non-Latin letters to test the quoting, and "b" comes before "a"
    // so that a window sorting its files would fail the order check below.
    for (const char* name : {"b clip.avi", "a Видео clip.avi"}) {
        const std::string path = root_ + name;
        Clip picture;
        picture.seconds = 1;
        picture.size = "160x120";
        picture.tone = 0;
        picture.vcodec = "mpeg4";
        picture.extra = {"-q:v", "5"};
        std::string why;
        ASSERT_TRUE(MakeClip(picture, path, &why)) << why;
        clips.push_back(path);
    }
    // Exec=videoconverter %F: the field code becomes the files, one argument each.
    const std::vector<std::string> exec =
        Split(DesktopValue(ReadWholeFile(Desktop()), "Exec"), ' ');
    ASSERT_FALSE(exec.empty());
    std::string command;
    for (const std::string& arg : exec) {
        if (arg == "%F") {
            for (const std::string& c : clips)
                command += ShellQuote(c) + " ";
        } else {
            // Only a standalone %F is filled in; another field code would reach the program as
            // literal text, so it ends the test.
            ASSERT_EQ(arg.find('%'), std::string::npos) << "unexpected field code " << arg;
            command += ShellQuote(arg) + " ";
        }
    }
    // VC_SMOKE_TEST=1 follows the assignments of Env and so becomes one more variable for env.
    // Capture waits for the program to end, so the window has to close by itself.
    const Outcome r =
        Capture("cd " + ShellQuote(root_) + " && " + Env() + "VC_SMOKE_TEST=1 " + command);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("shown 761x570\n"), std::string::npos) << r.out;
    // both files were added, in the order given
    EXPECT_NE(r.out.find("row " + clips[0] + "\nrow " + clips[1] + "\n"), std::string::npos)
        << r.out;
}
