/*
 * A lock-guarded queue of rows plus the set of ids already taken. Take moves the first row's id
 * into that set, and Replace and Withdraw consult it, so a taken row never returns to the queue
 * and cannot be withdrawn.
 */
#include "batch/pending_rows.h"

#include <algorithm>

void PendingRows::Replace(std::vector<QueuedRow> rows) {
  std::lock_guard guard(lock_);
  std::erase_if(rows, [this](const QueuedRow& row) { return taken_.contains(row.id); });
  rows_ = std::move(rows);
}

bool PendingRows::Withdraw(int id) {
  std::lock_guard guard(lock_);
  if (taken_.contains(id)) return false;
  std::erase_if(rows_, [id](const QueuedRow& row) { return row.id == id; });
  // Also true when no row has this id, as long as it was never taken.
  return true;
}

bool PendingRows::Taken(int id) const {
  std::lock_guard guard(lock_);
  return taken_.contains(id);
}

std::optional<QueuedRow> PendingRows::Take() {
  std::lock_guard guard(lock_);
  if (rows_.empty() || stop_after_taken_) return std::nullopt;
  QueuedRow row = std::move(rows_.front());
  rows_.erase(rows_.begin());
  taken_.insert(row.id);
  return row;
}

void PendingRows::Clear() {
  std::lock_guard guard(lock_);
  rows_.clear();
}

void PendingRows::StopAfterTaken() {
  std::lock_guard guard(lock_);
  stop_after_taken_ = true;
}
