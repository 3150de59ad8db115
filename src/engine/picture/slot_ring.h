#pragma once

// A fixed ring of reused entries between one producing and one consuming thread. The
// producer fills the entry it is given and publishes it; the consumer works on the oldest
// published entry in place and releases it. Each side waits while the ring is full or empty.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

template <typename Entry>
class SlotRing {
 public:
  explicit SlotRing(size_t size) : entries_(size) {}
  SlotRing(const SlotRing&) = delete;
  SlotRing& operator=(const SlotRing&) = delete;

  // Every entry, for setting them up before either thread starts.
  std::vector<Entry>& entries() { return entries_; }

  // Producer: the next entry to fill, once one is free.
  Entry& WaitForFree() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return filled_ < entries_.size(); });
    return entries_[(head_ + filled_) % entries_.size()];
  }
  void Publish() {
    {
      const std::lock_guard lock(lock_);
      ++filled_;
    }
    changed_.notify_all();
  }

  // Consumer: the oldest published entry, once there is one.
  Entry& WaitForFilled() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return filled_ > 0; });
    return entries_[head_];
  }
  void Release() {
    {
      const std::lock_guard lock(lock_);
      head_ = (head_ + 1) % entries_.size();
      --filled_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  size_t head_ = 0;    // the oldest published entry
  size_t filled_ = 0;  // published and not yet released
};
