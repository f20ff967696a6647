// The main window's size and place, and the files it is given at start or by a later start.
//
// The dialog's controls have fixed places at the default size. A larger window keeps them
// there and hands the extra room out from those places: the source list grows both ways, the
// small buttons beside it move with the right edge, the rows below it move down with the
// bottom edge, where the output folder, format box, progress bar and disc meter stretch and
// the buttons at their right end (Change..., Open, Advanced..., Stop) and the elapsed time
// move right. The toolbar stays. The window is never smaller than its default size.
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <set>

#include "app/AppSettings.h"
#include "app/Brand.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "ui/controls/SizeRange.h"
#include "ui/main/MainDialog.h"
#include "ui/main/ScanPopup.h"

QSize CMainDialog::DefaultSize() const {
    return QSize(du_.X(435), du_.Y(268));
}

void CMainDialog::InitWindowLayout() {
    setMinimumSize(DefaultSize());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    base_.clear();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && w != scan_)
            base_.emplace_back(w, w->geometry());
    laidOutListWidth_ = list_->width();
    RestoreWindowLayout();
}

// FitCaptions has just placed the captioned controls for the default size: they are the new
// starting places; then the current size is applied again.
void CMainDialog::RefreshBaseLayout() {
    if (base_.empty())
        return;
    for (auto& [widget, rect] : base_)
        for (const auto& [fitted, unused] : template_)
            if (fitted == widget)
                rect = widget->geometry();
    laidOutListWidth_ = list_->width();  // FitListColumns has just fitted the columns to it
    ApplyWindowLayout();
}

void CMainDialog::ApplyWindowLayout() {
    if (base_.empty())
        return;
    const QSize def = DefaultSize();
    const int dw = std::max(0, width() - def.width());
    const int dh = std::max(0, height() - def.height());
    QRect listBase;
    for (const auto& [w, r] : base_)
        if (w == list_)
            listBase = r;
    const std::set<QWidget*> moveRight = {change_, open_, advanced_, stop_, elapsed_};
    const std::set<QWidget*> stretch = {folder_, format_, progress_, meterFrame_, meter_};
    for (const auto& [w, r] : base_) {
        QRect g = r;
        if (w == list_) {
            g.setSize(r.size() + QSize(dw, dh));
        } else if (r.top() > listBase.bottom()) {
            g.translate(0, dh);
            if (moveRight.count(w))
                g.translate(dw, 0);
            else if (stretch.count(w))
                g.setWidth(r.width() + dw);
        } else if (r.left() > listBase.right()) {
            g.translate(dw, 0);
        }
        if (w->geometry() != g)
            w->setGeometry(g);
    }
    // The path column takes what the list gained or gave back; the others keep their widths.
    if (laidOutListWidth_ >= 0 && list_->width() != laidOutListWidth_)
        list_->setColumnWidth(0,
                              std::max(list_->header()->minimumSectionSize(),
                                       list_->columnWidth(0) + list_->width() - laidOutListWidth_));
    laidOutListWidth_ = list_->width();
}

void CMainDialog::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    ApplyWindowLayout();
}

void CMainDialog::StoreWindowLayout() {
    CAppSettings& s = Settings();
    s.WindowGeometry = saveGeometry().toBase64().toStdString();
    std::string columns;
    for (int c = 0; c < list_->columnCount(); ++c)
        columns += (c ? "," : "") + std::to_string(list_->columnWidth(c));
    s.ListColumns = columns;
}

void CMainDialog::RestoreWindowLayout() {
    const CAppSettings& s = Settings();
    if (!s.WindowGeometry.empty() &&
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(s.WindowGeometry))))
        ApplyWindowLayout();  // at once: a hidden window gets its resize event only when shown
    // Widths as the user left them; anything that does not read as five widths is ignored.
    std::vector<int> widths;
    for (const QByteArray& part : QByteArray::fromStdString(s.ListColumns).split(',')) {
        bool ok = false;
        const int w = part.trimmed().toInt(&ok);
        if (!ok || w <= 0 || w > 10000)
            return;
        widths.push_back(w);
    }
    if (static_cast<int>(widths.size()) != list_->columnCount())
        return;
    // Columns 1 to 4 were just fitted to their texts in the language in force; a width saved
    // under a shorter language would cut them ("Fehlgeschlagen" after "Fail").
    for (int c = 0; c < list_->columnCount(); ++c)
        list_->setColumnWidth(c, c == 0 ? widths[c] : std::max(widths[c], list_->columnWidth(c)));
    laidOutListWidth_ = list_->width();
}

void CMainDialog::BringToFront() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void CMainDialog::ListenForHandOver(platform::HandOverReceiver& receiver) {
    if (receiver.Fd() < 0)
        return;
    auto* notifier = new QSocketNotifier(receiver.Fd(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, &receiver] {
        // Every datagram waiting first (a long list comes in several), then one adding.
        std::vector<std::string> all, given;
        bool any = false;
        while (receiver.Receive(given)) {
            any = true;
            all.insert(all.end(), given.begin(), given.end());
        }
        if (!any || quitting_)
            return;
        BringToFront();
        OpenPaths(all);
    });
}

void CMainDialog::OpenPaths(const std::vector<std::string>& paths) {
    pendingPaths_.insert(pendingPaths_.end(), paths.begin(), paths.end());
    FlushPendingPaths();
}

void CMainDialog::FlushPendingPaths() {
    if (quitting_)
        pendingPaths_.clear();  // the window is ending; nothing more is probed
    if (pendingPaths_.empty())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (busy_ || adding_ || (modal && modal != this) || !isVisible()) {
        // Not now (a batch, an adding, a dialog): the files wait for the window, not lost.
        if (!flushQueued_) {
            flushQueued_ = true;
            QTimer::singleShot(250, this, [this] {
                flushQueued_ = false;
                FlushPendingPaths();
            });
        }
        return;
    }
    std::vector<std::string> given;
    given.swap(pendingPaths_);
    namespace fs = std::filesystem;
    // In the order given (the command line's, the file manager's, a later start's); a folder
    // gives its entries in its place.
    std::vector<std::string> files;
    for (const std::string& path : given) {
        std::error_code ec;
        if (!fs::is_directory(path, ec)) {
            files.push_back(path);  // a missing or unreadable one gets the probe's message
            continue;
        }
        // As Add Folder: the folder's own entries whose extension the filter lists, in the
        // order the file system gives them; the names stay byte for byte.
        std::string folder = path;
        if (folder.back() != '/')
            folder += '/';
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = folder + it->path().filename().string();
            if (ExtensionAccepted(entry, Brand().filter))
                files.push_back(entry);
        }
    }
    AddFilesInOrder(files);
}
