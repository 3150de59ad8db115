// Surveys a recording's pictures as a conversion does before it deinterlaces, for timing the
// survey against the conversion: the recording's duration is found first, as the conversion
// has it from opening its input, and only the survey is timed. Prints what the pictures were
// found to be and the survey's CPU seconds (user and system).
// Usage: tovalin_picture_survey_bench RECORDING

#include <sys/resource.h>

#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/picture_kind_survey.h"

namespace {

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
  return 0;
}
