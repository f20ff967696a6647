// The dialogs opened from the main window as a user opens them, on a copy of the program
// folder: what reaches the item, the choice record and the settings file.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>

#include "../ui/WindowFixture.h"
#include "CommaLocale.h"
#include "platform/IniFile.h"
#include "platform/System.h"
#include "subtitle/SubtitleCharsets.h"
#include "ui/controls/RangeSlider.h"
#include "ui/controls/mEdit.h"
#include "ui/dialogs/AdvancedDialog.h"
#include "ui/dialogs/OutputFormatDialog.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/dialogs/ShutdownDialog.h"
#include "ui/dialogs/SplitDialog.h"
#include "ui/dialogs/SubtitleDialog.h"
#include "ui/dialogs/TrackPropertiesDialog.h"
#include "ui/main/Preview.h"

using uitest::Main;
using uitest::WindowTest;

namespace {

// Runs action on the modal dialog of type T as soon as it is open (the opener's exec()
// returns once the action has closed it). A dialog that never opens fails the test.
template <class T>
void WhenOpen(std::function<void(T&)> action) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, action] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(*d);
            return;
        }
        if (++*tries > 200) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "dialog did not open";
        }
    });
    poll->start(10);
}

QPushButton* Button(QWidget& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

std::string SettingsValue(const char* section, const char* key) {
    platform::IniDocument ini;
    ini.Load(ProgramValues().settingsFile);
    const std::string* v = ini.Find(section, key);
    return v ? *v : std::string();
}

// Every shut-down request of this program; no test may ever power the machine off, so the
// handler is in place before any test runs and stays for the whole program.
std::vector<std::string>& ShutdownRequests() {
    static std::vector<std::string> requests;
    return requests;
}
class NoPowerOff : public ::testing::Environment {
public:
    void SetUp() override {
        platform::SetShutdownHandler([](const std::string& c) { ShutdownRequests().push_back(c); });
    }
};
const auto* const kNoPowerOff = ::testing::AddGlobalTestEnvironment(new NoPowerOff);

}  // namespace

class OpenersTest : public WindowTest {};

TEST_F(OpenersTest, SplitSavedReachesItemAndRowCancelChangesNothing) {
    Open();
    AddFakeRow("/v/a.avi", 600);
    W().SelectRows({0});
    WhenOpen<CSplitDialog>([](CSplitDialog& d) {
        d.Slider()->SetRange(90.7, 1000);  // the end is corrected to 600 and reported
        Button(d, "ok")->click();
    });
    W().OnSplitVideo();
    const CSourceItem& item = *W().Engine().Items().ItemAt(0);
    EXPECT_EQ(item.trimStart, 90700u);
    EXPECT_EQ(item.trimEnd, 600000u);
    EXPECT_EQ(W().RowText(0, 2), "00:01:30.700");
    EXPECT_EQ(W().RowText(0, 3), "00:10:00");

    WhenOpen<CSplitDialog>([](CSplitDialog& d) {
        d.Slider()->SetRange(-5, 10);
        Button(d, "cancel")->click();
    });
    W().OnSplitVideo();
    EXPECT_EQ(item.trimStart, 90700u);
    EXPECT_EQ(W().RowText(0, 2), "00:01:30.700");
}

// The Split dialog's Preview button previews the span marked in the dialog, before it is saved.
TEST_F(OpenersTest, SplitPreviewTakesTheMarkedSpan) {
    Open();
    AddFakeRow("/v/a.avi", 600);
    W().SelectRows({0});
    uint32_t start = 0, end = 0;
    WhenOpen<CSplitDialog>([&](CSplitDialog& d) {
        d.Slider()->SetRange(100.5, 1000);
        WhenOpen<CPreviewDialog>([&](CPreviewDialog& p) {
            start = p.SampleStart();
            end = p.SampleEnd();
            p.reject();
            Button(d, "cancel")->click();
        });
        Button(d, "preview")->click();
    });
    W().OnSplitVideo();
    // The middle 10 s of 100.5 .. 600 s.
    EXPECT_EQ(start, 100500u + (499500u - 10000u) / 2);
    EXPECT_EQ(end, start + 10000u);
    EXPECT_EQ(W().Engine().Items().ItemAt(0)->trimStart, 0u) << "Cancel keeps the item";
}

TEST_F(OpenersTest, SubtitleChoiceReachesTheItemWithAShippedFont) {
    Open();
    AddFakeRow(root_ + "film.avi", 60);
    W().SelectRows({0});
    filesToOpen = QStringList{QString::fromStdString(root_ + "film.srt")};
    WhenOpen<CSubtitleDialog>([this](CSubtitleDialog& d) {
        Button(d, "ok")->click();  // no file yet: refused through the window's box
        EXPECT_EQ(boxes.size(), 1u);
        Button(d, "browse")->click();
        d.CharsetList()->setCurrentIndex(6);  // Japanese: the CJK font of the program folder
        d.SizeList()->setCurrentIndex(2);
        Button(d, "ok")->click();
    });
    W().OnSubtitle();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(), Tr("SubtitleDialog", "Select a subtitle"));
    EXPECT_EQ(boxes[0].caption.toStdString(), ProgramValues().windowTitle);
    const CSourceItem& item = *W().Engine().Items().ItemAt(0);
    EXPECT_EQ(item.subtitleFile, root_ + "film.srt");
    EXPECT_EQ(item.subtitleCodePage, "CP932");
    EXPECT_EQ(item.subtitleFont, "MSMINCHO.TTC");
    EXPECT_EQ(item.subtitleCharset, 6);
    EXPECT_EQ(item.subtitleTextScale, 5);
    // The font reached through the program folder is a real font file (a link is followed).
    EXPECT_GT(FileSize64(WindowsFolder() + "/fonts/GULIM.TTC"), 1000000);
}

TEST_F(OpenersTest, TrackChoicesReachTheItem) {
    Open();
    AddFakeRow("/v/b.mkv", 60);
    CSourceItem& item = *W().Engine().Items().ItemAt(0);
    auto track = [](CTrackInfo& t, int kind, int id, const char* lang) {
        t.kind = kind;
        t.streamId = id;
        std::snprintf(t.language, sizeof t.language, "%s", lang);
    };
    track(item.tracks[0], 2, 1, "eng");
    track(item.tracks[1], 2, 2, "ger");
    track(item.tracks[2], 3, 3, "fre");
    W().SelectRows({0});
    WhenOpen<CTrackPropertiesDialog>([](CTrackPropertiesDialog& d) {
        d.AudioList()->setCurrentIndex(1);
        d.SubtitleList()->setCurrentIndex(1);
        d.CharsetList()->setCurrentIndex(2);
        Button(d, "ok")->click();
    });
    W().OnProperties();
    EXPECT_EQ(item.audioTrack, 1);
    EXPECT_EQ(item.subtitleTrack, 0);
    EXPECT_EQ(item.subtitleCharset, 2);
    EXPECT_EQ(item.subtitleCodePage, "CP1257");
    EXPECT_EQ(item.subtitleFont, "ARIAL.TTF");
}

TEST_F(OpenersTest, AdvancedChoicesReachTheChoiceRecordAndSettingsFile) {
    Open();
    const int p = ProfileOfKind(0);
    ASSERT_GE(p, 0);
    PickProfile(p);
    const CProfile& profile = *Settings().profiles.At(p);
    ASSERT_GE(profile.audio_sample.Count(), 2);
    WhenOpen<CAdvancedDialog>([](CAdvancedDialog& d) {
        d.SampleList()->setCurrentIndex(1);
        d.VolumeList()->setCurrentIndex(10);
        Button(d, "ok")->click();
    });
    W().OnAdvanced();
    EXPECT_EQ(Settings().choices[p].audio_sample, 1);
    EXPECT_EQ(Settings().Volume, 10);
    EXPECT_EQ(SettingsValue(Settings().sectionNames[p].c_str(), "audio_sample"), "1");
    EXPECT_EQ(SettingsValue("main", "Volume"), "10");
}

TEST_F(OpenersTest, LanguageChangeRelabelsTheMainWindowAtOnce) {
    Open();
    ASSERT_EQ(List()->headerItem()->text(2).toStdString(), Main("Start Time"));
    std::string seenInDialog;
    WhenOpen<CSettingsDialog>([&](CSettingsDialog& d) {
        const int german = d.LanguageList()->findData(QStringLiteral("German"));
        ASSERT_GE(german, 0);
        d.LanguageList()->setCurrentIndex(german);
        // The window is re-labelled while the dialog is still open.
        seenInDialog = List()->headerItem()->text(2).toStdString();
        d.EngineList()->setCurrentIndex(2);
        d.ShutdownBox()->setChecked(true);
        Button(d, "ok")->click();
    });
    W().OnSettings();
    EXPECT_EQ(seenInDialog, "Startzeit");
    EXPECT_EQ(Settings().LanguageFileName, "German");
    EXPECT_EQ(Settings().DecodeEngine, 2);
    EXPECT_EQ(Settings().AutoShutdown, 1);
    EXPECT_EQ(SettingsValue("main", "LanguageFileName"), "German");
    EXPECT_EQ(SettingsValue("main", "DecodeEngine"), "2");
}

TEST_F(OpenersTest, OutputFormatTicksReachTheirProfiles) {
    Open();
    const int generic = 0;
    WhenOpen<COutputFormatDialog>([&](COutputFormatDialog& d) {
        QTreeWidgetItem* first = d.Tree()->topLevelItem(generic);
        ASSERT_GT(first->childCount(), 1);
        first->child(1)->setCheckState(0, Qt::Unchecked);
        Button(d, "ok")->click();
    });
    QComboBox* box = Box(1007);
    const int more = box->count() - 1;
    box->setCurrentIndex(more);
    emit box->activated(more);
    // The second profile of "Generic", whatever its table index, is hidden now.
    dialogs::COutputFormatTree tree;
    tree.Build(Settings(), "");
    const int hidden = tree.Categories()[generic].nodes[1].profile;
    EXPECT_EQ(Settings().choices[hidden].showprofile, 0);
    for (int i = 0; i < box->count() - 1; ++i)
        EXPECT_NE(box->itemText(i).toStdString(), Settings().profiles.At(hidden)->SectionName());
}

TEST_F(OpenersTest, ShutdownRequestGoesThroughThePlatformCall) {
    std::vector<std::string>& requests = ShutdownRequests();
    requests.clear();
    Open();
    WhenOpen<CShutdownDialog>([](CShutdownDialog& d) {
        EXPECT_TRUE(d.Timer()->isActive());
        Button(d, "shutDownNow")->click();
    });
    W().RunShutdownDialog();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "systemctl poweroff -i");
}

// The whole road: a black clip trimmed in the split dialog and given a subtitle in the
// subtitle dialog converts to the marked span, with the subtitle's text drawn in the picture.
TEST_F(OpenersTest, TrimmedSourceConvertsToTheSpanWithTheSubtitleBurntIn) {
    const std::string clip = root_ + "black clip.avi";
    Clip black = CodedClip(10, "mpeg4", "mp2", "320x240", "color=c=black");
    black.extra = {"-q:v", "3"};
    std::string why;
    ASSERT_TRUE(::MakeClip(black, clip, &why)) << why;
    const std::string srt = root_ + "black clip.srt";
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:30,000\nHELLO WORLD\n\n";
    Settings().OutputFolder = root_ + "out/";
    Open();
    const int profile = ProfileNamed("mpeg1");
    ASSERT_GE(profile, 0);
    PickProfile(profile);
    filesToOpen = QStringList{QString::fromStdString(clip)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 1) << ToolLog();
    W().SelectRows({0});
    // The subtitle file beside the clip is attached on adding; MPEG-1 takes no subtitle
    // tracks, so it is not used until the user chooses to burn it in.
    {
        const CSourceItem& added = *W().Engine().Items().ItemAt(0);
        EXPECT_EQ(added.subtitleFile, srt);
        EXPECT_EQ(added.subtitleUse, CSourceItem::TrackWhereTaken);
        EXPECT_EQ(added.subtitleCharset, kCharsetUtf8);  // plain ASCII reads as UTF-8
    }

    WhenOpen<CSplitDialog>([](CSplitDialog& d) {
        // Each time is taken when its field is left (the focus change is sent to the field
        // itself: window activation on the offscreen platform is not dependable).
        auto leave = [](CmEdit* field) {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(field, &out);
        };
        d.EndField()->SetData(QStringLiteral("000006"));
        leave(d.EndField());
        d.StartField()->SetData(QStringLiteral("000002"));
        leave(d.StartField());
        Button(d, "ok")->click();
    });
    W().OnSplitVideo();
    const CSourceItem& item = *W().Engine().Items().ItemAt(0);
    ASSERT_EQ(item.trimStart, 2000u);
    ASSERT_EQ(item.trimEnd, 6000u);

    filesToOpen = QStringList{QString::fromStdString(srt)};
    WhenOpen<CSubtitleDialog>([&](CSubtitleDialog& d) {
        // The attached file is shown, offered as burnt in here; a track is said to burn in.
        EXPECT_EQ(d.subtitlePath, srt);
        EXPECT_TRUE(d.Preview()->toPlainText().startsWith(QStringLiteral("HELLO WORLD")));
        EXPECT_EQ(d.UseList()->currentIndex(), 0);
        EXPECT_TRUE(d.UseNote()->text().isEmpty());
        d.UseList()->setCurrentIndex(1);
        EXPECT_FALSE(d.UseNote()->text().isEmpty());
        d.UseList()->setCurrentIndex(0);
        Button(d, "browse")->click();
        d.CharsetList()->setCurrentIndex(0);
        d.SizeList()->setCurrentIndex(2);
        Button(d, "ok")->click();
    });
    W().OnSubtitle();
    ASSERT_EQ(item.subtitleFile, srt);

    boxes.clear();
    QTest::mouseClick(Control<QToolButton>(1002), Qt::LeftButton);
    ASSERT_EQ(W().RowText(0, 4), Main("Status OK")) << ToolLog();
    std::string output;
    for (const auto& e : std::filesystem::directory_iterator(root_ + "out"))
        if (e.is_regular_file())
            output = e.path().string();
    ASSERT_FALSE(output.empty());

    // The span: 4 seconds.
    const std::string durationFile = root_ + "duration.txt";
    const std::string probe = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                              output + "' > '" + durationFile + "'";
    ASSERT_EQ(std::system(probe.c_str()), 0);
    double seconds = 0;
    std::ifstream(durationFile) >> seconds;
    EXPECT_NEAR(seconds, 4.0, 0.5);

    // A frame from the middle: the black picture holds light text in its lower part only.
    const std::string frame = root_ + "frame.png";
    const std::string grab =
        "ffmpeg -loglevel error -y -ss 2 -i '" + output + "' -frames:v 1 '" + frame + "'";
    ASSERT_EQ(std::system(grab.c_str()), 0);
    const QImage image(QString::fromStdString(frame));
    ASSERT_FALSE(image.isNull());
    int lightBelow = 0, lightAbove = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 160)
                ++(y > image.height() / 2 ? lightBelow : lightAbove);
    EXPECT_GT(lightBelow, 200) << "no subtitle text in the lower half";
    EXPECT_LT(lightAbove, 20);
}

// A transport stream (its clock starts late, it has no index) trimmed to the millisecond in the
// Split dialog, under a comma-decimal locale: the converted file lasts the marked span and
// begins with the frame the dialog shows for its start.
TEST_F(OpenersTest, SplitInMillisecondsOnATransportStreamConvertsToThatSpan) {
    SKIP_WITHOUT_COMMA_LOCALE();
    const std::string clip = root_ + "Sendung – Teil 2.ts";
    Clip noisy;
    noisy.seconds = 8;
    noisy.picture = "testsrc2";
    noisy.pictureFilter = ",noise=alls=40:allf=t";
    noisy.vcodec = "mpeg2video";
    noisy.acodec = "mp2";
    noisy.extra = {"-g", "25", "-q:v", "2", "-f", "mpegts"};
    std::string why;
    ASSERT_TRUE(::MakeClip(noisy, clip, &why)) << why;
    testlocale::ScopedCommaDecimal german;
    ASSERT_TRUE(german.Ok());
    Settings().OutputFolder = root_ + "out/";
    Open();
    PickProfile(ProfileNamed("generic-mp4"));
    filesToOpen = QStringList{QString::fromStdString(clip)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 1) << ToolLog();
    W().SelectRows({0});
    WhenOpen<CSplitDialog>([](CSplitDialog& d) {
        // Typed, each taken when its field is left.
        auto leave = [](CmEdit* field) {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(field, &out);
        };
        d.EndField()->SetData(QStringLiteral("000004500"));
        leave(d.EndField());
        d.StartField()->SetData(QStringLiteral("000001250"));
        leave(d.StartField());
        Button(d, "ok")->click();
    });
    W().OnSplitVideo();
    const CSourceItem& item = *W().Engine().Items().ItemAt(0);
    ASSERT_EQ(item.trimStart, 1250u);
    ASSERT_EQ(item.trimEnd, 4500u);
    EXPECT_EQ(W().RowText(0, 2), "00:00:01.250");

    QTest::mouseClick(Control<QToolButton>(1002), Qt::LeftButton);
    ASSERT_EQ(W().RowText(0, 4), Main("Status OK")) << ToolLog();
    const std::string out = root_ + "out/Sendung – Teil 2.mp4";
    const auto run = [](const std::string& cmd) {
        std::string text;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof buf, p))
                text += buf;
            pclose(p);
        }
        return text;
    };
    std::istringstream duration(
        run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + out + "'"));
    duration.imbue(std::locale::classic());
    double seconds = 0;
    duration >> seconds;
    EXPECT_NEAR(seconds, 3.25, 0.08);  // two frames at 25 per second
    // The output's first frame against the dialog's own picture of the start (venc's frame
    // mode) and against the frame after it.
    const std::string venc = prog_ + "venc";
    ASSERT_EQ(std::system(("'" + venc + "' -frames -i '" + clip + "' -at 1.25,1.29 -o '" + root_ +
                           "at%d.png' 2>/dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + out + "' -frames:v 1 '" + root_ +
                           "first.png'")
                              .c_str()),
              0);
    const auto ssim = [&](const std::string& a, const std::string& b) {
        std::istringstream in(
            run("LC_ALL=C ffmpeg -i '" + a + "' -i '" + b +
                "' -lavfi ssim -f null - 2>&1 | grep -o 'All:[0-9.]*' | cut -c5-"));
        in.imbue(std::locale::classic());
        double v = -1;
        in >> v;
        return v;
    };
    // (the noise keeps the encoded picture's SSIM lower than a still picture's would be)
    EXPECT_GE(ssim(root_ + "first.png", root_ + "at0.png"), 0.7);
    EXPECT_LT(ssim(root_ + "first.png", root_ + "at1.png"), 0.5);
}
