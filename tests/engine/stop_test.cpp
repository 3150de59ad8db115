// A stop asked from another thread (a cancelled batch, an aborted job) ends a job within a
// moment, whatever the encoder holds: the pictures in its lookahead are abandoned, not
// encoded, and the job's handles are freed before RunJob returns.

#include <dirent.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "engine/three_passes.h"
#include "support/time_bounds.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond what a stop takes, and far below what finishing a 1080p lookahead did.
constexpr auto kStopBound = std::chrono::seconds(1);
// Enough pictures in to fill the encoders' lookahead and the stages between.
constexpr int kPicturesBeforeStop = 25;

enum class StopFlag { kAbortJob, kCancelBatch };

struct StopCase {
  OutputFormat format;
  StopFlag flag;
};

void PrintTo(const StopCase& stop, std::ostream* out) {
  *out << stop.format.name << (stop.flag == StopFlag::kAbortJob ? " aborted" : " cancelled");
}

class StopTest : public ThreePassTest, public ::testing::WithParamInterface<StopCase> {};
class StopBeforeFirstPictureTest : public ThreePassTest,
                                   public ::testing::WithParamInterface<OutputFormat> {};

TEST_P(StopTest, AStopEndsAFullHdJobWithinASecond) {
  const StopCase& stop = GetParam();
  PassChoices choices;
  choices.width = 1920;
  choices.height = 1080;
  choices.video_bit_rate = 0;  // the format's constant quality, as a user's row has it

  std::atomic<bool> job_ended{false};
  std::atomic<bool> stop_asked{false};
  Clock::time_point asked_at;
  std::thread stopper([&] {
    while (status.decoded_frames.load() < kPicturesBeforeStop && !job_ended.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (job_ended.load()) return;
    asked_at = Clock::now();
    stop_asked = true;
    (stop.flag == StopFlag::kAbortJob ? status.abort_job : status.cancel_batch) = true;
  });
  const JobOutcome outcome = VideoPass(stop.format, ClipPath("avchd.mts"), choices);
  const Clock::time_point ended_at = Clock::now();
  job_ended = true;
  stopper.join();

  ASSERT_TRUE(stop_asked.load()) << "the job ended before the stop was asked";
  EXPECT_TRUE(outcome.stopped);
  const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(ended_at - asked_at);
  std::printf("stopped %s in %lld ms\n", stop.format.name, static_cast<long long>(taken.count()));
  if (kTimeBoundsHold) {
    EXPECT_LT(taken, kStopBound);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, StopTest,
                         ::testing::Values(StopCase{kH265, StopFlag::kAbortJob},
                                           StopCase{kAv1, StopFlag::kCancelBatch},
                                           StopCase{kH264, StopFlag::kCancelBatch}),
                         [](const auto& info) {
                           return std::string(info.param.format.name) +
                                  (info.param.flag == StopFlag::kAbortJob ? "Aborted"
                                                                          : "Cancelled");
                         });

// Stopped before any picture reached the encoder: SVT-AV1 would wait forever in its close.
TEST_P(StopBeforeFirstPictureTest, AnEncoderThatHadNoPictureEndsToo) {
  status.cancel_batch = true;  // asked before the job started: it reads nothing
  PassChoices choices;
  choices.video_bit_rate = 0;
  const JobOutcome outcome = VideoPass(GetParam(), ClipPath("tiny.ts"), choices);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.pictures_written, 0);
  engine.reset();  // waits for the abandoned encoders
}

INSTANTIATE_TEST_SUITE_P(Formats, StopBeforeFirstPictureTest, ::testing::Values(kAv1, kH265, kH264),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the process may start real-time threads at all: CAP_SYS_NICE among its permitted
// rights, as when it runs as root.
bool MayRunInRealTime() {
  std::ifstream status_file("/proc/self/status");
  for (std::string line; std::getline(status_file, line);) {
    if (line.rfind("CapPrm:", 0) == 0) {
      constexpr unsigned long long kSysNice = 1ULL << 23;
      return (std::stoull(line.substr(7), nullptr, 16) & kSysNice) != 0;
    }
  }
  return false;
}

int RealTimeThreads() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const int policy = sched_getscheduler(std::atoi(entry->d_name));
    if (policy == SCHED_FIFO || policy == SCHED_RR) ++count;
  }
  closedir(tasks);
  return count;
}

// SVT-AV1 asks for real-time threads whenever it may have them; two hundred of them would
// starve the window and the rest of the machine while it encodes.
class RealTimeTest : public ThreePassTest {};

TEST_F(RealTimeTest, AnEncodersThreadsNeverRunInRealTime) {
  if (!MayRunInRealTime()) GTEST_SKIP() << "without CAP_SYS_NICE no thread can run in real time";
  std::atomic<bool> job_ended{false};
  std::atomic<int> real_time{-1};
  std::thread watcher([&] {
    while (status.decoded_frames.load() < 5 && !job_ended.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    real_time = RealTimeThreads();
    status.cancel_batch = true;
  });
  PassChoices choices;
  choices.video_bit_rate = 0;
  VideoPass(kAv1, ClipPath("avchd.mts"), choices);
  job_ended = true;
  watcher.join();
  EXPECT_EQ(real_time.load(), 0);
}

}  // namespace
