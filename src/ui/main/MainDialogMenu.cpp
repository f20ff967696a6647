// The source list's context menu and keys, and what the window keeps of failed rows (their
// reason, the "why" dialog, converting them again).
#include "ui/main/MainDialog.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>

#include "ui/main/FailureDialog.h"
#include "ui/main/MainDialogParts.h"

using namespace main_dialog;

// ---------------------------------------------------------------------------------------------
// Context menu and keys

std::unique_ptr<QMenu> CMainDialog::BuildContextMenu() {
    // The menu has the window as its parent but belongs to the returned pointer. Deleting it first
    // is fine, as Qt then takes it off the parent's list of children.
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("listMenu"));
    // The enabled states are a snapshot of the selection at this moment, so the menu is built anew
    // each time it is opened.
    const CContextMenuState state = ContextMenuState(SelectedRows(), RowCount());
    auto add = [&](const char* key, int iconId, bool enabled, void (CMainDialog::*slot)()) {
        QAction* a = menu->addAction(icons_.Icon(iconId), TrQ(key));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("Add Files...", 502, true, &CMainDialog::OnAddFiles);
    add("Add Folder...", 0, true, &CMainDialog::OnAddFolder);
    add("Remove", 509, state.remove, &CMainDialog::OnRemove);
    add("Remove All", 504, state.removeAll, &CMainDialog::OnRemoveAll);
    menu->addSeparator();
    add("Move Up", 521, state.moveUp, &CMainDialog::OnMoveUp);
    add("Move Down", 519, state.moveDown, &CMainDialog::OnMoveDown);
    menu->addSeparator();
    add("Split Video...", 529, state.split, &CMainDialog::OnSplitVideo);
    add("Subtitle...", 531, state.subtitle, &CMainDialog::OnSubtitle);
    add("Properties...", 0, state.properties, &CMainDialog::OnProperties);
    {
        // Does not go through add, because its text comes from the "Menu" section instead of the
        // window's own and it has an object name but no icon.
        QAction* a = menu->addAction(Q(Tr("Preview", "Menu")));
        a->setObjectName(QStringLiteral("preview"));
        a->setEnabled(state.properties && !busy_);
        connect(a, &QAction::triggered, this, &CMainDialog::OnPreview);
    }
    menu->addSeparator();
    add("Check All", 0, state.checkAll, &CMainDialog::OnCheckAll);
    add("Uncheck All", 0, state.uncheckAll, &CMainDialog::OnUncheckAll);
    menu->addSeparator();
    const std::vector<int> selected = SelectedRows();
    const bool anyFailed = AnyRowFailed();
    // Like add, but with texts from the batch report's section and without icons.
    auto addReport = [&](const char* key, bool enabled, void (CMainDialog::*slot)()) {
        QAction* a = menu->addAction(TrR(key));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, slot);
    };
    // The size is tested first because front() on an empty selection is undefined.
    addReport("Why failed", selected.size() == 1 && RowFailed(selected.front()),
              &CMainDialog::OnWhyFailed);
    addReport("Convert failed again", anyFailed && !busy_, &CMainDialog::OnConvertFailedAgain);
    return menu;
}

bool CMainDialog::RowFailed(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    // The stored value is the result plus one, so a row without a result reads as 0 and cannot be
    // mistaken for a failed one, even if Failed itself were 0.
    return item && item->data(4, kResultRole).toInt() == static_cast<int>(RowResult::Failed) + 1;
}

QString CMainDialog::RowReason(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item ? item->data(4, kReasonRole).toString() : QString();
}

std::unique_ptr<CFailureDialog> CMainDialog::MakeFailureDialog(int row) {
    if (!RowFailed(row))
        return nullptr;
    // Not null here: RowFailed is true only for a row that exists.
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return std::make_unique<CFailureDialog>(this, item->text(0), RowReason(row),
                                            item->data(4, kDetailsRole).toString());
}

void CMainDialog::OnWhyFailed() {
    const std::vector<int> selected = SelectedRows();
    if (selected.size() != 1)
        return;
    if (std::unique_ptr<CFailureDialog> dialog = MakeFailureDialog(selected.front()))
        dialog->exec();
}

bool CMainDialog::AnyRowFailed() const {
    for (int r = 0; r < RowCount(); ++r)
        if (RowFailed(r))
            return true;
    return false;
}

bool CMainDialog::TickFailedRows() {
    // Without this test, a list with no failures would have every row unticked by the loop below.
    if (!AnyRowFailed())
        return false;
    // Rows that did not fail lose their tick. If only row 1 of three failed, row 1 ends up ticked
    // and rows 0 and 2 unticked, whatever was ticked before.
    for (int r = 0; r < RowCount(); ++r)
        SetRowChecked(r, RowFailed(r));
    return true;
}

void CMainDialog::OnConvertFailedAgain() {
    if (busy_)
        return RefuseWhileBusy();
    if (TickFailedRows())
        OnConvert();
}

void CMainDialog::OnListContextMenu(const QPoint& globalPos) {
    if (busy_)
        return;
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    // exec returns once the menu is closed, so the menu lives for as long as it is shown.
    menu->exec(globalPos);
}

void CMainDialog::OnListKey(QKeyEvent* e, bool& handled) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // Assumed handled from the start; only the last branch takes it back. OnListCommandKey comes
    // first, so a key it accepts never reaches the tests below.
    handled = true;
    if (OnListCommandKey(e))
        return;
    // The commands called here check for a running batch themselves, so the keys need no check of
    // their own. Ctrl+Delete matches no branch and is reported as not handled.
    if (e->key() == Qt::Key_Delete && !ctrl) {
        OnRemove();
    } else if (ctrl && e->key() == Qt::Key_Up) {
        OnMoveUp();
    } else if (ctrl && e->key() == Qt::Key_Down) {
        OnMoveDown();
    } else if (ctrl && e->key() == Qt::Key_A) {
        for (int r = 0; r < RowCount(); ++r)
            list_->topLevelItem(r)->setSelected(true);
    } else if (ctrl && e->key() == Qt::Key_S) {
        OnSplitVideo();
    } else if (ctrl && e->key() == Qt::Key_T) {
        OnSubtitle();
    } else {
        handled = false;
    }
}
