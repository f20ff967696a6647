#include "ui/controls/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTreeView>
#include <QWidget>
#include <cstdlib>

namespace a11y {
namespace {

constexpr char kMadeHere[] = "vcAccessNameMadeHere";

QString Plain(QString text) {
    text.remove('&');
    text = text.simplified();
    while (text.endsWith(':'))
        text.chop(1);
    return text.trimmed();
}

bool Named(QWidget* w) {
    return !w->accessibleName().isEmpty() && !w->property(kMadeHere).toBool();
}

// The label a reader sees for w among its siblings: the nearest one ending left of it on the
// same line, else one just above it starting near its left edge; for a check box without a
// caption, the one starting right of it on the same line. A label already the buddy of
// another control is that control's.
QLabel* LabelBeside(QWidget* w) {
    QWidget* parent = w->parentWidget();
    if (!parent)
        return nullptr;
    const QRect r = w->geometry();
    const bool captionRight = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
    QLabel* best = nullptr;
    int bestGap = 1 << 30;
    for (QLabel* l : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        // Controls that take turns at one place (a size list and a disc label field) have
        // labels that take turns with them: a label shown or hidden with the control.
        if (l->text().isEmpty() || l->isVisibleTo(parent) != w->isVisibleTo(parent) ||
            (l->buddy() && l->buddy() != w))
            continue;
        if (l->buddy() == w)
            return l;
        const QRect lr = l->geometry();
        const bool sameLine = lr.center().y() >= r.top() - 2 && lr.center().y() <= r.bottom() + 2;
        int gap = -1;
        if (sameLine && lr.right() <= r.left() + 2)
            gap = r.left() - lr.right();
        else if (sameLine && captionRight && lr.left() >= r.right() - 2)
            gap = lr.left() - r.right();
        else if (lr.bottom() <= r.top() + 2 && r.top() - lr.bottom() < 2 * r.height() &&
                 std::abs(lr.left() - r.left()) < r.height())
            gap = (r.top() - lr.bottom()) * 4;  // above: only when nothing is beside it
        if (gap >= 0 && gap < bestGap) {
            bestGap = gap;
            best = l;
        }
    }
    // A label far away belongs to something else.
    return bestGap <= 160 ? best : nullptr;
}

QString NameFor(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !Plain(b->text()).isEmpty())
        return QString();  // its own caption names it already
    if (QLabel* l = LabelBeside(w)) {
        // The label's buddy is what makes it the control's "labelled by" relation, which is
        // how screen readers on Linux name a combo box (its accessible name there is its
        // value); it also lets the label's mnemonic reach the control.
        if (!l->buddy())
            l->setBuddy(w);
        return Plain(l->text());
    }
    // A list without a label: its first column's heading, or, with no heading shown, the
    // window it fills.
    if (auto* tree = qobject_cast<QTreeView*>(w);
        tree && !tree->isHeaderHidden() && tree->model() && tree->model()->columnCount() > 0)
        return Plain(tree->model()->headerData(0, Qt::Horizontal).toString());
    if (qobject_cast<QAbstractItemView*>(w) && !w->window()->windowTitle().isEmpty())
        return Plain(w->window()->windowTitle());
    return Plain(w->toolTip());
}

class ShowWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow())
                NameControls(w);
        }
        return false;
    }
};

}  // namespace

void NameControls(QWidget* window) {
    QList<QWidget*> all = window->findChildren<QWidget*>();
    all.prepend(window);
    for (QWidget* w : all) {
        if (w->focusPolicy() == Qt::NoFocus || Named(w))
            continue;
        // The parts of a control (a combo box's line, a list's viewport) are not controls.
        if (qobject_cast<QAbstractItemView*>(w->parentWidget()) ||
            qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        const QString name = NameFor(w);
        if (!name.isEmpty()) {
            w->setAccessibleName(name);
            w->setProperty(kMadeHere, true);
        } else if (w->property(kMadeHere).toBool()) {
            w->setAccessibleName(QString());
        }
    }
}

void NameWindowsAsShown(QApplication& app) {
    static ShowWatcher* watcher = nullptr;
    if (!watcher) {
        watcher = new ShowWatcher(&app);
        app.installEventFilter(watcher);
    }
}

QString AccessibleName(QWidget* control) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    if (!a)
        return QString();
    const QString name = a->text(QAccessible::Name);
    // A combo box on Linux gives its value as its name; readers name it by its label.
    if (qobject_cast<QComboBox*>(control) || name.isEmpty()) {
        for (const auto& rel : a->relations(QAccessible::Label))
            if (rel.first && !rel.first->text(QAccessible::Name).isEmpty())
                return Plain(rel.first->text(QAccessible::Name));
    }
    return name;
}

}  // namespace a11y
