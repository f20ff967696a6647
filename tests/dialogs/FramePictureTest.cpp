// The Split dialog's pictures against ffmpeg's own accurate decode of the same time: the frame
// a handle shows is the source's frame there, in every container the converter reads.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <string>

#include "DialogTestKit.h"
#include "ui/controls/RangeSlider.h"
#include "ui/dialogs/FrameGrabber.h"
#include "ui/dialogs/SplitDialog.h"

namespace {

const QString kVenc = QStringLiteral(VC_TEST_PROGRAM_DIR "venc");

void ShowActive(QWidget& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Runs ffmpeg with an argument list; its error output.
QString Ffmpeg(const QStringList& args, bool* ok) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-nostdin"), QStringLiteral("-y")} + args);
    *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardError());
}

// ffmpeg's accurate decode of the frame at ms (the first frame from that time on), scaled to
// size as a PNG at path. The time goes after the input: ffmpeg decodes from the file's start
// and drops what comes before it, which no seek can get wrong (its input seek in a transport
// stream lands on the next key frame instead).
bool ReferenceFrame(const QString& source, uint32_t ms, QSize size, const QString& path) {
    bool ok = false;
    const QString at =
        QStringLiteral("%1.%2").arg(ms / 1000u).arg(ms % 1000u, 3, 10, QLatin1Char('0'));
    Ffmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), source,
            QStringLiteral("-ss"), at, QStringLiteral("-frames:v"), QStringLiteral("1"),
            QStringLiteral("-vf"),
            QStringLiteral("scale=%1:%2:flags=bicubic").arg(size.width()).arg(size.height()), path},
           &ok);
    return ok;
}

double Ssim(const QString& a, const QString& b) {
    bool ok = false;
    const QString log = Ffmpeg(
        {QStringLiteral("-i"), a, QStringLiteral("-i"), b, QStringLiteral("-lavfi"),
         QStringLiteral("ssim"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
        &ok);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(log);
    return ok && m.hasMatch() ? m.captured(1).toDouble() : -1;
}

struct Container {
    const char* name;
    const char* file;
    QStringList encode;  // after the sources
};

class FramePictureTest : public DialogTest {
protected:
    // 3 s of moving noise over a test picture, key frames 1 s apart: a neighbouring frame
    // differs clearly from the one asked for.
    QString MakeClip(const Container& c) {
        const QString path = QString::fromStdString(folder_) + QLatin1String(c.file);
        bool ok = false;
        const QString log = Ffmpeg(
            QStringList{
                QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=352x288:rate=25:duration=3,noise=alls=60:allf=t")} +
                c.encode + QStringList{path},
            &ok);
        EXPECT_TRUE(ok) << log.toStdString();
        return path;
    }

    // The image a view shows, saved as PNG.
    static QString Save(const CFrameView* view, const QString& path) {
        const QImage image = view->pixmap().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Waits until both views show their exact frames (at most 30 s).
    static bool WaitExact(CSplitDialog& d, uint32_t startMs, int64_t endMs) {
        for (int i = 0; i < 600; ++i) {
            if (d.ShownExact(0) == int64_t(startMs) && (endMs < 0 || d.ShownExact(1) == endMs))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
};

TEST_F(FramePictureTest, EachHandleShowsTheSourcesFrameAtItsTime) {
    const Container containers[] = {
        {"MP4", "clip.mp4", {"-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p"}},
        {"MKV", "clip.mkv", {"-c:v", "libx264", "-g", "25", "-bf", "2", "-pix_fmt", "yuv420p"}},
        // A transport stream starts its clock late and has no index to seek by.
        {"TS", "clip.ts", {"-c:v", "mpeg2video", "-g", "25", "-q:v", "2", "-f", "mpegts"}},
        // A DVD's program stream with non-square pixels (a 16:9 picture in 720x576).
        {"VOB",
         "clip.vob",
         {"-vf", "scale=720:576,setsar=64/45", "-c:v", "mpeg2video", "-g", "12", "-q:v", "2", "-f",
          "vob"}},
    };
    for (const Container& c : containers) {
        SCOPED_TRACE(c.name);
        const QString clip = MakeClip(c);
        CSplitDialog d(3, 1520, 2960);
        d.SetSource(kVenc, clip, 25);
        // The end's picture is the last frame inside the span: one frame before the end.
        ASSERT_TRUE(WaitExact(d, 1520, 2920)) << "no exact pictures came";
        const QString dir = QString::fromStdString(folder_) + QLatin1String(c.name);
        for (int v = 0; v < 2; ++v) {
            const CFrameView* view = v == 0 ? d.StartView() : d.EndView();
            const uint32_t at = static_cast<uint32_t>(d.ShownExact(v));
            const QString shown = Save(view, dir + QStringLiteral("-shown%1.png").arg(v));
            const QSize size = view->pixmap().size();
            if (std::string(c.name) == "VOB")  // the display shape, not the stored one
                EXPECT_NEAR(double(size.width()) / size.height(), 16.0 / 9.0, 0.03);
            const QString ref = dir + QStringLiteral("-ref%1.png").arg(v);
            ASSERT_TRUE(ReferenceFrame(clip, at, size, ref));
            EXPECT_GE(Ssim(shown, ref), 0.99) << "view " << v << " at " << at << " ms";
            // The check can tell a neighbour apart: the next frame is no match.
            const QString next = dir + QStringLiteral("-next%1.png").arg(v);
            ASSERT_TRUE(ReferenceFrame(clip, at + 40, size, next));
            EXPECT_LT(Ssim(shown, next), 0.9) << "view " << v;
        }

        // Stepping frames quickly: the superseded requests go, and the picture that stays is
        // the frame at the time the start is set to.
        d.StartView()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(d.StartView(), Qt::Key_Right);
        EXPECT_EQ(d.Start(), 1720u);
        ASSERT_TRUE(WaitExact(d, 1720, -1));
        const QString stepped = Save(d.StartView(), dir + QStringLiteral("-stepped.png"));
        const QString ref = dir + QStringLiteral("-stepped-ref.png");
        ASSERT_TRUE(ReferenceFrame(clip, 1720, d.StartView()->pixmap().size(), ref));
        EXPECT_GE(Ssim(stepped, ref), 0.99);
    }
}

// The dialog with its pictures, in English and in German (for the docs: VC_SCREENSHOT_DIR).
TEST_F(FramePictureTest, ScreenshotsInEnglishAndGerman) {
    const QString clip = QString::fromStdString(folder_) + QStringLiteral("film.mp4");
    bool ok = false;
    const QString log = Ffmpeg(
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=640x360:rate=25:duration=12"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip},
        &ok);
    ASSERT_TRUE(ok) << log.toStdString();
    for (const char* language : {"English", "German"}) {
        testkit::LoadLanguage(language);
        CSplitDialog d(12, 2480, 9160);
        d.SetSource(kVenc, clip, 25);
        ShowActive(d);
        ASSERT_TRUE(WaitExact(d, 2480, 9120));
        d.StartView()->setFocus(Qt::TabFocusReason);
        QTest::qWait(50);
        testkit::SaveShot(
            d, std::string(language) == "English" ? "split-frames" : "split-frames-german");
    }
}

// Space plays the marked span in a child of venc's and ends it again; the player stops at the
// span's end, not at the file's.
TEST_F(FramePictureTest, SpacePlaysTheMarkedSpanInAChild) {
    const QString clip = QString::fromStdString(folder_) + QStringLiteral("sound.mkv");
    bool ok = false;
    const QString log =
        Ffmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=320x240:rate=25:duration=8"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=8"),
                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), clip},
               &ok);
    ASSERT_TRUE(ok) << log.toStdString();
    // Nothing is shown or heard on the test machine; the clock runs as it would.
    qputenv("VENC_PLAY_FAKE_SINKS", "1");
    {
        QProcess play;
        play.start(kVenc,
                   {QStringLiteral("-play"), QStringLiteral("-i"), clip, QStringLiteral("-from"),
                    QStringLiteral("1.000"), QStringLiteral("-to"), QStringLiteral("2.500")});
        ASSERT_TRUE(play.waitForFinished(30000));
        EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
        const QStringList played = QString::fromUtf8(play.readAllStandardOutput()).split(' ');
        ASSERT_EQ(played.size(), 3);
        EXPECT_EQ(played[0], QStringLiteral("played"));
        EXPECT_NEAR(played[2].toDouble(), 2.5, 0.15) << "ends at the span's end";
    }
    CSplitDialog d(8, 1000, 2500);
    d.SetSource(kVenc, clip, 25);
    ShowActive(d);
    d.StartView()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d.StartView(), Qt::Key_Space);
    EXPECT_TRUE(d.Playing());
    QTest::keyClick(d.StartView(), Qt::Key_Space);
    EXPECT_FALSE(d.Playing());
    // From the slider too; it ends by itself at the span's end.
    d.Slider()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d.Slider(), Qt::Key_Space);
    EXPECT_TRUE(d.Playing());
    EXPECT_EQ(d.Start(), 1000u) << "Space is no slider key";
    for (int i = 0; i < 400 && d.Playing(); ++i)
        QTest::qWait(50);
    EXPECT_FALSE(d.Playing());
    qunsetenv("VENC_PLAY_FAKE_SINKS");
}

// A file no decoder can read gives no picture and no crash; the dialog stays usable.
TEST_F(FramePictureTest, AnUnreadableSourceGivesNoPictureAndTheDialogGoesOn) {
    const QString bad = QString::fromStdString(folder_) + QStringLiteral("broken \"name\".mp4");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    CFrameGrabber grabber(kVenc, bad, QSize(160, 90), 1);
    QSignalSpy failed(&grabber, &CFrameGrabber::FrameFailed);
    grabber.Request(0, 1000, true);
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_FALSE(grabber.Busy(0));

    CSplitDialog d(10, 0, 10000);
    d.SetSource(kVenc, bad, 25);
    QTest::qWait(300);
    QTest::keyClick(d.StartView(), Qt::Key_Right);
    EXPECT_EQ(d.Start(), 40u);
    EXPECT_LT(d.ShownExact(0), 0);
}

}  // namespace
