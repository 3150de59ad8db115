#pragma once

// A line on the desktop's notification service (org.freedesktop.Notifications on the session
// bus), for a batch that ended while the window was out of sight.

#include <QString>

// Sends the notification and returns at once: no answer is awaited, so that a missing or slow
// service never holds the window. False when no session bus could be reached.
bool NotifyDesktop(const QString& summary, const QString& body);
