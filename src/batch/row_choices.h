#pragma once

// What a row is converted with: the option controls as they stood when its batch started.
// Each row keeps its own copy, so that nothing a user picks later reaches a row in progress.

#include <cstdint>
#include <filesystem>
#include <string>

#include "batch/controls.h"
#include "engine/job_settings.h"

struct RowChoices {
  std::string format;         // the format list's entry, e.g. "MP4 H.264"
  std::string size;           // e.g. "1280x720"
  std::string fps;            // e.g. "25"
  std::string video_bitrate;  // kbit/s, e.g. "4000"; "0" or empty: a constant quality
  std::string audio_bitrate;  // kbit/s, e.g. "128"
  std::string aspect;         // "4/3" or "16/9"
  // The encoder's constant rate factor for H.264, H.265 and AV1, e.g. "23"; empty: the format's
  // usual one; "0": at the video bit rate instead.
  std::string quality;
  // The longest stretch between key pictures, seconds, e.g. "2" for a result that is streamed;
  // empty: the encoder's usual. Only a preset asks for one.
  std::string key_interval;
  DeinterlaceMode deinterlace = DeinterlaceMode::kAutomatic;
  bool beside_source = true;            // results go beside each source
  std::filesystem::path output_folder;  // else here
  // A result is named by when it was shot ("2021-01-17 17-33-17.mp4"), in a folder of its day
  // ("2021-01-17/") when asked; a recording without a date keeps its own name.
  bool name_by_shot_time = false;
  bool folder_per_day = false;
  bool xmp_sidecar = false;  // "NAME.EXT.xmp" beside each dated, placed or known camera's result
};

RowChoices ReadRowChoices(Controls& controls);

// The picture size of a size entry, "WIDTHxHEIGHT"; 0 where it has no number.
struct PictureSize {
  int32_t width = 0;
  int32_t height = 0;
};
PictureSize ParsePictureSize(const std::string& size);
