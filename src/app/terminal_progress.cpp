/*
 * Keeps one row's title, phase and percent and draws them with a 24-character bar. On a terminal,
 * Show rewrites the line in place; elsewhere, ShowPhase and ShowProgress print plain lines
 * instead. StartRow ends any open line and resets the state for the next row.
 */
#include "app/terminal_progress.h"

#include <cstdio>

#include "batch/progress_text.h"

namespace {

constexpr int kBarWidth = 24;

std::string Bar(int percent) {
  // Integer math: 50 % fills 12 of 24 cells, and 99 % fills 23.
  const int filled = percent * kBarWidth / 100;
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
}

}  // namespace

void TerminalProgress::StartRow(const std::string& title) {
  EndLine();
  title_ = title;
  phase_.clear();
  percent_ = 0;
  last_plain_quarter_ = -1;
  Show();
}

void TerminalProgress::ShowPhase(const std::string& phase) {
  if (phase.empty() || phase == phase_) return;
  phase_ = phase;
  if (!on_terminal_) std::fprintf(stderr, "%s: %s\n", title_.c_str(), phase.c_str());
  Show();
}

void TerminalProgress::ShowProgress(const RowProgress& progress) {
  percent_ = progress.percent;
  phase_ = StatisticsText(progress.frames_per_second);
  if (!on_terminal_) {
    // Prints once per quarter reached and never at 0 %: 30 then 40 give one line, at 30.
    if (percent_ / 25 > last_plain_quarter_ && percent_ > 0) {
      last_plain_quarter_ = percent_ / 25;
      std::fprintf(stderr, "%s: %d %%\n", title_.c_str(), percent_);
    }
    return;
  }
  Show();
}

void TerminalProgress::EndLine() {
  if (line_open_) std::fputc('\n', stderr);
  line_open_ = false;
}

void TerminalProgress::Show() {
  if (!on_terminal_ || title_.empty()) return;
  std::fprintf(stderr, "\r\033[K%s %s %3d %%  %s", title_.c_str(), Bar(percent_).c_str(), percent_,
               phase_.c_str());
  std::fflush(stderr);
  line_open_ = true;
}
