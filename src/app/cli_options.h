#pragma once

// The command line of tovalin-cli: its options, checked against the window's own lists.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/conversion_choices.h"
#include "batch/shot_grouping.h"

// --copy-card CARD DEST: a verified copy of the whole card; with --convert, the copy's
// recordings are then converted with the other options.
struct CardCopyPaths {
  std::filesystem::path card;
  std::filesystem::path destination;
  bool convert = false;
};

struct CliRequest {
  // From the window's defaults at a fresh start; --output-dir, --name, --folders and --sidecar
  // set where results go.
  ConversionChoices choices;
  std::vector<std::filesystem::path> sources;
  bool join = true;  // --no-join off: a recording the camera split is converted into one file
  // --join day or gap=MINUTES: the recordings given are grouped, each group into one result.
  std::optional<ShotGrouping> shot_grouping;
  bool list_only = false;  // --list: what each recording is, nothing converted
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
