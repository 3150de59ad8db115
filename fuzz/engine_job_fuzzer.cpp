// The engine's whole job on a mutated recording: the sound copied out as the batch does
// first, then the picture pass of one output format, each into a private folder emptied
// after every input. The first byte picks the format; the rest is the recording.

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "batch/conversion_worker.h"
#include "batch/option_lists.h"
#include "engine/job_runner.h"
#include "engine/recording_check.h"
#include "fuzz_scratch.h"

namespace {

Engine& TheEngine() {
  static ConversionStatus status;
  static const std::unique_ptr<Engine> engine =
      InitEngine(status, nullptr, [](const std::string&, const std::string&) {});
  return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  TheEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const FormatChoice* format = FindFormat(std::string(kFormatList[data[0] % kFormatList.size()]));
  const FuzzScratch& scratch = Scratch();
  const auto source = scratch.Write("source.mts", data + 1, size - 1);
  // What the batch accepts as a source, and nothing else: no playlist leads elsewhere.
  if (RecordingProblem(source).empty()) {
    Engine& engine = TheEngine();
    engine.settings.video_codec_choice = format->video_codec_choice;
    engine.settings.target_choice = format->target_choice;
    engine.settings.audio_codec_choice = format->audio_codec_choice;
    SetupJob(engine, 320, kModeCopyAudio, 240, 25.0f, 512, 128, 1, 0);
    RunJob(engine, source, "", scratch / "audio.ac3");
    SetupJob(engine, 64, kModeEncodeBoth, 48, 25.0f, 500000, 128000, 0, 1);
    RunJob(engine, source, "", scratch / (std::string("video.") + format->extension));
  }
  scratch.Clear();
  return 0;
}
