#pragma once

// The command line's controls: kept in memory like the window's, and shown as one progress
// line per file on standard error (redrawn in place on a terminal, plain lines elsewhere).

#include <string>

#include "batch/memory_controls.h"

class TerminalProgress : public MemoryControls {
 public:
  explicit TerminalProgress(bool on_terminal) : on_terminal_(on_terminal) {}

  void SetText(int id, const std::string& text) override;
  void SetProgress(int percent) override;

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
