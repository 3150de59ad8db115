#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "batch/conversion_worker.h"
#include "batch/memory_controls.h"
#include "engine/job_runner.h"
#include "support/media_probe.h"

// A worker with its engine, in-memory controls holding small-output options, and a folder
// of its own for sources, results and intermediate files.
class WorkerTest : public ::testing::Test {
 protected:
  WorkerTest() : engine(InitEngine(status)) {
    controls.SetText(control::kFormat, "Avi");
    controls.SetText(control::kSize, "320x240");
    controls.SetText(control::kFrameRate, "25");
    controls.SetText(control::kVideoBitRate, "800");
    controls.SetText(control::kAudioBitRate, "128");
    controls.SetText(control::kAspect, "4/3");
    controls.SetChecked(control::kSaveBesideSource, true);
    controls.SetChecked(control::kDeinterlace, true);  // as the window starts
    std::filesystem::create_directories(temporary());
  }

  std::filesystem::path temporary() const { return scratch / "temporary"; }

  // Copies a generated clip into the scratch folder under `name` and lists it.
  std::filesystem::path AddSource(const std::string& clip, const std::string& name,
                                  bool checked = true) {
    const std::filesystem::path source = scratch / name;
    std::filesystem::create_directories(source.parent_path());
    std::filesystem::copy_file(ClipPath(clip), source);
    MemoryRow row;
    row.image = checked ? kRowChecked : kRowUnchecked;
    row.texts[column::kTitle] = source.filename().string();
    row.texts[column::kDone] = "0 %";
    row.texts[column::kPath] = source.string();
    controls.AddRow(row);
    return source;
  }

  void SaveInto(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    controls.SetChecked(control::kSaveBesideSource, false);
    controls.SetChecked(control::kSaveHere, true);
    controls.SetText(control::kOutputFolder, folder.string());
  }

  // Runs the whole batch on this thread and gives the rows it tried, in order.
  std::vector<RowOutcome> RunBatch(WorkerHooks hooks = {}) {
    std::vector<RowOutcome> outcomes;
    auto finished = hooks.row_finished;
    hooks.row_finished = [&](const RowOutcome& outcome) {
      outcomes.push_back(outcome);
      if (finished) finished(outcome);
    };
    status.cancel_batch = false;
    status.monitor_running = true;
    ConversionWorker(*engine, controls, hooks, temporary());
    return outcomes;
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
  MemoryControls controls;
  ScratchDir scratch;
};
