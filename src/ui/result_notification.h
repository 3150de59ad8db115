#pragma once

// The end of a batch on the desktop's notification service, with a "Show in Folder" button
// for its last result: the service answers the notification's id, and tells of a press by
// its ActionInvoked signal, which is heard here for as long as this object lives.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>

// The Notify call with the "show-in-folder" action, or with none when `result` is empty.
QDBusMessage ResultNotifyMessage(const QString& summary, const QString& body,
                                 const QString& result);

class ResultNotification : public QObject {
  Q_OBJECT

 public:
  // `show` is handed the result whose button was pressed.
  ResultNotification(QDBusConnection bus, std::function<void(const QString& file)> show);

  // Sends the notification and returns at once; false without a bus.
  bool Notify(const QString& summary, const QString& body, const QString& result);

 private slots:
  void ActionInvoked(uint id, const QString& action);

 private:
  QDBusConnection bus_;
  std::function<void(const QString&)> show_;
  bool listening_ = false;
  uint shown_id_ = 0;  // the service's id of the last notification; 0: none yet
  QString result_;
};
