#pragma once

// What a careful viewer checks in a converted file: when each white flash shows and when each
// beep sounds, on the player's clock (the streams' own time stamps), and how far apart picture
// and sound lie in the order the file stores them.

#include <filesystem>
#include <optional>
#include <vector>

struct MediaEvents {
  std::vector<double> flashes;  // seconds: first picture of each bright stretch
  std::vector<double> beeps;    // seconds: first loud sample of each sound after silence
  double first_picture = 0;     // seconds
  double first_sound = 0;       // seconds
  int pictures = 0;
  bool has_picture = false;
  bool has_sound = false;
};

// Decodes the whole file; nullopt when it cannot be opened.
std::optional<MediaEvents> FindMediaEvents(const std::filesystem::path& path);

// Beep time minus flash time for each flash with a beep within half a second, in seconds.
std::vector<double> SyncOffsets(const MediaEvents& events);

// The largest gap between the picture and the sound stored next to each other: walking the
// packets in file order, how far the latest picture time and the latest sound time ever lie
// apart, in seconds. Negative when the file lacks one of the two.
double LargestInterleaveGap(const std::filesystem::path& path);
