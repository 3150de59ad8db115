#pragma once

// What a row is converted with, typed once: numbers as numbers, a format as its row. The
// window, tovalin-cli and the settings file each turn their own texts into this one record at
// their edge; below it nothing parses a text again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/job/format_table.h"
#include "engine/job/job_request.h"
#include "engine/job/pass_requests.h"

// The biggest video bit rate any format's encoder is given, kbit/s.
inline constexpr int32_t kMaxVideoKilobits = 19000;

struct PictureSize {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

enum class AspectChoice { k4x3, k16x9 };

// Where a row's result goes and how it is named.
struct ResultPlacing {
  bool beside_source = true;            // results go beside each source
  std::filesystem::path output_folder;  // else here
  // A result is named by when it was shot ("2021-01-17 17-33-17.mp4"), in a folder of its day
  // ("2021-01-17/") when asked; a recording without a date keeps its own name.
  bool name_by_shot_time = false;
  bool folder_per_day = false;
  bool xmp_sidecar = false;  // "NAME.EXT.xmp" beside each dated, placed or known camera's result
  friend bool operator==(const ResultPlacing&, const ResultPlacing&) = default;
};

struct ConversionChoices {
  const FormatRow* format = &kFormatTable[5];  // "MPG2"
  // None: the recording's own size.
  std::optional<PictureSize> size = PictureSize{1280, 720};
  RateChoice rate = RateChoice::kAsAsked;
  float fps = 25.0f;  // with RateChoice::kAsAsked
  int32_t video_kilobits = 9000;
  int32_t audio_kilobits = 256;
  AspectChoice aspect = AspectChoice::k16x9;
  // The encoder's constant rate factor for H.264, H.265 and AV1; kUsualQuality: the format's
  // usual one; kAtBitRate: at the video bit rate instead.
  int32_t quality = kUsualQuality;
  // The longest stretch between key pictures, seconds, for a result that is streamed; 0: the
  // encoder's usual. Only a preset asks for one.
  int32_t key_interval = 0;
  DeinterlaceMode deinterlace = DeinterlaceMode::kAutomatic;
  EncoderSpeed speed = EncoderSpeed::kBalanced;
  ResultPlacing placing;
  friend bool operator==(const ConversionChoices&, const ConversionChoices&) = default;
};

// The encoder's side of the choices; a size that follows the recording is left at 0x0.
EncodingChoices EncodingOf(const ConversionChoices& choices);
