#include "inspect/card_playlists.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inspect/bdmv_clip_info.h"
#include "inspect/bdmv_playlist.h"
#include "inspect/play_item_check.h"
#include "inspect/transport_stream_head.h"

namespace {

namespace fs = std::filesystem;

// Playlists and clip information files are a few kilobytes; one far larger is not one, and
// is not read into memory whole.
constexpr uintmax_t kLargestNavigationFile = 4 << 20;
constexpr int64_t kPlaylistClock = 45000;

std::optional<std::vector<uint8_t>> ReadNavigationFile(const fs::path& file) {
  std::error_code error;
  const uintmax_t size = fs::file_size(file, error);
  if (error || size > kLargestNavigationFile) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return std::nullopt;
  }
  return bytes;
}

int64_t Microseconds(int64_t ticks) {
  return (ticks * 1000000 + kPlaylistClock / 2) / kPlaylistClock;
}

// The play items of each shot, in order. A shot starts at the first play item, at each one an
// entry mark names, and after each cut (a play item that does not continue the one before
// seamlessly).
std::vector<std::vector<unsigned>> ShotPlayItems(const Playlist& playlist) {
  std::set<unsigned> marked;
  for (const PlaylistMark& mark : playlist.marks) {
    if (mark.type == kEntryMark) marked.insert(mark.play_item);
  }
  std::vector<std::vector<unsigned>> shots;
  for (unsigned index = 0; index < playlist.play_items.size(); ++index) {
    const int condition = playlist.play_items[index].connection_condition;
    const bool continues = condition == kSeamlessSplit || condition == kSeamless;
    if (shots.empty() || marked.contains(index) || !continues) shots.emplace_back();
    shots.back().push_back(index);
  }
  return shots;
}

// A clip's information file as the card's reading found it.
struct ReadClipInfo {
  fs::path file;
  ClipFacts facts;
};

// What the playlist and the clips' information files say of each file of a shot, beside the
// files themselves.
std::vector<NamedStretch> Stretches(const Playlist& playlist, const std::vector<unsigned>& items,
                                    const Recording& recording,
                                    const std::map<std::string, ReadClipInfo>& clip_infos) {
  std::vector<NamedStretch> stretches;
  for (size_t index = 0; index < items.size(); ++index) {
    const PlayItem& item = playlist.play_items[items[index]];
    const RecordingPart& part = recording.parts[index];
    NamedStretch& stretch = stretches.emplace_back();
    stretch.play_item = items[index];
    stretch.clip_name = item.clip_name;
    stretch.file = part.file;
    stretch.in_us = part.in_time.value_or(0);
    stretch.out_us = part.out_time.value_or(0);
    stretch.continues_clock = index > 0 && item.connection_condition == kSeamlessSplit;
    if (const auto info = clip_infos.find(item.clip_name); info != clip_infos.end()) {
      stretch.clip = info->second.facts;
      stretch.clip_info = info->second.file;
    }
  }
  return stretches;
}

// The date of the shot starting at `first_item`: from the extension record of the first entry
// mark naming it, or the playlist's own date when the playlist holds one shot only.
std::string ShotDateText(const Playlist& playlist, unsigned first_item, size_t shot_count) {
  if (!playlist.extension) return {};
  const std::vector<std::optional<ShotDate>>& dates = playlist.extension->mark_dates;
  for (size_t index = 0; index < playlist.marks.size() && index < dates.size(); ++index) {
    const PlaylistMark& mark = playlist.marks[index];
    if (mark.type == kEntryMark && mark.play_item == first_item && dates[index]) {
      return dates[index]->IsoText();
    }
  }
  if (shot_count == 1 && playlist.extension->playlist_date) {
    return playlist.extension->playlist_date->IsoText();
  }
  return {};
}

class CardReader {
 public:
  CardReader(const CardFolder& card, const fs::path& folder, CardScan& scan,
             std::set<fs::path>& claimed, std::vector<DoubtedShot>& doubted)
      : card_(card), folder_(folder), scan_(scan), claimed_(claimed), doubted_(doubted) {}

  void ReadPlaylist(const fs::path& file) {
    const std::optional<std::vector<uint8_t>> bytes = ReadNavigationFile(file);
    const std::optional<Playlist> playlist = bytes ? ParsePlaylist(*bytes) : std::nullopt;
    if (!playlist) {
      Note(file,
           "damaged or not a playlist; the files it would name are listed by their time "
           "stamps");
      return;
    }
    const std::vector<std::vector<unsigned>> shots = ShotPlayItems(*playlist);
    for (const std::vector<unsigned>& items : shots) {
      std::string problem;
      std::optional<Recording> recording = ShotRecording(*playlist, items, problem);
      if (!recording) {
        Note(file, "the shot at play item " + std::to_string(items.front()) + " " + problem +
                       "; its other files are listed by their time stamps");
        continue;
      }
      const ShotVerdict verdict =
          CheckShot(Stretches(*playlist, items, *recording, clip_infos_), folder_);
      const std::string date = ShotDateText(*playlist, items.front(), shots.size());
      if (!verdict.disagreement.empty()) {
        Note(file, verdict.disagreement + "; the shot's files are listed by their time stamps");
        doubted_.push_back({recording->parts.front().file, date});
        continue;
      }
      for (const std::string& doubt : verdict.clip_info_doubts) Note(file, doubt);
      recording->recorded_at = date;
      Keep(file, std::move(*recording));
    }
  }

 private:
  std::optional<Recording> ShotRecording(const Playlist& playlist,
                                         const std::vector<unsigned>& items, std::string& problem) {
    Recording recording;
    recording.from_playlist = true;
    int64_t ticks = 0;
    std::set<fs::path> files;
    for (unsigned index : items) {
      const PlayItem& item = playlist.play_items[index];
      const std::optional<fs::path> stream = ReadableClip(item.clip_name, problem);
      if (!stream) return std::nullopt;
      recording.parts.push_back({*stream, Microseconds(item.in_time), Microseconds(item.out_time)});
      ticks += item.out_time - item.in_time;
      if (files.insert(*stream).second) {
        std::error_code error;
        recording.size_bytes += fs::file_size(*stream, error);
      }
    }
    recording.duration_us = Microseconds(ticks);
    return recording;
  }

  // The clip's stream file, when it is there, looks like a transport stream, and has clip
  // information with an entry-point map: a camera that stopped while writing leaves the last
  // clip without one.
  std::optional<fs::path> ReadableClip(const std::string& name, std::string& problem) {
    const auto stream = card_.streams.find(UpperCase(name));
    if (stream == card_.streams.end() && !card_.streams_unreadable.empty()) {
      problem = "names clip " + name + ", but the STREAM folder cannot be read (" +
                card_.streams_unreadable + ")";
      return std::nullopt;
    }
    if (stream == card_.streams.end()) {
      problem = "names clip " + name + ", whose stream file is missing";
      return std::nullopt;
    }
    if (!FileLooksLikeTransportStream(stream->second)) {
      problem = "names " + ShownPath(stream->second, folder_) + ", which is not a transport stream";
      return std::nullopt;
    }
    const auto info = card_.clip_infos.find(UpperCase(name));
    if (info == card_.clip_infos.end()) {
      problem = "names clip " + name + ", whose clip information file is missing";
      return std::nullopt;
    }
    const std::optional<std::vector<uint8_t>> bytes = ReadNavigationFile(info->second);
    if (!bytes || !ClipInfoHasEntryPoints(*bytes)) {
      problem = "names clip " + name + ", whose clip information " +
                ShownPath(info->second, folder_) + " is damaged (no entry-point map)";
      return std::nullopt;
    }
    clip_infos_[name] = {info->second, ReadClipFacts(*bytes)};
    return stream->second;
  }

  // A camera may list a shot in more than one playlist (one for the shot, one for the card):
  // the same shot is kept once, and a playlist that cuts the same files up differently gives
  // way to the one read first.
  void Keep(const fs::path& playlist, Recording recording) {
    for (const Recording& kept : scan_.recordings) {
      if (SameParts(kept, recording)) return;
    }
    for (const RecordingPart& part : recording.parts) {
      if (claimed_.contains(part.file)) {
        Note(playlist, "groups " + ShownPath(part.file, folder_) +
                           " differently from an earlier playlist or shot; the earlier one is "
                           "kept, and this shot's other files are listed by their time stamps");
        return;
      }
    }
    for (const RecordingPart& part : recording.parts) claimed_.insert(part.file);
    scan_.recordings.push_back(std::move(recording));
  }

  static bool SameParts(const Recording& a, const Recording& b) {
    if (a.parts.size() != b.parts.size()) return false;
    for (size_t index = 0; index < a.parts.size(); ++index) {
      const RecordingPart& x = a.parts[index];
      const RecordingPart& y = b.parts[index];
      if (x.file != y.file || x.in_time != y.in_time || x.out_time != y.out_time) return false;
    }
    return true;
  }

  void Note(const fs::path& file, const std::string& text) {
    scan_.notes.push_back(ShownPath(file, folder_) + ": " + text);
  }

  const CardFolder& card_;
  const fs::path& folder_;
  CardScan& scan_;
  std::set<fs::path>& claimed_;
  std::vector<DoubtedShot>& doubted_;
  // By clip name as the playlists give it, read once whichever playlist names it first.
  std::map<std::string, ReadClipInfo> clip_infos_;
};

// The index is not needed to list the shots, but a damaged one is worth telling: the card was
// not written to the end, or was changed by something other than the camera.
void CheckIndex(const CardFolder& card, const fs::path& folder, CardScan& scan) {
  if (!card.index) {
    scan.notes.push_back(ShownPath(card.bdmv, folder) +
                         ": no index file; the playlists are read without it");
    return;
  }
  std::ifstream in(*card.index, std::ios::binary);
  char type[4] = {};
  if (!in.read(type, sizeof type) || std::string(type, 4) != "INDX") {
    scan.notes.push_back(ShownPath(*card.index, folder) +
                         ": damaged index file; the playlists are read without it");
  }
}

}  // namespace

void ReadCardPlaylists(const CardFolder& card, const fs::path& folder, CardScan& scan,
                       std::set<fs::path>& claimed, std::vector<DoubtedShot>& doubted) {
  CheckIndex(card, folder, scan);
  CardReader reader(card, folder, scan, claimed, doubted);
  for (const auto& [name, file] : card.playlists) reader.ReadPlaylist(file);
  if (card.playlists.empty() && !card.streams.empty()) {
    scan.notes.push_back(ShownPath(card.bdmv, folder) +
                         ": no playlists; its files are listed by their time stamps");
  }
}

void DateDoubtedShots(const std::vector<DoubtedShot>& doubted, std::vector<Recording>& recordings) {
  for (const DoubtedShot& shot : doubted) {
    for (Recording& recording : recordings) {
      if (recording.from_playlist || !recording.recorded_at.empty()) continue;
      const auto holds = [&](const RecordingPart& part) { return part.file == shot.first_file; };
      if (std::any_of(recording.parts.begin(), recording.parts.end(), holds)) {
        recording.recorded_at = shot.recorded_at;
        break;
      }
    }
  }
}
