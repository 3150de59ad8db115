#pragma once

// A private folder for the files a fuzz target hands to code that takes paths, made once per
// process inside the system's temporary folder and removed when the process ends normally.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

class FuzzScratch {
 public:
  FuzzScratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovalin-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    path_ = pattern;
  }
  ~FuzzScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FuzzScratch(const FuzzScratch&) = delete;
  FuzzScratch& operator=(const FuzzScratch&) = delete;

  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes `bytes` into the file `name`, replacing what it held.
  std::filesystem::path Write(std::string_view name, const uint8_t* bytes, size_t size) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return file;
  }

  // Empties the folder for the next input.
  void Clear() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }

 private:
  std::filesystem::path path_;
};

// One folder for the whole run.
inline const FuzzScratch& Scratch() {
  static const FuzzScratch scratch;
  return scratch;
}
