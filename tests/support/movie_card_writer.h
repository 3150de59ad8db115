#pragma once

// Writes the cards of cameras that record MP4 and MOV files, for the tests: an XAVC S card as a
// Sony camera lays one out (PRIVATE/M4ROOT with CLIP/C0001.MP4 and its C0001M01.XML sidecar,
// MEDIAPRO.XML, thumbnails in THMBNL and proxies in SUB), and a scene in DCIM split over
// several files at a size limit the way a camera splits one at 4 GB, each file a whole MP4 or
// MOV starting its clock again, numbered on, with its own creation time and time code.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct XavcClip {
  std::filesystem::path source;  // an MP4
  std::string recorded_at;       // "2024-06-01T10:15:00+02:00"
  std::string camera_model = "ILCE-7M4";
};

struct WrittenXavcCard {
  std::filesystem::path m4root;
  std::vector<std::filesystem::path> clips;     // CLIP/C0001.MP4, ...
  std::vector<std::filesystem::path> sidecars;  // CLIP/C0001M01.XML, ...
};

// The sidecar as the camera writes it: the shot's local date with its offset, and the camera.
std::string ClipSidecarXml(const std::string& recorded_at, const std::string& camera_model);

WrittenXavcCard WriteXavcCard(const std::filesystem::path& root,
                              const std::vector<XavcClip>& clips);

struct DcimScene {
  std::filesystem::path source;  // an MP4 without B-frames, key frames every half second or so
  std::string folder = "DCIM/100CANON";
  std::string prefix = "MVI_";
  int first_number = 1;
  // After it the camera opens the folder numbered one on (101CANON) and numbers from 1 again.
  int last_number = 9999;
  std::string extension = ".MP4";  // or ".MOV", which keeps the camera's make and model
  uint64_t part_limit = 0;         // bytes of packets after which the next key frame starts a file
  int64_t created = 1717236000;    // Unix seconds of the first picture: 2024-06-01 10:00:00 UTC
  std::string timecode = "10:00:00:00";  // of the first picture; empty: none written
  std::string camera_make;               // written into MOV only, as MP4 has no field for it
  std::string camera_model;
};

struct SceneResult {
  bool ok = false;
  std::string error;
  std::vector<std::filesystem::path> files;
};

SceneResult WriteDcimScene(const std::filesystem::path& root, const DcimScene& scene);
