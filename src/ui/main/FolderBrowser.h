#pragma once
// The folder chooser with an editable path: what is typed is checked by ValidateFolder
// before it is accepted, and a missing folder can be created on the spot.
#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;
class QTreeView;
class QFileSystemModel;

// 0 when the path may be used; 1 invalid; 2 cannot be created; -1 the user declined to
// create it. Shows the fixed English messages (captioned windowTitle).
int ValidateFolder(QWidget* parent, const QString& path);

// The chosen folder, without a trailing "/" unless the user typed one; nothing on Cancel.
std::optional<QString> BrowseForFolder(QWidget* owner, const QString& caption,
                                       const QString& prompt, const QString& initial);

class CFolderBrowser : public QDialog {
    Q_OBJECT
public:
    CFolderBrowser(QWidget* parent, const QString& caption, const QString& prompt,
                   const QString& initial);
    QString Path() const;
    void accept() override;

private:
    QLineEdit* edit_;
    QTreeView* tree_;
    QFileSystemModel* model_;
    QPushButton* ok_;
};
