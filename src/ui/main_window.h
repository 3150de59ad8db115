#pragma once

// Tovalin's one window: the file list, the preview, the progress display, the output folder,
// the output options and the buttons, with a menu bar and a status bar. It owns the engine,
// the preview surface and the queue the list shows. A batch runs on a thread of its own from
// values the window hands it (the waiting rows and their choices), and the window hears of it
// only through the batch's events, posted to its own thread: nothing the batch does waits for
// the window, and the window never waits for the batch.

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "batch/batch_events.h"
#include "batch/conversion_choices.h"
#include "batch/estimate_queue.h"
#include "batch/pending_rows.h"
#include "engine/job/engine.h"
#include "preview/preview_surface.h"
#include "ui/addresses.h"
#include "ui/batch_clock.h"
#include "ui/file_list.h"
#include "ui/option_boxes.h"
#include "ui/output_panel.h"
#include "ui/progress_area.h"
#include "ui/queued_batch_events.h"
#include "ui/settings_file.h"
#include "ui/window_choices.h"
#include "ui/window_ids.h"

class PreviewFrame;
class QAction;
class QCheckBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

// What the window asks of the desktop. Each is replaceable, so that tests can answer instead.
struct WindowServices {
  // The file-open dialog: the chosen files in the dialog's order, none when cancelled.
  std::function<QStringList(QWidget* parent)> choose_files;
  // The folder picker for a card or a folder of recordings: empty when cancelled.
  std::function<QString(QWidget* parent)> choose_source_folder;
  // Tells what reading a folder left out; it must not wait for an answer.
  std::function<void(QWidget* parent, const QStringList& notes)> show_folder_notes;
  // The folder picker, opened at `start`: the chosen folder, empty when cancelled.
  std::function<QString(QWidget* parent, const QString& start)> choose_folder;
  UrlOpener open_url;
  // A line on the desktop's notification service, where one runs; it must not wait for it.
  std::function<void(const QString& summary, const QString& body)> notify;
  // Closing while a file is converted: true to stop the conversion and quit. The window's
  // Stopping and BatchEnded signals make the question moot: the desktop's box then closes
  // itself.
  std::function<bool(QWidget* parent)> confirm_stop;
  // Esc during a conversion: true to cancel the batch. Closes itself, as above.
  std::function<bool(QWidget* parent)> confirm_cancel;
  // How added files are probed and described.
  std::function<FileFacts(PreviewSurface* preview)> file_facts;
  // A result shown selected by the desktop's file manager; false when none can, and its folder
  // is opened with open_url instead.
  std::function<bool(const QString& file)> show_item;
  // The end of a batch on the notification service, with a button that shows `result` in its
  // folder (none when empty); when unset, notify tells it without one.
  std::function<void(const QString& summary, const QString& body, const QString& result)>
      notify_result;
  // The batch's part done, 0 to 1, on the task bar's button; none takes it off.
  std::function<void(std::optional<double> progress)> show_progress;
};

// The desktop's own dialogs and browser, the stream probe and MediaInfo.
WindowServices DesktopServices();

// The file-open dialog's filter. GTK's and the desktop portal's dialogs match patterns in the
// case they are written in, and camcorders write upper-case names.
QString CamcorderFileFilter();

struct WindowSetup {
  // None: the user's own (UserSettingsFile), found only when the window opens.
  SettingsFile settings;
  WindowServices services = DesktopServices();
};

// Where results go when no stored folder exists: a "Tovalin" folder in the user's videos
// folder, else in the home folder. It is made when the first batch starts.
std::filesystem::path CommonVideoFolder();

// The window's size when none is kept: room for every column of the list at 1280x800.
inline constexpr QSize kDefaultWindowSize{1200, 720};

// The entry of a list that a stored text selects: the first whose text begins with it, in any
// case, searched from position 1 to the end and then position 0. An empty text, or one that
// begins no entry, gives `default_position`.
int StoredOptionPosition(std::span<const std::string_view> entries, std::string_view stored,
                         int default_position);

class MainWindow : public QDialog, private BatchEvents {
  Q_OBJECT

 public:
  explicit MainWindow(WindowSetup setup = {});
  ~MainWindow() override;

  // Carries out a command by its id, as its button or menu item does.
  void RunCommand(int id);

  // Closes as the close box does, but without asking: a running batch is stopped, and the
  // window closes, its settings saved, once the batch's thread has cleaned up and ended.
  void CloseWithoutAsking();
  // For a quit signal from outside: closes without asking, closes whatever dialog is open and
  // ends every event loop once the batch has ended, so that no dialog keeps the program
  // running.
  void QuitNow();

  // Lists files in the order given, as a command line names them; during a batch they join it.
  void AddFilesInOrder(const QStringList& paths);
  // "Convert!" once the folders added so far have given their rows, as `--convert` with a
  // card asks; at once when there are none.
  void ConvertWhenListed();

  // True from "Convert!" until the batch's thread has ended and been joined.
  bool IsConverting() const { return batch_thread_.joinable(); }
  // From a stop request until the batch's thread has ended.
  bool IsStopping() const { return stopping_; }

  // The typed choices the option boxes show now.
  ConversionChoices Choices() const;

  QWidget* Control(int id) const { return widgets_.value(id, nullptr); }
  QAction* CommandAction(int command_id) const { return commands_.value(command_id, nullptr); }
  FileList* file_list() const { return list_; }
  PreviewFrame* preview_frame() const { return preview_frame_; }
  QMenuBar* menu_bar() const { return menu_bar_; }
  QStatusBar* status_bar() const { return status_bar_; }
  QWidget* client_area() const { return client_; }
  ConversionStatus& status() { return status_; }
  PreviewSurface& preview_surface() { return preview_; }

 signals:
  // A stop was asked for: the batch is ending the row in hand.
  void Stopping();
  // The batch's thread has ended and been joined.
  void BatchEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Esc is the dialog's "Cancel" command, as in any dialog with a Cancel button; during a
  // conversion it asks first, since a slip of the finger would throw away a long run.
  void reject() override;
  // Enter in a field or on a button starts nothing: only "Convert!" itself does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void LayOutControls();
  void SetTabOrder();
  void CreateMenu();
  void CreateStatusBar();
  void RestoreSettings(const StoredSettings& stored);
  // The window's size and the list's column widths, kept in the "window" section.
  void RestoreWindowShape();
  void SaveWindowShape();

  void StartConversion();
  // Options, presets and "Convert!" stay as they were when the batch started, and "Cancel"
  // is on, until it ends; the list stays open to changes.
  void HoldForBatch(bool hold);
  void ConnectEstimates();
  // Each row's estimated result size in its "Estimate" column, for the options shown; "…"
  // while a sample is being converted for it.
  void ShowEstimates();
  SampleRequest RowRequest(const ConversionChoices& choices, int row) const;
  // Why the ticked waiting rows' results would not fit where they go; empty when they would.
  QString SpaceShortfallOfBatch(const ConversionChoices& choices);
  // Rows added, removed, moved, ticked or set waiting again: a running batch takes them as
  // they now stand.
  void RowsChanged();
  // Elapsed and left times of the row and the batch in the status bar, the batch's progress
  // in the title.
  void ShowBatchTimes();
  // The progress area and the status bar's times as they are while nothing runs.
  void ShowIdleProgress();
  // The batch's events, on the window's thread.
  void RowStarted(const RowOutcome& row) override;
  void RowPhase(int row_id, const std::string& phase) override;
  void RowProgressed(int row_id, const RowProgress& progress) override;
  void Message(int row_id, const std::string& text, const std::string& title) override;
  void RowFinished(const RowOutcome& row) override;
  // The batch's thread has ended: joined at once, since it has nothing left to do.
  void BatchThreadEnded();
  // "N converted, M failed", or "Cancelled", in the status bar's first part and on the
  // desktop's notification service.
  void ShowBatchOutcome();
  // Asks the batch to stop with the row in hand and shows "Stopping…"; the batch's thread
  // then cleans up and ends on its own.
  void RequestStop();
  void SaveOnce();

  void AddFilesFromDialog();
  void AddFolderFromDialog();
  void ChooseOutputFolder();
  void ApplyPreset(int command_id);
  // Ticks the preset whose options the boxes show, if any.
  void ShowPresetInForce();
  void ShowFormatControls();
  // "Convert!" is on while a ticked row waits and no batch runs.
  void ShowConvertable();
  // Why the batch cannot start with these choices' picture size and output folder (made now
  // when missing); empty when it can.
  QString ChoicesProblem(const ConversionChoices& choices);

  WindowSetup setup_;
  ConversionStatus status_;
  PreviewSurface preview_;
  std::unique_ptr<Engine> engine_;
  ControlIndex widgets_;
  QHash<int, QAction*> commands_;

  QMenuBar* menu_bar_ = nullptr;
  QWidget* client_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  FileList* list_ = nullptr;
  PreviewFrame* preview_frame_ = nullptr;
  ProgressArea progress_;
  OutputPanel output_;
  FormatBoxes format_boxes_;
  OptionBoxes option_boxes_;
  QPushButton* convert_ = nullptr;
  QPushButton* browse_ = nullptr;
  QRadioButton* save_beside_ = nullptr;
  QLineEdit* output_folder_ = nullptr;
  QLineEdit* video_bitrate_ = nullptr;
  QLineEdit* quality_ = nullptr;
  // Never shown, and no part of the window, so that no screen reader comes across it: the key
  // interval of the preset last chosen, until another format is picked.
  std::unique_ptr<QLineEdit> key_interval_;
  QComboBox* format_ = nullptr;
  QComboBox* size_ = nullptr;
  QComboBox* fps_ = nullptr;
  QComboBox* audio_bitrate_ = nullptr;
  QComboBox* aspect_ = nullptr;
  QComboBox* deinterlace_ = nullptr;
  QComboBox* speed_ = nullptr;
  QCheckBox* preview_box_ = nullptr;
  // The output folder was typed or pasted into: kept when the window closes.
  bool folder_typed_ = false;

  // What the rows of the batch in hand came to, counted on the window's thread.
  struct BatchTally {
    int converted = 0;
    int failed = 0;
    bool cancelled = false;
  };

  QueuedBatchEvents posted_events_{this, *this};
  // What a running batch has yet to take, shared with its thread, and the choices it was
  // started with, which rows joining it take too.
  std::unique_ptr<PendingRows> pending_;
  ConversionChoices batch_choices_;
  std::thread batch_thread_;
  bool stopping_ = false;
  bool close_when_ended_ = false;
  bool quit_when_ended_ = false;
  int row_in_hand_ = 0;  // its id; 0 between rows
  double row_fraction_ = 0.0;
  BatchTally tally_;
  BatchClock clock_;
  QElapsedTimer since_open_;
  QTimer times_timer_;
  QLabel* status_parts_[3] = {};
  QLabel* batch_outcome_ = nullptr;  // the status bar's first part
  bool ask_before_closing_ = true;
  bool asking_to_stop_ = false;  // the question of closeEvent is open
  bool settings_saved_ = false;
  // The batch's times were shown since it started: a short batch shows them with its first
  // progress rather than waiting for the refresh timer.
  bool batch_times_shown_ = false;
  QString last_result_;  // the batch's last converted file, for its notification
  // Last: its thread calls on the window, and is stopped before anything else goes.
  std::unique_ptr<EstimateQueue> estimates_;
};
