#pragma once

// What tells that a file is still the one a job opened: a file copied on, cut short or replaced
// while it is read gives a result that is neither the old recording nor the new one, and the
// libraries see no more than an early end.

#include <cstdint>
#include <filesystem>
#include <optional>

struct FileFacts {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;

  bool operator==(const FileFacts&) const = default;
};

// Of the file a descriptor reads; nothing when it cannot be told.
std::optional<FileFacts> FactsOfOpenFile(int descriptor);
// Of the file a path names now, without following a symbolic link; nothing for none.
std::optional<FileFacts> FactsOfPath(const std::filesystem::path& file);
