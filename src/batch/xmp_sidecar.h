#pragma once

// An XMP sidecar, "NAME.EXT.xmp" beside a result: the recording's local time with its offset,
// its place and the camera's make, for the photo libraries that read sidecars (and find in them
// what AVI, WMV, FLV and MPEG files have no field for).

#include <filesystem>
#include <optional>
#include <string>

#include "engine/recording_date.h"
#include "engine/recording_place.h"

struct SidecarFacts {
  std::optional<RecordingDate> recorded;
  std::optional<RecordingPlace> place;
  std::optional<std::string> camera_make;
  std::optional<std::string> camera_model;

  bool empty() const { return !recorded && !place && !camera_make && !camera_model; }
};

// The XMP packet for `facts`.
std::string XmpPacket(const SidecarFacts& facts);

// Where a result's sidecar goes: its whole name with ".xmp" after it.
std::filesystem::path SidecarPath(const std::filesystem::path& result);

// Writes the sidecar of `result`, whole or not at all, never over a file already there. The
// reason it could not, or empty.
std::string WriteXmpSidecar(const std::filesystem::path& result, const SidecarFacts& facts);
