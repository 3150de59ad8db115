// Times FindRecordings on a card of 200 recordings, and on the same stream files read as loose
// copies (no playlist), the case where every file is opened.
//
//   tovalin_card_scan_bench SOURCE.m2ts WORK_FOLDER
//
// SOURCE is one short recording with key frames at 0.48 s (H.264 without B-frames); every
// other shot is split there into two files, as a camera splits a long one. Prints the best of
// five runs of each, in seconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "inspect/card_scan.h"
#include "support/card_writer.h"

namespace {

constexpr int kShots = 200;
constexpr int kRuns = 5;

struct Timing {
  double best_seconds = 1e9;
  size_t recordings = 0;
  size_t notes = 0;
};

Timing TimeScan(const std::filesystem::path& folder) {
  Timing timing;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const CardScan scan = FindRecordings(folder);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    timing.best_seconds = std::min(timing.best_seconds, took.count());
    timing.recordings = scan.recordings.size();
    timing.notes = scan.notes.size();
  }
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tovalin_card_scan_bench SOURCE.m2ts WORK_FOLDER\n");
    return 2;
  }
  std::vector<CardShot> shots;
  for (int shot = 0; shot < kShots; ++shot) {
    shots.push_back({argv[1], shot % 2 == 0 ? std::vector<double>{0.48} : std::vector<double>{}, -1,
                     "2021-01-17T17:33:17+05:30"});
  }
  const std::filesystem::path root = argv[2];
  const CardResult written = WriteCard(root, shots);
  if (!written.ok) {
    std::fprintf(stderr, "tovalin_card_scan_bench: %s\n", written.error.c_str());
    return 1;
  }
  const Timing card = TimeScan(root);
  const Timing loose = TimeScan(written.card.bdmv / "STREAM");
  std::printf("card:  %zu recordings, %zu notes, %.3f s\n", card.recordings, card.notes,
              card.best_seconds);
  std::printf("loose: %zu recordings, %zu notes, %.3f s\n", loose.recordings, loose.notes,
              loose.best_seconds);
  return card.recordings == kShots && loose.recordings == kShots ? 0 : 1;
}
