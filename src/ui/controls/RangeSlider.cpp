#include "ui/controls/RangeSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOptionFocusRect>

#include "ui/controls/AccessibleValues.h"

using controls::IntRect;
using controls::RangeSliderModel;

namespace {

QRect ToQRect(const IntRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// A GDI Rectangle: a one-pixel frame on the rectangle's edge, filled inside.
void FramedFill(QPainter& p, const IntRect& r, const QColor& fill) {
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    p.fillRect(ToQRect(r), Qt::black);
    if (r.Width() > 2 && r.Height() > 2)
        p.fillRect(QRect(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2), fill);
}

void RaisedEdge(QPainter& p, const IntRect& r, const QPalette& pal) {
    if (r.Width() < 2 || r.Height() < 2)
        return;
    const int right = r.right - 1, bottom = r.bottom - 1;
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.left, r.top, right - 1, r.top);
    p.drawLine(r.left, r.top, r.left, bottom - 1);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.left, bottom, right, bottom);
    p.drawLine(right, r.top, right, bottom);
}

void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPath(path);
}

}  // namespace

CRangeSlider::CRangeSlider(QWidget* parent) : QWidget(parent) {
    // A tab stop that takes the focus on a press by itself (mousePressEvent) rather than
    // letting the application give it before the press arrives: only then can the press see
    // whether taking the focus ended in a refusal elsewhere.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    a11y::InstallValueInterfaces();
    model_.SetNotifier([this](int code) {
        a11y::NotifyValue(this, model_.Left());
        emit rangeChanged(code);
    });
    model_.Layout(width(), height());
}

void CRangeSlider::SetMinMax(double a, double b) {
    model_.SetMinMax(a, b);
    model_.Layout(width(), height());
    update();
}

void CRangeSlider::SetRange(double left, double right) {
    model_.SetRange(left, right);
    model_.Layout(width(), height());
    update();
    a11y::NotifyValue(this, model_.Left());
}

void CRangeSlider::GetRange(double& left, double& right) const {
    left = model_.Left();
    right = model_.Right();
}

void CRangeSlider::resizeEvent(QResizeEvent* event) {
    model_.Layout(width(), height());
    QWidget::resizeEvent(event);
}

void CRangeSlider::paintEvent(QPaintEvent*) {
    const RangeSliderModel::Geometry& g = model_.Layout(width(), height());
    const int W = g.width, H = g.height, w = g.w;
    const QPalette& pal = palette();

    // Drawn off-screen and copied in one step, so a drag never shows a half-drawn control.
    QPixmap buffer(size() * devicePixelRatioF());
    buffer.setDevicePixelRatio(devicePixelRatioF());
    buffer.fill(pal.color(QPalette::Window));
    {
        QPainter p(&buffer);
        FramedFill(p, {0, 0, W, H}, QColor(128, 128, 128));

        const auto dragged = model_.DragPart();
        auto thumb = [&](const IntRect& r, bool flat) {
            FramedFill(p, r, pal.color(QPalette::Button));
            if (!flat)
                RaisedEdge(p, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, pal);
        };
        thumb(g.leftThumb, dragged == RangeSliderModel::Part::LeftThumb);
        thumb(g.rightThumb, dragged == RangeSliderModel::Part::RightThumb);
        p.setRenderHint(QPainter::Antialiasing, false);
        Triangle(p, QPointF(g.xL + w / 3, H / 3), QPointF(g.xL + w / 3, 2 * H / 3),
                 QPointF(g.xL + 2 * w / 3, H / 2));
        const int rl = g.xR + w;
        Triangle(p, QPointF(rl + 2 * w / 3, H / 3), QPointF(rl + 2 * w / 3, 2 * H / 3),
                 QPointF(rl + w / 3, H / 2));

        if (g.span.Width() > 0 && g.span.Height() > 0)
            p.fillRect(ToQRect(g.span), Qt::white);

        if (hasFocus()) {
            const IntRect& s = g.span;
            QRect focus(s.left + 3, s.top + 3, s.Width() - 6, s.Height() - 6);
            if (focus.width() > 0 && focus.height() > 0) {
                QPen pen(Qt::black, 1, Qt::DotLine);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawRect(focus.adjusted(0, 0, -1, -1));
            }
        }
    }
    QPainter screen(this);
    screen.drawPixmap(0, 0, buffer);
}

void CRangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A drag still marked as running lost its button-up (to a window that came up over the
    // slider); a new press means the button was let go, so that drag is over.
    if (model_.Release())
        update();
    // Taking the focus can end another control's edit, and the parent may answer that with a
    // message box and give the focus back to that control. The press was then the box's
    // business: its button-up never comes here, so it must not start a drag.
    const int blockedBefore = blockedCount_;
    setFocus(Qt::MouseFocusReason);
    if (blockedCount_ != blockedBefore || window()->focusWidget() != this) {
        update();
        return;
    }
    const QPoint pt = event->position().toPoint();
    model_.Press(pt.x(), pt.y());
    update();
}

void CRangeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (model_.Move(event->position().toPoint().x()))
        update();
}

void CRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && model_.Release())
        update();
}

void CRangeSlider::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto mods = event->modifiers();
    if (!model_.ArrowKey(key == Qt::Key_Right, mods & Qt::ShiftModifier,
                         mods & Qt::ControlModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    update();
}

bool CRangeSlider::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked) {
        // A modal window takes the mouse: a running drag would never see its button-up.
        ++blockedCount_;
        if (model_.Release())
            update();
    }
    // The slider keeps the arrow keys for itself instead of letting a dialog move the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if ((ke->key() == Qt::Key_Left || ke->key() == Qt::Key_Right) &&
            !(ke->modifiers() & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void CRangeSlider::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void CRangeSlider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
