// Writes a small camcorder card from one recording, then damages its playlist as a careless
// edit or a flipped bit would, while the playlist stays whole enough to be read, so that the
// converter can be run on many such cards (scripts/mutate).
//
//   card_mutate KIND SEED SOURCE FOLDER
//   card_mutate --kinds
//
// KIND "clean" writes the card undamaged, as the run it is compared with.
// SOURCE is cut into three files at 1 s and 2 s (H.264 without B-frames, 192-byte packets, a
// key frame at each cut). The same kind, seed and source give the same card.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/card_writer.h"

namespace {

using Items = std::vector<PlayItemFields>;

// Two play items name each other's clips: pictures out of order, or a file's stretch on another.
void SwapNames(Items& items, std::mt19937& random) {
  const size_t first = random() % (items.size() - 1);
  std::swap(items[first].clip_name, items[first + 1].clip_name);
}

// A later play item names the clip of the one before it a second time.
void NameTwice(Items& items, std::mt19937& random) {
  const size_t later = 1 + random() % (items.size() - 1);
  items[later].clip_name = items[later - 1].clip_name;
}

// A play item's stretch ends where it starts.
void Empty(Items& items, std::mt19937& random) {
  PlayItemFields& item = items[random() % items.size()];
  item.out_time = item.in_time;
}

bool DamageItems(const std::filesystem::path& playlist, void (*damage)(Items&, std::mt19937&),
                 std::mt19937& random) {
  Items items = ReadPlayItemFields(playlist);
  if (items.size() < 2) return false;
  damage(items, random);
  return WritePlayItemFields(playlist, items);
}

// One bit of the playlist flipped anywhere: a card's damage, not an edit.
bool FlipBit(const std::filesystem::path& playlist, std::mt19937& random) {
  std::fstream file(playlist, std::ios::binary | std::ios::in | std::ios::out);
  std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
  if (bytes.empty()) return false;
  const size_t at = random() % bytes.size();
  bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
  file.seekp(0);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

constexpr std::string_view kKinds[] = {"swapped-names", "flipped-bit", "clip-twice", "empty-item"};

bool Damage(std::string_view kind, const std::filesystem::path& playlist, std::mt19937& random) {
  if (kind == "swapped-names") return DamageItems(playlist, SwapNames, random);
  if (kind == "clip-twice") return DamageItems(playlist, NameTwice, random);
  if (kind == "empty-item") return DamageItems(playlist, Empty, random);
  return FlipBit(playlist, random);
}

int Usage() {
  std::fprintf(stderr, "usage: card_mutate KIND SEED SOURCE FOLDER\n       card_mutate --kinds\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--kinds") {
    for (std::string_view kind : kKinds) std::printf("%.*s\n", int(kind.size()), kind.data());
    return 0;
  }
  const bool clean = argc == 5 && std::string_view(argv[1]) == "clean";
  if (argc != 5 ||
      (!clean && std::find(std::begin(kKinds), std::end(kKinds), argv[1]) == std::end(kKinds))) {
    return Usage();
  }
  const CardResult written = WriteCard(argv[4], {{argv[3], {1.0, 2.0}, -1, ""}});
  if (!written.ok || written.card.playlists.empty()) {
    std::fprintf(stderr, "card_mutate: %s\n", written.error.c_str());
    return 1;
  }
  if (clean) return 0;
  std::mt19937 random(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  return Damage(argv[1], written.card.playlists.front(), random) ? 0 : 1;
}
