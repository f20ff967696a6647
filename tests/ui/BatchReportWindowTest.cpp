// What a batch tells in the window, with the real venc: each failure's reason on its row and in
// the end message, the "why" dialog, "Convert failed again", the progress line while a batch
// runs, and the desktop notification on a bus of the test's own.
#include <dirent.h>
#include <sys/resource.h>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <fstream>
#include <iterator>

#include "WindowFixture.h"
#include "ui/main/FailureDialog.h"
#include "ui/main/Notifier.h"

using namespace uitest;

namespace {

// Drives the real window through batches whose sources, encoder or disk space are spoiled on
// purpose, then reads the rows, the status line and the message boxes the fixture recorded.
// RunBatch clicks Convert and gets control back only when the batch is over, so whatever must
// happen in the middle runs from its timer callback. Tests fill `answers` before a box can come up
// and clear `boxes` before a batch, so that the last box is that batch's end message. Expected
// texts are read through Report and Main from the loaded language, not written out. The
// notification tests put a private D-Bus daemon and a fake service under the same fixture.
std::string Report(const char* key) {
    return Tr("BatchReport", key);
}

// The process id of this process's running venc converting a row, 0 when there is none. The
// window's picture children (thumbnails: "venc -frames ...") and one already ending (its
// command line gone) are not it.
pid_t RunningVenc() {
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    pid_t found = 0;
    while (const dirent* e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (comm) state ppid ..."
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(venc)") == std::string::npos)
            continue;
        int ppid = 0;
        char state = 0;
        if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() &&
            state != 'Z') {
            std::ifstream cmdline("/proc/" + std::string(e->d_name) + "/cmdline");
            std::string args((std::istreambuf_iterator<char>(cmdline)),
                             std::istreambuf_iterator<char>());
            for (char& c : args)
                c = c ? c : ' ';
            if (args.empty() || args.find(" -frames ") != std::string::npos)
                continue;
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

class BatchReportTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Set after the base SetUp so that it wins over any value set there, and before the tests
        // call Open().
        Settings().OutputFolder = root_ + "out/";
    }
    // Counts every entry of the folder, so a partial file left by a failed conversion counts as
    // well. The iterator throws when the folder does not exist, which fails the test.
    int OutputCount() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(root_ + "out")) {
            (void)e;
            ++n;
        }
        return n;
    }
    // Runs the batch by the Convert button; `during` is called while it runs.
    void RunBatch(const std::function<void()>& during = {}) {
        // The click returns after the batch, so the timer's ticks come from the event loop that
        // runs meanwhile. `during` is called again and again, about every 20 ms, and has to check
        // for itself whether the window is busy and whether it has acted already.
        QTimer driver;
        if (during) {
            QObject::connect(&driver, &QTimer::timeout, during);
            driver.start(20);
        }
        QTest::mouseClick(Control<QToolButton>(1002), Qt::LeftButton);
        driver.stop();
    }
    // Gives an empty string when no box came up; the tests assert that `boxes` is not empty first,
    // to fail with a clearer message.
    QString LastBox() { return boxes.empty() ? QString() : boxes.back().text; }
    // A picture for the documentation in $VC_SCREENSHOT_DIR, else in the test's folder.
    void Shot(QWidget& widget, const char* name) {
        // The picture is drawn by grab(), not taken from the screen. A folder that cannot be
        // written makes save() return false, which fails the test but lets it go on.
        const QString dir = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                                ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                                : QString::fromStdString(root_);
        EXPECT_TRUE(widget.grab().save(dir + QLatin1Char('/') + QLatin1String(name) +
                                       QStringLiteral(".png")))
            << name;
    }
};

TEST_F(BatchReportTest, EachFailureShowsItsReasonOnTheRowAndInTheEndMessage) {
    struct Case {
        const char* what;
        std::function<void(const std::string& source)> arrange;  // after adding, before Convert
        std::function<void()> during;                            // while the batch runs
        const char* reasonKey;
        IConverterView::RowResult result;
        std::function<void()> cleanUp;
    };
    bool acted = false;
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    const auto onceRunning = [&](const std::function<void()>& act) {
        return [&, act] {
            if (acted || !W().Busy() || W().RowText(0, 4).find('%') == std::string::npos)
                return;
            acted = true;
            act();
        };
    };
    const std::vector<Case> cases = {
        {"source deleted after adding",
         [](const std::string& s) { std::remove(s.c_str()); },
         {},
         "Source missing",
         IConverterView::RowResult::Failed,
         {}},
        {"source replaced by garbage",
         [](const std::string& s) {
             std::ofstream(s, std::ios::trunc) << std::string(4096, '\x5a');
         },
         {},
         "Source unreadable",
         IConverterView::RowResult::Failed,
         {}},
        {"source cut short to its header",
         [](const std::string& s) { std::filesystem::resize_file(s, 64); },
         {},
         "Source unreadable",
         IConverterView::RowResult::Failed,
         {}},
        // The size limit is inherited by the encoder: its output cannot grow past 8 KiB.
        {"output file system full",
         [&](const std::string&) {
             signal(SIGXFSZ, SIG_IGN);  // this process only writes small files meanwhile
             rlimit small = oldLimit;
             small.rlim_cur = 8192;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         {},
         "Disk full",
         IConverterView::RowResult::Failed,
         [&] {
             setrlimit(RLIMIT_FSIZE, &oldLimit);
             signal(SIGXFSZ, SIG_DFL);
         }},
        {"encoder killed",
         {},
         onceRunning([] {
             const pid_t venc = RunningVenc();
             ASSERT_GT(venc, 0);
             kill(venc, SIGKILL);
         }),
         "Tool killed",
         IConverterView::RowResult::Failed,
         {}},
        {"stopped by the user",
         {},
         onceRunning([this] {
             answers = {BoxAnswer::Ok};
             W().OnStop();
         }),
         "Stopped by user",
         IConverterView::RowResult::Stopped,
         {}},
    };
    Open();
    PickProfile(ProfileNamed("mp4"));
    // Long enough that the encoder is still at work when a case acts on it.
    const std::string clip = MakeClip("clip.avi", 20, "320x240");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        acted = false;
        W().Engine().Items().RemoveAllItems();
        List()->clear();
        const std::string source = root_ + "source ü.avi";
        std::filesystem::copy_file(clip, source, std::filesystem::copy_options::overwrite_existing);
        filesToOpen = QStringList{QString::fromStdString(source)};
        W().OnAddFiles();
        ASSERT_EQ(W().RowCount(), 1);
        if (c.arrange)
            c.arrange(source);
        boxes.clear();
        answers.clear();
        // No to the offer of converting it again: it would fail the same way.
        if (c.result == IConverterView::RowResult::Failed)
            answers = {BoxAnswer::No};
        RunBatch(c.during);
        if (c.cleanUp)
            c.cleanUp();
        if (c.during) {
            EXPECT_TRUE(acted) << "the batch ended before the test could act";
        }

        const std::string reason = Report(c.reasonKey);
        const bool failed = c.result == IConverterView::RowResult::Failed;
        EXPECT_EQ(W().RowText(0, 4), Main(failed ? "Status Fail" : "Status Abortive"));
        // the reason's fixed part (a signal number follows "%s")
        const QString fixed = QString::fromStdString(reason.substr(0, reason.find("%s")));
        EXPECT_TRUE(List()->topLevelItem(0)->toolTip(4).startsWith(fixed))
            << List()->topLevelItem(0)->toolTip(4).toStdString() << "\n"
            << ToolLog();
        EXPECT_EQ(W().RowFailed(0), failed);
        ASSERT_FALSE(boxes.empty());
        const QString end = LastBox();
        EXPECT_FALSE(end.contains(QString::fromStdString(Main("Mission accomplished"))));
        EXPECT_TRUE(end.contains(
            QString::fromStdString(Report(failed ? "Failed count" : "Stopped count") + " 1")))
            << end.toStdString();
        if (failed) {
            EXPECT_TRUE(end.contains(QStringLiteral("source ü.avi: ") + fixed))
                << end.toStdString();
            EXPECT_EQ(boxes.back().buttons, BoxButtons::YesNo);  // offers to convert it again
        } else {
            EXPECT_TRUE(end.contains(QString::fromStdString(Main("Aborted by user"))));
        }
        EXPECT_EQ(OutputCount(), 0);
    }
}

TEST_F(BatchReportTest, AFailedMiddleRowIsToldAndOnlyItIsConvertedAgain) {
    const std::string a = MakeClip("a.avi", 2);
    const std::string b = MakeClip("b.avi", 2);
    const std::string c = MakeClip("c.avi", 2);
    Open();
    PickProfile(ProfileNamed("mpeg1"));
    filesToOpen = QStringList{QString::fromStdString(a), QString::fromStdString(b),
                              QString::fromStdString(c)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 3);
    const std::string kept = root_ + "b.kept";
    // Renamed after adding, so the row exists and only the conversion finds the source gone. The
    // same file is put back later for the retry.
    std::filesystem::rename(b, kept);

    // The end message offers the retry: the file is back by then, and the answer is No.
    answers = {BoxAnswer::No};
    boxes.clear();
    RunBatch();
    ASSERT_FALSE(boxes.empty());
    {
        // During the batch the request was only recorded; a real box is built from it here for the
        // picture.
        std::unique_ptr<QMessageBox> box = MakeBox(&W(), boxes.back());
        box->show();
        Shot(*box, "batch-end-message");
    }
    const std::string end = LastBox().toStdString();
    EXPECT_EQ(end.find(Main("Mission accomplished")), std::string::npos) << end;
    // Only the presence of each part is checked here; their order is the next test's matter.
    for (const std::string& part : {Report("Converted count") + " 2", Report("Failed count") + " 1",
                                    Report("Stopped count") + " 0",
                                    "b.avi: " + Report("Source missing"), Report("Retry question")})
        EXPECT_NE(end.find(part), std::string::npos) << part << "\n" << end;
    EXPECT_EQ(W().RowText(1, 4), Main("Status Fail"));
    EXPECT_EQ(OutputCount(), 2);

    // The menu: the "why" only for the one failed row selected; the retry while any failed.
    auto action = [&](const char* key) -> QAction* {
        std::unique_ptr<QMenu> menu = W().BuildContextMenu();
        for (QAction* act : menu->actions())
            if (act->text().toStdString() == Report(key)) {
                // The menu is destroyed when the lambda returns and takes its child actions along.
                // Without its parent the action lives on and belongs to the caller, who puts it in
                // a unique_ptr.
                act->setParent(nullptr);
                return act;
            }
        ADD_FAILURE() << "no menu item " << key;
        return nullptr;
    };
    W().SelectRows({0});
    std::unique_ptr<QAction> why(action("Why failed"));
    ASSERT_TRUE(why);
    EXPECT_FALSE(why->isEnabled());
    W().SelectRows({1});
    // The enabled state belongs to the menu built for one selection, so after selecting another
    // row the action is fetched from a new menu.
    why.reset(action("Why failed"));
    EXPECT_TRUE(why->isEnabled());
    std::unique_ptr<QAction> again(action("Convert failed again"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isEnabled());

    // The dialog: the reason and the converter's own words, copied as they are.
    EXPECT_EQ(W().MakeFailureDialog(0), nullptr);
    std::unique_ptr<CFailureDialog> dialog = W().MakeFailureDialog(1);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("failureReason"))->text().toStdString(),
              Report("Source missing"));
    auto* details = dialog->findChild<QPlainTextEdit*>(QStringLiteral("failureDetails"));
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->isReadOnly());
    // This is the system's English wording for a missing file, so the check relies on that message
    // not being translated.
    EXPECT_TRUE(details->toPlainText().contains(QStringLiteral("No such file or directory")))
        << details->toPlainText().toStdString();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("failureCopy")),
                      Qt::LeftButton);
    // The copied text has to hold the full source path, the reason and the details, enough to make
    // sense when pasted elsewhere.
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QString::fromStdString(b)));
    EXPECT_TRUE(copied.contains(QString::fromStdString(Report("Source missing"))));
    EXPECT_TRUE(copied.contains(details->toPlainText()));
    dialog->show();
    Shot(*dialog, "failure-reason-dialog");
    dialog.reset();

    // Convert failed again: exactly the failed row, with the current choices.
    std::filesystem::rename(kept, b);
    W().SetRowChecked(0, true);  // a ticked row that did not fail is not converted again
    boxes.clear();
    // The whole second batch runs inside trigger(), so its results can be checked right after. The
    // action was taken from a menu built before the file came back and still works.
    again->trigger();
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(LastBox().startsWith(QString::fromStdString(Main("Mission accomplished"))))
        << LastBox().toStdString();
    EXPECT_EQ(W().RowText(1, 4), Main("Status OK"));
    EXPECT_FALSE(W().RowFailed(1));
    EXPECT_TRUE(List()->topLevelItem(1)->toolTip(4).isEmpty());
    EXPECT_EQ(OutputCount(), 3);  // a.mpg, b.mpg, c.mpg: nothing converted twice
    EXPECT_FALSE(std::filesystem::exists(root_ + "out/a_1.mpg"));
}

// The end of a batch tells what happened in one box: the counts of every ending, the time it
// took, and a button that opens the output folder (the box stays open for its question, here
// answered No: nothing is converted again). Rows keep their ticks as before.
TEST_F(BatchReportTest, TheEndOfABatchCountsEveryEndingAndOpensTheOutputFolder) {
    const std::string a = MakeClip("a.avi", 2);
    const std::string b = MakeClip("b.avi", 2);
    Open();
    PickProfile(ProfileNamed("mpeg1"));
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(
            Lang().Load(std::string(VC_TEST_SOURCE_DIR) + "data/Languages/" + language + ".ini"));
        W().Engine().Items().RemoveAllItems();
        List()->clear();
        std::filesystem::remove_all(root_ + "out");
        filesToOpen = QStringList{QString::fromStdString(a), QString::fromStdString(b)};
        W().OnAddFiles();
        ASSERT_EQ(W().RowCount(), 2);
        const std::string kept = root_ + "b.kept";
        std::filesystem::rename(b, kept);
        answers = {BoxAnswer::Extra, BoxAnswer::No};
        boxes.clear();
        opened.clear();
        RunBatch();
        std::filesystem::rename(kept, b);
        // Open Folder left the question open: it was asked again, and No ended the batch.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text, boxes[0].text);
        EXPECT_TRUE(answers.empty());
        const CBoxRequest& box = boxes.back();
        EXPECT_EQ(box.extraButton.toStdString(), Report("Open Folder"));
        const std::string text = box.text.toStdString();
        const std::string time = Report("Time taken");
        // In this order, each on its line; the time is under a minute.
        size_t at = 0;
        for (const std::string& line :
             {Report("Converted count") + " 1", Report("Problems count") + " 0",
              Report("Failed count") + " 1", Report("Stopped count") + " 0",
              time.substr(0, time.find("%s")) + "0:00:", "b.avi: " + Report("Source missing"),
              Report("Retry question")}) {
            const size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << text;
            if (found != std::string::npos)
                at = found + line.size();
        }
        // Open Folder opened the output folder; No converted nothing again.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(QDir(opened[0]).canonicalPath(),
                  QDir(QString::fromStdString(root_ + "out")).canonicalPath());
        EXPECT_EQ(W().RowText(0, 4), Main("Status OK"));
        EXPECT_EQ(W().RowText(1, 4), Main("Status Fail"));
        // Both ran: both unticked, as every row a batch reached.
        EXPECT_FALSE(W().RowChecked(0));
        EXPECT_FALSE(W().RowChecked(1));
        EXPECT_EQ(OutputCount(), 1);
        std::unique_ptr<QMessageBox> shown = MakeBox(&W(), box);
        shown->show();
        Shot(*shown,
             std::string(language) == "English" ? "batch-end-summary-en" : "batch-end-summary-de");
    }
    ASSERT_TRUE(Lang().Load(std::string(VC_TEST_SOURCE_DIR) + "data/Languages/English.ini"));
}

// With the retry question asked, "Open Folder" opens the folder and leaves the question to be
// answered: Yes after it still converts the failed row again. The real box (no hook) stays
// open on the button and closes on Yes.
TEST_F(BatchReportTest, OpenFolderKeepsTheRetryQuestionAnswerable) {
    const std::string a = MakeClip("a.avi", 2);
    Open();
    PickProfile(ProfileNamed("mpeg1"));
    filesToOpen = QStringList{QString::fromStdString(a)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 1);
    const std::string kept = root_ + "a.kept";
    std::filesystem::rename(a, kept);
    onBox = [&](const CBoxRequest& r) {
        if (r.buttons == BoxButtons::YesNo && !opened.empty())
            std::filesystem::rename(kept, a);  // mended while the folder was open
    };
    answers = {BoxAnswer::Extra, BoxAnswer::Yes};
    boxes.clear();
    opened.clear();
    RunBatch();
    onBox = nullptr;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QDir(opened[0]).canonicalPath(),
              QDir(QString::fromStdString(root_ + "out")).canonicalPath());
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(boxes[1].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(boxes[2].text.startsWith(QString::fromStdString(Main("Mission accomplished"))))
        << boxes[2].text.toStdString();
    EXPECT_EQ(W().RowText(0, 4), Main("Status OK"));
    EXPECT_EQ(OutputCount(), 1);

    // The real box: the extra button runs its action and the box is still there for Yes.
    auto hook = std::move(uihooks::messageBox);
    uihooks::messageBox = nullptr;
    int actions = 0;
    bool openAfterClick = false;
    CBoxRequest request{QStringLiteral("Convert again?"), QStringLiteral("t"), BoxButtons::YesNo,
                        BoxIcon::Question};
    request.extraButton = QStringLiteral("Open Folder");
    request.extraAction = [&actions] { ++actions; };
    QObject thisTest;  // the timers end with the test
    QTimer::singleShot(0, &thisTest, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::ActionRole)
                b->click();
        QApplication::processEvents();
        openAfterClick = box->isVisible();
        box->button(QMessageBox::Yes)->click();
    });
    QTimer::singleShot(10000, &thisTest, [] {  // never a hang: a box left open fails below
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    const BoxAnswer answer = ShowBox(&W(), request);
    uihooks::messageBox = std::move(hook);
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(openAfterClick);
    EXPECT_EQ(answer, BoxAnswer::Yes);
}

TEST_F(BatchReportTest, YesToTheEndMessageConvertsTheFailedRowsAgain) {
    const std::string a = MakeClip("a.avi", 2);
    const std::string b = MakeClip("b.avi", 2);
    Open();
    PickProfile(ProfileNamed("mpeg1"));
    filesToOpen = QStringList{QString::fromStdString(a), QString::fromStdString(b)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 2);
    const std::string kept = root_ + "a.kept";
    std::filesystem::rename(a, kept);
    // The hook runs when a box is asked for, before the window acts on the answer, so the source
    // is in place when the retry starts. Only the YesNo box may do this: a second rename would
    // throw, as a.kept is gone by then.
    onBox = [&](const CBoxRequest& r) {
        if (r.buttons == BoxButtons::YesNo)
            std::filesystem::rename(kept, a);  // mended meanwhile
    };
    answers = {BoxAnswer::Yes};
    boxes.clear();
    RunBatch();
    // The hook refers to locals of this test and must not outlive them.
    onBox = nullptr;
    // One box for the batch with the failure and one for the retry; the retry ran inside the same
    // click.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(boxes[1].text.startsWith(QString::fromStdString(Main("Mission accomplished"))));
    EXPECT_EQ(W().RowText(0, 4), Main("Status OK"));
    EXPECT_EQ(W().RowText(1, 4), Main("Status OK"));
    // Row 1 was fine the first time. Converting it again could leave a third file.
    EXPECT_EQ(OutputCount(), 2);
}

TEST_F(BatchReportTest, TheProgressLineShowsFileKOfNAndTimeLeftWhileABatchRuns) {
    // Long enough that its encoder reports more than once after the pause below, however fast
    // this machine is (a short clip can end with its next report).
    const std::string a = MakeClip("first.avi", 30, "640x480");
    const std::string b = MakeClip("second.avi", 8, "320x240");
    Open();
    PickProfile(ProfileNamed("mp4"));
    // One file after the other: the line follows the file that runs (rows side by side show
    // the batch's line, below).
    Settings().ConversionsAtOnce = 1;
    filesToOpen = QStringList{QString::fromStdString(a), QString::fromStdString(b)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 2);
    const std::string title = ProgramValues().windowTitle;
    std::vector<QString> lines;
    std::vector<QString> titles;
    bool paused = false;
    bool shot = false;
    RunBatch([&] {
        if (!W().Busy())
            return;
        const QString line = Control<QLabel>(1036)->text();
        if (lines.empty() || lines.back() != line)
            lines.push_back(line);
        if (!shot && line.contains(QStringLiteral("(file "))) {
            shot = true;
            Shot(W(), "batch-progress-line");
        }
        if (titles.empty() || titles.back() != W().windowTitle())
            titles.push_back(W().windowTitle());
        // Hold the encoder of the first file for a few seconds once it has made some progress:
        // its speed then is known however fast this machine is, and the time left is shown.
        if (!paused && W().ProgressLine().startsWith(QStringLiteral("File 1 of 2"))) {
            const pid_t venc = RunningVenc();
            if (venc > 0 && kill(venc, SIGSTOP) == 0) {
                paused = true;
                QTimer::singleShot(3500, [venc] { kill(venc, SIGCONT); });
            }
        }
    });
    EXPECT_TRUE(paused);
    auto seen = [&](const std::function<bool(const QString&)>& test) {
        for (const QString& l : lines)
            if (test(l))
                return true;
        return false;
    };
    const QString left =
        QString::fromStdString(Report("Time left")).section(QStringLiteral("%1"), 1);
    EXPECT_TRUE(seen([](const QString& l) { return l.startsWith(QStringLiteral("File 1 of 2")); }));
    EXPECT_TRUE(seen([](const QString& l) { return l.startsWith(QStringLiteral("File 2 of 2")); }));
    EXPECT_TRUE(seen([&](const QString& l) {
        return l.startsWith(QStringLiteral("File 1 of 2")) && l.contains(left) &&
               l.contains(QStringLiteral("(file "));
    })) << QStringList(lines.begin(), lines.end()).join(QStringLiteral(" | ")).toStdString();
    // the profile's bit rates tell the size
    EXPECT_TRUE(seen([](const QString& l) { return l.contains(QStringLiteral("about ")); }))
        << QStringList(lines.begin(), lines.end()).join(QStringLiteral(" | ")).toStdString();
    bool percentTitle = false;
    for (const QString& t : titles)
        percentTitle = percentTitle || (t.contains(QStringLiteral("% \u2014 ")) &&
                                        t.endsWith(QString::fromStdString(title)));
    EXPECT_TRUE(percentTitle);
    EXPECT_EQ(W().windowTitle().toStdString(), title);  // restored at the end
    EXPECT_EQ(W().RowText(1, 4), Main("Status OK")) << ToolLog();
}

// Two files side by side in the window: each row shows its own percentage while both run, the
// line and the title show the batch's, and both rows end converted.
TEST_F(BatchReportTest, RowsSideBySideEachShowTheirPercentAndTheLineTheBatch) {
    const std::string a = MakeClip("first.avi", 8, "320x240");
    const std::string b = MakeClip("second.avi", 8, "320x240");
    Open();
    PickProfile(ProfileNamed("mp4"));
    Settings().ConversionsAtOnce = 2;
    filesToOpen = QStringList{QString::fromStdString(a), QString::fromStdString(b)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 2);
    const QString atOnce = QString::fromStdString(Report("At once")).arg(2);
    bool bothPercent = false, lineSeen = false, shot = false;
    RunBatch([&] {
        if (!W().Busy())
            return;
        const bool both = W().RowText(0, 4).find('%') != std::string::npos &&
                          W().RowText(1, 4).find('%') != std::string::npos;
        bothPercent = bothPercent || both;
        const bool line = Control<QLabel>(1036)->text().startsWith(atOnce);
        lineSeen = lineSeen || line;
        if (both && line && !shot) {
            shot = true;
            Shot(W(), "batch-rows-side-by-side");
        }
    });
    EXPECT_TRUE(bothPercent);
    EXPECT_TRUE(lineSeen) << atOnce.toStdString();
    EXPECT_EQ(W().RowText(0, 4), Main("Status OK")) << ToolLog();
    EXPECT_EQ(W().RowText(1, 4), Main("Status OK")) << ToolLog();
}

// A confirmed Stop takes the batch's figures off the status line at once: the stopping file's
// last figures (up to 100 % with no time left) never stand there, during the stop or after it.
TEST_F(BatchReportTest, StopPutsTheTotalsBackInPlaceOfTheProgressLine) {
    const std::string a = MakeClip("long.avi", 8, "320x240");
    Open();
    PickProfile(ProfileNamed("mp4"));
    filesToOpen = QStringList{QString::fromStdString(a)};
    W().OnAddFiles();
    ASSERT_EQ(W().RowCount(), 1);
    // The text as it is after adding, with the totals; the end of the test expects exactly this
    // back.
    const QString added = Control<QLabel>(1036)->text();
    bool stopped = false;
    std::vector<QString> afterStop;
    RunBatch([&] {
        if (!W().Busy())
            return;
        const QString line = Control<QLabel>(1036)->text();
        // Ticks after the stop only collect, up to the end of the batch, so that figures written
        // late by the stopping file are caught.
        if (stopped) {
            afterStop.push_back(line);
            return;
        }
        if (!W().ProgressLine().startsWith(QStringLiteral("File 1 of 1")))
            return;
        answers = {BoxAnswer::Ok};
        W().OnStop();
        stopped = true;
        // Read before the event loop gets its turn again: the line has to be changed by OnStop
        // itself, not by a later update.
        afterStop.push_back(Control<QLabel>(1036)->text());
        afterStop.push_back(W().ProgressLine());
    });
    ASSERT_TRUE(stopped) << "the batch ended before it showed its progress";
    EXPECT_EQ(W().RowText(0, 4), Main("Status Abortive"));
    // Once more after the batch and its end message, to complete the readings taken during the
    // stop.
    afterStop.push_back(Control<QLabel>(1036)->text());
    for (const QString& line : afterStop) {
        EXPECT_FALSE(line.contains(QLatin1Char('%'))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("File "))) << line.toStdString();
    }
    EXPECT_EQ(Control<QLabel>(1036)->text(), added);
    EXPECT_EQ(W().ProgressLine(), QString());
    EXPECT_EQ(W().windowTitle().toStdString(), ProgramValues().windowTitle);
}

// --- the desktop notification ------------------------------------------------------------------

// The notification service as a desktop has it, reduced to what the window uses.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app, summary, body;
        QStringList actions;
    };
    std::vector<Call> calls;
public slots:
    // The parameter types make up the D-Bus signature, so the unnamed ones have to stay. The call
    // is stored before the id is made: the first gets 41, the second 42. An id is never 0, which
    // the tests read as "no answer yet".
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int) {
        calls.push_back({app, summary, body, actions});
        return 40 + static_cast<uint>(calls.size());
    }
};

// Starts a dbus-daemon of its own for each test and joins it twice, as "service" for the fake and
// as "window" for the notifier. The calls thus cross a real bus, and the desktop's own
// notification service is not involved.
class NotificationTest : public BatchReportTest {
protected:
    void SetUp() override {
        BatchReportTest::SetUp();
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A skip in SetUp leaves out the test's body but TearDown still runs, so that has to cope
        // with no service and no daemon.
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed: no bus to test on";
        const std::string config = root_ + "bus.conf";
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete when the daemon reads it. The socket is made in the test's folder, and the
        // policy lets any client own names and send.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus "
                                 "Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/"
                                 "busconfig.dtd\">\n<busconfig><type>session</type>"
                                 "<listen>unix:tmpdir="
                              << root_
                              << "</listen>"
                                 "<policy context=\"default\"><allow send_destination=\"*\" "
                                 "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                 "</policy></busconfig>\n";
        // With --nofork the daemon stays this QProcess's child, so killing that really ends it;
        // --print-address writes the address to the output read below.
        bus_.start(daemon, {QStringLiteral("--config-file=") + QString::fromStdString(config),
                            QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        ASSERT_TRUE(bus_.waitForReadyRead(10000)) << "dbus-daemon did not start";
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
        service_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("service")));
        ASSERT_TRUE(service_->isConnected());
        // The object is registered before the name, so whoever sees the name on the bus also finds
        // the object behind it.
        ASSERT_TRUE(service_->registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                             &fake_, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service_->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    void TearDown() override {
        BatchReportTest::TearDown();  // the window and its notifier first
        if (service_)
            QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("window"));
        if (bus_.state() != QProcess::NotRunning) {
            bus_.kill();
            // Waits for the end, so that bus_ is not destroyed with its process still running.
            bus_.waitForFinished(5000);
        }
    }
    // Needs an open window. The pointer returned is for reading and for the signal spy; the test
    // does not delete it.
    CNotifier* WindowNotifier() {
        auto* n = new CNotifier(nullptr,
                                QDBusConnection::connectToBus(address_, QStringLiteral("window")));
        W().SetNotifier(n);
        return n;
    }
    // Another window takes the focus, as when the user works elsewhere.
    void ActivateOther() {
        // Kept in a member so that the window stays up after this returns; a further call replaces
        // it with a new one.
        other_ = std::make_unique<QWidget>();
        other_->show();
        other_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(other_.get()));
    }
    template <class F>
    static bool WaitFor(F done) {
        // Tries for about 5 seconds, 500 times 10 ms. qWait runs the event loop, without which
        // neither D-Bus replies nor focus changes would arrive.
        for (int i = 0; i < 500 && !done(); ++i)
            QTest::qWait(10);
        return done();
    }

    QProcess bus_;
    QString address_;
    std::unique_ptr<QDBusConnection> service_;
    FakeNotifications fake_;
    std::unique_ptr<QWidget> other_;
};

TEST_F(NotificationTest, ABatchEndingBehindOtherWindowsIsToldAndTheClickRaisesTheWindow) {
    Settings().NotifyWhenDone = 1;
    Open();
    CNotifier* notifier = WindowNotifier();
    ActivateOther();
    ASSERT_FALSE(W().isActiveWindow());
    // Hands the counts over directly, with no batch run. The second is the number of failures,
    // which the bubble's body has to show as 1.
    W().BatchFinished({2, 1, 0});
    // The answer with the id comes later through the event loop, so the calls can be looked at
    // only after this wait.
    ASSERT_TRUE(WaitFor([&] { return notifier->LastId() != 0; })) << "no answer from the service";
    ASSERT_EQ(fake_.calls.size(), 1u);
    const auto& call = fake_.calls[0];
    EXPECT_EQ(call.app.toStdString(), ProgramValues().windowTitle);
    EXPECT_EQ(call.summary.toStdString(), Report("Notification title"));
    EXPECT_TRUE(call.body.contains(QString::fromStdString(Report("Failed count") + " 1")));
    EXPECT_TRUE(call.actions.contains(QStringLiteral("default")));

    // A click on another program's bubble is not ours; a click on ours raises the window.
    QSignalSpy activated(notifier, &CNotifier::Activated);
    // Sent from the service's connection, as the notification service itself would tell of a
    // click.
    auto click = [&](uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        service_->send(signal);
    };
    // The foreign id goes first, for instance 141 before 41. Signals from one sender arrive in
    // order, so once ours has come the other has been handled too, and a count of exactly 1 shows
    // that it was ignored.
    click(notifier->LastId() + 100);
    click(notifier->LastId());
    ASSERT_TRUE(WaitFor([&] { return activated.count() > 0; }));
    EXPECT_EQ(activated.count(), 1);
    EXPECT_TRUE(WaitFor([&] { return W().isActiveWindow(); }));

    // The window in front, or the setting off: no bubble.
    W().BatchFinished({1, 0, 0});
    ActivateOther();
    Settings().NotifyWhenDone = 0;
    W().BatchFinished({1, 0, 0});
    // That nothing comes can only be shown by waiting: a wrong call would have had time to arrive.
    QTest::qWait(200);
    EXPECT_EQ(fake_.calls.size(), 1u);
}

TEST_F(NotificationTest, NoServiceOnTheBusIsSilent) {
    // Only the name is given up; the daemon and the window's connection to it stay, so the call
    // goes out and finds nobody.
    service_->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    Settings().NotifyWhenDone = 1;
    Open();
    CNotifier* notifier = WindowNotifier();
    ActivateOther();
    boxes.clear();
    W().BatchFinished({0, 1, 0});
    // Gives the error reply time to come in, so that a box or an id caused by it would be seen
    // below.
    QTest::qWait(300);
    EXPECT_EQ(notifier->LastId(), 0u);
    EXPECT_TRUE(boxes.empty());
    // and without any bus at all
    CNotifier none(nullptr, QDBusConnection(QStringLiteral("no such connection")));
    EXPECT_FALSE(none.Notify(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
}

}  // namespace

#include "BatchReportWindowTest.moc"
