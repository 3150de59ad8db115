#pragma once

// Reads a camcorder's card, a copy of one, or a folder of copied files, and lists its
// recordings rather than its files: a camera splits a long shot into several files (at 2 or
// 4 GB, or at a time limit), and a recording here is the whole shot.
//
// Where there is a card's folder structure (BDMV, or the 8.3 names of AVCHD under
// PRIVATE/AVCHD/BDMV) its playlists decide: each shot a playlist marks is one recording, with
// the files it spans, the stretch of each, and its date. Transport-stream files no playlist
// accounts for are joined where their time stamps run on from one file to the next, or else
// listed alone. Symbolic links are never followed, so nothing outside the folder is read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct RecordingPart {
  std::filesystem::path file;
  // The stretch of the file that belongs to the recording, in microseconds on the file's own
  // clock (its time stamps): pictures before `in_time` repeat the end of the previous part,
  // pictures from `out_time` on are not the recording's. None: from the file's start, or to
  // its end.
  std::optional<int64_t> in_time;
  std::optional<int64_t> out_time;
};

struct Recording {
  std::vector<RecordingPart> parts;  // in playing order
  int64_t duration_us = 0;
  uint64_t size_bytes = 0;  // all its files together
  // "2021-01-17T17:33:17+05:30", the shot's start as the card's playlist gives it; without the
  // offset when the camera did not know its time zone; empty when the card tells none (files
  // joined by their time stamps carry their date in the picture stream only).
  std::string recorded_at;
  bool from_playlist = false;  // false: joined, or listed alone, by the files' time stamps
};

struct CardScan {
  std::vector<Recording> recordings;  // each card's in playlist order, then the other files
  // One sentence for each thing that could not be read or was left out, naming the file by its
  // path inside the folder, and saying how its recordings were listed instead.
  std::vector<std::string> notes;
};

// Never fails: what cannot be read becomes a note. A folder that does not exist gives no
// recordings and a note.
CardScan FindRecordings(const std::filesystem::path& folder);
