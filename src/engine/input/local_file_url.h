#pragma once

// The URL under which the libraries open a local file: never read as another protocol, as a
// name such as "http:x" or "concat:a|b" would otherwise be.

#include <filesystem>
#include <string>

inline std::string LocalFileUrl(const std::filesystem::path& path) {
  return "file:" + path.string();
}
