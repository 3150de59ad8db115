#pragma once

// A camcorder recording split over several files, read as the one transport stream it was
// before the camera cut it: the files' bytes follow each other through an I/O context of our
// own, so the demuxer, the decoders and the progress see one source from the first picture to
// the last. Pictures outside a file's stretch (a picture the camera repeated at a split) are
// left out by the packet's byte position, which tells the file it came from.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/file_facts.h"
#include "engine/job_request.h"

extern "C" {
#include <libavformat/avformat.h>
}

class RecordingSource {
 public:
  // Null when a part is not a regular file that can be opened (symbolic links are not
  // followed), or when there are no parts.
  static std::unique_ptr<RecordingSource> Open(const std::vector<SourcePart>& parts);
  ~RecordingSource();
  RecordingSource(const RecordingSource&) = delete;
  RecordingSource& operator=(const RecordingSource&) = delete;

  // Owned by the source: a container opened on it must be closed first.
  AVIOContext* io() const { return io_.get(); }
  int64_t size() const { return starts_.back(); }
  // False for a picture packet whose time lies outside its file's stretch.
  bool Keeps(const AVPacket& packet, const AVStream& stream) const;
  // True when a part ended early, or is no longer the file it was when opened (its size and
  // times are read again at the end of each part, and of all parts here).
  bool Changed();

 private:
  struct OpenPart {
    std::filesystem::path file;
    FileFacts opened;
    int descriptor = -1;
    std::optional<int64_t> in_time;
    std::optional<int64_t> out_time;
  };
  struct IoDeleter {
    void operator()(AVIOContext* io) const;
  };

  RecordingSource() = default;
  static int Read(void* opaque, uint8_t* buffer, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);
  size_t PartAt(int64_t position) const;
  bool PartChanged(const OpenPart& part) const;

  std::vector<OpenPart> parts_;
  std::vector<int64_t> starts_{0};  // each part's first byte in the joined stream, then the end
  int64_t position_ = 0;
  bool changed_ = false;
  std::unique_ptr<AVIOContext, IoDeleter> io_;
};

// The bytes of all the parts together; 0 for a part that cannot be read.
int64_t PartsSize(const std::vector<SourcePart>& parts);
