#pragma once

// What reading a card finds (card_scan.h): its recordings, each with the files it spans, and
// notes on what could not be read.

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

// What the files of a recording are: transport streams (AVCHD), whose split files continue one
// stream and clock byte for byte, or MP4/MOV files (XAVC S, DCIM), each a whole file whose
// clock starts again at zero.
enum class RecordingFiles { kTransportStream, kQuickTime };

struct Recording {
  std::vector<RecordingPart> parts;  // in playing order
  RecordingFiles files = RecordingFiles::kTransportStream;
  int64_t duration_us = 0;
  uint64_t size_bytes = 0;  // all its files together
  // "2021-01-17T17:33:17+05:30", the shot's start as the card's playlist gives it; without the
  // offset when the camera did not know its time zone; empty when the card tells none (files
  // joined by their time stamps carry their date in the picture stream only, unless a playlist
  // that named them was not believed).
  // An XAVC S clip's comes from its XML sidecar, with the local time's offset; an MP4 or MOV
  // file without a sidecar gives its container's creation time, which is UTC ("+00:00").
  std::string recorded_at;
  // The camera as the card's sidecar or the container names it ("Sony", "ILCE-7M3"); empty:
  // not told. An AVCHD stream's maker code is read by the engine, not here.
  std::string camera_make;
  std::string camera_model;
  bool from_playlist = false;  // false: joined, or listed alone, by the files' time stamps
};

struct CardScan {
  std::vector<Recording> recordings;  // each card's in playlist order, then the other files
  // One sentence for each thing that could not be read or was left out, naming the file by its
  // path inside the folder, and saying how its recordings were listed instead.
  std::vector<std::string> notes;
};
