#pragma once

// Converts every checked row of the file list, top to bottom, each in its passes: the sound
// copied out, decoded to WAV, the picture converted, both joined into the final file. A row
// that fails says why in its "Done" column and the batch goes on with the next.

#include <filesystem>
#include <functional>
#include <string>

#include "batch/controls.h"
#include "engine/engine.h"

struct RowOutcome {
  int row = 0;
  std::string title;
  std::filesystem::path source;
  std::filesystem::path in_making;  // the file the final pass writes, until it is in place
  std::filesystem::path output;     // the result's name, once it is in place
  bool converted = false;           // a complete file with everything the source had
  std::string recorded;             // the source's recording date, e.g. "2021-01-17 17:33:17+05:30"
  std::string place;                // where it was recorded, e.g. "27.5916° N, 86.5640° E, 8850 m"
  bool cancelled = false;
  std::string failure;  // why the row failed, in words a user can act on
  std::string note;     // something the user should know of a converted file
  std::string log;      // the media libraries' messages while it converted, when kept
};

// Who wants to hear of each row: once it starts, and once it is done.
struct WorkerHooks {
  std::function<void(const RowOutcome&)> row_started;
  std::function<void(const RowOutcome&)> row_finished;
  // The window keeps what a cancelled final pass wrote, as a shorter file; the command line
  // removes it, since a stopped command leaves nothing half done.
  bool keep_cancelled_output = true;
  // Each row keeps the media libraries' messages (see library_log.h) in its outcome.
  bool keep_library_log = false;
};

// The worker's thread body. The intermediate files go into `temporary_folder`, which must
// be private to the batch; without one the worker makes its own and removes it at the end.
void ConversionWorker(Engine& engine, Controls& controls, const WorkerHooks& hooks = {},
                      const std::filesystem::path& temporary_folder = {});

// What a row's "Done" column says when it did not convert.
inline constexpr char kCancelledText[] = "Cancelled";
std::string FailedText(const std::string& reason);  // "Failed: " and the reason

// Locks the window's controls around a conversion, or unlocks them after it.
void SetControlsEnabled(Controls& controls, ConversionStatus& status, bool enable);
