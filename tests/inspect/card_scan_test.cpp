#include "inspect/card_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/card_writer.h"
#include "support/media_probe.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFirstDate[] = "2021-01-17T17:33:17+05:30";
constexpr char kSecondDate[] = "2019-07-04T09:05:00-04:00";

// Two shots: three seconds split at 1 s and 2 s, the third file repeating the picture before
// it; then two seconds in one file with LPCM sound.
std::vector<CardShot> TwoShots() {
  return {{ClipPath("card_shot.mts"), {1.0, 2.0}, 1, kFirstDate},
          {ClipPath("card_shot_lpcm.m2ts"), {}, -1, kSecondDate}};
}

WrittenCard MakeCard(const fs::path& root, CardLayout layout = {}) {
  const CardResult written = WriteCard(root, TwoShots(), layout);
  EXPECT_TRUE(written.ok) << written.error;
  return written.card;
}

int64_t Microseconds(uint32_t ticks_45khz) {
  return (int64_t{ticks_45khz} * 1000000 + 22500) / 45000;
}

uint64_t SizeOf(const std::vector<CardClip>& clips) {
  uint64_t size = 0;
  for (const CardClip& clip : clips) size += fs::file_size(clip.stream);
  return size;
}

std::string AllNotes(const CardScan& scan) {
  std::string all;
  for (const std::string& note : scan.notes) all += note + "\n";
  return all;
}

// The first picture's time in a file, as ffprobe reads it, in microseconds.
int64_t FirstPictureUs(const fs::path& file) {
  const std::string pts =
      RunCommand("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 " +
                 ShellQuote(file.string()) + " | head -1");
  return static_cast<int64_t>(std::stod(pts) * 1e6 + 0.5);
}

void ExpectShotsOf(const CardScan& scan, const WrittenCard& card) {
  ASSERT_EQ(scan.recordings.size(), 2u) << AllNotes(scan);
  for (size_t shot = 0; shot < 2; ++shot) {
    const Recording& recording = scan.recordings[shot];
    const std::vector<CardClip>& clips = card.shots[shot];
    EXPECT_TRUE(recording.from_playlist);
    ASSERT_EQ(recording.parts.size(), clips.size());
    for (size_t index = 0; index < clips.size(); ++index) {
      EXPECT_EQ(recording.parts[index].file, clips[index].stream);
      EXPECT_EQ(recording.parts[index].in_time, Microseconds(clips[index].in_time));
      EXPECT_EQ(recording.parts[index].out_time, Microseconds(clips[index].out_time));
    }
    EXPECT_EQ(recording.size_bytes, SizeOf(clips));
  }
  EXPECT_EQ(scan.recordings[0].duration_us, 3000000);
  EXPECT_EQ(scan.recordings[1].duration_us, 2000000);
  EXPECT_EQ(scan.recordings[0].recorded_at, kFirstDate);
  EXPECT_EQ(scan.recordings[1].recorded_at, kSecondDate);
}

TEST(CardScanTest, ACardListsEachShotWithItsFilesTimesLengthAndDate) {
  ScratchDir card_folder;
  const WrittenCard card = MakeCard(card_folder.path());
  const CardScan scan = FindRecordings(card_folder.path());
  ExpectShotsOf(scan, card);
  EXPECT_TRUE(scan.notes.empty()) << AllNotes(scan);

  // The third file starts with the picture the second ended on; its in time skips it, so the
  // second's out time and the third's in time meet.
  const std::vector<RecordingPart>& parts = scan.recordings[0].parts;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].out_time, parts[2].in_time);
  EXPECT_EQ(FirstPictureUs(parts[2].file) + 40000, *parts[2].in_time);
  EXPECT_EQ(FirstPictureUs(parts[1].file), *parts[1].in_time);

  // The files the writer made are what a camera's are: whole, with their streams.
  EXPECT_EQ(DecodeErrors(parts[2].file), "");
  const ProbedFile lpcm = Probe(scan.recordings[1].parts[0].file);
  ASSERT_NE(lpcm.First("audio"), nullptr);
  EXPECT_EQ(lpcm.First("audio")->codec_name, "pcm_bluray");
}

struct LayoutCase {
  const char* name;
  CardLayout layout;
  const char* chosen;  // the folder picked, inside the card's root
};

class CardLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CardLayoutTest, GivesTheSameShots) {
  ScratchDir card_folder;
  const WrittenCard card = MakeCard(card_folder.path(), GetParam().layout);
  const CardScan scan = FindRecordings(card_folder / GetParam().chosen);
  ExpectShotsOf(scan, card);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CardLayoutTest,
    ::testing::Values(
        LayoutCase{"PlaylistPerShot", {CardNames::kAvchd, CardPlaylists::kOnePerShot}, "."},
        LayoutCase{"PrivateFolder", {CardNames::kAvchd, CardPlaylists::kOneForCard}, "PRIVATE"},
        LayoutCase{
            "BdmvFolder", {CardNames::kAvchd, CardPlaylists::kOneForCard}, "PRIVATE/AVCHD/BDMV"},
        LayoutCase{"LongNames", {CardNames::kBluRay, CardPlaylists::kOneForCard}, "."},
        LayoutCase{"LongNamesPerShot", {CardNames::kBluRay, CardPlaylists::kOnePerShot}, "BDMV"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(CardScanTest, CopiedFilesAreJoinedWhereTheirTimeStampsRunOn) {
  ScratchDir card_folder;
  const WrittenCard card = MakeCard(card_folder.path());
  ScratchDir copies;
  std::vector<fs::path> copied;
  for (const std::vector<CardClip>& shot : card.shots) {
    for (const CardClip& clip : shot) {
      // Copies taken off a card by hand: any case of extension.
      const std::string name = clip.name + (clip.name == "00001" ? ".mts" : ".MTS");
      copied.push_back(copies / name);
      fs::copy_file(clip.stream, copied.back());
    }
  }
  fs::copy_file(ClipPath("not_media.mts"), copies / "00009.MTS");

  const CardScan scan = FindRecordings(copies.path());
  ASSERT_EQ(scan.recordings.size(), 2u) << AllNotes(scan);
  const Recording& joined = scan.recordings[0];
  EXPECT_FALSE(joined.from_playlist);
  ASSERT_EQ(joined.parts.size(), 3u);
  for (size_t index = 0; index < 3; ++index) EXPECT_EQ(joined.parts[index].file, copied[index]);
  EXPECT_FALSE(joined.parts[0].in_time);
  EXPECT_FALSE(joined.parts[1].in_time);
  // The repeated picture is found from the time stamps alone, where the card's playlist had it.
  ASSERT_TRUE(joined.parts[2].in_time);
  EXPECT_NEAR(*joined.parts[2].in_time, Microseconds(card.shots[0][2].in_time), 2);
  EXPECT_NEAR(joined.duration_us, 3000000, 2);
  EXPECT_EQ(joined.size_bytes, SizeOf(card.shots[0]));
  EXPECT_EQ(joined.recorded_at, "");

  ASSERT_EQ(scan.recordings[1].parts.size(), 1u);
  EXPECT_EQ(scan.recordings[1].parts[0].file, copied[3]);
  EXPECT_NEAR(scan.recordings[1].duration_us, 2000000, 2);
  ASSERT_EQ(scan.notes.size(), 1u) << AllNotes(scan);
  EXPECT_NE(scan.notes[0].find("00009.MTS: not a transport stream"), std::string::npos);
}

struct DamageCase {
  const char* name;
  std::function<void(const WrittenCard&)> damage;
  size_t from_playlist;     // recordings still read from the playlist
  size_t from_time_stamps;  // recordings listed from the files instead
  const char* note;         // what the note says
};

void Truncate(const fs::path& file, uintmax_t size) {
  fs::resize_file(file, size);
}

void Overwrite(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class DamagedCardTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedCardTest, ListsWhatCanBeReadWithANote) {
  ScratchDir card_folder;
  const WrittenCard card = MakeCard(card_folder.path());
  GetParam().damage(card);
  const CardScan scan = FindRecordings(card_folder.path());

  const size_t from_playlist =
      static_cast<size_t>(std::count_if(scan.recordings.begin(), scan.recordings.end(),
                                        [](const Recording& r) { return r.from_playlist; }));
  EXPECT_EQ(from_playlist, GetParam().from_playlist) << AllNotes(scan);
  EXPECT_EQ(scan.recordings.size() - from_playlist, GetParam().from_time_stamps) << AllNotes(scan);
  EXPECT_NE(AllNotes(scan).find(GetParam().note), std::string::npos) << AllNotes(scan);
  // Every file still there is listed once, whichever way.
  size_t parts = 0;
  for (const Recording& recording : scan.recordings) parts += recording.parts.size();
  size_t streams = 0;
  for (const auto& shot : card.shots) {
    for (const CardClip& clip : shot) streams += fs::exists(clip.stream);
  }
  EXPECT_EQ(parts, streams);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedCardTest,
    ::testing::Values(
        // The files of both shots are joined by their time stamps instead.
        DamageCase{"MissingPlaylist",
                   [](const WrittenCard& card) { fs::remove(card.playlists[0]); }, 0, 2,
                   "no playlists"},
        DamageCase{"TruncatedPlaylist",
                   [](const WrittenCard& card) { Truncate(card.playlists[0], 150); }, 0, 2,
                   "00000.MPL: damaged or not a playlist"},
        DamageCase{
            "PlaylistOfGarbage",
            [](const WrittenCard& card) { Overwrite(card.playlists[0], std::string(900, '\xa5')); },
            0, 2, "damaged or not a playlist"},
        // The first shot's three files still run on from one another.
        DamageCase{"ClipInfoWithoutEntryPoints",
                   [](const WrittenCard& card) {
                     ASSERT_TRUE(WriteClipInfoWithoutEntryPoints(card.shots[0][1].clip_info));
                   },
                   1, 1, "00001.CPI is damaged (no entry-point map)"},
        DamageCase{"ClipInfoTruncated",
                   [](const WrittenCard& card) { Truncate(card.shots[0][1].clip_info, 70); }, 1, 1,
                   "no entry-point map"},
        DamageCase{"MissingClipInfo",
                   [](const WrittenCard& card) { fs::remove(card.shots[1][0].clip_info); }, 1, 1,
                   "clip information file is missing"},
        // Without the middle file, the first and last cannot be joined.
        DamageCase{"PlaylistNamesAMissingClip",
                   [](const WrittenCard& card) { fs::remove(card.shots[0][1].stream); }, 1, 2,
                   "names clip 00001, whose stream file is missing"},
        // The files agree with the playlist, which is still followed; a player following the
        // clip information would not find the shots' times.
        DamageCase{"ClipInfoOfAnotherShot",
                   [](const WrittenCard& card) {
                     fs::copy_file(card.shots[1][0].clip_info, card.shots[0][0].clip_info,
                                   fs::copy_options::overwrite_existing);
                   },
                   2, 0,
                   "play item 0's clip information PRIVATE/AVCHD/BDMV/CLIPINF/00000.CPI gives "
                   "2.400 s to 4.400 s, the file runs 2.405 s to 3.405 s; the files are followed"},
        DamageCase{"ClipInfoListsOtherStreams",
                   [](const WrittenCard& card) {
                     // The same times, the camera's LPCM sound where the file holds AC-3.
                     ScratchDir other;
                     const CardResult written = WriteCard(
                         other.path(), {{ClipPath("card_shot_lpcm.m2ts"), {1.0}, -1, ""}});
                     ASSERT_TRUE(written.ok) << written.error;
                     fs::copy_file(written.card.shots[0][0].clip_info, card.shots[0][0].clip_info,
                                   fs::copy_options::overwrite_existing);
                   },
                   2, 0,
                   "play item 0's clip information PRIVATE/AVCHD/BDMV/CLIPINF/00000.CPI lists "
                   "stream 0x1100 as pcm_bluray, the file holds ac3"},
        DamageCase{"GarbageIndex",
                   [](const WrittenCard& card) {
                     Overwrite(card.bdmv / "INDEX.BDM", "\x01\x02 not an index");
                   },
                   2, 0, "INDEX.BDM: damaged index file"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// ---- Playlists that do not agree with the files they name ----

void EditPlayItems(const WrittenCard& card,
                   const std::function<void(std::vector<PlayItemFields>&)>& edit) {
  std::vector<PlayItemFields> items = ReadPlayItemFields(card.playlists[0]);
  ASSERT_EQ(items.size(), 4u);
  edit(items);
  ASSERT_TRUE(WritePlayItemFields(card.playlists[0], items));
}

// A stream file of the card replaced by one of another recording on the same camera, with the
// same streams, taken `seconds` later on its running clock.
void ReplaceWithLaterShot(const fs::path& file, double seconds) {
  ScratchDir other;
  const CardResult written =
      WriteCard(other.path(), {{ClipPath("card_shot.mts"), {1.0, 2.0}, 1, "", seconds}});
  ASSERT_TRUE(written.ok) << written.error;
  fs::copy_file(written.card.shots[0][1].stream, file, fs::copy_options::overwrite_existing);
}

struct PlaylistDamage {
  const char* name;
  std::function<void(const WrittenCard&)> damage;
  size_t from_time_stamps;  // recordings the first shot's files become, joined where they can be
  const char* note;
  int64_t card_us = 5000000;  // the pictures on the card, give or take the one a split repeats
};

void PrintTo(const PlaylistDamage& damage, std::ostream* out) {
  *out << damage.name;
}

class DamagedPlaylistTest : public ::testing::TestWithParam<PlaylistDamage> {};

// The damage is in the first shot's play items or files; the second shot stays as the playlist
// has it. However the playlist is wrong, every picture of the card is listed once (five seconds
// of them unless the damage added some), and a note says what did not agree.
TEST_P(DamagedPlaylistTest, KeepsEveryPictureWithANote) {
  ScratchDir card_folder;
  const WrittenCard card = MakeCard(card_folder.path());
  GetParam().damage(card);
  const CardScan scan = FindRecordings(card_folder.path());

  ASSERT_EQ(scan.recordings.size(), 1 + GetParam().from_time_stamps) << AllNotes(scan);
  const Recording& second_shot = scan.recordings[0];
  EXPECT_TRUE(second_shot.from_playlist);
  ASSERT_EQ(second_shot.parts.size(), 1u);
  EXPECT_EQ(second_shot.parts[0].file, card.shots[1][0].stream);
  EXPECT_EQ(second_shot.recorded_at, kSecondDate);

  std::vector<fs::path> listed;
  int64_t duration = 0;
  for (const Recording& recording : scan.recordings) {
    for (const RecordingPart& part : recording.parts) listed.push_back(part.file);
    duration += recording.duration_us;
  }
  std::sort(listed.begin(), listed.end());
  std::vector<fs::path> files;
  for (const auto& shot : card.shots) {
    for (const CardClip& clip : shot) files.push_back(clip.stream);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(listed, files);
  EXPECT_NEAR(duration, GetParam().card_us, 40002) << AllNotes(scan);
  // The shot's date stays with its first file, wherever that is listed.
  for (const Recording& recording : scan.recordings) {
    if (&recording == &second_shot) continue;
    const bool first_file = recording.parts.front().file == card.shots[0][0].stream;
    EXPECT_EQ(recording.recorded_at, first_file ? kFirstDate : "") << recording.parts[0].file;
  }
  EXPECT_NE(AllNotes(scan).find(GetParam().note), std::string::npos) << AllNotes(scan);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedPlaylistTest,
    ::testing::Values(
        // Two bytes changed: each play item keeps its times but names the other's file.
        PlaylistDamage{"SwappedClipNames",
                       [](const WrittenCard& card) {
                         EditPlayItems(card, [](std::vector<PlayItemFields>& items) {
                           std::swap(items[0].clip_name, items[1].clip_name);
                         });
                       },
                       1,
                       "00000.MPL: play item 0's times (2.405 s to 3.405 s) are not those of "
                       "PRIVATE/AVCHD/BDMV/STREAM/00001.MTS (3.405 s to 4.405 s)"},
        // "00001" to "00003": a file of the other shot, with other sound.
        PlaylistDamage{"FlippedBitNamesAnotherShot",
                       [](const WrittenCard& card) {
                         EditPlayItems(card, [](std::vector<PlayItemFields>& items) {
                           items[1].clip_name[4] ^= 0x02;
                         });
                       },
                       1, "play item 1 names PRIVATE/AVCHD/BDMV/STREAM/00003.MTS, whose streams"},
        // "00001" to "00000".
        PlaylistDamage{"ClipNamedTwice",
                       [](const WrittenCard& card) {
                         EditPlayItems(card, [](std::vector<PlayItemFields>& items) {
                           items[1].clip_name[4] ^= 0x01;
                         });
                       },
                       1, "play item 1 names clip 00000 a second time"},
        PlaylistDamage{"EmptyPlayItem",
                       [](const WrittenCard& card) {
                         EditPlayItems(card, [](std::vector<PlayItemFields>& items) {
                           items[1].out_time = items[1].in_time;
                         });
                       },
                       1, "play item 1 is empty"},
        PlaylistDamage{"InTimePastTheFile",
                       [](const WrittenCard& card) {
                         EditPlayItems(card, [](std::vector<PlayItemFields>& items) {
                           items[1].in_time += 10 * 45000;
                           items[1].out_time += 10 * 45000;
                         });
                       },
                       1, "play item 1 starts past the end of"},
        PlaylistDamage{"OutTimePastTheFile",
                       [](const WrittenCard& card) {
                         EditPlayItems(card, [](std::vector<PlayItemFields>& items) {
                           items[2].out_time += 45000;
                         });
                       },
                       1, "play item 2's times"},
        PlaylistDamage{"NamesInReverseOrder",
                       [](const WrittenCard& card) {
                         EditPlayItems(card, [](std::vector<PlayItemFields>& items) {
                           std::swap(items[0].clip_name, items[2].clip_name);
                         });
                       },
                       1, "play item 0's times"},
        // Names and times together: each play item agrees with its file, but not with the one
        // before it.
        PlaylistDamage{"PlayItemsInReverseOrder",
                       [](const WrittenCard& card) {
                         EditPlayItems(card, [](std::vector<PlayItemFields>& items) {
                           std::swap(items[0], items[2]);
                         });
                       },
                       1, "play item 1 does not start where the play item before it ends"},
        // The middle file is another recording (files mixed up when copying cards); the files
        // around it cannot be joined without it.
        PlaylistDamage{
            "PartOfALaterShot",
            [](const WrittenCard& card) { ReplaceWithLaterShot(card.shots[0][1].stream, 600); }, 3,
            "play item 1's times"},
        // Another recording whose play item was changed to match it: the files' times still
        // do not run on.
        PlaylistDamage{"PartOfALaterShotWithItsTimes",
                       [](const WrittenCard& card) {
                         ReplaceWithLaterShot(card.shots[0][1].stream, 600);
                         EditPlayItems(card, [](std::vector<PlayItemFields>& items) {
                           items[1].in_time += 600 * 45000;
                           items[1].out_time += 600 * 45000;
                         });
                       },
                       3, "play item 1 does not start where the play item before it ends"},
        // The other shot's two seconds, with other sound, in place of the middle second.
        PlaylistDamage{"PartOfTheOtherShot",
                       [](const WrittenCard& card) {
                         fs::copy_file(card.shots[1][0].stream, card.shots[0][1].stream,
                                       fs::copy_options::overwrite_existing);
                       },
                       3, "play item 1 names PRIVATE/AVCHD/BDMV/STREAM/00001.MTS, whose streams",
                       6000000}),
    [](const ::testing::TestParamInfo<PlaylistDamage>& info) {
      return std::string(info.param.name);
    });

// A file cut short (a copy that stopped, a card pulled out): the recording ends where its
// pictures end, and what follows the gap is a recording of its own.
TEST(CardScanTest, ATruncatedPartEndsItsRecordingWithANote) {
  ScratchDir card_folder;
  const WrittenCard card = MakeCard(card_folder.path());
  const fs::path middle = card.shots[0][1].stream;
  Truncate(middle, fs::file_size(middle) / 2);
  const CardScan scan = FindRecordings(card_folder.path());

  ASSERT_EQ(scan.recordings.size(), 3u) << AllNotes(scan);
  const Recording& cut_short = scan.recordings[1];
  const Recording& after_gap = scan.recordings[2];
  EXPECT_FALSE(cut_short.from_playlist);
  ASSERT_EQ(cut_short.parts.size(), 2u);
  EXPECT_EQ(cut_short.parts[1].file, middle);
  EXPECT_EQ(cut_short.recorded_at, kFirstDate);
  EXPECT_EQ(after_gap.recorded_at, "");
  ASSERT_EQ(after_gap.parts.size(), 1u);
  EXPECT_EQ(after_gap.parts[0].file, card.shots[0][2].stream);
  // About half of the middle file's second of pictures is left.
  EXPECT_GT(cut_short.duration_us, 1200000);
  EXPECT_LT(cut_short.duration_us, 1800000);
  EXPECT_NE(AllNotes(scan).find("play item 1's times"), std::string::npos) << AllNotes(scan);
}

// Junk before a stream file's first packet (a copy that started late, a tool's header): the
// demuxer passes over it as it does in a loose file, and so does the card's reading. Once the
// card refused such a file that, copied out alone, converted.
TEST(CardScanTest, AStreamFileWithJunkBeforeItsFirstPacketIsStillThePlaylists) {
  ScratchDir card_folder;
  const WrittenCard card = MakeCard(card_folder.path());
  const fs::path led_by_junk = card.shots[1][0].stream;
  std::ifstream in(led_by_junk, std::ios::binary);
  const std::string stream{std::istreambuf_iterator<char>(in), {}};
  in.close();
  // Neither packet size lines up through it, nor does any sync byte in it.
  Overwrite(led_by_junk, std::string(5000, '\x5a') + stream);
  const CardScan scan = FindRecordings(card_folder.path());

  ASSERT_EQ(scan.recordings.size(), 2u) << AllNotes(scan);
  EXPECT_TRUE(scan.recordings[1].from_playlist) << AllNotes(scan);
  ASSERT_EQ(scan.recordings[1].parts.size(), 1u);
  EXPECT_EQ(scan.recordings[1].parts[0].file, led_by_junk);
  EXPECT_EQ(AllNotes(scan).find("not a transport stream"), std::string::npos) << AllNotes(scan);
}

TEST(CardScanTest, SymbolicLinksOutOfTheFolderAreNotFollowed) {
  ScratchDir outside;
  const WrittenCard card = MakeCard(outside.path());
  ScratchDir chosen;
  fs::copy_file(card.shots[1][0].stream, chosen / "00003.MTS");
  fs::create_directory_symlink(outside.path(), chosen / "card");
  fs::create_directory_symlink(outside.path() / "PRIVATE", chosen / "PRIVATE");
  fs::create_symlink(card.shots[0][0].stream, chosen / "00000.MTS");

  const CardScan scan = FindRecordings(chosen.path());
  ASSERT_EQ(scan.recordings.size(), 1u) << AllNotes(scan);
  ASSERT_EQ(scan.recordings[0].parts.size(), 1u);
  EXPECT_EQ(scan.recordings[0].parts[0].file, chosen / "00003.MTS");
}

TEST(CardScanTest, AFolderThatIsNotThereGivesANote) {
  ScratchDir scratch;
  const CardScan scan = FindRecordings(scratch / "gone");
  EXPECT_TRUE(scan.recordings.empty());
  EXPECT_EQ(scan.notes.size(), 1u);
}

}  // namespace
