#include "ui/desktop_bus.h"

#include <QDBusConnectionInterface>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>

namespace {

constexpr char kFileManager[] = "org.freedesktop.FileManager1";
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";
constexpr char kLauncherPath[] = "/example/tovalin/Tovalin/LauncherEntry";
constexpr char kLauncherInterface[] = "com.canonical.Unity.LauncherEntry";

}  // namespace

QDBusMessage ShowItemsMessage(const QString& file) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kFileManager), QString::fromLatin1(kFileManagerPath),
      QString::fromLatin1(kFileManager), QStringLiteral("ShowItems"));
  // The second argument is a startup notification id, which Tovalin has none of.
  message << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
  return message;
}

bool ShowItemInFileManager(QDBusConnection bus, const QString& file) {
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  const QString service = QString::fromLatin1(kFileManager);
  // A file manager is mostly started by the bus when first asked, so one that is not running
  // counts as long as the bus knows how to start it.
  const bool offered = bus.interface()->isServiceRegistered(service).value() ||
                       bus.interface()->activatableServiceNames().value().contains(service);
  return offered && bus.send(ShowItemsMessage(file));
}

QDBusMessage LauncherProgressMessage(const QString& desktop_id, std::optional<double> progress) {
  QDBusMessage message =
      QDBusMessage::createSignal(QString::fromLatin1(kLauncherPath),
                                 QString::fromLatin1(kLauncherInterface), QStringLiteral("Update"));
  QVariantMap properties;
  properties.insert(QStringLiteral("progress-visible"), progress.has_value());
  properties.insert(QStringLiteral("progress"), std::clamp(progress.value_or(0.0), 0.0, 1.0));
  message << QStringLiteral("application://%1.desktop").arg(desktop_id) << properties;
  return message;
}

void ShowLauncherProgress(QDBusConnection bus, const QString& desktop_id,
                          std::optional<double> progress) {
  if (bus.isConnected()) bus.send(LauncherProgressMessage(desktop_id, progress));
}
