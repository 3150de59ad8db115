#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QStatusBar>
#include <algorithm>
#include <cctype>
#include <chrono>

#include "batch/option_lists.h"
#include "batch/progress_text.h"
#include "batch/run_batch.h"
#include "batch/size_estimate.h"
#include "engine/job/job_runner.h"
#include "ui/about_box.h"
#include "ui/background_priority.h"
#include "ui/desktop_bus.h"
#include "ui/desktop_notification.h"
#include "ui/icons.h"
#include "ui/memory_release.h"
#include "ui/preview_frame.h"
#include "ui/result_notification.h"

namespace {

constexpr int kStatusBarId = 1;
constexpr char kWindowTitle[] = "Tovalin V1.1";
constexpr int kTimesRefreshMs = 500;
constexpr int kClientWidth = 429;  // dialog units
constexpr int kClientHeight = 283;

enum class Kind {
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
  const char* text;         // "&" marks the Alt shortcut
  int x, y, width, height;  // dialog units
  const char* accessible;   // what a screen reader calls it; null: its text says it
  int buddy = 0;            // a label's control, which its Alt shortcut reaches
};

constexpr ControlSpec kControlTable[] = {
    {1003, Kind::kButton, "&Convert!", 343, 241, 79, 22, "Convert"},
    {2, Kind::kButton, "Cancel", 263, 241, 76, 22, "Cancel the conversion"},
    {1000, Kind::kPreviewFrame, "", 263, 6, 159, 102, "Preview"},
    {1001, Kind::kFileList, "", 7, 7, 249, 133, "Files to convert"},
    {1002, Kind::kProgressBar, "", 265, 120, 157, 10, "Progress of the file in hand"},
    {1004, Kind::kText, "Processing: ", 279, 110, 105, 9, "File in hand"},
    {0, Kind::kIcon, "", 263, 109, 21, 20, "File in hand"},
    {1005, Kind::kRightText, "0%", 399, 110, 23, 9, "Percent done"},
    {1006, Kind::kText, "", 266, 132, 143, 10, "Conversion step"},
    {1007, Kind::kGroup, "Output directory", 7, 146, 249, 57, nullptr},
    {1008, Kind::kRadio, "Save in the file's &directory", 15, 158, 214, 10, nullptr},
    {1009, Kind::kRadio, "Save &here: ", 15, 172, 49, 12, "Save in the output folder"},
    {1010, Kind::kFolderEdit, "", 15, 186, 203, 12, "Output folder"},
    {1011, Kind::kButton, "...", 220, 186, 25, 11, "Choose the output folder"},
    {1012, Kind::kGroup, "Output Format", 264, 146, 158, 91, nullptr},
    {3, Kind::kButton, "&Quit", 7, 241, 70, 22, nullptr},
    {1014, Kind::kText, "F&ormat:", 274, 162, 25, 8, nullptr, 1013},
    {1013, Kind::kDropDown, "", 330, 159, 86, 12, "Format"},
    {1015, Kind::kDropDown, "", 330, 175, 52, 12, "Picture size"},
    {1016, Kind::kText, "Si&ze:", 274, 177, 25, 8, nullptr, 1015},
    {1018, Kind::kDropDown, "", 330, 218, 36, 12, "Audio bit rate in kbit/s"},
    {1030, Kind::kText, "Q&uality:", 369, 221, 28, 8, nullptr, 1029},
    {1029, Kind::kNumberEdit, "", 398, 218, 18, 12,
     "Quality of H.264, H.265 and AV1: the encoder's constant rate factor, lower is better; "
     "empty for the format's usual, 0 for the video bit rate"},
    {1019, Kind::kText, "&Video Bitrate:", 274, 207, 50, 8, nullptr, 1023},
    {1020, Kind::kText, "&Audio Bitrate:", 275, 221, 53, 8, nullptr, 1018},
    {1021, Kind::kDropDown, "", 330, 190, 86, 12, "Frames per second"},
    {1022, Kind::kText, "Fp&s:", 274, 191, 25, 8, nullptr, 1021},
    {1023, Kind::kNumberEdit, "", 329, 205, 29, 12,
     "Video bit rate in kbit/s, 0 for constant quality"},
    {1024, Kind::kText, "kbit/s", 364, 207, 23, 9, nullptr},
    {1017, Kind::kDropDown, "", 385, 175, 31, 12, "Aspect ratio"},
    {1025, Kind::kCheckBox, "Previe&w during conversion", 17, 220, 103, 10, nullptr},
    {1028, Kind::kText, "Dein&terlace:", 123, 221, 45, 8, nullptr, 1027},
    {1027, Kind::kDropDown, "", 169, 219, 81, 12, "Deinterlacing"},
    {1026, Kind::kGroup, "Option", 8, 208, 248, 29, nullptr},
};

// The keyboard's way through the window: the list, the output folder and options below it,
// the format's options on the right from the top down, then the buttons from left to right.
constexpr int kTabOrder[] = {1001, 1008, 1009, 1010, 1011, 1025, 1027, 1013, 1015,
                             1017, 1021, 1023, 1018, 1029, 3,    2,    1003};

// How a control follows the window when it is resized: the list takes the new room, the
// controls right of it and below it move with its edges.
enum Follow : unsigned {
  kStays = 0,
  kMovesRight = 1,
  kMovesDown = 2,
  kWidens = 4,
  kGrowsTaller = 8,
};

constexpr int kRightColumn = 263;  // dialog units: where the preview's column starts
constexpr int kBelowList = 146;    // and where the rows below the list start

unsigned FollowOf(const ControlSpec& spec) {
  if (spec.kind == Kind::kFileList) return kWidens | kGrowsTaller;
  unsigned follow = spec.y >= kBelowList ? kMovesDown : kStays;
  if (spec.x >= kRightColumn) return follow | kMovesRight;
  // The output folder's row and the option box widen with the list above them.
  if (spec.id == control::kBrowse) return follow | kMovesRight;
  if (spec.id == control::kOutputFolder || spec.kind == Kind::kGroup) return follow | kWidens;
  return follow;
}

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
       {{"&Add MTS/M2TS file...", command::kAddFile},
        {"Add &Folder...", command::kAddFolder},
        {"&Clear List", command::kClearList},
        {nullptr, 0},
        {"&Quit", command::kMenuQuit}}},
      {"S&election",
       {{"Select &All", command::kSelectAll}, {"&Unselect All", command::kUnselectAll}}},
      {"&Presets", {}},
      {"&Information", {{"&About", command::kAbout}}},
  };
  // A separator after "WMV HD", "DVD NTSC", "FLV - High Quality", "Ipod Format",
  // "Avi - High Quality", "MP4 H.264 Full HD" and "AV1 archive".
  for (const Preset& preset : kPresetTable) {
    menus[2].items.push_back({preset.menu_text.data(), preset.command_id});
    if (preset.command_id == 32778 || preset.command_id == 32787 || preset.command_id == 32780 ||
        preset.command_id == 32782 || preset.command_id == 32785 || preset.command_id == 32789 ||
        preset.command_id == 32792) {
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
  return QFileDialog::getOpenFileNames(parent, QStringLiteral("Add Recordings"), QString(),
                                       CamcorderFileFilter());
}

QString ChooseSourceFolderWithDialog(QWidget* parent) {
  return QFileDialog::getExistingDirectory(parent, QStringLiteral("Add a Card or Folder"));
}

// Not modal: the rows the folder gave are there to be looked at beside it.
void ShowFolderNotesInBox(QWidget* parent, const QStringList& notes) {
  if (notes.isEmpty()) return;
  // The first note is the heading, naming the folder.
  auto* box = new QMessageBox(QMessageBox::Information, parent->windowTitle(), notes.first(),
                              QMessageBox::Ok, parent);
  box->setInformativeText(notes.mid(1).join('\n'));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

QString ChooseFolderWithDialog(QWidget* parent, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose the Output Folder"),
                                           start);
}

bool AskToStopConversion(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, parent->windowTitle(),
                  QStringLiteral("A file is being converted.\n"
                                 "Stop the conversion and quit?"),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  // A batch that ends, or is stopped otherwise, while the question is open leaves nothing to
  // ask about.
  if (auto* window = qobject_cast<MainWindow*>(parent)) {
    QObject::connect(window, &MainWindow::Stopping, &box, &QMessageBox::reject);
    QObject::connect(window, &MainWindow::BatchEnded, &box, &QMessageBox::reject);
  }
  return box.exec() == QMessageBox::Yes;
}

bool AskToCancelConversion(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, parent->windowTitle(),
                  QStringLiteral("Cancel the conversion?"), QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setDefaultButton(QMessageBox::No);
  if (auto* window = qobject_cast<MainWindow*>(parent)) {
    QObject::connect(window, &MainWindow::Stopping, &box, &QMessageBox::reject);
    QObject::connect(window, &MainWindow::BatchEnded, &box, &QMessageBox::reject);
  }
  return box.exec() == QMessageBox::Yes;
}

// The notification outlives each batch, to hear of its button being pressed later.
std::function<void(const QString&, const QString&, const QString&)> DesktopResultNotification() {
  std::shared_ptr<ResultNotification> notification;
  return
      [notification](const QString& summary, const QString& body, const QString& result) mutable {
        if (!notification) {
          notification = std::make_shared<ResultNotification>(
              QDBusConnection::sessionBus(), [](const QString& file) {
                if (!ShowItemInFileManager(QDBusConnection::sessionBus(), file)) {
                  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
                }
              });
        }
        notification->Notify(summary, body, result);
      };
}

}  // namespace

QString CamcorderFileFilter() {
  return QStringLiteral("Camcorder recordings (*.mts *.MTS *.m2ts *.M2TS *.mp4 *.MP4 *.mov *.MOV)");
}

WindowServices DesktopServices() {
  return {ChooseFilesWithDialog,
          ChooseSourceFolderWithDialog,
          ShowFolderNotesInBox,
          ChooseFolderWithDialog,
          DesktopUrlOpener(),
          [](const QString& summary, const QString& body) { NotifyDesktop(summary, body); },
          AskToStopConversion,
          AskToCancelConversion,
          MediaFileFacts,
          [](const QString& file) {
            return ShowItemInFileManager(QDBusConnection::sessionBus(), file);
          },
          DesktopResultNotification(),
          [](std::optional<double> progress) {
            ShowLauncherProgress(QDBusConnection::sessionBus(), QGuiApplication::desktopFileName(),
                                 progress);
          }};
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
                           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      setup_(std::move(setup)) {
  if (setup_.settings.path.empty()) setup_.settings = UserSettingsFile();
  setWindowTitle(QString::fromLatin1(kWindowTitle));
  since_open_.start();
  times_timer_.setInterval(kTimesRefreshMs);
  connect(&times_timer_, &QTimer::timeout, this, [this] { ShowBatchTimes(); });
  // Some desktop styles draw the keyboard's focus so faintly on a default button or a list
  // that it cannot be found; a frame in the highlight colour can.
  setStyleSheet(
      QStringLiteral("QPushButton:focus { border: 2px solid palette(highlight); border-radius: 3px;"
                     " background: palette(button); padding: 2px; }"
                     " QTreeView:focus { border: 2px solid palette(highlight); }"));
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  setFont(font);
  units_ = DialogUnitsFor(font);
  CreateMenu();
  CreateControls();

  // The engine's messages reach the window as the batch's events, about their row.
  engine_ = InitEngine(status_, &preview_);
  // Without SDL there is no preview, and nothing else changes.
  preview_frame_->AttachSurface(preview_);
  CreateStatusBar();
  const StoredSettings stored = ReadStoredSettings(setup_.settings);
  RestoreSettings(stored);
  ConnectEstimates();
  // A dialog without an owner centres itself on the screen when it is first shown.
}

MainWindow::~MainWindow() {
  // Gone without closing (by its owner): the batch is stopped and waited for here, the one
  // place where nothing is left to keep responsive.
  if (IsConverting()) {
    RequestStop();
    batch_thread_.join();
  }
  SaveOnce();
  // The reading thread probes through the preview surface, which goes before the children.
  delete list_;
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
      commands_.insert(item.command_id, action);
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
  base_size_ = QSize(client_size.width(), menu_height + client_size.height());
  setMinimumSize(base_size_);
  resize(base_size_);

  for (const ControlSpec& spec : kControlTable) {
    const QString text = QString::fromLatin1(spec.text);
    QWidget* widget = nullptr;
    switch (spec.kind) {
      case Kind::kButton: {
        auto* button = new QPushButton(text, client_);
        // No button answers Enter: typed into a field, it would start or stop a batch.
        button->setAutoDefault(false);
        button->setDefault(false);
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
        // A row the batch has taken stays; one it has yet to take leaves the batch with it.
        list_->SetWithdrawal([this](int id) { return !pending_ || pending_->Withdraw(id); });
        if (setup_.services.open_url) list_->SetFolderOpener(setup_.services.open_url);
        list_->SetItemShower(setup_.services.show_item);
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
      case Kind::kNumberEdit: {
        auto* edit = new QLineEdit(client_);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        (spec.id == control::kQuality ? quality_ : video_bitrate_) = edit;
        widget = edit;
        break;
      }
      case Kind::kDropDown:
        widget = new QComboBox(client_);
        break;
      case Kind::kCheckBox:
        widget = preview_box_ = new QCheckBox(text, client_);
        connect(preview_box_, &QCheckBox::clicked, this, [this] { RunCommand(control::kPreview); });
        break;
    }
    widget->setGeometry(units_.Rect(spec.x, spec.y, spec.width, spec.height));
    if (spec.accessible) widget->setAccessibleName(QString::fromLatin1(spec.accessible));
    placed_.push_back({widget, widget->geometry(), FollowOf(spec)});
    if (spec.id != 0) {
      widget->setObjectName(QString::number(spec.id));
      widgets_.insert(spec.id, widget);
    }
  }
  for (const ControlSpec& spec : kControlTable) {
    if (spec.buddy != 0) static_cast<QLabel*>(Control(spec.id))->setBuddy(Control(spec.buddy));
  }
  for (size_t stop = 1; stop < std::size(kTabOrder); ++stop) {
    QWidget::setTabOrder(Control(kTabOrder[stop - 1]), Control(kTabOrder[stop]));
  }
  convert_ = static_cast<QPushButton*>(Control(control::kConvert));
  browse_ = static_cast<QPushButton*>(Control(control::kBrowse));
  format_ = static_cast<QComboBox*>(Control(control::kFormat));
  size_ = static_cast<QComboBox*>(Control(control::kSize));
  fps_ = static_cast<QComboBox*>(Control(control::kFrameRate));
  audio_bitrate_ = static_cast<QComboBox*>(Control(control::kAudioBitRate));
  aspect_ = static_cast<QComboBox*>(Control(control::kAspect));
  deinterlace_ = static_cast<QComboBox*>(Control(control::kDeinterlace));
  key_interval_ = new QLineEdit(client_);
  key_interval_->hide();
  widgets_.insert(control::kKeyInterval, key_interval_);
  Control(control::kCancel)->setEnabled(false);
}

void MainWindow::CreateStatusBar() {
  status_bar_ = new QStatusBar(client_);
  status_bar_->setObjectName(QString::number(kStatusBarId));
  status_bar_->setSizeGripEnabled(false);
  status_bar_->setAccessibleName(QStringLiteral("Status"));
  for (int part = 0; part < 3; ++part) {
    auto* label = new QLabel(status_bar_);
    label->setObjectName(QStringLiteral("part%1").arg(part));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_parts_[part] = label;
  }
  batch_outcome_ = status_parts_[0];
  LayOutStatusBar();
}

void MainWindow::LayOutStatusBar() {
  const int width = client_->width();
  const int height = fontMetrics().height() + 9;
  status_bar_->setGeometry(0, client_->height() - height, width, height);
  // Three parts whose right edges lie 250 and 110 pixels from the right and at the right.
  const int edges[] = {0, width - 250, width - 110, width};
  for (int part = 0; part < 3; ++part) {
    status_parts_[part]->setGeometry(edges[part], 2, edges[part + 1] - edges[part], height - 2);
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (!client_ || base_size_.isEmpty()) return;
  const int grown_wide = std::max(0, width() - base_size_.width());
  const int grown_tall = std::max(0, height() - base_size_.height());
  menu_bar_->setGeometry(0, 0, width(), menu_bar_->height());
  client_->setGeometry(0, menu_bar_->height(), width(), height() - menu_bar_->height());
  for (const PlacedControl& placed : placed_) {
    QRect place = placed.base;
    if (placed.follow & kMovesRight) place.translate(grown_wide, 0);
    if (placed.follow & kMovesDown) place.translate(0, grown_tall);
    if (placed.follow & kWidens) place.setWidth(place.width() + grown_wide);
    if (placed.follow & kGrowsTaller) place.setHeight(place.height() + grown_tall);
    placed.widget->setGeometry(place);
  }
  if (status_bar_) LayOutStatusBar();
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
  Fill(deinterlace_, kDeinterlaceList);

  format_->setCurrentIndex(StoredOptionPosition(kFormatList, options.format, kDefaultFormat));
  size_->setCurrentIndex(StoredOptionPosition(kSizeList, options.size, kDefaultSize));
  fps_->setCurrentIndex(StoredOptionPosition(kFpsList, options.fps, kDefaultFps));
  audio_bitrate_->setCurrentIndex(
      StoredOptionPosition(kAudioBitrateList, options.audio_bitrate, kDefaultAudioBitrate));
  video_bitrate_->setText(QString::fromStdString(options.video_bitrate));
  quality_->setText(QString::fromStdString(options.quality));
  key_interval_->setText(QString::fromStdString(options.key_interval));
  aspect_->setCurrentIndex(StoredOptionPosition(kAspectList, options.aspect, kDefaultAspect));
  preview_box_->setChecked(options.preview);
  status_.preview_enabled = options.preview;
  deinterlace_->setCurrentIndex(StoredOptionPosition(kDeinterlaceList, options.deinterlace, 0));
  ShowFormatControls();
  RestoreWindowShape();
}

void MainWindow::RestoreWindowShape() {
  const QStringList widths =
      QString::fromStdString(ReadSetting(setup_.settings, "window", "columns")).split(',');
  QList<int> columns;
  for (const QString& width : widths) columns << width.toInt();
  list_->SetColumnWidths(columns);
  const QSize stored(
      static_cast<int>(SettingNumber(ReadSetting(setup_.settings, "window", "width"))),
      static_cast<int>(SettingNumber(ReadSetting(setup_.settings, "window", "height"))));
  if (stored.width() > 0 && stored.height() > 0) resize(stored.expandedTo(base_size_));
}

void MainWindow::SaveWindowShape() {
  QStringList widths;
  for (int width : list_->ColumnWidths()) widths << QString::number(width);
  WriteSetting(setup_.settings, "window", "columns", widths.join(',').toStdString());
  WriteSetting(setup_.settings, "window", "width", std::to_string(width()));
  WriteSetting(setup_.settings, "window", "height", std::to_string(height()));
}

void MainWindow::RunCommand(int id) {
  switch (id) {
    case control::kConvert:
      StartConversion();
      return;
    case control::kCancel:
      list_->StopReading();
      RequestStop();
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
    case command::kAddFolder:
      AddFolderFromDialog();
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

void MainWindow::ConnectEstimates() {
  estimates_ = std::make_unique<EstimateQueue>([this] {
    QMetaObject::invokeMethod(
        this, [this] { ShowEstimates(); }, Qt::QueuedConnection);
  });
  const auto show = [this] { ShowEstimates(); };
  for (QComboBox* list : {format_, size_, fps_, audio_bitrate_, aspect_}) {
    connect(list, &QComboBox::currentIndexChanged, this, show);
  }
  connect(video_bitrate_, &QLineEdit::textChanged, this, show);
  connect(quality_, &QLineEdit::textChanged, this, show);
  connect(format_, &QComboBox::currentIndexChanged, this, [this] { ShowFormatControls(); });
  // Another format picked by hand is no longer the preset's target.
  connect(format_, &QComboBox::activated, this, [this] { key_interval_->clear(); });
  connect(list_, &FileList::RowsChanged, this, [this] { RowsChanged(); });
  connect(list_, &FileList::StopAfterRow, this, [this](int id) {
    if (!pending_ || id != row_in_hand_ || stopping_) return;
    pending_->StopAfterTaken();
    batch_outcome_->setText(QStringLiteral("The batch stops after this file"));
  });
  connect(list_, &FileList::ReadingChanged, this, [this](bool reading) {
    Control(control::kCancel)->setEnabled((IsConverting() && !stopping_) || reading);
  });
  connect(list_, &FileList::PassedOver, this, [this](const QStringList& reasons) {
    batch_outcome_->setText(reasons.join(QStringLiteral("; ")));
    batch_outcome_->setToolTip(reasons.join('\n'));
  });
  connect(list_, &FileList::FolderNotes, this, [this](const QStringList& notes) {
    if (setup_.services.show_folder_notes) setup_.services.show_folder_notes(this, notes);
  });
}

ConversionChoices MainWindow::Choices() const {
  return ChoicesOf({format_, size_, fps_, video_bitrate_, audio_bitrate_, aspect_, quality_,
                    key_interval_, deinterlace_, save_beside_, output_folder_});
}

SampleRequest MainWindow::RowRequest(const ConversionChoices& choices, int row) const {
  const QueueRow& listed = list_->Queue().Row(row);
  return {choices, listed.source, listed.parts,
          EstimateSeconds(list_->RowSeconds(row), listed.source)};
}

void MainWindow::ShowEstimates() {
  const ConversionChoices choices = Choices();
  std::vector<SampleRequest> requests;
  QueueModel& queue = list_->Queue();
  for (int row = 0; row < list_->RowCount(); ++row) {
    // Without its length a row's estimate would be wrong; it comes with the row's facts.
    if (queue.Row(row).reading) {
      queue.SetEstimate(row, QString(), 0);
      continue;
    }
    requests.push_back(RowRequest(choices, row));
    const EstimateAnswer answer = estimates_->Answer(requests.back());
    const QString text = answer.bytes   ? QString::fromStdString(ByteCountText(*answer.bytes))
                         : answer.known ? QString()
                                        : QStringLiteral("…");
    queue.SetEstimate(row, text, answer.bytes.value_or(0));
  }
  estimates_->Ask(requests);
}

QString MainWindow::SpaceShortfallOfBatch(const ConversionChoices& choices) {
  std::vector<SpaceNeed> needs;
  int64_t intermediate = 0;
  const QueueModel& queue = list_->Queue();
  for (int row = 0; row < list_->RowCount(); ++row) {
    const QueueRow& listed = queue.Row(row);
    if (!listed.ticked || listed.state != RowState::kWaiting) continue;
    const SampleRequest request = RowRequest(choices, row);
    // A sample estimate counts once it is known.
    const int64_t bytes = estimates_->Answer(request).bytes.value_or(0);
    needs.push_back({choices.placing.beside_source ? request.source.parent_path()
                                                   : choices.placing.output_folder,
                     bytes});
    // Rows go one after another: the intermediate files of one row at a time.
    intermediate =
        std::max(intermediate, EstimateIntermediateBytes(bytes, request.duration_seconds));
  }
  needs.push_back({QDir::tempPath().toStdString(), intermediate});
  return QString::fromStdString(SpaceShortfall(needs));
}

void MainWindow::StartConversion() {
  // One batch at a time: "Convert!" stays disabled until the batch's thread has ended.
  if (IsConverting()) return;
  const ConversionChoices choices = Choices();
  // Found out now, not when the disk is full halfway through the batch.
  if (const QString shortfall = SpaceShortfallOfBatch(choices); !shortfall.isEmpty()) {
    batch_outcome_->setText(QStringLiteral("Not started: ") + shortfall);
    return;
  }
  batch_choices_ = choices;
  std::vector<QueuedRow> rows = list_->Queue().QueueWaiting(choices);
  std::vector<int64_t> row_bytes;
  for (const QueuedRow& row : rows) {
    const int position = list_->Queue().PositionOf(row.id);
    row_bytes.push_back(static_cast<int64_t>(list_->Queue().Row(position).source_bytes));
  }
  pending_ = std::make_unique<PendingRows>(std::move(rows));
  HoldForBatch(true);
  estimates_->Hold(true);
  tally_ = {};
  last_result_.clear();
  batch_outcome_->clear();
  clock_.Start(std::move(row_bytes), since_open_.elapsed());
  row_fraction_ = 0.0;
  row_in_hand_ = 0;
  times_timer_.start();
  status_.cancel_batch = false;
  status_.abort_job = false;
  batch_thread_ = std::thread([this] {
    LowerThisThreadsPriority();
    BatchRequest request;
    request.keep_library_log = true;
    RunBatch(*engine_, *pending_, request, posted_events_);
    // The window joins the thread when it hears of its end, which is at once.
    QMetaObject::invokeMethod(
        this, [this] { BatchThreadEnded(); }, Qt::QueuedConnection);
  });
}

void MainWindow::HoldForBatch(bool hold) {
  for (QWidget* held : std::initializer_list<QWidget*>{
           convert_, save_beside_, Control(control::kSaveHere), browse_, format_, size_, fps_,
           video_bitrate_, audio_bitrate_, aspect_, deinterlace_, quality_}) {
    held->setEnabled(!hold);
  }
  for (auto command = commands_.cbegin(); command != commands_.cend(); ++command) {
    if (command.key() >= command::kFirstPreset && command.key() <= command::kLastPreset) {
      command.value()->setEnabled(!hold);
    }
  }
  Control(control::kCancel)->setEnabled(hold || list_->IsReading());
  if (hold) return;
  browse_->setEnabled(!save_beside_->isChecked());
  ShowFormatControls();
}

void MainWindow::RowsChanged() {
  if (IsConverting() && !stopping_) {
    QueueModel& queue = list_->Queue();
    std::vector<QueuedRow> rows = queue.QueueWaiting(batch_choices_);
    std::vector<int64_t> rows_to_go;
    if (const int in_hand = queue.PositionOf(row_in_hand_); in_hand >= 0) {
      rows_to_go.push_back(static_cast<int64_t>(queue.Row(in_hand).source_bytes));
    }
    for (const QueuedRow& row : rows) {
      rows_to_go.push_back(static_cast<int64_t>(queue.Row(queue.PositionOf(row.id)).source_bytes));
    }
    clock_.Replan(std::move(rows_to_go));
    pending_->Replace(std::move(rows));
  }
  ShowEstimates();
}

void MainWindow::ShowBatchTimes() {
  const BatchTimes times = clock_.At(since_open_.elapsed(), row_fraction_);
  const auto left = [](const std::optional<int64_t>& ms) {
    return ms ? QStringLiteral(", %1 left").arg(QString::fromStdString(DurationClockText(*ms)))
              : QString();
  };
  status_parts_[1]->setText(
      QStringLiteral("File %1%2")
          .arg(QString::fromStdString(DurationClockText(times.row_elapsed_ms)))
          .arg(left(times.row_left_ms)));
  status_parts_[2]->setText(
      QStringLiteral("All %1%2")
          .arg(QString::fromStdString(DurationClockText(times.batch_elapsed_ms)))
          .arg(left(times.batch_left_ms)));
  setWindowTitle(
      QStringLiteral("%1 % - %2").arg(times.batch_percent).arg(QLatin1String(kWindowTitle)));
  if (setup_.services.show_progress) setup_.services.show_progress(times.batch_percent / 100.0);
}

void MainWindow::ShowIdleProgress() {
  ShowFileInHand(QString());
  static_cast<QLabel*>(Control(control::kPercent))->setText(QStringLiteral("0%"));
  static_cast<QProgressBar*>(Control(control::kProgressBar))->setValue(0);
  if (!stopping_) static_cast<QLabel*>(Control(control::kPhase))->clear();
}

void MainWindow::ShowFileInHand(const QString& title) {
  // A long file name is cut in its middle, between whole characters, and shown whole on
  // hovering: the label's width is fixed by the window's layout.
  auto* label = static_cast<QLabel*>(Control(control::kProcessing));
  const QString text = QStringLiteral("Processing: ") + title;
  const QString shown = label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width());
  label->setText(shown);
  label->setToolTip(shown == text ? QString() : text);
}

void MainWindow::RowStarted(const RowOutcome& row) {
  row_in_hand_ = row.row_id;
  row_fraction_ = 0.0;
  list_->Queue().RowStarted(row, batch_choices_);
  clock_.RowStarted(since_open_.elapsed());
  if (const int position = list_->Queue().PositionOf(row.row_id); position >= 0) {
    list_->EnsureRowVisible(position);
  }
  ShowFileInHand(QString::fromStdString(row.title));
}

void MainWindow::RowPhase(int row_id, const std::string& phase) {
  list_->Queue().RowPhase(row_id, phase);
  if (!stopping_) {
    static_cast<QLabel*>(Control(control::kPhase))->setText(QString::fromStdString(phase));
  }
}

void MainWindow::RowProgressed(int row_id, const RowProgress& progress) {
  list_->Queue().RowProgressed(row_id, progress);
  row_fraction_ = progress.percent / 100.0;
  static_cast<QProgressBar*>(Control(control::kProgressBar))->setValue(progress.percent);
  static_cast<QLabel*>(Control(control::kPercent))
      ->setText(QString::fromStdString(PercentageText(progress.percent)));
  if (!stopping_) {
    static_cast<QLabel*>(Control(control::kPhase))
        ->setText(QString::fromStdString(StatisticsText(progress.frames_per_second)));
  }
}

void MainWindow::Message(int row_id, const std::string& text, const std::string& /*title*/) {
  list_->Queue().AddNote(row_id, QString::fromStdString(text));
}

void MainWindow::RowFinished(const RowOutcome& row) {
  list_->Queue().RowFinished(row);
  row_in_hand_ = 0;
  row_fraction_ = 0.0;
  clock_.RowFinished();
  clock_.RowStarted(since_open_.elapsed());
  if (row.converted) {
    ++tally_.converted;
    last_result_ = QString::fromStdString(row.output.string());
  } else if (row.cancelled) {
    tally_.cancelled = true;
  } else {
    ++tally_.failed;
  }
  ShowIdleProgress();
}

void MainWindow::BatchThreadEnded() {
  // The destructor may have stopped and joined the thread first.
  if (!batch_thread_.joinable()) return;
  batch_thread_.join();
  pending_.reset();
  ReturnFreedMemory();
  list_->Queue().ForgetQueued();
  if (status_.cancel_batch) tally_.cancelled = true;
  stopping_ = false;
  row_in_hand_ = 0;
  HoldForBatch(false);
  estimates_->Hold(false);
  times_timer_.stop();
  status_parts_[1]->clear();
  status_parts_[2]->clear();
  setWindowTitle(QString::fromLatin1(kWindowTitle));
  if (setup_.services.show_progress) setup_.services.show_progress(std::nullopt);
  ShowIdleProgress();
  ShowBatchOutcome();
  emit BatchEnded();
  if (close_when_ended_) close();
  if (quit_when_ended_) QCoreApplication::exit(0);
}

void MainWindow::ShowBatchOutcome() {
  QString text =
      tally_.cancelled
          ? QStringLiteral("Cancelled")
          : QStringLiteral("%1 converted, %2 failed").arg(tally_.converted).arg(tally_.failed);
  if (tally_.failed > 0) text += QStringLiteral(": see the list");
  batch_outcome_->setText(text);
  // A batch runs long enough for its user to look elsewhere.
  if (tally_.cancelled || tally_.converted + tally_.failed == 0) return;
  if (setup_.services.notify_result) {
    setup_.services.notify_result(QStringLiteral("Tovalin"), text, last_result_);
  } else if (setup_.services.notify) {
    setup_.services.notify(QStringLiteral("Tovalin"), text);
  }
}

void MainWindow::RequestStop() {
  if (!IsConverting()) return;
  status_.cancel_batch = true;
  status_.abort_job = true;
  if (pending_) pending_->Clear();
  if (stopping_) return;
  stopping_ = true;
  static_cast<QLabel*>(Control(control::kPhase))->setText(QStringLiteral("Stopping…"));
  Control(control::kCancel)->setEnabled(false);
  emit Stopping();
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
  options.deinterlace = deinterlace_->currentText().toStdString();
  options.quality = quality_->text().toStdString();
  options.key_interval = key_interval_->text().toStdString();
  options.save_into_folder = !save_beside_->isChecked();
  SaveSettings(setup_.settings, options);
  SaveWindowShape();
}

void MainWindow::CloseWithoutAsking() {
  ask_before_closing_ = false;
  // Qt ignores a close() within closeEvent: with the question open, stopping the batch is
  // enough, since that closes the question and the close in hand goes on.
  if (asking_to_stop_) {
    RequestStop();
    close_when_ended_ = true;
    return;
  }
  close();
}

void MainWindow::QuitNow() {
  CloseWithoutAsking();
  // Each open dialog runs an event loop of its own, which would keep the program until
  // someone answered it; exit ends them all, the desktop's file dialogs included.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog != this && dialog->isVisible()) dialog->reject();
  }
  // A batch being stopped ends first, within a moment, and then the program.
  if (IsConverting()) {
    quit_when_ended_ = true;
    return;
  }
  QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (IsConverting() && ask_before_closing_ && !stopping_) {
    asking_to_stop_ = true;
    const bool stop = setup_.services.confirm_stop && setup_.services.confirm_stop(this);
    asking_to_stop_ = false;
    // The question runs the event loop: the batch may have ended meanwhile, and then there is
    // nothing left to stop and the window closes as asked, whatever the answer.
    if (!stop && IsConverting() && !stopping_) {
      event->ignore();
      return;
    }
  }
  list_->StopReading();
  if (IsConverting()) {
    // The window closes once the batch's thread has cleaned up and ended; it stays responsive
    // meanwhile, saying "Stopping…".
    RequestStop();
    close_when_ended_ = true;
    event->ignore();
    return;
  }
  SaveOnce();
  event->accept();
}

void MainWindow::reject() {
  if (list_->IsReading()) list_->StopReading();
  if (!IsConverting() || stopping_) return;
  if (setup_.services.confirm_cancel && !setup_.services.confirm_cancel(this)) return;
  RequestStop();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MainWindow::AddFilesInOrder(const QStringList& paths) {
  list_->AddFilesInOrder(paths);
}

void MainWindow::ConvertWhenListed() {
  if (!list_->IsListing()) {
    RunCommand(control::kConvert);
    return;
  }
  connect(
      list_, &FileList::Listed, this, [this] { RunCommand(control::kConvert); },
      Qt::SingleShotConnection);
}

void MainWindow::AddFilesFromDialog() {
  if (!setup_.services.choose_files) return;
  list_->AddFiles(setup_.services.choose_files(this));
}

void MainWindow::AddFolderFromDialog() {
  if (!setup_.services.choose_source_folder) return;
  const QString folder = setup_.services.choose_source_folder(this);
  if (!folder.isEmpty()) list_->AddFolder(folder);
}

void MainWindow::ChooseOutputFolder() {
  if (!setup_.services.choose_folder) return;
  const QString folder = setup_.services.choose_folder(this, output_folder_->text());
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
  quality_->setText(
      QString::fromLatin1(preset->quality.data(), static_cast<qsizetype>(preset->quality.size())));
  key_interval_->setText(QString::fromLatin1(preset->key_interval.data(),
                                             static_cast<qsizetype>(preset->key_interval.size())));
}

// A format that copies the camera's picture takes no size, rate or bit rate, and only H.264,
// H.265 and AV1 have a quality: the boxes that do not apply are greyed out.
void MainWindow::ShowFormatControls() {
  if (!format_->isEnabled()) return;  // held for a batch, and shown again when it ends
  const FormatRow* format = FindFormat(format_->currentText().toStdString());
  const bool encodes = format == nullptr || !format->copies_picture;
  for (QWidget* box :
       std::initializer_list<QWidget*>{size_, fps_, aspect_, video_bitrate_, deinterlace_}) {
    box->setEnabled(encodes);
  }
  quality_->setEnabled(format != nullptr && format->default_quality > 0);
}
