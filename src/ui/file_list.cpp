/*
 * Shows the conversion queue, a QueueModel it owns, as a list whose rows are added at once as
 * unread placeholders and then filled in by a RowReader that reads files and scans folders in the
 * background. Paths to add wait in to_add_ and are taken in order by ContinueAdding; a folder scan
 * pauses that loop until FolderScanned adds the card's recordings and resumes it, so the order of
 * what was dropped is kept. Facts arriving restart a single-shot timer, so a burst of reads yields
 * one RowsChanged, or one at once when reading ends. The row actions, reached through the context
 * menu, shortcuts and keys, are enabled by UpdateActions from the current row and the selection,
 * and every removal goes through Withdraw, which an installed withdraw_ may refuse. Rows are
 * ticked by a press and release on the tick box, by Space or by a double click.
 */
#include "ui/file_list.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "batch/joined_rows.h"
#include "batch/recording_parts.h"
#include "batch/size_estimate.h"
#include "ui/recording_rows.h"
#include "ui/row_log_view.h"
#include "ui/row_reader.h"

namespace {

// Room around the tick box that still counts as a click on it.
constexpr int kTickBoxMargin = 3;
// A column narrower than this many average characters hides what it says.
constexpr int kNarrowestCharacters = 3;

// The name and the camera's settings stretch with the window, the result's path is sized by
// hand; the rest fit what they hold.
QHeaderView::ResizeMode ColumnSizing(int index) {
  // Interactive is the only mode whose width SetColumnWidths restores from saved widths.
  switch (index) {
    case column::kResult:
      return QHeaderView::Interactive;
    case column::kTitle:
    case column::kSettings:
      return QHeaderView::Stretch;
    default:
      return QHeaderView::ResizeToContents;
  }
}
constexpr int kTitleWidth = 150;
// Long enough to gather the facts of several files into one look at the estimates.
constexpr int kFactsChangedMs = 100;
// Shown in the settings column until the reader's facts replace the row.
constexpr char kReadingText[] = "Reading…";

// Makes a relative path absolute and removes "." and ".." steps and doubled separators, so that
// two spellings of one file compare equal in RowOf.
QString CleanPath(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The states of a row whose conversion has ended one way or another; a waiting or converting row
// cannot be converted again.
bool CanConvertAgain(RowState state) {
  return state == RowState::kDone || state == RowState::kFailed || state == RowState::kCancelled ||
         state == RowState::kSkipped;
}

}  // namespace

QString EmptyListText() {
  return QStringLiteral(
      "No recordings yet.\nAdd files or a camcorder's card with the buttons below, or drop them "
      "here.");
}

QString SizeText(int64_t bytes) {
  return QString::fromStdString(ByteCountText(bytes));
}

// open_folder_ defaults to the desktop's handler for a URL, which is used both for folders and, by
// Play, for the result file itself.
FileList::FileList(QWidget* parent, FileFacts facts)
    : QTreeView(parent),
      facts_(std::move(facts)),
      open_folder_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  // The reader is a child of the list and is deleted with it; it reports by row id, since
  // positions can change while a file is being read.
  reader_ = new RowReader(facts_, this);
  connect(reader_, &RowReader::FactsRead, this, &FileList::FactsRead);
  connect(reader_, &RowReader::FolderScanned, this, &FileList::FolderScanned);
  connect(reader_, &RowReader::Idle, this, &FileList::TellReading);
  // Each FactsRead restarts the timer, so RowsChanged comes once, 100 ms after the last facts of a
  // burst.
  facts_changed_.setSingleShot(true);
  facts_changed_.setInterval(kFactsChangedMs);
  connect(&facts_changed_, &QTimer::timeout, this, &FileList::RowsChanged);
  setModel(&queue_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  // Header clicks do not sort the view; SortByColumn sorts the queue itself once.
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
  // Rows dragged within the list are moved by dropEvent in the queue, not by the view.
  setDefaultDropAction(Qt::MoveAction);
  setDropIndicatorShown(true);
  SetUpHeader();
  CreateActions();
  // The actions' enabled state follows the current row, the selection and the queue's data and
  // rows.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { UpdateActions(); });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateActions(); });
  connect(&queue_, &QAbstractItemModel::dataChanged, this, [this] { UpdateActions(); });
  connect(&queue_, &QueueModel::RowsChanged, this, &FileList::RowsChanged);
  connect(this, &FileList::RowsChanged, this, [this] { UpdateActions(); });
}

void FileList::SetUpHeader() {
  QHeaderView* heading_row = header();
  heading_row->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  heading_row->setStretchLastSection(true);
  heading_row->setSectionsMovable(false);
  heading_row->setSortIndicatorShown(false);
  heading_row->setSectionsClickable(true);
  for (int index = 0; index < column::kCount; ++index) {
    heading_row->setSectionResizeMode(index, ColumnSizing(index));
  }
  connect(heading_row, &QHeaderView::sectionClicked, this, &FileList::SortByColumn);
}

void FileList::CreateActions() {
  remove_ = new QAction(QStringLiteral("&Remove from List"), this);
  remove_->setShortcut(QKeySequence::Delete);
  // WidgetShortcut: the keys act only while the list has the focus; keyPressEvent handles the same
  // keys as well.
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
  // Opens the folder holding the path in the result column, which may be set before a row is done.
  connect(open_folder_action_, &QAction::triggered, this, [this] {
    const int row = CurrentRow();
    const QString result = RowText(row, column::kResult);
    if (row < 0 || result.isEmpty() || !open_folder_) return;
    open_folder_(QUrl::fromLocalFile(QFileInfo(result).absolutePath()));
  });
  show_log_action_ = new QAction(QStringLiteral("Show &Log"), this);
  connect(show_log_action_, &QAction::triggered, this, [this] {
    const int row = CurrentRow();
    if (row < 0 || queue_.Log(row).isEmpty()) return;
    ShowRowLog(this, RowText(row, column::kTitle), queue_.Log(row));
  });
  convert_separately_ = new QAction(QStringLiteral("Convert &Separately"), this);
  connect(convert_separately_, &QAction::triggered, this, [this] {
    if (const int row = CurrentRow(); row >= 0) ConvertSeparately(row);
  });
  convert_again_ = new QAction(QStringLiteral("Convert &Again"), this);
  connect(convert_again_, &QAction::triggered, this, [this] {
    // Every selected row, and the current row too even outside the selection, is asked to convert
    // again, while the action's enabled state looks at the current row alone.
    for (int id : SelectedIds()) queue_.ConvertAgain(id);
    if (const int row = CurrentRow(); row >= 0) queue_.ConvertAgain(queue_.IdAt(row));
  });
  join_rows_ = new QAction(QStringLiteral("&Join into One"), this);
  connect(join_rows_, &QAction::triggered, this, &FileList::JoinSelectedRows);
  play_ = new QAction(QStringLiteral("&Play"), this);
  connect(play_, &QAction::triggered, this, [this] {
    // Opens the finished file itself with the handler open_folder_ uses.
    const QString result = DoneResult();
    if (!result.isEmpty() && open_folder_) open_folder_(QUrl::fromLocalFile(result));
  });
  show_in_folder_ = new QAction(QStringLiteral("Show in &Folder"), this);
  connect(show_in_folder_, &QAction::triggered, this, [this] {
    const QString result = DoneResult();
    // show_item_ is tried first; when it is unset or returns false, the result's folder is opened
    // instead.
    if (result.isEmpty() || (show_item_ && show_item_(result)) || !open_folder_) return;
    open_folder_(QUrl::fromLocalFile(QFileInfo(result).absolutePath()));
  });
  stop_after_ = new QAction(QStringLiteral("S&top After This One"), this);
  connect(stop_after_, &QAction::triggered, this, [this] {
    const int row = CurrentRow();
    if (row >= 0 && queue_.Row(row).state == RowState::kConverting) {
      // The id, not the position, is sent, so it still names the row if the list is reordered.
      emit StopAfterRow(queue_.IdAt(row));
    }
  });
  addActions({remove_, move_up_, move_down_, open_folder_action_, show_log_action_,
              convert_separately_, convert_again_, join_rows_, play_, show_in_folder_,
              stop_after_});
  UpdateActions();
}

// remove_ depends on the selection, most other actions on the current row alone; join_rows_ needs
// only two selected rows here, and JoinSelectedRows does the further checks.
void FileList::UpdateActions() {
  const int row = CurrentRow();
  remove_->setEnabled(selectionModel()->hasSelection());
  move_up_->setEnabled(row > 0);
  move_down_->setEnabled(row >= 0 && row + 1 < RowCount());
  open_folder_action_->setEnabled(row >= 0 && !RowText(row, column::kResult).isEmpty());
  show_log_action_->setEnabled(row >= 0 && !queue_.Log(row).isEmpty());
  convert_separately_->setEnabled(row >= 0 && !RowParts(row).empty());
  convert_again_->setEnabled(row >= 0 && CanConvertAgain(queue_.Row(row).state));
  join_rows_->setEnabled(selectionModel()->selectedRows().size() >= 2);
  const bool done = !DoneResult().isEmpty();
  play_->setEnabled(done);
  show_in_folder_->setEnabled(done);
  stop_after_->setEnabled(row >= 0 && queue_.Row(row).state == RowState::kConverting);
}

// Empty unless the current row has reached kDone, so Play and Show in Folder never offer a result
// still being written.
QString FileList::DoneResult() const {
  const int row = CurrentRow();
  if (row < 0 || queue_.Row(row).state != RowState::kDone) return {};
  return QString::fromStdString(queue_.Row(row).result.string());
}

QModelIndex FileList::IndexOf(int row, int column) const {
  return queue_.index(row, column);
}

int FileList::CurrentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void FileList::SetCurrentRow(int row) {
  setCurrentIndex(IndexOf(row));
}

// A band across the whole viewport at the title cell's height; empty when the row has no visual
// rectangle.
QRect FileList::RowRect(int row) const {
  const QRect title = visualRect(IndexOf(row));
  if (!title.isValid()) return {};
  return QRect(0, title.top(), viewport()->width(), title.height());
}

// A path matches a row's source or any of its parts; each listed path is cleaned on every call, so
// a lookup walks all rows and parts, and -1 means no row holds it.
int FileList::RowOf(const QString& path) const {
  const QString clean = CleanPath(path);
  for (int row = 0; row < RowCount(); ++row) {
    const QueueRow& listed = queue_.Row(row);
    if (CleanPath(QString::fromStdString(listed.source.string())) == clean) return row;
    for (const SourcePart& part : listed.parts) {
      if (CleanPath(QString::fromStdString(part.file.string())) == clean) return row;
    }
  }
  return -1;
}

std::vector<SourcePart> FileList::RowParts(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  return queue_.Row(row).parts;
}

std::string FileList::RowShotDate(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  return queue_.Row(row).shot_date;
}

// The row goes in at once with cheap facts and a reading flag, then the reader is asked for the
// rest by the row's id.
void FileList::AddUnreadRow(const QString& path, const Recording* recording, int position) {
  // Without facts: the name, the parts and the card's date, which cost no reading.
  QueueRow row = recording ? DescribeRecording(FileFacts{}, *recording) : DescribeFile({}, path);
  row.problem.clear();
  row.ticked = true;
  row.reading = true;
  row.settings = kReadingText;
  // A joined recording shows its files after the placeholder, as "Reading…; " followed by
  // JoinedFilesText.
  if (!row.parts.empty()) row.settings += "; " + JoinedFilesText(row.parts).toStdString();
  const int id = queue_.Insert(std::move(row), position);
  if (recording) {
    reader_->ReadRecording(id, *recording);
  } else {
    reader_->ReadFile(id, path);
  }
  TellReading();
}

void FileList::FactsRead(int id, const QueueRow& row) {
  queue_.FactsRead(id, row);
  facts_changed_.start();
}

// Lines of the form "reason: file name" are gathered and told together by TellPassedOver, which
// empties the list as it emits it.
void FileList::PassOver(const QString& path, const char* reason) {
  passed_over_ << QString::fromLatin1(reason) + QStringLiteral(": ") + QFileInfo(path).fileName();
}

void FileList::TellPassedOver() {
  if (passed_over_.isEmpty()) return;
  emit PassedOver(std::exchange(passed_over_, {}));
}

bool FileList::IsReading() const {
  return reader_->Busy() || IsListing();
}

// ReadingChanged is emitted only when the state flips; when reading ends with the timer pending,
// RowsChanged is emitted at once instead.
void FileList::TellReading() {
  const bool reading = IsReading();
  if (reading == told_reading_) return;
  told_reading_ = reading;
  // The last facts are in: the estimates need not wait for the timer.
  if (!reading && facts_changed_.isActive()) {
    facts_changed_.stop();
    emit RowsChanged();
  }
  emit ReadingChanged(reading);
}

// Pending paths are dropped and the reader stopped, then every row still unread is withdrawn; ids
// are gathered first because withdrawing shifts later rows. A row whose withdrawal is refused
// stays.
void FileList::StopReading() {
  to_add_.clear();
  scanning_ = false;
  reader_->Stop();
  std::vector<int> unread;
  for (int row = 0; row < RowCount(); ++row) {
    if (queue_.Row(row).reading) unread.push_back(queue_.IdAt(row));
  }
  for (int id : unread) Withdraw(id);
  TellReading();
}

// Checked in order: name ending, folder, already listed; the first that fails is noted and the
// file is not added.
bool FileList::AddFileToList(const QString& path) {
  if (!HasCamcorderEnding(path)) {
    PassOver(path, "not a camcorder recording by its name");
    return false;
  }
  // A folder is no recording, whatever its name.
  if (QFileInfo(path).isDir()) {
    PassOver(path, "a folder, not a recording");
    return false;
  }
  if (RowOf(path) >= 0) {
    PassOver(path, "already in the list");
    return false;
  }
  AddUnreadRow(path, nullptr, RowCount());
  return true;
}

// A recording with no parts is refused without a note; if any one part is already listed, the
// whole recording is passed over.
bool FileList::AddRecordingToList(const Recording& recording) {
  if (recording.parts.empty()) return false;
  const QString first = QString::fromStdString(recording.parts.front().file.string());
  if (!HasCamcorderEnding(first) || QFileInfo(first).isDir()) {
    PassOver(first, "not a camcorder recording by its name");
    return false;
  }
  for (const RecordingPart& part : recording.parts) {
    const QString file = QString::fromStdString(part.file.string());
    if (RowOf(file) >= 0) {
      PassOver(file, "already in the list");
      return false;
    }
  }
  AddUnreadRow(first, &recording, RowCount());
  return true;
}

void FileList::FolderScanned(const QString& folder, const CardScan& scan) {
  // Cleared before ContinueAdding so its loop can take the next waiting path.
  scanning_ = false;
  for (const Recording& recording : scan.recordings) AddRecordingToList(recording);
  QStringList notes;
  for (const std::string& note : scan.notes) notes << QString::fromStdString(note);
  // The heading says which folder the notes are about: a drop may have brought several.
  if (scan.recordings.empty()) {
    notes.prepend(QStringLiteral("No recording was found in %1.").arg(folder));
  } else if (!notes.isEmpty()) {
    notes.prepend(QStringLiteral("Some files of %1 were listed as they are, not as its card "
                                 "describes them (%2 recordings listed):")
                      .arg(folder)
                      .arg(scan.recordings.size()));
  }
  if (!notes.isEmpty()) emit FolderNotes(notes);
  ContinueAdding();
}

// Paths are taken in order until a folder is met; its scan stops the loop, and FolderScanned picks
// up after it. For a.MTS, CARD, b.MTS: a is added, CARD is scanned, and b waits for the card's
// recordings.
void FileList::ContinueAdding() {
  while (!scanning_ && !to_add_.empty()) {
    const QString path = to_add_.front();
    to_add_.pop_front();
    if (QFileInfo(path).isDir()) {
      scanning_ = true;
      reader_->ScanFolder(path);
    } else {
      AddFileToList(path);
    }
  }
  TellPassedOver();
  TellReading();
  // Listed is emitted only when nothing is left to list.
  if (!IsListing()) emit Listed();
}

void FileList::AddFolder(const QString& folder) {
  AddFilesInOrder({folder});
}

void FileList::AddFiles(const QStringList& paths) {
  // Dropped or chosen files are put in name order; a folder keeps its place as given.
  AddFilesInOrder(InNameOrder(paths));
}

void FileList::AddFilesInOrder(const QStringList& paths) {
  to_add_.insert(to_add_.end(), paths.begin(), paths.end());
  ContinueAdding();
}

// An installed withdraw_ can refuse, and then the row stays and false is returned.
bool FileList::Withdraw(int id) {
  if (withdraw_ && !withdraw_(id)) return false;
  return queue_.Remove(id);
}

// The row is withdrawn before its parts are added, so RowOf no longer finds them in it; parts
// without a camcorder ending or already listed elsewhere are skipped, and each new row keeps the
// old row's tick.
void FileList::ConvertSeparately(int row) {
  const std::vector<SourcePart> parts = RowParts(row);
  if (parts.empty()) return;
  const bool ticked = queue_.Row(row).ticked;
  if (!Withdraw(queue_.IdAt(row))) return;
  int place = row;
  for (const SourcePart& part : parts) {
    const QString path = QString::fromStdString(part.file.string());
    if (!HasCamcorderEnding(path) || RowOf(path) >= 0) continue;
    AddUnreadRow(path, nullptr, place);
    if (!ticked) queue_.SetTicked(place, false);
    ++place;
  }
  // place only grows with rows actually added, so the first new row becomes current only when
  // there is one.
  if (place > row) SetCurrentRow(row);
}

// Nothing happens if any selected row is not waiting or JoinedRow gives nothing.
void FileList::JoinSelectedRows() {
  std::vector<QueueRow> rows;
  int place = RowCount();
  for (const int id : SelectedIds()) {
    const int position = queue_.PositionOf(id);
    if (position < 0 || queue_.Row(position).state != RowState::kWaiting) return;
    rows.push_back(queue_.Row(position));
    // The smallest of the joined rows' positions: withdrawing them leaves the rows above
    // untouched, so this is still where the first of them stood.
    place = std::min(place, position);
  }
  std::optional<QueueRow> joined = JoinedRow(rows);
  if (!joined) return;
  for (const QueueRow& row : rows) {
    if (!Withdraw(row.id)) return;
  }
  queue_.Insert(std::move(*joined), place);
  SetCurrentRow(place);
}

// Ticks every row rather than selecting it; UnselectAll clears every tick.
void FileList::SelectAll() {
  for (int row = 0; row < RowCount(); ++row) queue_.SetTicked(row, true);
}

void FileList::UnselectAll() {
  for (int row = 0; row < RowCount(); ++row) queue_.SetTicked(row, false);
}

void FileList::ClearList() {
  std::vector<int> ids;
  for (int row = 0; row < RowCount(); ++row) ids.push_back(queue_.IdAt(row));
  for (int id : ids) Withdraw(id);
}

std::vector<int> FileList::SelectedIds() const {
  std::vector<int> ids;
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    ids.push_back(queue_.IdAt(index.row()));
  }
  return ids;
}

void FileList::RemoveSelectedRows() {
  for (int id : SelectedIds()) Withdraw(id);
}

// The target is clamped to the list: row 0 with step -1 gives 0, equal to from, so nothing moves.
void FileList::MoveCurrentRow(int step) {
  const int from = CurrentRow();
  if (from < 0) return;
  const int to = std::clamp(from + step, 0, RowCount() - 1);
  if (to == from) return;
  queue_.Move(queue_.IdAt(from), to);
  SetCurrentRow(to);
}

void FileList::SortByColumn(int column) {
  // A second click on the same heading turns the order round.
  sort_order_ = column == sorted_column_ && sort_order_ == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder;
  sorted_column_ = column;
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, sort_order_);
  // Sorts once: rows added or moved later stay where they are put.
  queue_.SortBy(column, sort_order_);
}

int FileList::RowCount() const {
  return queue_.rowCount();
}

int FileList::RowImage(int row) const {
  if (row < 0 || row >= RowCount()) return kRowUnchecked;
  return queue_.Row(row).ticked ? kRowChecked : kRowUnchecked;
}

void FileList::SetRowImage(int row, int image) {
  queue_.SetTicked(row, image == kRowChecked);
}

// The path column is read from the row's source rather than from the model's display data.
QString FileList::RowText(int row, int column) const {
  if (column == column::kPath) {
    if (row < 0 || row >= RowCount()) return {};
    return QString::fromStdString(queue_.Row(row).source.string());
  }
  return queue_.data(IndexOf(row, column), Qt::DisplayRole).toString();
}

QString FileList::RowToolTip(int row, int column) const {
  return queue_.data(IndexOf(row, column), Qt::ToolTipRole).toString();
}

int FileList::RowSeconds(int row) const {
  if (row < 0 || row >= RowCount()) return 0;
  return static_cast<int>(queue_.Row(row).duration_seconds);
}

void FileList::EnsureRowVisible(int row) {
  scrollTo(IndexOf(row), QAbstractItemView::EnsureVisible);
}

void FileList::ToggleRow(int row) {
  SetRowImage(row, RowImage(row) == kRowChecked ? kRowUnchecked : kRowChecked);
}

QList<int> FileList::ColumnWidths() const {
  QList<int> widths;
  for (int index = 0; index < column::kCount; ++index) widths << header()->sectionSize(index);
  return widths;
}

// With an average character of 7 pixels the narrowest kept width is 21, so a saved 15 leaves the
// result column as it is.
void FileList::SetColumnWidths(const QList<int>& widths) {
  // Only the columns a person sizes keep a width; a width that would hide one gives way to
  // the column's usual.
  const int narrowest = kNarrowestCharacters * fontMetrics().averageCharWidth();
  for (int index = 0; index < std::min<int>(widths.size(), column::kCount); ++index) {
    if (ColumnSizing(index) != QHeaderView::Interactive) continue;
    if (widths[index] >= narrowest) setColumnWidth(index, widths[index]);
  }
}

// Builds a style option like the one the item is painted with, so the style reports where the tick
// image, the row's decoration, is drawn.
QRect FileList::TickBoxRect(int row) const {
  const QModelIndex index = IndexOf(row);
  if (!index.isValid()) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
  option.icon = index.data(Qt::DecorationRole).value<QIcon>();
  option.text = index.data(Qt::DisplayRole).toString();
  option.index = index;
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

int FileList::TickBoxAt(const QPoint& position) const {
  const QModelIndex index = indexAt(position);
  if (!index.isValid()) return -1;
  const int row = index.row();
  const QRect box =
      TickBoxRect(row).adjusted(-kTickBoxMargin, -kTickBoxMargin, kTickBoxMargin, kTickBoxMargin);
  return box.contains(position) ? row : -1;
}

void FileList::mousePressEvent(QMouseEvent* event) {
  QTreeView::mousePressEvent(event);
  // Only a left press on a tick box is remembered; any other press clears it.
  pressed_box_row_ =
      event->button() == Qt::LeftButton ? TickBoxAt(event->position().toPoint()) : -1;
}

void FileList::mouseReleaseEvent(QMouseEvent* event) {
  QTreeView::mouseReleaseEvent(event);
  // Like a check box: the release must land on the box the press landed on.
  const int row = pressed_box_row_;
  pressed_box_row_ = -1;
  if (row >= 0 && event->button() == Qt::LeftButton &&
      TickBoxAt(event->position().toPoint()) == row) {
    ToggleRow(row);
  }
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  // On the tick box the double click's first click has toggled the row already, and the
  // second click is no click of its own: a double click toggles once wherever it lands.
  pressed_box_row_ = -1;
  // A double click on the box is left alone, since its first click already toggled the row.
  if (TickBoxAt(event->position().toPoint()) >= 0) return;
  // The row with the keyboard focus toggles, and only while it is also selected.
  const int row = CurrentRow();
  if (row < 0 || !selectionModel()->isRowSelected(row)) return;
  // A done row is converted already: what its user wants now is to see the result.
  if (!DoneResult().isEmpty()) {
    play_->trigger();
    return;
  }
  ToggleRow(row);
}

void FileList::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      if (const int row = CurrentRow(); row >= 0) ToggleRow(row);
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
    // The keyboard's ways to the row menu, as in the desktop's other lists.
    case Qt::Key_Menu:
    case Qt::Key_F10:
      // F10 opens the menu only with Shift and no other modifier; bare F10 goes on to the view.
      if (event->key() == Qt::Key_F10 && event->modifiers() != Qt::ShiftModifier) break;
      OpenMenuFromKeyboard();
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
  QTreeView::keyPressEvent(event);
}

void FileList::OpenMenuFromKeyboard() {
  const int row = CurrentRow();
  // The menu opens at the centre of the current row's title cell, or at the viewport's corner when
  // no row is current.
  const QPoint place = row >= 0 ? visualRect(IndexOf(row)).center() : QPoint(0, 0);
  QContextMenuEvent event(QContextMenuEvent::Keyboard, place, viewport()->mapToGlobal(place));
  contextMenuEvent(&event);
}

void FileList::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  if (RowCount() > 0) return;
  // An empty list says how to fill it, as the desktop's own empty views do.
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  const int margin = fontMetrics().height();
  painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                   Qt::AlignCenter | Qt::TextWordWrap, EmptyListText());
}

void FileList::contextMenuEvent(QContextMenuEvent* event) {
  // The menu shows the actions' states as they are now, not as of the last change signal.
  UpdateActions();
  QMenu menu(this);
  menu.addActions({play_, show_in_folder_, stop_after_});
  menu.addSeparator();
  menu.addActions({remove_, move_up_, move_down_});
  menu.addSeparator();
  menu.addActions({open_folder_action_, show_log_action_});
  menu.addSeparator();
  menu.addActions({convert_separately_, convert_again_, join_rows_});
  menu.exec(event->globalPos());
}

void FileList::dragEnterEvent(QDragEnterEvent* event) {
  // A drag from this list goes to the view for its indicator; an outside drag is accepted only
  // when it carries URLs.
  if (event->source() == this) {
    QTreeView::dragEnterEvent(event);
  } else if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void FileList::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() == this) {
    QTreeView::dragMoveEvent(event);
  } else if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

int FileList::DropRow(QDropEvent* event) const {
  const QModelIndex over = indexAt(event->position().toPoint());
  if (!over.isValid()) return RowCount();
  const QRect place = visualRect(over);
  // The lower half of a row puts the dragged rows after it.
  return event->position().toPoint().y() > place.center().y() ? over.row() + 1 : over.row();
}

void FileList::dropEvent(QDropEvent* event) {
  if (event->source() == this) {
    // The rows are moved here, in the queue: the view's own move would copy and remove them.
    int target = DropRow(event);
    std::vector<int> ids = SelectedIds();
    // Rows are moved in list order, each placed just after the one moved before, so they keep
    // their order and land together.
    std::sort(ids.begin(), ids.end(),
              [this](int a, int b) { return queue_.PositionOf(a) < queue_.PositionOf(b); });
    for (int id : ids) {
      const int from = queue_.PositionOf(id);
      // A row from above the target takes target - 1, because its leaving moves the rows below it
      // up by one.
      const int to = from < target ? target - 1 : target;
      queue_.Move(id, std::clamp(to, 0, RowCount() - 1));
      target = queue_.PositionOf(id) + 1;
    }
    event->setDropAction(Qt::CopyAction);  // nothing for the view to remove afterwards
    event->accept();
    return;
  }
  if (!event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      paths << url.toLocalFile();
    } else {
      // Noted here and told by ContinueAdding, which AddFiles reaches even when no local path
      // remains.
      passed_over_ << QStringLiteral("not a file on this computer: ") + url.toDisplayString();
    }
  }
  AddFiles(paths);
}
