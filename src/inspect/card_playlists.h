#pragma once

// The recordings a card's playlists give: each shot, from the play item an entry mark names (or
// after a cut) through the play items that continue it seamlessly, with the stretch of each
// file, its length, size and date. A shot whose files or clip information cannot all be read
// is left out with a note; its stream files stay unclaimed, for the caller to list by their
// time stamps.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "inspect/card_recordings.h"
#include "inspect/folder_survey.h"

// A shot whose play items do not agree with its files: its files stay unclaimed, to be joined
// by their time stamps, and the recording that holds the file its first play item names keeps
// its date.
struct DoubtedShot {
  std::filesystem::path first_file;
  std::string recorded_at;
};

// Adds the card's recordings and notes to `scan`, each stream file they use to `claimed`, and
// the shots it could not believe to `doubted`. `folder` is the folder the user chose, for the
// notes.
void ReadCardPlaylists(const CardFolder& card, const std::filesystem::path& folder, CardScan& scan,
                       std::set<std::filesystem::path>& claimed, std::vector<DoubtedShot>& doubted);

// Gives each recording joined by time stamps the date of the doubted shot whose first file it
// holds.
void DateDoubtedShots(const std::vector<DoubtedShot>& doubted, std::vector<Recording>& recordings);
