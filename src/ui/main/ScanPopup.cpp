/*
 * Builds a white panel once, hidden, and afterwards only moves, shows and retexts it as a child of
 * the main window.
 */
#include "ui/main/ScanPopup.h"

#include <QLabel>

#include "ui/controls/DialogUnits.h"

CScanPopup::CScanPopup(QWidget* mainWindow, const CDialogUnits& du) : QFrame(mainWindow) {
    setObjectName(QStringLiteral("scanPopup"));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, Qt::white);
        // The main window is disabled while the panel shows: keep the text readable.
        pal.setColor(group, QPalette::WindowText, Qt::black);
    }
    setPalette(pal);
    // In dialog units, the label leaves a margin of 4 all round: 4 + 183 + 4 = 191 and 4 + 35 + 4
    // = 43.
    resize(du.X(191), du.Y(43));
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("scanText"));
    text_->setGeometry(du.Rect(4, 4, 183, 35));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setPalette(pal);
    hide();
}

void CScanPopup::Show() {
    QWidget* parent = parentWidget();
    // Computed at each showing, in the parent's coordinates, so a resized main window still gets
    // it centred.
    move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
    raise();
    show();
}

void CScanPopup::SetScanningText(const std::string& text) {
    text_->setText(QString::fromStdString(text));
    // Paints at once, so the new text appears even while the caller keeps the event loop from
    // running.
    repaint();
}

QString CScanPopup::Text() const {
    return text_->text();
}
