// Runs one pass of a conversion through the engine, for timing against the stock tool.
// Usage: tovalin_pass_bench avi|flv|mp4|h264|mpg2|wmv|mpg1 video|mux INPUT [SECOND_INPUT] OUTPUT

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/job/job_runner.h"
#include "engine/job/pass_requests.h"

namespace {

// The benchmarks' names of the formats, by the window's.
constexpr std::pair<const char*, const char*> kFormatNames[] = {
    {"avi", "Avi"},   {"flv", "FLV"}, {"mp4", "MP4"},  {"h264", "MP4 H.264"},
    {"mpg2", "MPG2"}, {"wmv", "WMV"}, {"mpg1", "MPG1"}};

// The window's defaults: 1280x720 at 25 fps, 4000 kbit/s video, 128 kbit/s sound, 16/9.
constexpr EncodingChoices kWindowDefaults{.width = 1280,
                                          .height = 720,
                                          .fps = 25.0f,
                                          .video_bit_rate = 4000000,
                                          .audio_bit_rate = 128000,
                                          .aspect_choice = 2};

const FormatRow* FormatNamed(const char* name) {
  for (const auto& [bench_name, list_text] : kFormatNames) {
    if (std::strcmp(bench_name, name) == 0) return FindFormat(list_text);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const bool mux = argc == 6 && std::strcmp(argv[2], "mux") == 0;
  const bool video = argc == 5 && std::strcmp(argv[2], "video") == 0;
  const FormatRow* format = argc > 1 ? FormatNamed(argv[1]) : nullptr;
  if (!format || !(mux || video)) {
    std::fprintf(stderr, "usage: %s FORMAT video INPUT OUTPUT | FORMAT mux VIDEO AUDIO OUTPUT\n",
                 argv[0]);
    return 2;
  }
  ConversionStatus status;
  auto engine = InitEngine(status, nullptr, [](const std::string& text, const std::string&) {
    std::fprintf(stderr, "%s\n", text.c_str());
  });
  engine->settings.thread_count = 1;  // beside the stock tool with one codec thread
  JobOutcome outcome;
  if (video) {
    outcome = RunJob(*engine, PicturePassRequest(*format, kWindowDefaults, argv[3], argv[4]));
  } else {
    FinalInputs inputs;
    inputs.picture_file = argv[3];
    inputs.sound_file = argv[4];
    inputs.output = argv[5];
    inputs.copy_sound = format->dvd;
    outcome = RunJob(*engine, FinalJoinRequest(*format, kWindowDefaults, inputs));
  }
  if (!outcome.made_file()) std::fprintf(stderr, "%s\n", DescribeFailure(outcome).c_str());
  return outcome.made_file() ? 0 : 1;
}
