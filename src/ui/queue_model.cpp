/*
 * The file list's table model. data() answers each role from the ConversionQueue it owns plus
 * views_, which holds what only the window keeps of a row. views_ is keyed by row id, so its
 * entries follow a row through moves and sorts. Rows are added, removed, moved and sorted inside
 * Qt's begin/end or layout calls, so attached views keep their selection; each of these changes
 * also emits RowsChanged. The batch's events update only the row concerned and repaint only the
 * columns they touch.
 */
#include "ui/queue_model.h"

#include <QIcon>
#include <algorithm>
#include <array>
#include <numeric>

#include "batch/progress_text.h"
#include "batch/run_batch.h"
#include "batch/size_estimate.h"
#include "ui/icons.h"
#include "ui/media_facts.h"
#include "ui/name_order.h"
#include "ui/recording_rows.h"
#include "ui/row_state_icons.h"
#include "ui/window_ids.h"

namespace {

// By column index (ui/window_ids.h).
constexpr std::array<const char*, column::kCount> kHeadings = {
    "Title", "Format", "Done", "Duration", "Size", "Estimate", "Recorded", "Settings", "Result"};

QString FromStd(const std::string& text) {
  return QString::fromStdString(text);
}

// path.string() gives the path's narrow text, which fromStdString reads as UTF-8.
QString FromPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// Built once, on the first call, and shared by every row, rather than drawn again for each data()
// call.
const QIcon& RowIcon(bool ticked) {
  static const QIcon tick(TickImage());
  static const QIcon empty(EmptyBoxImage());
  return ticked ? tick : empty;
}

// The list must follow RowState's order, since the state's numeric value picks its icon.
const QIcon& StateIconOf(RowState state) {
  static const std::array<QIcon, 6> icons = {
      StateIcon(RowState::kWaiting),   StateIcon(RowState::kConverting),
      StateIcon(RowState::kDone),      StateIcon(RowState::kFailed),
      StateIcon(RowState::kCancelled), StateIcon(RowState::kSkipped)};
  return icons[static_cast<size_t>(state)];
}

}  // namespace

QString StateText(const QueueRow& row) {
  switch (row.state) {
    case RowState::kWaiting:
      return QStringLiteral("Waiting");
    case RowState::kConverting:
      return QString::fromStdString(PercentageText(row.progress.percent));
    case RowState::kDone:
      return QStringLiteral("Done");
    case RowState::kFailed:
      return FromStd(FailedText(row.failure));
    case RowState::kCancelled:
      return QString::fromLatin1(kCancelledText);
    case RowState::kSkipped:
      return QStringLiteral("Skipped");
  }
  // Reached only by a value outside the six named states; it gives an empty text.
  return {};
}

// A flat table: only the invalid root index has rows, and no cell has children.
int QueueModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : queue_.Count();
}

int QueueModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column::kCount;
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // A section outside 0 to kCount - 1 would read past kHeadings.
  if (section < 0 || section >= column::kCount) return {};
  return QString::fromLatin1(kHeadings[static_cast<size_t>(section)]);
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const {
  // Rows are dragged to a new place between others, never onto one.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  // There is no ItemIsEditable and no setData, so a tick changes only through SetTicked.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions QueueModel::supportedDropActions() const {
  return Qt::MoveAction | Qt::CopyAction;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
  // An index past the end gives an empty value rather than reaching At.
  if (!index.isValid() || index.row() >= queue_.Count()) return {};
  const QueueRow& row = queue_.At(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return Text(row, index.column());
    case Qt::ToolTipRole:
      return ToolTip(row, index.column());
    case Qt::DecorationRole:
      if (index.column() == column::kTitle) return RowIcon(row.ticked);
      if (index.column() == column::kDone) return StateIconOf(row.state);
      return {};
    // Screen readers get the tick in words, since the title column shows it only as an image.
    case Qt::AccessibleDescriptionRole:
      if (index.column() == column::kTitle) {
        return row.ticked ? QStringLiteral("ticked") : QStringLiteral("not ticked");
      }
      return {};
    case kSortRole:
      return SortKey(row, index.column());
    case kIdRole:
      return row.id;
    default:
      return {};
  }
}

QString QueueModel::Text(const QueueRow& row, int column) const {
  switch (column) {
    case column::kTitle:
      return FromStd(row.title);
    case column::kSettings: {
      // A row that has no settings shows its problem there instead, such as "not a recording". For
      // a done row with a note, the note follows after "; ", or stands alone when the first text
      // is empty.
      QString settings = FromStd(row.settings.empty() ? row.problem : row.settings);
      if (row.state == RowState::kDone && !row.note.empty()) {
        settings = settings.isEmpty() ? FromStd(row.note) : settings + "; " + FromStd(row.note);
      }
      return settings;
    }
    case column::kDuration:
      // Any fraction of a second is dropped by the cast.
      return FromStd(DurationText(static_cast<int32_t>(row.duration_seconds)));
    case column::kDone:
      return StateText(row);
    case column::kPath:
      return FromPath(row.source);
    // Ten characters keep "2021-01-17" of "2021-01-17 17:33:17+05:30"; a shorter text shows whole.
    case column::kRecorded:
      // The day alone fits beside the other columns; the time and its zone show on hovering.
      return FromStd(row.recorded).left(10);
    case column::kFormat:
      // Only a row queued with choices that carry a format shows one; ForgetQueued and
      // ConvertAgain clear it.
      if (!row.queued_with || !row.queued_with->format) return {};
      return FromStd(std::string(row.queued_with->format->list_text));
    case column::kResult:
      return row.state == RowState::kDone ? FromPath(row.result) : QString();
    case column::kSourceSize:
      // A size of zero, from a file not read or not a plain file, shows nothing.
      return row.source_bytes > 0 ? FromStd(ByteCountText(static_cast<int64_t>(row.source_bytes)))
                                  : QString();
    case column::kEstimate: {
      // Empty until SetEstimate has given this row an entry.
      const RowView* view = View(row.id);
      return view ? view->estimate : QString();
    }
    default:
      return {};
  }
}

QString QueueModel::ToolTip(const QueueRow& row, int column) const {
  switch (column) {
    case column::kTitle:
      // A joined recording lists every part's full path; a single file shows its own path.
      return row.parts.empty() ? FromPath(row.source) : JoinedFilesToolTip(row.parts);
    case column::kRecorded: {
      QStringList lines;
      if (!row.recorded.empty()) lines << FromStd(row.recorded);
      if (!row.place.empty()) lines << FromStd(row.place);
      return lines.join('\n');
    }
    case column::kDone: {
      QStringList lines{StateText(row)};
      // The phase shows only while converting, and the notes gathered for the row follow, each on
      // its own line.
      if (row.state == RowState::kConverting && !row.phase.empty()) lines << FromStd(row.phase);
      if (const RowView* view = View(row.id)) lines << view->notes;
      return lines.join('\n');
    }
    case column::kSettings:
    case column::kResult:
      // These two repeat their cell text, so a text too long for its column can be read whole.
      return Text(row, column);
    default:
      return {};
  }
}

// Only the three numeric columns have a key. Every other column gives an invalid value, which
// SortBy takes as a sign to compare the shown texts instead. A row with no estimate sorts as 0,
// among the smallest.
QVariant QueueModel::SortKey(const QueueRow& row, int column) const {
  switch (column) {
    case column::kDuration:
      return static_cast<qint64>(row.duration_seconds);
    case column::kSourceSize:
      return static_cast<qint64>(row.source_bytes);
    case column::kEstimate: {
      const RowView* view = View(row.id);
      return view ? view->estimate_bytes : qint64{0};
    }
    default:
      return {};
  }
}

// This lookup adds no entry, unlike views_[id], so const callers can use it. The pointer stays
// valid until the row's entry is erased, since map nodes do not move.
const QueueModel::RowView* QueueModel::View(int id) const {
  const auto found = views_.find(id);
  return found == views_.end() ? nullptr : &found->second;
}

void QueueModel::RowChanged(int position) {
  // A failed lookup gives -1, which lands here and is ignored.
  if (position < 0) return;
  emit dataChanged(index(position, 0), index(position, column::kCount - 1));
}

// The view is told of the row at its final place. Add and then Move put it there, so what was
// announced and what holds agree. With 3 rows, a position of 7 or -1 becomes 3, the end.
int QueueModel::Insert(QueueRow row, int position) {
  const int end = queue_.Count();
  if (position < 0 || position > end) position = end;
  beginInsertRows({}, position, position);
  const int id = queue_.Add(std::move(row));
  queue_.Move(id, position);
  endInsertRows();
  emit RowsChanged();
  return id;
}

bool QueueModel::Remove(int id) {
  const int position = queue_.PositionOf(id);
  // The row's views_ entry is erased with it.
  if (position < 0 || queue_.At(position).state == RowState::kConverting) return false;
  beginRemoveRows({}, position, position);
  queue_.Remove(id);
  views_.erase(id);
  endRemoveRows();
  emit RowsChanged();
  return true;
}

bool QueueModel::Move(int id, int position) {
  const int from = queue_.PositionOf(id);
  if (from < 0 || position < 0 || position >= queue_.Count()) return false;
  // Qt rejects a move onto the row's own place, so no signals are sent for it.
  if (from == position) return true;
  // Qt counts the place before which the row lands, as it stands before the move.
  beginMoveRows({}, from, from, {}, position > from ? position + 1 : position);
  queue_.Move(id, position);
  endMoveRows();
  emit RowsChanged();
  return true;
}

void QueueModel::SetTicked(int position, bool ticked) {
  // An unchanged tick sends nothing. A change repaints the row and emits RowsChanged, because
  // ticks decide what a batch takes.
  if (position < 0 || position >= queue_.Count() || queue_.At(position).ticked == ticked) return;
  queue_.At(position).ticked = ticked;
  RowChanged(position);
  emit RowsChanged();
}

bool QueueModel::ConvertAgain(int id) {
  QueueRow* row = queue_.Find(id);
  // A waiting row already waits, and a converting one is in use; both are refused.
  if (!row || row->state == RowState::kWaiting || row->state == RowState::kConverting) {
    return false;
  }
  queue_.ConvertAgain(id);
  row->result.clear();
  row->result_bytes = 0;
  row->note.clear();
  row->queued_with.reset();
  // The log is left as it is; RowFinished replaces it. views_[id] makes an entry if the row has
  // none.
  views_[id].notes.clear();
  RowChanged(queue_.PositionOf(id));
  emit RowsChanged();
  return true;
}

void QueueModel::SortBy(int column, Qt::SortOrder order) {
  // Rows are sorted as positions and turned into ids before anything moves, since each move
  // changes positions.
  std::vector<int> positions(static_cast<size_t>(queue_.Count()));
  std::iota(positions.begin(), positions.end(), 0);
  const auto before = [&](int a, int b) {
    const QVariant mine = SortKey(queue_.At(a), column);
    const QVariant theirs = SortKey(queue_.At(b), column);
    // Within one column, either both keys are valid or neither is; names compare through
    // CompareNames.
    if (mine.isValid() && theirs.isValid()) return mine.toLongLong() < theirs.toLongLong();
    return CompareNames(Text(queue_.At(a), column), Text(queue_.At(b), column)) < 0;
  };
  // The stable sort keeps tied rows in their present order. Descending swaps the arguments, so
  // ties keep that order too. Keys 5, 3, 5 ascending give 3, then the first 5, then the second.
  std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
    return order == Qt::AscendingOrder ? before(a, b) : before(b, a);
  });
  std::vector<int> ids;
  for (int position : positions) ids.push_back(queue_.At(position).id);

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes, such as the selection and the current cell, are noted as row ids before
  // the moves and set to those rows' new places afterwards.
  const QModelIndexList old_indexes = persistentIndexList();
  std::vector<int> old_ids;
  for (const QModelIndex& old : old_indexes) old_ids.push_back(queue_.At(old.row()).id);
  // Placing the ids at 0, 1, 2… in turn leaves the rows in sorted order, since each move shifts
  // only rows not yet placed.
  for (int place = 0; place < static_cast<int>(ids.size()); ++place) {
    queue_.Move(ids[static_cast<size_t>(place)], place);
  }
  QModelIndexList new_indexes;
  for (qsizetype at = 0; at < old_indexes.size(); ++at) {
    new_indexes << index(queue_.PositionOf(old_ids[static_cast<size_t>(at)]),
                         old_indexes[at].column());
  }
  changePersistentIndexList(old_indexes, new_indexes);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  emit RowsChanged();
}

std::vector<QueuedRow> QueueModel::QueueWaiting(const ConversionChoices& choices) {
  // Waiting rows queued by an earlier call lose their choices first, so only rows ticked now show
  // a format.
  ForgetQueued();
  std::vector<QueuedRow> rows = queue_.WaitingRows(choices);
  if (!rows.empty()) {
    // The whole Format column is repainted; it is skipped when nothing was queued, and
    // ForgetQueued has already repainted the rows it cleared.
    emit dataChanged(index(0, column::kFormat), index(queue_.Count() - 1, column::kFormat));
  }
  return rows;
}

void QueueModel::ForgetQueued() {
  for (int position = 0; position < queue_.Count(); ++position) {
    QueueRow& row = queue_.At(position);
    // Done, failed and cancelled rows keep the choices they were converted with; only waiting rows
    // lose them.
    if (row.state != RowState::kWaiting || !row.queued_with) continue;
    row.queued_with.reset();
    emit dataChanged(index(position, column::kFormat), index(position, column::kFormat));
  }
}

void QueueModel::RowStarted(const RowOutcome& outcome, const ConversionChoices& choices) {
  // Notes are cleared before the state changes, so a second run shows none from the first.
  views_[outcome.row_id].notes.clear();
  const int position = queue_.Apply(outcome, false);
  // A row no longer in the queue gives -1 and is ignored, here and in RowFinished.
  if (position < 0) return;
  queue_.At(position).queued_with = choices;
  RowChanged(position);
}

void QueueModel::RowFinished(const RowOutcome& outcome) {
  const int position = queue_.Apply(outcome, true);
  if (position < 0) return;
  views_[outcome.row_id].log = FromStd(outcome.log);
  RowChanged(position);
}

void QueueModel::RowProgressed(int id, const RowProgress& progress) {
  const int position = queue_.PositionOf(id);
  // Progress and phase count only while the row converts, and repaint only its Done column.
  if (position < 0 || queue_.At(position).state != RowState::kConverting) return;
  queue_.ApplyProgress(id, progress);
  emit dataChanged(index(position, column::kDone), index(position, column::kDone));
}

void QueueModel::RowPhase(int id, const std::string& phase) {
  const int position = queue_.PositionOf(id);
  if (position < 0 || queue_.At(position).state != RowState::kConverting) return;
  queue_.ApplyPhase(id, phase);
  emit dataChanged(index(position, column::kDone), index(position, column::kDone));
}

void QueueModel::AddNote(int id, const QString& note) {
  const int position = queue_.PositionOf(id);
  if (position < 0) return;
  QStringList& notes = views_[id].notes;
  // A repeated message is kept once.
  if (notes.contains(note)) return;
  notes << note;
  emit dataChanged(index(position, column::kDone), index(position, column::kDone));
}

void QueueModel::FactsRead(int id, const QueueRow& read) {
  // ApplyFacts gives -1 for a row that has gone, and RowChanged ignores it.
  RowChanged(queue_.ApplyFacts(id, read));
}

void QueueModel::SetEstimate(int position, const QString& text, qint64 bytes) {
  if (position < 0 || position >= queue_.Count()) return;
  RowView& view = views_[queue_.At(position).id];
  // An unchanged estimate sends no repaint, so a repeated "…" costs nothing.
  if (view.estimate == text && view.estimate_bytes == bytes) return;
  view.estimate = text;
  view.estimate_bytes = bytes;
  emit dataChanged(index(position, column::kEstimate), index(position, column::kEstimate));
}

QString QueueModel::Log(int position) const {
  // An out-of-range position, or a row that never finished, gives an empty log.
  if (position < 0 || position >= queue_.Count()) return {};
  const RowView* view = View(queue_.At(position).id);
  return view ? view->log : QString();
}
