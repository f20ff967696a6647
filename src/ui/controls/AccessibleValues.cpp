/*
 * Gives Qt's accessibility layer an interface object for each of three self-drawn widgets and
 * passes their change events on to it. A widget's constructor registers Factory through
 * InstallValueInterfaces. When a reader asks about such a widget, Qt calls Factory, and the object
 * it returns reads the widget's state afresh on each query, keeping no copy. Changes go the other
 * way: NotifyValue builds an event, and Raise shows it to eventWatcher before Qt.
 */
#include "ui/controls/AccessibleValues.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <cmath>

#include "ui/controls/Announcer.h"
#include "ui/controls/RangeSlider.h"
#include "ui/controls/SizeRange.h"

namespace a11y {

// Rounds to the nearest second, and zero, negative or NaN input gives "00:00:00". 3725.6 becomes
// 3726, so "01:02:06". Hours are not wrapped at a day and simply grow wider from 100 on.
QString ClockText(double seconds) {
    const long long s = seconds > 0 ? std::llround(seconds) : 0;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// A control that readers also ask for its value; it is moved by its own keys, never set
// through a reader.
class CValueWidgetInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    CValueWidgetInterface(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The value interface is the second base, so its address differs from this object's start.
        // The cast must come before the pointer turns into void*, or Qt would call through the
        // wrong table.
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // Pure virtual in the base, so it needs a body; a reader's request to set the value is
    // dropped.
    void setCurrentValue(const QVariant&) override {}
};

// The slider: its value is where the span starts, its text the whole span.
class RangeSliderInterface : public CValueWidgetInterface {
public:
    explicit RangeSliderInterface(CRangeSlider* w)
        : CValueWidgetInterface(w, QAccessible::Slider) {}
    // The cast holds because the constructor takes nothing but a CRangeSlider.
    CRangeSlider* Slider() const { return static_cast<CRangeSlider*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            double left = 0, right = 0;
            Slider()->GetRange(left, right);
            return ClockText(left) + QStringLiteral(" \u2013 ") + ClockText(right);
        }
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override {
        double left = 0, right = 0;
        Slider()->GetRange(left, right);
        return left;
    }
    QVariant maximumValue() const override { return Slider()->GetMax(); }
    QVariant minimumValue() const override { return Slider()->GetMin(); }
    QVariant minimumStepSize() const override { return 1.0; }
};

// The disc meter: minutes used of the disc's.
class MeterInterface : public CValueWidgetInterface {
public:
    explicit MeterInterface(CSizeRange* w) : CValueWidgetInterface(w, QAccessible::ProgressBar) {}
    CSizeRange* Meter() const { return static_cast<CSizeRange*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            const auto& s = Meter()->State();
            QString text = QStringLiteral("%1 / %2").arg(s.value).arg(s.maxValue);
            // Without a unit the text ends at the maximum, as in "42 / 74", with no trailing
            // space.
            if (!s.unit.empty())
                text += ' ' + QString::fromStdString(s.unit);
            return text;
        }
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Meter()->GetValue(); }
    QVariant maximumValue() const override { return Meter()->State().maxValue; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// The announcer: a status bar named by its words, described by what it tells.
class AnnouncerInterface : public QAccessibleWidget {
public:
    explicit AnnouncerInterface(CAnnouncer* w) : QAccessibleWidget(w, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override {
        // Read from the label at query time, so Announce has to set the text before it raises
        // NameChanged.
        if (t == QAccessible::Name)
            return static_cast<CAnnouncer*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// Qt tries a widget's class name first, then those of its base classes, so a subclass is served
// too. Null leaves the object to Qt's other factories.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String("CAnnouncer"))
        if (auto* w = qobject_cast<CAnnouncer*>(object))
            return new AnnouncerInterface(w);
    if (className == QLatin1String("CRangeSlider"))
        if (auto* w = qobject_cast<CRangeSlider*>(object))
            return new RangeSliderInterface(w);
    if (className == QLatin1String("CSizeRange"))
        if (auto* w = qobject_cast<CSizeRange*>(object))
            return new MeterInterface(w);
    return nullptr;
}

}  // namespace

void InstallValueInterfaces() {
    // The initialiser runs on the first call only, however many controls are built.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

std::function<void(const QAccessibleEvent&)> eventWatcher;

void Raise(QAccessibleEvent& event) {
    // Calling an empty std::function throws, hence the test.
    if (eventWatcher)
        eventWatcher(event);
    QAccessible::updateAccessibility(&event);
}

// The slider passes its left end, the same number currentValue reports.
void NotifyValue(QWidget* control, double value) {
    QAccessibleValueChangeEvent event(control, value);
    Raise(event);
}

}  // namespace a11y
