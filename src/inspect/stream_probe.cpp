#include "inspect/stream_probe.h"

#include <limits>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "preview/preview_surface.h"

namespace {

struct InputClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;

// Without the protocol a name such as "concat:a.mts|b.mts" or "pipe:0" would be read as
// another protocol instead of the file the user picked.
std::string LocalFileUrl(const std::filesystem::path& path) {
  return "file:" + path.string();
}

// A duration past the 32-bit count (only a damaged or forged header claims 68 years) is
// shown as the longest one rather than wrapped round to a short, plausible one.
std::int32_t WholeSeconds(std::int64_t microseconds) {
  if (microseconds == AV_NOPTS_VALUE || microseconds < 0) return 0;
  const std::int64_t seconds = microseconds / AV_TIME_BASE;
  constexpr std::int64_t kLongest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(seconds < kLongest ? seconds : kLongest);
}

}  // namespace

int StreamProbe(const std::filesystem::path& path, PreviewSurface* preview,
                std::int32_t& duration_seconds) {
  ClearPreviewSurface(preview);

  AVFormatContext* context = nullptr;
  // On failure the library frees the context itself.
  if (avformat_open_input(&context, LocalFileUrl(path).c_str(), nullptr, nullptr) != 0) return -1;
  const InputPtr input(context);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return -1;
  duration_seconds = WholeSeconds(input->duration);
  return 0;
}
