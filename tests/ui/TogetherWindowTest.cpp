// The newer choices used together in the window, as a German user has them: a video in a
// folder with blanks and umlauts, its Cyrillic subtitle file beside it in Windows-1251, a
// trim with milliseconds, normalised loudness and every audio track. Outputs are read with
// ffprobe.
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <locale>
#include <sstream>

#include "CommaLocale.h"
#include "TestFiles.h"
#include "WindowFixture.h"

using namespace uitest;

namespace {

// Runs the command through the shell and collects its standard output only; messages on standard
// error are missing unless the command redirects them. The exit status is dropped, so a failed
// command shows as empty or short text, which callers have to check.
std::string Output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// A number as ffprobe and ffmpeg write it, whatever the locale this process is in.
double Number(const std::string& text) {
    std::istringstream in(text);
    // A stream starts with the global locale, and under a decimal comma "3.25" could be read as 3.
    // Reading stops after the number, so a line end or a unit behind it does no harm.
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // Empty text, as from a failed command, is reported here; the 0 returned then means nothing.
    EXPECT_FALSE(in.fail()) << text;
    return v;
}

class TogetherTest : public WindowTest {
protected:
    // Two audio tracks (English, German) of different loudness, H.264 video.
    std::string MakeTwoTrackClip(const std::string& name, int seconds, const char* size) {
        const std::string path = root_ + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::string d = std::to_string(seconds);
        // A steady tone and quiet noise differ in loudness, so one gain for both tracks would miss
        // the target on at least one. The order of the -map options makes the English track audio
        // 0 and the German one audio 1.
        const std::string cmd =
            "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=" + std::string(size) +
            ":rate=25:duration=" + d + " -f lavfi -i sine=f=440:duration=" + d +
            " -f lavfi -i anoisesrc=a=0.05:d=" + d +
            " -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a aac"
            " -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger " +
            ShellQuote(path);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return path;
    }
    void AddThroughTheWindow(const std::string& path) {
        filesToOpen = QStringList{QString::fromStdString(path)};
        W().OnAddFiles();
        ASSERT_EQ(W().RowCount(), 1) << (boxes.empty() ? ToolLog() : boxes[0].text.toStdString());
    }
    // Walks subfolders too, so a temporary file left deeper down also counts. The out folder has
    // to exist: the iterator throws if it does not.
    std::vector<std::string> OutputFiles() {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_ + "out"))
            if (e.is_regular_file())
                files.push_back(e.path().string());
        return files;
    }
};

TEST_F(TogetherTest, TrimSideSubtitleLoudnessAndEveryTrackInOneMatroskaRun) {
    SKIP_WITHOUT_COMMA_LOCALE();
    const std::string video = MakeTwoTrackClip("Filme/Überraschung – Teil 1.mkv", 6, "320x240");
    {
        // "Привет, мир!" and "Это проверка." in Windows-1251
        const std::string srt = root_ + "Filme/Überraschung – Teil 1.ru.srt";
        // Named like the video with .ru.srt behind it; the output is later expected to carry this
        // subtitle as rus.
        FILE* f = std::fopen(srt.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(
            "1\r\n00:00:00,500 --> 00:00:02,000\r\n\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!\r\n\r\n"
            "2\r\n00:00:02,500 --> 00:00:05,000\r\n\xdd\xf2\xee \xef\xf0\xee\xe2\xe5\xf0\xea"
            "\xe0.\r\n\r\n",
            f);
        std::fclose(f);
    }
    // Made after the clip and in force to the end of the test. That is why the numbers below come
    // from tools run with LC_ALL=C and are read by Number.
    testlocale::ScopedCommaDecimal german;
    ASSERT_TRUE(german.Ok());
    Settings().OutputFolder = root_ + "out/";
    Settings().Loudness = -16;
    Settings().KeepAllAudio = 1;
    Settings().LanguageFileName = "German";
    ASSERT_TRUE(Lang().Load(LanguageFilePath(prog_, "German")));
    Open();
    PickProfile(ProfileNamed("generic-mkv"));
    AddThroughTheWindow(video);
    CSourceItem* item = W().Engine().Items().ItemAt(0);
    ASSERT_NE(item, nullptr);
    // No subtitle dialog was opened: adding the video alone has to find the file beside it.
    EXPECT_EQ(item->subtitleUse, CSourceItem::TrackWhereTaken);
    // Keeps 1.25 s to 4.5 s. The first line of text (0.5 to 2 s) is cut by the start and the
    // second (2.5 to 5 s) by the end, yet both have to survive.
    item->trimStart = 1250;
    item->trimEnd = 4500;

    // The click returns when the run is over, so the row's status can be read straight after it.
    QTest::mouseClick(Control<QToolButton>(1002), Qt::LeftButton);
    ASSERT_NE(Main("Status OK"), "Done") << "the German texts are shown";
    ASSERT_EQ(W().RowText(0, 4), Main("Status OK")) << ToolLog();
    const std::vector<std::string> outs = OutputFiles();
    // Exactly one file: the run may leave no intermediate files in the output folder.
    ASSERT_EQ(outs.size(), 1u);
    const std::string out = ShellQuote(outs[0]);

    const std::string streams = Output(
        "ffprobe -v error -show_entries stream=codec_type:stream_tags=language -of csv=p=0 " + out);
    // Equal first and last positions mean the track occurs once. Both would also be equal if it
    // were missing, so the next line checks that it is there.
    EXPECT_EQ(streams.find("audio,eng"), streams.rfind("audio,eng")) << streams;
    EXPECT_NE(streams.find("audio,eng"), std::string::npos) << streams;
    EXPECT_NE(streams.find("audio,ger"), std::string::npos) << streams;
    EXPECT_NE(streams.find("subtitle,rus"), std::string::npos) << streams;

    const double duration = Number(
        Output("LC_ALL=C ffprobe -v error -show_entries format=duration -of csv=p=0 " + out));
    // 4500 - 1250 = 3250 ms; 0.08 s are two frames of 0.04 s.
    EXPECT_NEAR(duration, 3.25, 0.08);  // two frames at 25 per second

    const std::string text = Output("ffmpeg -v error -i " + out + " -map 0:s:0 -f srt -");
    EXPECT_NE(text.find("Привет, мир!"), std::string::npos) << text;
    EXPECT_NE(text.find("Это проверка."), std::string::npos) << text;

    // Each kept track measured on its own and brought to the target.
    for (int a = 0; a < 2; ++a) {
        // The filter reports on standard error, hence 2>&1. The grep keeps lines that start with
        // blanks and "I:", and tail takes the last of them.
        const std::string report =
            Output("LC_ALL=C ffmpeg -nostats -i " + out + " -map 0:a:" + std::to_string(a) +
                   " -af ebur128=peak=true -f null - 2>&1 | grep -E '^ +I:' | tail -1");
        const size_t at = report.find("I:");
        ASSERT_NE(at, std::string::npos) << report;
        EXPECT_NEAR(Number(report.substr(at + 2)), -16.0, 1.0) << "track " << a;
    }
}

TEST_F(TogetherTest, StopWhileMeasuringOrEncodingEveryTrackLeavesNothing) {
    // Long enough that each stage is still running when Stop is confirmed.
    const std::string video = MakeTwoTrackClip("Filme/Lang – zwei Spuren.mkv", 300, "64x48");
    Settings().OutputFolder = root_ + "out/";
    Settings().Loudness = -23;
    Settings().KeepAllAudio = 1;
    Open();
    PickProfile(ProfileNamed("generic-mp4"));
    AddThroughTheWindow(video);

    const QString measuring = QString::fromStdString(Main("Measuring loudness"));
    // Both rounds use the same window and row, so the second also shows that a stopped run can be
    // started again.
    for (const bool whileMeasuring : {true, false}) {
        SCOPED_TRACE(whileMeasuring ? "measuring" : "encoding");
        bool measured = false;
        bool stopped = false;
        QTimer driver;
        // Fires while the click on Start is still being handled, since the run keeps the event
        // loop going inside it.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (stopped || !W().Busy())
                return;
            const bool now = StatusLine().contains(measuring);
            measured = measured || now;
            // In the first round this waits until the measuring text shows. In the second it waits
            // until that text has been seen and is gone again; asking only for its absence would
            // stop the run before measuring had begun.
            if (whileMeasuring ? !now : !measured || now)
                return;
            // Set before the click, because the timer can fire again while Stop is being handled.
            stopped = true;
            answers = {BoxAnswer::Ok};
            QTest::mouseClick(Control<QPushButton>(1018), Qt::LeftButton);
        });
        driver.start(10);
        QTest::mouseClick(Control<QToolButton>(1002), Qt::LeftButton);
        driver.stop();
        ASSERT_TRUE(stopped) << "the stage ended before it could be stopped";
        EXPECT_EQ(W().RowText(0, 4), Main("Status Abortive")) << ToolLog();
        // The row stays checked, so the next start takes it again.
        EXPECT_TRUE(W().RowChecked(0));
        EXPECT_TRUE(OutputFiles().empty());
    }
}

}  // namespace
