#pragma once

// The window's controls by id, as the conversion worker and the progress monitor use them. A
// call made on the window's thread acts at once; a call from another thread waits until the
// window's thread has carried it out, since only that thread touches widgets. None of them
// opens a dialog, so the window's thread always answers at once.

#include <QHash>
#include <QObject>
#include <QString>

#include "batch/controls.h"

class FileList;
class QAction;
class QWidget;

class WindowControls : public QObject, public Controls {
 public:
  void Register(int id, QWidget* widget);
  void RegisterCommand(int command_id, QAction* action);
  QWidget* Widget(int id) const;
  QAction* Command(int command_id) const;

  // Held from "Convert!" until the worker's thread has finished: the list, "Convert!", the
  // output folder's controls, the option controls, the presets and the list's menu commands
  // stay disabled and "Cancel" enabled, whatever the worker asks, so that nothing can change
  // the rows of a running batch or what they are converted to. Letting go enables them again
  // ("..." only with "Save here: ") and disables "Cancel".
  void HoldForBatch(bool hold);

  // Carries out at once the calls that other threads are waiting on. For the window's thread
  // while it waits for those threads and so cannot run its event loop.
  void ServeWaitingCalls();

  std::string Text(int id) override;
  void SetText(int id, const std::string& text) override;
  bool IsChecked(int id) override;
  void SetEnabled(int id, bool enabled) override;
  void SetMenuEnabled(int command_id, bool enabled) override;
  void SetProgress(int percent) override;
  int RowCount() override;
  int RowImage(int row) override;
  std::string RowText(int row, int column) override;
  void SetRowText(int row, int column, const std::string& text) override;
  void EnsureRowVisible(int row) override;
  std::vector<SourcePart> RowParts(int row) override;
  std::string RowShotDate(int row) override;

 private:
  template <typename Call>
  auto OnWindowThread(Call call) -> decltype(call());

  FileList* List() const;
  // The state a control takes when asked for `asked`, while held or not.
  bool HeldEnabled(int id, bool asked) const;
  bool HeldMenuEnabled(int command_id, bool asked) const;

  QHash<int, QWidget*> widgets_;
  QHash<int, QAction*> commands_;
  bool held_ = false;
};
