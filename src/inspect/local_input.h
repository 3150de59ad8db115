#pragma once

// A local file opened by the libraries for reading, with its owner.

#include <filesystem>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

struct LocalInputClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using LocalInputPtr = std::unique_ptr<AVFormatContext, LocalInputClose>;

// The file at `path`, opened as a file and never as another protocol (as a name such as
// "concat:a.mts|b.mts" or "pipe:0" would be); null when it cannot be opened.
LocalInputPtr OpenLocalInput(const std::filesystem::path& path);
