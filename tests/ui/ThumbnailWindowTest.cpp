// The source list's pictures: made in the background after a row is added, cached by path,
// size and time, and off by the setting.
#include <sys/stat.h>
#include <utime.h>
#include <QCheckBox>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "WindowFixture.h"
#include "app/AppSettings.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/main/Thumbnails.h"

namespace {

class ThumbnailTest : public uitest::WindowTest {
protected:
    QStringList CacheFiles() {
        return QDir(CThumbnails::CacheFolder()).entryList({QStringLiteral("*.png")}, QDir::Files);
    }
    // Waits at most 20 s until every row shows a picture.
    bool WaitForIcons() {
        for (int i = 0; i < 400; ++i) {
            bool all = List()->topLevelItemCount() > 0;
            for (int r = 0; r < List()->topLevelItemCount(); ++r)
                all = all && !List()->topLevelItem(r)->icon(0).isNull();
            if (all)
                return true;
            QTest::qWait(50);
        }
        return false;
    }
};

TEST_F(ThumbnailTest, RowsGetPicturesThatAreCachedByPathSizeAndTime) {
    EXPECT_EQ(Settings().ShowThumbnails, 1) << "on unless the user turns it off";
    ASSERT_EQ(CThumbnails::CacheFolder().toStdString(), root_ + "cache/videoconverter/thumbnails/");
    const std::string a = MakeClip("a clip.avi", 3, "320x180");
    const std::string b = MakeClip("b \xc3\xa4.avi", 3);
    const std::string c = MakeClip("c tall.avi", 3, "120x160");
    Open();
    filesToOpen = QStringList{QString::fromStdString(a), QString::fromStdString(b),
                              QString::fromStdString(c)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 3);
    ASSERT_TRUE(WaitForIcons());
    EXPECT_EQ(CacheFiles().size(), 3);
    // The picture keeps the source's shape inside the box and is no blank square.
    const QIcon icon = List()->topLevelItem(0)->icon(0);
    const QImage picture = icon.pixmap(QSize(CThumbnails::kWidth, CThumbnails::kHeight)).toImage();
    EXPECT_FALSE(picture.isNull());
    EXPECT_NE(picture.pixel(picture.width() / 4, picture.height() / 2),
              picture.pixel(3 * picture.width() / 4, picture.height() / 2));
    // A row stays a line: no taller than the picture and a margin.
    EXPECT_LE(List()->visualItemRect(List()->topLevelItem(0)).height(), CThumbnails::kHeight + 8);
    const QString shots = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                              ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                              : QString::fromStdString(root_);
    EXPECT_TRUE(W().grab().save(shots + QStringLiteral("/main-list-thumbnails.png")));

    // The same files again come from the cache: nothing new is made.
    const QStringList before = CacheFiles();
    Close();
    Open();
    filesToOpen = QStringList{QString::fromStdString(a), QString::fromStdString(b)};
    W().OnAddFiles();
    ASSERT_TRUE(WaitForIcons());
    EXPECT_EQ(CacheFiles(), before);

    // A file changed since gets a picture of its own.
    struct utimbuf times {
        1000000000, 1000000000
    };
    ASSERT_EQ(utime(a.c_str(), &times), 0);
    Close();
    Open();
    filesToOpen = QStringList{QString::fromStdString(a)};
    W().OnAddFiles();
    ASSERT_TRUE(WaitForIcons());
    EXPECT_EQ(CacheFiles().size(), 4);

    // Turned off in the Settings dialog, the pictures go at once.
    QTimer::singleShot(100, [] {
        if (auto* d = qobject_cast<CSettingsDialog*>(QApplication::activeModalWidget())) {
            d->ThumbnailsBox()->setChecked(false);
            d->accept();
        }
    });
    W().OnSettings();
    EXPECT_EQ(Settings().ShowThumbnails, 0);
    EXPECT_TRUE(List()->topLevelItem(0)->icon(0).isNull());
}

TEST_F(ThumbnailTest, TheSettingTurnsThemOffAndNothingIsMade) {
    {
        CSettingsDialog dialog(Settings(), prog_, nullptr);
        EXPECT_TRUE(dialog.ThumbnailsBox()->isChecked());
        EXPECT_EQ(dialog.ThumbnailsBox()->text(), QStringLiteral("Show thumbnails"));
        dialog.ThumbnailsBox()->setChecked(false);
        dialog.accept();
    }
    EXPECT_EQ(Settings().ShowThumbnails, 0);
    ASSERT_TRUE(SaveSettings(Settings(), ProgramValues().settingsFile));
    Settings().ShowThumbnails = 1;
    LoadSettings(Settings(), ProgramValues().settingsFile);
    EXPECT_EQ(Settings().ShowThumbnails, 0);

    const std::string a = MakeClip("a.avi", 2);
    Open();
    filesToOpen = QStringList{QString::fromStdString(a)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 1);
    QTest::qWait(1500);
    EXPECT_TRUE(List()->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(CacheFiles().isEmpty());
}

// A source that no decoder reads gives a row without a picture and a cache without a file.
TEST_F(ThumbnailTest, AnUnreadableSourceGetsNoPicture) {
    const std::string bad = root_ + "bad.avi";
    std::ofstream(bad) << std::string(2048, 'x');
    CThumbnails thumbnails(QString::fromStdString(prog_ + "venc"));
    int ready = 0;
    QObject::connect(&thumbnails, &CThumbnails::Ready, [&] { ++ready; });
    thumbnails.Request(bad, 10);
    for (int i = 0; i < 200 && thumbnails.Pending() > 0; ++i)
        QTest::qWait(50);
    EXPECT_EQ(thumbnails.Pending(), 0);
    EXPECT_EQ(ready, 0);
    EXPECT_TRUE(QDir(CThumbnails::CacheFolder()).entryList(QDir::Files).isEmpty());
}

}  // namespace
