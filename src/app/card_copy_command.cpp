#include "app/card_copy_command.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "inspect/card_copy.h"
#include "inspect/copy_progress_text.h"

namespace {

constexpr int kExitCopied = 0;
constexpr int kExitFailed = 1;

std::string ProgressText(const CardCopyProgress& progress) {
  return "tovalin-cli: copying the card: " + CopyProgressText(progress);
}

// On a terminal the line is drawn again in place; elsewhere a line at each tenth.
class CopyProgressLine {
 public:
  explicit CopyProgressLine(bool on_terminal) : on_terminal_(on_terminal) {}
  void Show(const CardCopyProgress& progress) {
    const std::string text = ProgressText(progress);
    if (on_terminal_) {
      std::fprintf(stderr, "\r%s\033[K", text.c_str());
      open_ = true;
    } else if (const int tenth =
                   progress.bytes_total == 0
                       ? 10
                       : static_cast<int>(progress.bytes_done * 10 / progress.bytes_total);
               tenth > last_tenth_) {
      last_tenth_ = tenth;
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  }
  void End() {
    if (open_) std::fputc('\n', stderr);
    open_ = false;
  }

 private:
  const bool on_terminal_;
  bool open_ = false;
  int last_tenth_ = -1;
};

// The stop signals are blocked in every thread from the program's start (tovalin_cli_main);
// this thread takes them, and the copy stops at its next block. A file in the making keeps its
// temporary name, for the next run to write again.
class StopWatcher {
 public:
  StopWatcher() : watcher_([this] { Watch(); }) {}
  ~StopWatcher() {
    finished_ = true;
    // Wakes the watcher now rather than at its next tick; blocked everywhere, the signal
    // waits for it.
    pthread_kill(watcher_.native_handle(), SIGINT);
    watcher_.join();
  }
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;
  bool asked() const { return asked_; }

 private:
  void Watch() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, stop);
    const timespec tick{0, 100'000'000};
    while (!finished_) {
      if (sigtimedwait(&signals, nullptr, &tick) >= 0 && !finished_) asked_ = true;
    }
  }

  std::atomic<bool> finished_{false};
  std::atomic<bool> asked_{false};
  std::thread watcher_;
};

}  // namespace

CardCopyRun RunCardCopy(const CardCopyPaths& paths) {
  const StopWatcher stop;
  CopyProgressLine line(isatty(STDERR_FILENO));
  CardCopyEvents events;
  events.progress = [&](const CardCopyProgress& progress) { line.Show(progress); };
  events.stop_asked = [&] { return stop.asked(); };
  const CardCopyOutcome outcome = CopyCard(paths.card, paths.destination, events);
  line.End();
  for (const std::string& problem : outcome.problems) {
    std::fprintf(stderr, "tovalin-cli: %s\n", problem.c_str());
  }
  if (!outcome.failure.empty()) std::fprintf(stderr, "tovalin-cli: %s\n", outcome.failure.c_str());
  if (!outcome.destination.empty()) {
    std::fprintf(stderr, "tovalin-cli: %s: %zu files copied and verified, %zu verified before%s\n",
                 outcome.destination.c_str(), outcome.files_copied, outcome.files_kept,
                 outcome.ok ? "; the card's copy is whole" : "");
  }
  if (!outcome.ok) return {kExitFailed, {}};
  if (!paths.convert) std::printf("%s\n", outcome.destination.c_str());
  return {kExitCopied, outcome.destination};
}
