#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/conversion_queue.h"
#include "batch/option_lists.h"
#include "batch/run_batch.h"
#include "engine/job/job_runner.h"
#include "support/media_probe.h"

// Who a test batch tells besides the queue: once a row starts, and once it is done.
struct WorkerHooks {
  std::function<void(const RowOutcome&)> row_started;
  std::function<void(const RowOutcome&)> row_finished;
  bool keep_cancelled_output = true;
  bool keep_library_log = false;
};

// A batch with its engine, a queue whose rows are listed newest first as the window lists
// them, small-output choices, and a folder of its own for sources, results and intermediate
// files.
class WorkerTest : public ::testing::Test {
 protected:
  WorkerTest() : engine(InitEngine(status)) {
    choices.format = FindFormat("Avi");
    choices.size = PictureSize{320, 240};
    choices.rate = RateChoice::kAsAsked;
    choices.fps = 25.0f;
    choices.video_kilobits = 800;
    choices.audio_kilobits = 128;
    choices.aspect = AspectChoice::k4x3;
    std::filesystem::create_directories(temporary());
  }

  std::filesystem::path temporary() const { return scratch / "temporary"; }

  // Copies a generated clip into the scratch folder under `name` and lists it at the top.
  std::filesystem::path AddSource(const std::string& clip, const std::string& name,
                                  bool ticked = true) {
    const std::filesystem::path source = scratch / name;
    std::filesystem::create_directories(source.parent_path());
    std::filesystem::copy_file(ClipPath(clip), source);
    QueueRow row;
    row.title = source.filename().string();
    row.source = source;
    row.ticked = ticked;
    queue.Move(queue.Add(row), 0);
    return source;
  }

  void UseFormat(std::string_view text) { choices.format = FindFormat(text); }
  // "Same as recording" keeps the recording's own size.
  void UseSize(std::string_view text) { choices.size = ParsePictureSize(text); }
  void UseRate(std::string_view text) {
    const std::optional<PictureRate> rate = ParsePictureRate(text);
    ASSERT_TRUE(rate) << text;
    choices.rate = rate->rate;
    choices.fps = rate->fps;
  }
  void SaveInto(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    choices.placing.beside_source = false;
    choices.placing.output_folder = folder;
  }
  // The next batch leaves the row at `position` alone.
  void Untick(int position) { queue.At(position).ticked = false; }
  void UntickAll() {
    for (int position = 0; position < queue.Count(); ++position) Untick(position);
  }
  RowState StateOf(int position) const { return queue.At(position).state; }

  // Runs the batch of the waiting ticked rows on this thread and gives the rows it tried, in
  // order.
  std::vector<RowOutcome> RunBatch(WorkerHooks hooks = {}) {
    Events events(*this, hooks);
    status.cancel_batch = false;
    PendingRows rows(queue.WaitingRows(choices));
    BatchRequest request;
    request.temporary_folder = temporary();
    request.keep_cancelled_output = hooks.keep_cancelled_output;
    request.keep_library_log = hooks.keep_library_log;
    ::RunBatch(*engine, rows, request, events);
    return events.outcomes;
  }

  // Presses Cancel, from another thread, as soon as `ready` says so; joined on destruction.
  class CancelWhen {
   public:
    CancelWhen(ConversionStatus& status, std::function<bool()> ready)
        : thread_([this, &status, ready] {
            while (!done_ && !ready()) std::this_thread::yield();
            status.cancel_batch = true;
            status.abort_job = true;
          }) {}
    ~CancelWhen() {
      done_ = true;
      thread_.join();
    }

   private:
    std::atomic<bool> done_{false};
    std::thread thread_;
  };

  bool TemporaryFolderEmpty() const { return std::filesystem::is_empty(temporary()); }

  ConversionStatus status;
  std::unique_ptr<Engine> engine;
  ConversionChoices choices;
  ConversionQueue queue;
  ScratchDir scratch;
  // The phases and the last progress the batch told, for the tests of what a user sees.
  std::vector<std::string> phases;
  std::atomic<int> last_percent{0};
  std::atomic<int> progress_heard{0};

 private:
  // Applies the batch's events to the queue, as the window does on its own thread.
  class Events : public BatchEvents {
   public:
    Events(WorkerTest& test, const WorkerHooks& hooks) : test_(test), hooks_(hooks) {}
    void RowStarted(const RowOutcome& row) override {
      test_.queue.Apply(row, false);
      if (hooks_.row_started) hooks_.row_started(row);
    }
    void RowPhase(int row_id, const std::string& phase) override {
      test_.queue.ApplyPhase(row_id, phase);
      test_.phases.push_back(phase);
    }
    void RowProgressed(int row_id, const RowProgress& progress) override {
      test_.queue.ApplyProgress(row_id, progress);
      test_.last_percent = progress.percent;
      ++test_.progress_heard;
    }
    void RowFinished(const RowOutcome& row) override {
      test_.queue.Apply(row, true);
      outcomes.push_back(row);
      if (hooks_.row_finished) hooks_.row_finished(row);
    }
    std::vector<RowOutcome> outcomes;

   private:
    WorkerTest& test_;
    const WorkerHooks& hooks_;
  };
};
