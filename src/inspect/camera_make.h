#pragma once

// The camera's maker, as AVCHD camcorders write it into the MDPM block of their H.264 stream
// (see mdpm_block.h): entry 0xE0 begins with the maker's code, a big-endian 16-bit number.

#include <filesystem>
#include <optional>
#include <string>

#include "inspect/mdpm_block.h"

// "Panasonic", "Sony", "Canon" or "JVC"; none for a block without the entry or another code.
std::optional<std::string> MakeInMdpm(const MdpmEntries& entries);

// Reads the first seconds of a recording's H.264 stream for the maker; none for a recording
// without one or unreadable.
std::optional<std::string> ReadCameraMake(const std::filesystem::path& path);
