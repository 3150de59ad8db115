#pragma once

// Writes a small camcorder card for the tests and the benchmark, as an AVCHD camera lays one
// out: the index and movie-object files, a playlist with a play item for each stream file, an
// entry mark where each shot starts and the shot's date in the AVCHD extension data, a clip
// information file with an entry-point map for each stream file, and the stream files
// themselves, each recording split at key frames the way a camera splits a long shot.
//
// The index and movie-object files carry their headers and nothing a player would need: the
// reader only checks that they are there and whole.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct CardShot {
  std::filesystem::path source;  // one recording: H.264 without B-frames, 192-byte packets
  // Where a new file starts, in seconds after the source's first picture; each must fall on a
  // key frame.
  std::vector<double> cuts;
  // The cut (index into `cuts`) whose new file starts by repeating the picture before it, which
  // must be a key frame too; its play item's in time skips that picture. -1: none.
  int repeat_at_cut = -1;
  std::string recorded_at;  // "2021-01-17T17:33:17+05:30"; empty: no date written
  // Seconds added to every time stamp: a shot taken later on the camera's running clock.
  double clock_offset = 0;
};

enum class CardNames {
  kAvchd,   // PRIVATE/AVCHD/BDMV with INDEX.BDM, *.MPL, *.CPI, *.MTS
  kBluRay,  // BDMV with index.bdmv, *.mpls, *.clpi, *.m2ts
};

enum class CardPlaylists { kOneForCard, kOnePerShot };

struct CardLayout {
  CardNames names = CardNames::kAvchd;
  CardPlaylists playlists = CardPlaylists::kOneForCard;
};

// One stream file as the playlist names it.
struct CardClip {
  std::string name;  // "00000"
  std::filesystem::path stream;
  std::filesystem::path clip_info;
  uint32_t in_time = 0;  // 45 kHz, on the file's own clock
  uint32_t out_time = 0;
};

struct WrittenCard {
  std::filesystem::path bdmv;
  std::vector<std::filesystem::path> playlists;
  std::vector<std::vector<CardClip>> shots;  // each shot's files in order
};

// Writes the card below `root`; `ok` false (and a reason in `error`) when a source cannot be
// read or cut where asked.
struct CardResult {
  bool ok = false;
  std::string error;
  WrittenCard card;
};
CardResult WriteCard(const std::filesystem::path& root, const std::vector<CardShot>& shots,
                     CardLayout layout = {});

// A clip information file whose CPI block is empty, as a camera that stopped while writing
// leaves one.
bool WriteClipInfoWithoutEntryPoints(const std::filesystem::path& clip_info);

// The fields of a written playlist's play items that damage, or a careless edit, changes while
// the playlist stays whole: the clip each names and its stretch.
struct PlayItemFields {
  std::string clip_name;  // five characters
  uint32_t in_time = 0;   // 45 kHz
  uint32_t out_time = 0;
};
std::vector<PlayItemFields> ReadPlayItemFields(const std::filesystem::path& playlist);
// Writes `items` over the playlist's play items in place, one for each.
bool WritePlayItemFields(const std::filesystem::path& playlist,
                         const std::vector<PlayItemFields>& items);
