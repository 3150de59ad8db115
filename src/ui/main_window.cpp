#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStandardPaths>
#include <QStatusBar>
#include <algorithm>
#include <cctype>
#include <chrono>

#include "batch/conversion_worker.h"
#include "batch/option_lists.h"
#include "engine/job_runner.h"
#include "ui/about_box.h"
#include "ui/icons.h"
#include "ui/preview_frame.h"

namespace {

constexpr int kStatusBarId = 1;
constexpr int kClientWidth = 429;  // dialog units
constexpr int kClientHeight = 283;

enum class Kind {
  kDefaultButton,
  kButton,
  kPreviewFrame,
  kFileList,
  kProgressBar,
  kText,
  kRightText,
  kIcon,
  kGroup,
  kRadio,
  kFolderEdit,
  kNumberEdit,
  kDropDown,
  kCheckBox,
};

struct ControlSpec {
  int id;  // 0: none
  Kind kind;
  const char* text;
  int x, y, width, height;  // dialog units
};

// In creation order, which is also the keyboard's tab order.
constexpr ControlSpec kControlTable[] = {
    {1003, Kind::kDefaultButton, "Convert!", 343, 241, 79, 22},
    {2, Kind::kButton, "Cancel", 263, 241, 76, 22},
    {1000, Kind::kPreviewFrame, "", 263, 6, 159, 102},
    {1001, Kind::kFileList, "", 7, 7, 249, 133},
    {1002, Kind::kProgressBar, "", 265, 120, 157, 10},
    {1004, Kind::kText, "Processing: ", 279, 110, 105, 9},
    {0, Kind::kIcon, "", 263, 109, 21, 20},
    {1005, Kind::kRightText, "0%", 399, 110, 23, 9},
    {1006, Kind::kText, "", 266, 132, 143, 10},
    {1007, Kind::kGroup, "Output directory", 7, 146, 249, 57},
    {1008, Kind::kRadio, "Save in the file's directory", 15, 158, 214, 10},
    {1009, Kind::kRadio, "Save here: ", 15, 172, 49, 12},
    {1010, Kind::kFolderEdit, "", 15, 186, 203, 12},
    {1011, Kind::kButton, "...", 220, 186, 25, 11},
    {1012, Kind::kGroup, "Output Format", 264, 146, 158, 91},
    {3, Kind::kButton, "Quit", 7, 241, 70, 22},
    {1014, Kind::kText, "Format:", 274, 162, 25, 8},
    {1013, Kind::kDropDown, "", 330, 159, 86, 12},
    {1015, Kind::kDropDown, "", 330, 175, 52, 12},
    {1016, Kind::kText, "Size:", 274, 177, 25, 8},
    {1018, Kind::kDropDown, "", 330, 218, 50, 12},
    {1019, Kind::kText, "Video Bitrate:", 274, 207, 50, 8},
    {1020, Kind::kText, "Audio Bitrate:", 275, 221, 53, 8},
    {1021, Kind::kDropDown, "", 330, 190, 86, 12},
    {1022, Kind::kText, "Fps:", 274, 191, 25, 8},
    {1023, Kind::kNumberEdit, "", 329, 205, 29, 12},
    {1024, Kind::kText, "KBps", 364, 207, 23, 9},
    {1017, Kind::kDropDown, "", 385, 175, 31, 12},
    {1025, Kind::kCheckBox, "Preview during conversion", 17, 220, 141, 10},
    {1027, Kind::kCheckBox, "Deinterlace", 165, 220, 80, 10},
    {1026, Kind::kGroup, "Option", 8, 208, 248, 29},
};

struct MenuItem {
  const char* text;  // null: a separator
  int command_id;
};

struct Menu {
  const char* title;
  std::vector<MenuItem> items;
};

std::vector<Menu> MenuBarMenus() {
  std::vector<Menu> menus{
      {"&File",
       {{"Add MTS/M2TS file", command::kAddFile},
        {"Clear List", command::kClearList},
        {nullptr, 0},
        {"&Quit", command::kMenuQuit}}},
      {"Selection", {{"Select All", command::kSelectAll}, {"Unselect All", command::kUnselectAll}}},
      {"Presets", {}},
      {"&Information", {{"&About", command::kAbout}}},
  };
  // A separator after "WMV HD", "DVD NTSC", "FLV - High Quality", "Ipod Format" and
  // "Avi - High Quality".
  for (const Preset& preset : kPresetTable) {
    menus[2].items.push_back({preset.menu_text.data(), preset.command_id});
    if (preset.command_id == 32778 || preset.command_id == 32787 || preset.command_id == 32780 ||
        preset.command_id == 32782 || preset.command_id == 32785) {
      menus[2].items.push_back({nullptr, 0});
    }
  }
  return menus;
}

template <size_t N>
void Fill(QComboBox* combo, const std::array<std::string_view, N>& entries) {
  for (std::string_view entry : entries) {
    combo->addItem(QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
  }
}

bool BeginsWith(std::string_view entry, std::string_view stored) {
  return stored.size() <= entry.size() &&
         std::equal(stored.begin(), stored.end(), entry.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

QString ToQString(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

QStringList ChooseFilesWithDialog(QWidget* parent) {
  return QFileDialog::getOpenFileNames(parent, QString(), QString(), CamcorderFileFilter());
}

QString ChooseFolderWithDialog(QWidget* parent) {
  return QFileDialog::getExistingDirectory(parent, QStringLiteral("Select the output directory: "));
}

void ShowErrorBox(const QString& text, const QString& title) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
  box.exec();
}

bool AskToStopConversion(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, parent->windowTitle(),
                  QStringLiteral("A file is being converted.\n"
                                 "Stop the conversion and quit?"),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  // A batch that ends while the question is open leaves nothing to stop.
  if (auto* window = qobject_cast<MainWindow*>(parent)) {
    QObject::connect(window, &MainWindow::BatchEnded, &box, &QMessageBox::reject);
  }
  return box.exec() == QMessageBox::Yes;
}

bool ChangesTheList(int id) {
  return id == command::kAddFile || id == command::kClearList || id == command::kSelectAll ||
         id == command::kUnselectAll;
}

}  // namespace

QString CamcorderFileFilter() {
  return QStringLiteral("MTS, M2TS files (*.mts *.MTS *.m2ts *.M2TS)");
}

WindowServices DesktopServices() {
  return {ChooseFilesWithDialog, ChooseFolderWithDialog, DesktopUrlOpener(),
          ShowErrorBox,          AskToStopConversion,    MediaFileFacts};
}

std::filesystem::path CommonVideoFolder() {
  const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (!videos.isEmpty() && QFileInfo(videos).isDir()) return videos.toStdString();
  return QDir::homePath().toStdString();
}

int StoredOptionPosition(std::span<const std::string_view> entries, std::string_view stored,
                         int default_position) {
  if (stored.empty() || entries.empty()) return default_position;
  const size_t count = entries.size();
  for (size_t step = 0; step < count; ++step) {
    const size_t position = (step + 1) % count;
    if (BeginsWith(entries[position], stored)) return static_cast<int>(position);
  }
  return default_position;
}

MainWindow::MainWindow(WindowSetup setup)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      setup_(std::move(setup)),
      controls_(setup_.services.show_error) {
  if (setup_.settings.path.empty()) setup_.settings = UserSettingsFile();
  setWindowTitle(QStringLiteral("Tovalin V1.1"));
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  setFont(font);
  units_ = DialogUnitsFor(font);
  CreateMenu();
  CreateControls();

  // The engine's error boxes come from the worker's thread; the controls show them here.
  engine_ =
      InitEngine(status_, &preview_, [this](const std::string& text, const std::string& title) {
        controls_.ShowError(text, title);
      });
  // Without SDL there is no preview, and nothing else changes.
  preview_frame_->AttachSurface(preview_);
  CreateStatusBar();
  const StoredSettings stored = ReadStoredSettings(setup_.settings);
  RestoreSettings(stored);
  OpenWelcomePageOnFirstLaunch(setup_.settings, stored.first_launch_done, setup_.services.open_url);
  // A dialog without an owner centres itself on the screen when it is first shown.
}

MainWindow::~MainWindow() {
  if (IsConverting()) StopConversion();
  SaveOnce();
}

void MainWindow::CreateMenu() {
  menu_bar_ = new QMenuBar(this);
  // The window lays itself out around its own menu bar.
  menu_bar_->setNativeMenuBar(false);
  for (const Menu& menu : MenuBarMenus()) {
    QMenu* pull_down = menu_bar_->addMenu(QString::fromLatin1(menu.title));
    for (const MenuItem& item : menu.items) {
      if (item.text == nullptr) {
        pull_down->addSeparator();
        continue;
      }
      QAction* action = pull_down->addAction(QString::fromLatin1(item.text));
      action->setObjectName(QString::number(item.command_id));
      controls_.RegisterCommand(item.command_id, action);
      const int id = item.command_id;
      connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
  }
}

void MainWindow::CreateControls() {
  const int menu_height = menu_bar_->sizeHint().height();
  const QSize client_size = units_.Size(kClientWidth, kClientHeight);
  menu_bar_->setGeometry(0, 0, client_size.width(), menu_height);
  client_ = new QWidget(this);
  client_->setGeometry(QRect(QPoint(0, menu_height), client_size));
  setFixedSize(client_size.width(), menu_height + client_size.height());

  QWidget* previous_stop = nullptr;
  for (const ControlSpec& spec : kControlTable) {
    const QString text = QString::fromLatin1(spec.text);
    QWidget* widget = nullptr;
    switch (spec.kind) {
      case Kind::kDefaultButton:
      case Kind::kButton: {
        auto* button = new QPushButton(text, client_);
        button->setDefault(spec.kind == Kind::kDefaultButton);
        const int id = spec.id;
        connect(button, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
        widget = button;
        break;
      }
      case Kind::kPreviewFrame:
        widget = preview_frame_ = new PreviewFrame(client_);
        break;
      case Kind::kFileList: {
        FileFacts facts;
        if (setup_.services.file_facts) facts = setup_.services.file_facts(&preview_);
        widget = list_ = new FileList(client_, std::move(facts));
        break;
      }
      case Kind::kProgressBar: {
        auto* bar = new QProgressBar(client_);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        widget = bar;
        break;
      }
      case Kind::kText:
      case Kind::kRightText: {
        auto* label = new QLabel(text, client_);
        // File names are shown as they are, never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment((spec.kind == Kind::kRightText ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignTop);
        widget = label;
        break;
      }
      case Kind::kIcon: {
        auto* icon = new QLabel(client_);
        icon->setPixmap(GreenSquareImage());
        icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = icon;
        break;
      }
      case Kind::kGroup: {
        auto* group = new QGroupBox(text, client_);
        // Group boxes frame the controls in them; they take no clicks and hide nothing.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        group->lower();
        widget = group;
        break;
      }
      case Kind::kRadio: {
        auto* radio = new QRadioButton(text, client_);
        const int id = spec.id;
        connect(radio, &QRadioButton::clicked, this, [this, id] { RunCommand(id); });
        if (spec.id == control::kSaveBesideSource) save_beside_ = radio;
        widget = radio;
        break;
      }
      case Kind::kFolderEdit:
        widget = output_folder_ = new QLineEdit(client_);
        output_folder_->setReadOnly(true);
        break;
      case Kind::kNumberEdit:
        widget = video_bitrate_ = new QLineEdit(client_);
        video_bitrate_->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]*")), video_bitrate_));
        break;
      case Kind::kDropDown:
        widget = new QComboBox(client_);
        break;
      case Kind::kCheckBox: {
        if (spec.id == control::kDeinterlace) {
          widget = deinterlace_box_ = new QCheckBox(text, client_);
          break;
        }
        widget = preview_box_ = new QCheckBox(text, client_);
        connect(preview_box_, &QCheckBox::clicked, this, [this] { RunCommand(control::kPreview); });
        break;
      }
    }
    widget->setGeometry(units_.Rect(spec.x, spec.y, spec.width, spec.height));
    if (spec.id != 0) {
      widget->setObjectName(QString::number(spec.id));
      controls_.Register(spec.id, widget);
    }
    if (widget->focusPolicy() & Qt::TabFocus) {
      if (previous_stop) QWidget::setTabOrder(previous_stop, widget);
      previous_stop = widget;
    }
  }
  convert_ = static_cast<QPushButton*>(Control(control::kConvert));
  browse_ = static_cast<QPushButton*>(Control(control::kBrowse));
  format_ = static_cast<QComboBox*>(Control(control::kFormat));
  size_ = static_cast<QComboBox*>(Control(control::kSize));
  fps_ = static_cast<QComboBox*>(Control(control::kFrameRate));
  audio_bitrate_ = static_cast<QComboBox*>(Control(control::kAudioBitRate));
  aspect_ = static_cast<QComboBox*>(Control(control::kAspect));
  Control(control::kCancel)->setEnabled(false);
}

void MainWindow::CreateStatusBar() {
  status_bar_ = new QStatusBar(client_);
  status_bar_->setObjectName(QString::number(kStatusBarId));
  status_bar_->setSizeGripEnabled(false);
  const int width = client_->width();
  const int height = fontMetrics().height() + 9;
  status_bar_->setGeometry(0, client_->height() - height, width, height);
  // Three parts whose right edges lie 250 and 110 pixels from the right and at the right.
  const int edges[] = {0, width - 250, width - 110, width};
  for (int part = 0; part < 3; ++part) {
    auto* label = new QLabel(status_bar_);
    label->setObjectName(QStringLiteral("part%1").arg(part));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setGeometry(edges[part], 2, edges[part + 1] - edges[part], height - 2);
    if (part == 0) batch_outcome_ = label;
  }
}

void MainWindow::RestoreSettings(const StoredSettings& stored) {
  // A stored folder that is gone gives way to the videos folder, for this run only.
  output_folder_->setText(
      ToQString(stored.output_folder.empty() ? CommonVideoFolder() : stored.output_folder));

  const OutputOptions& options = stored.options;
  save_beside_->setChecked(!options.save_into_folder);
  static_cast<QRadioButton*>(Control(control::kSaveHere))->setChecked(options.save_into_folder);
  browse_->setEnabled(options.save_into_folder);

  Fill(format_, kFormatList);
  Fill(size_, kSizeList);
  Fill(fps_, kFpsList);
  Fill(audio_bitrate_, kAudioBitrateList);
  Fill(aspect_, kAspectList);

  format_->setCurrentIndex(StoredOptionPosition(kFormatList, options.format, kDefaultFormat));
  size_->setCurrentIndex(StoredOptionPosition(kSizeList, options.size, kDefaultSize));
  fps_->setCurrentIndex(StoredOptionPosition(kFpsList, options.fps, kDefaultFps));
  audio_bitrate_->setCurrentIndex(
      StoredOptionPosition(kAudioBitrateList, options.audio_bitrate, kDefaultAudioBitrate));
  video_bitrate_->setText(QString::fromStdString(options.video_bitrate));
  aspect_->setCurrentIndex(StoredOptionPosition(kAspectList, options.aspect, kDefaultAspect));
  preview_box_->setChecked(options.preview);
  status_.preview_enabled = options.preview;
  deinterlace_box_->setChecked(options.deinterlace);
}

void MainWindow::RunCommand(int id) {
  // The worker converts the rows it found at "Convert!": the list keeps still until it ends.
  if (ChangesTheList(id) && IsConverting()) return;
  switch (id) {
    case control::kConvert:
      StartConversion();
      return;
    case control::kCancel:
      status_.cancel_batch = true;
      status_.abort_job = true;
      return;
    case command::kQuit:
    case command::kMenuQuit:
      close();
      return;
    case command::kAbout:
      ShowAboutBox();
      return;
    case control::kSaveBesideSource:
      browse_->setEnabled(false);
      return;
    case control::kSaveHere:
      browse_->setEnabled(true);
      return;
    case control::kBrowse:
      ChooseOutputFolder();
      return;
    case control::kPreview:
      status_.preview_enabled = preview_box_->isChecked();
      return;
    case command::kAddFile:
      AddFilesFromDialog();
      return;
    case command::kClearList:
      list_->ClearList();
      return;
    case command::kSelectAll:
      list_->SelectAll();
      return;
    case command::kUnselectAll:
      list_->UnselectAll();
      return;
    default:
      if (id >= command::kFirstPreset && id <= command::kLastPreset) ApplyPreset(id);
  }
}

void MainWindow::StartConversion() {
  // One batch at a time: "Convert!" stays disabled until the worker's thread has ended.
  if (IsConverting()) return;
  controls_.HoldForBatch(true);
  tally_ = {};
  batch_outcome_->clear();
  status_.cancel_batch = false;
  status_.monitor_running = true;
  worker_done_ = false;
  worker_ = std::thread([this] {
    // Called on this thread; the tally is kept on the window's, in the order the rows end.
    WorkerHooks hooks;
    hooks.row_finished = [this](const RowOutcome& outcome) {
      QMetaObject::invokeMethod(
          this,
          [this, converted = outcome.converted, cancelled = outcome.cancelled] {
            RowFinished(converted, cancelled);
          },
          Qt::QueuedConnection);
    };
    ConversionWorker(*engine_, controls_, hooks);
    worker_done_ = true;
    QMetaObject::invokeMethod(
        this, [this] { WorkerFinished(); }, Qt::QueuedConnection);
  });
}

void MainWindow::RowFinished(bool converted, bool cancelled) {
  if (converted) {
    ++tally_.converted;
  } else if (cancelled) {
    tally_.cancelled = true;
  } else {
    ++tally_.failed;
  }
}

void MainWindow::WorkerFinished() {
  // Closing may have stopped and joined the worker first.
  if (!worker_.joinable()) return;
  worker_.join();
  controls_.HoldForBatch(false);
  if (status_.cancel_batch) tally_.cancelled = true;
  ShowBatchOutcome();
  emit BatchEnded();
}

void MainWindow::ShowBatchOutcome() {
  const QString text =
      tally_.cancelled
          ? QStringLiteral("Cancelled")
          : QStringLiteral("%1 converted, %2 failed").arg(tally_.converted).arg(tally_.failed);
  batch_outcome_->setText(text);
}

void MainWindow::StopConversion() {
  controls_.BeginClosing();
  status_.cancel_batch = true;
  status_.abort_job = true;
  // The engine ends its output cleanly and the worker removes its files; meanwhile it and the
  // progress monitor still wait on the controls, so their calls are served here.
  while (!worker_done_) {
    controls_.ServeWaitingCalls();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (worker_.joinable()) worker_.join();
  controls_.HoldForBatch(false);
  emit BatchEnded();
}

void MainWindow::SaveOnce() {
  if (settings_saved_) return;
  settings_saved_ = true;
  OutputOptions options;
  options.fps = fps_->currentText().toStdString();
  options.video_bitrate = video_bitrate_->text().toStdString();
  options.audio_bitrate = audio_bitrate_->currentText().toStdString();
  options.aspect = aspect_->currentText().toStdString();
  options.size = size_->currentText().toStdString();
  options.format = format_->currentText().toStdString();
  options.preview = preview_box_->isChecked();
  options.deinterlace = deinterlace_box_->isChecked();
  options.save_into_folder = !save_beside_->isChecked();
  SaveSettings(setup_.settings, options);
}

void MainWindow::CloseWithoutAsking() {
  ask_before_closing_ = false;
  // Qt ignores a close() within closeEvent: with the question open, stopping the batch is
  // enough, since that closes the question and the close in hand goes on.
  if (asking_to_stop_) {
    if (IsConverting()) StopConversion();
    return;
  }
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (IsConverting() && ask_before_closing_) {
    asking_to_stop_ = true;
    const bool stop = setup_.services.confirm_stop && setup_.services.confirm_stop(this);
    asking_to_stop_ = false;
    // The question runs the event loop: the batch may have ended meanwhile, and then there is
    // nothing left to stop and the window closes as asked, whatever the answer.
    if (!stop && IsConverting()) {
      event->ignore();
      return;
    }
  }
  if (IsConverting()) StopConversion();
  SaveOnce();
  event->accept();
}

void MainWindow::reject() {
  RunCommand(control::kCancel);
}

void MainWindow::AddFilesFromDialog() {
  if (!setup_.services.choose_files) return;
  list_->AddFiles(setup_.services.choose_files(this));
}

void MainWindow::ChooseOutputFolder() {
  if (!setup_.services.choose_folder) return;
  const QString folder = setup_.services.choose_folder(this);
  if (folder.isEmpty()) return;
  output_folder_->setText(folder);
  SaveOutputFolder(setup_.settings, folder.toStdString());
}

void MainWindow::ApplyPreset(int command_id) {
  const auto preset = std::ranges::find(kPresetTable, command_id, &Preset::command_id);
  if (preset == kPresetTable.end()) return;
  format_->setCurrentIndex(preset->format);
  size_->setCurrentIndex(preset->size);
  aspect_->setCurrentIndex(preset->aspect);
  fps_->setCurrentIndex(preset->fps);
  video_bitrate_->setText(QString::fromLatin1(
      preset->video_bitrate.data(), static_cast<qsizetype>(preset->video_bitrate.size())));
  audio_bitrate_->setCurrentIndex(preset->audio_bitrate);
}
