// Real batches in the window: clips made by ffmpeg, probed and converted by the real venc.
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "WindowFixture.h"

using namespace uitest;

namespace {

// Drives the main window through whole batches and reads the outcome from row texts, message boxes
// and output files. Each test makes its clips, opens the window, puts the paths in filesToOpen and
// calls OnAddFiles, which takes them from there. The converting tests set the output folder before
// Open and start the batch by clicking control 1002. That click returns only when the batch is
// over, so whatever must happen during the run is hung on a timer started beforehand.
TEST_F(WindowTest, AddedClipsFillRowsWithTheFiveTexts) {
    const std::string a = MakeClip("b clip.avi", 3);
    const std::string b = MakeClip("A clip.avi", 4, "176x144");
    Open();
    // Passed in the reverse of the expected order, so the row checks below can't succeed on
    // insertion order alone.
    filesToOpen = QStringList{QString::fromStdString(a), QString::fromStdString(b)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 2) << (boxes.empty() ? "" : boxes[0].text.toStdString());
    // sorted case-insensitively: "A clip" before "b clip"
    EXPECT_EQ(W().RowText(0, 0), b);
    EXPECT_EQ(W().RowText(0, 1), "176 X 144");
    EXPECT_EQ(W().RowText(0, 2), "00:00:00");
    EXPECT_EQ(W().RowText(0, 3), "00:00:04");
    EXPECT_EQ(W().RowText(0, 4), "--");
    EXPECT_EQ(W().RowText(1, 0), a);
    EXPECT_EQ(W().RowText(1, 1), "160 X 120");
    EXPECT_EQ(W().RowText(1, 3), "00:00:03");
    EXPECT_TRUE(W().RowChecked(0) && W().RowChecked(1));
    Settle();
    // The status line ends with the summed length of both clips: 3 s + 4 s = 00:00:07.
    EXPECT_TRUE(StatusLine().endsWith(QStringLiteral("00:00:07")));
    EXPECT_TRUE(StatusLine().contains(QStringLiteral("2      ")));
}

TEST_F(WindowTest, ConvertRunsTheBatchToStatusOk) {
    const std::string a = MakeClip("one.avi", 3);
    const std::string b = MakeClip("two.avi", 3);
    const std::string c = MakeClip("three.avi", 3);
    Settings().OutputFolder = root_ + "out/";
    Open();
    PickProfile(ProfileNamed("mpeg1"));
    filesToOpen = QStringList{QString::fromStdString(a), QString::fromStdString(b),
                              QString::fromStdString(c)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 3);
    // Rows are sorted by name, not by order of adding: one = 0, three = 1, two = 2.
    W().SetRowChecked(1, false);  // "three" is skipped
    int busySeen = 0;
    QTimer probe;
    // Timeouts are delivered only while events are being processed, so a count above zero shows
    // the batch keeps the event loop turning.
    QObject::connect(&probe, &QTimer::timeout, [&] { busySeen += W().Busy() ? 1 : 0; });
    probe.start(5);
    // Drops boxes from the setup, so that the last one checked below belongs to this batch.
    boxes.clear();
    QTest::mouseClick(Control<QToolButton>(1002), Qt::LeftButton);
    probe.stop();
    EXPECT_GT(busySeen, 0);  // the window stayed responsive while the tool ran
    EXPECT_FALSE(W().Busy());
    EXPECT_EQ(W().RowText(0, 4), Main("Status OK"));
    EXPECT_EQ(W().RowText(2, 4), Main("Status OK")) << ToolLog();
    EXPECT_EQ(W().RowText(1, 4), "--");  // not ticked: not converted, not reset
    EXPECT_FALSE(W().RowChecked(0));
    EXPECT_FALSE(W().RowChecked(2));
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.back().text.startsWith(QString::fromStdString(Main("Mission accomplished"))));
    EXPECT_EQ(boxes.back().caption.toStdString(), ProgramValues().windowTitle);
    int outputs = 0;
    // Counts every entry in the folder, so an output for the unticked clip would make it 3 and
    // fail.
    for (const auto& e : std::filesystem::directory_iterator(root_ + "out")) {
        EXPECT_GT(std::filesystem::file_size(e.path()), 0u) << e.path();
        ++outputs;
    }
    EXPECT_EQ(outputs, 2);
    EXPECT_FALSE(Control<QLabel>(1019)->isVisible());
    EXPECT_EQ(Control<QProgressBar>(1008)->value(), 0);
}

// A sound-only profile offers "Fit to size..." too, and reaches it through its audio rate: the
// megabytes asked when it is picked, the file converted within 3 % of them and never above.
TEST_F(WindowTest, SoundOnlyFitToSizeLandsOnTheMegabytesAsked) {
    // At 60 s, 1 MB leaves about 8,000,000 / 60 = 133,333 bit/s for the whole file. The non-ASCII
    // name must also survive into the output path.
    const std::string a = MakeClip("Lied größe.avi", 60);
    Settings().OutputFolder = root_ + "out/";
    Open();
    const int m4a = ProfileNamed("m4a");
    ASSERT_GE(m4a, 0);
    PickProfile(m4a);
    const CProfile& p = *Settings().profiles.At(m4a);
    ASSERT_TRUE(Box(1100)->isVisible());
    // The fit entry is the last in the list: at index 5, for example, the box holds 6 entries.
    ASSERT_EQ(Box(1100)->count(), p.FitSizeEntry() + 1);
    // Must be queued before Choose, which blocks in the modal dialog; the timer then fires inside
    // the dialog's own event loop and answers it.
    QTimer::singleShot(0, [] {
        auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(ask, nullptr);
        ask->setIntValue(1);
        ask->accept();
    });
    Choose(1100, p.FitSizeEntry());
    EXPECT_EQ(Settings().choices[m4a].fit_size_mb, 1);
    EXPECT_EQ(Box(1100)->currentText().toStdString(), Main("Fit to size") + " (1 MB)");
    filesToOpen = QStringList{QString::fromStdString(a)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 1);
    QTest::mouseClick(Control<QToolButton>(1002), Qt::LeftButton);
    EXPECT_EQ(W().RowText(0, 4), Main("Status OK")) << ToolLog();
    const std::string out = root_ + "out/Lied größe.m4a";
    ASSERT_TRUE(std::filesystem::exists(out)) << ToolLog();
    const auto size = std::filesystem::file_size(out);
    // A megabyte here is 1,000,000 bytes, not 1,048,576; the lower bound is 3 % below it.
    EXPECT_LE(size, 1000000u) << ToolLog();
    EXPECT_GE(size, 970000u) << ToolLog();
}

TEST_F(WindowTest, WhileBatchRunsCommandsAreRefusedAndStopEndsIt) {
    const std::string a = MakeClip("long.avi", 120, "640x480");
    const std::string b = MakeClip("next.avi", 3);
    Settings().OutputFolder = root_ + "out/";
    Open();
    PickProfile(ProfileNamed("mp4"));  // H.264: slow enough to be stopped in the middle
    filesToOpen = QStringList{QString::fromStdString(a), QString::fromStdString(b)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 2);
    // Row 1 can be both removed and moved up, so a refusal comes from the running batch and not
    // from a missing selection.
    W().SelectRows({1});

    bool acted = false;
    std::vector<std::string> refusals;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (acted || !W().Busy())
            return;
        if (W().RowText(0, 4).find('%') == std::string::npos)
            return;  // wait for progress
        // Set before the commands run, so a later tick, even one arriving during a nested event
        // loop, returns at once.
        acted = true;
        // while busy: refused with the message
        for (auto action : {&CMainDialog::OnRemove, &CMainDialog::OnMoveUp, &CMainDialog::OnConvert,
                            &CMainDialog::OnExit}) {
            // Emptied for each command, so boxes[0] is its own reply; a silent command records
            // "(none)" and fails the comparison later.
            boxes.clear();
            (W().*action)();
            refusals.push_back(boxes.empty() ? std::string("(none)") : boxes[0].text.toStdString());
        }
        EXPECT_TRUE(W().isVisible());
        EXPECT_FALSE(Control<QLabel>(1019)->text().isEmpty());  // elapsed time shown
        // Used up in order: Cancel answers the OnStop call, Ok answers the button click.
        answers = {BoxAnswer::Cancel, BoxAnswer::Ok};
        W().OnStop();  // Cancel: batch goes on
        EXPECT_TRUE(W().Busy());
        QTest::mouseClick(Control<QPushButton>(1018), Qt::LeftButton);  // OK: stops
    });
    driver.start(20);
    QTest::mouseClick(Control<QToolButton>(1002), Qt::LeftButton);
    driver.stop();
    ASSERT_TRUE(acted) << "the batch ended before it could be stopped";
    for (const std::string& r : refusals)
        EXPECT_EQ(r, Main("Not allow operation"));
    // The loop above would pass on an empty list, so the count is checked too.
    EXPECT_EQ(refusals.size(), 4u);
    EXPECT_FALSE(W().Busy());
    EXPECT_EQ(W().RowText(0, 4), Main("Status Abortive"));
    EXPECT_TRUE(W().RowChecked(0));      // a stopped row stays ticked
    EXPECT_EQ(W().RowText(1, 4), "--");  // the batch ended there
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.back().text.contains(QString::fromStdString(Main("Aborted by user"))));
}

}  // namespace
