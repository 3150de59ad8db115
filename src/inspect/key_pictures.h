#pragma once

// Where a recording's key pictures lie: a stretch cut out of a recording plays only from one.

#include <cstdint>
#include <filesystem>
#include <optional>

// The byte position of the first key picture whose packet starts in [from, to) of a transport
// stream; none when that stretch holds none or the file cannot be read.
std::optional<uintmax_t> FirstKeyPictureIn(const std::filesystem::path& file, uintmax_t from,
                                           uintmax_t to);
