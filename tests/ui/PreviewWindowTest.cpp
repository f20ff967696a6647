// The preview of the output: a sample through the real command builder and venc, its frame
// beside the source's, the figures, and no sample left behind.
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "WindowFixture.h"
#include "ui/main/Preview.h"

namespace {

class PreviewTest : public uitest::WindowTest {};

TEST_F(PreviewTest, SampleOfTheMiddleWithTheSubtitleBurntInAndRemovedAfter) {
    // A 16:9 DVD picture (720x576, wide pixels) with a subtitle over the whole middle.
    const std::string dvd = root_ + "dvd film.vob";
    const std::string cmd =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=24 -f lavfi "
        "-i sine=duration=24 -vf setsar=64/45 -aspect 16:9 -c:v mpeg2video -b:v 4M -g 12 -c:a "
        "mp2 -f vob '" +
        dvd + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string srt = root_ + "dvd film.srt";
    std::ofstream(srt) << "1\n00:00:01,000 --> 00:00:23,000\nA SUBTITLE BURNT IN\n";
    Settings().OutputFolder = root_ + "out/";
    Open();
    const int mp4 = ProfileNamed("mp4");
    ASSERT_GE(mp4, 0);
    PickProfile(mp4);
    filesToOpen = QStringList{QString::fromStdString(dvd)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 1);
    CSourceItem item = *W().Engine().Items().ItemAt(0);
    // Beside the video with its stem, the file was attached on adding as a track (MP4 takes
    // one); the preview is asked for with it burnt in.
    EXPECT_EQ(item.subtitleFile, srt);
    item.subtitleFile = srt;
    item.subtitleUse = CSourceItem::BurnIn;

    auto preview = std::make_unique<CPreviewDialog>(item, QString::fromStdString(prog_ + "venc"));
    QSignalSpy done(preview.get(), &CPreviewDialog::Done);
    preview->show();
    ASSERT_TRUE(done.wait(120000));
    ASSERT_TRUE(preview->Finished())
        << preview->findChild<QLabel*>("previewStatus")->text().toStdString();
    // The middle 10 seconds of 24.
    EXPECT_EQ(preview->SampleStart(), 7000u);
    EXPECT_EQ(preview->SampleEnd(), 17000u);
    const QString sample = preview->SamplePath();
    EXPECT_TRUE(QFile::exists(sample));
    EXPECT_EQ(sample.left(int((root_ + "run").size())), QString::fromStdString(root_ + "run"));
    // The figures: the measured rate, the whole span at that rate, a similarity below 1 (the
    // subtitle is in the output only) but of the same picture.
    const double bytes = QFile(sample).size();
    EXPECT_NEAR(preview->SampleKbits(), bytes * 8 / 1000 / 10, 1);
    EXPECT_NEAR(preview->PredictedBytes(), bytes * 2.4, bytes * 0.01);
    EXPECT_GT(preview->Ssim(), 0.5);
    EXPECT_LT(preview->Ssim(), 0.99);
    EXPECT_TRUE(preview->FactsLabel()->text().contains(QStringLiteral("kbit/s")));
    // Both pictures in the 16:9 shape of the source's display.
    for (QLabel* view : {preview->SourceView(), preview->OutputView()}) {
        const QSize s = view->pixmap().size();
        EXPECT_NEAR(double(s.width()) / s.height(), 16.0 / 9.0, 0.05)
            << s.width() << "x" << s.height();
    }
    // The subtitle is in the output's lower part and not in the source's: white text pixels.
    auto whiteBelow = [](const QImage& image) {
        int white = 0;
        for (int y = image.height() * 3 / 4; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                white += qGray(image.pixel(x, y)) > 235;
        return white;
    };
    const int outWhite = whiteBelow(preview->OutputView()->pixmap().toImage());
    const int srcWhite = whiteBelow(preview->SourceView()->pixmap().toImage());
    EXPECT_GT(outWhite, srcWhite + 10);  // the text at the preview's scale, in any font
    if (qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR"))
        preview->grab().save(qEnvironmentVariable("VC_SCREENSHOT_DIR") +
                             QStringLiteral("/preview-dvd-subtitle.png"));
    preview->reject();
    EXPECT_FALSE(QFile::exists(sample)) << "the sample goes with the dialog";
}

TEST_F(PreviewTest, LumaSsimOfEqualAndOfDifferentPictures) {
    QImage a(64, 48, QImage::Format_RGB32), b(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            a.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, x * 4, y * 5));
            b.setPixel(x, y, qRgb((x * 13 + y * 71) % 256, y * 3, x * 2));
        }
    EXPECT_DOUBLE_EQ(CPreviewDialog::LumaSsim(a, a), 1.0);
    EXPECT_LT(CPreviewDialog::LumaSsim(a, b), 0.5);
    EXPECT_EQ(CPreviewDialog::LumaSsim(a, b.scaled(32, 24)), -1);
}

}  // namespace
