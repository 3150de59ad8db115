// Recordings whose clocks lie, copied as they are into MKV (original) and MP4 (original): each
// result lasts as long as its pictures, decodes cleanly and says which clock it mended. Once
// they followed the damaged stamps into results of minutes to hours.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "batch/worker_fixture.h"

namespace {

constexpr double kPicture = 0.04;  // seconds: the clips run at 25 pictures a second
// What a mended result may run past its pictures: the sound's last packet. (A clock may keep a
// few gaps of up to a second; these clips' damage leaves none to keep.)
constexpr double kSoundEnd = 0.1;

constexpr char kSoundNote[] = "the sound's clock is damaged: placed at the picture";
constexpr char kPictureNote[] = "the picture's clock is damaged: converted at its nominal rate";

struct ClockCase {
  const char* name;
  const char* clip;
  const char* note;  // what the row says it mended
};

struct CopiedClockCase {
  ClockCase damage;
  const char* format;
};

void PrintTo(const CopiedClockCase& test, std::ostream* out) {
  *out << test.damage.clip << " to " << test.format;
}

constexpr ClockCase kDamages[] = {
    {"SoundHourLate", "sound_hour_late.mts", kSoundNote},
    {"PictureHourLateLpcm", "picture_hour_late_lpcm.m2ts", kSoundNote},
    {"SoundThirtySecondsEarly", "sound_early.mts", kSoundNote},
    {"PictureClockStepsBack", "picture_clock_back.mts", kPictureNote},
    {"SoundClockStepsBack", "sound_clock_back.mts", kSoundNote},
    // The first picture's presentation time alone 45 minutes late: the picture's start is
    // taken from its decoding times. Once the sound was placed at that one time, and the MKV
    // lasted 45 minutes.
    {"FirstPictureLate", "first_picture_late.mts", kPictureNote},
};

std::vector<CopiedClockCase> AllCases() {
  std::vector<CopiedClockCase> cases;
  for (const char* format : {"MKV (original)", "MP4 (original)"}) {
    for (const ClockCase& damage : kDamages) cases.push_back({damage, format});
  }
  return cases;
}

class CopiedClockTest : public WorkerTest, public ::testing::WithParamInterface<CopiedClockCase> {
 protected:
  RowOutcome Convert(const std::string& clip) {
    UseFormat(GetParam().format);
    AddSource(clip, "recording" + std::to_string(++runs_) + ".mts");
    const std::vector<RowOutcome> rows = RunBatch();
    // The next batch converts only the row added for it.
    UntickAll();
    if (rows.size() == 1) return rows.back();
    ADD_FAILURE() << rows.size() << " rows tried";
    return {};
  }

  int runs_ = 0;
};

TEST_P(CopiedClockTest, LastsAsLongAsItsPicturesAndSaysWhatItMended) {
  const ClockCase& damage = GetParam().damage;
  const RowOutcome clean = Convert("clock_clean.mts");
  ASSERT_TRUE(clean.converted) << clean.failure;
  EXPECT_EQ(clean.note.find("clock"), std::string::npos) << clean.note;

  const RowOutcome mended = Convert(damage.clip);
  ASSERT_TRUE(mended.converted) << mended.failure;
  const ProbedFile result = Probe(mended.output);
  const ProbedStream* picture = result.First("video");
  const ProbedStream* sound = result.First("audio");
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(sound, nullptr);
  const double pictures_length = picture->frames * kPicture;
  EXPECT_GT(picture->frames, 0);
  EXPECT_LT(result.duration, pictures_length + kSoundEnd) << picture->frames << " pictures";
  EXPECT_LT(sound->duration, pictures_length + kSoundEnd);
  EXPECT_NE(mended.note.find(damage.note), std::string::npos) << mended.note;
  EXPECT_EQ(DecodeErrors(mended.output), "");
}

INSTANTIATE_TEST_SUITE_P(Damages, CopiedClockTest, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           std::string format = info.param.format;
                           return std::string(info.param.damage.name) +
                                  (format.find("MKV") == 0 ? "Mkv" : "Mp4");
                         });

}  // namespace
