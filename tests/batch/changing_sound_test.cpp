// Recordings whose sound changes its rate or codec part way, and a DVD's AC-3 that it may not carry
// as it is: the result's sound keeps its speed, pitch and length whatever the format, and a DVD's
// sound is always AC-3 at 48 kHz that decodes cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "batch/sound_codec_stretches.h"
#include "batch/worker_fixture.h"

namespace {

// The changing clips hold a 500 Hz tone, a second a stretch, three stretches beside three
// seconds of picture at 25 pictures a second.
constexpr double kTone = 500.0;
constexpr double kPicture = 0.04;  // seconds: every result keeps the clips' 25 pictures a second
constexpr int kStretches = 3;
constexpr int kMeasuredRate = 48000;
// A frame or two of sound either way: the fault this guards against was most of a second.
constexpr double kLengthTolerance = 0.1;  // seconds
// Sound that changes its codec is decoded a stretch at a time, each cut where the next starts.
constexpr double kJoinedStretchesTolerance = 0.05;  // seconds
// A clip whose stretches are each a separate AAC encoding plays their priming and padding too.
constexpr double kSeparateAacTolerance = 0.15;  // seconds

// The file's first sound, decoded and mixed to one channel at 48 kHz, as a player hears it.
std::vector<int16_t> HeardSound(const std::filesystem::path& file) {
  const std::string bytes = RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file.string()) +
                                       " -map 0:a:0 -ac 1 -ar " + std::to_string(kMeasuredRate) +
                                       " -f s16le - 2>/dev/null");
  std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
  return samples;
}

// A tone's frequency over one second of the sound, from its upward zero crossings; the tenth of a
// second at each end, where one stretch meets the next, is left out.
double ToneFrequency(const std::vector<int16_t>& sound, int second) {
  const size_t begin = static_cast<size_t>(second) * kMeasuredRate + kMeasuredRate / 10;
  const size_t end = std::min(sound.size(), begin + kMeasuredRate * 8 / 10);
  if (end <= begin + 1) return 0;
  int crossings = 0;
  for (size_t i = begin + 1; i < end; ++i) crossings += sound[i - 1] < 0 && sound[i] >= 0;
  return crossings / (static_cast<double>(end - begin) / kMeasuredRate);
}

struct ChangeCase {
  const char* clip;
  const char* format;
};

void PrintTo(const ChangeCase& change, std::ostream* out) {
  *out << change.clip << " as " << change.format;
}

class ChangingSoundTest : public WorkerTest {
 protected:
  RowOutcome Convert(const std::string& clip, const char* format) {
    AddSource(clip, "recording" + std::to_string(++runs_) + ".m2ts");
    return ConvertQueued(format);
  }

  RowOutcome ConvertQueued(const char* format) {
    UseFormat(format);
    UseSize("320x240");
    const std::vector<RowOutcome> rows = RunBatch();
    UntickAll();
    if (rows.size() != 1) {
      ADD_FAILURE() << rows.size() << " rows tried";
      return {};
    }
    return rows.back();
  }

  // Sound as long as the pictures, the tone at its pitch through every stretch.
  void ExpectToneAsLongAsPictures(const RowOutcome& row, double tolerance) {
    ASSERT_TRUE(row.converted) << row.failure;
    const ProbedFile result = Probe(row.output);
    const ProbedStream* picture = result.First("video");
    ASSERT_NE(picture, nullptr);
    const std::vector<int16_t> sound = HeardSound(row.output);
    EXPECT_NEAR(static_cast<double>(sound.size()) / kMeasuredRate, picture->frames * kPicture,
                tolerance);
    for (int second = 0; second < kStretches; ++second) {
      EXPECT_NEAR(ToneFrequency(sound, second), kTone, kTone / 100) << "second " << second;
    }
    EXPECT_TRUE(TemporaryFolderEmpty());
  }

  // And the whole file decodes cleanly.
  void ExpectWholeTone(const RowOutcome& row, double tolerance = kLengthTolerance) {
    ExpectToneAsLongAsPictures(row, tolerance);
    if (row.converted) {
      EXPECT_EQ(DecodeErrors(row.output), "");
    }
  }

  int runs_ = 0;
};

class SoundChanging : public ChangingSoundTest, public ::testing::WithParamInterface<ChangeCase> {};

// Each stretch was once played at the first stretch's rate (a 500 Hz tone at 334 Hz, 3.9 s of
// sound for 3 s of picture), or at the rate of the last; sound that changed codec stopped
// after its first stretch.
TEST_P(SoundChanging, KeepsItsPitchAndLength) {
  const RowOutcome row = Convert(GetParam().clip, GetParam().format);
  const bool changes_codec = std::string(GetParam().clip) == "ac3_aac_lpcm.m2ts";
  ExpectWholeTone(row, changes_codec ? kJoinedStretchesTolerance : kLengthTolerance);
  if (changes_codec && std::string(GetParam().format).find("original") != std::string::npos) {
    EXPECT_NE(row.note.find("the sound changes its codec part way"), std::string::npos) << row.note;
  }
}

// The camera's AC-3 switching 48, 44.1 and 32 kHz, and Blu-ray LPCM going from 48 to 96 kHz and
// back, in a format of each kind: encoded sound in MPEG-4 and H.264 files, a DVD's AC-3, and
// the camera's own sound beside its own picture. Sound that changes codec (AC-3, AAC, LPCM)
// once stopped after its first stretch, in every format.
constexpr ChangeCase kChanges[] = {
    {"ac3_48_44_32.m2ts", "MP4"},
    {"ac3_48_44_32.m2ts", "MPG2"},
    {"ac3_48_44_32.m2ts", "MP4 H.264"},
    {"ac3_48_44_32.m2ts", "MKV (original)"},
    {"lpcm_48_96_48.m2ts", "MP4"},
    {"lpcm_48_96_48.m2ts", "MPG2"},
    {"lpcm_48_96_48.m2ts", "MP4 H.264"},
    {"lpcm_48_96_48.m2ts", "MKV (original)"},
    {"ac3_aac_lpcm.m2ts", "MP4"},
    {"ac3_aac_lpcm.m2ts", "MPG2"},
    {"ac3_aac_lpcm.m2ts", "MP4 H.264"},
    // The formats that copy the picture stopped the sound with its first codec: it is encoded
    // whole to their own, beside the picture still copied.
    {"ac3_aac_lpcm.m2ts", "MKV (original)"},
    {"ac3_aac_lpcm.m2ts", "MP4 (original)"},
    {"ac3_48_44_32.m2ts", "MP4 (original)"},
    {"lpcm_48_96_48.m2ts", "MP4 (original)"},
};

std::string CaseName(const ::testing::TestParamInfo<ChangeCase>& info) {
  std::string name = std::string(info.param.clip) + "_" + info.param.format;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Changes, SoundChanging, ::testing::ValuesIn(kChanges), CaseName);

// A DVD carries AC-3 at 48 kHz only, and a damaged frame copied into it is heard as a click
// whatever plays it: AC-3 at 32 kHz, changing its rate, or with damaged frames, is encoded for
// it anew. Once each was copied as it was.
TEST_F(ChangingSoundTest, DvdSoundIsCleanAc3At48Kilohertz) {
  for (const char* clip : {"ac3_32.m2ts", "ac3_48_44_32.m2ts", "damaged_sound.mts"}) {
    SCOPED_TRACE(clip);
    const RowOutcome row = Convert(clip, "MPG2");
    ASSERT_TRUE(row.converted) << row.failure;
    const ProbedFile result = Probe(row.output);
    const ProbedStream* sound = result.First("audio");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codec_name, "ac3");
    EXPECT_EQ(sound->sample_rate, 48000);
    EXPECT_EQ(DecodeErrors(row.output), "");
  }
}

// A recording split over two files, whose sound changes its codec within the first (AC-3 to
// AAC) and again where the second starts (LPCM): every file is read a stretch at a time. Once a
// split recording's sound was read as one stream, and stopped after its first stretch.
TEST_F(ChangingSoundTest, ASplitRecordingKeepsEveryStretchOfItsSound) {
  const std::filesystem::path recording = ClipPath("ac3_aac_lpcm.m2ts");
  const std::vector<SoundStretch> stretches = SoundStretches(recording);
  ASSERT_EQ(stretches.size(), 3u);
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(recording));
  const int64_t split = stretches[2].offset;
  const std::filesystem::path first = scratch / "split" / "00000.MTS";
  const std::filesystem::path second = scratch / "split" / "00001.MTS";
  std::filesystem::create_directories(first.parent_path());
  ASSERT_TRUE(CopyByteRange(recording, 0, split, first));
  ASSERT_TRUE(CopyByteRange(recording, split, bytes - split, second));
  for (const char* format : {"MP4 H.264", "MKV (original)", "MP4 (original)"}) {
    SCOPED_TRACE(format);
    QueueRow row;
    row.title = std::string("split ") + format;
    row.source = first;
    row.parts = {{first, std::nullopt, std::nullopt}, {second, std::nullopt, std::nullopt}};
    queue.Move(queue.Add(row), 0);
    ExpectWholeTone(ConvertQueued(format), kJoinedStretchesTolerance);
  }
}

// AAC that changes its rate, copied into MKV (original), kept its first rate's set-up for the
// whole stream: the 44.1 kHz stretch played high and the 32 kHz one did not decode. Its sound
// is encoded whole beside the copied picture. (The clip's pictures step short where each
// stretch's AAC priming moved them: that clock is mended as any, and told of apart.)
TEST_F(ChangingSoundTest, CopiedAacThatChangesItsRateIsEncodedWhole) {
  const RowOutcome row = Convert("aac_48_44_32.m2ts", "MKV (original)");
  ExpectToneAsLongAsPictures(row, kSeparateAacTolerance);
  EXPECT_NE(row.note.find("the sound changes its rate part way"), std::string::npos) << row.note;
}

std::string Ac3Bytes(const std::filesystem::path& file) {
  return RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file.string()) +
                    " -map 0:a:0 -c copy -f ac3 - 2>/dev/null");
}

// The camera's own 48 kHz AC-3, whole, is what a DVD takes best: its frames as recorded.
TEST_F(ChangingSoundTest, DvdKeepsUndamagedAc3AsRecorded) {
  const RowOutcome row = Convert("flash_beep.mts", "MPG2");
  ASSERT_TRUE(row.converted) << row.failure;
  const std::string kept = Ac3Bytes(row.output);
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(Ac3Bytes(ClipPath("flash_beep.mts")).find(kept), std::string::npos);
}

}  // namespace
