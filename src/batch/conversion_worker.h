#pragma once

// Converts every checked row of the file list, top to bottom, each in its passes: the sound
// copied out, decoded to WAV, the picture converted, both joined into the final file.

#include <filesystem>
#include <functional>
#include <string>

#include "batch/controls.h"
#include "engine/engine.h"

struct RowOutcome {
  int row = 0;
  std::string title;
  std::filesystem::path source;
  std::filesystem::path output;  // the name chosen for the result
  bool converted = false;        // the result exists and holds something
  std::string recorded;          // the source's recording date, e.g. "2021-01-17 17:33:17+05:30"
  bool cancelled = false;
};

// Who wants to hear of each row: once its output name is chosen, and once it is done.
struct WorkerHooks {
  std::function<void(const RowOutcome&)> row_started;
  std::function<void(const RowOutcome&)> row_finished;
};

// The worker's thread body. The intermediate files go into `temporary_folder`, which must
// be private to the batch; without one the worker makes its own and removes it at the end.
void ConversionWorker(Engine& engine, Controls& controls, const WorkerHooks& hooks = {},
                      const std::filesystem::path& temporary_folder = {});

// Locks the window's controls around a conversion, or unlocks them after it.
void SetControlsEnabled(Controls& controls, ConversionStatus& status, bool enable);

struct FormatChoice {
  const char* text;  // the format list's entry in lower case
  int32_t video_codec_choice;
  int32_t target_choice;
  int32_t audio_codec_choice;
  const char* extension;
};

// The format for a format list text, compared in lower case; null for an unknown text.
const FormatChoice* FindFormat(const std::string& format_text);
