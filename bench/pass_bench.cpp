// Runs one pass of a conversion through the engine, for timing against the stock tool.
// Usage: tovalin_pass_bench avi|flv|mp4|h264|mpg2|wmv|mpg1 video|mux INPUT [SECOND_INPUT] OUTPUT

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/job_runner.h"

namespace {

struct Format {
  const char* name;
  int video_choice;
  int target;
  int audio_choice;
  bool fast_start = false;
};

constexpr Format kFormats[] = {{"avi", 12, 0, 2},       {"flv", 15, 0, 2},  {"mp4", 1, 0, 1},
                               {"h264", 5, 0, 1, true}, {"mpg2", 14, 7, 6}, {"wmv", 4, 0, 4},
                               {"mpg1", 13, 0, 3}};

// The window's defaults: 1280x720 at 25 fps, 4000 kbit/s video, 128 kbit/s sound, 16/9.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kFps = 25.0f;
constexpr int kVideoBitRate = 4000000;
constexpr int kAudioBitRate = 128000;

const Format* FindFormat(const char* name) {
  for (const Format& format : kFormats) {
    if (std::strcmp(format.name, name) == 0) return &format;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const bool mux = argc == 6 && std::strcmp(argv[2], "mux") == 0;
  const bool video = argc == 5 && std::strcmp(argv[2], "video") == 0;
  const Format* format = argc > 1 ? FindFormat(argv[1]) : nullptr;
  if (!format || !(mux || video)) {
    std::fprintf(stderr, "usage: %s FORMAT video INPUT OUTPUT | FORMAT mux VIDEO AUDIO OUTPUT\n",
                 argv[0]);
    return 2;
  }
  ConversionStatus status;
  auto engine = InitEngine(status, nullptr, [](const std::string& text, const std::string&) {
    std::fprintf(stderr, "%s\n", text.c_str());
  });
  JobSettings& settings = engine->settings;
  settings.video_codec_choice = format->video_choice;
  settings.target_choice = format->target;
  settings.audio_codec_choice = format->audio_choice;
  settings.aspect_choice = 2;
  settings.thread_count = 1;  // beside the stock tool with one codec thread
  const bool mpeg2 = format->target != 0;
  if (video) {
    SetupJob(*engine, kWidth, kModeEncodeBoth, kHeight, kFps, kVideoBitRate, kAudioBitRate, 0, 1);
    return RunJob(*engine, argv[3], "", argv[4]);
  }
  SetupJob(*engine, kWidth, mpeg2 ? kModeCopyBoth : kModeCopyVideo, kHeight, kFps, kVideoBitRate,
           kAudioBitRate, 0, 0);
  settings.fast_start = format->fast_start;
  return RunJob(*engine, argv[3], argv[4], argv[5]);
}
