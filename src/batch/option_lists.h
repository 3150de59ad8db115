#pragma once

// The five option lists of the window, their default positions and the nineteen presets: what a
// user can pick for a conversion, shared by the window and the command line.

#include <array>
#include <optional>
#include <string_view>

#include "batch/conversion_choices.h"
#include "engine/job/format_table.h"

// Entries in the order the window shows them, each once; sizes go by width, then height (the
// recording's own size, added later, comes last), and the rates after the two that follow the
// recording are sorted.
// config.ini keeps the entry's text, not its position, so an entry added here leaves the
// meaning of older files as it was.
inline constexpr std::array<std::string_view, kFormatTable.size()> kFormatList = [] {
  std::array<std::string_view, kFormatTable.size()> texts{};
  for (size_t row = 0; row < kFormatTable.size(); ++row) texts[row] = kFormatTable[row].list_text;
  return texts;
}();
inline constexpr std::string_view kSizeSameAsRecording = "Same as recording";
inline constexpr std::array<std::string_view, 30> kSizeList{
    "128x96",  "176x144",  "240x176",   "320x176",   "320x240",   "352x240",
    "352x288", "368x208",  "384x288",   "416x176",   "480x272",   "480x320",
    "560x304", "608x336",  "624x352",   "640x368",   "640x480",   "704x480",
    "704x576", "720x406",  "720x480",   "720x576",   "768x576",   "960x528",
    "960x720", "1280x720", "1920x1080", "2560x1440", "3840x2160", kSizeSameAsRecording};
inline constexpr int kSizeOfRecording = 29;
static_assert(kSizeList[kSizeOfRecording] == kSizeSameAsRecording);
inline constexpr std::string_view kFpsSameAsRecording = "Same as recording";
inline constexpr std::string_view kFpsOnePerField = "Smooth motion (50/60 per second)";
inline constexpr std::array<std::string_view, 8> kFpsList{
    kFpsSameAsRecording, kFpsOnePerField, "15", "23.976", "24", "25", "29.97", "30"};
// What happens to interlaced recordings; the first is the default.
inline constexpr std::array<std::string_view, 3> kDeinterlaceList{"Automatic", "Always deinterlace",
                                                                  "Keep interlaced"};
// The encoders' speed, in EncoderSpeed's order; "Balanced" is the default.
inline constexpr std::array<std::string_view, 4> kSpeedList{"Fastest", "Fast", "Balanced",
                                                            "Small file"};
inline constexpr int kDefaultSpeed = 2;
static_assert(kSpeedList.size() == static_cast<size_t>(EncoderSpeed::kSmallFile) + 1);
inline constexpr std::array<std::string_view, 13> kAudioBitrateList{
    "32", "48", "56", "64", "80", "96", "112", "128", "160", "192", "224", "256", "448"};
inline constexpr std::array<std::string_view, 2> kAspectList{"4/3", "16/9"};

inline constexpr int kDefaultFormat = 5;         // "MPG2"
inline constexpr int kDefaultSize = 25;          // "1280x720"
inline constexpr int kDefaultFps = 5;            // "25"
inline constexpr int kDefaultAudioBitrate = 11;  // "256"
inline constexpr int kDefaultAspect = 1;         // "16/9"
inline constexpr std::string_view kDefaultVideoBitrate = "9000";
static_assert(kFormatList[kDefaultFormat] == "MPG2");
static_assert(kSizeList[kDefaultSize] == "1280x720");
static_assert(kFpsList[kDefaultFps] == "25");

struct Preset {
  std::string_view menu_text;
  int command_id;
  int format;  // positions in the lists above
  int size;
  int aspect;
  int fps;
  std::string_view video_bitrate;
  int audio_bitrate;
  // For H.264, H.265 and AV1: as the quality of ConversionChoices; "0" keeps a device's bit rate.
  std::string_view quality = "";
  // As the key interval of ConversionChoices: a streaming target's players start and seek within
  // it.
  std::string_view key_interval = "";
};

// A player that streams a result starts, and seeks, at a key picture.
inline constexpr std::string_view kStreamingKeyInterval = "2";

inline constexpr std::array<Preset, 19> kPresetTable{{
    {"MPEG2 HD", 32777, 5, 25, 1, 5, "9000", 11},
    {"WMV HD", 32778, 6, 25, 1, 5, "9000", 9},
    {"DVD PAL", 32786, 5, 21, 1, 5, "6000", 11},
    {"DVD NTSC", 32787, 5, 20, 1, 6, "6000", 11},
    {"FLV - Low Quality", 32779, 1, 4, 0, 5, "384", 3},
    {"FLV - Medium Quality", 32781, 1, 6, 1, 5, "600", 5},
    {"FLV - High Quality", 32780, 1, 12, 1, 5, "750", 7},
    {"Ipod Format", 32782, 2, 4, 0, 5, "765", 3},
    {"Avi - Low Quality", 32783, 0, 6, 1, 5, "500", 5},
    {"Avi - Medium Quality", 32784, 0, 10, 1, 5, "765", 7},
    {"Avi - High Quality", 32785, 0, 12, 1, 5, "1200", 8},
    {"MP4 H.264 HD", 32788, 3, 25, 1, 5, "4000", 7, "0"},
    {"MP4 H.264 Full HD", 32789, 3, 26, 1, 5, "8000", 9, "0"},
    {"H.264 for phones and the web", 32790, 3, 26, 1, 0, "9000", 7, "", kStreamingKeyInterval},
    {"H.265 archive", 32791, 9, 26, 1, 0, "9000", 9},
    {"AV1 archive", 32792, 10, 26, 1, 0, "9000", 7},
    // Added later, after the older ones: the same three at the recording's own size.
    {"H.264 for phones and the web at the recording's size", 32793, 3, kSizeOfRecording, 1, 0,
     "9000", 7, "", kStreamingKeyInterval},
    {"H.265 archive at the recording's size", 32794, 9, kSizeOfRecording, 1, 0, "9000", 9},
    {"AV1 archive at the recording's size", 32795, 10, kSizeOfRecording, 1, 0, "9000", 7},
}};
static_assert(kFormatList[kPresetTable[13].format] == "MP4 H.264");
static_assert(kFormatList[kPresetTable[14].format] == "MP4 H.265");
static_assert(kFormatList[kPresetTable[15].format] == "MKV AV1");
static_assert(kSizeList[kPresetTable[2].size] == "720x576");
static_assert(kSizeList[kPresetTable[3].size] == "720x480");
static_assert(kSizeList[kPresetTable[12].size] == "1920x1080");
static_assert(kSizeList[kPresetTable[0].size] == "1280x720");
static_assert(kSizeList[kPresetTable[13].size] == "1920x1080");
static_assert(kSizeList[kPresetTable[14].size] == "1920x1080");
static_assert(kSizeList[kPresetTable[15].size] == "1920x1080");
static_assert(kSizeList[kPresetTable[16].size] == kSizeSameAsRecording);
static_assert(kSizeList[kPresetTable[17].size] == kSizeSameAsRecording);
static_assert(kSizeList[kPresetTable[18].size] == kSizeSameAsRecording);
static_assert(kFormatList[kPresetTable[16].format] == "MP4 H.264");
static_assert(kFormatList[kPresetTable[17].format] == "MP4 H.265");
static_assert(kFormatList[kPresetTable[18].format] == "MKV AV1");

// The preset with this menu text, compared without regard to case.
std::optional<Preset> FindPreset(std::string_view menu_text);

// The lists' texts as values, for the window, the command line and the
// settings file. None where a text means nothing.
std::optional<PictureSize> ParsePictureSize(std::string_view text);  // "1280x720"
struct PictureRate {
  RateChoice rate = RateChoice::kAsAsked;
  float fps = 0.0f;
};
std::optional<PictureRate> ParsePictureRate(std::string_view text);  // "25", "Same as recording"
int32_t ParseQuality(std::string_view text);

// 4:2:0 pictures, which every format encodes, keep a colour sample to each two by two pixels:
// a size of even sides within these bounds is one any format can be encoded at.
inline constexpr int32_t kSmallestSide = 16;
inline constexpr int32_t kLargestSide = 8192;
bool IsEncodableSize(const PictureSize& size);  // "" usual, "0" at the bit rate, else the factor

// What a preset sets; deinterlacing and where results go stay as they were.
void ApplyPreset(const Preset& preset, ConversionChoices& choices);

// The entries' values.
int32_t AudioKilobitsOf(std::string_view entry);
AspectChoice AspectOf(std::string_view entry);
