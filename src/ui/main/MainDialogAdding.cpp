// The main window's adding of files: Add Files, Add Folder, dropped files and the refusals
// gathered while many files are probed.
#include "ui/main/MainDialog.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "app/Brand.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/MainDialogParts.h"
#include "ui/main/Thumbnails.h"
#include "ui/main/UiHooks.h"

using namespace main_dialog;

// ---------------------------------------------------------------------------------------------
// Adding

void CMainDialog::AddFilesInOrder(const std::vector<std::string>& paths) {
    if (paths.empty())
        return;
    // One file at a time, so that a close asked for while probing ends the adding after the
    // file in hand instead of leaving the probes (and their messages) without a window.
    // Up to three files cannot give more than three refusals: their boxes come as each file
    // is probed, as always. More are gathered and shown once the adding is over.
    BeginAdding(paths.size() > 3);
    ShowScanPanel(true);
    for (const std::string& path : paths) {
        if (closeWanted_ || quitting_)
            break;
        engine_->AddFiles({path});
    }
    EndAdding();
    if (quitting_)
        return;  // FinishQuitting closes the window now that the adding has returned
    if (closeWanted_) {
        closeWanted_ = false;
        OnExit();
    }
}

// The pictures wait while files are probed; refusals are gathered when gather is true.
void CMainDialog::BeginAdding(bool gather) {
    adding_ = true;
    thumbnails_->SetHeld(true);
    refusals_.clear();
    gatherRefusals_ = gather;
}

// The scanning panel goes, the totals are counted and the gathered refusals are shown.
void CMainDialog::EndAdding() {
    adding_ = false;
    thumbnails_->SetHeld(false);
    ShowScanPanel(false);
    UpdateTotals();
    ShowRefusals();
}

void CMainDialog::FileRefused(const std::string& path, const std::string& reason,
                              const std::string& message) {
    if (!adding_ || !gatherRefusals_)
        return ShowMessage(message);
    refusals_.push_back({path, reason, message});
}

void CMainDialog::ShowRefusals() {
    std::vector<Refusal> refused;
    refused.swap(refusals_);
    if (quitting_)
        return;
    // A few keep their own box; more make one box that lists them, so that a folder or a
    // hand-over full of files that cannot be read does not bury the desktop in boxes.
    constexpr size_t kOwnBoxes = 3;
    if (refused.size() <= kOwnBoxes) {
        for (const Refusal& r : refused)
            ShowMessage(r.message);
        return;
    }
    constexpr size_t kListed = 20;
    QString text = TrQ("Files not added text");
    if (text.isEmpty())
        text = QStringLiteral("%d files could not be added:");
    text.replace(QStringLiteral("%d"), QString::number(refused.size()));
    text += QStringLiteral("\n");
    for (size_t i = 0; i < refused.size() && i < kListed; ++i) {
        text += QStringLiteral("\n") + Q(refused[i].path) + QStringLiteral(" — ") +
                Q(refused[i].reason).simplified();
    }
    if (refused.size() > kListed) {
        QString more = TrQ("And more files");
        if (more.isEmpty())
            more = QStringLiteral("... and %d more.");
        more.replace(QStringLiteral("%d"), QString::number(refused.size() - kListed));
        text += QStringLiteral("\n") + more;
    }
    ShowBox(this, {text, Q(TrOr(kMain, "Files not added")), BoxButtons::Ok, BoxIcon::Warning});
}

void CMainDialog::OnAddFiles() {
    if (busy_)
        return RefuseWhileBusy();
    const QString title = TrQ("Add Files");
    QString dir = Q(Settings().AddFilesInitDir);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    const QString filter = Q(QtFilterFromBrand(Brand().filter));
    std::optional<QStringList> chosen;
    if (uihooks::openFiles) {
        chosen = uihooks::openFiles(title, dir, filter);
    } else {
        const QStringList files = QFileDialog::getOpenFileNames(this, title, dir, filter);
        if (!files.isEmpty())
            chosen = files;
    }
    if (!chosen || chosen->isEmpty())
        return;
    std::vector<std::string> paths;
    for (const QString& f : *chosen)
        paths.push_back(S(f));
    std::string initDir = FolderPart(paths.front());
    if (initDir.size() < 1024)
        Settings().AddFilesInitDir = initDir;
    SortPathsCaseInsensitive(paths);
    AddFilesInOrder(paths);
}

void CMainDialog::OnAddFolder() {
    if (busy_)
        return RefuseWhileBusy();
    const std::optional<QString> folder = BrowseForFolder(
        this, Q(TrOr(kMain, "Add Folder Caption")), TrQ("Choose folder"), QDir::homePath());
    if (!folder)
        return;
    const QDir dir(*folder);
    const std::string& filter = Brand().filter;
    std::vector<std::string> paths;
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Unsorted)) {
        const std::string path = S(info.absoluteFilePath());
        if (ExtensionAccepted(path, filter))
            paths.push_back(path);
    }
    AddFilesInOrder(paths);
}

void CMainDialog::OnDropFiles(const QStringList& dropped) {
    if (busy_)
        return RefuseWhileBusy();
    std::vector<std::string> paths;
    for (const QString& p : dropped) {
        const std::string path = S(p);
        if (path.size() < 1024 && ExtensionAccepted(path, Brand().filter))
            paths.push_back(path);
    }
    AddFilesInOrder(paths);
}

void CMainDialog::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CMainDialog::dropEvent(QDropEvent* e) {
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    e->acceptProposedAction();
    OnDropFiles(paths);
}
