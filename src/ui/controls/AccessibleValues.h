#pragma once
// What screen readers learn of the program's own drawn controls: the range slider is a slider
// whose value reads as its span ("00:01:40 - 00:05:00"), the disc meter a progress bar whose
// value reads as the minutes used of the disc's ("42 / 74 min"); both tell readers when their
// value changes (NotifyValue). The announcer (Announcer.h) is a status bar.
#include <QString>
#include <functional>

class QAccessibleEvent;
class QWidget;

namespace a11y {

// Makes Qt ask this file for the controls' interfaces (once; the controls call it).
void InstallValueInterfaces();

// Raises an event for readers. Every event of the program's own controls goes through here.
void Raise(QAccessibleEvent& event);
// When set, sees every event Raise gives to Qt (tests watch them: without a reader attached
// Qt drops them unseen).
extern std::function<void(const QAccessibleEvent&)> eventWatcher;

// Raises the value-changed event of a control (the slider or the meter) for readers.
void NotifyValue(QWidget* control, double value);

// "hh:mm:ss" of a number of seconds (the slider's value texts).
QString ClockText(double seconds);

}  // namespace a11y
