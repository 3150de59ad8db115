// What a careful viewer checks in the results: picture and sound in step whatever the sound
// codec, files that interleave, and every reported result true.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "batch/worker_fixture.h"
#include "support/media_events.h"

namespace {

// Each case names a format as the format list shows it, the extension of its result, and the sound
// codec ffprobe must report for that result.
struct FormatCase {
  const char* format;  // as the format list shows it
  const char* extension;
  const char* audio_codec;
};

// The sound, silent and failure tests pick entries by index (0 Avi, 2 MP4, 3 MPG2, 8 MP4
// (original)), so reordering this list changes what those tests check.
constexpr FormatCase kFormats[] = {
    {"Avi", "avi", "mp3"},
    {"FLV", "flv", "mp3"},
    {"MP4", "mp4", "aac"},
    {"MPG2", "mpg", "ac3"},
    {"WMV", "wmv", "wmav2"},
    {"MPG1", "mpg", "mp2"},
    {"MP4 H.264", "mp4", "aac"},
    {"MKV (original)", "mkv", "ac3"},
    {"MP4 (original)", "mp4", "aac"},
    {"MP4 H.265", "mp4", "aac"},
    {"MKV AV1", "mkv", "opus"},
};

// A test name may hold letters, digits and underscores only.
std::string CaseName(const FormatCase& format) {
  std::string name = format.format;
  for (char& c : name) {
    // Every other character becomes an underscore, so "MP4 H.264" gives the name "MP4_H_264".
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Keeps the outcomes of the last batch so that a failed assertion can print the row's failure.
class FidelityTest : public WorkerTest {
 protected:
  // Converts one clip into `format` and gives the result, or an empty path.
  std::filesystem::path Convert(const std::string& clip, const FormatCase& format,
                                const char* size = "640x368") {
    UseFormat(format.format);
    UseSize(size);
    // The source is queued under the name "clip" with the clip's own extension, so
    // "flash_beep.mts" is added as "clip.mts".
    const std::filesystem::path source =
        AddSource(clip, "clip" + std::filesystem::path(clip).extension().string());
    outcomes = RunBatch();
    // An empty path stands for any batch that did not give exactly one converted row; the caller
    // reads the reason from outcomes.
    if (outcomes.size() != 1 || !outcomes[0].converted) return {};
    return outcomes[0].output;
  }

  static void ExpectInStep(const std::filesystem::path& result) {
    const auto events = FindMediaEvents(result);
    ASSERT_TRUE(events);
    // SyncOffsets gives one offset per flash and beep it matches; at least three are required, so
    // a result whose events cannot be found fails instead of passing with nothing checked.
    const std::vector<double> offsets = SyncOffsets(*events);
    ASSERT_GE(offsets.size(), 3u) << "flashes and beeps found: " << events->flashes.size() << ", "
                                  << events->beeps.size();
    for (double offset : offsets) EXPECT_LE(std::fabs(offset), 0.010) << offset;
  }

  std::vector<RowOutcome> outcomes;
};

class EveryFormat : public FidelityTest, public ::testing::WithParamInterface<FormatCase> {};

// The clip's sound starts 80 ms before its picture, as camcorders record.
TEST_P(EveryFormat, FlashAndBeepStayWithinTenMilliseconds) {
  // This uses the default size of 640x368.
  const std::filesystem::path result = Convert("flash_beep.mts", GetParam());
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  ExpectInStep(result);
  EXPECT_EQ(Probe(result).First("audio")->codec_name, GetParam().audio_codec);
  EXPECT_EQ(StateOf(0), RowState::kDone);
  EXPECT_EQ(DecodeErrors(result), "");
}

TEST_P(EveryFormat, PictureAndSoundLieWithinASecondInFileOrder) {
  // The long clip is converted small, since only the packet order and the 32 s duration are
  // checked.
  const std::filesystem::path result = Convert("long.mts", GetParam(), "320x240");
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  const double gap = LargestInterleaveGap(result);
  // The gap is bounded on both sides: at least zero and at most a second between picture and sound
  // in file order.
  EXPECT_GE(gap, 0.0);
  EXPECT_LE(gap, 1.0);
  EXPECT_NEAR(Probe(result).duration, 32.0, 0.6);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return CaseName(info.param); });

// The format is either a kFormats entry or one written out here, where copying keeps the source's
// codec: LPCM copied into Matroska shows as pcm_s24le.
struct SoundCase {
  const char* clip;
  FormatCase format;
};

class EverySoundCodec : public FidelityTest, public ::testing::WithParamInterface<SoundCase> {};

// LPCM and AAC go through the libraries' decoders; DVD gets them as AC-3. Damaged AC-3 frames
// become silence, so what follows them stays in place.
TEST_P(EverySoundCodec, SoundFollowsTheSource) {
  const std::filesystem::path result = Convert(GetParam().clip, GetParam().format);
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  const ProbedFile probed = Probe(result);
  ASSERT_EQ(probed.Count("audio"), 1);
  EXPECT_EQ(probed.First("audio")->codec_name, GetParam().format.audio_codec);
  ExpectInStep(result);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, EverySoundCodec,
    ::testing::Values(SoundCase{"flash_beep_lpcm.m2ts", kFormats[2]},
                      SoundCase{"flash_beep_lpcm.m2ts", kFormats[3]},
                      SoundCase{"flash_beep_aac.mts", kFormats[0]},
                      SoundCase{"flash_beep_aac.mts", kFormats[3]},
                      SoundCase{"flash_beep_lpcm.m2ts", {"MKV (original)", "mkv", "pcm_s24le"}},
                      SoundCase{"flash_beep_aac.mts", {"MKV (original)", "mkv", "aac"}},
                      SoundCase{"flash_beep_lpcm.m2ts", kFormats[8]},
                      SoundCase{"damaged_sound.mts", kFormats[0]}),
    [](const auto& info) {
      // The clip's stem is used without replacing characters, so "flash_beep_lpcm.m2ts" into
      // kFormats[2] is named "flash_beep_lpcm_to_MP4".
      std::string name = std::filesystem::path(info.param.clip).stem().string() + "_to_" +
                         CaseName(info.param.format);
      return name;
    });

TEST_F(FidelityTest, ARecordingWithoutSoundGivesAPictureOnlyFileAndSaysSo) {
  const std::filesystem::path result = Convert("silent.mts", kFormats[2]);
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  EXPECT_EQ(Probe(result).Count("video"), 1);
  EXPECT_EQ(Probe(result).Count("audio"), 0);
  // The note of the outcome and the note on the queue's row must match, so the user sees the same
  // words in both places.
  EXPECT_NE(outcomes[0].note.find("no sound"), std::string::npos);
  EXPECT_EQ(queue.At(0).note, outcomes[0].note);
}

struct FailureCase {
  const char* name;
  const char* clip;
  const char* format;
  const char* fps;
  // The reason only has to appear somewhere within the row's failure text.
  const char* reason;  // part of the row's failure
};

class Failures : public FidelityTest, public ::testing::WithParamInterface<FailureCase> {};

// A row that could not be made says why, leaves no file, and the batch says it once.
TEST_P(Failures, AreToldAndLeaveNothing) {
  const FailureCase& c = GetParam();
  UseRate(c.fps);
  SaveInto(scratch / "results");
  // Convert reads only the format's name, so the extension and the sound codec are left empty
  // here.
  const std::filesystem::path result = Convert(c.clip, {c.format, "", ""});
  EXPECT_TRUE(result.empty());
  ASSERT_FALSE(outcomes.empty());
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].converted);
  EXPECT_NE(outcomes[0].failure.find(c.reason), std::string::npos)
      << "told: " << outcomes[0].failure;
  EXPECT_EQ(queue.At(0).failure, outcomes[0].failure);
  // The results folder must exist, so that being empty shows the failed row left no partial output
  // behind.
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "results"));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(FailureCase{"mpeg1_at_15_fps", "avchd.mts", "MPG1", "15", "encoder"},
                      FailureCase{"first_2000_bytes", "first_2000.mts", "Avi", "25", "sound"},
                      FailureCase{"no_picture_decodable", "tables_only.mts", "Avi", "25",
                                  "picture"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FidelityTest, AnOutputFolderThatCannotBeWrittenIsFoundBeforeEncoding) {
  SaveInto(scratch / "results");
  // The folder is chosen and then removed, so the batch meets a destination that no longer exists.
  std::filesystem::remove(scratch / "results");
  AddSource("avchd.mts", "clip.mts");
  outcomes = RunBatch();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_NE(outcomes[0].failure.find("cannot write here"), std::string::npos);
  EXPECT_EQ(status.decoded_frames.load(), 0);  // no pass ran
  EXPECT_EQ(queue.At(0).failure, outcomes[0].failure);
}

}  // namespace
