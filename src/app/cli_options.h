#pragma once

// The command line of tovalin-cli: its options, checked against the window's own lists.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the window's option controls would hold, starting from a fresh start's defaults.
struct ConversionChoices {
  std::string format;         // an entry of the format list, e.g. "MPG2"
  std::string size;           // e.g. "1280x720"
  std::string fps;            // e.g. "25", or "Same as recording"
  std::string video_bitrate;  // kbit/s
  std::string audio_bitrate;  // kbit/s
  std::string aspect;         // "4/3" or "16/9"
  std::string deinterlace;    // an entry of kDeinterlaceList: "Automatic" for --deinterlace auto
  std::string quality;        // constant rate factor; empty: the format's usual; "0": bit rate
  std::string key_interval;   // seconds at most between key pictures; empty: the encoder's usual
};

// --copy-card CARD DEST: a verified copy of the whole card, nothing converted.
struct CardCopyPaths {
  std::filesystem::path card;
  std::filesystem::path destination;
};

struct CliRequest {
  ConversionChoices choices;
  std::optional<std::filesystem::path> output_folder;  // none: beside each source
  std::vector<std::filesystem::path> sources;
  bool join = true;  // --no-join off: a recording the camera split is converted into one file
  bool name_by_shot_time = false;  // --name shot-time
  bool folder_per_day = false;     // --folders day
  bool xmp_sidecar = false;        // --sidecar
  bool list_only = false;          // --list: what each recording is, nothing converted
  std::optional<CardCopyPaths> copy_card;
  int threads = 0;              // --threads: how many cores to keep busy; 0: all
  bool null_separated = false;  // --null: each result's path ends in a NUL, not a line's end
  bool show_help = false;
  bool show_version = false;
};

struct CliParse {
  std::optional<CliRequest> request;  // none when the command line was wrong
  std::string error;                  // what was wrong, for the user
};

CliParse ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
