#pragma once
// Names for screen readers. A control that has no accessible name of its own is named after
// what a sighted user reads for it: the label beside it (to its left on the same line, or just
// above it; for a check box or radio button whose caption is a separate label, the label to its
// right), else its own text, else its tool tip. A combo box is then read as "Video Quality,
// Best Quality" (its label as name, its choice as value), not by its choice alone. Names set
// in code are kept; names made here are made again on every call, so a call after a language
// switch gives the new words.
#include <QObject>

class QApplication;
class QWidget;

namespace a11y {

// Names the controls of window and of every window inside it.
void NameControls(QWidget* window);

// Names each window's controls whenever it is shown (installed once on the application).
void NameWindowsAsShown(QApplication& app);

// The name a control has for a screen reader (empty when it has none), as the tests read it.
QString AccessibleName(QWidget* control);

}  // namespace a11y
