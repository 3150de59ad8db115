#pragma once

// Result size estimates for a window that must stay responsive: by the bit rates at once, and
// by sample (sample_estimate.h) one after another on a thread of their own, since a sample
// takes seconds. Each sample is made once for a recording and the choices that decide its
// size, and kept.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/conversion_choices.h"
#include "engine/job/conversion_status.h"

struct SampleRequest {
  ConversionChoices choices;
  std::filesystem::path source;
  std::vector<SourcePart> parts;  // a shot the camera split; empty: `source` is all of it
  double duration_seconds = 0.0;
};

struct EstimateAnswer {
  bool known = false;            // false: not made yet
  std::optional<int64_t> bytes;  // once known, none when the recording gave no sample
};

class EstimateQueue {
 public:
  // `answered` is called on the queue's thread each time an estimate becomes known.
  explicit EstimateQueue(std::function<void()> answered);
  // Stops the estimate in hand and waits for the thread, a moment at most.
  ~EstimateQueue();
  EstimateQueue(const EstimateQueue&) = delete;
  EstimateQueue& operator=(const EstimateQueue&) = delete;

  // What is known of `request`, at once.
  EstimateAnswer Answer(const SampleRequest& request);
  // Replaces what waits with the requests not known yet, made in this order. Those the bit
  // rates tell are known at once.
  void Ask(const std::vector<SampleRequest>& requests);
  // While held, no estimate is started and the one in hand stops, to be made again once let
  // go: a batch has the cores to itself.
  void Hold(bool held);

 private:
  void Work();

  std::function<void()> answered_;
  ConversionStatus status_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<SampleRequest> waiting_;
  std::map<std::string, std::optional<int64_t>> known_;
  std::string in_hand_;  // the key of the estimate being made
  bool ending_ = false;
  bool held_ = false;
  std::thread thread_;
};
