/*
 * Takes a file's identity and state from stat, either through an open descriptor or through a
 * path, into one comparable value.
 */
#include "engine/input/file_facts.h"

#include <sys/stat.h>

namespace {

// The modification time is folded into nanoseconds: 2 s plus 5 ns gives 2000000005.
FileFacts FactsOf(const struct stat& facts) {
  return {static_cast<uint64_t>(facts.st_dev), static_cast<uint64_t>(facts.st_ino),
          static_cast<int64_t>(facts.st_size),
          static_cast<int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec};
}

}  // namespace

std::optional<FileFacts> FactsOfOpenFile(int descriptor) {
  struct stat facts {};
  if (fstat(descriptor, &facts) != 0) return std::nullopt;
  return FactsOf(facts);
}

std::optional<FileFacts> FactsOfPath(const std::filesystem::path& file) {
  struct stat facts {};
  if (lstat(file.c_str(), &facts) != 0) return std::nullopt;
  return FactsOf(facts);
}
