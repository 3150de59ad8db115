#pragma once

// Controls kept in memory, for the command line and the tests. Safe to use from the worker,
// the monitor and the caller at once.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "batch/controls.h"

struct MemoryRow {
  int image = kRowChecked;
  std::vector<std::string> texts = std::vector<std::string>(column::kCount);
  std::vector<SourcePart> parts;  // empty: the path is the whole recording
  std::string shot_date;          // from a card's playlist; empty: none
};

class MemoryControls : public Controls {
 public:
  std::string Text(int id) override;
  void SetText(int id, const std::string& text) override;
  bool IsChecked(int id) override;
  void SetChecked(int id, bool checked);
  bool IsEnabled(int id);
  void SetEnabled(int id, bool enabled) override;
  bool IsMenuEnabled(int command_id);
  void SetMenuEnabled(int command_id, bool enabled) override;
  int Progress();
  void SetProgress(int percent) override;

  // Adds a row at the top: the worker takes the rows from the top down.
  void AddRow(const MemoryRow& row);
  int RowCount() override;
  int RowImage(int row) override;
  void SetRowImage(int row, int image);
  std::string RowText(int row, int column) override;
  void SetRowText(int row, int column, const std::string& text) override;
  void EnsureRowVisible(int row) override;
  std::vector<SourcePart> RowParts(int row) override;
  std::string RowShotDate(int row) override;

 protected:
  std::mutex lock_;

 private:
  std::map<int, std::string> texts_;
  std::map<int, bool> checked_;
  std::map<int, bool> disabled_;
  std::map<int, bool> menu_disabled_;
  int progress_ = 0;
  std::vector<MemoryRow> rows_;
};
