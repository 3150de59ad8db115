#pragma once

// A camcorder recording split over several files, read as one source from the first picture
// to the last, so the demuxer, the decoders and the progress see one recording.
// Transport streams (AVCHD) are read as the one stream they were before the camera cut it: the
// files' bytes follow each other through an I/O context of our own. Pictures outside a file's
// stretch (a picture the camera repeated at a split) are left out by the packet's byte
// position, which tells the file it came from.
// MP4 and MOV files (a scene cut at the file-size limit) are each a whole movie with a clock of
// its own: the I/O context gives the concat demuxer a list of them (joined_movie_list.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/file_facts.h"
#include "engine/job/job_request.h"

extern "C" {
#include <libavformat/avformat.h>
}

class RecordingSource {
 public:
  // Null when a part is not a regular file that can be opened (symbolic links are not
  // followed), or when there are no parts.
  static std::unique_ptr<RecordingSource> Open(const std::vector<SourcePart>& parts);
  // The pictures of several shots read as one, each after the one before: see
  // JoinedShotList. Null as for Open.
  static std::unique_ptr<RecordingSource> OpenShots(const std::vector<ShotPicture>& shots);
  ~RecordingSource();
  RecordingSource(const RecordingSource&) = delete;
  RecordingSource& operator=(const RecordingSource&) = delete;

  // Owned by the source: a container opened on it must be closed first.
  AVIOContext* io() const { return io_.get(); }
  // The demuxer that reads `io()`, and the options it is opened with (the caller frees them).
  const AVInputFormat* format() const { return format_; }
  AVDictionary* OpenOptions() const;
  // The bytes of all the parts together.
  int64_t size() const { return starts_.back(); }
  // False for a picture packet whose time lies outside its file's stretch.
  bool Keeps(const AVPacket& packet, const AVStream& stream) const;
  // Where a packet read lies in the bytes of all the parts together.
  int64_t Position(const AVPacket& packet) const;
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
  bool OpenParts(const std::vector<SourcePart>& parts);
  bool ReadsList(std::string list);
  bool MakeIo();
  bool JoinsMovies() const { return !movie_list_.empty(); }
  // What the demuxer reads: the parts' bytes, or the list of movies.
  int64_t ReadSize() const;
  int ReadMovieList(uint8_t* buffer, int size);
  static int Read(void* opaque, uint8_t* buffer, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);
  size_t PartAt(int64_t position) const;
  bool PartChanged(const OpenPart& part) const;

  std::vector<OpenPart> parts_;
  std::vector<int64_t> starts_{0};  // each part's first byte in the joined stream, then the end
  int64_t position_ = 0;
  bool changed_ = false;
  const AVInputFormat* format_ = nullptr;
  std::string movie_list_;  // empty: the parts are transport streams
  std::unique_ptr<AVIOContext, IoDeleter> io_;
};

// The bytes of all the parts together; 0 for a part that cannot be read.
int64_t PartsSize(const std::vector<SourcePart>& parts);
