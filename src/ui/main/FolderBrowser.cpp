/*
 * Gets a folder from the user and returns it only once it may be used. BrowseForFolder tries three
 * sources in turn: the hook in uihooks, the desktop's chooser, then CFolderBrowser. The last two
 * go through ValidateFolder, which can offer to create a missing folder. Inside the dialog the
 * edit line holds the answer: a selection in the tree is written into it, OK checks it and Path
 * reads it. Paths are cut to 259 characters both for the check and for the result, so the text
 * returned is the text that was checked.
 */
#include "ui/main/FolderBrowser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "ui/main/UiHooks.h"

static BoxAnswer Box(QWidget* parent, const QString& text, BoxButtons buttons, BoxIcon icon) {
    return ShowBox(parent,
                   {text, QString::fromStdString(ProgramValues().windowTitle), buttons, icon});
}

// "The folder:", the path, and what is wrong with it, in the user's language (English keeps
// the fixed texts).
static QString FolderText(const QString& path, const char* key, const char* english) {
    // An empty answer from Tr falls back to the English words, so the box does not lose part of
    // its sentence.
    auto tr = [](const char* k, const char* fallback) {
        const std::string v = Tr("FolderBrowser", k);
        return QString::fromStdString(v.empty() ? std::string(fallback) : v);
    };
    return tr("The folder:", "The folder:") + QStringLiteral("\n\n") + path +
           QStringLiteral("\n\n") + tr(key, english);
}

int ValidateFolder(QWidget* parent, const QString& path) {
    const std::string p = path.toStdString();
    const char* const invalid = "is invalid. Please reenter.";
    // This first pass only judges the path; the pass with true comes after the user has agreed to
    // have the folder created.
    if (CheckFolderPath(p, false) != 0) {
        Box(parent, FolderText(path, "Invalid", invalid), BoxButtons::Ok, BoxIcon::Warning);
        return 1;
    }
    if (!FolderExists(p) && !FileExists(p)) {
        // Anything but Yes counts as declining and returns -1 without a further box.
        if (Box(parent,
                FolderText(path, "Missing",
                           "does not exist. Do you want the folder to be created?"),
                BoxButtons::YesNo, BoxIcon::Question) != BoxAnswer::Yes)
            return -1;
        const int rc = CheckFolderPath(p, true);
        // 1 is reported as an invalid path and any other nonzero code as a failed creation; the
        // caller gets the code itself.
        if (rc != 0) {
            Box(parent,
                rc == 1
                    ? FolderText(path, "Invalid", invalid)
                    : FolderText(path, "Cannot create", "can not be created. Please double check."),
                BoxButtons::Ok, BoxIcon::Warning);
            return rc;
        }
    }
    return 0;
}

// A desktop session on a real display: Qt then hands its file dialogs to the desktop's own
// (and shows Qt's own, still at the folder given, where the desktop has none).
static bool DesktopHasItsOwnChooser() {
    const QString platform = QGuiApplication::platformName();
    // Both conditions must hold: under another platform plugin, such as offscreen, the answer is
    // false even with the variable set. The prefix test also takes names such as "wayland-egl".
    return !qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP") &&
           (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")));
}

CFolderBrowser::CFolderBrowser(QWidget* parent, const QString& caption, const QString& prompt,
                               const QString& initial)
    : QDialog(parent) {
    setObjectName(QStringLiteral("folderBrowser"));
    if (!caption.isEmpty())
        setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(prompt, this);
    label->setWordWrap(true);
    layout->addWidget(label);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("path"));
    layout->addWidget(edit_);
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setRootPath(QStringLiteral("/"));
    tree_ = new QTreeView(this);
    tree_->setModel(model_);
    // Column 0 holds the name; the size, type and date columns are hidden.
    for (int c = 1; c < model_->columnCount(); ++c)
        tree_->hideColumn(c);
    tree_->setHeaderHidden(true);
    layout->addWidget(tree_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QString::fromStdString(Tr("General", "OK")));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(QString::fromStdString(Tr("General", "Cancel")));
    layout->addWidget(buttons);
    // Goes to the override, so OK closes the dialog only after ValidateFolder has agreed.
    connect(buttons, &QDialogButtonBox::accepted, this, &CFolderBrowser::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The selection model belongs to the model set above, so this connection has to come after
    // setModel.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                edit_->setText(current.isValid() ? model_->filePath(current) : QString());
            });
    connect(edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); });
    resize(420, 460);

    QString start = initial;
    // "/home/user//" becomes "/home/user", while the size test keeps a lone "/" whole.
    while (start.size() > 1 && start.endsWith('/'))
        start.chop(1);
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::currentPath();
    const QModelIndex index = model_->index(start);
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // Selecting the index has already filled the line through currentChanged; setting it again
    // keeps the start shown even if the model gave no valid index.
    edit_->setText(start);
    // The model reads the folders in the background: once the start's parent is read, the
    // start is shown where the tree can place it (not the top of "/").
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this, start](const QString& dir) {
        if (!start.startsWith(dir))
            return;
        const QModelIndex at = model_->index(start);
        tree_->expand(at.parent());
        tree_->scrollTo(at, QAbstractItemView::PositionAtCenter);
    });
}

QString CFolderBrowser::Path() const {
    return edit_->text();
}

void CFolderBrowser::accept() {
    // Any nonzero result, a declined creation included, keeps the dialog open with the typed text
    // ready to correct.
    if (ValidateFolder(this, edit_->text().left(259)) != 0) {
        edit_->setFocus();
        return;
    }
    QDialog::accept();
}

std::optional<QString> BrowseForFolder(QWidget* owner, const QString& caption,
                                       const QString& prompt, const QString& initial) {
    // The hook replaces the whole choice: no window opens and its answer is returned without
    // ValidateFolder.
    if (uihooks::browseForFolder)
        return uihooks::browseForFolder(caption, prompt, initial);
    if (DesktopHasItsOwnChooser()) {
        // The desktop's own folder chooser, at the current folder; a typed folder that does
        // not exist yet is still checked (and offered to be made) as in ours.
        const QString chosen = QFileDialog::getExistingDirectory(
            owner ? owner->window() : nullptr, caption, initial, QFileDialog::ShowDirsOnly);
        // Unlike our own dialog, a refused folder ends the choice here, and the caller sees the
        // same empty result as on Cancel.
        if (chosen.isEmpty() || ValidateFolder(owner, chosen.left(259)) != 0)
            return std::nullopt;
        return chosen.left(259);
    }
    CFolderBrowser browser(owner ? owner->window() : nullptr, caption, prompt, initial);
    if (browser.exec() != QDialog::Accepted)
        return std::nullopt;
    // No second check is needed, since accept has already validated these same 259 characters.
    return browser.Path().left(259);
}
