// The MP4 and MOV recordings of cameras that write them (XAVC S cards, DCIM folders) converted
// into every format as a user would check them: the codec and picture format ffprobe shows, a
// clean decode with every picture, and a scene the camera split joined into one result with
// picture and sound in step at each join.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <sstream>
#include <utility>

#include "batch/recording_parts.h"
#include "batch/worker_fixture.h"
#include "inspect/card_scan.h"
#include "support/media_events.h"
#include "support/movie_card_writer.h"

namespace {

namespace fs = std::filesystem;

// What a format's result holds; a null codec: the recording's picture, copied as it is.
struct MovieFormat {
  const char* format;
  const char* video_codec;
  const char* tag;  // of the picture in the result; null: not checked
};

constexpr MovieFormat kMovieFormats[] = {
    {"Avi", "msmpeg4v2", nullptr},
    {"FLV", "flv1", nullptr},
    {"MP4", "mpeg4", nullptr},
    {"MP4 H.264", "h264", nullptr},
    {"MPG1", "mpeg1video", nullptr},
    {"MPG2", "mpeg2video", nullptr},
    {"WMV", "wmv2", nullptr},
    {"MKV (original)", nullptr, nullptr},
    {"MP4 (original)", nullptr, "hvc1"},
    {"MP4 H.265", "hevc", "hvc1"},
    {"MKV AV1", "av1", nullptr},
};

// A test name may hold letters, digits and underscores only.
std::string NameOf(std::string text) {
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

class MovieTest : public WorkerTest {
 protected:
  // Queues a card's recording as the window and tovalin-cli do.
  void Queue(const Recording& recording) {
    QueueRow row;
    row.source = recording.parts.front().file;
    row.title = row.source.filename().string();
    if (recording.parts.size() > 1) row.parts = SourcePartsOf(recording);
    row.shot_date = recording.recorded_at;
    queue.Move(queue.Add(row), 0);
  }

  // The one recording of the card at `root`.
  static Recording OnlyRecording(const fs::path& root) {
    const CardScan scan = FindRecordings(root);
    EXPECT_EQ(scan.recordings.size(), 1u);
    return scan.recordings.empty() ? Recording{} : scan.recordings.front();
  }

  // Converts what is queued into `format` at `size`, on the encoders' quickest setting; the
  // result, or an empty path.
  fs::path Convert(const char* format, const char* size = "Same as recording") {
    UseFormat(format);
    UseSize(size);
    choices.speed = EncoderSpeed::kFastest;
    outcomes = RunBatch();
    if (outcomes.size() != 1 || !outcomes[0].converted) return {};
    return outcomes[0].output;
  }

  std::vector<RowOutcome> outcomes;
};

// ---- Every format takes every camera's picture ----

struct MovieSource {
  const char* name;
  const char* clip;
  bool xavc_card;  // listed from an XAVC S card, else added as a file
  const char* codec;
  const char* pixel_format;
  int pictures;
  // The encoded formats' size. A 2160p picture is encoded small: every encoder's own limit is
  // checked once, below, as encoding 2160p takes seconds a picture.
  const char* size;
};

constexpr MovieSource kSources[] = {
    {"H265_10bit_422_2160p", "movie_h265_2160p.mp4", false, "hevc", "yuv422p10le", 5, "640x360"},
    {"XavcS", "movie_h264.mp4", true, "h264", "yuv420p", 50, "Same as recording"},
    {"H264_10bit_422_Mov", "movie_h264_10bit_422.mov", false, "h264", "yuv422p10le", 50,
     "Same as recording"},
};

using MovieCase = std::tuple<MovieSource, MovieFormat>;

class EveryFormatTakesAMovie : public MovieTest, public ::testing::WithParamInterface<MovieCase> {};

// The encoded formats give 8-bit 4:2:0 pictures at the recording's size; the original formats
// keep the camera's picture as it is.
TEST_P(EveryFormatTakesAMovie, ConvertsEveryPictureAsTheFormatKeepsThem) {
  const auto& [source, format] = GetParam();
  if (source.xavc_card) {
    WriteXavcCard(scratch / "card", {{ClipPath(source.clip), "2024-06-01T10:15:00+02:00"}});
    Queue(OnlyRecording(scratch / "card"));
  } else {
    AddSource(source.clip, std::string("clip") + fs::path(source.clip).extension().string());
  }
  const fs::path result = Convert(format.format, source.size);
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  const ProbedFile probed = Probe(result);
  const ProbedStream* picture = probed.First("video");
  ASSERT_NE(picture, nullptr);
  const ProbedFile camera = Probe(ClipPath(source.clip));
  const ProbedStream* recorded = camera.First("video");
  EXPECT_EQ(picture->codec_name, format.video_codec ? format.video_codec : source.codec);
  EXPECT_EQ(picture->pix_fmt, format.video_codec ? "yuv420p" : source.pixel_format);
  const std::optional<PictureSize> encoded = ParsePictureSize(source.size);
  const bool own_size = !format.video_codec || !encoded;
  EXPECT_EQ(picture->width, own_size ? recorded->width : encoded->width);
  EXPECT_EQ(picture->height, own_size ? recorded->height : encoded->height);
  if (format.tag && picture->codec_name == "hevc") {
    EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v -show_entries stream=codec_tag_string "
                         "-of csv=p=0 " +
                         ShellQuote(result.string())),
              std::string(format.tag) + "\n");
  }
  EXPECT_EQ(probed.Count("audio"), 1);
  EXPECT_EQ(DecodeErrors(result), "");
  const auto events = FindMediaEvents(result);
  ASSERT_TRUE(events);
  EXPECT_EQ(events->pictures, source.pictures);
}

INSTANTIATE_TEST_SUITE_P(Movies, EveryFormatTakesAMovie,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kMovieFormats)),
                         [](const auto& info) {
                           return NameOf(std::string(std::get<0>(info.param).name) + "_to_" +
                                         std::get<1>(info.param).format);
                         });

// The sizes list's largest size, at which the picture is encoded whole.
TEST_F(MovieTest, The2160pSizeConverts) {
  AddSource("movie_h265_2160p.mp4", "clip.mp4");
  const fs::path result = Convert("MP4 H.264", "3840x2160");
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  const ProbedFile probed = Probe(result);
  const ProbedStream* picture = probed.First("video");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 3840);
  EXPECT_EQ(picture->height, 2160);
  EXPECT_EQ(DecodeErrors(result), "");
}

// The mean of the first picture's luma samples as stored, and how many there are.
std::pair<double, size_t> FirstPictureLuma(const fs::path& file, size_t samples) {
  std::istringstream values(RunCommand("ffmpeg -v error -i " + ShellQuote(file.string()) +
                                       " -frames:v 1 -f rawvideo -pix_fmt yuv420p - | head -c " +
                                       std::to_string(samples) + " | od -An -tu1 -v"));
  double sum = 0;
  size_t count = 0;
  for (int value = 0; values >> value; ++count) sum += value;
  return {count ? sum / static_cast<double>(count) : 0.0, count};
}

// A 10-bit grey between two 8-bit levels keeps its level in an 8-bit result only where the
// scaler dithers: rounded or cut, every sample would be 128. H.264 at its finest quality keeps
// the dither's samples as they are.
TEST_F(MovieTest, TenBitPicturesAreDitheredToEightBits) {
  AddSource("movie_grey_10bit.mov", "grey.mov");
  choices.quality = 1;
  const fs::path result = Convert("MP4 H.264");
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  EXPECT_EQ(Probe(result).First("video")->pix_fmt, "yuv420p");
  const auto [mean, count] = FirstPictureLuma(result, 64 * 64);
  EXPECT_EQ(count, 64u * 64u);
  EXPECT_NEAR(mean, 128.25, 0.05);
}

// ---- A scene split over several files ----

class SplitSceneBecomesOneResult : public MovieTest,
                                   public ::testing::WithParamInterface<MovieFormat> {};

// The scene flashes and beeps at 1, 2 and 3 s, where the camera's files are cut: every picture
// of the four files is in the one result, and the sound stays with the picture at each join. The
// folder's name holds what a list of files must quote.
TEST_P(SplitSceneBecomesOneResult, WithEveryPictureAndInStepAtEachJoin) {
  DcimScene scene;
  scene.source = ClipPath("movie_flash_beep.mp4");
  scene.folder = "DCIM/100CANON/it's a day #1";
  // Well under a second of packets: each file starts at the next key picture, a second on.
  scene.part_limit = fs::file_size(scene.source) / 8;
  const SceneResult written = WriteDcimScene(scratch / "card", scene);
  ASSERT_TRUE(written.ok) << written.error;
  ASSERT_EQ(written.files.size(), 4u);
  const Recording recording = OnlyRecording(scratch / "card");
  ASSERT_EQ(recording.parts.size(), 4u);
  Queue(recording);

  const fs::path result = Convert(GetParam().format);
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  EXPECT_EQ(DecodeErrors(result), "");
  const auto events = FindMediaEvents(result);
  ASSERT_TRUE(events);
  EXPECT_EQ(events->pictures, 100);
  ASSERT_EQ(events->flashes.size(), 3u);
  for (size_t join = 0; join < events->flashes.size(); ++join) {
    EXPECT_NEAR(events->flashes[join] - events->first_picture, 1.0 + static_cast<double>(join),
                0.001);
  }
  const std::vector<double> offsets = SyncOffsets(*events);
  EXPECT_EQ(offsets.size(), 3u);
  for (double offset : offsets) EXPECT_LE(std::fabs(offset), 0.010) << offset;
}

INSTANTIATE_TEST_SUITE_P(Formats, SplitSceneBecomesOneResult, ::testing::ValuesIn(kMovieFormats),
                         [](const auto& info) { return NameOf(info.param.format); });

// A camera that runs out of numbers goes on in the next folder: 100CANON/MVI_9998.MP4 and
// MVI_9999.MP4, then 101CANON/MVI_0001.MP4 and MVI_0002.MP4 are still one scene.
TEST_F(MovieTest, ASceneThatRunsIntoTheNextFolderIsOneResultWithEveryPicture) {
  DcimScene scene;
  scene.source = ClipPath("movie_flash_beep.mp4");
  scene.first_number = 9998;
  scene.part_limit = fs::file_size(scene.source) / 8;
  const SceneResult written = WriteDcimScene(scratch / "card", scene);
  ASSERT_TRUE(written.ok) << written.error;
  ASSERT_EQ(written.files.size(), 4u);
  ASSERT_EQ(written.files[2], scratch / "card" / "DCIM" / "101CANON" / "MVI_0001.MP4");
  const Recording recording = OnlyRecording(scratch / "card");
  ASSERT_EQ(recording.parts.size(), 4u);
  Queue(recording);

  const fs::path result = Convert("MKV (original)");
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  EXPECT_EQ(DecodeErrors(result), "");
  const auto events = FindMediaEvents(result);
  ASSERT_TRUE(events);
  EXPECT_EQ(events->pictures, 100);
  EXPECT_EQ(events->flashes.size(), 3u);
}

// ---- What a container cannot hold ----

// MP4 has no place for ProRes, which Matroska keeps: the copy asks the container, not the
// codec's name.
TEST_F(MovieTest, AnOriginalFormatCopiesWhatItsContainerHoldsAndRefusesTheRest) {
  AddSource("movie_prores.mov", "prores.mov");
  EXPECT_TRUE(Convert("MP4 (original)").empty());
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].failure,
            "the recording's picture is prores, which MP4 (original) cannot hold: it cannot be "
            "copied");

  queue.Clear();
  AddSource("movie_prores.mov", "prores again.mov");
  const fs::path result = Convert("MKV (original)");
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  EXPECT_EQ(Probe(result).First("video")->codec_name, "prores");
  EXPECT_EQ(DecodeErrors(result), "");
}

}  // namespace
