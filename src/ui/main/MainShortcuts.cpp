// The main window's keys: shortcuts for the commands a mouse user finds on the buttons, shown
// in the buttons' tool tips, and a word in the status line when a key cannot act now.
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>

#include "app/ProgramValues.h"
#include "ui/main/ImageButton.h"
#include "ui/main/MainDialog.h"

namespace {

QString TrMainQ(const char* key) {
    return QString::fromStdString(Tr("MainDialog", key));
}

}  // namespace

std::vector<CMainDialog::KeyOfCommand> CMainDialog::CommandKeys() const {
    return {
        {addFiles_, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {smallAdd_, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {remove_, QKeySequence(Qt::Key_Delete)},
        {smallRemove_, QKeySequence(Qt::Key_Delete)},
        {convert_, QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {stop_, QKeySequence(Qt::Key_Escape)},
        {moveUp_, QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {moveDown_, QKeySequence(Qt::CTRL | Qt::Key_Down)},
        {split_, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {subtitle_, QKeySequence(Qt::CTRL | Qt::Key_T)},
        {help_, QKeySequence(Qt::Key_F1)},
    };
}

void CMainDialog::CreateShortcuts() {
    auto key = [this](const QKeySequence& seq, auto action) {
        auto* s = new QShortcut(seq, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        if (busy_)
            return KeyNote("Key busy");
        OnAddFiles();
    });
    for (const QKeySequence& seq :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        key(seq, [this] {
            if (busy_)
                return KeyNote("Key busy");
            OnConvert();
        });
    // Escape asks the Stop question while a batch runs (the window is never closed by it).
    key(QKeySequence(Qt::Key_Escape), [this] {
        if (!busy_)
            return KeyNote("Key nothing to stop");
        OnStop();
    });
    // Window-wide, so they act wherever the focus is (with no row selected the command says
    // so itself).
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { OnSplitVideo(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_T), [this] { OnSubtitle(); });
}

void CMainDialog::AppendKeysToTips() {
    for (const KeyOfCommand& k : CommandKeys()) {
        QString tip = k.control->toolTip();
        const QString text = k.keys.toString(QKeySequence::NativeText);
        if (tip.isEmpty())
            tip = k.control->property("text").toString().remove('&');
        if (!tip.endsWith(QStringLiteral(" (") + text + ')'))
            k.control->setToolTip(tip + QStringLiteral(" (") + text + ')');
    }
}

void CMainDialog::KeyNote(const char* key) {
    status_->setText(TrMainQ(key));
    status_->setToolTip(status_->text());
    // The totals come back after a while, unless something else was shown meanwhile.
    const QString shown = status_->text();
    QTimer::singleShot(4000, this, [this, shown] {
        if (status_->text() == shown)
            UpdateTotals();
    });
}

bool CMainDialog::OnListCommandKey(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        if (busy_) {
            KeyNote("Key busy");
        } else if (SelectedRows().size() != 1) {
            KeyNote("Key select a row");
        } else {
            OnProperties();
        }
        return true;
    }
    if ((e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier) ||
        (e->key() == Qt::Key_Menu && mods == Qt::NoModifier)) {
        QTreeWidgetItem* item = list_->currentItem();
        const QRect r = item ? list_->visualItemRect(item) : QRect();
        const QPoint at = r.isValid() ? r.center() : QPoint(list_->viewport()->width() / 4, 4);
        OnListContextMenu(list_->viewport()->mapToGlobal(at));
        return true;
    }
    return false;
}
