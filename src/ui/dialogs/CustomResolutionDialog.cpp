/*
 * Shows a small fixed-size form with two digit fields and lets OK close it only when both sides
 * pass the size check. The constructor fills the fields with the caller's texts, the OK button
 * made by AddOkCancel leads to accept(), and accept() reads the fields back through WidthText and
 * HeightText.
 */
#include "ui/dialogs/CustomResolutionDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/ProgramValues.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/DialogRules.h"

using namespace dialogs;

CCustomResolutionDialog::CCustomResolutionDialog(const std::string& width,
                                                 const std::string& height, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("customResolutionDialog"));
    const QFont font = DialogFont();
    setFont(font);
    const CDlu du(font);
    setFixedSize(du.X(187), du.Y(74));
    setWindowTitle(TrQ("CustomResolutionDialog", "Dialog Title"));

    auto* prompt = new QLabel(TrQ("CustomResolutionDialog", "Input Resolution"), this);
    prompt->setGeometry(du.Rect(5, 7, 165, 8));

    // Label and edit share one centre line: 26 + 8/2 and 23 + 14/2 both give 30 dialog units.
    auto field = [&](const char* name, const char* key, int labelX, int labelW, int x, int w) {
        auto* label = new QLabel(TrQ("CustomResolutionDialog", key), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(du.Rect(labelX, 26, labelW, 8));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(du.Rect(x, 23, w, 14));
        edit->setMaxLength(4);
        // The pattern also matches an empty text, and four digits reach 9999, so the field keeps
        // out letters and signs but leaves the range to accept().
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        return edit;
    };
    width_ = field("width", "Width", 8, 33, 44, 46);
    height_ = field("height", "Height", 96, 35, 134, 40);
    width_->setText(Q(width));
    height_->setText(Q(height));

    AddOkCancel(*this, du, 71, 132, 53);
}

std::string CCustomResolutionDialog::WidthText() const {
    return S(width_->text());
}
std::string CCustomResolutionDialog::HeightText() const {
    return S(height_->text());
}

// A refusal returns before QDialog::accept(), so the dialog stays open with both texts as typed.
void CCustomResolutionDialog::accept() {
    if (!CustomSizeAccepted(WidthText(), HeightText())) {
        ShowMessage(
            this,
            QStringLiteral("\n   %1\n\n").arg(TrQ("CustomResolutionDialog", "Width Height Range")));
        return;
    }
    QDialog::accept();
}
