/*
 * Keeps the window's widgets and menu actions in two tables by id and lets any thread read or
 * change them: each accessor runs its work on the window's thread, at once when already there,
 * otherwise blocking the caller until that thread has run it. HoldForBatch disables a fixed set of
 * controls and commands and records the hold, so later enable requests for those ids are
 * overridden until release. File list accessors answer with zero rows, unticked or empty values
 * when no list is registered.
 */
#include "ui/window_controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QThread>
#include <algorithm>
#include <span>
#include <type_traits>

#include "ui/file_list.h"
#include "ui/window_commands.h"

void WindowControls::Register(int id, QWidget* widget) {
  // QHash::insert replaces an earlier widget under the same id, so the last registration wins.
  widgets_.insert(id, widget);
}

void WindowControls::RegisterCommand(int command_id, QAction* action) {
  commands_.insert(command_id, action);
}

QWidget* WindowControls::Widget(int id) const {
  // Unknown ids give null, which the callers here tolerate.
  return widgets_.value(id, nullptr);
}

QAction* WindowControls::Command(int command_id) const {
  return commands_.value(command_id, nullptr);
}

namespace {

// Controls a running batch keeps disabled, and which SetEnabled cannot turn on while the hold
// lasts.
constexpr int kHeldOff[] = {control::kConvert,  control::kFileList,     control::kSaveBesideSource,
                            control::kSaveHere, control::kBrowse,       control::kFormat,
                            control::kSize,     control::kFrameRate,    control::kVideoBitRate,
                            control::kAspect,   control::kAudioBitRate, control::kDeinterlace,
                            control::kQuality};
constexpr int kHeldOffCommands[] = {command::kAddFile, command::kAddFolder, command::kClearList,
                                    command::kSelectAll, command::kUnselectAll};
bool Among(std::span<const int> ids, int id) {
  return std::ranges::find(ids, id) != ids.end();
}

// Presets are a range of ids, both ends included, so each command from kFirstPreset to kLastPreset
// is held off without listing them.
bool HeldOffCommand(int command_id) {
  return Among(kHeldOffCommands, command_id) ||
         (command_id >= command::kFirstPreset && command_id <= command::kLastPreset);
}

// A long file name is cut in its middle, between whole characters, and shown whole on
// hovering: the label's width is fixed by the window's layout.
void ShowFileInHand(QLabel& label, const QString& text) {
  const QString shown = label.fontMetrics().elidedText(text, Qt::ElideMiddle, label.width());
  label.setText(shown);
  // The tooltip is cleared when the whole name fits.
  label.setToolTip(shown == text ? QString() : text);
}

}  // namespace

void WindowControls::HoldForBatch(bool hold) {
  // Recorded first so that later SetEnabled and SetMenuEnabled calls keep held ids off.
  held_ = hold;
  for (int id : kHeldOff) {
    if (QWidget* widget = Widget(id)) widget->setEnabled(!hold);
  }
  for (auto command = commands_.cbegin(); command != commands_.cend(); ++command) {
    if (HeldOffCommand(command.key())) command.value()->setEnabled(!hold);
  }
  if (QWidget* cancel = Widget(control::kCancel)) cancel->setEnabled(hold);
  // Runs after the loop on purpose: on release Browse, just enabled there, follows Save here
  // again, e.g. with Save here unchecked it ends disabled.
  if (QWidget* browse = Widget(control::kBrowse); browse && !hold) {
    auto* save_here = qobject_cast<QAbstractButton*>(Widget(control::kSaveHere));
    browse->setEnabled(save_here != nullptr && save_here->isChecked());
  }
}

bool WindowControls::HeldEnabled(int id, bool asked) const {
  if (!held_) return asked;
  // Cancel stays on during a batch whatever is asked, e.g. SetEnabled(kCancel, false) while held
  // leaves it enabled.
  if (id == control::kCancel) return true;
  return Among(kHeldOff, id) ? false : asked;
}

bool WindowControls::HeldMenuEnabled(int command_id, bool asked) const {
  return held_ && HeldOffCommand(command_id) ? false : asked;
}

void WindowControls::ServeWaitingCalls() {
  // Runs the queued calls posted to this object, so a thread blocked in OnWindowThread can go on
  // while the window's thread is outside its event loop.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

template <typename Call>
auto WindowControls::OnWindowThread(Call call) -> decltype(call()) {
  using Result = decltype(call());
  // On the window's thread the call runs at once: a blocking queued call to one's own thread would
  // never return.
  if (QThread::currentThread() == thread()) return call();
  // The caller waits until the window's thread has run the call. Should the window go away
  // first, Qt drops the call and lets the caller go on with an empty answer.
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
  } else {
    // Value-initialised so a dropped call yields 0, false or an empty string.
    Result result{};
    QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection, &result);
    return result;
  }
}

FileList* WindowControls::List() const {
  // Assumes whatever is registered under kFileList is a FileList; null when nothing is.
  return static_cast<FileList*>(Widget(control::kFileList));
}

std::string WindowControls::Text(int id) {
  return OnWindowThread([this, id] {
    QWidget* widget = Widget(id);
    QString text;
    // Tried in this order, the first matching type wins; any other widget, or none, reads as empty
    // text.
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      text = combo->currentText();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      text = edit->text();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      text = button->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      text = group->title();
    }
    return text.toStdString();
  });
}

void WindowControls::SetText(int id, const std::string& text) {
  OnWindowThread([this, id, text = QString::fromStdString(text)] {
    QWidget* widget = Widget(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      // On a combo box that cannot be edited, Qt selects the item with that text if there is one,
      // otherwise the choice stays.
      combo->setCurrentText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      if (id == control::kProcessing) {
        ShowFileInHand(*label, text);
      } else {
        label->setText(text);
      }
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      group->setTitle(text);
    }
  });
}

bool WindowControls::IsChecked(int id) {
  return OnWindowThread([this, id] {
    auto* button = qobject_cast<QAbstractButton*>(Widget(id));
    return button != nullptr && button->isChecked();
  });
}

void WindowControls::SetEnabled(int id, bool enabled) {
  OnWindowThread([this, id, enabled] {
    QWidget* widget = Widget(id);
    if (!widget) return;
    // Passes through HeldEnabled so a batch's hold wins over the request.
    widget->setEnabled(HeldEnabled(id, enabled));
  });
}

void WindowControls::SetMenuEnabled(int command_id, bool enabled) {
  OnWindowThread([this, command_id, enabled] {
    if (QAction* action = Command(command_id)) {
      action->setEnabled(HeldMenuEnabled(command_id, enabled));
    }
  });
}

void WindowControls::SetProgress(int percent) {
  OnWindowThread([this, percent] {
    if (auto* bar = qobject_cast<QProgressBar*>(Widget(control::kProgressBar))) {
      bar->setValue(percent);
    }
  });
}

int WindowControls::RowCount() {
  // Without a list there are no rows, and RowImage reads unticked, so a caller finds nothing to
  // convert.
  return OnWindowThread([this] { return List() ? List()->RowCount() : 0; });
}

int WindowControls::RowImage(int row) {
  return OnWindowThread([this, row] { return List() ? List()->RowImage(row) : kRowUnchecked; });
}

std::string WindowControls::RowText(int row, int column) {
  return OnWindowThread([this, row, column] {
    return List() ? List()->RowText(row, column).toStdString() : std::string();
  });
}

std::vector<SourcePart> WindowControls::RowParts(int row) {
  return OnWindowThread(
      [this, row] { return List() ? List()->RowParts(row) : std::vector<SourcePart>(); });
}

std::string WindowControls::RowShotDate(int row) {
  return OnWindowThread([this, row] { return List() ? List()->RowShotDate(row) : std::string(); });
}

void WindowControls::SetRowText(int row, int column, const std::string& text) {
  OnWindowThread([this, row, column, text = QString::fromStdString(text)] {
    if (List()) List()->SetRowText(row, column, text);
  });
}

void WindowControls::EnsureRowVisible(int row) {
  OnWindowThread([this, row] {
    if (List()) List()->EnsureRowVisible(row);
  });
}
