/*
 * Writes settings files on one background thread that the first store starts, while reads of a
 * pending path see the newest text at once. Each path keeps only its latest text and a version
 * number. The thread copies an entry, writes it without the lock, and then drops it only if no
 * newer store came in meanwhile, so a later text is never lost. Finish blocks until nothing is
 * pending.
 */
#include "ui/settings_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Writes `text` into a new file beside `path` and renames it over `path`; on any failure the
// old file stays as it was and the new one is removed.
void ReplaceFile(const std::filesystem::path& path, const std::string& text) {
  std::string temporary = path.string() + ".XXXXXX";
  const int file = mkstemp(temporary.data());
  if (file < 0) return;
  struct stat old {};
  // A new file gets 0644, and an existing one keeps its permission bits; otherwise the mkstemp
  // file would keep its owner-only mode.
  const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  bool written = fchmod(file, mode) == 0;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t count = write(file, text.data() + done, text.size() - done);
    written = count > 0;
    if (written) done += static_cast<size_t>(count);
  }
  // The data is synced before the rename, so the renamed file holds the whole new text.
  written = fsync(file) == 0 && written;
  written = close(file) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

class SettingsWriter {
 public:
  ~SettingsWriter() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Store(const std::filesystem::path& path, std::string text) {
    {
      std::lock_guard lock(mutex_);
      Pending& pending = pending_[path];
      pending.text = std::move(text);
      // The version counts the stores to this path; Run compares it to tell a text it wrote from
      // one that replaced it during the write.
      ++pending.version;
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
  }

  std::optional<std::string> Text(const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    const auto found = pending_.find(path);
    if (found == pending_.end()) return std::nullopt;
    return found->second.text;
  }

  void Finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.empty(); });
  }

 private:
  struct Pending {
    std::string text;
    unsigned long version = 0;
  };

  // A text stays pending while it is written, so that reads see it until the file does.
  void Run() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return closing_ || !pending_.empty(); });
      // Closing does not end the loop while texts remain: every pending text is written first.
      if (pending_.empty()) return;
      const auto first = pending_.begin();
      const std::filesystem::path path = first->first;
      const Pending taken = first->second;
      lock.unlock();
      ReplaceFile(path, taken.text);
      lock.lock();
      const auto now = pending_.find(path);
      if (now != pending_.end() && now->second.version == taken.version) pending_.erase(now);
      changed_.notify_all();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::filesystem::path, Pending> pending_;
  bool closing_ = false;
  std::thread thread_;
};

SettingsWriter& Writer() {
  // A function-local static is built on first use and destroyed at exit, when its destructor waits
  // for the thread to finish.
  static SettingsWriter writer;
  return writer;
}

}  // namespace

void StoreBehind(const std::filesystem::path& path, std::string text) {
  Writer().Store(path, std::move(text));
}

std::optional<std::string> TextStoredBehind(const std::filesystem::path& path) {
  return Writer().Text(path);
}

void FinishStoringBehind() {
  Writer().Finish();
}
