#pragma once

// How a result reaches its name. The final pass writes into a hidden file of its own in the
// output folder; only a complete file is then moved to its name, and never over a file that
// is already there: when another run took the name meanwhile, the next free one is taken.

#include <filesystem>
#include <optional>
#include <string>

// A fresh hidden name for the file in the making, beside where `final_name` would go, with
// the same extension (the container is chosen by it) and this process's number in it.
std::filesystem::path InMakingPath(const std::filesystem::path& final_name);

// Whether a file can be made in `folder` now; the errno value when it cannot, else 0.
int FolderWriteError(const std::filesystem::path& folder);

// Moves `in_making` to the first free name of `named_after` with `extension`. The name it got,
// or nullopt with `error` set.
std::optional<std::filesystem::path> PutInPlace(const std::filesystem::path& in_making,
                                                const std::filesystem::path& named_after,
                                                const std::string& extension, int& error);

// Moves `in_making` to exactly `name`, never over a file already there; 0, or the errno value
// (EEXIST when the name is taken).
int PutInPlaceAsNamed(const std::filesystem::path& in_making, const std::filesystem::path& name);

// Removes files in the making that runs which have ended left in `folder`: hidden files of
// the pattern InMakingPath gives, ours to remove, whose process no longer lives.
void RemoveLeftoversOfEndedRuns(const std::filesystem::path& folder);
