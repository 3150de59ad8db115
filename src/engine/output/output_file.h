#pragma once

// The file an output container writes into. It is created afresh, never over a file or a
// link that is already there, and it remembers why a write failed, so that a full disk or a
// folder that cannot be written is told as such rather than as a broken result.

#include <filesystem>
#include <memory>

extern "C" {
#include <libavformat/avio.h>
}

class OutputFileSink {
 public:
  // Creates `path` exclusively; check `error()` (an errno value) when `io()` is null.
  explicit OutputFileSink(const std::filesystem::path& path);
  ~OutputFileSink();
  OutputFileSink(const OutputFileSink&) = delete;
  OutputFileSink& operator=(const OutputFileSink&) = delete;

  // The container's I/O context; null when the file could not be created.
  AVIOContext* io() const { return io_; }
  // Writes out what is buffered and closes the file; false when anything was not written.
  bool Close();
  // The errno value of the first failure, 0 when none.
  int error() const { return error_; }

 private:
  static int Write(void* sink, uint8_t* data, int size);  // the library gives no const here
  static int64_t Seek(void* sink, int64_t offset, int whence);

  int fd_ = -1;
  int error_ = 0;
  AVIOContext* io_ = nullptr;
};
