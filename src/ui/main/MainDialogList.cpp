// The main window's source list: the rows and their columns as the engine fills them, ticks,
// selection, removing, moving and the dialogs of one row; the rows' pictures.
#include "ui/main/MainDialog.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>
#include <QTreeWidget>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "ui/dialogs/Openers.h"
#include "ui/main/MainDialogParts.h"
#include "ui/main/Preview.h"
#include "ui/main/SourceListFile.h"
#include "ui/main/Thumbnails.h"
#include "ui/main/UiHooks.h"

using namespace main_dialog;

// ---------------------------------------------------------------------------------------------
// Rows

int CMainDialog::RowCount() const {
    return list_->topLevelItemCount();
}

// The path in c0 is also the tooltip of column 0. ShowThumbnail compares that tooltip with the
// path of a finished picture to find its rows, so the two must stay the same text.
void CMainDialog::AppendRow(const std::string& c0, const std::string& c1, const std::string& c2,
                            const std::string& c3, const std::string& c4) {
    auto* item = new QTreeWidgetItem({Q(c0), Q(c1), Q(c2), Q(c3), Q(c4)});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
    // Stored to match the box set just above. OnItemChanged compares with this role, so a later
    // change of column 0 that leaves the tick alone, such as a new icon, counts as no change.
    item->setData(0, kLastCheckRole, static_cast<int>(Qt::Checked));
    item->setToolTip(0, Q(c0));
    for (int c = 1; c < 5; ++c)
        item->setTextAlignment(c, Qt::AlignCenter);
    // If SourceFileStamp leaves the two values alone, the row keeps -1 for both.
    int64_t size = -1, modified = -1;
    SourceFileStamp(c0, size, modified);
    item->setData(0, kSizeRole, static_cast<qlonglong>(size));
    item->setData(0, kModifiedRole, static_cast<qlonglong>(modified));
    list_->addTopLevelItem(item);
    ListChanged();
    if (Settings().ShowThumbnails != 0) {
        // Asked for once the row's item is in the list (the engine adds it after the row).
        const std::string path = c0;
        // The path is captured by value because c0 is a reference that may be gone when the timer
        // fires. With this as the context object, the call is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, this, [this, path] { RequestThumbnail(path); });
    }
    // A new row is ticked: the totals change.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kTotalsRefreshEvent)));
}

void CMainDialog::OnPreview() {
    if (busy_)
        return RefuseWhileBusy();
    int row = -1;
    if (!RequireOneSelected(row, false))
        return;
    // Row r of the list and item r of the engine describe the same source, so one index serves
    // both. Every method that adds, removes or moves a row has to keep the two in step.
    const CSourceItem* item = engine_->Items().ItemAt(row);
    if (!item)
        return;
    CPreviewDialog dialog(*item, VencPath(), this);
    dialog.exec();
}

// Searches by path rather than by row number, since rows can move or go before the timer fires.
// The first match is enough for duplicates, because ShowThumbnail puts the picture on every row
// with that path. If the path is gone, nothing is requested.
void CMainDialog::RequestThumbnail(const std::string& path) {
    for (int r = 0; r < engine_->Items().ItemCount(); ++r) {
        const CSourceItem* item = engine_->Items().ItemAt(r);
        if (item && item->path == path)
            return thumbnails_->Request(path, item->duration);
    }
}

void CMainDialog::ShowThumbnail(const QString& path, const QImage& image) {
    // Checked again here because a picture asked for earlier can arrive after the setting was
    // turned off.
    if (Settings().ShowThumbnails == 0)
        return;
    // Centred in a box of the same size for every row, so that the names line up.
    QPixmap boxed(CThumbnails::kWidth * 2, CThumbnails::kHeight * 2);
    // A new QPixmap has undefined contents, so the margins around a narrower picture must be
    // cleared first.
    boxed.fill(Qt::transparent);
    {
        const QImage fitted =
            image.scaled(boxed.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The inner block ends the painter before the pixmap is handed to QIcon.
        QPainter painter(&boxed);
        // Half of the spare space goes on each side: in a box 128 wide, a picture fitted to 72
        // starts at (128 - 72) / 2 = 28.
        painter.drawImage((boxed.width() - fitted.width()) / 2,
                          (boxed.height() - fitted.height()) / 2, fitted);
    }
    const QIcon icon(boxed);
    for (int r = 0; r < list_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = list_->topLevelItem(r);
        if (item->toolTip(0) == path)
            item->setIcon(0, icon);
    }
}

bool CMainDialog::RowChecked(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void CMainDialog::SetRowChecked(int row, bool checked) {
    if (QTreeWidgetItem* item = list_->topLevelItem(row))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CMainDialog::SetRowText(int row, int column, const std::string& text) {
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
        // A batch's percentages are no status and change nothing the list keeps.
        const bool kept = column != 4 || item->data(4, kResultRole).isValid() ||
                          !item->data(4, kStatusKeyRole).toString().isEmpty();
        item->setText(column, Q(text));
        // The tooltip follows the name because thumbnails are matched against it.
        if (column == 0)
            item->setToolTip(0, Q(text));
        // The key is found by comparing the text with each status in the current language. A
        // percentage such as "45%" matches none, so an empty key replaces the old one. When it
        // overwrites a finished status, the list still counts as changed, because kept was worked
        // out before the roles were cleared; the next percentage then changes nothing.
        if (column == 4) {
            QVariant key;
            for (const char* k : kStatusKeys)
                if (text == Tr(kMain, k))
                    key = QString::fromLatin1(k);
            item->setData(4, kStatusKeyRole, key);
            // A new status (the "--" of a new batch) forgets the last run's result until the
            // engine reports the row again.
            item->setData(4, kResultRole, QVariant());
            // Column 0 is left out because its tooltip holds the path.
            for (int c = 1; c < 5; ++c)
                item->setToolTip(c, QString());
        }
        // The second test catches a row going from a percentage to a status: kept is false then,
        // but the new key is not empty.
        if (kept || !item->data(4, kStatusKeyRole).toString().isEmpty())
            ListChanged();
    }
}

std::string CMainDialog::RowText(int row, int column) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item ? S(item->text(column)) : std::string();
}

void CMainDialog::SetHotRow(int row) {
    // With hotRow_ at -1 topLevelItem returns null, so nothing is cleared; passing -1 as the new
    // row just removes the highlight.
    if (QTreeWidgetItem* old = list_->topLevelItem(hotRow_))
        for (int c = 0; c < 5; ++c)
            old->setBackground(c, QBrush());
    hotRow_ = row;
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
        for (int c = 0; c < 5; ++c)
            item->setBackground(c, QColor(220, 235, 252));
        list_->scrollToItem(item);
    }
}

void CMainDialog::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (column != 0)
        return;
    const int state = static_cast<int>(item->checkState(0));
    if (item->data(0, kLastCheckRole).toInt() == state)
        return;
    // Writing this role is itself a change of column 0. A signal raised by it finds the new state
    // already stored and returns above, so the refresh is posted once.
    item->setData(0, kLastCheckRole, state);
    ListChanged();
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kTotalsRefreshEvent)));
}

std::vector<int> CMainDialog::SelectedRows() const {
    std::vector<int> rows;
    // Walking the list by index gives the rows in ascending order, which OnRemove depends on.
    for (int r = 0; r < list_->topLevelItemCount(); ++r)
        if (list_->topLevelItem(r)->isSelected())
            rows.push_back(r);
    return rows;
}

void CMainDialog::SelectRows(const std::vector<int>& rows) {
    list_->clearSelection();
    for (int r : rows)
        if (QTreeWidgetItem* item = list_->topLevelItem(r))
            item->setSelected(true);
}

// ---------------------------------------------------------------------------------------------
// Removing, moving, ticking

void CMainDialog::OnRemove() {
    if (busy_)
        return RefuseWhileBusy();
    const std::vector<int> selected = SelectedRows();
    if (selected.empty())
        return;
    const int oldCount = RowCount();
    // Goes from the last row to the first so that the remaining indices stay valid. With rows 1
    // and 3 selected, removing 1 first would turn row 3 into row 2.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (*it == hotRow_)
            hotRow_ = -1;
        // takeTopLevelItem hands the item over to the caller, so it must be deleted here. The
        // engine's item at the same index goes right after it.
        delete list_->takeTopLevelItem(*it);
        engine_->Items().RemoveItemAt(*it);
    }
    const int r = SelectionAfterRemove(selected, oldCount);
    list_->clearSelection();
    if (QTreeWidgetItem* item = list_->topLevelItem(r)) {
        item->setSelected(true);
        // NoUpdate moves the keyboard position without touching the selection made on the line
        // before.
        list_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    UpdateTotals();
}

void CMainDialog::OnRemoveAll() {
    if (busy_)
        return RefuseWhileBusy();
    if (RowCount() == 0)
        return;
    if (ShowBox(this, {TrQ("Remove all source"), Q(ProgramValues().windowTitle),
                       BoxButtons::OkCancel, BoxIcon::Information}) != BoxAnswer::Ok)
        return;
    list_->setFocus();
    list_->clear();
    hotRow_ = -1;
    engine_->Items().RemoveAllItems();
    engine_->ClearToolLogs();  // the rows' "why" went with them
    UpdateTotals();
}

// Both indices must be valid, as the item at from is used unchecked; to is the row's index after
// the move. The engine's list is changed by inserting a copy and removing the original, the
// widget's by taking the item out and putting it back.
void CMainDialog::MoveRow(int from, int to) {
    CSourceItemList& items = engine_->Items();
    const CSourceItem copy = *items.ItemAt(from);
    if (to < from) {
        items.InsertItemBefore(to, copy);
        // The copy went in above the original and pushed it down by one. Moving 3 to 1 inserts
        // before 1, and the original is then at 4.
        items.RemoveItemAt(from + 1);
    } else {
        // The copy goes behind the row now at to, and removing the original pulls it up by one.
        // Moving 1 to 3 among five items inserts before 4 and ends at 3; among four there is no
        // item 4, so the copy is appended.
        if (to + 1 >= items.ItemCount())
            items.AddItem(copy);
        else
            items.InsertItemBefore(to + 1, copy);
        items.RemoveItemAt(from);
    }
    QTreeWidgetItem* row = list_->takeTopLevelItem(from);
    // The item is already out of the list, so to is its final index in either direction.
    list_->insertTopLevelItem(to, row);
    // Taking the item out dropped its selection, so it is selected again.
    row->setSelected(true);
    list_->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
    if (hotRow_ == from)
        hotRow_ = to;
    ListChanged();
}

void CMainDialog::OnMoveUp() {
    if (busy_)
        return RefuseWhileBusy();
    MoveRows(MoveUpSteps(SelectedRows()));
}

void CMainDialog::OnMoveDown() {
    if (busy_)
        return RefuseWhileBusy();
    MoveRows(MoveDownSteps(SelectedRows(), RowCount()));
}

void CMainDialog::MoveRows(const std::vector<std::pair<int, int>>& steps) {
    // The order matters: each step's indices apply to the list as the earlier steps left it.
    for (const auto& [from, to] : steps)
        MoveRow(from, to);
    if (!steps.empty())
        list_->setFocus();
}

void CMainDialog::OnCheckAll() {
    if (busy_)
        return RefuseWhileBusy();
    SetAllRowsChecked(true);
}

void CMainDialog::OnUncheckAll() {
    if (busy_)
        return RefuseWhileBusy();
    SetAllRowsChecked(false);
}

void CMainDialog::SetAllRowsChecked(bool checked) {
    for (int r = 0; r < RowCount(); ++r)
        SetRowChecked(r, checked);
}

int CMainDialog::TickedRowCount() const {
    int ticked = 0;
    for (int r = 0; r < RowCount(); ++r)
        ticked += RowChecked(r) ? 1 : 0;
    return ticked;
}

// ---------------------------------------------------------------------------------------------
// The per-item dialogs

bool CMainDialog::RequireOneSelected(int& row, bool silent) {
    const std::vector<int> selected = SelectedRows();
    // row is written only on success, so callers may use it only after true. With silent set, a
    // wrong selection is refused without a message.
    if (selected.size() == 1) {
        row = selected.front();
        return true;
    }
    if (!silent)
        ShowMessage(Tr(kMain, selected.empty() ? "Select a video" : "Select only one"));
    return false;
}

void CMainDialog::OnSplitVideo() {
    if (busy_)
        return RefuseWhileBusy();
    int row = -1;
    if (!RequireOneSelected(row, false))
        return;
    CSourceItem* item = engine_->Items().ItemAt(row);
    if (item && OpenSplitDialog(this, *item)) {
        // The dialog edits the engine's item directly, so the two time columns are filled again
        // from it, and only when the dialog reports true.
        SetRowText(row, 2, TrimTimeText(item->trimStart));
        SetRowText(row, 3, TrimTimeText(item->trimEnd));
    }
    UpdateTotals();
}

void CMainDialog::OnSubtitle() {
    if (busy_)
        return RefuseWhileBusy();
    int row = -1;
    if (!RequireOneSelected(row, false))
        return;
    if (CSourceItem* item = engine_->Items().ItemAt(row))
        OpenSubtitleDialog(this, *item);
    ListChanged();
}

void CMainDialog::OnProperties() {
    if (busy_)
        return;
    int row = -1;
    // Unlike the split and subtitle commands, this one says nothing when the window is busy or the
    // selection is not a single row.
    if (!RequireOneSelected(row, true))
        return;
    if (CSourceItem* item = engine_->Items().ItemAt(row))
        OpenPropertiesDialog(this, *item, item->tracks[0].kind != 0);
    ListChanged();
}
