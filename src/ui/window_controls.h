#pragma once

// The window's controls by id (ui/window_ids.h), each named so that tests find it and a screen
// reader can say what it is for. The parts of the window that build controls add them here.

#include <QHash>
#include <QLabel>
#include <QString>
#include <QWidget>

using ControlIndex = QHash<int, QWidget*>;

// `accessible` is what a screen reader calls the control; null: its own text says it.
template <typename Widget>
Widget* Named(Widget* widget, int id, ControlIndex& controls, const char* accessible = nullptr) {
  widget->setObjectName(QString::number(id));
  if (accessible != nullptr) widget->setAccessibleName(QString::fromUtf8(accessible));
  controls.insert(id, widget);
  return widget;
}

// A label whose Alt shortcut ("&" in `text`) takes the keyboard to `buddy`.
inline QLabel* BuddyLabel(const char* text, QWidget* buddy, int id, ControlIndex& controls) {
  auto* label = Named(new QLabel(QString::fromUtf8(text)), id, controls);
  label->setBuddy(buddy);
  return label;
}
