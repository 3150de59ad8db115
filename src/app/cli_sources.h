#pragma once

// What tovalin-cli converts, from its FILE arguments: a file is a recording of its own, and a
// folder (a card, a copy of one, or copied files) gives the recordings FindRecordings lists,
// each one row however many files the camera split it into, or one row per file.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/job/job_request.h"
#include "inspect/card_scan.h"

struct CliSource {
  std::filesystem::path path;     // the recording's first file: the result is named after it
  std::vector<SourcePart> parts;  // every file of a split recording; empty: `path` is all of it
  std::string shot_date;          // the card's date of the shot; empty: none
  std::string camera_make;        // as the card names the camera; empty: unknown
  std::string camera_model;
};

struct CliSources {
  std::vector<CliSource> sources;
  // Each argument that cannot be taken, and why.
  std::vector<std::pair<std::filesystem::path, std::string>> problems;
  std::vector<std::string> notes;  // what a folder's reading left out, and how
};

// `join` false: each file of a split recording is a recording of its own.
CliSources FindCliSources(const std::vector<std::filesystem::path>& arguments, bool join);
