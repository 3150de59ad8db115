/*
 * The program's main window. It builds the menu bar, the file list, the preview, the option boxes
 * and the buttons, then restores the stored settings. Every button and menu entry reaches
 * RunCommand by its id. StartConversion checks the choices and the free space, hands the ticked
 * waiting rows to a PendingRows, and runs them through RunBatch on a worker thread while the
 * controls are held; BatchThreadEnded is queued back to the window's thread, where it joins that
 * thread and releases the controls. Meanwhile the row events update the queue model, the progress
 * area and the batch clock. Closing, cancelling and quitting all go through RequestStop, and
 * SaveOnce writes the settings a single time.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>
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
#include "ui/card_copy_dialog.h"
#include "ui/desktop_bus.h"
#include "ui/desktop_notification.h"
#include "ui/memory_release.h"
#include "ui/preview_frame.h"
#include "ui/result_notification.h"
#include "ui/settings_writer.h"
#include "ui/window_controls.h"

namespace {

// Set as the status bar's object name, a number as the controls' ids are; the radio buttons' ids
// are read back from their object names in the same way.
constexpr int kStatusBarId = 1;
constexpr char kWindowTitle[] = "Tovalin V1.1";
// The file and batch times in the status bar and the percentage in the title are redrawn this
// often during a batch. The timer starts in StartConversion and stops in BatchThreadEnded.
constexpr int kTimesRefreshMs = 500;

// The keyboard's way through the window: the list and its buttons, where results go, the
// options below the list, the format's options on the right from the top down, then the
// buttons from left to right.
constexpr int kTabOrder[] = {
    control::kFileList,         control::kAddFiles,     control::kAddFolderOrCard,
    control::kSaveBesideSource, control::kSaveHere,     control::kOutputFolder,
    control::kBrowse,           control::kNaming,       control::kFolderPerDay,
    control::kSidecar,          control::kPreview,      control::kDeinterlace,
    control::kFormat,           control::kSize,         control::kAspect,
    control::kFrameRate,        control::kVideoBitRate, control::kAudioBitRate,
    control::kQuality,          control::kSpeed,        command::kQuit,
    control::kCancel,           control::kConvert};

// One menu entry. When it is triggered, RunCommand receives command_id; a null text with id 0 is
// drawn as a separator instead.
struct MenuItem {
  const char* text;  // null: a separator
  int command_id;
};

// A pull-down menu: its title, with its Alt letter marked by '&', and its entries in the order
// shown.
struct Menu {
  const char* title;
  std::vector<MenuItem> items;
};

// The Presets menu sits at index 2 and starts empty. The loop below fills it from kPresetTable in
// table order, so moving Presets to another place in this list would put the presets under another
// title.
std::vector<Menu> MenuBarMenus() {
  std::vector<Menu> menus{
      {"&File",
       {{"&Add MTS/M2TS file...", command::kAddFile},
        {"Add &Folder...", command::kAddFolder},
        {"Copy Car&d...", command::kCopyCard},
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
    // Only the pointer is kept. CreateMenu reads it with QString::fromLatin1(const char*), which
    // runs up to a NUL, so each preset's menu_text must end in one.
    menus[2].items.push_back({preset.menu_text.data(), preset.command_id});
    // The ids are compared as numbers, so renumbering a preset's command_id moves or drops the
    // separator that follows it.
    if (preset.command_id == 32778 || preset.command_id == 32787 || preset.command_id == 32780 ||
        preset.command_id == 32782 || preset.command_id == 32785 || preset.command_id == 32789 ||
        preset.command_id == 32792) {
      menus[2].items.push_back({nullptr, 0});
    }
  }
  return menus;
}

// The presets' menu texts carry no Alt letter of their own: each takes the first of its
// letters and digits that no entry above it took.
QString WithAltLetter(const QString& text, QString& taken) {
  // Example: for text "MP4 x" with taken "m", position 0 gives 'm', which is taken, and position 1
  // gives 'p', which is free. The result is "M&P4 x", and taken becomes "mp".
  for (qsizetype at = 0; at < text.size(); ++at) {
    const QChar letter = text[at].toLower();
    // The letter is lowered before the test, so 'A' and 'a' count as one. Spaces and punctuation
    // never get the mark.
    if (!letter.isLetterOrNumber() || taken.contains(letter)) continue;
    taken += letter;
    return text.left(at) + QLatin1Char('&') + text.mid(at);
  }
  // Every letter and digit is already taken: the entry goes without an Alt letter rather than
  // sharing one.
  return text;
}

// The length is passed explicitly, so the view needs no terminating NUL. ShowPresetInForce uses
// this to compare a preset's strings with the boxes' texts.
QString FromView(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Named files the button under `id` in `controls`. That is how Control(id) and the connections in
// CreateControls reach it later.
QPushButton* CommandButton(const char* text, int id, ControlIndex& controls,
                           const char* accessible = nullptr) {
  auto* button = Named(new QPushButton(QString::fromUtf8(text)), id, controls, accessible);
  // No button answers Enter: typed into a field, it would start or stop a batch.
  button->setAutoDefault(false);
  // A QPushButton inside a QDialog is auto-default unless told otherwise, so both flags are
  // cleared. keyPressEvent also swallows Return and Enter.
  button->setDefault(false);
  return button;
}

// A 16:9 frame as wide as a long line of the progress below it; SDL's surface keeps the size
// the frame has when it is attached, so the frame keeps it too.
QSize PreviewSize(const QFontMetrics& metrics) {
  // Example: with an average character 7 pixels wide, the frame is 252 wide and 252 * 9 / 16 = 141
  // high, since integer division drops the .75.
  const int width = 36 * metrics.averageCharWidth();
  return {width, width * 9 / 16};
}

// True when `stored` is a case-insensitive prefix of `entry`: stored "ab" begins entry "AB cd". An
// empty `stored` would begin every entry, which is why StoredOptionPosition returns early on it.
bool BeginsWith(std::string_view entry, std::string_view stored) {
  // Checking the size first keeps std::equal within `entry`.
  return stored.size() <= entry.size() &&
         std::equal(stored.begin(), stored.end(), entry.begin(), [](char a, char b) {
           // std::tolower takes values of unsigned char (or EOF), so bytes above 127 are cast
           // before they are lowered.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

QString ToQString(const std::filesystem::path& path) {
  // QString::fromStdString reads the bytes as UTF-8.
  return QString::fromStdString(path.string());
}

QStringList ChooseFilesWithDialog(QWidget* parent) {
  // A cancelled dialog gives an empty list, which AddFilesFromDialog passes on as it is.
  return QFileDialog::getOpenFileNames(parent, QStringLiteral("Add Recordings"), QString(),
                                       CamcorderFileFilter());
}

QString ChooseSourceFolderWithDialog(QWidget* parent) {
  // A cancelled dialog gives an empty string; AddFolderFromDialog checks for it before adding
  // anything.
  return QFileDialog::getExistingDirectory(parent, QStringLiteral("Add a Card or Folder"));
}

// Not modal: the rows the folder gave are there to be looked at beside it.
void ShowFolderNotesInBox(QWidget* parent, const QStringList& notes) {
  // A folder that left nothing out opens no box.
  if (notes.isEmpty()) return;
  // The first note is the heading, naming the folder.
  auto* box = new QMessageBox(QMessageBox::Information, parent->windowTitle(), notes.first(),
                              QMessageBox::Ok, parent);
  box->setInformativeText(notes.mid(1).join('\n'));
  // Nothing keeps a pointer to the box, so it deletes itself once closed. If the window goes
  // first, the box goes with it as its child.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

QString ChooseFolderWithDialog(QWidget* parent, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose the Output Folder"),
                                           start);
}

bool AskToStopConversion(QWidget* parent) {
  // exec runs a nested event loop, so the batch's events keep arriving while the question is open.
  // Any outcome other than Yes counts as no.
  QMessageBox box(QMessageBox::Question, parent->windowTitle(),
                  QStringLiteral("A file is being converted.\n"
                                 "Stop the conversion and quit?"),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  // A batch that ends, or is stopped otherwise, while the question is open leaves nothing to
  // ask about.
  if (auto* window = qobject_cast<MainWindow*>(parent)) {
    // reject closes the box without Yes, so a stop made by other means, or the batch's own end,
    // closes the question as a no.
    QObject::connect(window, &MainWindow::Stopping, &box, &QMessageBox::reject);
    QObject::connect(window, &MainWindow::BatchEnded, &box, &QMessageBox::reject);
  }
  return box.exec() == QMessageBox::Yes;
}

// The question that reject asks before stopping a running batch. Like the one above, it closes
// itself when the batch stops or ends.
bool AskToCancelConversion(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, parent->windowTitle(),
                  QStringLiteral("Cancel the conversion?"), QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setDefaultButton(QMessageBox::No);
  // qobject_cast gives null when the parent is not a MainWindow. The box then closes only when it
  // is answered.
  if (auto* window = qobject_cast<MainWindow*>(parent)) {
    QObject::connect(window, &MainWindow::Stopping, &box, &QMessageBox::reject);
    QObject::connect(window, &MainWindow::BatchEnded, &box, &QMessageBox::reject);
  }
  return box.exec() == QMessageBox::Yes;
}

// The notification outlives each batch, to hear of its button being pressed later.
std::function<void(const QString&, const QString&, const QString&)> DesktopResultNotification() {
  // The pointer lives inside the returned lambda, which is mutable so that its first call can fill
  // it. The notification is made on the first finished batch and kept by that function object for
  // later ones.
  std::shared_ptr<ResultNotification> notification;
  return
      [notification](const QString& summary, const QString& body, const QString& result) mutable {
        if (!notification) {
          notification = std::make_shared<ResultNotification>(
              QDBusConnection::sessionBus(), [](const QString& file) {
                // When the file manager cannot be asked to select the result, the result's folder
                // is opened instead.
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
  // Each ending is listed in both cases, so lower-case and upper-case names both match.
  return QStringLiteral("Camcorder recordings (*.mts *.MTS *.m2ts *.M2TS *.mp4 *.MP4 *.mov *.MOV)");
}

WindowServices DesktopServices() {
  // The entries fill WindowServices's members by position, so their order must follow that type's
  // members.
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
            // BatchThreadEnded passes std::nullopt, which takes the progress off the launcher
            // again.
            ShowLauncherProgress(QDBusConnection::sessionBus(), QGuiApplication::desktopFileName(),
                                 progress);
          }};
}

std::filesystem::path CommonVideoFolder() {
  const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  // The standard videos folder when it exists, otherwise the home folder, with "Tovalin" added
  // either way, as in ~/Videos/Tovalin. Nothing is created here.
  const QString parent = !videos.isEmpty() && QFileInfo(videos).isDir() ? videos : QDir::homePath();
  return std::filesystem::path(parent.toStdString()) / "Tovalin";
}

// The position of the first entry that begins with `stored`, ignoring case. The search starts at
// position 1 and tries position 0 last. Example: entries {"Abc", "Ab", "X"} with stored "Ab" give
// 1, although entry 0 also begins with "Ab".
int StoredOptionPosition(std::span<const std::string_view> entries, std::string_view stored,
                         int default_position) {
  // With nothing stored, or nothing to pick from, the caller's default holds.
  if (stored.empty() || entries.empty()) return default_position;
  const size_t count = entries.size();
  for (size_t step = 0; step < count; ++step) {
    // For 3 entries the steps 0, 1, 2 visit positions 1, 2, 0.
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
  // Without a settings path in the setup, the user's settings file is used. With write_behind set
  // here, the destructor calls FinishStoringBehind after SaveOnce.
  if (setup_.settings.path.empty()) setup_.settings = UserSettingsFile();
  setup_.settings.write_behind = true;
  setWindowTitle(QString::fromLatin1(kWindowTitle));
  // The batch clock reads all its times against this timer: clock_.Start, RowStarted and At all
  // take since_open_.elapsed().
  since_open_.start();
  times_timer_.setInterval(kTimesRefreshMs);
  connect(&times_timer_, &QTimer::timeout, this, [this] { ShowBatchTimes(); });
  // Some desktop styles draw the keyboard's focus so faintly on a default button or a list
  // that it cannot be found; a frame in the highlight colour can.
  setStyleSheet(
      QStringLiteral("QPushButton:focus { border: 2px solid palette(highlight); border-radius: 3px;"
                     " background: palette(button); padding: 2px; }"
                     " QTreeView:focus { border: 2px solid palette(highlight); }"));
  // CreateStatusBar builds the window's layout around menu_bar_ and client_, so it must come after
  // the two calls that create them.
  CreateMenu();
  CreateControls();
  CreateStatusBar();

  // The engine's messages reach the window as the batch's events, about their row.
  engine_ = InitEngine(status_, &preview_);
  // Without SDL there is no preview, and nothing else changes.
  preview_frame_->AttachSurface(preview_);
  const StoredSettings stored = ReadStoredSettings(setup_.settings);
  // Restored before ConnectEstimates: estimates_ is made there, and the boxes' change signals are
  // not yet connected, so setting them here cannot reach ShowEstimates without it. RestoreSettings
  // calls the other Show functions itself.
  RestoreSettings(stored);
  ConnectEstimates();
  // A dialog without an owner centres itself on the screen when it is first shown.
}

MainWindow::~MainWindow() {
  // Gone without closing (by its owner): the batch is stopped and waited for here, the one
  // place where nothing is left to keep responsive.
  if (IsConverting()) {
    // RequestStop sets the stop flags, and join then blocks until RunBatch has returned. A
    // BatchThreadEnded still queued afterwards finds the thread no longer joinable.
    RequestStop();
    batch_thread_.join();
  }
  SaveOnce();
  // Runs after SaveOnce, so the settings written there are included.
  FinishStoringBehind();
  // The reading thread probes through the preview surface, which goes before the children.
  delete list_;
}

void MainWindow::CreateMenu() {
  menu_bar_ = new QMenuBar(this);
  // The window lays itself out around its own menu bar.
  menu_bar_->setNativeMenuBar(false);
  auto* presets = new QActionGroup(this);
  // None is ticked once the options differ from every preset.
  presets->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const Menu& menu : MenuBarMenus()) {
    QMenu* pull_down = menu_bar_->addMenu(QString::fromLatin1(menu.title));
    // Starts empty for each pull-down, so a preset's Alt letter only has to differ from those of
    // earlier presets in the same menu. Entries that carry their own '&' are not counted.
    QString taken;
    for (const MenuItem& item : menu.items) {
      if (item.text == nullptr) {
        pull_down->addSeparator();
        continue;
      }
      const int id = item.command_id;
      // Presets are recognised by their id range, both here and in RunCommand and HoldForBatch.
      const bool preset = id >= command::kFirstPreset && id <= command::kLastPreset;
      const QString text = QString::fromLatin1(item.text);
      QAction* action = pull_down->addAction(preset ? WithAltLetter(text, taken) : text);
      // The id becomes the object name, as it does for the controls.
      action->setObjectName(QString::number(id));
      if (preset) {
        action->setCheckable(true);
        presets->addAction(action);
      }
      // HoldForBatch and CommandAction find the actions through this map by id.
      commands_.insert(id, action);
      connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
  }
}

void MainWindow::CreateControls() {
  client_ = new QWidget(this);
  FileFacts facts;
  // The file-facts service is given the preview surface; the list's reading thread probes through
  // it.
  if (setup_.services.file_facts) facts = setup_.services.file_facts(&preview_);
  list_ = Named(new FileList(client_, std::move(facts)), control::kFileList, widgets_,
                "Files to convert");
  // A row the batch has taken stays; one it has yet to take leaves the batch with it.
  list_->SetWithdrawal([this](int id) { return !pending_ || pending_->Withdraw(id); });
  if (setup_.services.open_url) list_->SetFolderOpener(setup_.services.open_url);
  list_->SetItemShower(setup_.services.show_item);
  preview_frame_ = Named(new PreviewFrame(client_), 1000, widgets_, "Preview");
  // The size is fixed from the font at construction and does not follow later font changes.
  preview_frame_->setFixedSize(PreviewSize(fontMetrics()));
  progress_ = BuildProgressArea(widgets_);
  output_ = BuildOutputPanel(widgets_);
  option_boxes_ = BuildOptionBoxes(widgets_);
  format_boxes_ = BuildFormatBoxes(widgets_);
  CommandButton("Add Fi&les…", control::kAddFiles, widgets_, "Add recordings");
  CommandButton("Add Folder or Car&d…", control::kAddFolderOrCard, widgets_,
                "Add a folder of recordings or a camcorder's card");
  CommandButton("&Quit", command::kQuit, widgets_);
  CommandButton("Cancel", control::kCancel, widgets_, "Cancel the conversion");
  // Kept because HoldForBatch and ShowConvertable enable and disable it.
  convert_ = CommandButton("&Convert!", control::kConvert, widgets_, "Convert");
  for (int id : {control::kAddFiles, control::kAddFolderOrCard, command::kQuit, control::kCancel,
                 control::kConvert}) {
    // The add buttons do what the File menu's entries do.
    const int command = id == control::kAddFiles          ? command::kAddFile
                        : id == control::kAddFolderOrCard ? command::kAddFolder
                                                          : id;
    // The cast holds because all five ids were made by CommandButton just above.
    connect(static_cast<QPushButton*>(Control(id)), &QPushButton::clicked, this,
            [this, command] { RunCommand(command); });
  }
  for (QRadioButton* radio : {output_.beside_source, output_.into_folder}) {
    // The id is read back from the object name. RunCommand's kSaveBesideSource and kSaveHere cases
    // then disable or enable Browse.
    const int id = radio->objectName().toInt();
    connect(radio, &QRadioButton::clicked, this, [this, id] { RunCommand(id); });
  }
  connect(output_.browse, &QPushButton::clicked, this, [this] { RunCommand(control::kBrowse); });
  // A folder typed or pasted is one to save into.
  connect(output_.folder, &QLineEdit::textEdited, this, [this] {
    // SaveOnce stores the folder only when this is set. A folder picked with Browse is stored at
    // once by ChooseOutputFolder.
    folder_typed_ = true;
    output_.into_folder->setChecked(true);
    browse_->setEnabled(true);
  });

  // The lambda above reads browse_ only when the text is edited, and by then this line has set it.
  browse_ = output_.browse;
  save_beside_ = output_.beside_source;
  output_folder_ = output_.folder;
  format_ = format_boxes_.format;
  size_ = format_boxes_.size;
  fps_ = format_boxes_.fps;
  audio_bitrate_ = format_boxes_.audio_bitrate;
  aspect_ = format_boxes_.aspect;
  video_bitrate_ = format_boxes_.video_bitrate;
  quality_ = format_boxes_.quality;
  speed_ = format_boxes_.speed;
  deinterlace_ = option_boxes_.deinterlace;
  preview_box_ = option_boxes_.preview;
  connect(preview_box_, &QCheckBox::clicked, this, [this] { RunCommand(control::kPreview); });
  // Has no parent and is never laid out. The window owns it through the unique_ptr, and filing it
  // under kKeyInterval lets presets, Choices and the settings carry a key interval that is not
  // shown.
  key_interval_ = std::make_unique<QLineEdit>();
  widgets_.insert(control::kKeyInterval, key_interval_.get());
  // Enabled later only by HoldForBatch or by the list's ReadingChanged.
  Control(control::kCancel)->setEnabled(false);
  LayOutControls();
  // Needs every control named in kTabOrder, so it comes after they are all made.
  SetTabOrder();
}

// The list and its buttons take the room a larger window gives, beside the preview with the
// progress under it; below them the options, where results go on the left, the format on the
// right.
void MainWindow::LayOutControls() {
  auto* list_buttons = new QHBoxLayout;
  list_buttons->addWidget(Control(control::kAddFiles));
  list_buttons->addWidget(Control(control::kAddFolderOrCard));
  list_buttons->addStretch(1);
  auto* list_column = new QVBoxLayout;
  // The stretch gives the list any extra height in its column, above the add buttons.
  list_column->addWidget(list_, 1);
  list_column->addLayout(list_buttons);

  auto* preview_column = new QVBoxLayout;
  preview_column->addWidget(preview_frame_);
  preview_column->addLayout(progress_.layout);
  // The stretch keeps the preview and the progress at the top of their column.
  preview_column->addStretch(1);

  auto* top = new QHBoxLayout;
  // The list's column takes extra width; the preview column keeps its fixed frame width.
  top->addLayout(list_column, 1);
  top->addLayout(preview_column);

  auto* below_list = new QVBoxLayout;
  below_list->addWidget(output_.group);
  below_list->addWidget(option_boxes_.group);
  below_list->addStretch(1);
  auto* options = new QHBoxLayout;
  options->addLayout(below_list, 1);
  options->addWidget(format_boxes_.group);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Control(command::kQuit));
  buttons->addStretch(1);
  buttons->addWidget(Control(control::kCancel));
  buttons->addWidget(convert_);

  auto* client = new QVBoxLayout(client_);
  // Extra height goes to the list and the preview; the options and buttons keep their natural
  // height.
  client->addLayout(top, 1);
  client->addLayout(options);
  client->addLayout(buttons);
}

void MainWindow::SetTabOrder() {
  // Links each pair of neighbours in kTabOrder: 23 entries give 22 links, from the list to
  // Convert.
  for (size_t stop = 1; stop < std::size(kTabOrder); ++stop) {
    QWidget::setTabOrder(Control(kTabOrder[stop - 1]), Control(kTabOrder[stop]));
  }
}

void MainWindow::CreateStatusBar() {
  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName(QString::number(kStatusBarId));
  status_bar_->setSizeGripEnabled(false);
  status_bar_->setAccessibleName(QStringLiteral("Status"));
  // Part 0 shows the batch's outcome, part 1 the current file's times and part 2 the whole batch's
  // times.
  for (int part = 0; part < 3; ++part) {
    auto* label = new QLabel(status_bar_);
    label->setObjectName(QStringLiteral("part%1").arg(part));
    // A gap between the parts, which have no frames of their own.
    label->setContentsMargins(fontMetrics().averageCharWidth(), 0, 0, 0);
    status_parts_[part] = label;
  }
  batch_outcome_ = status_parts_[0];
  // The outcome takes what the times leave; the times are shown whole however long the batch.
  batch_outcome_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_bar_->addWidget(status_parts_[0], 1);
  // Permanent widgets sit at the right end, and temporary status messages do not cover them.
  status_bar_->addPermanentWidget(status_parts_[1]);
  status_bar_->addPermanentWidget(status_parts_[2]);

  auto* window_layout = new QVBoxLayout(this);
  window_layout->setContentsMargins(0, 0, 0, 0);
  window_layout->setSpacing(0);
  // setMenuBar puts the bar above the client area, outside the layout's items.
  window_layout->setMenuBar(menu_bar_);
  window_layout->addWidget(client_, 1);
  window_layout->addWidget(status_bar_);
}

void MainWindow::RestoreSettings(const StoredSettings& stored) {
  // A stored folder that is gone gives way to the videos folder, for this run only.
  output_folder_->setText(
      ToQString(stored.output_folder.empty() ? CommonVideoFolder() : stored.output_folder));

  const WindowOptions& options = stored.options;
  save_beside_->setChecked(!options.save_into_folder);
  output_.into_folder->setChecked(options.save_into_folder);
  browse_->setEnabled(options.save_into_folder);
  // Index 1 means names by shot time, the same meaning SaveOnce gives it.
  output_.naming->setCurrentIndex(options.name_by_shot_time ? 1 : 0);
  output_.folder_per_day->setChecked(options.folder_per_day);
  output_.sidecar->setChecked(options.xmp_sidecar);

  format_->setCurrentIndex(StoredOptionPosition(kFormatList, options.format, kDefaultFormat));
  const QString size = QString::fromStdString(options.size);
  // A valid size typed by the user is restored as text. Anything else is matched by prefix against
  // the list, and falls back to the default.
  if (size_->findText(size) < 0 && SizeValidator::Takes(size)) {
    size_->setCurrentText(size);  // typed in, not one of the list
  } else {
    size_->setCurrentIndex(StoredOptionPosition(kSizeList, options.size, kDefaultSize));
  }
  fps_->setCurrentIndex(StoredOptionPosition(kFpsList, options.fps, kDefaultFps));
  audio_bitrate_->setCurrentIndex(
      StoredOptionPosition(kAudioBitrateList, options.audio_bitrate, kDefaultAudioBitrate));
  video_bitrate_->setText(QString::fromStdString(options.video_bitrate));
  quality_->setText(QString::fromStdString(options.quality));
  key_interval_->setText(QString::fromStdString(options.key_interval));
  aspect_->setCurrentIndex(StoredOptionPosition(kAspectList, options.aspect, kDefaultAspect));
  speed_->setCurrentIndex(StoredOptionPosition(kSpeedList, options.speed, kDefaultSpeed));
  preview_box_->setChecked(options.preview);
  // Kept in step with the box, as RunCommand does for kPreview, since the engine reads the flag
  // rather than the box.
  status_.preview_enabled = options.preview;
  deinterlace_->setCurrentIndex(StoredOptionPosition(kDeinterlaceList, options.deinterlace, 0));
  // Called directly because the change signals that would run these are connected only later, in
  // ConnectEstimates.
  ShowFormatControls();
  ShowPresetInForce();
  ShowConvertable();
  RestoreWindowShape();
}

void MainWindow::RestoreWindowShape() {
  const QStringList widths =
      QString::fromStdString(ReadSetting(setup_.settings, "window", "columns")).split(',');
  QList<int> columns;
  // toInt gives 0 for anything that is not a number. A missing setting splits into one empty
  // entry, so the list becomes {0}, and SetColumnWidths decides what that means.
  for (const QString& width : widths) columns << width.toInt();
  list_->SetColumnWidths(columns);
  const QSize stored(
      static_cast<int>(SettingNumber(ReadSetting(setup_.settings, "window", "width"))),
      static_cast<int>(SettingNumber(ReadSetting(setup_.settings, "window", "height"))));
  // A stored size missing either side falls back to kDefaultWindowSize.
  QSize shape = stored.width() > 0 && stored.height() > 0 ? stored : kDefaultWindowSize;
  // isEmpty is true when either side is 0 or less. Only the default size is bounded to the
  // screen's free area; a stored size is used as it is.
  if (stored.isEmpty()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      shape = shape.boundedTo(screen->availableGeometry().size());
    }
  }
  // A stored size smaller than the controls need gives way to theirs.
  resize(shape.expandedTo(minimumSizeHint()));
}

void MainWindow::SaveWindowShape() {
  QStringList widths;
  for (int width : list_->ColumnWidths()) widths << QString::number(width);
  // Written as comma-separated numbers, the form RestoreWindowShape splits again.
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
      // Cancel stops the list's reading as well as the batch. RequestStop returns at once when
      // there is no batch.
      list_->StopReading();
      RequestStop();
      return;
    case command::kQuit:
    case command::kMenuQuit:
      // close goes through closeEvent, which may ask before stopping a batch.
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
    case command::kCopyCard:
      OpenCardCopyDialog(this, {setup_.services.choose_folder,
                                [this](const QString& copy) { list_->AddFolder(copy); }});
      return;
    case command::kSelectAll:
      list_->SelectAll();
      return;
    case command::kUnselectAll:
      list_->UnselectAll();
      return;
    default:
      // Ids outside the preset range that no case above handles are ignored.
      if (id >= command::kFirstPreset && id <= command::kLastPreset) ApplyPreset(id);
  }
}

void MainWindow::ConnectEstimates() {
  // The queue's callback posts ShowEstimates with a queued call, which runs it from the window's
  // event loop whatever thread the callback comes on.
  estimates_ = std::make_unique<EstimateQueue>([this] {
    QMetaObject::invokeMethod(
        this, [this] { ShowEstimates(); }, Qt::QueuedConnection);
  });
  const auto show = [this] {
    ShowEstimates();
    ShowPresetInForce();
  };
  for (QComboBox* list : {format_, fps_, audio_bitrate_, aspect_, speed_}) {
    // Each list choice both re-estimates and re-ticks the preset in force.
    connect(list, &QComboBox::currentIndexChanged, this, show);
  }
  // A size being typed is estimated once it is one.
  connect(size_, &QComboBox::currentTextChanged, this, [show](const QString& size) {
    // currentTextChanged fires on each keystroke, so a half-typed size such as "85" is not
    // estimated.
    if (SizeValidator::Takes(size)) show();
  });
  connect(video_bitrate_, &QLineEdit::textChanged, this, show);
  connect(quality_, &QLineEdit::textChanged, this, show);
  // The key interval is not part of the estimate; it only decides which preset matches.
  connect(key_interval_.get(), &QLineEdit::textChanged, this, [this] { ShowPresetInForce(); });
  connect(format_, &QComboBox::currentIndexChanged, this, [this] { ShowFormatControls(); });
  // "0" in the Quality box brings the video bit rate back.
  connect(quality_, &QLineEdit::textChanged, this, [this] { ShowFormatControls(); });
  // Another format picked by hand is no longer the preset's target.
  connect(format_, &QComboBox::activated, this, [this] { key_interval_->clear(); });
  connect(list_, &FileList::RowsChanged, this, [this] { RowsChanged(); });
  connect(&list_->Queue(), &QAbstractItemModel::dataChanged, this, [this] { ShowConvertable(); });
  connect(list_, &FileList::StopAfterRow, this, [this](int id) {
    // Only the row in hand, during a batch that is not already stopping, can end the batch after
    // itself.
    if (!pending_ || id != row_in_hand_ || stopping_) return;
    pending_->StopAfterTaken();
    batch_outcome_->setText(QStringLiteral("The batch stops after this file"));
  });
  connect(list_, &FileList::ReadingChanged, this, [this](bool reading) {
    // Cancel stays usable while a batch runs and is not stopping, or while the list is reading.
    Control(control::kCancel)->setEnabled((IsConverting() && !stopping_) || reading);
  });
  connect(list_, &FileList::PassedOver, this, [this](const QStringList& reasons) {
    // The reasons share one status line, and the tooltip gives them one per line.
    batch_outcome_->setText(reasons.join(QStringLiteral("; ")));
    batch_outcome_->setToolTip(reasons.join('\n'));
  });
  connect(list_, &FileList::FolderNotes, this, [this](const QStringList& notes) {
    if (setup_.services.show_folder_notes) setup_.services.show_folder_notes(this, notes);
  });
}

ConversionChoices MainWindow::Choices() const {
  // Reads every setting widget, key_interval_ included, into one value that the batch and the
  // estimates share.
  return ChoicesOf({format_, size_, fps_, video_bitrate_, audio_bitrate_, aspect_, quality_,
                    key_interval_.get(), deinterlace_, speed_, save_beside_, output_folder_,
                    output_.naming, output_.folder_per_day, output_.sidecar});
}

SampleRequest MainWindow::RowRequest(const ConversionChoices& choices, int row) const {
  const QueueRow& listed = list_->Queue().Row(row);
  // The row's length comes through EstimateSeconds, given the probed seconds and the source.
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
    // Three cases: bytes known gives the size as text, an answer known without bytes leaves the
    // cell empty, and no answer yet shows "…".
    const QString text = answer.bytes   ? QString::fromStdString(ByteCountText(*answer.bytes))
                         : answer.known ? QString()
                                        : QStringLiteral("…");
    queue.SetEstimate(row, text, answer.bytes.value_or(0));
  }
  // All the read rows are asked about together. When answers arrive, the callback runs this
  // function again and fills them in.
  estimates_->Ask(requests);
}

QString MainWindow::SpaceShortfallOfBatch(const ConversionChoices& choices) {
  std::vector<SpaceNeed> needs;
  int64_t intermediate = 0;
  const QueueModel& queue = list_->Queue();
  for (int row = 0; row < list_->RowCount(); ++row) {
    const QueueRow& listed = queue.Row(row);
    // Only rows that the batch would take count: ticked and waiting.
    if (!listed.ticked || listed.state != RowState::kWaiting) continue;
    const SampleRequest request = RowRequest(choices, row);
    // A sample estimate counts once it is known.
    const int64_t bytes = estimates_->Answer(request).bytes.value_or(0);
    // Each row's result needs room where it will be written: beside its source, or in the output
    // folder.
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
  // A problem is shown in the status bar and nothing is held or started.
  if (const QString problem = ChoicesProblem(choices); !problem.isEmpty()) {
    batch_outcome_->setText(QStringLiteral("Not started: ") + problem);
    return;
  }
  // Found out now, not when the disk is full halfway through the batch.
  if (const QString shortfall = SpaceShortfallOfBatch(choices); !shortfall.isEmpty()) {
    batch_outcome_->setText(QStringLiteral("Not started: ") + shortfall);
    return;
  }
  // Kept for the batch's length, because RowsChanged and RowStarted queue rows with these choices
  // even if the boxes change.
  batch_choices_ = choices;
  std::vector<QueuedRow> rows = list_->Queue().QueueWaiting(choices);
  std::vector<int64_t> row_bytes;
  // The sizes follow the order of `rows`, which is the order the clock plans the batch in.
  for (const QueuedRow& row : rows) {
    const int position = list_->Queue().PositionOf(row.id);
    row_bytes.push_back(static_cast<int64_t>(list_->Queue().Row(position).source_bytes));
  }
  // Must exist before the thread starts, since the thread runs through it. It is released only
  // after the thread is joined.
  pending_ = std::make_unique<PendingRows>(std::move(rows));
  HoldForBatch(true);
  estimates_->Hold(true);
  tally_ = {};
  last_result_.clear();
  batch_times_shown_ = false;
  batch_outcome_->clear();
  // The clock is planned from the rows' source sizes and started at the current moment.
  clock_.Start(std::move(row_bytes), since_open_.elapsed());
  row_fraction_ = 0.0;
  // 0 means no row in hand; RowStarted sets the real id.
  row_in_hand_ = 0;
  times_timer_.start();
  // A previous batch's stop left these set, and the engine reads them, so they are cleared before
  // the new thread starts.
  status_.cancel_batch = false;
  status_.abort_job = false;
  batch_thread_ = std::thread([this] {
    LowerThisThreadsPriority();
    BatchRequest request;
    request.keep_library_log = true;
    // Runs every row of pending_, posting the row events through posted_events_, until the rows
    // are done or a stop is requested.
    RunBatch(*engine_, *pending_, request, posted_events_);
    // The window joins the thread when it hears of its end, which is at once.
    QMetaObject::invokeMethod(
        this, [this] { BatchThreadEnded(); }, Qt::QueuedConnection);
  });
}

void MainWindow::HoldForBatch(bool hold) {
  for (QWidget* held : std::initializer_list<QWidget*>{
           convert_, save_beside_, output_.into_folder, browse_, output_folder_, output_.naming,
           output_.folder_per_day, output_.sidecar, format_, size_, fps_, video_bitrate_,
           audio_bitrate_, aspect_, deinterlace_, quality_, speed_}) {
    // Disabled while holding and enabled again afterwards.
    held->setEnabled(!hold);
  }
  for (auto command = commands_.cbegin(); command != commands_.cend(); ++command) {
    if (command.key() >= command::kFirstPreset && command.key() <= command::kLastPreset) {
      // Presets would change the options, so they are held too.
      command.value()->setEnabled(!hold);
    }
  }
  // While holding, Cancel is on; otherwise it stays on only while the list is reading.
  Control(control::kCancel)->setEnabled(hold || list_->IsReading());
  // When releasing, the steps below run: Browse follows the radio buttons again.
  if (hold) return;
  browse_->setEnabled(!save_beside_->isChecked());
  // ShowFormatControls does nothing while format_ is disabled, so it is run again here, once the
  // format box is back on.
  ShowFormatControls();
  ShowConvertable();
}

void MainWindow::RowsChanged() {
  // During a batch that is not stopping, added, removed, moved or ticked rows change what the
  // batch takes next.
  if (IsConverting() && !stopping_) {
    QueueModel& queue = list_->Queue();
    std::vector<QueuedRow> rows = queue.QueueWaiting(batch_choices_);
    std::vector<int64_t> rows_to_go;
    // The clock's plan starts with the row in hand, if it is still listed, followed by the waiting
    // rows in list order.
    if (const int in_hand = queue.PositionOf(row_in_hand_); in_hand >= 0) {
      rows_to_go.push_back(static_cast<int64_t>(queue.Row(in_hand).source_bytes));
    }
    for (const QueuedRow& row : rows) {
      rows_to_go.push_back(static_cast<int64_t>(queue.Row(queue.PositionOf(row.id)).source_bytes));
    }
    clock_.Replan(std::move(rows_to_go));
    // pending_ now holds only the rows just queued. When stopping, pending_ was cleared and stays
    // empty.
    pending_->Replace(std::move(rows));
  }
  ShowConvertable();
  ShowEstimates();
}

void MainWindow::ShowBatchTimes() {
  // Once set, RowProgressed leaves the redrawing to the timer. Before that, the first progress
  // shows the times at once instead of up to half a second later.
  batch_times_shown_ = true;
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
  // Example: at 42 percent the title reads "42 % - " followed by the window's title.
  setWindowTitle(
      QStringLiteral("%1 % - %2").arg(times.batch_percent).arg(QLatin1String(kWindowTitle)));
  // The launcher takes a fraction: 42 becomes 0.42.
  if (setup_.services.show_progress) setup_.services.show_progress(times.batch_percent / 100.0);
}

void MainWindow::ShowIdleProgress() {
  ShowNothingInHand(progress_);
  // While stopping, the phase label keeps its "Stopping…".
  if (!stopping_) progress_.phase->clear();
}

void MainWindow::RowStarted(const RowOutcome& row) {
  row_in_hand_ = row.row_id;
  row_fraction_ = 0.0;
  list_->Queue().RowStarted(row, batch_choices_);
  clock_.RowStarted(since_open_.elapsed());
  // -1 when the row has left the list, and then nothing is scrolled.
  if (const int position = list_->Queue().PositionOf(row.row_id); position >= 0) {
    list_->EnsureRowVisible(position);
  }
  ShowFileInHand(progress_, QString::fromStdString(row.title));
}

void MainWindow::RowPhase(int row_id, const std::string& phase) {
  list_->Queue().RowPhase(row_id, phase);
  // Kept from overwriting "Stopping…".
  if (!stopping_) {
    static_cast<QLabel*>(Control(control::kPhase))->setText(QString::fromStdString(phase));
  }
}

void MainWindow::RowProgressed(int row_id, const RowProgress& progress) {
  list_->Queue().RowProgressed(row_id, progress);
  // The row's share of itself, for the clock's estimates: 40 becomes 0.4.
  row_fraction_ = progress.percent / 100.0;
  if (!batch_times_shown_) ShowBatchTimes();
  ShowPercent(progress_, progress.percent,
              QString::fromStdString(PercentageText(progress.percent)));
  if (!stopping_) {
    // During a row, the phase label shows the frames per second instead of the phase.
    static_cast<QLabel*>(Control(control::kPhase))
        ->setText(QString::fromStdString(StatisticsText(progress.frames_per_second)));
  }
}

void MainWindow::Message(int row_id, const std::string& text, const std::string& /*title*/) {
  // The message becomes a note on its row; the title is not used.
  list_->Queue().AddNote(row_id, QString::fromStdString(text));
}

void MainWindow::RowFinished(const RowOutcome& row) {
  list_->Queue().RowFinished(row);
  row_in_hand_ = 0;
  row_fraction_ = 0.0;
  clock_.RowFinished();
  // The clock starts timing the next row at once.
  clock_.RowStarted(since_open_.elapsed());
  // Exactly one outcome per row. last_result_ keeps the latest converted file for the
  // notification's button.
  if (row.converted) {
    ++tally_.converted;
    last_result_ = QString::fromStdString(row.output.string());
  } else if (row.cancelled) {
    // A cancelled row is not counted as failed.
    tally_.cancelled = true;
  } else {
    ++tally_.failed;
  }
  ShowIdleProgress();
}

void MainWindow::BatchThreadEnded() {
  // The destructor may have stopped and joined the thread first.
  if (!batch_thread_.joinable()) return;
  // The thread posted this call as its last act, so join returns almost at once.
  batch_thread_.join();
  // Released only after the join, since the thread used it until then.
  pending_.reset();
  ReturnFreedMemory();
  list_->Queue().ForgetQueued();
  // A stop that was asked for marks the batch cancelled, even when no row reported a cancel.
  if (status_.cancel_batch) tally_.cancelled = true;
  // Cleared before ShowIdleProgress so that the "Stopping…" phase is cleared as well.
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
  // Also closes an open stop or cancel question, through the connections made in the Ask
  // functions.
  emit BatchEnded();
  // The close now finds no batch, so closeEvent saves the settings and accepts.
  if (close_when_ended_) close();
  if (quit_when_ended_) QCoreApplication::exit(0);
}

void MainWindow::ShowBatchOutcome() {
  QString text =
      tally_.cancelled
          ? QStringLiteral("Cancelled")
          : QStringLiteral("%1 converted, %2 failed").arg(tally_.converted).arg(tally_.failed);
  // Example: "3 converted, 1 failed: see the list".
  if (tally_.failed > 0) text += QStringLiteral(": see the list");
  batch_outcome_->setText(text);
  // A batch runs long enough for its user to look elsewhere.
  if (tally_.cancelled || tally_.converted + tally_.failed == 0) return;
  // The result notification is preferred because it can point at last_result_. The plain one is
  // used only without it.
  if (setup_.services.notify_result) {
    setup_.services.notify_result(QStringLiteral("Tovalin"), text, last_result_);
  } else if (setup_.services.notify) {
    setup_.services.notify(QStringLiteral("Tovalin"), text);
  }
}

void MainWindow::RequestStop() {
  // No batch: nothing to stop.
  if (!IsConverting()) return;
  status_.cancel_batch = true;
  status_.abort_job = true;
  // Emptied so the batch takes no further row; the one in hand is aborted through the flags above.
  if (pending_) pending_->Clear();
  // Repeated calls set the flags and empty the rows again, but only the first updates the window
  // and emits Stopping.
  if (stopping_) return;
  stopping_ = true;
  static_cast<QLabel*>(Control(control::kPhase))->setText(QStringLiteral("Stopping…"));
  Control(control::kCancel)->setEnabled(false);
  // Closes any open stop or cancel question.
  emit Stopping();
}

void MainWindow::SaveOnce() {
  // Both closeEvent and the destructor call this; the flag lets only the first one write.
  if (settings_saved_) return;
  settings_saved_ = true;
  WindowOptions options;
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
  options.speed = speed_->currentText().toStdString();
  options.name_by_shot_time = output_.naming->currentIndex() == 1;
  options.folder_per_day = output_.folder_per_day->isChecked();
  options.xmp_sidecar = output_.sidecar->isChecked();
  SaveSettings(setup_.settings, options);
  // A folder picked with Browse was stored already; an edited one is stored here, trimmed.
  if (folder_typed_)
    SaveOutputFolder(setup_.settings, output_folder_->text().trimmed().toStdString());
  SaveWindowShape();
}

void MainWindow::CloseWithoutAsking() {
  // Later closes skip the question in closeEvent.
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
    // Each visible dialog except this window is rejected, so its nested event loop ends.
    if (dialog && dialog != this && dialog->isVisible()) dialog->reject();
  }
  // A batch being stopped ends first, within a moment, and then the program.
  if (IsConverting()) {
    // BatchThreadEnded exits once the stopped batch's thread has ended.
    quit_when_ended_ = true;
    return;
  }
  QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The question is asked only for a running batch that is not already stopping, and only when
  // asking is on.
  if (IsConverting() && ask_before_closing_ && !stopping_) {
    asking_to_stop_ = true;
    // Without a confirm_stop service, the answer counts as no.
    const bool stop = setup_.services.confirm_stop && setup_.services.confirm_stop(this);
    asking_to_stop_ = false;
    // The question runs the event loop: the batch may have ended meanwhile, and then there is
    // nothing left to stop and the window closes as asked, whatever the answer.
    if (!stop && IsConverting() && !stopping_) {
      event->ignore();
      return;
    }
  }
  // Any reading is stopped whether or not a batch runs.
  list_->StopReading();
  if (IsConverting()) {
    // The window closes once the batch's thread has cleaned up and ended; it stays responsive
    // meanwhile, saying "Stopping…".
    RequestStop();
    close_when_ended_ = true;
    event->ignore();
    return;
  }
  // Reached only with no batch left, so the settings are written exactly once here.
  SaveOnce();
  event->accept();
}

// QDialog calls reject for Escape and would hide the window; here Escape only stops reading and
// offers to cancel a running batch.
void MainWindow::reject() {
  if (list_->IsReading()) list_->StopReading();
  if (!IsConverting() || stopping_) return;
  // Without a confirm_cancel service the batch stops without asking.
  if (setup_.services.confirm_cancel && !setup_.services.confirm_cancel(this)) return;
  RequestStop();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // QDialog's handler would press a default button on Enter, so both keys are swallowed here.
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
  // SingleShotConnection disconnects after the first Listed, so a later listing does not start
  // another batch.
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
  // The dialog opens at the folder now in the box; an empty result means cancelled.
  const QString folder = setup_.services.choose_folder(this, output_folder_->text());
  if (folder.isEmpty()) return;
  output_folder_->setText(folder);
  // Stored at once; SaveOnce stores only typed folders.
  SaveOutputFolder(setup_.settings, folder.toStdString());
}

void MainWindow::ApplyPreset(int command_id) {
  // The preset is looked up by command_id; an id missing from kPresetTable changes nothing.
  const auto preset = std::ranges::find(kPresetTable, command_id, &Preset::command_id);
  if (preset == kPresetTable.end()) return;
  // Each setCurrentIndex fires currentIndexChanged, so the estimates and the preset ticks follow
  // through ConnectEstimates. None fires activated, so the key interval is not cleared before it
  // is set below.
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

void MainWindow::ShowFormatControls() {
  if (!format_->isEnabled()) return;  // held for a batch, and shown again when it ends
  ShowBoxesInUse(format_boxes_, option_boxes_,
                 BoxesUsedBy(FindFormat(format_->currentText().toStdString()),
                             quality_->text().toStdString()));
}

void MainWindow::ShowPresetInForce() {
  const auto shows = [this](const Preset& preset) {
    return format_->currentIndex() == preset.format &&
           size_->currentText() == FromView(kSizeList[static_cast<size_t>(preset.size)]) &&
           aspect_->currentIndex() == preset.aspect && fps_->currentIndex() == preset.fps &&
           video_bitrate_->text() == FromView(preset.video_bitrate) &&
           audio_bitrate_->currentIndex() == preset.audio_bitrate &&
           quality_->text() == FromView(preset.quality) &&
           key_interval_->text() == FromView(preset.key_interval);
  };
  // The first preset that matches every box is ticked. With none, every entry is unticked, which
  // ExclusiveOptional allows.
  const auto in_force = std::ranges::find_if(kPresetTable, shows);
  for (const Preset& preset : kPresetTable) {
    if (QAction* action = CommandAction(preset.command_id)) {
      action->setChecked(in_force != kPresetTable.end() &&
                         preset.command_id == in_force->command_id);
    }
  }
}

void MainWindow::ShowConvertable() {
  const QueueModel& queue = list_->Queue();
  bool waiting = false;
  // Stops at the first ticked waiting row, enough to enable Convert.
  for (int row = 0; row < queue.rowCount() && !waiting; ++row) {
    waiting = queue.Row(row).ticked && queue.Row(row).state == RowState::kWaiting;
  }
  convert_->setEnabled(waiting && !IsConverting());
}

QString MainWindow::ChoicesProblem(const ConversionChoices& choices) {
  // The size is checked first and its problem returned alone, the message filled with
  // kSmallestSide and kLargestSide.
  if (!SizeValidator::Takes(size_->currentText())) {
    return QStringLiteral(
               "give the size as WIDTHxHEIGHT in even numbers from %1 to %2 "
               "(e.g. 854x480), or pick one from the list")
        .arg(kSmallestSide)
        .arg(kLargestSide);
  }
  if (choices.placing.beside_source) return {};
  // An empty string from PrepareOutputFolder means the folder can be used.
  return QString::fromStdString(PrepareOutputFolder(choices.placing.output_folder));
}
