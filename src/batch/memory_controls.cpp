/*
 * Keeps every control's state in maps keyed by control id and the list's rows in a vector, with
 * each method taking the one mutex so that the worker, the monitor and the caller can interleave
 * calls. Reading an id that was never set goes through map operator[], which inserts a default:
 * empty text, unchecked, enabled, menu enabled. Row methods check their index and, outside the
 * list, give an empty or unchecked value or do nothing.
 */
#include "batch/memory_controls.h"

std::string MemoryControls::Text(int id) {
  std::lock_guard guard(lock_);
  return texts_[id];
}

void MemoryControls::SetText(int id, const std::string& text) {
  std::lock_guard guard(lock_);
  texts_[id] = text;
}

bool MemoryControls::IsChecked(int id) {
  std::lock_guard guard(lock_);
  return checked_[id];
}

void MemoryControls::SetChecked(int id, bool checked) {
  std::lock_guard guard(lock_);
  checked_[id] = checked;
}

bool MemoryControls::IsEnabled(int id) {
  std::lock_guard guard(lock_);
  // Stored as disabled so that the map's default of false reads as enabled.
  return !disabled_[id];
}

void MemoryControls::SetEnabled(int id, bool enabled) {
  std::lock_guard guard(lock_);
  disabled_[id] = !enabled;
}

bool MemoryControls::IsMenuEnabled(int command_id) {
  std::lock_guard guard(lock_);
  return !menu_disabled_[command_id];
}

void MemoryControls::SetMenuEnabled(int command_id, bool enabled) {
  std::lock_guard guard(lock_);
  menu_disabled_[command_id] = !enabled;
}

int MemoryControls::Progress() {
  std::lock_guard guard(lock_);
  return progress_;
}

void MemoryControls::SetProgress(int percent) {
  std::lock_guard guard(lock_);
  // Stored as given, with no clamping to 0..100.
  progress_ = percent;
}

void MemoryControls::AddRow(const MemoryRow& row) {
  std::lock_guard guard(lock_);
  // Inserting at the front shifts every existing row's index up by one.
  rows_.insert(rows_.begin(), row);
}

int MemoryControls::RowCount() {
  std::lock_guard guard(lock_);
  return static_cast<int>(rows_.size());
}

int MemoryControls::RowImage(int row) {
  std::lock_guard guard(lock_);
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row].image : kRowUnchecked;
}

void MemoryControls::SetRowImage(int row, int image) {
  std::lock_guard guard(lock_);
  if (row >= 0 && row < static_cast<int>(rows_.size())) rows_[row].image = image;
}

std::string MemoryControls::RowText(int row, int column) {
  std::lock_guard guard(lock_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  // A row's texts has column::kCount entries from MemoryRow's initializer, unless the caller
  // supplied a vector of another size.
  if (column < 0 || column >= static_cast<int>(rows_[row].texts.size())) return {};
  return rows_[row].texts[column];
}

void MemoryControls::SetRowText(int row, int column, const std::string& text) {
  std::lock_guard guard(lock_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  if (column < 0 || column >= static_cast<int>(rows_[row].texts.size())) return;
  rows_[row].texts[column] = text;
}

// There is nothing to scroll in memory, so the row index is ignored.
void MemoryControls::EnsureRowVisible(int) {}

std::vector<SourcePart> MemoryControls::RowParts(int row) {
  std::lock_guard guard(lock_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  return rows_[row].parts;
}

std::string MemoryControls::RowShotDate(int row) {
  std::lock_guard guard(lock_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  return rows_[row].shot_date;
}
