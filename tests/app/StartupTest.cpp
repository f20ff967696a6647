// Start-up: program values from app.ini, the single-instance rule in the chosen language,
// the missing database, and the language choice.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "TestFolder.h"
#include "app/Brand.h"
#include "app/LangTable.h"
#include "app/MainApp.h"
#include "app/ProgramValues.h"
#include "platform/CommandLine.h"
#include "platform/Folders.h"
#include "platform/WindowMessage.h"

namespace fs = std::filesystem;

namespace {

// A copy of the built program folder's data in a temporary folder, used as the program
// folder, with its own runtime folder.
class StartupTest : public ::testing::Test {
protected:
    TestFolder tmp;
    std::string prog;
    void SetUp() override {
        prog = tmp.Path() + "program/";
        fs::create_directories(prog);
        for (const char* name : {"app.ini", "dsp_data.dll"})
            fs::copy_file(std::string(VC_TEST_PROGRAM_DIR) + name, prog + name);
        fs::copy(std::string(VC_TEST_PROGRAM_DIR) + "Languages", prog + "Languages");
        fs::create_directories(tmp.Path() + "run");
        ::setenv("VC_RUNTIME_DIR", (tmp.Path() + "run").c_str(), 1);
        ::setenv("HOME", tmp.Path().c_str(), 1);
        platform::SetProgramFolderOverride(prog);
    }
    void TearDown() override { platform::SetProgramFolderOverride(""); }
};

TEST_F(StartupTest, ProductNameAndDerivedNames) {
    tmp.Write("program/app.ini", "[main]\nAppName=My  Video\tConverter\n");
    CMainApp::ReadProgramValues(prog);
    EXPECT_EQ(ProgramValues().productName, "My  Video\tConverter");
    EXPECT_EQ(ProgramValues().windowTitle, "My  Video\tConverter");
    EXPECT_EQ(ProgramValues().sharedMemoryName, "My__Video\tConverter");  // blanks only

    tmp.Write("program/app.ini", "[main]\nAppName=" + std::string(300, 'n') + "\n");
    CMainApp::ReadProgramValues(prog);
    EXPECT_EQ(ProgramValues().productName.size(), 255u);

    fs::remove(prog + "app.ini");
    CMainApp::ReadProgramValues(prog);
    EXPECT_EQ(ProgramValues().productName, "ErrorApp");
    EXPECT_EQ(ProgramValues().sharedMemoryName, "ErrorApp");
}

// Runs InitInstance in a child process; the child reports through a pipe what it showed:
// "window" when it reached the main window (which then waits until `release` closes), or
// "message:<text>", or "handed" when it gave `paths` to a running window. A window reports
// each hand-over it receives as "files:" and the paths, each ended by a NUL. An unreachable
// window closes its hand-over socket first (a copy that hangs or is being torn down).
struct Child {
    pid_t pid = -1;
    int report = -1;   // read end
    int release = -1;  // write end; closing it ends the child's main window
};

Child StartInstance(const std::vector<std::string>& paths = {}, bool reachable = true) {
    int rep[2], rel[2];
    if (::pipe(rep) != 0 || ::pipe(rel) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(rep[0]);
        ::close(rel[1]);
        CMainApp app;
        app.InitInstance(
            [&](const std::string& text) {
                std::string line = "message:" + text;
                (void)!::write(rep[1], line.data(), line.size());
            },
            [&] {
                if (!reachable)
                    app.handOver.Close();
                (void)!::write(rep[1], "window", 6);
                // stays "open" until the parent lets go, and tells what later starts hand over
                pollfd fds[2] = {{rel[0], POLLIN, 0}, {app.handOver.Fd(), POLLIN, 0}};
                while (::poll(fds, 2, -1) > 0 && !(fds[0].revents & (POLLIN | POLLHUP))) {
                    std::vector<std::string> got;
                    while (app.handOver.Receive(got)) {
                        std::string line = "files:";
                        for (const std::string& p : got)
                            line += p + '\0';
                        (void)!::write(rep[1], line.data(), line.size());
                    }
                }
            },
            paths);
        if (app.handedOver)
            (void)!::write(rep[1], "handed", 6);
        ::_exit(0);
    }
    ::close(rep[1]);
    ::close(rel[0]);
    return Child{pid, rep[0], rel[1]};
}

std::string ReadReport(int fd) {
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<size_t>(n));
        if (text == "window" || text.rfind("files:", 0) == 0)
            break;  // a running window keeps its pipe open
    }
    return text;
}

int Finish(Child& c) {
    ::close(c.release);
    ::close(c.report);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    return status;
}

TEST_F(StartupTest, SecondStartHandsItsFilesToTheRunningWindowAndEndsQuietly) {
    Child first = StartInstance();
    ASSERT_GT(first.pid, 0);
    EXPECT_EQ(ReadReport(first.report), "window");

    // Names that a line-based or text-based message would break.
    const std::vector<std::string> paths = {"/v/a b.avi", "/v/two\nlines.avi", "/v/Видео \xff.avi",
                                            std::string("/v/") + std::string(300, 'x')};
    Child second = StartInstance(paths);
    EXPECT_EQ(ReadReport(second.report), "handed");
    int status = Finish(second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string expected = "files:";
    for (const std::string& p : paths)
        expected += p + '\0';
    EXPECT_EQ(ReadReport(first.report), expected);

    // A start without files only brings the window forward.
    Child third = StartInstance();
    EXPECT_EQ(ReadReport(third.report), "handed");
    Finish(third);
    EXPECT_EQ(ReadReport(first.report), "files:");
    Finish(first);
}

// A link at the hand-over socket's name (the fault: the window's Listen failed in silence and
// every later start ended with status 0, its files lost). The window leaves the link alone and
// listens under the next name; a second start finds it there.
TEST_F(StartupTest, ALinkAtTheHandOverNameIsPassedOverAndTheSecondStartStillHandsItsFiles) {
    CMainApp::ReadProgramValues(prog);
    const std::string name = platform::HandOverSocketPath(CMainApp::InstanceKey());
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(::symlink((tmp.Path() + "elsewhere").c_str(), name.c_str()), 0);

    Child first = StartInstance();
    ASSERT_GT(first.pid, 0);
    EXPECT_EQ(ReadReport(first.report), "window");
    Child second = StartInstance({"/v/a.avi", "/v/b.avi"});
    EXPECT_EQ(ReadReport(second.report), "handed");
    int status = Finish(second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadReport(first.report), std::string("files:/v/a.avi\0/v/b.avi\0", 24));
    Finish(first);
    struct stat st;
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";
    EXPECT_FALSE(fs::exists(tmp.Path() + "elsewhere")) << "nothing was made through it";
}

TEST_F(StartupTest, SecondInstanceIsToldInItsOwnLanguageWhenTheWindowCannotBeReached) {
    Child first = StartInstance({}, /*reachable=*/false);
    ASSERT_GT(first.pid, 0);
    EXPECT_EQ(ReadReport(first.report), "window");

    // The second start reads settings that now choose German.
    tmp.Write("program/savedata.dll", "[main]\nLanguageFileName=German\n");
    Child second = StartInstance({"/v/a.avi"});
    ASSERT_GT(second.pid, 0);
    EXPECT_EQ(ReadReport(second.report), "message:Das Programm läuft bereits.");
    Finish(second);

    // The first instance is untouched and still holds the lock until it ends.
    EXPECT_EQ(::waitpid(first.pid, nullptr, WNOHANG), 0);
    Finish(first);
    Child third = StartInstance();
    EXPECT_EQ(ReadReport(third.report), "window");
    Finish(third);
}

TEST_F(StartupTest, ACopyInAnotherProgramFolderIsNeverHandedTheFiles) {
    Child first = StartInstance();
    EXPECT_EQ(ReadReport(first.report), "window");
    // Same product, same user, another installation: it must not feed the first window.
    const std::string other = tmp.Path() + "other/";
    fs::copy(prog, other, fs::copy_options::recursive);
    platform::SetProgramFolderOverride(other);
    Child second = StartInstance({"/v/a.avi"});
    EXPECT_EQ(ReadReport(second.report), "message:The program is already running.");
    Finish(second);
    platform::SetProgramFolderOverride(prog);
    Finish(first);
}

TEST_F(StartupTest, MissingDatabaseEndsWithStatusOneAndTextOnStandardOutput) {
    fs::remove(prog + "dsp_data.dll");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        CMainApp app;
        app.InitInstance([](const std::string&) { ::_exit(3); }, [] { ::_exit(4); });
        ::_exit(5);
    }
    ::close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text, "cannot open in-file.\n");
}

TEST_F(StartupTest, DatabaseAndSettingsLoadTogether) {
    CMainApp::ReadProgramValues(prog);
    std::string error;
    ASSERT_TRUE(CMainApp::LoadDatabaseAndSettings(&error)) << error;
    EXPECT_EQ(Settings().profileCount, Settings().profiles.Count());
    EXPECT_EQ(Settings().choices.size(), static_cast<size_t>(Settings().profileCount));
    EXPECT_EQ(ProgramValues().settingsFile, prog + "savedata.dll");
    // The descrambled copy is gone again.
    EXPECT_FALSE(fs::exists(tmp.Path() + "run/dsp_datas.bin"));
}

// A product name as long as app.ini gives it (255 bytes): the lock file's name is shortened,
// so the first start opens its window and only a second one is refused.
TEST_F(StartupTest, LongProductNameStillStartsOnce) {
    tmp.Write("program/app.ini", "[main]\nAppName=" + std::string(300, 'n') + "\n");
    Child first = StartInstance();
    ASSERT_GT(first.pid, 0);
    EXPECT_EQ(ReadReport(first.report), "window");
    Child second = StartInstance();
    EXPECT_EQ(ReadReport(second.report), "handed");
    Finish(second);
    Finish(first);
}

// Any product name reaches the tools as one argument after -sfm; a plain one stays as it is.
TEST_F(StartupTest, BlockNameIsOneArgumentOfTheTools) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Video Converter", "Video_Converter"},
        {"My \"Video\"\tConverter", "My_\"Video\"\tConverter"},
        {"back\\slash \\\"", "back\\slash_\\\""},
    };
    for (const auto& c : cases) {
        tmp.Write("program/app.ini", "[main]\nAppName=" + c.first + "\n");
        CMainApp::ReadProgramValues(prog);
        ASSERT_EQ(ProgramValues().sharedMemoryName, c.second);
        EXPECT_EQ(platform::SplitCommandLine(SfmArgument() + " \"in.avi\""),
                  (std::vector<std::string>{"-sfm", c.second, "in.avi"}))
            << SfmArgument();
    }
    tmp.Write("program/app.ini", "[main]\nAppName=Video Converter\n");
    CMainApp::ReadProgramValues(prog);
    EXPECT_EQ(SfmArgument(), " -sfm Video_Converter");
}

// Copies started at the same moment each read the whole profile database.
TEST_F(StartupTest, StartsAtTheSameMomentReadTheWholeDatabase) {
    CMainApp::ReadProgramValues(prog);
    std::string error;
    ASSERT_TRUE(CMainApp::LoadDatabaseAndSettings(&error)) << error;
    const int expected = Settings().profileCount;
    ASSERT_GE(expected, 48);

    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<std::pair<pid_t, int>> starts;
    for (int i = 0; i < 12; ++i) {
        int rep[2];
        ASSERT_EQ(::pipe(rep), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            char c;
            (void)!::read(go[0], &c, 1);  // all start when the parent lets go
            std::string err;
            CMainApp::ReadProgramValues(prog);
            const bool ok = CMainApp::LoadDatabaseAndSettings(&err);
            // the last profile's command tells a database that was read only in part
            const CProfile* last = Settings().profiles.At(expected - 1);
            const std::string text = std::to_string(ok ? Settings().profileCount : -1) + " " +
                                     (last && last->command1[0] ? "1" : "0");
            (void)!::write(rep[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(rep[1]);
        starts.push_back({pid, rep[0]});
    }
    ::close(go[0]);
    ::close(go[1]);
    for (auto& s : starts) {
        std::string text;
        char buf[64];
        ssize_t n;
        while ((n = ::read(s.second, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        ::close(s.second);
        ::waitpid(s.first, nullptr, 0);
        EXPECT_EQ(text, std::to_string(expected) + " 1") << "every profile, every key";
    }
    EXPECT_TRUE(fs::is_empty(tmp.Path() + "run")) << "nothing written to the runtime folder";
}

TEST(LanguageChoiceTest, InstallerChoiceIsUsedOnceThenFallsBackToEnglish) {
    TestFolder prog;
    prog.Write("Languages/English.ini", "[MainDialog]\nStop=Stop\n");
    prog.Write("Languages/German.ini", "[MainDialog]\nStop=Anhalten\n");
    prog.Write("InnoLanguage.ini", "[DefaultLanguage]\nLanguage=German\n");
    CLangTable table;
    std::string name = "English";
    ChooseLanguageFile(table, prog.Path(), name);
    EXPECT_EQ(name, "German");
    EXPECT_EQ(table.Lookup("MainDialog", "Stop"), "Anhalten");
    EXPECT_FALSE(fs::exists(prog.Path() + "InnoLanguage.ini"));

    name = "Klingon";  // no such file: English is loaded, the setting stays as it is
    ChooseLanguageFile(table, prog.Path(), name);
    EXPECT_EQ(name, "Klingon");
    EXPECT_EQ(table.Lookup("MainDialog", "Stop"), "Stop");
    EXPECT_EQ(table.FilePath(), prog.Path() + "Languages/English.ini");
}

TEST(BrandTest, DefaultJoinerAndWelkBrands) {
    const std::string bin = VC_TEST_PROGRAM_DIR;
    const CBrand& def = LoadBrandFrom(bin);
    ASSERT_TRUE(def.loaded);
    EXPECT_EQ(def.appName.find("Mergix"), std::string::npos);
    EXPECT_NE(def.company.rfind("Welk", 0), 0u);
    // No placeholder addresses: Home opens the page in Help/, and there is no support link.
    EXPECT_EQ(def.email, "");
    EXPECT_EQ(def.appSite, "");
    EXPECT_TRUE(fs::exists(std::string(bin) + "Help/Home/Home.htm"));
    EXPECT_NE(def.fullName.find(def.appName), std::string::npos);
    for (const char* ext : {"*.avi", "*.mp4", "*.mpg", "*.vob", "*.wmv", "*.mkv", "*.flv"})
        EXPECT_NE(def.filter.find(ext), std::string::npos) << ext;
    EXPECT_EQ(def.filter.find("*.*"), std::string::npos);  // no "all files" entry
    EXPECT_EQ(def.filter.substr(def.filter.size() - 2), "||");

    const std::string brands = bin + "../brands/";
    EXPECT_NE(LoadBrandFrom(brands + "joiner/").appName.find("Mergix"), std::string::npos);
    EXPECT_EQ(LoadBrandFrom(brands + "welk/").company.rfind("Welk", 0), 0u);
    EXPECT_FALSE(LoadBrandFrom(bin + "no-such-folder/").loaded);
}

}  // namespace

TEST(BrandTest, HomeIsTheShippedPageAsAFileAddressForAnyFolderName) {
    LoadBrandFrom(VC_TEST_PROGRAM_DIR);
    platform::SetProgramFolderOverride("/opt/Vidéo conv%#?/");
    EXPECT_EQ(HomePageAddress(), "file:///opt/Vid%C3%A9o%20conv%25%23%3F/Help/Home/Home.htm");
    platform::SetProgramFolderOverride("");
}
