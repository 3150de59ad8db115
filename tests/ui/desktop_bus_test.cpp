// The desktop's services as a private session bus of the test's own sees them: a file manager
// asked to show a result, and a notification whose "Show in Folder" button is pressed.

#include "ui/desktop_bus.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>
#include <QtTest/QTest>
#include <optional>

#include "ui/result_notification.h"

namespace {

// dbus-daemon with the session's configuration, ended with the test.
class PrivateBus {
 public:
  PrivateBus() {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {"--session", "--fork", "--print-address=1", "--print-pid=1", "--nosyslog"});
    if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0) return;
    const QStringList lines =
        QString::fromLocal8Bit(daemon.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (lines.size() < 2) return;
    address_ = lines[0].trimmed();
    pid_ = lines[1].trimmed().toInt();
  }
  ~PrivateBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  bool Up() const { return !address_.isEmpty() && pid_ > 0; }
  QDBusConnection Connect(const QString& name) {
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  QString address_;
  qint64 pid_ = 0;
  QStringList names_;
};

// Answers every call made to its path with `reply`, and keeps the calls.
class FakeService : public QDBusVirtualObject {
 public:
  explicit FakeService(QVariantList reply) : reply_(std::move(reply)) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    calls.push_back(message);
    QDBusConnection(connection).send(message.createReply(reply_));
    return true;
  }
  std::vector<QDBusMessage> calls;

 private:
  QVariantList reply_;
};

TEST(DesktopBusTest, TheFileManagerIsAskedToShowTheResultWhenOneIsThere) {
  PrivateBus bus;
  if (!bus.Up()) GTEST_SKIP() << "no dbus-daemon";
  QDBusConnection window = bus.Connect("window");
  ASSERT_TRUE(window.isConnected());
  // None yet: the folder is to be opened instead.
  EXPECT_FALSE(ShowItemInFileManager(window, "/v/clip.avi"));

  QDBusConnection manager = bus.Connect("file manager");
  FakeService service({});
  ASSERT_TRUE(manager.registerVirtualObject("/org/freedesktop/FileManager1", &service));
  ASSERT_TRUE(manager.registerService("org.freedesktop.FileManager1"));
  EXPECT_TRUE(ShowItemInFileManager(window, "/v/clip.avi"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls.empty(); }, 5000));
  EXPECT_EQ(service.calls[0].member(), "ShowItems");
  EXPECT_EQ(service.calls[0].arguments()[0].toStringList(), QStringList{"file:///v/clip.avi"});
}

TEST(DesktopBusTest, TheNotificationsButtonShowsTheBatchsResult) {
  PrivateBus bus;
  if (!bus.Up()) GTEST_SKIP() << "no dbus-daemon";
  QDBusConnection notifications = bus.Connect("notifications");
  FakeService service({QVariant::fromValue(7u)});
  ASSERT_TRUE(notifications.registerVirtualObject("/org/freedesktop/Notifications", &service));
  ASSERT_TRUE(notifications.registerService("org.freedesktop.Notifications"));

  std::optional<QString> shown;
  ResultNotification notification(bus.Connect("window"),
                                  [&](const QString& file) { shown = file; });
  ASSERT_TRUE(notification.Notify("Tovalin", "1 converted, 0 failed", "/v/clip.avi"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls.empty(); }, 5000));
  EXPECT_EQ(service.calls[0].arguments()[5].toStringList(),
            (QStringList{"show-in-folder", "Show in Folder"}));
  // The service's answer, the id, comes back before a button can be pressed.
  QTest::qWait(200);
  const auto press = [&](uint id, const QString& action) {
    QDBusMessage pressed = QDBusMessage::createSignal(
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    pressed << id << action;
    notifications.send(pressed);
  };
  press(8, "show-in-folder");  // another program's notification
  press(7, "default");
  QTest::qWait(300);
  EXPECT_FALSE(shown);
  press(7, "show-in-folder");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 5000));
  EXPECT_EQ(*shown, "/v/clip.avi");
}

}  // namespace
