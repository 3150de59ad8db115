// Times one AC-3 to WAV extraction of the file given, the way the conversion worker runs it.
// Usage: tovalin_ac3_wav_bench INPUT.ac3 OUTPUT.wav   (the extractor's lines go to stdout,
// the figures to stderr)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "batch/ac3_wav_extractor.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT.ac3 OUTPUT.wav\n", argv[0]);
    return 2;
  }
  const std::filesystem::path ac3 = argv[1];
  const std::filesystem::path wav = argv[2];

  WavHeader header;
  const double cpu_before = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const bool usable = Ac3WavExtractor(header, wav, ac3);
  std::fflush(stdout);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double cpu = CpuSeconds() - cpu_before;

  std::error_code error;
  const auto wav_bytes = std::filesystem::file_size(wav, error);
  const double sound_seconds = error ? 0.0 : (wav_bytes - 44) / (48000.0 * 4);
  std::fprintf(stderr, "%s: %.0f s of sound in %.2f s wall, %.2f s CPU (%.0fx real time)%s\n",
               ac3.filename().c_str(), sound_seconds, wall.count(), cpu,
               sound_seconds / wall.count(), usable ? "" : ", WAV NOT USABLE");
  return usable ? 0 : 1;
}
