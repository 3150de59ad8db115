#pragma once

// Replaces settings files on a thread of its own. Replacing a file can wait on the disk for a
// second or more (the old content still being written back, freed blocks discarded), and the
// window's thread, which saves the choices as a batch starts and as the window closes, must
// not wait with it. Each file is replaced whole (a new file renamed over the old one), so a
// crash or a full disk leaves the old content or the new, never a part.

#include <filesystem>
#include <optional>
#include <string>

// Replaces `path` with `text` soon. A later text for the same file takes the place of one not
// yet written.
void StoreBehind(const std::filesystem::path& path, std::string text);

// The text handed to StoreBehind for `path` that is not yet on disk, if any: a read must see
// what was written before it.
std::optional<std::string> TextStoredBehind(const std::filesystem::path& path);

// Returns once every text handed over so far is on disk (or could not be written).
void FinishStoringBehind();
