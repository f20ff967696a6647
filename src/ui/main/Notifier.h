#pragma once
// The desktop's notification service (org.freedesktop.Notifications on the session bus): one
// bubble when a batch ends. Where there is no bus or no service nothing is shown and nothing
// is said: the end message in the window tells the same.
#include <QDBusConnection>
#include <QObject>
#include <QString>

class CNotifier : public QObject {
    Q_OBJECT
public:
    // connection: the session bus, or another bus (tests start their own).
    explicit CNotifier(QObject* parent = nullptr,
                       const QDBusConnection& connection = QDBusConnection::sessionBus());
    // Sends the notification without waiting for the service; false when there is no bus.
    bool Notify(const QString& appName, const QString& summary, const QString& body);
    // The id the service gave the last notification (0 until it answered).
    uint LastId() const { return lastId_; }

signals:
    // The user clicked the notification (its default action).
    void Activated();

private slots:
    void OnActionInvoked(uint id, const QString& action);

private:
    QDBusConnection connection_;
    bool listening_ = false;
    uint lastId_ = 0;
};
