#pragma once
// A status text for screen readers: a label of no size, never drawn, whose words change only
// at the milestones of a long task ("File 3 of 10 done", "Batch done"). Each change raises the
// name-changed event of a status bar, which readers announce; Qt 6.4 has no announcement call.
#include <QLabel>

class CAnnouncer : public QLabel {
    Q_OBJECT
public:
    // description: what the status tells (read with it), in the user's words.
    CAnnouncer(QWidget* parent, const QString& description);
    // Gives the words to readers; the same words again are told again.
    void Announce(const QString& text);
    QString Last() const { return text(); }
};
