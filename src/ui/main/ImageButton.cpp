/*
 * Swaps a tool button's icon as the mouse enters and leaves when a hover icon was given, with
 * under_ remembering where the mouse is.
 */
#include "ui/main/ImageButton.h"

CImageButton::CImageButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
}

void CImageButton::SetIcons(const QIcon& normal, const QIcon& hover, int size) {
    normal_ = normal;
    hover_ = hover;
    setIconSize(QSize(size, size));
    // The icons may be replaced while the mouse is over the button, so the choice follows under_.
    setIcon(under_ && !hover_.isNull() ? hover_ : normal_);
    // The hover look draws no border at all.
    if (!hover_.isNull())
        setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    else
        setStyleSheet(QString());
}

void CImageButton::enterEvent(QEnterEvent* event) {
    under_ = true;
    if (!hover_.isNull())
        setIcon(hover_);
    QToolButton::enterEvent(event);
}

void CImageButton::leaveEvent(QEvent* event) {
    under_ = false;
    if (!hover_.isNull())
        setIcon(normal_);
    QToolButton::leaveEvent(event);
}
