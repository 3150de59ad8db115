/*
 * Builds the desktop Notify call and sends it without waiting. The id the service answers is kept
 * so that only a press on this program's last notification, among the broadcasts of every program,
 * calls `show` with the last result.
 */
#include "ui/result_notification.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kShowInFolder[] = "show-in-folder";
// Under the freedesktop notification spec, -1 leaves the expiry to the server.
constexpr int kServersTimeout = -1;

}  // namespace

QDBusMessage ResultNotifyMessage(const QString& summary, const QString& body,
                                 const QString& result) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                     QString::fromLatin1(kService), QStringLiteral("Notify"));
  // Actions come in pairs: the key the service hands back, and the button's text.
  QStringList actions;
  if (!result.isEmpty())
    actions << QString::fromLatin1(kShowInFolder) << QStringLiteral("Show in Folder");
  // The arguments in Notify's order: application name, a replaces id of 0 for a new notification,
  // icon, summary, body, actions, hints and expiry. The 0 must be unsigned to match the call's
  // type.
  message << QStringLiteral("Tovalin") << 0u << QStringLiteral("tovalin") << summary << body
          << actions << QVariantMap() << kServersTimeout;
  // With no notification service running, the call fails rather than starting one.
  message.setAutoStartService(false);
  return message;
}

ResultNotification::ResultNotification(QDBusConnection bus,
                                       std::function<void(const QString&)> show)
    : bus_(std::move(bus)), show_(std::move(show)) {}

bool ResultNotification::Notify(const QString& summary, const QString& body,
                                const QString& result) {
  if (!bus_.isConnected()) return false;
  // The signal is subscribed once, on the first Notify; an empty service name hears it from any
  // sender.
  if (!listening_) {
    listening_ =
        bus_.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                     QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
  }
  result_ = result;
  // Until the new id arrives, a press on an older notification matches nothing, and result_
  // already names the new file.
  shown_id_ = 0;
  auto* watcher =
      new QDBusPendingCallWatcher(bus_.asyncCall(ResultNotifyMessage(summary, body, result)), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* answered) {
            const QDBusPendingReply<uint> reply = *answered;
            if (reply.isValid()) shown_id_ = reply.value();
            answered->deleteLater();
          });
  return true;
}

void ResultNotification::ActionInvoked(uint id, const QString& action) {
  // 0 is never a shown id, so a press before any answer is ignored, as is a press on another
  // program's notification.
  if (id == 0 || id != shown_id_ || action != QLatin1String(kShowInFolder)) return;
  if (show_ && !result_.isEmpty()) show_(result_);
}
