/*
 * Looks formats up by their list text and derives from a row what a job is told: its container
 * facts, whether its muxer takes a codec, a copied picture's tag and the container target.
 */
#include "engine/job/format_table.h"

#include <algorithm>
#include <cctype>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

const FormatRow* FindFormat(std::string_view text) {
  for (const FormatRow& format : kFormatTable) {
    if (SameLetters(text, format.list_text)) return &format;
  }
  return nullptr;
}

ContainerFacts ContainerFactsOf(const FormatRow& format) {
  return {format.creation_time_key, format.hides_encoder_delay};
}

bool ContainerTakes(const FormatRow& format, AVCodecID codec) {
  const AVOutputFormat* muxer = av_guess_format(format.container, nullptr, nullptr);
  // Only a result of 1 means the muxer takes the codec; a container name the libraries do not know
  // gives no muxer, and so false.
  return muxer && avformat_query_codec(muxer, codec, FF_COMPLIANCE_NORMAL) == 1;
}

uint32_t CopiedPictureTag(const FormatRow& format, AVCodecID codec) {
  for (const FormatRow& row : kFormatTable) {
    // The first row with the same container and codec gives the tag: H.265 in "mp4" gives hvc1,
    // H.264 in "mp4" gives 0.
    if (std::string_view(row.container) == format.container && row.video_codec == codec) {
      return row.video_tag;
    }
  }
  return 0;
}

int32_t ContainerTarget(const FormatRow& format, bool dvd_ntsc_size) {
  if (!format.dvd) return kTargetByFileName;
  return dvd_ntsc_size ? kTargetDvdNtsc : kTargetDvd;
}
