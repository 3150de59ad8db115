#include "inspect/card_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "inspect/card_days.h"
#include "inspect/card_scan.h"
#include "inspect/copy_manifest.h"
#include "inspect/file_access.h"
#include "inspect/file_digest.h"

namespace {

namespace fs = std::filesystem;

// Large enough that the system reads ahead and writes behind in long runs, small enough to
// tell progress and to stop promptly.
constexpr size_t kBlockBytes = 4 << 20;
constexpr uint64_t kProgressEveryBytes = 16 << 20;
// How far the reading back stays behind the writing: enough blocks for the disk to keep
// writing while one is read back.
constexpr uint64_t kBlocksInFlight = 8;

class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  // Closing a written file is where some file systems report a failed write.
  bool Close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return close(descriptor) == 0;
  }

 private:
  int descriptor_;
};

// The card is only ever opened for reading. Its access times are left alone where the system
// lets us (only the files' owner may ask for that).
Descriptor OpenOnCard(const fs::path& file) {
  int descriptor = open(file.c_str(), O_RDONLY | O_NOATIME | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0 && errno == EPERM) {
    descriptor = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  return Descriptor(descriptor);
}

struct CardEntry {
  fs::path inside;  // relative to the card
  bool folder = false;
  struct stat facts {};
};

// Where a walk or a read of the card failed, the card may well have been pulled out.
std::string CardGone(const std::string& what, int error) {
  return "the card cannot be read any more (" + what + ": " + AccessReason(error) +
         "); connect it again and start the same copy to continue";
}

// Reads a copy back from the disk on a thread of its own, some blocks behind its writing, so
// that the disk keeps writing while earlier blocks are read back and the check costs no pass
// of its own. Each stretch is waited for until it is on the disk, then dropped from the page
// cache (only pages on the disk can be) and read again, all of it asked for at once so that the
// disk gets one long read.
class CopyReader {
 public:
  CopyReader(int copy, std::atomic<uint64_t>& read_back)
      : copy_(copy), read_back_(read_back), thread_([this] { Run(); }) {}
  ~CopyReader() { Finish(false); }
  CopyReader(const CopyReader&) = delete;
  CopyReader& operator=(const CopyReader&) = delete;

  // The copy holds `bytes` so far.
  void Written(uint64_t bytes) {
    {
      const std::lock_guard guard(lock_);
      written_ = bytes;
    }
    changed_.notify_one();
  }

  // Nothing more will be written. `whole`: the file was flushed whole and is read back to its
  // end; else the reading is abandoned. Gives the digest of what was read back, or empty (with
  // `problem()` told when something failed).
  std::string Finish(bool whole) {
    {
      const std::lock_guard guard(lock_);
      ended_ = true;
      whole_ = whole;
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
    return whole && problem_.empty() ? digest_.HexDigest() : std::string();
  }
  const std::string& problem() const { return problem_; }

 private:
  void Run() {
    for (;;) {
      uint64_t end = 0;
      {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] {
          return ended_ || written_ >= verified_ + 2 * kBlocksInFlight * kBlockBytes;
        });
        if (ended_ && (!whole_ || verified_ >= written_)) return;
        end = ended_ ? written_ : written_ - kBlocksInFlight * kBlockBytes;
      }
      if (!ReadStretch(end)) return;
    }
  }

  bool ReadStretch(uint64_t end) {
    const off64_t from = static_cast<off64_t>(verified_);
    const off64_t length = static_cast<off64_t>(end - verified_);
    if (sync_file_range(copy_, from, length,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
      problem_ = "cannot write it (" + AccessReason(errno) + ")";
      return false;
    }
    posix_fadvise(copy_, from, length, POSIX_FADV_DONTNEED);
    posix_fadvise(copy_, from, length, POSIX_FADV_WILLNEED);
    while (verified_ < end) {
      const uint64_t piece = std::min<uint64_t>(kBlockBytes, end - verified_);
      const ssize_t count = pread(copy_, buffer_.data(), piece, static_cast<off64_t>(verified_));
      if (count <= 0) {
        problem_ = "cannot read it back (" +
                   (count < 0 ? AccessReason(errno) : std::string("shorter than written")) + ")";
        return false;
      }
      digest_.Update(buffer_.data(), static_cast<size_t>(count));
      verified_ += static_cast<uint64_t>(count);
      read_back_ += static_cast<uint64_t>(count);
    }
    // Not kept in memory: the copy is not read again.
    posix_fadvise(copy_, from, length, POSIX_FADV_DONTNEED);
    return true;
  }

  const int copy_;
  std::atomic<uint64_t>& read_back_;
  std::mutex lock_;
  std::condition_variable changed_;
  uint64_t written_ = 0;  // these three under the lock
  bool ended_ = false;
  bool whole_ = false;
  uint64_t verified_ = 0;  // the reading thread's own, as are the rest
  Sha256 digest_;
  std::string problem_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBlockBytes);
  std::thread thread_;  // last: it starts once everything above is set up
};

class CardCopier {
 public:
  CardCopier(const fs::path& card, CardCopyEvents& events, CardCopyOutcome& outcome)
      : card_(card), events_(events), outcome_(outcome) {}

  bool ListCard() {
    std::error_code error;
    fs::recursive_directory_iterator walk(card_, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
      CardEntry entry;
      entry.inside = walk->path().lexically_relative(card_);
      if (lstat(walk->path().c_str(), &entry.facts) != 0) {
        outcome_.failure = CardGone(entry.inside.string(), errno);
        return false;
      }
      entry.folder = S_ISDIR(entry.facts.st_mode);
      if (!entry.folder && !S_ISREG(entry.facts.st_mode)) {
        outcome_.problems.push_back(entry.inside.string() +
                                    ": not copied, as it is neither a file nor a folder");
        continue;
      }
      if (!entry.folder) progress_.bytes_total += static_cast<uint64_t>(entry.facts.st_size);
      entries_.push_back(std::move(entry));
    }
    if (error) {
      outcome_.failure = CardGone(card_.string(), error.value());
      return false;
    }
    // The same order every time, so that a copy started again goes the same way.
    std::sort(entries_.begin(), entries_.end(),
              [](const CardEntry& a, const CardEntry& b) { return a.inside < b.inside; });
    progress_.files_total = static_cast<size_t>(std::count_if(
        entries_.begin(), entries_.end(), [](const CardEntry& e) { return !e.folder; }));
    return true;
  }

  std::vector<fs::path> CardFiles() const {
    std::vector<fs::path> files;
    for (const CardEntry& entry : entries_) {
      if (!entry.folder) files.push_back(card_ / entry.inside);
    }
    return files;
  }

  void CopyInto(const fs::path& copy) {
    copy_ = copy;
    listed_ = ReadManifest(copy);
    start_ = std::chrono::steady_clock::now();
    for (const CardEntry& entry : entries_) {
      if (Stopped()) return;
      if (entry.folder) {
        std::error_code error;
        fs::create_directories(copy_ / entry.inside, error);
        if (error) {
          outcome_.failure = "cannot make the folder " + (copy_ / entry.inside).string() + " (" +
                             AccessReason(error.value()) + ")";
          return;
        }
      } else if (!CopyFile(entry)) {
        return;
      }
    }
    // Last, as writing into a folder changes its times.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
      if (entry->folder) KeepTimes(copy_ / entry->inside, entry->facts);
    }
    if (!RewriteManifest(copy_, listed_)) {
      outcome_.failure = "cannot write the manifest " + (copy_ / kManifestName).string();
    }
  }

 private:
  bool Stopped() {
    if (!outcome_.stopped && events_.stop_asked && events_.stop_asked()) {
      outcome_.stopped = true;
      outcome_.failure = "stopped; start the same copy again to continue";
    }
    return outcome_.stopped;
  }

  void Tell(const fs::path& inside, bool force) {
    progress_.bytes_this_run = (written_ + read_back_) / 2;
    progress_.bytes_done = kept_bytes_ + progress_.bytes_this_run;
    if (!force && progress_.bytes_done < told_bytes_ + kProgressEveryBytes) return;
    told_bytes_ = progress_.bytes_done;
    progress_.file = inside;
    progress_.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (events_.progress) events_.progress(progress_);
  }

  static void KeepTimes(const fs::path& path, const struct stat& facts) {
    const timespec times[2] = {facts.st_atim, facts.st_mtim};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }

  // The file's digest read from the disk rather than the page cache: what is in the cache may
  // be what was meant to be written, not what the disk holds.
  std::optional<std::string> DiskDigest(const fs::path& file) {
    Descriptor in(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return std::nullopt;
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_DONTNEED);
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 digest;
    for (;;) {
      const ssize_t count = read(in.get(), block_.data(), block_.size());
      if (count < 0) return std::nullopt;
      if (count == 0) break;
      digest.Update(block_.data(), static_cast<size_t>(count));
      if (Stopped()) return std::nullopt;
    }
    // The copy need not stay in memory either.
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_DONTNEED);
    std::string text = digest.HexDigest();
    if (text.empty()) return std::nullopt;
    return text;
  }

  // The card file's digest, read from the card; on failure, `failure` is set.
  std::optional<std::string> CardDigest(const CardEntry& entry) {
    Descriptor in = OpenOnCard(card_ / entry.inside);
    if (!in.valid()) {
      outcome_.failure = CardGone(entry.inside.string(), errno);
      return std::nullopt;
    }
    Sha256 digest;
    for (;;) {
      const ssize_t count = read(in.get(), block_.data(), block_.size());
      if (count < 0) {
        outcome_.failure = CardGone(entry.inside.string(), errno);
        return std::nullopt;
      }
      if (count == 0) break;
      digest.Update(block_.data(), static_cast<size_t>(count));
      if (Stopped()) return std::nullopt;
    }
    return digest.HexDigest();
  }

  // A file already at its place: kept when the manifest lists it and it still has the card
  // file's size and time; else compared byte for byte by digest, and never replaced.
  bool CheckExisting(const CardEntry& entry, const fs::path& target, const std::string& name) {
    struct stat there {};
    lstat(target.c_str(), &there);
    const bool same_facts = S_ISREG(there.st_mode) && there.st_size == entry.facts.st_size &&
                            there.st_mtim.tv_sec == entry.facts.st_mtim.tv_sec &&
                            there.st_mtim.tv_nsec == entry.facts.st_mtim.tv_nsec;
    if (same_facts && listed_.contains(name)) {
      ++outcome_.files_kept;
      return true;
    }
    const std::optional<std::string> card = CardDigest(entry);
    if (!card) return false;
    const std::optional<std::string> copy =
        S_ISREG(there.st_mode) ? DiskDigest(target) : std::nullopt;
    if (Stopped()) return false;
    if (copy && *copy == *card) {
      listed_[name] = *card;
      if (!AppendToManifest(copy_, name, *card)) {
        outcome_.failure = "cannot write the manifest " + (copy_ / kManifestName).string();
        return false;
      }
      ++outcome_.files_kept;
      return true;
    }
    outcome_.problems.push_back(target.string() +
                                ": already there and not the card's file; left as it is, not "
                                "overwritten, and not in the manifest");
    return true;
  }

  bool WriteFailed(const fs::path& partial) {
    outcome_.failure = "cannot write " + partial.string() + " (" + AccessReason(errno) + ")";
    return false;
  }

  // Copies the card file into `partial` while a CopyReader reads the copy back from the disk.
  // The file is flushed whole (fsync) before its last blocks are read back and before it is
  // named. Gives the digests of what was read from the card and of what was read back.
  std::optional<std::pair<std::string, std::string>> WritePartial(const CardEntry& entry,
                                                                  const fs::path& partial) {
    Descriptor in = OpenOnCard(card_ / entry.inside);
    if (!in.valid()) {
      outcome_.failure = CardGone(entry.inside.string(), errno);
      return std::nullopt;
    }
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Descriptor out(
        open(partial.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!out.valid()) {
      WriteFailed(partial);
      return std::nullopt;
    }
    Sha256 card_digest;
    CopyReader reader(out.get(), read_back_);
    uint64_t written = 0;
    for (;;) {
      const ssize_t count = read(in.get(), block_.data(), block_.size());
      if (count < 0) {
        outcome_.failure = CardGone(entry.inside.string(), errno);
        return std::nullopt;
      }
      if (count == 0) break;
      card_digest.Update(block_.data(), static_cast<size_t>(count));
      for (ssize_t at = 0; at < count;) {
        const ssize_t put = write(out.get(), block_.data() + at, static_cast<size_t>(count - at));
        if (put < 0) {
          WriteFailed(partial);
          return std::nullopt;
        }
        at += put;
      }
      // Written out now rather than when the system's dirty-page limits say, so that the disk
      // is busy from the first block.
      sync_file_range(out.get(), static_cast<off64_t>(written), count, SYNC_FILE_RANGE_WRITE);
      written += static_cast<uint64_t>(count);
      written_ += static_cast<uint64_t>(count);
      reader.Written(written);
      Tell(entry.inside, false);
      if (Stopped()) return std::nullopt;
    }
    // Read once; the card's pages need not push anything else out of memory.
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_DONTNEED);
    const mode_t mode = entry.facts.st_mode & 0777;
    if (fchmod(out.get(), mode) != 0 || fsync(out.get()) != 0) {
      WriteFailed(partial);
      return std::nullopt;
    }
    const std::string copy_digest = reader.Finish(true);
    if (!reader.problem().empty()) {
      outcome_.failure = partial.string() + ": " + reader.problem();
      return std::nullopt;
    }
    if (!out.Close()) {
      WriteFailed(partial);
      return std::nullopt;
    }
    Tell(entry.inside, false);
    return std::make_pair(card_digest.HexDigest(), copy_digest);
  }

  bool CopyFile(const CardEntry& entry) {
    const fs::path target = copy_ / entry.inside;
    const std::string name = entry.inside.generic_string();
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) {
      if (!CheckExisting(entry, target, name)) return false;
      ++progress_.files_done;
      kept_bytes_ += static_cast<uint64_t>(entry.facts.st_size);
      Tell(entry.inside, true);
      return true;
    }
    // A name that no file of a card has, and that a listing of the copy passes over.
    const fs::path partial =
        target.parent_path() / ("." + target.filename().string() + ".tovalin-copy");
    const auto digests = WritePartial(entry, partial);
    if (!digests || digests->first.empty() || digests->second.empty()) {
      if (digests) outcome_.failure = "cannot take the checksum of " + partial.string();
      fs::remove(partial, error);
      return false;
    }
    const std::string& card = digests->first;
    if (digests->second != card) {
      fs::remove(partial, error);
      outcome_.failure = target.string() +
                         ": what was read back differs from the card's file; the destination "
                         "disk may be failing";
      return false;
    }
    KeepTimes(partial, entry.facts);
    fs::rename(partial, target, error);
    if (error) {
      outcome_.failure = "cannot name " + target.string() + " (" + error.message() + ")";
      return false;
    }
    listed_[name] = card;
    if (!AppendToManifest(copy_, name, card)) {
      outcome_.failure = "cannot write the manifest " + (copy_ / kManifestName).string();
      return false;
    }
    ++outcome_.files_copied;
    outcome_.bytes_copied += static_cast<uint64_t>(entry.facts.st_size);
    ++progress_.files_done;
    Tell(entry.inside, true);
    return true;
  }

  const fs::path card_;
  CardCopyEvents& events_;
  CardCopyOutcome& outcome_;
  std::vector<CardEntry> entries_;
  fs::path copy_;
  ManifestEntries listed_;
  std::vector<uint8_t> block_ = std::vector<uint8_t>(kBlockBytes);
  CardCopyProgress progress_;
  uint64_t written_ = 0;
  std::atomic<uint64_t> read_back_{0};  // counted by each file's reading thread
  uint64_t kept_bytes_ = 0;
  uint64_t told_bytes_ = 0;
  std::chrono::steady_clock::time_point start_;
};

bool Inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

CardCopyOutcome CopyCard(const fs::path& chosen_card, const fs::path& destination,
                         CardCopyEvents& events) {
  CardCopyOutcome outcome;
  std::error_code error;
  const fs::path card = fs::canonical(chosen_card, error);
  if (error || !fs::is_directory(card, error)) {
    outcome.failure = chosen_card.string() + ": not a folder that can be read";
    return outcome;
  }
  // Checked before any folder is made: a destination inside the card would write on it.
  const fs::path target = fs::weakly_canonical(fs::absolute(destination, error), error);
  if (!error && Inside(target, card)) {
    outcome.failure = destination.string() + ": inside the card; the card is never written to";
    return outcome;
  }
  fs::create_directories(target, error);
  if (error || !fs::is_directory(target, error)) {
    outcome.failure = destination.string() + ": not a folder that can be written";
    return outcome;
  }
  CardCopier copier(card, events, outcome);
  if (!copier.ListCard()) return outcome;
  const std::string days = CardDaysName(FindRecordings(card), copier.CardFiles());
  if (days.empty()) {
    outcome.failure = chosen_card.string() + ": no file on the card to copy";
    return outcome;
  }
  outcome.destination = target / days;
  fs::create_directories(outcome.destination, error);
  if (error) {
    outcome.failure = "cannot make the folder " + outcome.destination.string() + " (" +
                      AccessReason(error.value()) + ")";
    return outcome;
  }
  copier.CopyInto(outcome.destination);
  outcome.ok = outcome.failure.empty() && outcome.problems.empty();
  return outcome;
}
