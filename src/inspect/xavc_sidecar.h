#pragma once

// What a Sony camera writes beside each XAVC S clip (PRIVATE/M4ROOT/CLIP/C0001M01.XML, its
// "non-real-time metadata") and the card's clip index (M4ROOT/MEDIAPRO.XML). The sidecar holds
// what the MP4 itself does not: the shot's local time with the camera's offset from UTC, and
// the camera's make and model. Read with libxml2, which the media libraries already load; no
// entity is expanded and nothing is fetched.

#include <filesystem>
#include <string>

struct ClipSidecar {
  std::string recorded_at;   // "2024-06-01T10:15:00+02:00"; empty: none, or not a date
  std::string camera_make;   // "Sony"
  std::string camera_model;  // "ILCE-7M3"
};

struct SidecarReading {
  bool read = false;  // false: `problem` says why, in a note's words
  std::string problem;
  ClipSidecar facts;
};

SidecarReading ReadClipSidecar(const std::filesystem::path& xml);

// Why MEDIAPRO.XML is not a clip index, or empty when it is one. The clips are listed from the
// CLIP folder either way: a card whose index was not written to the end still has its clips.
std::string MediaProfileProblem(const std::filesystem::path& xml);
