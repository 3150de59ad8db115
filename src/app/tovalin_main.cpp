// Until the window exists, the program says what the engine can do on this machine.

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/codec_choices.h"
#include "engine/job_runner.h"

namespace {

struct Format {
  const char* name;
  const char* extension;
  int video_choice;
  int audio_choice;
};

constexpr Format kFormats[] = {
    {"AVI", "avi", 12, 2}, {"FLV", "flv", 15, 2}, {"MP4", "mp4", 1, 1},
    {"MPEG-2", "mpg", 14, 6}, {"WMV", "wmv", 4, 4}, {"MPEG-1", "mpg", 13, 3},
};

const char* EncoderName(AVCodecID id) {
  const AVCodec* encoder = avcodec_find_encoder(id);
  return encoder ? encoder->name : "(missing)";
}

}  // namespace

int main() {
  ConversionStatus status;
  auto engine = InitEngine(status);
  std::printf("Tovalin %s: the engine is ready.\n", TOVALIN_VERSION);
  for (const Format& format : kFormats) {
    const AVCodecID video = VideoCodecForChoice(format.video_choice).codec_id;
    const AVCodecID audio = AudioCodecForChoice(format.audio_choice);
    std::printf("  %-7s .%s  video %-12s audio %s\n", format.name, format.extension,
                EncoderName(video), EncoderName(audio));
  }
  return 0;
}
