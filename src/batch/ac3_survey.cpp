#include "batch/ac3_survey.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

extern "C" {
#include <libavutil/crc.h>
}

#include "batch/ac3_decoder.h"

namespace {

constexpr size_t kReadBytes = 1 << 20;
constexpr int64_t kAc3FrameSamples = 6 * 256;

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The stream a window at a time, each window holding at least one whole frame where the file
// has one.
class Ac3Reader {
 public:
  explicit Ac3Reader(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "rb")) {}
  explicit operator bool() const { return file_ != nullptr; }
  bool failed() const { return std::ferror(file_.get()) != 0; }

  // The bytes from the reading position on, at least a largest frame's worth unless the file
  // ends first.
  std::span<const uint8_t> Ahead() {
    if (bytes_.size() - position_ < kAc3MaxFrameBytes && !ended_) Refill();
    return std::span(bytes_).subspan(position_);
  }
  void Skip(size_t count) { position_ += count; }

 private:
  void Refill() {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = 0;
    const size_t kept = bytes_.size();
    bytes_.resize(kept + kReadBytes);
    const size_t read = std::fread(bytes_.data() + kept, 1, kReadBytes, file_.get());
    bytes_.resize(kept + read);
    ended_ = read < kReadBytes;
  }

  std::unique_ptr<std::FILE, FileClose> file_;
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
  bool ended_ = false;
};

bool StartsWithSync(std::span<const uint8_t> bytes) {
  return bytes.size() >= kAc3HeaderBytes && bytes[0] == 0x0B && bytes[1] == 0x77;
}

// A/52's second CRC covers the whole frame after the sync word: over it, the CRC comes out 0.
bool CrcHolds(std::span<const uint8_t> frame) {
  const AVCRC* table = av_crc_get_table(AV_CRC_16_ANSI);
  return av_crc(table, 0, frame.data() + 2, frame.size() - 2) == 0;
}

}  // namespace

int64_t Ac3Survey::length() const {
  int64_t microseconds = 0;
  for (const auto& [rate, count] : frames_at_rate) {
    microseconds += count * kAc3FrameSamples * 1000000 / rate;
  }
  return microseconds;
}

Ac3Survey SurveyAc3(const std::filesystem::path& ac3_path) {
  Ac3Survey survey;
  Ac3Reader reader(ac3_path);
  if (!reader) return survey;
  for (std::span<const uint8_t> ahead = reader.Ahead(); !ahead.empty(); ahead = reader.Ahead()) {
    const Ac3FrameInfo info =
        StartsWithSync(ahead) ? Ac3SyncInfo(ahead.first<kAc3HeaderBytes>()) : Ac3FrameInfo{};
    if (!info.valid) {
      ++survey.stray_bytes;
      reader.Skip(1);
      continue;
    }
    ++survey.frames;
    const auto length = static_cast<size_t>(info.frame_length);
    if (length > ahead.size() || !CrcHolds(ahead.first(length))) {
      ++survey.damaged_frames;
    } else {
      ++survey.frames_at_rate[info.sample_rate];
    }
    reader.Skip(std::min(length, ahead.size()));
  }
  survey.readable = !reader.failed();
  return survey;
}
