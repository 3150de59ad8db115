/*
 * Estimates each row's result size, by the bit rates at once when they tell it, otherwise by a
 * sample made on the queue's own thread. Ask replaces the waiting requests, Work takes them one by
 * one and files each sample under a key of what decides the size, and Answer reads those results.
 * Hold and the destructor stop a sample in hand through the shared status flags; a held sample
 * goes back to the head of the queue.
 */
#include "batch/estimate_queue.h"

#include "batch/sample_estimate.h"
#include "batch/size_estimate.h"

namespace {

// Everything that decides a result's size; where it goes does not.
std::string KeyOf(const SampleRequest& request) {
  // The key joins the source, each part, the format and every encoding number with newlines; the
  // result's placing is left out, so two rows that differ only in their output folder share one
  // sample.
  const ConversionChoices& choices = request.choices;
  const EncodingChoices encoding = EncodingOf(choices);
  std::string key = request.source.string();
  for (const SourcePart& part : request.parts) key += '\n' + part.file.string();
  for (const std::string& part :
       {std::string(choices.format ? choices.format->list_text : ""),
        std::to_string(encoding.width), std::to_string(encoding.height),
        std::to_string(static_cast<int>(encoding.rate_choice)), std::to_string(encoding.fps),
        std::to_string(encoding.video_bit_rate), std::to_string(encoding.audio_bit_rate),
        std::to_string(encoding.aspect_choice), std::to_string(encoding.quality),
        std::to_string(encoding.key_interval),
        std::to_string(static_cast<int>(encoding.deinterlace)),
        std::to_string(static_cast<int>(encoding.speed)),
        std::to_string(request.duration_seconds)}) {
    key += '\n' + part;
  }
  return key;
}

}  // namespace

EstimateQueue::EstimateQueue(std::function<void()> answered)
    : answered_(std::move(answered)), thread_([this] { Work(); }) {}

EstimateQueue::~EstimateQueue() {
  {
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  // These flags stop the sample in hand so the join below does not wait for it to finish.
  status_.cancel_batch = true;
  status_.abort_job = true;
  wake_.notify_all();
  thread_.join();
}

EstimateAnswer EstimateQueue::Answer(const SampleRequest& request) {
  // A size the bit rates tell needs no lock and no sample.
  if (auto bytes = EstimateResultBytes(request.choices, request.duration_seconds)) {
    return {true, bytes};
  }
  std::lock_guard guard(lock_);
  const auto found = known_.find(KeyOf(request));
  // No entry means not made yet; an entry may hold no bytes when the recording gave no sample.
  if (found == known_.end()) return {};
  return {true, found->second};
}

void EstimateQueue::Ask(const std::vector<SampleRequest>& requests) {
  {
    std::lock_guard guard(lock_);
    waiting_.clear();
    for (const SampleRequest& request : requests) {
      const bool by_rates =
          EstimateResultBytes(request.choices, request.duration_seconds).has_value();
      const std::string key = KeyOf(request);
      // Requests the bit rates answer, the one being made and those already known are not queued
      // again.
      if (!by_rates && key != in_hand_ && !known_.contains(key)) waiting_.push_back(request);
    }
  }
  wake_.notify_all();
}

void EstimateQueue::Hold(bool held) {
  {
    std::lock_guard guard(lock_);
    held_ = held;
    // The sample in hand stops too, and is made again once the batch is over.
    if (held && !in_hand_.empty()) {
      status_.cancel_batch = true;
      status_.abort_job = true;
    }
  }
  wake_.notify_all();
}

void EstimateQueue::Work() {
  for (;;) {
    SampleRequest request;
    {
      std::unique_lock guard(lock_);
      // Waits until the queue ends, or is not held and has a request.
      wake_.wait(guard, [this] { return ending_ || (!held_ && !waiting_.empty()); });
      if (ending_) return;
      request = waiting_.front();
      waiting_.erase(waiting_.begin());
      in_hand_ = KeyOf(request);
      // The flags are cleared per sample, so a stop left over from a hold does not end the next
      // one.
      status_.cancel_batch = false;
      status_.abort_job = false;
    }
    const std::optional<int64_t> bytes = EstimateRowBytes(
        request.choices, request.source, request.duration_seconds, status_, request.parts);
    {
      std::lock_guard guard(lock_);
      if (ending_) return;         // stopped: the estimate may be cut short
      // A sample stopped by Hold is not stored, so it is made again in full.
      if (status_.cancel_batch) {  // held for a batch: asked again, first, once it is over
        waiting_.insert(waiting_.begin(), request);
        in_hand_.clear();
        continue;
      }
      known_[in_hand_] = bytes;
      in_hand_.clear();
    }
    // Called outside the lock, so the callback may call Answer without deadlocking on the
    // non-recursive mutex.
    if (answered_) answered_();
  }
}
