#pragma once

// Reads the big-endian fields of the BD and AVCHD navigation files (playlists, clip
// information) without ever stepping past the end. A read that does not fit marks the reader
// failed and gives 0, so that a parser reads a whole structure and asks once at the end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool failed() const { return failed_; }
  size_t at() const { return at_; }
  size_t size() const { return bytes_.size(); }

  void Seek(size_t position) {
    if (position > bytes_.size()) {
      failed_ = true;
      return;
    }
    at_ = position;
  }
  void Skip(size_t count) {
    if (Fits(count)) at_ += count;
  }

  uint8_t U8() { return static_cast<uint8_t>(Number(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Number(4)); }

  std::string Text(size_t count) {
    if (!Fits(count)) return {};
    std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), count);
    at_ += count;
    return text;
  }

  std::span<const uint8_t> Bytes(size_t count) {
    if (!Fits(count)) return {};
    const std::span<const uint8_t> part = bytes_.subspan(at_, count);
    at_ += count;
    return part;
  }

 private:
  bool Fits(size_t count) {
    if (failed_ || bytes_.size() - at_ < count) failed_ = true;
    return !failed_;
  }

  uint64_t Number(size_t count) {
    if (!Fits(count)) return 0;
    uint64_t value = 0;
    for (size_t index = 0; index < count; ++index) value = value << 8 | bytes_[at_ + index];
    at_ += count;
    return value;
  }

  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};
