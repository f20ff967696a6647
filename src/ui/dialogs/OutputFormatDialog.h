#pragma once
// COutputFormatDialog: a tree of device categories with the profiles under each; the ticked
// profiles are the ones the Output Format box lists.
#include <QDialog>

#include "ui/dialogs/DialogRules.h"

class QTreeWidget;
class QTreeWidgetItem;

class COutputFormatDialog : public QDialog {
    Q_OBJECT
public:
    explicit COutputFormatDialog(CAppSettings& settings, QWidget* parent = nullptr);

    // After OK: the current profile's new showprofile value, and the smallest profile index
    // left ticked (-1 when none).
    int keptCurrent = 0;
    int firstShown = -1;

    QTreeWidget* Tree() const { return tree_; }
    const dialogs::COutputFormatTree& Model() const { return model_; }

public slots:
    void accept() override;

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void ShowTicks();

    CAppSettings& settings_;
    dialogs::COutputFormatTree model_;
    QTreeWidget* tree_ = nullptr;
    bool syncing_ = false;
};
