#pragma once

// One progress line per row on standard error: redrawn in place on a terminal, plain lines at
// each step and quarter elsewhere. Fed from the batch's events, on the batch's thread.

#include <string>

#include "batch/batch_events.h"

class TerminalProgress {
 public:
  explicit TerminalProgress(bool on_terminal) : on_terminal_(on_terminal) {}

  void StartRow(const std::string& title);
  void ShowPhase(const std::string& phase);
  void ShowProgress(const RowProgress& progress);
  // Ends the line in hand, so that other messages start on a line of their own.
  void EndLine();

 private:
  void Show();

  const bool on_terminal_;
  std::string title_;
  std::string phase_;
  int percent_ = 0;
  int last_plain_quarter_ = -1;
  bool line_open_ = false;
};
