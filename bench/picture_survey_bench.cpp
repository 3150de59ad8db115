// Surveys a recording's pictures as a conversion does before it deinterlaces, for timing the
// survey against the conversion: the recording's duration is found first, as the conversion
// has it from opening its input, and only the survey is timed. Then idet on the luma of the
// recording's first pictures, as the decomber checks every picture of a recording found
// progressive, timed without decoding them. Prints what the pictures were found to be, the
// survey's CPU seconds (user and system) and idet's CPU seconds a picture.
// Usage: tovalin_picture_survey_bench RECORDING

#include <sys/resource.h>

#include <cstdio>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/input/field_check.h"
#include "engine/picture/filter_chain.h"
#include "engine/input/picture_kind_survey.h"

namespace {

// Enough pictures for a steady figure, few enough to keep decoding them short.
constexpr size_t kCheckedPictures = 100;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int64_t Duration(const char* path) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path, nullptr, nullptr) < 0) return 0;
  const int64_t duration = avformat_find_stream_info(context, nullptr) >= 0 && context->duration > 0
                               ? context->duration
                               : 0;
  avformat_close_input(&context);
  return duration;
}

std::vector<FramePtr> FirstPictures(const char* path) {
  std::vector<FramePtr> pictures;
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path, nullptr, nullptr) < 0) return pictures;
  const InputContainerPtr container(opened);
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (stream < 0) return pictures;
  const CodecContextPtr decoder(avcodec_alloc_context3(codec));
  const PacketPtr packet(av_packet_alloc());
  if (avcodec_parameters_to_context(decoder.get(), opened->streams[stream]->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    return pictures;
  }
  while (pictures.size() < kCheckedPictures && av_read_frame(opened, packet.get()) >= 0) {
    if (packet->stream_index == stream)
      static_cast<void>(avcodec_send_packet(decoder.get(), packet.get()));
    av_packet_unref(packet.get());
    FramePtr picture(av_frame_alloc());
    while (avcodec_receive_frame(decoder.get(), picture.get()) >= 0) {
      pictures.push_back(std::move(picture));
      picture.reset(av_frame_alloc());
    }
  }
  return pictures;
}

// idet's CPU seconds a picture, as the decomber runs it.
double FieldCheckSeconds(const std::vector<FramePtr>& pictures) {
  if (pictures.empty()) return 0;
  ChainFilter field_check(std::string(kFieldCheck), {0, 1});
  int64_t time = 0;
  const double start = CpuSeconds();
  for (const FramePtr& picture : pictures) {
    const FramePtr luma = LumaView(*picture);
    static_cast<void>(field_check.Push(luma ? *luma : *picture, time++));
    while (field_check.Pull(time)) {
    }
  }
  field_check.Finish();
  while (field_check.Pull(time)) {
  }
  return (CpuSeconds() - start) / static_cast<double>(pictures.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tovalin_picture_survey_bench RECORDING\n");
    return 2;
  }
  const int64_t duration = Duration(argv[1]);
  const double start = CpuSeconds();
  const PictureKind kind = SurveyPictureKind(argv[1], duration);
  std::printf("%s\n%.3f\n", DescribePictureKind(kind), CpuSeconds() - start);
  std::printf("%.5f\n", FieldCheckSeconds(FirstPictures(argv[1])));
  return 0;
}
