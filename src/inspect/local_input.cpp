#include "inspect/local_input.h"

#include <string>

LocalInputPtr OpenLocalInput(const std::filesystem::path& path) {
  const std::string url = "file:" + path.string();
  AVFormatContext* context = nullptr;
  // On failure the library frees the context itself.
  if (avformat_open_input(&context, url.c_str(), nullptr, nullptr) < 0) return nullptr;
  return LocalInputPtr(context);
}
