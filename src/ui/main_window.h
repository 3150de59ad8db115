#pragma once

// Tovalin's one window: the file list, the preview, the progress display, the output folder,
// the output options and the buttons, with a menu bar and a status bar. It owns the engine and
// the preview surface, starts the conversion worker and lends it its controls.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "batch/conversion_worker.h"
#include "batch/estimate_queue.h"
#include "engine/engine.h"
#include "preview/preview_surface.h"
#include "ui/addresses.h"
#include "ui/batch_clock.h"
#include "ui/dialog_units.h"
#include "ui/file_list.h"
#include "ui/settings_file.h"
#include "ui/window_commands.h"
#include "ui/window_controls.h"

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
  // BatchEnded signal makes the question moot: the desktop's box then closes itself.
  std::function<bool(QWidget* parent)> confirm_stop;
  // Esc during a conversion: true to cancel the batch. Closes itself, as above.
  std::function<bool(QWidget* parent)> confirm_cancel;
  // How added files are probed and described.
  std::function<FileFacts(PreviewSurface* preview)> file_facts;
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

// Where results go when no stored folder exists: the user's videos folder, else the home folder.
std::filesystem::path CommonVideoFolder();

// The entry of a list that a stored text selects: the first whose text begins with it, in any
// case, searched from position 1 to the end and then position 0. An empty text, or one that
// begins no entry, gives `default_position`.
int StoredOptionPosition(std::span<const std::string_view> entries, std::string_view stored,
                         int default_position);

class MainWindow : public QDialog {
  Q_OBJECT

 public:
  explicit MainWindow(WindowSetup setup = {});
  ~MainWindow() override;

  // Carries out a command by its id, as its button or menu item does.
  void RunCommand(int id);

  // Closes as the close box does, but without asking: a running batch is cancelled and
  // cleaned up, and the settings are saved.
  void CloseWithoutAsking();
  // For a quit signal from outside: closes without asking, closes whatever dialog is open and
  // ends every event loop, so that no dialog keeps the program running.
  void QuitNow();

  // Lists files in the order given, as a command line names them.
  void AddFilesInOrder(const QStringList& paths);

  // True from "Convert!" until the worker's thread has finished.
  bool IsConverting() const { return worker_.joinable(); }

  QWidget* Control(int id) const { return controls_.Widget(id); }
  QAction* CommandAction(int command_id) const { return controls_.Command(command_id); }
  FileList* file_list() const { return list_; }
  PreviewFrame* preview_frame() const { return preview_frame_; }
  QMenuBar* menu_bar() const { return menu_bar_; }
  QStatusBar* status_bar() const { return status_bar_; }
  QWidget* client_area() const { return client_; }
  const DialogUnits& units() const { return units_; }
  Controls& controls() { return controls_; }
  ConversionStatus& status() { return status_; }
  PreviewSurface& preview_surface() { return preview_; }

 signals:
  // The worker's thread has ended and been joined.
  void BatchEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The list takes the new room; the controls right of it and below it move along.
  void resizeEvent(QResizeEvent* event) override;
  // Esc is the dialog's "Cancel" command, as in any dialog with a Cancel button; during a
  // conversion it asks first, since a slip of the finger would throw away a long run.
  void reject() override;

 private:
  void CreateControls();
  void CreateMenu();
  void CreateStatusBar();
  void LayOutStatusBar();
  void RestoreSettings(const StoredSettings& stored);
  // The window's size and the list's column widths, kept in the "window" section.
  void RestoreWindowShape();
  void SaveWindowShape();

  void StartConversion();
  void ConnectEstimates();
  // Each row's estimated result size in its "Estimate" column, for the options shown; "…"
  // while a sample is being converted for it.
  void ShowEstimates();
  SampleRequest RowRequest(const RowChoices& choices, int row) const;
  // Why the checked rows' results would not fit where they go; empty when they would.
  QString SpaceShortfallOfBatch();
  // Elapsed and left times of the row and the batch in the status bar, the batch's progress
  // in the title.
  void ShowBatchTimes();
  void RowFinished(const RowOutcome& outcome);
  // A message of the engine about the row in hand, from the worker's thread.
  void NoteFromEngine(const std::string& text);
  void WorkerFinished();
  // "N converted, M failed", or "Cancelled", in the status bar's first part and on the
  // desktop's notification service.
  void ShowBatchOutcome();
  // Cancels the batch and waits for the worker, serving its calls on the controls meanwhile.
  void StopConversion();
  void SaveOnce();

  void AddFilesFromDialog();
  void AddFolderFromDialog();
  void ChooseOutputFolder();
  void ApplyPreset(int command_id);
  void ShowFormatControls();

  WindowSetup setup_;
  ConversionStatus status_;
  PreviewSurface preview_;
  std::unique_ptr<Engine> engine_;
  WindowControls controls_;
  DialogUnits units_;

  // A control's place at the window's smallest size, and how it follows a larger one.
  struct PlacedControl {
    QWidget* widget;
    QRect base;
    unsigned follow;
  };
  std::vector<PlacedControl> placed_;
  QSize base_size_;

  QMenuBar* menu_bar_ = nullptr;
  QWidget* client_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  FileList* list_ = nullptr;
  PreviewFrame* preview_frame_ = nullptr;
  QPushButton* convert_ = nullptr;
  QPushButton* browse_ = nullptr;
  QRadioButton* save_beside_ = nullptr;
  QLineEdit* output_folder_ = nullptr;
  QLineEdit* video_bitrate_ = nullptr;
  QLineEdit* quality_ = nullptr;
  // Never shown: the key interval of the preset last chosen, until another format is picked.
  QLineEdit* key_interval_ = nullptr;
  QComboBox* format_ = nullptr;
  QComboBox* size_ = nullptr;
  QComboBox* fps_ = nullptr;
  QComboBox* audio_bitrate_ = nullptr;
  QComboBox* aspect_ = nullptr;
  QComboBox* deinterlace_ = nullptr;
  QCheckBox* preview_box_ = nullptr;

  // What the rows of the batch in hand came to, counted on the window's thread.
  struct BatchTally {
    int converted = 0;
    int failed = 0;
    bool cancelled = false;
  };

  std::thread worker_;
  std::atomic<bool> worker_done_{false};
  BatchTally tally_;
  BatchClock clock_;
  QElapsedTimer since_open_;
  QTimer times_timer_;
  QLabel* status_parts_[3] = {};
  QLabel* batch_outcome_ = nullptr;  // the status bar's first part
  bool ask_before_closing_ = true;
  bool asking_to_stop_ = false;  // the question of closeEvent is open
  bool settings_saved_ = false;
  // Last: its thread calls on the window, and is stopped before anything else goes.
  std::unique_ptr<EstimateQueue> estimates_;
};
