#pragma once

// The URL under which the libraries open a local file: never read as another protocol, as a
// name such as "http:x" or "concat:a|b" would otherwise be.

#include <filesystem>
#include <string>

#include "engine/run/av_handles.h"

inline std::string LocalFileUrl(const std::filesystem::path& path) {
  return "file:" + path.string();
}

// The file at `path` opened for reading as `format` (null: as its bytes show), it and whatever
// it names (a concat list's files) through the file protocol only; null when it cannot be.
inline InputContainerPtr OpenLocalFile(const std::filesystem::path& path,
                                       const AVInputFormat* format = nullptr) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* context = nullptr;
  const int opened = avformat_open_input(&context, LocalFileUrl(path).c_str(), format, &options);
  av_dict_free(&options);
  return InputContainerPtr(opened < 0 ? nullptr : context);
}
