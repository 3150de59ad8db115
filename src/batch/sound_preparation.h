#pragma once

// The recording's sound made ready for the final pass: AC-3 is copied out and, but for a DVD,
// decoded to WAV by liba52; any other sound is decoded to WAV by the libraries. The steps run
// on the calling thread, with the engine they are given: beside the picture pass, that is an
// engine of their own.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/engine.h"

struct SoundSource {
  std::filesystem::path recording;
  std::filesystem::path temporary;  // the batch's folder for intermediate files
  bool is_ac3 = false;
  bool keep_ac3 = false;  // a DVD takes AC-3 sound as it is
};

struct ReadySound {
  std::filesystem::path file;  // what the final pass takes; empty unless the steps succeeded
  int64_t start = 0;           // where the sound starts, microseconds on the recording's clock
  std::string failure;         // why no sound could be made; empty when stopped by a cancel
};

// `cancel` is the batch's cancel flag; `show_phase` tells a watcher what is being done.
ReadySound PrepareSound(Engine& engine, const SoundSource& source, const std::atomic<bool>& cancel,
                        const std::function<void(const char* phase)>& show_phase = {});

// Every intermediate file the sound steps make in `temporary`.
std::array<std::filesystem::path, 2> SoundIntermediates(const std::filesystem::path& temporary);
