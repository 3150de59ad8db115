/*
 * Reads a recording split over several files as one source for libavformat, through an I/O context
 * of its own. Open first opens every part as a regular file and stores in starts_ where each part
 * begins. Transport-stream parts are then served byte after byte in order. When the first part is
 * a movie, the text of a concat list is served instead. Read and Seek share position_ as one
 * cursor, into either the joined bytes or the list. changed_ stays set once any part shrinks or
 * stops matching what was opened.
 */
#include "engine/input/recording_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "engine/input/joined_movie_list.h"
#include "engine/input/recording_check.h"

namespace {

constexpr int kBufferSize = 64 * 1024;
// The playlist's times are 45 kHz ticks and the packets' 90 kHz: a picture within this of its
// file's stretch is inside it.
constexpr int64_t kTimeSlack = 1000;  // microseconds

// A regular file opened for reading, and what it was then; -1 for anything else.
int OpenRegularFile(const std::filesystem::path& path, FileFacts& opened) {
  // O_NOFOLLOW fails on a symbolic link at the path's last component. O_NONBLOCK keeps a FIFO from
  // blocking the open before fstat refuses it.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat facts {};
  const std::optional<FileFacts> told = FactsOfOpenFile(descriptor);
  // Every refusal closes the descriptor, so only a regular file whose facts could be read leaves
  // this function open.
  if (fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode) || !told) {
    close(descriptor);
    return -1;
  }
  opened = *told;
  return descriptor;
}

}  // namespace

std::unique_ptr<RecordingSource> RecordingSource::Open(const std::vector<SourcePart>& parts) {
  if (parts.empty()) return nullptr;
  // The constructor is private, so make_unique cannot build the object.
  std::unique_ptr<RecordingSource> source(new RecordingSource);
  if (!source->OpenParts(parts)) return nullptr;
  // Anything but a movie is read as a transport stream, whatever its first part looks like.
  const AVInputFormat* movie = av_find_input_format("mov");
  source->format_ = av_find_input_format("mpegts");
  // When the build lacks the mov demuxer, movie is null and every source is read as a transport
  // stream.
  if (movie && RecordingFormat(parts.front().file) == movie) {
    std::optional<std::string> list = JoinedMovieList(parts);
    if (!list || !source->ReadsList(std::move(*list))) return nullptr;
    return source;
  }
  if (!source->MakeIo()) return nullptr;
  return source;
}

std::unique_ptr<RecordingSource> RecordingSource::OpenShots(const std::vector<ShotPicture>& shots) {
  std::vector<SourcePart> files;
  // Shots carry no in or out times here, so each file is taken whole.
  for (const ShotPicture& shot : shots) files.push_back({shot.file, std::nullopt, std::nullopt});
  if (files.empty()) return nullptr;
  std::unique_ptr<RecordingSource> source(new RecordingSource);
  if (!source->OpenParts(files)) return nullptr;
  std::optional<std::string> list = JoinedShotList(shots);
  if (!list || !source->ReadsList(std::move(*list))) return nullptr;
  return source;
}

bool RecordingSource::ReadsList(std::string list) {
  movie_list_ = std::move(list);
  // Setting movie_list_ first makes JoinsMovies true, so Read and Seek serve the list text instead
  // of the files.
  format_ = av_find_input_format("concat");
  return MakeIo();
}

bool RecordingSource::MakeIo() {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!buffer) return false;
  // The context is read-only (write flag 0), and `this` comes back as the opaque pointer to Read
  // and Seek.
  io_.reset(avio_alloc_context(buffer, kBufferSize, 0, this, &Read, nullptr, &Seek));
  if (!io_) {
    // The context was not made, so nothing else owns the buffer.
    av_free(buffer);
    return false;
  }
  return true;
}

bool RecordingSource::OpenParts(const std::vector<SourcePart>& parts) {
  for (const SourcePart& part : parts) {
    FileFacts opened;
    const int descriptor = OpenRegularFile(part.file, opened);
    // Parts opened before the failure stay in parts_ and are closed by the destructor.
    if (descriptor < 0) return false;
    parts_.push_back({part.file, opened, descriptor, part.in_time, part.out_time});
    // Parts of 100 and 250 bytes give starts_ {0, 100, 350}, and size() is 350.
    starts_.push_back(starts_.back() + opened.size);
  }
  return true;
}

RecordingSource::~RecordingSource() {
  // The context goes before the descriptors it reads through are closed.
  io_.reset();
  for (const OpenPart& part : parts_) close(part.descriptor);
}

void RecordingSource::IoDeleter::operator()(AVIOContext* io) const {
  // avio may have replaced the buffer it was given, so the current one is freed.
  av_freep(&io->buffer);
  avio_context_free(&io);
}

size_t RecordingSource::PartAt(int64_t position) const {
  // The last entry is left out of the search, so a position at or past the end maps to the last
  // part. With {0, 100, 350}, position 100 gives part 1, and position 400 also gives part 1.
  const auto after = std::upper_bound(starts_.begin(), starts_.end() - 1, position);
  return static_cast<size_t>(std::max<ptrdiff_t>(after - starts_.begin() - 1, 0));
}

AVDictionary* RecordingSource::OpenOptions() const {
  return JoinsMovies() ? JoinedMovieOptions() : nullptr;
}

int64_t RecordingSource::ReadSize() const {
  return JoinsMovies() ? static_cast<int64_t>(movie_list_.size()) : size();
}

int RecordingSource::ReadMovieList(uint8_t* buffer, int size) {
  const int64_t left = ReadSize() - position_;
  const int count = static_cast<int>(std::min<int64_t>(size, left));
  std::copy_n(movie_list_.data() + position_, count, buffer);
  position_ += count;
  return count;
}

int RecordingSource::Read(void* opaque, uint8_t* buffer, int size) {
  auto& source = *static_cast<RecordingSource*>(opaque);
  // A seek past the end reads as the end of the file.
  if (source.position_ >= source.ReadSize()) return AVERROR_EOF;
  if (source.JoinsMovies()) return source.ReadMovieList(buffer, size);
  const size_t part = source.PartAt(source.position_);
  const int64_t left_in_part = source.starts_[part + 1] - source.position_;
  // A read never crosses into the next part. At position 90 with starts_ {0, 100, 350}, a request
  // for 64 bytes gets at most 10.
  const size_t wanted = static_cast<size_t>(std::min<int64_t>(size, left_in_part));
  ssize_t got = 0;
  do {
    // pread at the offset within the part, so each descriptor's own file offset never matters.
    got = pread(source.parts_[part].descriptor, buffer, wanted,
                source.position_ - source.starts_[part]);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return AVERROR(errno);
  if (got == 0) {
    // The file shrank since it was opened: what is left of the recording is not read past it.
    source.changed_ = true;
    return AVERROR_EOF;
  }
  source.position_ += got;
  // A part read to its last byte is checked again against what it was when opened.
  if (source.position_ == source.starts_[part + 1] && source.PartChanged(source.parts_[part])) {
    source.changed_ = true;
  }
  return static_cast<int>(got);
}

int64_t RecordingSource::Seek(void* opaque, int64_t offset, int whence) {
  auto& source = *static_cast<RecordingSource*>(opaque);
  int64_t target = offset;
  // AVSEEK_FORCE is only a hint and is masked off. AVSEEK_SIZE asks for the size without moving.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return source.ReadSize();
    case SEEK_SET:
      break;
    case SEEK_CUR:
      target += source.position_;
      break;
    case SEEK_END:
      target += source.ReadSize();
      break;
    default:
      return AVERROR(EINVAL);
  }
  // A target past the end is accepted; Read then reports the end of the file.
  if (target < 0) return AVERROR(EINVAL);
  source.position_ = target;
  return target;
}

bool RecordingSource::PartChanged(const OpenPart& part) const {
  // Both the open file and whatever now lies at its path are compared, so a change to either one
  // is caught.
  return FactsOfOpenFile(part.descriptor) != part.opened || FactsOfPath(part.file) != part.opened;
}

bool RecordingSource::Changed() {
  for (const OpenPart& part : parts_) {
    // Every part is checked, and changed_ is never cleared.
    if (PartChanged(part)) changed_ = true;
  }
  return changed_;
}

bool RecordingSource::Keeps(const AVPacket& packet, const AVStream& stream) const {
  if (JoinsMovies() || stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
      packet.pts == AV_NOPTS_VALUE || packet.pos < 0) {
    return true;
  }
  const OpenPart& part = parts_[PartAt(packet.pos)];
  const int64_t time = av_rescale_q(packet.pts, stream.time_base, AV_TIME_BASE_Q);
  if (part.in_time && time < *part.in_time - kTimeSlack) return false;
  // Times are in microseconds. With in_time 5,000,000, a picture at 4,999,000 is kept. With
  // out_time 10,000,000, one at 9,999,000 is dropped.
  if (part.out_time && time >= *part.out_time - kTimeSlack) return false;
  return true;
}

int64_t RecordingSource::Position(const AVPacket& packet) const {
  if (!JoinsMovies()) return packet.pos;
  const std::optional<size_t> part = PartOfPacket(packet);
  if (!part || *part >= parts_.size()) return packet.pos;
  // A movie packet's pos counts from the start of its own part. A negative pos is clamped to 0, so
  // the packet lands at its part's start.
  return starts_[*part] + std::max<int64_t>(packet.pos, 0);
}

int64_t PartsSize(const std::vector<SourcePart>& parts) {
  int64_t total = 0;
  for (const SourcePart& part : parts) {
    std::error_code error;
    const auto size = std::filesystem::file_size(part.file, error);
    if (!error) total += static_cast<int64_t>(size);
  }
  return total;
}
