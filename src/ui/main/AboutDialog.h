#pragma once
// The About box: the product's full name, a link to the web site and a link that writes to
// technical support.
#include <QDialog>

class QLabel;

class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
    QString HomeLink() const { return home_; }
    QString SupportLink() const { return support_; }

private:
    QString home_;
    QString support_;
};
