#include "batch/library_log.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Informational messages and worse: the streams found and made, the encoders' summaries, the
// warnings. The libraries' debugging chatter stays out.
constexpr int kKeptLevel = AV_LOG_INFO;
// A damaged recording can make a library warn on every packet: the row keeps the first of it.
constexpr size_t kMostKeptBytes = 256 * 1024;

struct RowLog {
  std::mutex mutex;
  std::string text;
  // Read without the lock too, so that a message no row keeps is not even put together.
  std::atomic<bool> keeping{false};
};

RowLog& TheRowLog() {
  static RowLog log;
  return log;
}

void Keep(void* context, int level, const char* format, va_list arguments) {
  RowLog& log = TheRowLog();
  if (!log.keeping) return;
  // Each thread's lines are put together on that thread, prefix and all.
  thread_local int print_prefix = 1;
  char line[1024];
  av_log_format_line2(context, level, format, arguments, line, sizeof line, &print_prefix);
  const std::lock_guard lock(log.mutex);
  if (!log.keeping) return;
  if (log.text.size() + sizeof line > kMostKeptBytes) {
    log.text += "...\n";
    log.keeping = false;
    return;
  }
  log.text += line;
}

void LibraryMessage(void* context, int level, const char* format, va_list arguments) {
  if (level <= kKeptLevel) {
    va_list kept;
    va_copy(kept, arguments);
    Keep(context, level, format, kept);
    va_end(kept);
  }
  av_log_default_callback(context, level, format, arguments);
}

}  // namespace

void InstallLibraryLog() {
  av_log_set_callback(LibraryMessage);
}

void StartRowLog() {
  RowLog& log = TheRowLog();
  const std::lock_guard lock(log.mutex);
  log.text.clear();
  log.keeping = true;
}

std::string TakeRowLog() {
  RowLog& log = TheRowLog();
  const std::lock_guard lock(log.mutex);
  log.keeping = false;
  return std::move(log.text);
}
