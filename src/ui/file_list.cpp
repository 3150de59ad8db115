#include "ui/file_list.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QUrl>
#include <algorithm>
#include <array>

#include "batch/recording_parts.h"
#include "batch/size_estimate.h"
#include "inspect/recording_date.h"
#include "inspect/recording_place.h"
#include "inspect/stream_probe.h"
#include "ui/icons.h"
#include "ui/recording_rows.h"
#include "ui/row_log_view.h"

namespace {

// The row's mark is kept with its first column.
constexpr int kImageRole = Qt::UserRole;
// A column's value for sorting, where its text would sort wrongly.
constexpr int kSortRole = Qt::UserRole + 1;
// Messages about the row, shown with its "Done" column.
constexpr int kNotesRole = Qt::UserRole + 2;
// The media libraries' messages while the row last converted.
constexpr int kLogRole = Qt::UserRole + 3;
// The files a row joins, kept with its path.
constexpr int kPartsRole = Qt::UserRole + 4;
// Column kPath: the shot's date from its card's playlist, in its ISO form.
constexpr int kShotDateRole = Qt::UserRole + 5;

// By column index (batch/controls.h).
constexpr std::array<const char*, column::kCount> kHeadings = {
    "Title",    "Settings", "Duration", "Done", "path",
    "Recorded", "Format",   "Result",   "Size", "Estimate"};
// Left to right on screen; the path stays hidden.
constexpr int kShownOrder[] = {column::kTitle,    column::kFormat,     column::kDone,
                               column::kDuration, column::kSourceSize, column::kEstimate,
                               column::kRecorded, column::kSettings,   column::kResult};
// Room around the tick box that still counts as a click on it.
constexpr int kTickBoxMargin = 3;
constexpr int kTitleWidth = 150;

QIcon RowIcon(int image) {
  return image == kRowChecked ? QIcon(TickImage()) : QIcon(EmptyBoxImage());
}

// Sorts by each column's sort key where it has one, else by text as people read numbers.
class ListRow : public QTreeWidgetItem {
 public:
  ListRow() { setFlags(flags() & ~Qt::ItemIsDropEnabled); }
  bool operator<(const QTreeWidgetItem& other) const override {
    const int sorted = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QVariant mine = data(sorted, kSortRole);
    const QVariant theirs = other.data(sorted, kSortRole);
    if (mine.isValid() && theirs.isValid()) return mine.toLongLong() < theirs.toLongLong();
    return CompareNames(text(sorted), other.text(sorted)) < 0;
  }
};

// The day alone fits beside the other columns; the time and its zone show on hovering.
void ShowRecorded(QTreeWidgetItem& item, const QString& recorded) {
  item.setText(column::kRecorded, recorded.left(10));
  item.setToolTip(column::kRecorded, recorded);
}

void ShowPlace(QTreeWidgetItem& item, const QString& place) {
  if (place.isEmpty()) return;
  const QString date = item.toolTip(column::kRecorded);
  item.setToolTip(column::kRecorded, date.isEmpty() ? place : date + '\n' + place);
}

// A card's date is kept for the result and shown where the picture stream gave none.
void KeepShotDate(QTreeWidgetItem& item, const std::string& recorded_at) {
  if (recorded_at.empty()) return;
  item.setData(column::kPath, kShotDateRole, QString::fromStdString(recorded_at));
  if (!item.text(column::kRecorded).isEmpty()) return;
  const QString place = item.toolTip(column::kRecorded);
  ShowRecorded(item, PlaylistDateText(recorded_at));
  ShowPlace(item, place);
}

void ShowSourceSize(QTreeWidgetItem& item, const QString& path) {
  const QFileInfo file(path);
  if (!file.isFile()) return;
  item.setText(column::kSourceSize, SizeText(file.size()));
  item.setData(column::kSourceSize, kSortRole, file.size());
}

QString DoneToolTip(const QTreeWidgetItem& item) {
  QStringList lines{item.text(column::kDone)};
  lines << item.data(column::kDone, kNotesRole).toStringList();
  return lines.join('\n');
}

// The run of digits starting at `at`, without its leading zeros.
QStringView DigitRun(QStringView text, qsizetype& at) {
  const qsizetype start = at;
  while (at < text.size() && text[at].isDigit()) ++at;
  QStringView run = text.sliced(start, at - start);
  while (run.size() > 1 && run.front() == u'0') run = run.sliced(1);
  return run;
}

QString CleanPath(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

// QCollator's numeric mode would do this, but only where Qt was built with ICU and the
// locale in use has a collation; file managers order names so on every desktop.
int CompareNames(QStringView a, QStringView b) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      const QStringView left = DigitRun(a, i);
      const QStringView right = DigitRun(b, j);
      if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
      if (const int order = left.compare(right); order != 0) return order;
      continue;
    }
    const char32_t left = a[i].toCaseFolded().unicode();
    const char32_t right = b[j].toCaseFolded().unicode();
    if (left != right) return left < right ? -1 : 1;
    ++i;
    ++j;
  }
  return (a.size() - i > 0) - (b.size() - j > 0);
}

FileFacts MediaFileFacts(PreviewSurface* preview) {
  return {
      [preview](const std::filesystem::path& path, int32_t& seconds) {
        return StreamProbe(path, preview, seconds);
      },
      AskMediaInfo,
      [](const std::filesystem::path& path) {
        const std::optional<RecordingDate> date = ReadRecordingDate(path);
        return date ? date->Text() : std::string();
      },
      [](const std::filesystem::path& path) {
        const std::optional<RecordingPlace> place = ReadRecordingPlace(path);
        return place ? place->Text() : std::string();
      },
  };
}

std::string RecordingProblem(int probe_result, const MediaFacts& media) {
  if (probe_result != 0 || media.width.empty() || media.height.empty()) return "not a recording";
  return {};
}

bool HasCamcorderEnding(const QString& path) {
  return path.endsWith(QLatin1String("MTS"), Qt::CaseInsensitive) ||
         path.endsWith(QLatin1String("M2TS"), Qt::CaseInsensitive);
}

QString SizeText(int64_t bytes) {
  return QString::fromStdString(ByteCountText(bytes));
}

QStringList InNameOrder(QStringList paths) {
  std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
    return CompareNames(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
  });
  return paths;
}

FileList::FileList(QWidget* parent, FileFacts facts)
    : QTreeWidget(parent),
      facts_(std::move(facts)),
      open_folder_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
  // Long names keep their start and their number: "Holiday in ... 00017.MTS".
  setTextElideMode(Qt::ElideMiddle);
  // Files dropped from outside are added; rows dragged inside are moved.
  setAcceptDrops(true);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setDropIndicatorShown(true);
  invisibleRootItem()->setFlags(invisibleRootItem()->flags() | Qt::ItemIsDropEnabled);
  SetUpHeader();
  CreateActions();
  connect(this, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  connect(this, &FileList::RowsChanged, this, [this] { UpdateActions(); });
}

void FileList::SetUpHeader() {
  setColumnCount(column::kCount);
  QStringList headings;
  for (const char* heading : kHeadings) headings << QString::fromLatin1(heading);
  setHeaderLabels(headings);
  QHeaderView* heading_row = header();
  heading_row->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  heading_row->setStretchLastSection(true);
  heading_row->setSectionsMovable(false);
  heading_row->setSectionResizeMode(QHeaderView::Interactive);
  heading_row->setSortIndicatorShown(false);
  heading_row->setSectionsClickable(true);
  for (int place = 0; place < static_cast<int>(std::size(kShownOrder)); ++place) {
    heading_row->moveSection(heading_row->visualIndex(kShownOrder[place]), place);
  }
  setColumnHidden(column::kPath, true);
  setColumnWidth(column::kTitle, kTitleWidth);
  for (int index : kShownOrder) {
    if (index != column::kTitle) resizeColumnToContents(index);
  }
  connect(heading_row, &QHeaderView::sectionClicked, this, &FileList::SortByColumn);
}

void FileList::CreateActions() {
  remove_ = new QAction(QStringLiteral("&Remove from List"), this);
  remove_->setShortcut(QKeySequence::Delete);
  remove_->setShortcutContext(Qt::WidgetShortcut);
  connect(remove_, &QAction::triggered, this, &FileList::RemoveSelectedRows);
  move_up_ = new QAction(QStringLiteral("Move &Up"), this);
  move_up_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  move_up_->setShortcutContext(Qt::WidgetShortcut);
  connect(move_up_, &QAction::triggered, this, [this] { MoveCurrentRow(-1); });
  move_down_ = new QAction(QStringLiteral("Move &Down"), this);
  move_down_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  move_down_->setShortcutContext(Qt::WidgetShortcut);
  connect(move_down_, &QAction::triggered, this, [this] { MoveCurrentRow(1); });
  open_folder_action_ = new QAction(QStringLiteral("&Open Folder"), this);
  connect(open_folder_action_, &QAction::triggered, this, [this] {
    const QTreeWidgetItem* item = currentItem();
    if (!item || item->text(column::kResult).isEmpty() || !open_folder_) return;
    open_folder_(QUrl::fromLocalFile(QFileInfo(item->text(column::kResult)).absolutePath()));
  });
  show_log_action_ = new QAction(QStringLiteral("Show &Log"), this);
  connect(show_log_action_, &QAction::triggered, this, [this] {
    const QTreeWidgetItem* item = currentItem();
    if (!item || item->data(column::kTitle, kLogRole).toString().isEmpty()) return;
    ShowRowLog(this, item->text(column::kTitle), item->data(column::kTitle, kLogRole).toString());
  });
  convert_separately_ = new QAction(QStringLiteral("Convert &Separately"), this);
  connect(convert_separately_, &QAction::triggered, this, [this] {
    if (QTreeWidgetItem* item = currentItem()) ConvertSeparately(indexOfTopLevelItem(item));
  });
  addActions(
      {remove_, move_up_, move_down_, open_folder_action_, show_log_action_, convert_separately_});
  UpdateActions();
}

void FileList::UpdateActions() {
  QTreeWidgetItem* item = currentItem();
  const int row = item ? indexOfTopLevelItem(item) : -1;
  remove_->setEnabled(!selectedItems().isEmpty());
  move_up_->setEnabled(row > 0);
  move_down_->setEnabled(row >= 0 && row + 1 < RowCount());
  open_folder_action_->setEnabled(item && !item->text(column::kResult).isEmpty());
  show_log_action_->setEnabled(item && !item->data(column::kTitle, kLogRole).toString().isEmpty());
  convert_separately_->setEnabled(row >= 0 && !RowParts(row).empty());
}

int FileList::RowOf(const QString& path) const {
  const QString clean = CleanPath(path);
  for (int row = 0; row < RowCount(); ++row) {
    if (CleanPath(RowText(row, column::kPath)) == clean) return row;
    for (const SourcePart& part : RowParts(row)) {
      if (CleanPath(QString::fromStdString(part.file.string())) == clean) return row;
    }
  }
  return -1;
}

std::vector<SourcePart> FileList::RowParts(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return {};
  return item->data(column::kPath, kPartsRole).value<std::vector<SourcePart>>();
}

std::string FileList::RowShotDate(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->data(column::kPath, kShotDateRole).toString().toStdString() : std::string();
}

bool FileList::AddFileToList(const QString& path) {
  if (!HasCamcorderEnding(path)) return false;
  // A folder is no recording, whatever its name.
  if (QFileInfo(path).isDir()) return false;
  if (RowOf(path) >= 0) return false;
  const int slash = path.lastIndexOf('/');
  auto* item = new ListRow;
  item->setText(column::kTitle, path.mid(slash + 1));
  item->setToolTip(column::kTitle, path);
  addTopLevelItem(item);
  const int row = RowCount() - 1;

  const std::filesystem::path file = path.toStdString();
  int32_t seconds = 0;
  const int probed = facts_.probe ? facts_.probe(file, seconds) : -1;
  if (probed != 0) seconds = 0;
  const MediaFacts media = facts_.media_info ? facts_.media_info(file) : MediaFacts{};
  const std::string problem = RecordingProblem(probed, media);

  SetRowImage(row, problem.empty() ? kRowChecked : kRowUnchecked);
  item->setText(column::kPath, path);
  SetRowText(row, column::kDone, QStringLiteral("0 %"));
  item->setText(column::kDuration, QString::fromStdString(DurationText(seconds)));
  item->setData(column::kDuration, kSortRole, seconds);
  item->setText(column::kSettings,
                QString::fromStdString(problem.empty() ? SettingsText(media) : problem));
  ShowSourceSize(*item, path);
  if (facts_.recorded) ShowRecorded(*item, QString::fromStdString(facts_.recorded(file)));
  if (facts_.place) ShowPlace(*item, QString::fromStdString(facts_.place(file)));
  return true;
}

bool FileList::AddRecordingToList(const Recording& recording) {
  if (recording.parts.empty()) return false;
  const QString first = QString::fromStdString(recording.parts.front().file.string());
  if (recording.parts.size() == 1) {
    if (!AddFileToList(first)) return false;
    KeepShotDate(*topLevelItem(RowCount() - 1), recording.recorded_at);
    return true;
  }
  const std::vector<SourcePart> parts = SourcePartsOf(recording);
  for (const SourcePart& part : parts) {
    if (RowOf(QString::fromStdString(part.file.string())) >= 0) return false;
  }
  if (!AddFileToList(first)) return false;
  QTreeWidgetItem* item = topLevelItem(RowCount() - 1);
  item->setData(column::kPath, kPartsRole, QVariant::fromValue(parts));
  KeepShotDate(*item, recording.recorded_at);
  item->setToolTip(column::kTitle, JoinedFilesToolTip(parts));
  const QString settings = item->text(column::kSettings);
  item->setText(column::kSettings, settings + QStringLiteral("; ") + JoinedFilesText(parts));
  item->setToolTip(column::kSettings, item->text(column::kSettings));
  const int seconds = static_cast<int>(recording.duration_us / 1000000);
  item->setText(column::kDuration, QString::fromStdString(DurationText(seconds)));
  item->setData(column::kDuration, kSortRole, seconds);
  item->setText(column::kSourceSize, SizeText(static_cast<int64_t>(recording.size_bytes)));
  item->setData(column::kSourceSize, kSortRole, static_cast<qint64>(recording.size_bytes));
  return true;
}

bool FileList::AddFolderRows(const QString& folder) {
  const CardScan scan = FindRecordings(folder.toStdString());
  bool added = false;
  for (const Recording& recording : scan.recordings) added |= AddRecordingToList(recording);
  QStringList notes;
  for (const std::string& note : scan.notes) notes << QString::fromStdString(note);
  if (scan.recordings.empty()) notes << folder + QStringLiteral(": no recording in this folder");
  if (!notes.isEmpty()) emit FolderNotes(notes);
  return added;
}

void FileList::AddFolder(const QString& folder) {
  if (AddFolderRows(folder)) emit RowsChanged();
}

bool FileList::AddPaths(const QStringList& paths) {
  bool added = false;
  for (const QString& path : paths) {
    added |= QFileInfo(path).isDir() ? AddFolderRows(path) : AddFileToList(path);
  }
  return added;
}

void FileList::AddFiles(const QStringList& paths) {
  AddFilesInOrder(InNameOrder(paths));
}

void FileList::AddFilesInOrder(const QStringList& paths) {
  if (AddPaths(paths)) emit RowsChanged();
}

void FileList::ConvertSeparately(int row) {
  const std::vector<SourcePart> parts = RowParts(row);
  if (parts.empty()) return;
  const int image = RowImage(row);
  delete takeTopLevelItem(row);
  int place = row;
  for (const SourcePart& part : parts) {
    if (!AddFileToList(QString::fromStdString(part.file.string()))) continue;
    QTreeWidgetItem* item = takeTopLevelItem(RowCount() - 1);
    insertTopLevelItem(place, item);
    if (RowImage(place) == kRowChecked) SetRowImage(place, image);
    ++place;
  }
  if (place > row) setCurrentItem(topLevelItem(row));
  emit RowsChanged();
}

void FileList::SelectAll() {
  for (int row = 0; row < RowCount(); ++row) SetRowImage(row, kRowChecked);
}

void FileList::UnselectAll() {
  for (int row = 0; row < RowCount(); ++row) SetRowImage(row, kRowUnchecked);
}

void FileList::ClearList() {
  clear();
  emit RowsChanged();
}

void FileList::RemoveSelectedRows() {
  const QList<QTreeWidgetItem*> chosen = selectedItems();
  if (chosen.isEmpty()) return;
  for (QTreeWidgetItem* item : chosen) delete item;
  emit RowsChanged();
}

void FileList::MoveCurrentRow(int step) {
  QTreeWidgetItem* item = currentItem();
  if (!item) return;
  const int from = indexOfTopLevelItem(item);
  const int to = std::clamp(from + step, 0, RowCount() - 1);
  if (to == from) return;
  takeTopLevelItem(from);
  insertTopLevelItem(to, item);
  setCurrentItem(item);
  emit RowsChanged();
}

void FileList::SortByColumn(int column) {
  // A second click on the same heading turns the order round.
  sort_order_ = column == sorted_column_ && sort_order_ == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder;
  sorted_column_ = column;
  header()->setSortIndicatorShown(true);
  // Sorts once: rows added or moved later stay where they are put.
  sortItems(column, sort_order_);
  emit RowsChanged();
}

int FileList::RowCount() const {
  return topLevelItemCount();
}

int FileList::RowImage(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->data(column::kTitle, kImageRole).toInt() : kRowUnchecked;
}

void FileList::SetRowImage(int row, int image) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return;
  item->setData(column::kTitle, kImageRole, image);
  item->setIcon(column::kTitle, RowIcon(image));
}

QString FileList::RowText(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->text(column) : QString();
}

void FileList::SetRowText(int row, int column, const QString& text) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return;
  item->setText(column, text);
  if (column == column::kDone) {
    // A new batch starts the row's story afresh.
    if (text == QLatin1String("0 %")) item->setData(column::kDone, kNotesRole, QVariant());
    item->setToolTip(column::kDone, DoneToolTip(*item));
  } else if (column == column::kResult) {
    item->setToolTip(column::kResult, text);
    UpdateActions();
  }
}

void FileList::SetRowLog(int row, const QString& log) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return;
  item->setData(column::kTitle, kLogRole, log);
  UpdateActions();
}

void FileList::AddRowNote(int row, const QString& note) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return;
  QStringList notes = item->data(column::kDone, kNotesRole).toStringList();
  if (notes.contains(note)) return;
  notes << note;
  item->setData(column::kDone, kNotesRole, notes);
  item->setToolTip(column::kDone, DoneToolTip(*item));
}

void FileList::SetRowSortKey(int row, int column, qint64 key) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setData(column, kSortRole, key);
}

int FileList::RowSeconds(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->data(column::kDuration, kSortRole).toInt() : 0;
}

void FileList::EnsureRowVisible(int row) {
  if (QTreeWidgetItem* item = topLevelItem(row))
    scrollToItem(item, QAbstractItemView::EnsureVisible);
}

void FileList::ToggleRow(int row) {
  SetRowImage(row, RowImage(row) == kRowChecked ? kRowUnchecked : kRowChecked);
}

QList<int> FileList::ColumnWidths() const {
  QList<int> widths;
  for (int index = 0; index < columnCount(); ++index) widths << header()->sectionSize(index);
  return widths;
}

void FileList::SetColumnWidths(const QList<int>& widths) {
  for (int index = 0; index < std::min<int>(widths.size(), columnCount()); ++index) {
    if (widths[index] > 0 && !isColumnHidden(index)) setColumnWidth(index, widths[index]);
  }
}

QRect FileList::TickBoxRect(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex index = indexFromItem(item, column::kTitle);
  option.rect = visualRect(index);
  option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
  option.icon = item->icon(column::kTitle);
  option.text = item->text(column::kTitle);
  option.index = index;
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

int FileList::TickBoxAt(const QPoint& position) const {
  QTreeWidgetItem* item = itemAt(position);
  if (!item) return -1;
  const int row = indexOfTopLevelItem(item);
  const QRect box =
      TickBoxRect(row).adjusted(-kTickBoxMargin, -kTickBoxMargin, kTickBoxMargin, kTickBoxMargin);
  return box.contains(position) ? row : -1;
}

void FileList::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  pressed_box_row_ =
      event->button() == Qt::LeftButton ? TickBoxAt(event->position().toPoint()) : -1;
}

void FileList::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  // Like a check box: the release must land on the box the press landed on.
  const int row = pressed_box_row_;
  pressed_box_row_ = -1;
  if (row >= 0 && event->button() == Qt::LeftButton &&
      TickBoxAt(event->position().toPoint()) == row) {
    ToggleRow(row);
  }
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  // On the tick box the double click's first click has toggled the row already, and the
  // second click is no click of its own: a double click toggles once wherever it lands.
  pressed_box_row_ = -1;
  if (TickBoxAt(event->position().toPoint()) >= 0) return;
  // The row with the keyboard focus toggles, and only while it is also selected.
  QTreeWidgetItem* item = currentItem();
  if (!item || !item->isSelected()) return;
  ToggleRow(indexOfTopLevelItem(item));
}

void FileList::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      if (QTreeWidgetItem* item = currentItem()) ToggleRow(indexOfTopLevelItem(item));
      event->accept();
      return;
    // The actions' shortcuts, for when the window is not the active one.
    case Qt::Key_Delete:
      RemoveSelectedRows();
      event->accept();
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (event->modifiers() != Qt::ControlModifier) break;
      MoveCurrentRow(event->key() == Qt::Key_Up ? -1 : 1);
      event->accept();
      return;
    // Enter and Esc stay with the list: in it they neither start nor cancel a conversion.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      break;
  }
  QTreeWidget::keyPressEvent(event);
}

void FileList::contextMenuEvent(QContextMenuEvent* event) {
  UpdateActions();
  QMenu menu(this);
  menu.addActions({remove_, move_up_, move_down_});
  menu.addSeparator();
  menu.addActions({open_folder_action_, show_log_action_});
  menu.addSeparator();
  menu.addAction(convert_separately_);
  menu.exec(event->globalPos());
}

void FileList::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() == this) {
    QTreeWidget::dragEnterEvent(event);
  } else if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void FileList::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() == this) {
    QTreeWidget::dragMoveEvent(event);
  } else if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void FileList::dropEvent(QDropEvent* event) {
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  if (event->source() == this) {
    QTreeWidget::dropEvent(event);
    emit RowsChanged();
    return;
  }
  if (!event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  AddFiles(paths);
}
