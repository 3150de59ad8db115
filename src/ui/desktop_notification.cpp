/*
 * Posts a desktop notification by calling Notify on the session bus's notification service,
 * queuing the call without awaiting a reply and without letting the bus start that service.
 */
#include "ui/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// Milliseconds; -1 lets the service choose.
constexpr int kServersTimeout = -1;

}  // namespace

bool NotifyDesktop(const QString& summary, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage message =
      QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                     QString::fromLatin1(kService), QStringLiteral("Notify"));
  // Notify's arguments in the specification's order: application name, replaces-id 0 for a new
  // notification, icon name, summary, body, no actions, no hints, timeout.
  message << QStringLiteral("Tovalin") << 0u << QStringLiteral("tovalin") << summary << body
          << QStringList() << QVariantMap() << kServersTimeout;
  message.setAutoStartService(false);
  return bus.send(message);
}
