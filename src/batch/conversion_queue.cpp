/*
 * Keeps the window's rows in a vector in list order, each found by an id that stays fixed when
 * rows move. WaitingRows hands the ticked waiting rows to a batch and records on each the choices
 * it was queued with. The batch's events then come back through Apply, ApplyProgress, ApplyPhase
 * and ApplyFacts; each looks the row up again by id, so an event for a row removed in the meantime
 * returns -1 and changes nothing.
 */
#include "batch/conversion_queue.h"

#include <algorithm>

int ConversionQueue::Add(QueueRow row) {
  // next_id_ only grows, so an id is never given twice, not even after its row is removed.
  row.id = next_id_++;
  rows_.push_back(std::move(row));
  return rows_.back().id;
}

bool ConversionQueue::Remove(int id) {
  const int position = PositionOf(id);
  // The row being converted stays, so the batch's later events still find it.
  if (position < 0 || rows_[position].state == RowState::kConverting) return false;
  rows_.erase(rows_.begin() + position);
  return true;
}

bool ConversionQueue::Move(int id, int position) {
  const int from = PositionOf(id);
  // `position` is checked against the count before the erase and is the row's final index: with
  // three rows, moving the first to 2 makes it the last.
  if (from < 0 || position < 0 || position >= Count()) return false;
  QueueRow row = std::move(rows_[from]);
  rows_.erase(rows_.begin() + from);
  rows_.insert(rows_.begin() + position, std::move(row));
  return true;
}

void ConversionQueue::Clear() {
  std::erase_if(rows_, [](const QueueRow& row) { return row.state != RowState::kConverting; });
}

// A linear search; positions change with every Add, Remove and Move, so callers keep ids, not
// positions.
int ConversionQueue::PositionOf(int id) const {
  const auto found =
      std::find_if(rows_.begin(), rows_.end(), [id](const QueueRow& row) { return row.id == id; });
  return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

QueueRow* ConversionQueue::Find(int id) {
  const int position = PositionOf(id);
  // The pointer holds only until the vector next changes.
  return position < 0 ? nullptr : &rows_[position];
}

std::vector<QueuedRow> ConversionQueue::WaitingRows(const ConversionChoices& choices) {
  std::vector<QueuedRow> waiting;
  for (QueueRow& row : rows_) {
    if (!row.ticked || row.state != RowState::kWaiting) continue;
    // Each row taken keeps the choices it was queued with, even if the window's choices change
    // later.
    row.queued_with = choices;
    waiting.push_back({row.id, row.title, row.source, row.parts, row.shot_date, row.camera_make,
                       row.camera_model, choices, row.joined_shots});
  }
  return waiting;
}

void ConversionQueue::ConvertAgain(int id) {
  QueueRow* row = Find(id);
  if (!row || row->state == RowState::kConverting) return;
  row->state = RowState::kWaiting;
  row->progress = {};
  row->phase.clear();
  row->failure.clear();
}

// A start (finished false) and an end share this entry; on either, the phase text is cleared.
int ConversionQueue::Apply(const RowOutcome& outcome, bool finished) {
  const int position = PositionOf(outcome.row_id);
  if (position < 0) return -1;
  QueueRow& row = rows_[position];
  row.phase.clear();
  if (!finished) {
    row.state = RowState::kConverting;
    row.progress = {};
    row.failure.clear();
    row.note.clear();
    return position;
  }
  row.seconds_taken = outcome.seconds_taken;
  // `converted` is checked before `cancelled`, so an outcome that says both counts as done.
  if (outcome.converted) {
    row.state = RowState::kDone;
    row.progress.percent = 100;
    row.result = outcome.output;
    std::error_code unknown;
    // A result whose size cannot be read is shown as 0 bytes and is still done.
    const uintmax_t bytes = std::filesystem::file_size(outcome.output, unknown);
    row.result_bytes = unknown ? 0 : bytes;
    row.note = outcome.note;
  } else if (outcome.cancelled) {
    row.state = RowState::kCancelled;
  } else {
    row.state = RowState::kFailed;
    row.failure = outcome.failure;
  }
  return position;
}

int ConversionQueue::ApplyProgress(int id, const RowProgress& progress) {
  const int position = PositionOf(id);
  if (position >= 0) rows_[position].progress = progress;
  return position;
}

int ConversionQueue::ApplyPhase(int id, const std::string& phase) {
  const int position = PositionOf(id);
  if (position >= 0) rows_[position].phase = phase;
  return position;
}

int ConversionQueue::ApplyFacts(int id, const QueueRow& read) {
  const int position = PositionOf(id);
  if (position < 0) return -1;
  QueueRow& row = rows_[position];
  row.duration_seconds = read.duration_seconds;
  row.source_bytes = read.source_bytes;
  row.recorded = read.recorded;
  row.place = read.place;
  row.settings = read.settings;
  row.problem = read.problem;
  // A row unticked while its facts were read stays unticked, and a row with a problem is unticked.
  row.ticked = row.ticked && read.problem.empty();
  row.reading = false;
  return position;
}
