#pragma once

// The recordings a card's playlists give: each shot, from the play item an entry mark names (or
// after a cut) through the play items that continue it seamlessly, with the stretch of each
// file, its length, size and date. A shot whose files or clip information cannot all be read
// is left out with a note; its stream files stay unclaimed, for the caller to list by their
// time stamps.

#include <filesystem>
#include <set>

#include "inspect/card_recordings.h"
#include "inspect/folder_survey.h"

// Adds the card's recordings and notes to `scan`, and each stream file they use to `claimed`.
// `folder` is the folder the user chose, for the notes.
void ReadCardPlaylists(const CardFolder& card, const std::filesystem::path& folder, CardScan& scan,
                       std::set<std::filesystem::path>& claimed);
