#pragma once
// "Why did this fail?": a failed row's reason in plain words and the converter's last lines,
// both selectable, with a button that copies them for a bug report.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class CFailureDialog : public QDialog {
    Q_OBJECT
public:
    CFailureDialog(QWidget* parent, const QString& source, const QString& reason,
                   const QString& details);
    // What Copy puts on the clipboard: the source, the reason and the last lines.
    QString CopyText() const;

public slots:
    void OnCopy();

private:
    QString source_;
    QString reason_;
    QString details_;
};
