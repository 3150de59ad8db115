/*
 * Creates the output file exclusively and wraps its descriptor in a libavformat I/O context whose
 * Write and Seek callbacks go to the descriptor. The first errno of any failure is kept in error_
 * so that the caller can report it. Close flushes the buffer and closes the descriptor, and the
 * destructor frees the context and its buffer.
 */
#include "engine/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

// The 64 KiB buffer is handed to the I/O context, which writes through Write once it is full or
// flushed.
constexpr int kBufferBytes = 1 << 16;

}  // namespace

OutputFileSink::OutputFileSink(const std::filesystem::path& path) {
  // O_EXCL with O_CREAT refuses a name that exists, a dangling link included.
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  // Write flag 1 with no read callback makes the context write-only.
  if (buffer) io_ = avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr, Write, Seek);
  if (!io_) {
    // If the context could not be made, the buffer is still owned here; when the buffer itself
    // failed, buffer is null.
    av_free(buffer);
    error_ = ENOMEM;
    close(fd_);
    fd_ = -1;
  }
}

OutputFileSink::~OutputFileSink() {
  // The buffer is freed through the context, which holds the one in use now.
  if (io_) av_freep(&io_->buffer);
  avio_context_free(&io_);
  if (fd_ >= 0) close(fd_);
}

bool OutputFileSink::Close() {
  if (fd_ < 0) return false;
  avio_flush(io_);
  if (close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  // io_->error also reports a write failure the context recorded but that never reached error_.
  return error_ == 0 && io_->error == 0;
}

int OutputFileSink::Write(void* opaque, uint8_t* data, int size) {
  auto& sink = *static_cast<OutputFileSink*>(opaque);
  int written = 0;
  while (written < size) {
    const ssize_t result = write(sink.fd_, data + written, static_cast<size_t>(size - written));
    if (result < 0 && errno == EINTR) continue;
    // A write that returns 0 makes no progress, so it is counted as ENOSPC instead of looping
    // forever.
    if (result <= 0) {
      if (sink.error_ == 0) sink.error_ = result < 0 ? errno : ENOSPC;
      return AVERROR(sink.error_);
    }
    written += static_cast<int>(result);
  }
  return written;
}

int64_t OutputFileSink::Seek(void* opaque, int64_t offset, int whence) {
  auto& sink = *static_cast<OutputFileSink*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat facts {};
    return fstat(sink.fd_, &facts) == 0 ? facts.st_size : AVERROR(errno);
  }
  // AVSEEK_FORCE is a libavformat hint that lseek does not know, so it is masked off.
  const off_t position = lseek(sink.fd_, offset, whence & ~AVSEEK_FORCE);
  return position < 0 ? AVERROR(errno) : position;
}
