#pragma once

// Where a conversion's result goes: the source's name with the new extension, beside the
// source or in a chosen folder, numbered as a desktop numbers
// copies when the name is taken.

#include <filesystem>
#include <string>

// The first free name among "base.ext", "base (2).ext", "base (3).ext", ... where base is
// `named_after` without its extension. A file or a folder of the name counts as taken, so an
// existing file, the source included, is never chosen.
std::filesystem::path FreeOutputPath(const std::filesystem::path& named_after,
                                     const std::string& extension);
