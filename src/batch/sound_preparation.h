#pragma once

// The recording's sound made ready for the final pass: AC-3 is copied out and, but for a DVD
// that may keep it, decoded to WAV by liba52; any other sound, and AC-3 that changes its rate,
// is decoded to WAV by the libraries, and sound that changes its codec a stretch at a time.
// The steps run on the calling thread, with the engine they are given: beside the picture
// pass, that is an engine of their own.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/job/engine.h"
#include "engine/job/format_table.h"

struct SoundSource {
  std::filesystem::path recording;
  std::vector<SourcePart> parts;    // a recording the camera split; empty: `recording` is all of it
  std::filesystem::path temporary;  // the batch's folder for intermediate files
  bool is_ac3 = false;
  // A DVD takes AC-3 sound as it is, where the whole stream is what a DVD may carry.
  bool keep_ac3 = false;
  // How long the picture lasts, microseconds; 0 when unknown. Sound far shorter may have
  // changed its codec part way.
  int64_t picture_length = 0;
  // Known to change its codec (a copy found its sound short): its stretches are read whatever
  // the sound's length.
  bool changes_codec = false;
};

struct ReadySound {
  std::filesystem::path file;  // what the final pass takes; empty unless the steps succeeded
  int64_t start = 0;           // where the sound starts, microseconds on the recording's clock
  std::string failure;         // why no sound could be made; empty when stopped by a cancel
  // The sound's clock jumped, or put it far from the picture: it was placed by its content.
  bool clock_damaged = false;
  bool ac3_kept = false;  // `file` is the recording's AC-3, for a DVD to copy
};

// The sound encoded ahead of the final pass, which then copies it whole.
struct PlacedSound {
  std::filesystem::path file;  // empty unless it was made
  // Where its first packet lies and where its last ends on the picture's clock, microseconds.
  int64_t first_packet = 0;
  int64_t end = 0;
  int64_t picture_start = 0;  // what it was lined up against, on the recording's clock
  std::string failure;        // why it could not be made; empty when stopped by a cancel
};

// What the final pass would encode the sound to: the format's codec, at this bit rate.
struct SoundEncoding {
  const FormatRow* format = nullptr;
  int32_t bit_rate = 0;  // bit/s
};

// `cancel` is the batch's cancel flag; `show_phase` tells a watcher what is being done.
ReadySound PrepareSound(Engine& engine, const SoundSource& source, const std::atomic<bool>& cancel,
                        const std::function<void(const char* phase)>& show_phase = {});

// Encodes the ready sound as the final pass would, lined up against a picture that starts
// at `picture_start` (microseconds on the recording's clock), into `temporary`. The file
// between the passes keeps each packet's time exactly, so the final pass only copies it.
PlacedSound EncodeSoundAhead(Engine& engine, const ReadySound& sound, const SoundEncoding& encoding,
                             int64_t picture_start, const std::filesystem::path& temporary,
                             const std::atomic<bool>& cancel);

// A camera starts its sound with its picture. Sound whose clock puts it further from the
// picture than the whole recording lasts (or than two seconds) has a damaged clock: it is placed at
// the picture
// (`start` becomes `picture_start`) and marked so. Times in microseconds on the recording's
// clock; `recording_length` 0 when unknown.
void CheckSoundClock(ReadySound& sound, int64_t picture_start, int64_t recording_length);

// Every intermediate file the sound steps make in `temporary`.
std::array<std::filesystem::path, 3> SoundIntermediates(const std::filesystem::path& temporary);
