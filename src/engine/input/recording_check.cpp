#include "engine/input/recording_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "engine/input/local_file_url.h"
#include "engine/run/av_handles.h"
#include "inspect/file_access.h"
#include "inspect/transport_stream_head.h"

namespace {

// An open file descriptor with one owner.
class Descriptor {
 public:
  explicit Descriptor(int value) : value_(value) {}
  ~Descriptor() {
    if (value_ >= 0) close(value_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return value_; }

 private:
  int value_;
};

using Head = std::array<uint8_t, kTransportStreamHeadBytes>;

// Reads up to `head.size()` bytes from the start; -1 on a read error.
ssize_t ReadHead(int descriptor, Head& head) {
  size_t filled = 0;
  while (filled < head.size()) {
    const ssize_t got = read(descriptor, head.data() + filled, head.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(filled);
}

// The boxes an MP4 or MOV file may start with: its file type (every camera writes it first),
// or, in older QuickTime files, the movie's index, its media or padding.
constexpr std::array<std::string_view, 7> kFirstBoxes{"ftyp", "moov", "mdat", "free",
                                                      "skip", "wide", "pnot"};
constexpr size_t kBoxHeaderSize = 8;

// A box of a known kind at the first byte, of a size that fits it: 0 runs to the end of the
// file, 1 gives the size in the next eight bytes.
bool LooksLikeQuickTime(const uint8_t* bytes, size_t length) {
  if (length < kBoxHeaderSize) return false;
  const uint32_t size =
      static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  const std::string_view type(reinterpret_cast<const char*>(bytes) + 4, 4);
  const bool known = std::find(kFirstBoxes.begin(), kFirstBoxes.end(), type) != kFirstBoxes.end();
  return known && (size == 0 || size == 1 || size >= kBoxHeaderSize);
}

enum class SourceKind { kNone, kTransportStream, kQuickTime };

// A transport stream first: whatever passed for one before MP4 and MOV were taken still does.
SourceKind KindOfHead(const uint8_t* bytes, size_t length) {
  if (LooksLikeTransportStream(bytes, length)) return SourceKind::kTransportStream;
  if (LooksLikeQuickTime(bytes, length)) return SourceKind::kQuickTime;
  return SourceKind::kNone;
}

const AVInputFormat* FormatOf(SourceKind kind) {
  switch (kind) {
    case SourceKind::kTransportStream:
      return av_find_input_format("mpegts");
    case SourceKind::kQuickTime:
      return av_find_input_format("mov");
    case SourceKind::kNone:
      break;
  }
  return nullptr;
}

// What the regular file at `path` is by its first bytes; `problem` says why it could not be
// told. Non-blocking and checked again once open, in case the name now leads to a FIFO.
SourceKind ReadKind(const std::filesystem::path& path, std::string& problem) {
  struct stat facts {};
  if (stat(path.c_str(), &facts) != 0) {
    problem = AccessProblem(errno);
    return SourceKind::kNone;
  }
  if (!S_ISREG(facts.st_mode)) {
    problem = kNotAFile;
    return SourceKind::kNone;
  }
  const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    problem = AccessProblem(errno);
    return SourceKind::kNone;
  }
  if (fstat(file.get(), &facts) != 0) {
    problem = kCannotBeRead;
    return SourceKind::kNone;
  }
  if (!S_ISREG(facts.st_mode)) {
    problem = kNotAFile;
    return SourceKind::kNone;
  }
  Head head{};
  const ssize_t length = ReadHead(file.get(), head);
  if (length < 0) {
    problem = AccessProblem(errno);
    return SourceKind::kNone;
  }
  const SourceKind kind = KindOfHead(head.data(), static_cast<size_t>(length));
  if (kind == SourceKind::kNone) problem = kNotARecording;
  return kind;
}

// Whether the demuxer, forced, finds streams. Only the local file protocol is allowed, so
// nothing in the file can make the libraries open anything else.
bool DemuxerFindsStreams(const std::filesystem::path& path, const AVInputFormat* format) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* context = nullptr;
  const int opened = avformat_open_input(&context, LocalFileUrl(path).c_str(), format, &options);
  av_dict_free(&options);
  if (opened < 0) return false;
  const InputContainerPtr container(context);
  return container->nb_streams > 0;
}

}  // namespace

const AVInputFormat* RecordingFormat(const std::filesystem::path& path) {
  std::string problem;
  return FormatOf(ReadKind(path, problem));
}

std::string RecordingProblem(const std::filesystem::path& path) {
  std::string problem;
  const SourceKind kind = ReadKind(path, problem);
  if (kind == SourceKind::kNone) return problem;
  if (!DemuxerFindsStreams(path, FormatOf(kind))) return kNotARecording;
  return {};
}
