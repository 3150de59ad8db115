#pragma once

// Converts the waiting rows, first to last, each in its passes: the sound made ready, the
// picture converted, both joined into the final file. A row that fails carries its reason and
// the batch goes on with the next. Setting `engine.status.cancel_batch` from any thread stops
// the batch with the row in hand.

#include <filesystem>

#include "batch/batch_events.h"
#include "batch/pending_rows.h"
#include "engine/job/engine.h"

struct BatchRequest {
  // Private to the batch; empty: the batch makes its own and removes it at the end.
  std::filesystem::path temporary_folder;
  // The window keeps what a cancelled final pass wrote, as a shorter file; the command line
  // removes it, since a stopped command leaves nothing half done.
  bool keep_cancelled_output = true;
  // Each row keeps the media libraries' messages (see library_log.h) in its outcome.
  bool keep_library_log = false;
};

void RunBatch(Engine& engine, PendingRows& rows, const BatchRequest& request, BatchEvents& events);

// What a row's "Done" column says when it did not convert.
inline constexpr char kCancelledText[] = "Cancelled";
std::string FailedText(const std::string& reason);  // "Failed: " and the reason
