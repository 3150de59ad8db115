#pragma once

// The manifest of a card's copy, SHA256SUMS in the copy's folder, in the form `sha256sum -c`
// checks: a digest, two blanks and the file's path inside the folder on each line. It lists the
// files whose copy was read back and found equal to the card's, and grows by a line as each is;
// an interrupted copy starts again from what it lists. At the end it is written again in order
// of path, so that a copy made in one go and one made in several give the same manifest.

#include <filesystem>
#include <map>
#include <string>

inline constexpr char kManifestName[] = "SHA256SUMS";

// Path inside the folder (generic form) -> digest.
using ManifestEntries = std::map<std::string, std::string>;

// What an earlier run left: every whole line of the manifest in `folder`; none when there is
// no manifest.
ManifestEntries ReadManifest(const std::filesystem::path& folder);

// A line as sha256sum writes it: a path with a line break or backslash in it is escaped, and
// the line then starts with a backslash.
std::string ManifestLine(const std::string& path, const std::string& digest);

// Adds a line and flushes it to the disk. False when it cannot be written.
bool AppendToManifest(const std::filesystem::path& folder, const std::string& path,
                      const std::string& digest);

// Writes the whole manifest anew, in order of path, through a temporary name.
bool RewriteManifest(const std::filesystem::path& folder, const ManifestEntries& entries);
