/*
 * Finds the maker's name in MDPM entries: the first two bytes of entry 0xE0, read big-endian, are
 * matched against a short table of codes. ReadCameraMake runs that lookup on the recording's MDPM
 * blocks, and the callback returns true once a known maker turns up.
 */
#include "inspect/camera_make.h"

#include <array>
#include <cstdint>
#include <utility>

namespace {

constexpr uint8_t kMakeAndModel = 0xe0;

// The makers' codes the AVCHD cameras in use write.
constexpr std::array<std::pair<uint16_t, const char*>, 4> kMakers{{
    {0x0103, "Panasonic"},
    {0x0108, "Sony"},
    {0x1011, "Canon"},
    {0x1104, "JVC"},
}};

}  // namespace

std::optional<std::string> MakeInMdpm(const MdpmEntries& entries) {
  const auto entry = entries.find(kMakeAndModel);
  if (entry == entries.end()) return std::nullopt;
  // The first byte is the high one: bytes 0x01 0x08 give 0x0108, which the table names Sony.
  const uint16_t code = static_cast<uint16_t>(entry->second[0] << 8 | entry->second[1]);
  for (const auto& [maker_code, maker] : kMakers) {
    if (maker_code == code) return maker;
  }
  return std::nullopt;
}

std::optional<std::string> ReadCameraMake(const std::filesystem::path& path) {
  std::optional<std::string> make;
  LookAtRecordingMdpm(path, [&](const MdpmEntries& entries) {
    make = MakeInMdpm(entries);
    // A block without a known maker makes this false, and the last result is what is returned.
    return make.has_value();
  });
  return make;
}
