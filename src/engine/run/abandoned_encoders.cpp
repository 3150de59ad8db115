/*
 * Frees handed-over encoders one at a time on one background thread, started by the first
 * non-empty Close. Close queues them under the lock and wakes the thread, which frees each with
 * the lock released; the destructor asks it to end and joins once the queue is empty.
 */
#include "engine/run/abandoned_encoders.h"

#include <system_error>

AbandonedEncoders::~AbandonedEncoders() {
  {
    const std::lock_guard guard(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  if (closer_.joinable()) closer_.join();
}

void AbandonedEncoders::Close(std::vector<CodecContextPtr> encoders) {
  if (encoders.empty()) return;
  {
    const std::lock_guard guard(lock_);
    if (!closer_.joinable()) {
      try {
        closer_ = std::thread(&AbandonedEncoders::CloseInTurn, this);
      } catch (const std::system_error&) {
        return;  // `encoders` are closed here, as they go out of scope
      }
    }
    for (CodecContextPtr& encoder : encoders) waiting_.push_back(std::move(encoder));
  }
  changed_.notify_all();
}

void AbandonedEncoders::WaitUntilClosed() {
  std::unique_lock guard(lock_);
  // An empty queue alone is not enough: closing_ covers the encoder taken off it but not yet
  // freed.
  changed_.wait(guard, [this] { return waiting_.empty() && !closing_; });
}

void AbandonedEncoders::CloseInTurn() {
  std::unique_lock guard(lock_);
  while (true) {
    changed_.wait(guard, [this] { return ending_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // ending, with nothing left
    CodecContextPtr encoder = std::move(waiting_.back());
    waiting_.pop_back();
    closing_ = true;
    guard.unlock();
    encoder.reset();
    guard.lock();
    closing_ = false;
    changed_.notify_all();
  }
}
