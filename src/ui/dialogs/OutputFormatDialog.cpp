/*
 * Shows the output formats as a two-level tree of check boxes, with model_ holding the ticks and
 * the tree merely displaying them. The constructor builds the model from the settings and makes
 * the rows in the model's order, each row storing its position there. A click reaches
 * OnItemChanged, which hands the tick to the model, and ShowTicks then redraws all rows from it.
 * The settings are handed to the model for changing only in accept(), which keeps the dialog open
 * when the model refuses.
 */
#include "ui/dialogs/OutputFormatDialog.h"

#include <QPushButton>
#include <QTreeWidget>

#include "app/AppSettings.h"
#include "app/ProgramValues.h"
#include "ui/dialogs/DialogKit.h"

using namespace dialogs;

namespace {
constexpr int kCategoryRole = Qt::UserRole;     // category position
constexpr int kNodeRole = Qt::UserRole + 1;     // node position in it; -1 for a category
constexpr int kProfileRole = Qt::UserRole + 2;  // profile table index of a node
}  // namespace

COutputFormatDialog::COutputFormatDialog(CAppSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("outputFormatDialog"));
    const QFont font = DialogFont();
    setFont(font);
    const CDlu du(font);
    setFixedSize(du.X(271), du.Y(281));
    setWindowTitle(TrQ("OutputFormatDialog", "Dialog Title"));

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("formatTree"));
    tree_->setGeometry(du.Rect(5, 4, 262, 253));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setRootIsDecorated(true);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // ShowTicks matches rows to the model by position alone, so rows must not be moved.
    tree_->setDragDropMode(QAbstractItemView::NoDragDrop);

    AddOkCancel(*this, du, 158, 217, 263);

    // Has to come before the rows are made, since their texts and positions are read from the
    // model.
    model_.Build(settings_, Tr("MainDialog", "Same as original"));
    const auto& categories = model_.Categories();
    for (int c = 0; c < static_cast<int>(categories.size()); ++c) {
        auto* root = new QTreeWidgetItem(
            tree_, QStringList(TrOrKey("OutputFormatDialog", categories[c].caption)));
        root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
        root->setData(0, kCategoryRole, c);
        root->setData(0, kNodeRole, -1);
        for (int n = 0; n < static_cast<int>(categories[c].nodes.size()); ++n) {
            const COutputFormatTree::Node& node = categories[c].nodes[n];
            auto* child = new QTreeWidgetItem(root, QStringList(TrOrKey("Profiles", node.text)));
            child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
            child->setData(0, kCategoryRole, c);
            child->setData(0, kNodeRole, n);
            child->setData(0, kProfileRole, node.profile);
        }
    }
    // Rows are filled and ticked before the signal is connected, so building the tree is not taken
    // for clicks by the user.
    ShowTicks();
    connect(tree_, &QTreeWidget::itemChanged, this, &COutputFormatDialog::OnItemChanged);
    tree_->setFocus();
    if (tree_->topLevelItemCount() > 0)
        tree_->topLevelItem(0)->setExpanded(true);
}

void COutputFormatDialog::ShowTicks() {
    // setCheckState emits itemChanged like a click does. Without this flag each redraw would call
    // OnItemChanged, which redraws again.
    syncing_ = true;
    const auto& categories = model_.Categories();
    auto state = [](bool ticked) { return ticked ? Qt::Checked : Qt::Unchecked; };
    for (int c = 0; c < tree_->topLevelItemCount() && c < static_cast<int>(categories.size());
         ++c) {
        QTreeWidgetItem* root = tree_->topLevelItem(c);
        root->setCheckState(0, state(categories[c].ticked));
        for (int n = 0; n < root->childCount(); ++n)
            root->child(n)->setCheckState(0, state(categories[c].nodes[n].ticked));
    }
    syncing_ = false;
}

void COutputFormatDialog::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (syncing_ || column != 0)
        return;
    const int c = item->data(0, kCategoryRole).toInt();
    const int n = item->data(0, kNodeRole).toInt();
    const bool ticked = item->checkState(0) == Qt::Checked;
    // The second profile of the first category carries c = 0 and n = 1 and so sets one profile;
    // its category row carries n = -1 and sets the category.
    if (n < 0)
        model_.SetCategoryTick(c, ticked);
    else
        model_.SetProfileTick(c, n, ticked);
    // Rereads each row, so ticks the model changed elsewhere in answer to this one show too.
    ShowTicks();
}

void COutputFormatDialog::accept() {
    COutputFormatTree::Result result;
    // When the model refuses, the base accept() is not reached: the dialog stays open and the two
    // result members keep their values.
    if (!model_.Apply(settings_, result)) {
        ShowMessage(this, QStringLiteral("\n   You must select one output format at least.\n\n"));
        return;
    }
    // Copied before the base call ends exec(), because the opener reads them right after it.
    keptCurrent = result.keptCurrent;
    firstShown = result.firstShown;
    QDialog::accept();
}
