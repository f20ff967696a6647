// The main window on the real program folder: start-up, selectors, the source list, the
// status row, closing, busy refusals and the links.
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "BuildInfo.h"
#include "WindowFixture.h"
#include "ui/controls/SizeRange.h"
#include "ui/dialogs/DiscImageGroup.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/main/AboutDialog.h"
#include "ui/main/ImageButton.h"
#include "ui/main/ToolbarIcons.h"

using namespace uitest;

namespace {

// Asks whether the widget would be visible once its window is shown, so the answer does not depend
// on the window being on screen. A null pointer counts as not shown, which lets callers pass a
// findChild result straight in.
bool Shown(QWidget* w) {
    return w && w->isVisibleTo(w->window());
}

// The values go through the settings file: they are set, saved, and read back by StartUp() before
// the window is built. The window must therefore show what the file holds, not defaults.
TEST_F(WindowTest, StartUpFillsFormatBoxAndSelectorsFromProfilesAndSettings) {
    // A settings file that names a profile and its choices.
    const int mpeg1 = ProfileNamed("mpeg1");
    ASSERT_GE(mpeg1, 0);
    Settings().OutputFormat = mpeg1;
    Settings().choices[mpeg1].video_quality = 1;
    Settings().choices[mpeg1].audio_quality = 2;
    Settings().OutputFolder = root_ + "out/";
    ASSERT_TRUE(SaveSettings(Settings(), ProgramValues().settingsFile));
    StartUp();

    CMainDialog& w = Open();
    EXPECT_EQ(w.windowTitle().toStdString(), ProgramValues().windowTitle);
    QComboBox* format = Box(1007);
    EXPECT_GE(format->count(), 7);
    EXPECT_EQ(w.ProfileFromFormatList(), mpeg1);
    EXPECT_EQ(format->currentText().toStdString(), Settings().profiles.At(mpeg1)->SectionName());
    // The first profile is the special one whose name goes through the language file, while the
    // selected profile above is compared with its plain section name.
    EXPECT_EQ(format->itemText(0).toStdString(), Main("Same as original"));
    const CProfile& p = *Settings().profiles.At(mpeg1);
    // the profile's qualities, then "Fit to size..." (a profile of its own bit rate)
    ASSERT_TRUE(p.TakesSizeTarget());
    // The extra entry sits behind the profile's own qualities, at the index FitSizeEntry() gives,
    // so the stored quality indexes 0 to Count() - 1 keep their meaning.
    EXPECT_EQ(Box(1100)->count(), p.video_quality.Count() + 1);
    EXPECT_EQ(Box(1100)->itemText(p.FitSizeEntry()).toStdString(), Main("Fit to size") + "...");
    EXPECT_EQ(Box(1100)->currentIndex(), 1);
    EXPECT_EQ(Box(1102)->currentIndex(), 2);
    EXPECT_EQ(Box(1100)->itemText(0).toStdString(), Main(p.video_quality.At(0).c_str()));
    EXPECT_EQ(Control<QLineEdit>(1004)->text().toStdString(), root_ + "out/");
    EXPECT_TRUE(StatusLine().startsWith(QString::fromStdString(Main("Total Files Number"))));
    // captions and tooltips from the language file
    EXPECT_EQ(Control<QToolButton>(1000)->text().toStdString(), Main("Add Files"));
    EXPECT_EQ(Control<QToolButton>(1078)->toolTip().toStdString(), Main("Remove All Tip"));
    EXPECT_EQ(List()->headerItem()->text(0).toStdString(), Main("Source Video"));
    EXPECT_EQ(Control<QPushButton>(1005)->text().toStdString(), Main("Change..."));
    EXPECT_FALSE(w.windowIcon().isNull());
}

// Checks two stores in turn: the choices kept per profile in memory while switching, then the same
// choices after a save, a restart and a fresh read of the file.
TEST_F(WindowTest, EachProfileKeepsItsChoicesAcrossSwitchesAndRestart) {
    const int a = ProfileNamed("mpeg1");
    // A profile of kind 1 has the TV type selector (1016), which is set below; mpeg1 is the
    // profile with the 1062 and 1063 choices.
    const int b = ProfileOfKind(1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    Open();
    PickProfile(a);
    Choose(1100, 2);
    Choose(1062, 1);
    Control<QCheckBox>(1063)->setChecked(false);
    PickProfile(b);  // saves a's choices
    Choose(1100, 1);
    Choose(1016, 1);
    // Going back to a also stores b's choices and makes a the current profile, which is what
    // OutputFormat must hold after the restart.
    PickProfile(a);
    EXPECT_EQ(Box(1100)->currentIndex(), 2);
    EXPECT_EQ(Box(1062)->currentIndex(), 1);
    EXPECT_FALSE(Control<QCheckBox>(1063)->isChecked());

    W().OnExit();  // saves and closes
    EXPECT_FALSE(W().isVisible());
    Close();
    StartUp();  // a new run reads the settings file
    EXPECT_EQ(Settings().OutputFormat, a);
    Open();
    EXPECT_EQ(W().ProfileFromFormatList(), a);
    EXPECT_EQ(Box(1100)->currentIndex(), 2);
    EXPECT_FALSE(Control<QCheckBox>(1063)->isChecked());
    PickProfile(b);
    EXPECT_EQ(Box(1100)->currentIndex(), 1);
    EXPECT_EQ(Box(1016)->currentIndex(), 1);
    // a disc profile shows the one size of its TV type and stores size index 0
    EXPECT_EQ(Box(1106)->count(), 1);
    // TV type 1 was chosen, so the single entry shows the profile's size number 1. Its index in
    // the box is still 0, and 0 is what SaveChoices() must store: the TV type picks the size, not
    // the size index.
    EXPECT_EQ(Box(1106)->itemText(0).toStdString(), Settings().profiles.At(b)->video_size.At(1));
    W().SaveChoices();
    EXPECT_EQ(Settings().choices[b].video_size, 0);
}

// Quality 3 is set first so that the return can be told from a plain reselection: the profile must
// come back together with its own choices.
TEST_F(WindowTest, MoreEntryCancelledReturnsToThePreviousProfile) {
    const int p = ProfileNamed("mpeg1");
    Open();
    PickProfile(p);
    Choose(1100, 3);
    QComboBox* format = Box(1007);
    const int last = format->count() - 1;
    // the dated devices are hidden by default
    EXPECT_EQ(format->itemText(last).toStdString(), Main("More Output Formats"));
    // The cancel is armed before the entry is chosen, because the dialog opens during Choose() and
    // has to be gone when the checks below run.
    CancelNextDialog();
    Choose(1007, last);  // the visibility dialog is cancelled
    EXPECT_EQ(W().ProfileFromFormatList(), p);
    EXPECT_EQ(Settings().OutputFormat, p);
    EXPECT_EQ(Box(1100)->currentIndex(), 3);
}

TEST_F(WindowTest, CustomSizeEntryAndCancelledCustomDialog) {
    const int p = ProfileNamed("mpeg1");
    // The custom entry is recognised by both its position and its text, so the test first makes
    // sure that this profile has it at index 1.
    ASSERT_EQ(Settings().profiles.At(p)->video_size.At(1), "Custom...");
    Open();
    PickProfile(p);
    EXPECT_EQ(Box(1106)->itemText(0).toStdString(), Main("Original"));
    EXPECT_EQ(Box(1106)->itemText(1).toStdString(), Main("Custom") + "...");
    CancelNextDialog();
    Choose(1106, 1);  // cancelled with no earlier custom size: back to the first entry
    EXPECT_EQ(Box(1106)->currentIndex(), 0);

    // The size is written straight into the settings, which the open window does not notice.
    // Leaving the profile and coming back refills the box from them; the save on leaving must keep
    // the custom width and height.
    Settings().choices[p].custom_width = 400;
    Settings().choices[p].custom_height = 300;
    PickProfile(ProfileOfKind(1));
    PickProfile(p);
    EXPECT_EQ(Box(1106)->itemText(1).toStdString(), Main("Custom") + " (400x300)");
    CancelNextDialog();
    Choose(1106, 1);  // cancelled with an earlier custom size: it stays
    EXPECT_EQ(Box(1106)->currentIndex(), 1);
}

// For each profile kind a row of flags says which controls show. Size and disc label exclude each
// other, as do frame rate and TV type, and the disc meter takes the place of the progress bar and
// its label.
TEST_F(WindowTest, ThreeSelectorArrangementsByProfileKind) {
    Open();
    struct Case {
        int kind;
        bool size, discLabel, frame, tvType, meter;
    } cases[] = {
        {0, true, false, true, false, false},
        {1, true, false, false, true, false},
        {2, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        const int p = ProfileOfKind(c.kind);
        ASSERT_GE(p, 0) << "kind " << c.kind;
        PickProfile(p);
        // The flags alone do not say which profile was picked, so its name is added to any failure
        // in this pass.
        SCOPED_TRACE(Settings().profiles.At(p)->SectionName());
        // A selector and its caption share one flag: a caption left behind without its control
        // fails too.
        EXPECT_EQ(Shown(Box(1106)), c.size);
        EXPECT_EQ(Shown(Control<QLabel>(1114)), c.size);
        EXPECT_EQ(Shown(Control<QLineEdit>(1113)), c.discLabel);
        EXPECT_EQ(Shown(Control<QLabel>(1115)), c.discLabel);
        EXPECT_EQ(Shown(Box(1015)), c.frame);
        EXPECT_EQ(Shown(Control<QLabel>(1132)), c.frame);
        EXPECT_EQ(Shown(Box(1016)), c.tvType);
        EXPECT_EQ(Shown(Control<QLabel>(1133)), c.tvType);
        EXPECT_EQ(Shown(W().findChild<CSizeRange*>("meter")), c.meter);
        EXPECT_EQ(Shown(Control<QProgressBar>(1008)), !c.meter);
        EXPECT_EQ(Shown(Control<QLabel>(1036)), !c.meter);
        // These three selectors belong to all three arrangements.
        EXPECT_TRUE(Shown(Box(1100)) && Shown(Box(1102)) && Shown(Box(1062)));
    }
}

// At quality 2 the disc holds 41 minutes: the mark stands at 41, the same number the engine gives
// as capacity, and the scale runs on to 45, the next multiple of the major step 5, so that some
// overfill can be shown.
TEST_F(WindowTest, DiscImageQualitySetsMeterScale) {
    const int svcd = ProfileNamed("svcdimg");
    ASSERT_GE(svcd, 0);
    Open();
    PickProfile(svcd);
    Choose(1100, 2);
    const auto& state = W().findChild<CSizeRange*>("meter")->State();
    EXPECT_EQ(state.maxValue, 45);
    EXPECT_EQ(state.minorStep, 1);
    EXPECT_EQ(state.majorStep, 5);
    ASSERT_EQ(state.marks.size(), 1u);
    EXPECT_EQ(state.marks[0].value, 41);
    EXPECT_FALSE(state.marks[0].solid);
    EXPECT_EQ(W().Engine().DiscCapacity(), 41);
    EXPECT_EQ(Settings().choices[svcd].video_quality, 2);  // saved on the change
}

// The three ticked rows make 59 + 60 + 61 = 180 s, so 00:03:00 and 3 on the meter; the unticked
// 100 s row adds nothing. The seconds are summed before they are cut to minutes: cutting row by
// row would give 0 + 1 + 1 = 2.
TEST_F(WindowTest, TotalsLineAndMeterFollowTheTicks) {
    Open();
    PickProfile(ProfileNamed("dvdimg"));
    AddFakeRow("/v/a.avi", 59);
    AddFakeRow("/v/b.avi", 60);
    AddFakeRow("/v/c.avi", 61);
    AddFakeRow("/v/d.avi", 100);
    W().SetRowChecked(3, false);
    Settle();
    CSizeRange* meter = W().findChild<CSizeRange*>("meter");
    EXPECT_EQ(meter->GetValue(), 3);
    const QString expected = QString::fromStdString(Main("Total Files Number") + "3      " +
                                                    Main("Total Duration") + "00:03:00");
    EXPECT_EQ(StatusLine(), expected);

    W().SetRowChecked(0, false);  // the refresh is posted, not run at once
    EXPECT_EQ(StatusLine(), expected);
    // Once the posted refresh has run, 60 + 61 = 121 s remain: the line says 00:02:01 and the
    // meter drops the odd second to show 2.
    Settle();
    EXPECT_TRUE(StatusLine().contains(QStringLiteral("00:02:01")));
    EXPECT_EQ(meter->GetValue(), 2);
    W().SetRowChecked(0, true);
    Settle();
    EXPECT_EQ(StatusLine(), expected);

    W().OnUncheckAll();
    W().SetRowChecked(0, true);
    Settle();
    EXPECT_EQ(meter->GetValue(), 0);  // 59 s alone is 0 whole minutes
}

// Fit to disc chosen in the Settings dialog turns the meter into the planned fill of the disc
// at once: three titles of different lengths fill a DVD-5 (95 to 100 %), too many minutes
// show above 100 % in the red, and fit to disc off brings the minute scale back.
TEST_F(WindowTest, FitToDiscMeterShowsThePlannedFill) {
    // The lengths below are 25:00, 47:13 and 71:40, together 143:53, so the minute scale shows 143
    // with the seconds cut off.
    Open();
    PickProfile(ProfileNamed("dvdimg"));
    AddFakeRow("/v/a.avi", 25 * 60);
    AddFakeRow("/v/b.avi", 47 * 60 + 13);
    AddFakeRow("/v/c.avi", 71 * 60 + 40);
    Settle();
    CSizeRange* meter = W().findChild<CSizeRange*>("meter");
    EXPECT_EQ(meter->State().unit, "min");
    EXPECT_EQ(meter->GetValue(), 143);
    // the user picks DVD-5 in the Settings dialog and presses OK
    QTimer::singleShot(0, [] {
        // OnSettings() returns after its modal dialog has closed, so this runs from the dialog's
        // own event loop. The timer has to be set before the call; the active modal widget is then
        // the settings dialog.
        auto* d = qobject_cast<CSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // The index in this list is the value stored as FitDisc, as the check after OnSettings()
        // shows.
        d->DiscImages().FitDiscList()->setCurrentIndex(4);
        d->accept();
    });
    W().OnSettings();
    EXPECT_EQ(Settings().FitDisc, 4);
    // Held by reference on purpose: it follows the meter's later changes, so the checks at the end
    // of the test see the new unit and marks without fetching the state again.
    const auto& state = meter->State();
    EXPECT_EQ(state.unit, "%");
    EXPECT_GE(meter->GetValue(), 95);
    EXPECT_LE(meter->GetValue(), 100);
    ASSERT_EQ(state.marks.size(), 1u);
    EXPECT_EQ(state.marks[0].value, 100);
    EXPECT_EQ(meter->toolTip(), QStringLiteral("%1: %2 %")
                                    .arg(QString::fromStdString(Main("Meter Planned Fill")))
                                    .arg(meter->GetValue()));
    // The pictures go to the folder named by the environment variable if it is set, else into the
    // test's own folder, so saving works without any set-up.
    const QString dir = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                            : QString::fromStdString(root_);
    EXPECT_TRUE(W().grab().save(dir + "/main-fit-to-disc-en.png"));

    // a German window says the same in German
    ASSERT_TRUE(Lang().Load(LanguageFilePath(prog_, "German")));
    W().Relocalise();
    W().UpdateTotals();
    EXPECT_TRUE(meter->toolTip().startsWith(QStringLiteral("Geplante Belegung der Disc: ")))
        << meter->toolTip().toStdString();
    EXPECT_TRUE(W().grab().save(dir + "/main-fit-to-disc-de.png"));
    // The language table was replaced in place, so English is loaded again and the window
    // relabelled before the test goes on.
    ASSERT_TRUE(Lang().Load(LanguageFilePath(prog_, "English")));
    W().Relocalise();

    // five hours more: the titles would need well over the disc
    AddFakeRow("/v/d.avi", 5 * 3600);
    Settle();
    // (443 minutes where about 340 fit at the lowest rate: the bar stands at the scale's end,
    // the tip says the share)
    EXPECT_EQ(meter->GetValue(), 120);
    // The tip ends in a number, a space and a percent sign. Counting the parts from the right
    // finds the number however many words the text before it has.
    const int needed = meter->toolTip().section(QLatin1Char(' '), -2, -2).toInt();
    // 443 minutes where about 340 fit is roughly 130 %, hence the range from 120 to 140. The tip
    // must give this share although the bar itself stops at 120.
    EXPECT_GT(needed, 120) << meter->toolTip().toStdString();
    EXPECT_LT(needed, 140) << meter->toolTip().toStdString();

    Settings().FitDisc = 0;
    W().UpdateTotals();
    EXPECT_EQ(state.unit, "min");
    // 143:53 plus five hours is 443:53. The minute scale shows the full 443, not a value held at a
    // limit as in the percent scale.
    EXPECT_EQ(meter->GetValue(), 443);
    EXPECT_TRUE(meter->toolTip().isEmpty());
    ASSERT_EQ(state.marks.size(), 1u);
    // The mark moves from 100 % back to the capacity in minutes, and the tip, which belongs to the
    // percent scale, is gone.
    EXPECT_EQ(state.marks[0].value, W().Engine().DiscCapacity());
}

// Follows one list through all the moves, so each step starts from the order the last one left.
// Moving rows 1 and 2 up turns 0 1 2 3 into 1 2 0 3: the selected block keeps its inner order and
// row 0 drops below it.
TEST_F(WindowTest, MoveUpDownAndRemoveFollowTheExamples) {
    Open();
    for (const char* n : {"/v/0.avi", "/v/1.avi", "/v/2.avi", "/v/3.avi"})
        AddFakeRow(n, 10);
    W().SetRowChecked(1, false);
    W().SelectRows({1, 2});
    W().OnMoveUp();
    EXPECT_EQ(RowPaths(),
              (std::vector<std::string>{"/v/1.avi", "/v/2.avi", "/v/0.avi", "/v/3.avi"}));
    // The selection goes with the moved files rather than staying at the old row numbers, so a
    // repeated command acts on the same files.
    EXPECT_EQ(W().SelectedRows(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(W().RowChecked(0));  // the check state travels with the row
    EXPECT_TRUE(W().RowChecked(2));
    W().OnMoveUp();  // row 0 selected: nothing moves
    EXPECT_EQ(RowPaths()[0], "/v/1.avi");

    W().SelectRows({2, 3});  // 0.avi, 3.avi
    W().OnMoveDown();        // last row selected: nothing moves
    EXPECT_EQ(RowPaths()[3], "/v/3.avi");
    // The order is now 1 2 0 3, so this selects 2.avi and 0.avi. Moving them down lifts 3.avi
    // above both and gives 1 3 2 0.
    W().SelectRows({1, 2});
    W().OnMoveDown();
    EXPECT_EQ(RowPaths(),
              (std::vector<std::string>{"/v/1.avi", "/v/3.avi", "/v/2.avi", "/v/0.avi"}));
    EXPECT_EQ(W().SelectedRows(), (std::vector<int>{2, 3}));

    AddFakeRow("/v/4.avi", 10);
    AddFakeRow("/v/5.avi", 10);
    // The list is 1 3 2 0 4 5 here. Rows 2 and 4 are 2.avi and 4.avi; after their removal the
    // selection stands at row 2, the first removed place, now held by 0.avi.
    W().SelectRows({2, 4});
    W().OnRemove();
    EXPECT_EQ(W().RowCount(), 4);
    EXPECT_EQ(RowPaths(),
              (std::vector<std::string>{"/v/1.avi", "/v/3.avi", "/v/0.avi", "/v/5.avi"}));
    EXPECT_EQ(W().SelectedRows(), (std::vector<int>{2}));
    W().SelectRows({2, 3});
    W().OnRemove();
    EXPECT_EQ(W().SelectedRows(), (std::vector<int>{1}));  // the new last row

    // Remove All asks; Cancel keeps the rows, OK empties list and items
    answers = {BoxAnswer::Cancel};
    W().OnRemoveAll();
    EXPECT_EQ(W().RowCount(), 2);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text.toStdString(), Main("Remove all source"));
    // The one queued answer was used up by the first question, so this second one gets the default
    // answer, which accepts.
    W().OnRemoveAll();
    EXPECT_EQ(W().RowCount(), 0);
    // The engine keeps its own item list beside the rows; both have to be emptied together.
    EXPECT_EQ(W().Engine().Items().ItemCount(), 0);
    boxes.clear();
    W().OnRemoveAll();  // empty list: no question
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, KeysOfTheList) {
    Open();
    for (const char* n : {"/v/0.avi", "/v/1.avi", "/v/2.avi"})
        AddFakeRow(n, 10);
    List()->setFocus();
    W().SelectRows({1});
    // Ctrl+Up moves the selected row 1 to the top, as the Move Up command does.
    QTest::keyClick(List(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(RowPaths()[0], "/v/1.avi");
    // Selecting all three rows also sets up the next key, which must refuse because it wants a
    // single row.
    QTest::keyClick(List(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(W().SelectedRows().size(), 3u);
    QTest::keyClick(List(), Qt::Key_S, Qt::ControlModifier);  // split needs exactly one row
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text.toStdString(), Main("Select only one"));
    W().SelectRows({});
    QTest::keyClick(List(), Qt::Key_T, Qt::ControlModifier);
    // The box from Ctrl+S is still in the list. If Ctrl+T opened none, the last text would be that
    // older one and the check would fail.
    EXPECT_EQ(boxes.back().text.toStdString(), Main("Select a video"));
    W().SelectRows({2});
    QTest::keyClick(List(), Qt::Key_Delete);
    EXPECT_EQ(W().RowCount(), 2);
}

TEST_F(WindowTest, ContextMenuGreying) {
    Open();
    // Builds a new menu on each call, so the answer reflects the rows and selection of that
    // moment. The state is returned as a plain bool because the actions go away with the menu. An
    // unknown key reports a failure itself; returning false alone would pass wherever a greyed
    // item is expected.
    auto enabled = [&](const char* key) {
        std::unique_ptr<QMenu> menu = W().BuildContextMenu();
        for (QAction* a : menu->actions())
            if (a->text().toStdString() == Main(key))
                return a->isEnabled();
        ADD_FAILURE() << "no menu item " << key;
        return false;
    };
    // empty list
    for (const char* key : {"Remove All", "Check All", "Uncheck All", "Remove", "Move Up",
                            "Move Down", "Split Video...", "Subtitle...", "Properties..."})
        EXPECT_FALSE(enabled(key)) << key;
    EXPECT_TRUE(enabled("Add Files..."));
    EXPECT_TRUE(enabled("Add Folder..."));
    for (const char* n : {"/v/0.avi", "/v/1.avi", "/v/2.avi", "/v/3.avi"})
        AddFakeRow(n, 10);
    // Rows 1 and 2 of four touch neither end, so both moves are possible, while the commands for a
    // single video are greyed.
    W().SelectRows({1, 2});
    for (const char* key : {"Split Video...", "Subtitle...", "Properties..."})
        EXPECT_FALSE(enabled(key)) << key;
    for (const char* key : {"Remove", "Remove All", "Move Up", "Move Down", "Check All"})
        EXPECT_TRUE(enabled(key)) << key;
    W().SelectRows({0});
    EXPECT_FALSE(enabled("Move Up"));
    EXPECT_TRUE(enabled("Split Video..."));
    W().SelectRows({3});
    EXPECT_FALSE(enabled("Move Down"));
}

TEST_F(WindowTest, DiscLabelCheck) {
    Open();
    QLineEdit* label = Control<QLineEdit>(1113);
    PickProfile(ProfileOfKind(0));
    label->setText(QString());
    // The label is empty here, which a disc image would refuse below. The result 1 shows that the
    // profile kind is looked at first.
    EXPECT_EQ(W().CheckDiscLabel(), 1);  // not a disc image: not examined
    EXPECT_TRUE(boxes.empty());

    PickProfile(ProfileNamed("dvdimg"));
    // A null message stands for an accepted label. In "50%#1" the character that counts is #,
    // which is in the list of refused ones shown to the user; the percent sign is not.
    struct Case {
        const char* label;
        int result;
        const char* message;
    } cases[] = {
        {"My Disc", 1, nullptr},          {"A:B", 0, "Not special char"},
        {"Tom's", 0, "Not special char"}, {"50%#1", 0, "Not special char"},
        {"", 0, "Disc label enmpty"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        label->setText(QString::fromUtf8(c.label));
        EXPECT_EQ(W().CheckDiscLabel(), c.result) << c.label;
        if (!c.message) {
            EXPECT_TRUE(boxes.empty()) << c.label;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.label;
        // Compared by its start because the message for special characters goes on with the list
        // of them, which is checked separately below.
        EXPECT_TRUE(boxes[0].text.startsWith(QString::fromStdString(Main(c.message)))) << c.label;
        EXPECT_EQ(boxes[0].caption.toStdString(), ProgramValues().windowTitle);
        if (c.result == 0 && std::string(c.message) == "Not special char") {
            EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("\n\" * / : < > ? \\ | ' & ; #")));
        }
    }
}

// While busy, commands that would change the list or settings or close the window must answer with
// one refusal box and do nothing. The row and the file to open are supplied so that the commands
// would have something to work on.
TEST_F(WindowTest, BusyStateRefusesCommandsAndStopAsks) {
    Open();
    PickProfile(ProfileNamed("dvdimg"));
    AddFakeRow("/v/a.avi", 10);
    W().SetBusy(true);
    // a disc-image profile shows the progress arrangement while busy
    EXPECT_FALSE(Shown(W().findChild<CSizeRange*>("meter")));
    EXPECT_TRUE(Shown(Control<QProgressBar>(1008)));
    EXPECT_TRUE(Control<QPushButton>(1018)->isEnabled());
    EXPECT_FALSE(Box(1007)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(1005)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(1086)->isEnabled());  // Open stays usable

    filesToOpen = QStringList{"/v/x.avi"};
    W().SelectRows({0});
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"Add Files", [&] { W().OnAddFiles(); }},
        {"Add Folder", [&] { W().OnAddFolder(); }},
        {"drop", [&] { W().OnDropFiles({"/v/y.avi"}); }},
        {"Remove", [&] { W().OnRemove(); }},
        {"Remove All", [&] { W().OnRemoveAll(); }},
        {"Check All", [&] { W().OnCheckAll(); }},
        {"Uncheck All", [&] { W().OnUncheckAll(); }},
        {"Move Up", [&] { W().OnMoveUp(); }},
        {"Move Down", [&] { W().OnMoveDown(); }},
        {"Split", [&] { W().OnSplitVideo(); }},
        {"Subtitle", [&] { W().OnSubtitle(); }},
        {"Settings", [&] { W().OnSettings(); }},
        {"Exit", [&] { W().OnExit(); }},
        {"close box", [&] { W().close(); }},
    };
    // The boxes are cleared before each command, so a size of exactly 1 rules out both a silent
    // refusal and a second question, such as the one Remove All asks when idle.
    for (const auto& [what, action] : refused) {
        boxes.clear();
        action();
        ASSERT_EQ(boxes.size(), 1u) << what;
        EXPECT_EQ(boxes[0].text.toStdString(), Main("Not allow operation")) << what;
        EXPECT_EQ(boxes[0].caption.toStdString(), ProgramValues().windowTitle) << what;
    }
    // The close box and Exit were among the refused commands, and so were the removals: the window
    // is still open and the row still there.
    EXPECT_TRUE(W().isVisible());
    EXPECT_EQ(W().RowCount(), 1);
    boxes.clear();
    W().OnProperties();  // silently nothing
    EXPECT_TRUE(boxes.empty());

    // Stop asks; Cancel leaves the abort request alone, OK sets it
    SharedBlockLayout* block = W().Engine().Block();
    ASSERT_NE(block, nullptr);
    // Set to 0 first, so that the 1 seen after the second OnStop() can come from that call alone.
    // The first call gets the queued Cancel, the second the default OK.
    block->abortRequest = 0;
    answers = {BoxAnswer::Cancel};
    W().OnStop();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(boxes[0].buttons, BoxButtons::OkCancel);
    EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(Main("Are you sure"))));
    EXPECT_EQ(block->abortRequest, 0);
    W().OnStop();
    EXPECT_EQ(block->abortRequest, 1);

    W().SetBusy(false);
    EXPECT_TRUE(Shown(W().findChild<CSizeRange*>("meter")));
    EXPECT_FALSE(Control<QPushButton>(1018)->isEnabled());
    EXPECT_TRUE(Box(1007)->isEnabled());
}

// By default a Qt dialog closes on Escape and lets Return press its default button. Here neither
// key may end the program, not even with the focus in the list.
TEST_F(WindowTest, EnterAndEscapeNeverCloseExitSavesAndCloses) {
    Open();
    QTest::keyClick(&W(), Qt::Key_Escape);
    QTest::keyClick(&W(), Qt::Key_Return);
    QTest::keyClick(List(), Qt::Key_Enter);
    EXPECT_TRUE(W().isVisible());
    const int p = ProfileNamed("mpeg1");
    PickProfile(p);
    Choose(1102, 1);
    W().close();  // the close box: choices saved, window closed
    EXPECT_FALSE(W().isVisible());
    // A fresh object takes over just the profile count and section names before loading. The
    // format and the quality compared below can therefore come only from the file written on
    // closing.
    CAppSettings reread;
    reread.profileCount = Settings().profileCount;
    reread.sectionNames = Settings().sectionNames;
    LoadSettings(reread, ProgramValues().settingsFile);
    EXPECT_EQ(reread.OutputFormat, p);
    EXPECT_EQ(reread.choices[p].audio_quality, 1);
}

TEST_F(WindowTest, AddFilesSortsAndRemembersFolderAddFolderAndDropsTestExtensions) {
    // A probe that fails for every file still shows which files it was given, in order.
    Open();
    const std::string dir = root_ + "in/";
    QDir().mkpath(QString::fromStdString(dir + "more.avi"));  // a folder that passes the test
    // Opening for writing creates each empty file, and the temporary QFile closes it at the end of
    // the statement.
    for (const char* n : {"x.avi", "notes.txt", "movie.AVI"})
        QFile(QString::fromStdString(dir + n)).open(QIODevice::WriteOnly);
    // None of these three files is created, so each is refused with a message. They are given out
    // of order: sorting without regard to case must put A.avi before b.avi, where a plain byte
    // order and the given order would differ in other lists.
    filesToOpen =
        QStringList{QString::fromStdString(dir + "b.avi"), QString::fromStdString(dir + "A.avi"),
                    QString::fromStdString(dir + "c.AVI")};
    std::vector<QString> scanned;
    onBox = [&](const CBoxRequest& r) { scanned.push_back(r.text); };
    W().OnAddFiles();
    EXPECT_EQ(Settings().AddFilesInitDir, dir);
    EXPECT_TRUE(lastFilter.startsWith(QStringLiteral("Video Files (*.avi *.")));
    // each refused file has its own message, in sorted order
    ASSERT_EQ(scanned.size(), 3u);
    EXPECT_TRUE(scanned[0].contains(QStringLiteral("A.avi")));
    EXPECT_TRUE(scanned[1].contains(QStringLiteral("b.avi")));
    // A file picked in the dialog reaches the probe even with the extension in capitals; the
    // extension test below applies to folders and drops.
    EXPECT_TRUE(scanned[2].contains(QStringLiteral("c.AVI")));
    EXPECT_TRUE(W().isEnabled());  // enabled again after the probe

    scanned.clear();
    folderToChoose = QString::fromStdString(dir);
    W().OnAddFolder();
    // x.avi and the folder more.avi were handed to the probe; not notes.txt, not movie.AVI
    ASSERT_EQ(scanned.size(), 2u);
    // Counts the messages that name the file. The leading slash in the names ties the match to the
    // start of a file name; with two messages in all, one hit each leaves no room for a third
    // file.
    auto mentions = [&](const char* name) {
        return std::count_if(scanned.begin(), scanned.end(),
                             [&](const QString& t) { return t.contains(QLatin1String(name)); });
    };
    EXPECT_EQ(mentions("/more.avi"), 1);
    EXPECT_EQ(mentions("/x.avi"), 1);

    scanned.clear();
    // Both names fail the case-sensitive extension test, so a drop of them alone ends without a
    // message or a row.
    W().OnDropFiles(
        {QString::fromStdString(dir + "movie.AVI"), QString::fromStdString(dir + "notes.txt")});
    EXPECT_TRUE(scanned.empty());
    EXPECT_EQ(W().RowCount(), 0);
}

TEST_F(WindowTest, OutputFolderChangeAndLinks) {
    Open();
    // Given without a slash at the end, the folder is stored with one. The root folder below
    // already ends in a slash and must stay "/" rather than become "//".
    folderToChoose = QString::fromStdString(root_ + "out");
    W().OnChangeOutputFolder();
    EXPECT_EQ(Settings().OutputFolder, root_ + "out/");
    EXPECT_EQ(Control<QLineEdit>(1004)->text().toStdString(), root_ + "out/");
    folderToChoose = QStringLiteral("/");
    W().OnChangeOutputFolder();
    EXPECT_EQ(Settings().OutputFolder, "/");
    // An empty optional stands for a chooser closed without a choice.
    folderToChoose.reset();
    W().OnChangeOutputFolder();  // cancelled: unchanged
    EXPECT_EQ(Settings().OutputFolder, "/");

    W().OnOpenOutputFolder();
    W().OnHelp();
    W().OnHome();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], QStringLiteral("/"));
    EXPECT_EQ(opened[1].toStdString(), prog_ + "Help/Overview/Overview.htm");
    EXPECT_TRUE(QFile::exists(opened[1]));
    // the default brand has no site: Home opens the page that ships in Help/
    EXPECT_EQ(opened[2].toStdString(), "file://" + prog_ + "Help/Home/Home.htm");
    // The home page was opened as a file URL and has to be turned back into a path before its
    // existence can be tested; the help page above was a plain path.
    EXPECT_TRUE(QFile::exists(QUrl(opened[2]).toLocalFile()));

    CAboutDialog about(&W());
    EXPECT_EQ(about.windowTitle().toStdString(),
              Tr("AboutDialog", "Dialog Title") + " " + Brand().appName);
    EXPECT_EQ(about.HomeLink(), opened[2]);
    EXPECT_EQ(about.SupportLink(), QString()) << "no mail address: no support link";
    EXPECT_EQ(about.findChild<QLabel*>("supportLink"), nullptr);
    // the version, and every library and tool with a version found and its licence
    EXPECT_EQ(about.findChild<QLabel*>("version")->text().toStdString(),
              Tr("AboutDialog", "Version") + " " VC_VERSION);
    const std::string components = about.ComponentsText().toStdString();
    // The Qt entry is built from the version the test was compiled with, so the version the dialog
    // reports has to match that one.
    for (const char* part :
         {"FFmpeg", "libavcodec", "Qt " QT_VERSION_STR, "GStreamer", "libass", "vcdimager",
          "dvdauthor", "Adwaita", "LGPL", "GPL 2", "ISC", "CC BY-SA"})
        EXPECT_NE(components.find(part), std::string::npos) << part << " in\n" << components;
    EXPECT_EQ(components.find(Tr("AboutDialog", "Not Found")), std::string::npos)
        << "this machine has every library and tool:\n"
        << components;
    QLabel* name = about.findChild<QLabel*>("fullName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), Brand().fullName);
}

TEST_F(WindowTest, BrandSelectsJoinModeAndIconSet) {
    Open();
    EXPECT_FALSE(W().JoinMode());
    EXPECT_EQ(Control<QToolButton>(1002)->text().toStdString(), Main("Convert"));
    EXPECT_FALSE(W().Icons().Welk());
    auto* add = Control<CImageButton>(1000);
    EXPECT_FALSE(add->HoverSwaps());
    EXPECT_EQ(add->iconSize(), QSize(48, 48));
    // The window is closed before the brand library in the program folder is replaced, and each
    // pass of the loop does the same at its end.
    Close();

    // This local name hides the Brand() function for the rest of the test, so the loaded brand is
    // checked through the window instead.
    struct Brand {
        const char* folder;
        bool join;
        bool welk;
    } brands[] = {{"joiner", true, false}, {"welk", false, true}};
    for (const Brand& b : brands) {
        const std::string lib = std::string(VC_TEST_PROGRAM_DIR) + "../brands/" + b.folder + "/";
        ASSERT_TRUE(QFile::exists(QString::fromStdString(lib + "libbrandkit.so"))) << lib;
        std::filesystem::copy_file(lib + "libbrandkit.so", prog_ + "libbrandkit.so",
                                   std::filesystem::copy_options::overwrite_existing);
        // The brand has to be loaded before Open(), since the window takes its caption, tips and
        // icon set from it.
        LoadBrandFrom(prog_);
        Open();
        EXPECT_EQ(W().JoinMode(), b.join) << b.folder;
        EXPECT_EQ(Control<QToolButton>(1002)->text().toStdString(),
                  Main(b.join ? "Join" : "Convert"));
        // the tip, then the key that does the same
        EXPECT_EQ(Control<QToolButton>(1002)->toolTip().toStdString(),
                  Main(b.join ? "Join Tip" : "Convert Tip") + " (Ctrl+Return)");
        EXPECT_EQ(W().Icons().Welk(), b.welk);
        auto* button = Control<CImageButton>(1000);
        EXPECT_EQ(button->HoverSwaps(), b.welk);
        if (b.welk) {  // the mouse-over icon replaces the normal one while the mouse is over
            // The cache key identifies the icon's contents. It must change on entering and be the
            // very same after leaving. The events are sent straight to the button, so the real
            // mouse plays no part.
            const qint64 normal = button->icon().cacheKey();
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(button, &enter);
            EXPECT_NE(button->icon().cacheKey(), normal);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
            EXPECT_EQ(button->icon().cacheKey(), normal);
            // The icon is 24 wide unless the button is too narrow for it, and then leaves 2
            // pixels: a button 22 wide would get an icon of 20.
            EXPECT_EQ(Control<CImageButton>(1076)->iconSize().width(),
                      std::min(24, Control<CImageButton>(1076)->width() - 2));
        }
        Close();
    }
}

TEST(ToolbarIcons, SetChosenByCompanyWithEveryIdAtItsSize) {
    // This test has no window fixture, so it makes sure itself that the application object exists
    // before icons are used.
    uitest::App();
    // The company name is compared with regard to case and must be long enough: the lower-case
    // form and the cut-off "Wel" both fall back to the other set.
    EXPECT_EQ(CToolbarIcons::LibraryFor("Welk Media"), QStringLiteral("WelkIcons.rcc"));
    EXPECT_EQ(CToolbarIcons::LibraryFor("welk media"), QStringLiteral("TarvoIcons.rcc"));
    EXPECT_EQ(CToolbarIcons::LibraryFor("Wel"), QStringLiteral("TarvoIcons.rcc"));
    EXPECT_EQ(CToolbarIcons::LibraryFor("Tarvo Labs"), QStringLiteral("TarvoIcons.rcc"));

    const int large[] = {500, 517, 507, 523, 525, 515, 513, 511};
    const int small[] = {502, 509, 504, 521, 519, 529, 531};
    // Paired by position with the large ids: the loop further down compares entry i of both lists,
    // so their order must stay the same.
    const int largeHover[] = {501, 518, 508, 524, 526, 516, 514, 512};
    const int smallHover[] = {503, 510, 506, 522, 520, 530, 532};
    // Reads the image from the resources by its id. An id that is absent gives an empty image of
    // size 0 x 0, so the size checks also prove that the icon exists.
    auto size = [](int id) {
        return QImage(QStringLiteral(":/toolbaricons/%1.png").arg(id)).size();
    };
    CToolbarIcons tarvo;
    ASSERT_TRUE(tarvo.Load(VC_TEST_PROGRAM_DIR, "Tarvo Labs"));
    for (int id : large)
        EXPECT_EQ(size(id), QSize(48, 48)) << id;
    for (int id : small)
        EXPECT_EQ(size(id), QSize(16, 16)) << id;
    EXPECT_TRUE(tarvo.Icon(501).isNull());  // no mouse-over icons in this set
    // Both sets are looked up under the same resource path. The first one has to go before the
    // second is loaded, or the size checks could find its images instead.
    tarvo.Unload();

    CToolbarIcons welk;
    ASSERT_TRUE(welk.Load(VC_TEST_PROGRAM_DIR, "Welk Media"));
    for (int id : large)
        EXPECT_EQ(size(id), QSize(48, 48)) << id;
    for (int id : largeHover)
        EXPECT_EQ(size(id), QSize(48, 48)) << id;
    for (int id : small)
        EXPECT_EQ(size(id), QSize(24, 24)) << id;
    for (int id : smallHover)
        EXPECT_EQ(size(id), QSize(24, 24)) << id;
    // Equal sizes would not show a mouse-over icon that is just a copy of the normal one, so the
    // pictures themselves are compared.
    for (size_t i = 0; i < std::size(large); ++i)
        EXPECT_NE(QImage(QStringLiteral(":/toolbaricons/%1.png").arg(large[i])),
                  QImage(QStringLiteral(":/toolbaricons/%1.png").arg(largeHover[i])))
            << large[i];

    // A set that could not be loaded still answers Icon() with a null icon.
    CToolbarIcons missing;
    EXPECT_FALSE(missing.Load("/nonexistent/", "Tarvo Labs"));
    EXPECT_TRUE(missing.Icon(500).isNull());
}

}  // namespace
