#include "ui/main/Notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

CNotifier::CNotifier(QObject* parent, const QDBusConnection& connection)
    : QObject(parent), connection_(connection) {}

bool CNotifier::Notify(const QString& appName, const QString& summary, const QString& body) {
    if (!connection_.isConnected())
        return false;
    if (!listening_) {
        // Clicks come back as a signal of the service; only ours (by id) are taken.
        listening_ =
            connection_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                SLOT(OnActionInvoked(uint, QString)));
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The "default" action is what a click on the bubble itself invokes.
    call << appName << uint(0) << QStringLiteral("video-x-generic") << summary << body
         << QStringList{QStringLiteral("default"), summary} << QVariantMap() << int(-1);
    // Never wait for the desktop: a busy or missing service must not hold the window.
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        if (!reply.isError())
            lastId_ = reply.value();
        w->deleteLater();
    });
    return true;
}

void CNotifier::OnActionInvoked(uint id, const QString& action) {
    if (id != 0 && id == lastId_ && action == QStringLiteral("default"))
        emit Activated();
}
