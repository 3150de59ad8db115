#pragma once

// What an AC-3 elementary stream copied out of a recording holds, frame by frame: the rates it
// is sampled at and whether any of it is damaged. The sound steps decide from this whether the
// AC-3 can be kept or decoded as it is, or must be decoded by the libraries, which follow a
// stream that changes.

#include <cstdint>
#include <filesystem>
#include <map>

struct Ac3Survey {
  bool readable = false;
  std::map<int, long long> frames_at_rate;  // undamaged frames by sample rate, in Hz
  long long frames = 0;
  long long damaged_frames = 0;  // whose CRC does not hold, or that are cut short
  long long stray_bytes = 0;     // between frames: what was left of lost or broken ones

  bool one_rate() const { return frames_at_rate.size() == 1; }
  bool only_at(int sample_rate) const { return one_rate() && frames_at_rate.contains(sample_rate); }
  // How long the undamaged frames play, in microseconds.
  int64_t length() const;
  bool undamaged() const {
    return readable && frames > 0 && damaged_frames == 0 && stray_bytes == 0;
  }
};

Ac3Survey SurveyAc3(const std::filesystem::path& ac3_path);
