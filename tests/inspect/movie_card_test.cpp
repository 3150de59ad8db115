// The cards of cameras that record MP4 and MOV: XAVC S clips with their XML sidecars, and
// scenes in DCIM that the camera split at its file-size limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "inspect/card_scan.h"
#include "support/card_writer.h"
#include "support/media_probe.h"
#include "support/movie_card_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSummerDate[] = "2024-06-01T10:15:00+02:00";
constexpr char kWinterDate[] = "2024-06-03T23:59:58-05:00";
// The MP4's own creation time of the generated clips, which ffmpeg sets to none: the tests
// that need one write it.
constexpr int64_t kSceneStart = 1717236000;  // 2024-06-01 10:00:00 UTC

std::string AllNotes(const CardScan& scan) {
  std::string all;
  for (const std::string& note : scan.notes) all += note + "\n";
  return all;
}

std::vector<XavcClip> TwoClips() {
  return {{ClipPath("movie_h264.mp4"), kSummerDate, "ILCE-7M4"},
          {ClipPath("movie_h265_10bit_422.mp4"), kWinterDate, "FX30"}};
}

TEST(XavcCardTest, EachClipIsOneRecordingWithItsLocalDateAndCamera) {
  ScratchDir card_folder;
  const WrittenXavcCard card = WriteXavcCard(card_folder.path(), TwoClips());
  for (const char* chosen : {".", "PRIVATE", "PRIVATE/M4ROOT/CLIP"}) {
    SCOPED_TRACE(chosen);
    const CardScan scan = FindRecordings(card_folder / chosen);
    // The proxies in SUB are whole MP4s, and are not recordings.
    ASSERT_EQ(scan.recordings.size(), 2u) << AllNotes(scan);
    for (size_t index = 0; index < 2; ++index) {
      const Recording& recording = scan.recordings[index];
      ASSERT_EQ(recording.parts.size(), 1u);
      EXPECT_EQ(recording.files, RecordingFiles::kQuickTime);
      EXPECT_EQ(recording.parts[0].file, card.clips[index]);
      EXPECT_EQ(recording.recorded_at, TwoClips()[index].recorded_at);
      EXPECT_EQ(recording.camera_make, "Sony");
      EXPECT_EQ(recording.camera_model, TwoClips()[index].camera_model);
      EXPECT_NEAR(recording.duration_us, 2000000, 50000);
      EXPECT_EQ(recording.size_bytes, fs::file_size(card.clips[index]));
    }
    // Only the CLIP folder chosen leaves the index out of sight.
    if (std::string(chosen) != "PRIVATE/M4ROOT/CLIP") {
      EXPECT_TRUE(scan.notes.empty()) << AllNotes(scan);
    }
  }
}

// Cameras that record both write AVCHD and XAVC S side by side on one card.
TEST(XavcCardTest, IsReadBesideAvchdOnTheSameCard) {
  ScratchDir card_folder;
  const CardResult avchd = WriteCard(
      card_folder.path(), {{ClipPath("card_shot_lpcm.m2ts"), {}, -1, "2021-01-17T17:33:17+05:30"}});
  ASSERT_TRUE(avchd.ok) << avchd.error;
  const WrittenXavcCard xavc = WriteXavcCard(card_folder.path(), TwoClips());
  const CardScan scan = FindRecordings(card_folder.path());
  ASSERT_EQ(scan.recordings.size(), 3u) << AllNotes(scan);
  EXPECT_TRUE(scan.recordings[0].from_playlist);
  EXPECT_EQ(scan.recordings[0].files, RecordingFiles::kTransportStream);
  EXPECT_EQ(scan.recordings[0].recorded_at, "2021-01-17T17:33:17+05:30");
  EXPECT_EQ(scan.recordings[1].parts[0].file, xavc.clips[0]);
  EXPECT_EQ(scan.recordings[2].parts[0].file, xavc.clips[1]);
  EXPECT_TRUE(scan.notes.empty()) << AllNotes(scan);
}

void Overwrite(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct SidecarDamage {
  const char* name;
  std::function<void(const WrittenXavcCard&)> damage;
  const char* note;
};

class DamagedXavcCardTest : public ::testing::TestWithParam<SidecarDamage> {};

// The damaged sidecar's clip is still listed, with what the MP4 itself tells: its creation
// time in UTC, here the one the test writes into it.
TEST_P(DamagedXavcCardTest, ListsEveryClipWithANote) {
  ScratchDir card_folder;
  ScratchDir sources;
  const fs::path dated = sources / "dated.mp4";
  RunCommand("ffmpeg -nostdin -loglevel error -i " + ShellQuote(ClipPath("movie_h264.mp4")) +
             " -c copy -metadata creation_time=2024-06-01T08:15:00Z " + ShellQuote(dated));
  const WrittenXavcCard card = WriteXavcCard(
      card_folder.path(), {{dated, kSummerDate, "ILCE-7M4"}, {dated, kWinterDate, "FX30"}});
  GetParam().damage(card);
  const CardScan scan = FindRecordings(card_folder.path());

  ASSERT_EQ(scan.recordings.size(), 2u) << AllNotes(scan);
  EXPECT_EQ(scan.recordings[0].recorded_at, "2024-06-01T08:15:00+00:00");
  EXPECT_EQ(scan.recordings[0].camera_model, "");
  EXPECT_EQ(scan.recordings[1].recorded_at, kWinterDate);
  EXPECT_EQ(scan.recordings[1].camera_model, "FX30");
  EXPECT_NE(AllNotes(scan).find(GetParam().note), std::string::npos) << AllNotes(scan);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedXavcCardTest,
    ::testing::Values(
        SidecarDamage{"Missing", [](const WrittenXavcCard& card) { fs::remove(card.sidecars[0]); },
                      "C0001.MP4: its metadata file C0001M01.XML is missing; listed with the "
                      "MP4's own time (UTC"},
        SidecarDamage{"Garbage",
                      [](const WrittenXavcCard& card) {
                        Overwrite(card.sidecars[0], std::string(700, '\xa5'));
                      },
                      "C0001M01.XML: damaged or not a clip's metadata"},
        SidecarDamage{"CutShort",
                      [](const WrittenXavcCard& card) {
                        fs::resize_file(card.sidecars[0], fs::file_size(card.sidecars[0]) / 2);
                      },
                      "C0001M01.XML: damaged or not a clip's metadata"},
        // An entity that would expand to gigabytes, or read a file of the machine's, is not
        // expanded.
        SidecarDamage{"Entities",
                      [](const WrittenXavcCard& card) {
                        Overwrite(card.sidecars[0],
                                  "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a SYSTEM "
                                  "\"file:///etc/hostname\">]><NonRealTimeMeta><Device "
                                  "manufacturer=\"&a;\" modelName=\"\"/></NonRealTimeMeta>");
                      },
                      "C0001M01.XML: damaged or not a clip's metadata"}),
    [](const ::testing::TestParamInfo<SidecarDamage>& info) {
      return std::string(info.param.name);
    });

TEST(XavcCardTest, AClipCutShortIsLeftOutWithANoteAndTheOthersListed) {
  ScratchDir card_folder;
  const WrittenXavcCard card = WriteXavcCard(card_folder.path(), TwoClips());
  fs::resize_file(card.clips[1], fs::file_size(card.clips[1]) / 2);
  Overwrite(card.m4root / "MEDIAPRO.XML", "<MediaProfile><Contents>");
  const CardScan scan = FindRecordings(card_folder.path());
  ASSERT_EQ(scan.recordings.size(), 1u) << AllNotes(scan);
  EXPECT_EQ(scan.recordings[0].parts[0].file, card.clips[0]);
  EXPECT_NE(AllNotes(scan).find("C0002.MP4: damaged or cut short"), std::string::npos)
      << AllNotes(scan);
  EXPECT_NE(AllNotes(scan).find("MEDIAPRO.XML: damaged or not a clip index"), std::string::npos)
      << AllNotes(scan);
}

DcimScene SplitScene() {
  DcimScene scene;
  scene.source = ClipPath("movie_scene.mp4");
  // About a second of the clip's pictures and sound in each file.
  scene.part_limit = fs::file_size(scene.source) / 4;
  scene.created = kSceneStart;
  return scene;
}

SceneResult WriteScene(const fs::path& root, const DcimScene& scene) {
  SceneResult written = WriteDcimScene(root, scene);
  EXPECT_TRUE(written.ok) << written.error;
  return written;
}

// Every picture of the files together, as ffprobe counts them.
int PictureCount(const std::vector<RecordingPart>& parts) {
  int count = 0;
  for (const RecordingPart& part : parts) {
    count +=
        std::stoi(RunCommand("ffprobe -v error -select_streams v -count_packets -show_entries "
                             "stream=nb_read_packets -of csv=p=0 " +
                             ShellQuote(part.file.string())));
  }
  return count;
}

TEST(DcimSceneTest, ASplitSceneIsOneRecordingAndTheNextSceneAnother) {
  ScratchDir card_folder;
  const SceneResult split = WriteScene(card_folder.path(), SplitScene());
  ASSERT_GE(split.files.size(), 3u);
  // The next scene, numbered on, shot a minute after the first ended.
  DcimScene next = SplitScene();
  next.source = ClipPath("movie_h264.mp4");
  next.first_number = static_cast<int>(split.files.size()) + 1;
  next.part_limit = UINT64_MAX;
  next.created = kSceneStart + 64;
  next.timecode = "10:01:04:00";
  const SceneResult after = WriteScene(card_folder.path(), next);
  // A MOV of another camera in another folder, with its make and model.
  DcimScene mov = SplitScene();
  mov.source = ClipPath("movie_h264_10bit_422.mov");
  mov.folder = "DCIM/100PANA";
  mov.prefix = "P100";
  mov.extension = ".MOV";
  mov.part_limit = UINT64_MAX;
  mov.camera_make = "Panasonic";
  mov.camera_model = "HC-X2000";
  const SceneResult panasonic = WriteScene(card_folder.path(), mov);

  const CardScan scan = FindRecordings(card_folder.path());
  EXPECT_TRUE(scan.notes.empty()) << AllNotes(scan);
  ASSERT_EQ(scan.recordings.size(), 3u) << AllNotes(scan);
  const Recording& scene = scan.recordings[0];
  EXPECT_EQ(scene.files, RecordingFiles::kQuickTime);
  ASSERT_EQ(scene.parts.size(), split.files.size());
  for (size_t index = 0; index < split.files.size(); ++index) {
    EXPECT_EQ(scene.parts[index].file, split.files[index]);
  }
  EXPECT_NEAR(scene.duration_us, 4000000, 100000);
  EXPECT_EQ(PictureCount(scene.parts), 100);
  EXPECT_EQ(scene.recorded_at, "2024-06-01T10:00:00+00:00");
  ASSERT_EQ(scan.recordings[1].parts.size(), 1u);
  EXPECT_EQ(scan.recordings[1].parts[0].file, after.files[0]);
  EXPECT_EQ(scan.recordings[1].recorded_at, "2024-06-01T10:01:04+00:00");
  const Recording& pana = scan.recordings[2];
  ASSERT_EQ(pana.parts.size(), 1u);
  EXPECT_EQ(pana.parts[0].file, panasonic.files[0]);
  EXPECT_EQ(pana.camera_make, "Panasonic");
  EXPECT_EQ(pana.camera_model, "HC-X2000");
}

struct SceneCase {
  const char* name;
  std::function<void(DcimScene&)> change;          // to the scene before it is written
  std::function<void(const SceneResult&)> damage;  // to its files after
  std::vector<size_t> parts_per_recording;         // of the three files written
  const char* note;                                // empty: none
};

class DcimSceneCaseTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(DcimSceneCaseTest, JoinsWhereTheNamesAndTimesRunOn) {
  ScratchDir card_folder;
  DcimScene scene = SplitScene();
  scene.part_limit = fs::file_size(scene.source) / 3;
  GetParam().change(scene);
  const SceneResult split = WriteScene(card_folder.path(), scene);
  ASSERT_EQ(split.files.size(), 3u);
  GetParam().damage(split);
  const CardScan scan = FindRecordings(card_folder.path());
  std::vector<size_t> parts;
  for (const Recording& recording : scan.recordings) parts.push_back(recording.parts.size());
  EXPECT_EQ(parts, GetParam().parts_per_recording) << AllNotes(scan);
  if (*GetParam().note == '\0') {
    EXPECT_TRUE(scan.notes.empty()) << AllNotes(scan);
  } else {
    EXPECT_NE(AllNotes(scan).find(GetParam().note), std::string::npos) << AllNotes(scan);
  }
}

void Unchanged(DcimScene&) {}

// Moves the creation time in the file's movie header (mvhd, version 0: seconds since 1904
// after the version and flags) on by `seconds`, as a camera that started the file later would
// have written it.
void LaterCreationTime(const fs::path& file, uint32_t seconds) {
  std::fstream movie(file, std::ios::binary | std::ios::in | std::ios::out);
  std::string bytes((std::istreambuf_iterator<char>(movie)), std::istreambuf_iterator<char>());
  const size_t header = bytes.find("mvhd");
  ASSERT_NE(header, std::string::npos);
  const size_t field = header + 8;
  uint32_t value = 0;
  for (size_t index = 0; index < 4; ++index) {
    value = value << 8 | static_cast<uint8_t>(bytes[field + index]);
  }
  value += seconds;
  for (size_t index = 0; index < 4; ++index) {
    bytes[field + index] = static_cast<char>(value >> (24 - 8 * index));
  }
  movie.seekp(0);
  movie.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
void Whole(const SceneResult&) {}

INSTANTIATE_TEST_SUITE_P(
    Scenes, DcimSceneCaseTest,
    ::testing::Values(
        SceneCase{"WithTimeCode", Unchanged, Whole, {3}, ""},
        SceneCase{
            "CreationTimesAlone", [](DcimScene& scene) { scene.timecode.clear(); }, Whole, {3}, ""},
        // Separate scenes on a camera whose time code runs only while recording: the codes run
        // on, but the second scene (two files) was started long after the first ended.
        SceneCase{"TimeCodeRunsOnButNotTheClock",
                  Unchanged,
                  [](const SceneResult& split) {
                    LaterCreationTime(split.files[1], 3600);
                    LaterCreationTime(split.files[2], 3600);
                  },
                  {1, 2},
                  ""},
        // 100CANON/MVI_9998.MP4, MVI_9999.MP4, then 101CANON/MVI_0001.MP4.
        SceneCase{"NumbersRunIntoTheNextFolder",
                  [](DcimScene& scene) { scene.first_number = 9998; },
                  Whole,
                  {3},
                  ""},
        SceneCase{"NextFolderNotNumberedOn",
                  [](DcimScene& scene) { scene.first_number = 9998; },
                  [](const SceneResult& split) {
                    const fs::path folder = split.files[2].parent_path();
                    fs::rename(folder, folder.parent_path() / "102CANON");
                  },
                  {2, 1},
                  ""},
        SceneCase{"NumberingBroken",
                  Unchanged,
                  [](const SceneResult& split) {
                    fs::rename(split.files[2], split.files[2].parent_path() / "MVI_0007.MP4");
                  },
                  {2, 1},
                  ""},
        // A card pulled out while the camera wrote: the last file has no index.
        SceneCase{"LastPartCutShort",
                  Unchanged,
                  [](const SceneResult& split) {
                    fs::resize_file(split.files[2], fs::file_size(split.files[2]) / 2);
                  },
                  {2},
                  "MVI_0003.MP4: damaged or cut short (its index cannot be read); left out, and "
                  "the scene before it ends with DCIM/100CANON/MVI_0002.MP4"},
        SceneCase{"MiddlePartCutShort",
                  Unchanged,
                  [](const SceneResult& split) { fs::resize_file(split.files[1], 100); },
                  {1, 1},
                  "MVI_0002.MP4: damaged or cut short"}),
    [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

// A folder of results, or of any other videos, is not a camera's: MP4 and MOV files are read
// only below DCIM (and as XAVC S clips), as before.
TEST(DcimSceneTest, MoviesOutsideDcimAreNotRecordings) {
  ScratchDir folder;
  fs::copy_file(ClipPath("movie_h264.mp4"), folder / "holiday.mp4");
  fs::create_directories(folder / "converted");
  fs::copy_file(ClipPath("movie_h264_10bit_422.mov"), folder / "converted" / "MVI_0001.MOV");
  const CardScan scan = FindRecordings(folder.path());
  EXPECT_TRUE(scan.recordings.empty()) << AllNotes(scan);
}

}  // namespace
