// The AC-3 to WAV step on any AC-3 file. The first byte of the input picks a small WAV size
// limit now and then, so that the cut at the limit is tried too.

#include <cstdint>
#include <cstdio>

#include "batch/ac3_wav_extractor.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The step reports every frame on standard output.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t limit = data[0] < 32 ? uint32_t{data[0]} * 4096 : kWavDataLimit;
  const FuzzScratch& scratch = Scratch();
  const auto ac3 = scratch.Write("audio.ac3", data + 1, size - 1);
  WavHeader header;
  Ac3WavExtractor(header, scratch / "audio.wav", ac3, limit);
  scratch.Clear();
  return 0;
}
