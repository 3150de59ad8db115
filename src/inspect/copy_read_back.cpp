#include "inspect/copy_read_back.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "inspect/file_access.h"
#include "inspect/file_digest.h"

namespace {

constexpr uint64_t kBlockBytes = 8 << 20;
// How far the reading back stays behind the writing: a block, so that the disk keeps
// writing while a block is read back, and little is left to read once the last is written.
constexpr uint64_t kBytesInFlight = kBlockBytes;
// Reading past the page cache (O_DIRECT) asks for whole sectors into aligned memory; 4096
// covers every disk's sector.
constexpr uint64_t kSectorBytes = 4096;

}  // namespace

struct CopyReadBack::Job {
  Descriptor copy;
  // A second opening that reads past the page cache, where the file system allows it; else
  // the written stretch is dropped from the cache before it is read.
  Descriptor direct;
  ReadBackFile file;
  uint64_t written = 0;  // these two under the lock
  enum class State { kWriting, kWhole, kAbandoned } state = State::kWriting;
  uint64_t verified = 0;  // the thread's own, as is the digest
  Sha256 digest;
};

CopyReadBack::CopyReadBack(std::atomic<uint64_t>& read_back)
    : read_back_(read_back),
      buffer_(static_cast<uint8_t*>(std::aligned_alloc(kSectorBytes, kBlockBytes)), std::free),
      thread_([this] { Run(); }) {}

CopyReadBack::~CopyReadBack() {
  AbandonAll();
  {
    const std::lock_guard guard(lock_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

int CopyReadBack::Begin(Descriptor copy, ReadBackFile file) {
  auto job = std::make_unique<Job>();
  job->direct = Descriptor(open(file.partial.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC));
  job->copy = std::move(copy);
  job->file = std::move(file);
  const int descriptor = job->copy.get();
  {
    const std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
  return descriptor;
}

void CopyReadBack::Written(uint64_t bytes) {
  {
    const std::lock_guard guard(lock_);
    jobs_.back()->written = bytes;
  }
  changed_.notify_all();
}

void CopyReadBack::Whole(std::string card_digest) {
  {
    const std::lock_guard guard(lock_);
    jobs_.back()->file.card_digest = std::move(card_digest);
    jobs_.back()->state = Job::State::kWhole;
  }
  changed_.notify_all();
}

void CopyReadBack::Abandon() {
  {
    const std::lock_guard guard(lock_);
    jobs_.back()->state = Job::State::kAbandoned;
  }
  changed_.notify_all();
}

void CopyReadBack::AbandonAll() {
  {
    const std::lock_guard guard(lock_);
    for (const auto& job : jobs_) job->state = Job::State::kAbandoned;
  }
  changed_.notify_all();
}

std::vector<ReadBackFile> CopyReadBack::TakeFinished(size_t most_unfinished) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return jobs_.size() <= most_unfinished; });
  return std::exchange(finished_, {});
}

void CopyReadBack::Run() {
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock guard(lock_);
      changed_.wait(guard, [&] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = jobs_.front().get();
    }
    ReadBack(*job);
    {
      const std::lock_guard guard(lock_);
      finished_.push_back(std::move(job->file));
      jobs_.pop_front();
    }
    changed_.notify_all();
  }
}

void CopyReadBack::ReadBack(Job& job) {
  for (;;) {
    uint64_t end = 0;
    bool whole = false;
    {
      std::unique_lock guard(lock_);
      changed_.wait(guard, [&] {
        return job.state != Job::State::kWriting ||
               job.written >= job.verified + 2 * kBytesInFlight;
      });
      if (job.state == Job::State::kAbandoned) return;
      whole = job.state == Job::State::kWhole;
      end = whole ? job.written : (job.written - kBytesInFlight) / kSectorBytes * kSectorBytes;
    }
    if (whole && (fchmod(job.copy.get(), job.file.mode) != 0 || fsync(job.copy.get()) != 0)) {
      job.file.problem = "cannot write it (" + AccessReason(errno) + ")";
      return;
    }
    if (!ReadStretch(job, end)) return;
    if (whole) {
      if (!job.copy.Close()) {
        job.file.problem = "cannot write it (" + AccessReason(errno) + ")";
        return;
      }
      job.file.copy_digest = job.digest.HexDigest();
      return;
    }
  }
}

// Waits until the stretch is on the disk, and reads it from there: past the cache, or after
// dropping it from the cache (only pages on the disk can be).
bool CopyReadBack::ReadStretch(Job& job, uint64_t end) {
  const int copy = job.copy.get();
  const off64_t from = static_cast<off64_t>(job.verified);
  const off64_t length = static_cast<off64_t>(end - job.verified);
  if (sync_file_range(
          copy, from, length,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
    job.file.problem = "cannot write it (" + AccessReason(errno) + ")";
    return false;
  }
  if (!job.direct.valid()) {
    posix_fadvise(copy, from, length, POSIX_FADV_DONTNEED);
    posix_fadvise(copy, from, length, POSIX_FADV_WILLNEED);
  }
  while (job.verified < end) {
    const uint64_t left = end - job.verified;
    // Past the cache, whole sectors: the last may run past the end of the file.
    const uint64_t piece =
        job.direct.valid()
            ? std::min(kBlockBytes, (left + kSectorBytes - 1) / kSectorBytes * kSectorBytes)
            : std::min(kBlockBytes, left);
    const ssize_t count = pread(job.direct.valid() ? job.direct.get() : copy, buffer_.get(), piece,
                                static_cast<off64_t>(job.verified));
    if (count < 0 && errno == EINVAL && job.direct.valid()) {
      // A file system that opens for reading past the cache but cannot read so.
      job.direct = Descriptor();
      posix_fadvise(copy, from, length, POSIX_FADV_DONTNEED);
      continue;
    }
    if (count <= 0) {
      job.file.problem = "cannot read it back (" +
                         (count < 0 ? AccessReason(errno) : std::string("shorter than written")) +
                         ")";
      return false;
    }
    const uint64_t taken = std::min(static_cast<uint64_t>(count), left);
    job.digest.Update(buffer_.get(), taken);
    job.verified += taken;
    read_back_ += taken;
  }
  // Not kept in memory: the copy is not read again.
  posix_fadvise(copy, from, length, POSIX_FADV_DONTNEED);
  return true;
}
