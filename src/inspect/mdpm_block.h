#pragma once

// The "MDPM" block that AVCHD camcorders write into their H.264 stream: an SEI message of
// unregistered user data, its UUID, the name "MDPM", a count and that many entries of a tag
// byte and four bytes. The recording's date and place are among its entries.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>

// Each tag's four bytes, the first of each where a tag repeats.
using MdpmEntries = std::map<uint8_t, std::array<uint8_t, 4>>;

// Looks at one block; true when it found what it looked for, which ends the search.
using MdpmLook = std::function<bool(const MdpmEntries& entries)>;

// Shows `look` each MDPM block in the payload of one SEI NAL unit (the bytes after the NAL
// header, emulation prevention bytes still in) until it finds what it looks for; true then.
bool LookAtMdpmInSei(std::span<const uint8_t> sei_unit, const MdpmLook& look);

// The same over the SEI NAL units of an Annex B access unit.
bool LookAtMdpmInAccessUnit(std::span<const uint8_t> access_unit, const MdpmLook& look);

// The same over the first seconds of a recording's H.264 stream: cameras repeat the block at
// every key frame, so it gives up after a few seconds of stream or a few megabytes.
bool LookAtRecordingMdpm(const std::filesystem::path& path, const MdpmLook& look);
