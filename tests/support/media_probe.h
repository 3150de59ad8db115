#pragma once

// What the tests need to look at media files the way a user would: the generated clips,
// a scratch folder, ffprobe's view of a file and whether it decodes cleanly.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

std::filesystem::path ClipPath(std::string_view name);

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct ProbedStream {
  std::string codec_type;
  std::string codec_name;
  int width = 0;
  int height = 0;
  std::string sample_aspect_ratio;
  std::string r_frame_rate;
  std::string field_order;  // as ffprobe names it: "progressive", "tt" (top field first), ...
  std::string pix_fmt;
  int sample_rate = 0;
  int channels = 0;
  int64_t bit_rate = 0;
  double start_time = 0;
  double duration = 0;
  int64_t frames = 0;  // packets counted by ffprobe
};

struct ProbedFile {
  std::string format_name;
  double start_time = 0;
  double duration = 0;
  std::vector<ProbedStream> streams;
  const ProbedStream* First(std::string_view codec_type) const;
  int Count(std::string_view codec_type) const;
};

// ffprobe's view of a file; an empty format name when ffprobe could not read it.
ProbedFile Probe(const std::filesystem::path& path);

// The types of the top-level boxes of an MP4 file in file order, e.g. "ftyp", "moov", "mdat".
std::vector<std::string> TopLevelBoxes(const std::filesystem::path& path);

// What `ffmpeg -v error` prints while decoding the whole file: empty for a clean file.
std::string DecodeErrors(const std::filesystem::path& path);

// Runs a shell command and returns its standard output.
std::string RunCommand(const std::string& command);
std::string ShellQuote(const std::string& text);
