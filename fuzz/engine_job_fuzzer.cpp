// The engine's whole job on a mutated recording: the sound copied out as the batch does
// first, then the picture pass of one output format, each into a private folder emptied
// after every input. The first byte picks the format; the rest is the recording.

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/job/job_runner.h"
#include "engine/job/pass_requests.h"
#include "engine/input/recording_check.h"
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
  const FormatRow& format = kFormatTable[data[0] % kFormatTable.size()];
  const FuzzScratch& scratch = Scratch();
  const auto source = scratch.Write("source.mts", data + 1, size - 1);
  // What the batch accepts as a source, and nothing else: no playlist leads elsewhere.
  if (RecordingProblem(source).empty()) {
    Engine& engine = TheEngine();
    RunJob(engine, SoundCopyOutRequest(source, scratch / "audio.ac3", true));
    const EncodingChoices choices{.width = 64,
                                  .height = 48,
                                  .fps = 25.0f,
                                  .video_bit_rate = 500000,
                                  .audio_bit_rate = 128000};
    RunJob(engine, PicturePassRequest(format, choices, source,
                                      scratch / (std::string("video.") + format.extension)));
  }
  scratch.Clear();
  return 0;
}
