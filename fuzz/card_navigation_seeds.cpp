// Writes the seeds of card_navigation_fuzzer: the playlists and clip information files of two
// small cards (one playlist for the card, one per shot) made by the tests' card writer.
//
//   card_navigation_seeds RECORDING.m2ts FOLDER

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/card_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: card_navigation_seeds RECORDING.m2ts FOLDER\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path seeds = argv[2];
  const fs::path cards = seeds / "cards";
  const std::vector<CardShot> shots = {{argv[1], {}, -1, "2021-01-17T17:33:17+05:30"},
                                       {argv[1], {}, -1, ""}};
  int written = 0;
  for (const CardPlaylists playlists : {CardPlaylists::kOneForCard, CardPlaylists::kOnePerShot}) {
    const fs::path root = cards / std::to_string(written);
    const CardResult result = WriteCard(root, shots, {CardNames::kAvchd, playlists});
    if (!result.ok) {
      std::fprintf(stderr, "card_navigation_seeds: %s\n", result.error.c_str());
      return 1;
    }
    for (const fs::path& playlist : result.card.playlists) {
      fs::copy_file(playlist, seeds / ("playlist" + std::to_string(written++)),
                    fs::copy_options::overwrite_existing);
    }
    fs::copy_file(result.card.shots[0][0].clip_info, seeds / ("clip" + std::to_string(written)),
                  fs::copy_options::overwrite_existing);
  }
  fs::remove_all(cards);
  return 0;
}
