#include "inspect/card_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>

#include "inspect/block_digest.h"
#include "inspect/card_days.h"
#include "inspect/card_scan.h"
#include "inspect/copy_manifest.h"
#include "inspect/copy_read_back.h"
#include "inspect/file_access.h"
#include "inspect/file_descriptor.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kProgressEveryBytes = 16 << 20;
// Writing past the page cache (O_DIRECT) takes whole sectors; 4096 covers every disk's.
constexpr size_t kSectorBytes = 4096;
// Files written whose reading back may still go on while the next is written: a few large
// files' last blocks, or many small files' flushing.
constexpr size_t kMostUnfinished = 16;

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
    const bool through = CopyEntries();
    // After a failure, what was written whole before it is still read back and kept; a stop
    // is asked to end at once.
    if (outcome_.stopped) read_back_thread_.AbandonAll();
    Conclude(read_back_thread_.TakeFinished(0));
    if (!through || !outcome_.failure.empty()) return;
    // Last, as writing into a folder changes its times.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
      if (entry->folder) KeepTimes(copy_ / entry->inside, entry->facts);
    }
    if (!RewriteManifest(copy_, listed_)) {
      outcome_.failure = "cannot write the manifest " + (copy_ / kManifestName).string();
    }
  }

 private:
  bool CopyEntries() {
    for (size_t index = 0; index < entries_.size(); ++index) {
      const CardEntry& entry = entries_[index];
      if (Stopped() || !outcome_.failure.empty()) return false;
      if (entry.folder) {
        std::error_code error;
        fs::create_directories(copy_ / entry.inside, error);
        if (error) {
          outcome_.failure = "cannot make the folder " + (copy_ / entry.inside).string() + " (" +
                             AccessReason(error.value()) + ")";
          return false;
        }
      } else if (!CopyFile(index)) {
        return false;
      }
    }
    return true;
  }

  bool Stopped() {
    if (!outcome_.stopped && events_.stop_asked && events_.stop_asked()) {
      outcome_.stopped = true;
      outcome_.failure = "stopped; start the same copy again to continue";
    }
    return outcome_.stopped;
  }

  // The first failure is the one told; what follows from it is not.
  void Fail(const std::string& failure) {
    if (outcome_.failure.empty()) outcome_.failure = failure;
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
    const BlockDigest read =
        digester_.Read(in.get(), [&](const uint8_t*, size_t) { return !Stopped(); });
    // The copy need not stay in memory either.
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_DONTNEED);
    if (read.digest.empty()) return std::nullopt;
    return read.digest;
  }

  // The card file's digest, read from the card; on failure, `failure` is set.
  std::optional<std::string> CardDigest(const CardEntry& entry) {
    Descriptor in = OpenOnCard(card_ / entry.inside);
    if (!in.valid()) {
      outcome_.failure = CardGone(entry.inside.string(), errno);
      return std::nullopt;
    }
    const BlockDigest read =
        digester_.Read(in.get(), [&](const uint8_t*, size_t) { return !Stopped(); });
    if (read.error != 0) outcome_.failure = CardGone(entry.inside.string(), read.error);
    if (read.digest.empty()) return std::nullopt;
    return read.digest;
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

  bool CopyFile(size_t index) {
    const CardEntry& entry = entries_[index];
    const fs::path target = copy_ / entry.inside;
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) {
      if (!CheckExisting(entry, target, entry.inside.generic_string())) return false;
      ++progress_.files_done;
      kept_bytes_ += static_cast<uint64_t>(entry.facts.st_size);
      Tell(entry.inside, true);
      return true;
    }
    // A name that no file of a card has, and that a listing of the copy passes over.
    const fs::path partial =
        target.parent_path() / ("." + target.filename().string() + ".tovalin-copy");
    if (!WritePartial(index, partial)) return false;
    Conclude(read_back_thread_.TakeFinished(kMostUnfinished));
    return outcome_.failure.empty();
  }

  // Copies the card file into `partial`, reading the card once for both the writing and the
  // digest, while the copy is read back behind the writing (copy_read_back.h). The file is
  // concluded once it is read back whole.
  bool WritePartial(size_t index, const fs::path& partial) {
    const CardEntry& entry = entries_[index];
    Descriptor in = OpenOnCard(card_ / entry.inside);
    if (!in.valid()) {
      outcome_.failure = CardGone(entry.inside.string(), errno);
      return false;
    }
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Descriptor out = CreatePartial(partial);
    if (!out.valid()) {
      outcome_.failure = WriteFailure(partial, errno);
      return false;
    }
    ReadBackFile file;
    file.entry = index;
    file.partial = partial;
    file.mode = entry.facts.st_mode & 0777;
    const int copy = read_back_thread_.Begin(std::move(out), std::move(file));
    uint64_t written = 0;
    int write_error = 0;
    const BlockDigest card = digester_.Read(in.get(), [&](const uint8_t* bytes, size_t count) {
      write_error = WriteBlock(copy, bytes, count);
      if (write_error != 0) return false;
      written += count;
      written_ += count;
      read_back_thread_.Written(written);
      Tell(entry.inside, false);
      return !Stopped();
    });
    if (card.digest.empty()) {
      read_back_thread_.Abandon();
      if (write_error != 0) {
        outcome_.failure = WriteFailure(partial, write_error);
      } else if (card.error != 0) {
        outcome_.failure = CardGone(entry.inside.string(), card.error);
      } else if (!Stopped()) {
        outcome_.failure = "cannot take the checksum of " + (card_ / entry.inside).string();
      }
      return false;
    }
    // Read once; the card's pages need not push anything else out of memory.
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_DONTNEED);
    read_back_thread_.Whole(card.digest);
    return true;
  }

  // The copy is written past the page cache where the file system allows it: the bytes go
  // from the block to the disk without a copy in memory, which would cost as much time as
  // the digest. Elsewhere the page cache writes them.
  static Descriptor CreatePartial(const fs::path& partial) {
    constexpr int kCreate = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    Descriptor out(open(partial.c_str(), kCreate | O_DIRECT, 0600));
    if (!out.valid() && errno == EINVAL) out = Descriptor(open(partial.c_str(), kCreate, 0600));
    return out;
  }

  static void WriteThroughCache(int descriptor) {
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_DIRECT);
  }

  // Past the cache only whole sectors can be written: a file's last piece, or a block the
  // card gave short, goes through the cache, as does all that follows it.
  static int WriteBlock(int descriptor, const uint8_t* bytes, size_t count) {
    const bool direct = (fcntl(descriptor, F_GETFL) & O_DIRECT) != 0;
    if (direct && count % kSectorBytes != 0) WriteThroughCache(descriptor);
    for (size_t at = 0; at < count;) {
      const ssize_t put = write(descriptor, bytes + at, count - at);
      if (put < 0 && errno == EINVAL && direct) {
        WriteThroughCache(descriptor);
        continue;
      }
      if (put < 0) return errno;
      at += static_cast<size_t>(put);
    }
    if (!direct) {
      // Written out now rather than when the system's dirty-page limits say, so that the
      // disk is busy from the first block.
      sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    return 0;
  }

  static std::string WriteFailure(const fs::path& partial, int error) {
    return "cannot write " + partial.string() + " (" + AccessReason(error) + ")";
  }

  // Files read back: each whose copy has the card's digest is named and listed; the others
  // are removed.
  void Conclude(const std::vector<ReadBackFile>& files) {
    for (const ReadBackFile& file : files) {
      const CardEntry& entry = entries_[file.entry];
      const fs::path target = copy_ / entry.inside;
      std::error_code error;
      if (file.copy_digest.empty() || file.copy_digest != file.card_digest) {
        fs::remove(file.partial, error);
        if (!file.problem.empty()) {
          Fail(file.partial.string() + ": " + file.problem);
        } else if (!file.copy_digest.empty()) {
          Fail(target.string() +
               ": what was read back differs from the card's file; the destination disk may be "
               "failing");
        }
        continue;
      }
      KeepTimes(file.partial, entry.facts);
      fs::rename(file.partial, target, error);
      if (error) {
        Fail("cannot name " + target.string() + " (" + error.message() + ")");
        continue;
      }
      const std::string name = entry.inside.generic_string();
      listed_[name] = file.card_digest;
      if (!AppendToManifest(copy_, name, file.card_digest)) {
        Fail("cannot write the manifest " + (copy_ / kManifestName).string());
        continue;
      }
      ++outcome_.files_copied;
      outcome_.bytes_copied += static_cast<uint64_t>(entry.facts.st_size);
      ++progress_.files_done;
      Tell(entry.inside, true);
    }
  }

  const fs::path card_;
  CardCopyEvents& events_;
  CardCopyOutcome& outcome_;
  std::vector<CardEntry> entries_;
  fs::path copy_;
  ManifestEntries listed_;
  BlockDigester digester_;
  CardCopyProgress progress_;
  uint64_t written_ = 0;
  std::atomic<uint64_t> read_back_{0};  // counted by the reading-back thread
  CopyReadBack read_back_thread_{read_back_};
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
