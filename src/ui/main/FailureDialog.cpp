/*
 * Shows why a conversion failed: the source path, the reason and the last output lines, stacked in
 * a resizable layout. The constructor keeps the three texts as they were passed in, and CopyText()
 * joins those rather than reading the widgets. Copy leaves the dialog open; Close rejects it.
 */
#include "ui/main/FailureDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ProgramValues.h"

namespace {
QString TrR(const char* key) {
    return QString::fromStdString(Tr("BatchReport", key));
}
}  // namespace

CFailureDialog::CFailureDialog(QWidget* parent, const QString& source, const QString& reason,
                               const QString& details)
    : QDialog(parent), source_(source), reason_(reason), details_(details) {
    setObjectName(QStringLiteral("failureDialog"));
    setWindowTitle(TrR("Why failed"));
    auto* layout = new QVBoxLayout(this);

    // A path is one long word: it may break after each "/" (a zero-width space there).
    QString breakable = source;
    // Only the displayed string is changed: "/a/b" gets an invisible break point after both
    // slashes. source_ stays as it was, so the copied path contains no hidden characters and can
    // be used as a real path.
    breakable.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
    auto* file = new QLabel(breakable, this);
    file->setObjectName(QStringLiteral("failureSource"));
    file->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    file->setWordWrap(true);
    layout->addWidget(file);

    auto* reasonCaption = new QLabel(TrR("Reason"), this);
    QFont bold = reasonCaption->font();
    bold.setBold(true);
    reasonCaption->setFont(bold);
    layout->addWidget(reasonCaption);
    auto* why = new QLabel(reason, this);
    why->setObjectName(QStringLiteral("failureReason"));
    why->setWordWrap(true);
    why->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(why);

    auto* linesCaption = new QLabel(TrR("Last lines"), this);
    linesCaption->setFont(bold);
    layout->addWidget(linesCaption);
    auto* lines = new QPlainTextEdit(details, this);
    lines->setObjectName(QStringLiteral("failureDetails"));
    lines->setReadOnly(true);
    // Long lines (paths, a tool's options) wrap at the box's width, within a word if they must.
    lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    lines->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lines->setMinimumSize(520, 160);
    // The stretch factor of 1 gives this box the extra height when the dialog is enlarged.
    layout->addWidget(lines, 1);

    auto* buttons = new QDialogButtonBox(this);
    // ActionRole does not emit accepted or rejected, so the button needs its own connection. Close
    // has RejectRole and is handled through the box's rejected signal.
    QPushButton* copy = buttons->addButton(TrR("Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("failureCopy"));
    QPushButton* close = buttons->addButton(TrR("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("failureClose"));
    close->setDefault(true);
    connect(copy, &QPushButton::clicked, this, &CFailureDialog::OnCopy);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString CFailureDialog::CopyText() const {
    // Source and reason stand on consecutive lines, and the details follow after a blank line.
    // Without details the text ends at the reason, with no trailing line breaks.
    QString text = source_ + QLatin1Char('\n') + reason_;
    if (!details_.isEmpty())
        text += QStringLiteral("\n\n") + details_;
    return text;
}

void CFailureDialog::OnCopy() {
    QApplication::clipboard()->setText(CopyText());
}
