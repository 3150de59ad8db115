#pragma once

// What the window tells the desktop over the session bus beside notifications: a result shown
// selected in the file manager (org.freedesktop.FileManager1), and a batch's progress on the
// task bar's button (com.canonical.Unity.LauncherEntry, which KDE's and Ubuntu's docks and
// several task bars read). Each message is sent without waiting for an answer; each is built
// by a function of its own so that what goes on the bus can be seen without one.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <optional>

// The file manager's ShowItems call for one file: its folder opened with it selected.
QDBusMessage ShowItemsMessage(const QString& file);
// Sends ShowItems when a file manager is running or can be started by the bus; false when
// none offers it (or there is no bus), and its folder must be opened instead.
bool ShowItemInFileManager(QDBusConnection bus, const QString& file);

// The launcher entry's Update signal for the desktop entry `desktop_id` ("tovalin"): the
// batch's part done, 0 to 1, or none to take the progress off the button.
QDBusMessage LauncherProgressMessage(const QString& desktop_id, std::optional<double> progress);
void ShowLauncherProgress(QDBusConnection bus, const QString& desktop_id,
                          std::optional<double> progress);
