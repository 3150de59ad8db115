#pragma once

// Encoders a stopped job left with pictures in flight, closed on a thread of their own. Their
// libraries finish what they hold before they let go: x265 the picture it is encoding, SVT-AV1
// every task queued ahead of its shutdown, a second or more at full HD on two cores. A stop
// does not wait for that; the engine that owns this waits for it when it ends.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/run/av_handles.h"

class AbandonedEncoders {
 public:
  AbandonedEncoders() = default;
  ~AbandonedEncoders();
  AbandonedEncoders(const AbandonedEncoders&) = delete;
  AbandonedEncoders& operator=(const AbandonedEncoders&) = delete;

  // Closes the encoders in the background; at once, on the calling thread, when no thread
  // can be had.
  void Close(std::vector<CodecContextPtr> encoders);
  // Returns once every encoder handed over so far is closed.
  void WaitUntilClosed();

 private:
  void CloseInTurn();

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<CodecContextPtr> waiting_;
  bool closing_ = false;  // the thread is closing one taken from `waiting_`
  bool ending_ = false;
  std::thread closer_;
};
