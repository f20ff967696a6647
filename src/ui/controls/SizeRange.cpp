#include "ui/controls/SizeRange.h"

#include <QFont>
#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <algorithm>

#include "ui/controls/AccessibleValues.h"

using controls::Rgb;
using controls::SizeRangeScene;

namespace {

// Arial with a cell height of 15 logical units; Qt's pixel size is the em height, about
// seven eighths of that.
QFont LabelFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    return font;
}

// A label is centred on its tick, but kept inside the control: the first label ("0min") sits
// on the left edge and would lose its left half, the last may reach past the right edge.
QRect LabelRect(const controls::SizeRangeLabel& label, const QFontMetrics& fm, int width) {
    const int tw = fm.horizontalAdvance(QString::fromStdString(label.text));
    const int x = std::max(0, std::min(label.x - tw / 2, width - tw - 1));
    return QRect(x, label.top, tw + 1, fm.height());
}

QColor ToQColor(Rgb c) {
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}
Rgb ToRgb(const QColor& c) {
    return controls::MakeRgb(c.red(), c.green(), c.blue());
}

}  // namespace

CSizeRange::CSizeRange(QWidget* parent) : QWidget(parent) {
    a11y::InstallValueInterfaces();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CSizeRange::AttachItem(int controlId, QWidget* placeholder) {
    if (!placeholder || placeholder == this)
        return false;
    controlId_ = controlId;
    QWidget* parent = placeholder->parentWidget();
    setParent(parent);
    if (parent && parent->layout()) {
        parent->layout()->replaceWidget(placeholder, this);
    } else {
        setGeometry(placeholder->geometry());
    }
    setSizePolicy(placeholder->sizePolicy());
    setMinimumSize(placeholder->minimumSize());
    setMaximumSize(placeholder->maximumSize());
    const bool shown = !placeholder->isHidden();
    if (parent)
        QWidget::setTabOrder(placeholder, this);
    setToolTip(placeholder->toolTip());
    placeholder->hide();
    setVisible(shown);
    return true;
}

void CSizeRange::AddMark(int value, QColor colour, bool solid) {
    state_.marks.push_back({value, ToRgb(colour), solid});
}

void CSizeRange::AddBand(int start, QColor colour) {
    state_.bands.push_back({start, ToRgb(colour)});
}

void CSizeRange::SetValue(int v) {
    const bool changed = state_.value != v;
    state_.value = v;
    // The totals change while the user ticks rows; the meter shows the new value at once.
    repaint();
    if (changed)
        a11y::NotifyValue(this, v);
}

std::vector<QRect> CSizeRange::LabelRects() const {
    const SizeRangeScene scene = controls::ComputeSizeRangeScene(state_, width(), height());
    const QFontMetrics fm(LabelFont());
    std::vector<QRect> rects;
    for (const auto& label : scene.labels)
        rects.push_back(LabelRect(label, fm, width()));
    return rects;
}

void CSizeRange::paintEvent(QPaintEvent*) {
    ++paintCount_;
    const int W = width(), H = height();
    const SizeRangeScene scene = controls::ComputeSizeRangeScene(state_, W, H);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(rect(), ToQColor(SizeRangeScene::kBackground));

    p.setPen(QPen(Qt::black, 1));
    // GDI lines leave out their end point; the ticks end one pixel above the given bottom.
    for (int x : scene.minorTicks)
        if (scene.minorBottom > 0)
            p.drawLine(x, 0, x, scene.minorBottom - 1);
    for (int x : scene.majorTicks)
        if (scene.majorBottom > 0)
            p.drawLine(x, 0, x, scene.majorBottom - 1);

    const QFont font = LabelFont();
    p.setFont(font);
    const QFontMetrics fm(font);
    for (const auto& label : scene.labels)
        p.drawText(LabelRect(label, fm, W), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                   QString::fromStdString(label.text));

    for (const auto& mark : scene.marks) {
        QPen pen(ToQColor(mark.colour), 2, mark.solid ? Qt::SolidLine : Qt::DotLine);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(QPointF(mark.value, 0), QPointF(mark.value, H));
    }

    for (const auto& r : scene.bar)
        if (r.width > 0 && r.height > 0)
            p.fillRect(QRect(r.x, r.y, r.width, r.height), ToQColor(r.colour));
}
