#include "app/terminal_progress.h"

#include <cstdio>

#include "batch/controls.h"

namespace {

constexpr std::string_view kProcessingPrefix = "Processing: ";
constexpr int kBarWidth = 24;

std::string Bar(int percent) {
  const int filled = percent * kBarWidth / 100;
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
}

}  // namespace

void TerminalProgress::SetText(int id, const std::string& text) {
  MemoryControls::SetText(id, text);
  std::lock_guard guard(lock_);
  if (id == control::kProcessing) {
    const std::string title =
        text.starts_with(kProcessingPrefix) ? text.substr(kProcessingPrefix.size()) : text;
    if (title == title_) return;
    title_ = title;
    phase_.clear();
    percent_ = 0;
    last_plain_quarter_ = -1;
    if (title_.empty()) {
      if (line_open_) std::fputc('\n', stderr);
      line_open_ = false;
      return;
    }
  } else if (id == control::kPhase) {
    if (text.empty() || text == phase_) return;
    const bool new_step = !text.starts_with("Statistics:");
    phase_ = text;
    if (!on_terminal_ && new_step) std::fprintf(stderr, "%s: %s\n", title_.c_str(), text.c_str());
  } else {
    return;
  }
  Show();
}

void TerminalProgress::SetProgress(int percent) {
  MemoryControls::SetProgress(percent);
  std::lock_guard guard(lock_);
  percent_ = percent;
  if (!on_terminal_ && percent / 25 > last_plain_quarter_ && percent > 0) {
    last_plain_quarter_ = percent / 25;
    std::fprintf(stderr, "%s: %d %%\n", title_.c_str(), percent);
    return;
  }
  Show();
}

void TerminalProgress::EndLine() {
  std::lock_guard guard(lock_);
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
