// The source list kept between runs, in the window: each change reaches the file, a run that
// did not end cleanly is offered back with one question, "Keep the list between starts" brings
// it back without one, files that went or changed are told, a join cut short starts again
// whole, and a damaged file costs a message, never the start.
#include <sys/stat.h>
#include <sys/time.h>
#include <fstream>

#include "WindowFixture.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/main/SourceListFile.h"

#include <QCheckBox>

namespace {

using uitest::Main;
using RowResult = IConverterView::RowResult;

class KeepListTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        list_ = root_ + "config/sourcelist.json";
        std::filesystem::create_directories(root_ + "config");
    }
    // A start of the window as the program makes it: it keeps the list and restores it.
    CMainDialog& Start() {
        boxes.clear();
        CMainDialog& w = Open();
        w.KeepListIn(list_);
        w.RestoreList();
        return w;
    }
    std::string File(const std::string& name) {
        const std::string path = root_ + name;
        std::ofstream(path) << "not probed: its size and time are as saved";
        return path;
    }
    CSavedList Saved() {
        CSavedList list;
        std::string why;
        EXPECT_EQ(ReadSourceList(list_, list, &why), ListReadResult::Read) << why;
        return list;
    }
    std::vector<bool> Ticks() {
        std::vector<bool> ticks;
        for (int r = 0; r < W().RowCount(); ++r)
            ticks.push_back(W().RowChecked(r));
        return ticks;
    }
    // A saved row of a file as it is on the disk now.
    CSavedRow RowOf(const std::string& path, uint32_t seconds) {
        CSavedRow row;
        row.item.path = path;
        row.item.duration = seconds;
        row.item.trimEnd = seconds * 1000u;
        row.item.width = 160;
        row.item.height = 120;
        SourceFileStamp(path, row.size, row.modifiedNs);
        return row;
    }
    std::string list_;
};

TEST_F(KeepListTest, EveryChangeIsKeptAndARunThatDidNotEndIsOfferedBack) {
    const std::string a = File("Ä clip.avi"), b = File("b.avi"), c = File("c.avi");
    Start();
    EXPECT_TRUE(boxes.empty()) << "nothing to restore at a first start";
    EXPECT_TRUE(Saved().rows.empty());
    AddFakeRow(a, 60);
    AddFakeRow(b, 30);
    AddFakeRow(c, 10);
    CSourceItem& bItem = *W().Engine().Items().ItemAt(1);
    bItem.trimStart = 2000;
    bItem.trimEnd = 8000;
    bItem.subtitleFile = root_ + "b.srt";
    bItem.subtitleCodePage = "CP1250";
    bItem.subtitleCharset = 238;
    W().SetRowText(1, 2, TimeText(2));
    W().SetRowText(1, 3, TimeText(8));
    W().SetRowChecked(0, false);
    W().SetRowText(1, 4, Main("Status Fail"));
    W().RowFinished(
        1, {RowResult::Failed, "ended from outside (signal 15)", "last\nlines", false, "killed"});
    W().SelectRows({2});
    W().OnMoveUp();  // a, c, b
    QTest::qWait(200);

    const CSavedList saved = Saved();
    EXPECT_FALSE(saved.clean) << "the run is still going";
    ASSERT_EQ(saved.rows.size(), 3u);
    EXPECT_EQ(saved.rows[0].item.path, a);
    EXPECT_EQ(saved.rows[1].item.path, c);
    EXPECT_EQ(saved.rows[2].item.path, b);
    EXPECT_FALSE(saved.rows[0].checked);
    EXPECT_EQ(saved.rows[2].statusKey, "Status Fail");
    EXPECT_EQ(saved.rows[2].code, "killed");

    Close();  // as a crash ends it: never saved as ended
    answers = {BoxAnswer::Yes};
    Start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("3"))) << boxes[0].text.toStdString();
    EXPECT_EQ(RowPaths(), (std::vector<std::string>{a, c, b}));
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(W().RowText(2, 2), TimeText(2));
    EXPECT_EQ(W().RowText(2, 3), TimeText(8));
    const CSourceItem& restored = *W().Engine().Items().ItemAt(2);
    EXPECT_EQ(restored.Span(), 6u);
    EXPECT_EQ(restored.subtitleFile, root_ + "b.srt");
    EXPECT_EQ(restored.subtitleCharset, 238);
    EXPECT_EQ(W().RowText(2, 4), Main("Status Fail"));
    EXPECT_TRUE(W().RowFailed(2));
    EXPECT_EQ(W().RowReason(2).toStdString(), "ended from outside (signal 15)");
    EXPECT_EQ(W().RowText(0, 4), "--");
    EXPECT_NE(StatusLine().toStdString().find("2"), std::string::npos)
        << "the totals count the ticked rows";

    // Ended as Exit ends it: the next start begins empty, without a question.
    W().SaveList(true);
    EXPECT_TRUE(Saved().clean);
    Close();
    Start();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(W().RowCount(), 0);
    EXPECT_FALSE(Saved().clean);
    EXPECT_TRUE(Saved().rows.empty());
}

TEST_F(KeepListTest, NoStartsEmptyAndKeepTheListRestoresWithoutAsking) {
    const std::string a = File("a.avi"), b = File("b.avi");
    Start();
    AddFakeRow(a, 10);
    AddFakeRow(b, 10);
    QTest::qWait(200);
    Close();
    answers = {BoxAnswer::No};
    Start();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(W().RowCount(), 0);
    EXPECT_TRUE(Saved().rows.empty()) << "the answer holds for the next start too";

    AddFakeRow(b, 10);
    AddFakeRow(a, 10);
    W().SetRowChecked(1, false);
    W().SaveList(true);
    Close();
    Settings().KeepList = 1;
    Start();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(RowPaths(), (std::vector<std::string>{b, a}));
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false}));
    // Killed with the setting on: back again, still without a question.
    Close();
    Start();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(RowPaths(), (std::vector<std::string>{b, a}));
}

TEST_F(KeepListTest, FilesThatWentOrChangedAndBatchesCutShort) {
    const std::string gone = root_ + "gone.avi";
    const std::string changed = MakeClip("changed.avi", 3);
    const std::string done = File("done.avi"), todo = File("todo.avi");
    CSavedList list;
    list.batch = "plain";
    CSavedRow g = RowOf(gone, 20);
    g.size = 1000;
    g.modifiedNs = 1;
    g.inBatch = true;
    CSavedRow ch = RowOf(changed, 3);
    ch.modifiedNs -= 5000000000LL;  // written over since the row was made
    ch.item.trimStart = 1000;
    ch.item.trimEnd = 2000;
    ch.checked = false;
    CSavedRow d = RowOf(done, 10);
    d.checked = false;
    d.statusKey = "Status OK";
    d.result = 1;
    d.inBatch = true;
    CSavedRow t = RowOf(todo, 10);
    t.inBatch = true;
    list.rows = {g, ch, d, t};
    ASSERT_TRUE(WriteSourceList(list_, SourceListText(list)));

    Start();
    ASSERT_EQ(W().RowCount(), 4) << ToolLog();
    EXPECT_EQ(RowPaths(), (std::vector<std::string>{gone, changed, done, todo}));
    // Gone: shown as missing with the reason, not ticked for a batch that could only fail it.
    EXPECT_EQ(W().RowText(0, 4), Main("Status Missing"));
    EXPECT_TRUE(W().RowFailed(0));
    EXPECT_EQ(W().RowReason(0).toStdString(), Tr("BatchReport", "Source missing"));
    EXPECT_FALSE(W().RowChecked(0));
    // Changed: probed again (its real length), the trim that still fits kept.
    const CSourceItem& probed = *W().Engine().Items().ItemAt(1);
    EXPECT_EQ(probed.duration, 3u);
    EXPECT_EQ(probed.trimStart, 1000u);
    EXPECT_EQ(probed.trimEnd, 2000u);
    EXPECT_FALSE(W().RowChecked(1));
    // A plain batch goes on where it was: the done row stays done, the other one ticked.
    EXPECT_EQ(W().RowText(2, 4), Main("Status OK"));
    EXPECT_FALSE(W().RowChecked(2));
    EXPECT_TRUE(W().RowChecked(3));
    EXPECT_EQ(Saved().rows.size(), 4u);

    // A join (or a disc image) is one result: cut short, all its rows start again.
    Close();
    list.batch = "join";
    ASSERT_TRUE(WriteSourceList(list_, SourceListText(list)));
    Start();
    ASSERT_EQ(W().RowCount(), 4);
    EXPECT_TRUE(W().RowChecked(2));
    EXPECT_EQ(W().RowText(2, 4), "--");
    EXPECT_FALSE(W().RowFailed(2));
    EXPECT_TRUE(W().RowChecked(3));
    EXPECT_FALSE(W().RowChecked(0)) << "a missing file stays out of the batch";
}

TEST_F(KeepListTest, ADamagedListIsSetAsideWithAMessage) {
    std::ofstream(list_) << "{\"format\": 1, \"rows\": [{\"path\": ";
    Start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(list_ + ".damaged")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(W().RowCount(), 0);
    std::ifstream aside(list_ + ".damaged");
    EXPECT_TRUE(aside.good());
    EXPECT_TRUE(Saved().rows.empty()) << "a fresh list took its place";
}

TEST_F(KeepListTest, TheSettingIsACheckBoxOfTheSettingsDialogAndIsSaved) {
    EXPECT_EQ(Settings().KeepList, 0) << "off unless the user turns it on";
    {
        CSettingsDialog dialog(Settings(), prog_, nullptr);
        EXPECT_FALSE(dialog.KeepListBox()->isChecked());
        EXPECT_FALSE(dialog.KeepListBox()->text().isEmpty());
        dialog.KeepListBox()->setChecked(true);
        dialog.accept();
    }
    EXPECT_EQ(Settings().KeepList, 1);
    ASSERT_TRUE(SaveSettings(Settings(), ProgramValues().settingsFile));
    Settings().KeepList = 0;
    LoadSettings(Settings(), ProgramValues().settingsFile);
    EXPECT_EQ(Settings().KeepList, 1);
}

}  // namespace
