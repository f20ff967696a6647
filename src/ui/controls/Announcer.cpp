#include "ui/controls/Announcer.h"

#include <QAccessible>

#include "ui/controls/AccessibleValues.h"

CAnnouncer::CAnnouncer(QWidget* parent, const QString& description) : QLabel(parent) {
    a11y::InstallValueInterfaces();
    setObjectName(QStringLiteral("announcer"));
    setAccessibleDescription(description);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 0, 0);
}

void CAnnouncer::Announce(const QString& text) {
    setText(text);
    // Told each time, the same words again too (the label itself says nothing of a change).
    QAccessibleEvent event(this, QAccessible::NameChanged);
    a11y::Raise(event);
}
