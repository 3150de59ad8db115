#include "inspect/block_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "inspect/file_digest.h"

namespace {

// Large enough that the system reads ahead and a disk writes in long runs; four, so that one
// is read while others are hashed and taken.
constexpr size_t kBlockBytes = 8 << 20;
constexpr size_t kBlockCount = 8;
constexpr size_t kAlignment = 4096;
constexpr off_t kAheadBytes = 2 * kBlockBytes;

// Works through the blocks handed to it in order, on its own thread. A block is free to be
// read into again once `WaitUntilDone` has passed it.
class BlockStage {
 public:
  using Work = std::function<bool(const uint8_t* bytes, size_t count)>;
  BlockStage(const std::vector<std::unique_ptr<uint8_t, void (*)(void*)>>& blocks, Work work)
      : blocks_(blocks), work_(std::move(work)), thread_([this] { Run(); }) {}
  ~BlockStage() { Finish(); }
  BlockStage(const BlockStage&) = delete;
  BlockStage& operator=(const BlockStage&) = delete;

  // The next block holds `count` bytes.
  void Hand(size_t count) {
    {
      const std::lock_guard guard(lock_);
      sizes_[handed_ % kBlockCount] = count;
      ++handed_;
    }
    changed_.notify_all();
  }

  void WaitUntilDone(uint64_t block_count) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return done_ >= block_count; });
  }

  // The work said stop; the blocks after are passed over.
  bool refused() const { return refused_; }

  // Waits until every block handed is done with.
  void Finish() {
    {
      const std::lock_guard guard(lock_);
      ended_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    for (;;) {
      size_t count = 0;
      uint64_t block = 0;
      {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return ended_ || handed_ > done_; });
        if (handed_ == done_) return;
        block = done_;
        count = sizes_[block % kBlockCount];
      }
      if (!refused_ && !work_(blocks_[block % kBlockCount].get(), count)) refused_ = true;
      {
        const std::lock_guard guard(lock_);
        ++done_;
      }
      changed_.notify_all();
    }
  }

  const std::vector<std::unique_ptr<uint8_t, void (*)(void*)>>& blocks_;
  const Work work_;
  std::mutex lock_;
  std::condition_variable changed_;
  size_t sizes_[kBlockCount] = {};  // these four under the lock
  uint64_t handed_ = 0;
  uint64_t done_ = 0;
  bool ended_ = false;
  std::atomic<bool> refused_{false};
  std::thread thread_;  // last: it starts once everything above is set up
};

}  // namespace

BlockDigester::BlockDigester() {
  for (size_t index = 0; index < kBlockCount; ++index) {
    blocks_.emplace_back(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, kBlockBytes)),
                         std::free);
  }
}

BlockDigest BlockDigester::Read(int descriptor, const BlockTaker& take) {
  BlockDigest result;
  off_t offset = lseek(descriptor, 0, SEEK_CUR);
  Sha256 digest;
  BlockStage hashing(blocks_, [&](const uint8_t* bytes, size_t count) {
    digest.Update(bytes, count);
    return true;
  });
  BlockStage taking(blocks_, take);
  for (uint64_t block = 0;; ++block) {
    // The block read into now was handed on `kBlockCount` blocks ago.
    if (block >= kBlockCount) {
      hashing.WaitUntilDone(block - kBlockCount + 1);
      taking.WaitUntilDone(block - kBlockCount + 1);
    }
    if (taking.refused()) return result;
    uint8_t* const bytes = blocks_[block % kBlockCount].get();
    const ssize_t count = read(descriptor, bytes, kBlockBytes);
    if (count < 0) {
      result.error = errno;
      return result;
    }
    if (count == 0) break;
    // The system reads ahead far less than a block on its own: the next blocks are asked for
    // now, so that the disk reads on while this one is hashed and taken.
    offset += count;
    if (offset > 0) posix_fadvise(descriptor, offset, kAheadBytes, POSIX_FADV_WILLNEED);
    hashing.Hand(static_cast<size_t>(count));
    taking.Hand(static_cast<size_t>(count));
  }
  hashing.Finish();
  taking.Finish();
  if (!taking.refused()) result.digest = digest.HexDigest();
  return result;
}
