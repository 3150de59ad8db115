// Sample estimates made on a thread of their own, each once, and stopped with the queue.

#include "batch/estimate_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "batch/option_lists.h"
#include "support/media_probe.h"

namespace {

using std::chrono::steady_clock;

SampleRequest Request(const std::string& clip, const std::string& size) {
  SampleRequest request;
  request.choices.format = FindFormat("MP4 H.264");
  request.choices.size = ParsePictureSize(size);
  request.choices.fps = 25.0f;
  request.choices.video_kilobits = 0;
  request.choices.audio_kilobits = 128;
  request.choices.aspect = AspectChoice::k16x9;
  request.source = ClipPath(clip);
  request.duration_seconds = Probe(request.source).duration;
  return request;
}

bool AllKnown(EstimateQueue& queue, const std::vector<SampleRequest>& requests) {
  const auto give_up = steady_clock::now() + std::chrono::minutes(2);
  while (steady_clock::now() < give_up) {
    if (std::all_of(requests.begin(), requests.end(),
                    [&](const SampleRequest& request) { return queue.Answer(request).known; })) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(EstimateQueueTest, EachEstimateIsMadeOnceAndKept) {
  std::atomic<int> answers{0};
  EstimateQueue queue([&answers] { ++answers; });
  const SampleRequest good = Request("avchd.mts", "320x180");
  const SampleRequest text = Request("not_media.mts", "320x180");
  EXPECT_FALSE(queue.Answer(good).known);
  queue.Ask({good, text});
  // The window asks again whenever its list changes, also while an estimate is being made.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  queue.Ask({good, text});
  ASSERT_TRUE(AllKnown(queue, {good, text}));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_GT(queue.Answer(good).bytes.value_or(0), 0);
  EXPECT_FALSE(queue.Answer(text).bytes);
  EXPECT_EQ(answers, 2);
  // Known estimates are not made again; other choices are another estimate.
  SampleRequest larger = good;
  larger.choices.size = PictureSize{640, 360};
  queue.Ask({good, text, larger});
  ASSERT_TRUE(AllKnown(queue, {larger}));
  EXPECT_EQ(answers, 3);
  EXPECT_GT(queue.Answer(larger).bytes.value_or(0), queue.Answer(good).bytes.value_or(0));
}

// A batch has the cores to itself: a held queue starts nothing until it is let go.
TEST(EstimateQueueTest, AHeldQueueWaitsForTheBatch) {
  EstimateQueue queue({});
  const SampleRequest good = Request("avchd.mts", "320x180");
  queue.Hold(true);
  queue.Ask({good});
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_FALSE(queue.Answer(good).known);
  queue.Hold(false);
  EXPECT_TRUE(AllKnown(queue, {good}));
}

// A batch that starts while a sample is made stops it: the sample is made again, whole, after.
TEST(EstimateQueueTest, ASampleInHandStopsForABatchAndIsMadeAgainAfter) {
  EstimateQueue queue({});
  const SampleRequest sampled = Request("long.mts", "640x360");
  queue.Ask({sampled});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  queue.Hold(true);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(queue.Answer(sampled).known);
  queue.Hold(false);
  ASSERT_TRUE(AllKnown(queue, {sampled}));
  EXPECT_GT(queue.Answer(sampled).bytes.value_or(0), 0);
}

// A stopped encoder still flushes the pictures it holds: a moment, not the rest of the sample.
TEST(EstimateQueueTest, ClosingStopsTheEstimateInHand) {
  auto queue = std::make_unique<EstimateQueue>(std::function<void()>{});
  queue->Ask({Request("long.mts", "640x360")});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto closing = steady_clock::now();
  queue.reset();
  EXPECT_LT(steady_clock::now() - closing, std::chrono::seconds(2));
}

}  // namespace
