// The main window's anchor: its making, the language change, the message boxes the engine
// asks for, the frame's commands and the window's end. The areas live beside it in
// MainDialogControls, MainDialogList, MainDialogAdding, MainDialogMenu, MainDialogSelectors,
// MainDialogBatch and MainDialogSavedList.
#include "ui/main/MainDialog.h"
#include "ui/controls/AccessibleNames.h"

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "app/Brand.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "ui/dialogs/Openers.h"
#include "ui/main/AboutDialog.h"
#include "ui/main/HelpWindow.h"
#include "ui/main/ImageButton.h"
#include "ui/main/MainDialogParts.h"
#include "ui/main/Milestones.h"
#include "ui/main/QtTexts.h"
#include "ui/main/ScanPopup.h"
#include "ui/main/UiHooks.h"

using namespace main_dialog;

// Q_INIT_RESOURCE declares a function of its own and cannot be used inside a namespace, so this
// helper stands outside the unnamed one below.
static void InitProgramIconResource() {
    Q_INIT_RESOURCE(programicon);
}

// An event number above QEvent::User, out of the range Qt keeps for its own events. AppendRow and
// OnItemChanged post it, and event() answers it with UpdateTotals.
const int CMainDialog::kTotalsRefreshEvent = QEvent::User + 0x51;

namespace {
BoxIcon IconOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return BoxIcon::Information;
        case MessageIcon::Warning:
            return BoxIcon::Warning;
        case MessageIcon::Question:
            return BoxIcon::Question;
        case MessageIcon::Error:
            return BoxIcon::Error;
        case MessageIcon::None:
            break;
    }
    return BoxIcon::None;
}
}  // namespace

CMainDialog::CMainDialog(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      du_(DialogFont()) {
    InitProgramIconResource();
    setObjectName(QStringLiteral("mainDialog"));
    setFont(DialogFont());
    resize(DefaultSize());  // the smallest size too: see InitWindowLayout
    setAcceptDrops(true);
    setModal(true);

    engine_ = std::make_unique<CConverterEngine>(*this);
    // Waiting for a tool in 10 ms slices keeps the window's events flowing (repaints, Stop)
    // well within what a user notices; the tool's end wakes the wait at once anyway.
    engine_->maxWaitSliceMs = 10;

    // Initialisation, in its order.
    QIcon programIcon;
    programIcon.addFile(QStringLiteral(":/programicon/128.png"));
    programIcon.addFile(QStringLiteral(":/programicon/128_256.png"));
    setWindowIcon(programIcon);
    icons_.Load(Q(ProgramFolder()), Brand().company);
    setWindowTitle(Q(ProgramValues().windowTitle));
    ProgramValues().joinMode = Brand().appName.find("Mergix") != std::string::npos;
    CreateControls();  // list columns included
    LoadToolbarIcons();
    scan_ = new CScanPopup(this, du_);
    if (!engine_->Open(static_cast<int32_t>(::getpid())))
        ShowMessage(engine_->OpenFailure());
    if (engine_->MessageFd() >= 0) {
        notifier_ = new QSocketNotifier(engine_->MessageFd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this,
                [this] { engine_->DispatchToolMessages(); });
    }
    LoadQtTexts();
    FillFormatList();
    folder_->setText(Q(Settings().OutputFolder));
    discLabel_->setText(Q(Settings().DiscLabel));
    ApplyCaptions();
    SetTabOrder();
    ConnectCommands();
    CreateShortcuts();
    // F1 asks for help anywhere in the window, as the Help button does.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, &CMainDialog::OnHelp);
    InitWindowLayout();
}

CMainDialog::~CMainDialog() = default;

void CMainDialog::Relocalise() {
    SaveChoices();
    LoadQtTexts();
    ApplyCaptions();
    FillFormatList();
    for (int r = 0; r < RowCount(); ++r) {
        QTreeWidgetItem* item = list_->topLevelItem(r);
        const QString key = item->data(4, kStatusKeyRole).toString();
        if (!key.isEmpty())
            item->setText(4, Q(Tr(kMain, key.toLatin1().constData())));
        // A converted row's only tip is the smaller-size notice (a failure's reason keeps the
        // words it was given in).
        if (item->data(4, kResultRole).toInt() == static_cast<int>(RowResult::Converted) + 1 &&
            !item->toolTip(1).isEmpty())
            for (int c = 1; c < 5; ++c)
                item->setToolTip(c, TrR("Size made smaller"));
    }
    UpdateTotals();
    a11y::NameControls(this);
}

bool CMainDialog::JoinMode() const {
    return ProgramValues().joinMode;
}

// ---------------------------------------------------------------------------------------------
// Message boxes and pumping

// While the window ends (EndSoon) no box opens: every question is answered as Cancel/No.
void CMainDialog::ShowMessage(const std::string& text, MessageIcon icon) {
    if (quitting_)
        return;
    ShowBox(this, {Q(text), Q(ProgramValues().windowTitle), BoxButtons::Ok, IconOf(icon)});
}

bool CMainDialog::AskYesNo(const std::string& text) {
    if (quitting_)
        return false;
    return ShowBox(this, {Q(text), Q(ProgramValues().windowTitle), BoxButtons::YesNo,
                          BoxIcon::Question}) == BoxAnswer::Yes;
}

bool CMainDialog::AskOkCancel(const std::string& text, const std::string& caption,
                              MessageIcon icon) {
    if (quitting_)
        return false;
    // The callers name the caption by its English key ("Warning").
    return ShowBox(this, {Q(text), Q(TrOr(kMain, caption)), BoxButtons::OkCancel, IconOf(icon)}) ==
           BoxAnswer::Ok;
}

// Clicks, keys and close requests delivered here run on top of whatever called it. That is why
// command handlers test busy_ and closeEvent tests adding_ before acting.
void CMainDialog::PumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CMainDialog::RunShutdownDialog() {
    if (quitting_)
        return;  // the session is ending anyway
    ::RunShutdownDialog(this);
}

void CMainDialog::ShowScanPanel(bool show) {
    // While the window adds file by file the panel stays up between the files.
    if (!show && adding_)
        return;
    if (show) {
        // Disabling the whole window keeps the user from changing the list while files are being
        // probed.
        setEnabled(false);
        scan_->Show();
        // Draws at once, because the probe that follows may hold up the normal repaint.
        repaint();
    } else {
        setEnabled(true);
        scan_->Hide();
    }
}

void CMainDialog::SetScanningText(const std::string& text) {
    scan_->SetScanningText(text);
}

bool CMainDialog::event(QEvent* e) {
    if (e->type() == kTotalsRefreshEvent) {
        UpdateTotals();
        return true;
    }
    return QDialog::event(e);
}

bool CMainDialog::eventFilter(QObject* watched, QEvent* e) {
    // A click on the check box's caption ticks the box, as on the box itself.
    if (watched == letterboxText_ && e->type() == QEvent::MouseButtonRelease &&
        letterbox_->isEnabled()) {
        letterbox_->toggle();
        return true;
    }
    // A handled key goes no further; any other one falls through to the tree's own navigation.
    if (watched == list_ && e->type() == QEvent::KeyPress) {
        bool handled = false;
        OnListKey(static_cast<QKeyEvent*>(e), handled);
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// Frame commands

void CMainDialog::OnConvert() {
    // Lets the end message offer another try. Each Yes unticks everything but the failed rows and
    // runs the engine again; the loop ends when no retry was asked for or no row has failed.
    engine_->offerRetry = true;
    engine_->OnConvert();
    // Yes to the end message's offer: the failed rows again, as often as the user asks.
    while (engine_->TakeRetryRequest() && TickFailedRows())
        engine_->OnConvert();
}

void CMainDialog::OnSettings() {
    if (busy_)
        return RefuseWhileBusy();
    OpenSettingsDialog(*this);
    // Thumbnails turned off go at once; turned on, the rows get theirs.
    for (int r = 0; r < list_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = list_->topLevelItem(r);
        if (Settings().ShowThumbnails == 0)
            item->setIcon(0, QIcon());
        else if (item->icon(0).isNull())
            RequestThumbnail(S(item->toolTip(0)));
    }
    UpdateTotals();  // the meter follows fit to disc at once
}

void CMainDialog::OnAbout() {
    CAboutDialog about(this);
    about.exec();
}

void CMainDialog::OnHome() {
    const QUrl home(Q(HomePageAddress()));
    // The page that ships beside the program reads in the help window without a browser.
    if (home.isLocalFile())
        OpenHelpPage(this, Q(HomePageAddress()));
    else
        OpenOnDesktop(Q(HomePageAddress()));
}

void CMainDialog::OnHelp() {
    const QString page = Q(ProgramFolder()) + QStringLiteral("Help/Overview/Overview.htm");
    if (QFileInfo::exists(page))
        OpenHelpPage(this, page);
}

void CMainDialog::OnExit() {
    if (busy_)
        return RefuseWhileBusy();
    SaveChoices();
    done(QDialog::Rejected);
}

void CMainDialog::EndSoon() {
    if (quitting_)
        return;  // a second signal: the first one's end is under way
    // Set before anything else, so that boxes asked for from here on are answered at once and the
    // adding loop stops at its next file.
    quitting_ = true;
    // Recorded now because busy_ will be false again by the time the last SaveList runs. It keeps
    // the list from being marked as cleanly ended when a batch was cut short.
    endedInBatch_ = busy_;
    pendingPaths_.clear();
    // First: a desktop that loses patience with the rest must not cost the choices or the list.
    SaveChoices();
    SaveList();
    if (busy_)
        engine_->RequestStop();
    FinishQuitting();
}

void CMainDialog::FinishQuitting() {
    // Every box and dialog open over the window ends as with Cancel; their loops return once
    // control is back in them. The adding sees quitting_ before its next file (and stops the
    // test run in hand); a batch ends as stopped.
    bool open = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The main window is a modal dialog itself and must not be ended here; it goes last,
        // below.
        if (w == this || !w->isVisible() || !w->isModal())
            continue;
        open = true;
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->done(QDialog::Rejected);
        else
            w->close();
    }
    // Ending a dialog only asks its event loop to return, and the batch or probe is still on the
    // call stack. Looking again every 10 ms lets them unwind before the window itself is closed.
    if (open || busy_ || adding_) {
        QTimer::singleShot(10, this, [this] { FinishQuitting(); });
        return;
    }
    // Saved a second time, as a dialog or batch that was still ending may have changed something
    // since EndSoon saved.
    SaveChoices();
    done(QDialog::Rejected);
}

void CMainDialog::closeEvent(QCloseEvent* e) {
    // The window never closes from the event itself; it goes through OnExit, which refuses during
    // a batch and saves the choices first.
    e->ignore();
    if (adding_) {
        closeWanted_ = true;  // AddFilesInOrder closes the window when the probe returns
        return;
    }
    OnExit();
}
