// Camcorders' progressive modes inside interlaced streams: found by looking at the pictures,
// and each kind of recording treated as what it is.

#include <cmath>
#include <ostream>
#include <string>

#include "engine/input/picture_kind_survey.h"
#include "engine/three_passes.h"
#include "support/picture_score.h"

namespace {

// The moving pictures the clips of make_clips.sh are made from.
constexpr char kMoving25p[] = "testsrc2=size=960x540:rate=25:duration=1.2";
constexpr char kMoving30p[] = "testsrc2=size=960x540:rate=30000/1001:duration=1.2";
constexpr char kMoving24p[] = "testsrc2=size=960x540:rate=24000/1001:duration=1.5";
// Full HD, unlike the others; the one-picture-per-field test scales it to 960x540 before
// comparing.
constexpr char kMoving50p[] = "testsrc2=size=1920x1080:rate=50:duration=1.2";
constexpr char kJoinedMoving50p[] = "testsrc2=size=960x540:rate=50:duration=1.6";

// Within half a dB counts as the same; a deinterlaced picture where a woven one belongs, or
// the other way round, costs far more than this.
constexpr double kTolerance = 0.5;
// How much better, in dB, a result must be to count as a clear win, as automatic must be against
// deinterlacing every picture.
constexpr double kClearMargin = 3.0;

// Sized 960x540, like the 25p, 30p and 24p references.
const PassChoices kQuarterHd{960, 540, 25.0f, 12000000, 128000, false};

// kind is what SurveyPictureKind must return for the clip.
struct KindCase {
  const char* clip;
  PictureKind kind;
};

class SurveyTest : public ::testing::TestWithParam<KindCase> {};

// Runs the survey alone on the clip's path, with no pass and no engine fixture.
TEST_P(SurveyTest, FindsWhatThePicturesAre) {
  EXPECT_EQ(SurveyPictureKind(ClipPath(GetParam().clip)), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, SurveyTest,
    ::testing::Values(KindCase{"progressive_25_in_50i.mts", PictureKind::kProgressive},
                      KindCase{"progressive_30_in_60i.mts", PictureKind::kProgressive},
                      KindCase{"pulldown_24_in_60i.mts", PictureKind::kPulldown},
                      KindCase{"interlaced_50.mts", PictureKind::kInterlaced},
                      // Under 16 s only the start is looked at: whole pictures, which the
                      // decomber keeps, deinterlacing the others one by one.
                      KindCase{"progressive_then_interlaced.mts", PictureKind::kProgressive},
                      // 6 s of whole pictures, then 10.4 s of interlaced ones: the stretch the
                      // survey seeks to in the middle finds the second part.
                      KindCase{"long_progressive_then_interlaced.mts", PictureKind::kMixed}),
    [](const auto& info) {
      // Names the case by the clip's name up to its first dot, e.g. "interlaced_50".
      std::string name = info.param.clip;
      return name.substr(0, name.find('.'));
    });

// Runs one video pass at a time into a file kept under its own name. Several ways of handling one
// clip can then be scored by luma PSNR against the same reference.
class PictureKindTest : public ThreePassTest {
 protected:
  // The score, kept in the test's report (--gtest_output=xml) for the figures of
  // docs/recordings.md.
  static double Reported(const std::string& name, double score) {
    // RecordProperty adds the figure to the XML report. The score is passed through, so the call
    // can wrap each measurement.
    RecordProperty(name, std::to_string(score));
    return score;
  }

  // Each Pictures call overwrites this, so a test reads picture_kind right after the pass it is
  // about.
  JobOutcome last_outcome;  // of the last video pass

  // The video pass alone, its result kept under `name`.
  std::filesystem::path Pictures(DeinterlaceMode mode, RateChoice rate, const OutputFormat& format,
                                 const std::filesystem::path& source, PassChoices request,
                                 const std::string& name) {
    // The request arrives by value, so setting the mode and rate here leaves the caller's constant
    // as it was.
    request.deinterlace = mode;
    request.rate = rate;
    last_outcome = VideoPass(format, source, request);
    EXPECT_TRUE(last_outcome.made_file());
    const std::filesystem::path kept = scratch / (name + "." + format.row.extension);
    // Every video pass writes to the same temporary path. Renaming it, e.g. to ours.mp4, keeps the
    // next pass from replacing it.
    std::filesystem::rename(VideoTemp(format), kept);
    return kept;
  }

  // The stock tool's `filters`, kept losslessly, then our picture pass at `fps` without a
  // filter of ours, so that only the filtering differs.
  std::filesystem::path Stock(const std::string& filters, const OutputFormat& format,
                              const std::filesystem::path& source, PassChoices request, float fps) {
    const std::filesystem::path filtered = scratch / "stock_filtered.mkv";
    // Encoding at -qp 0 keeps the stock filter's pictures without loss, and -an leaves the sound
    // out.
    RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(source.string()) + " -an -vf " +
               filters + " -c:v libx264 -preset ultrafast -qp 0 " + ShellQuote(filtered.string()));
    // The stock filters already set the rate, so the pass is asked for that same fps with
    // kAsAsked.
    request.fps = fps;
    return Pictures(DeinterlaceMode::kAutomatic, RateChoice::kAsAsked, format, filtered, request,
                    "stock");
  }
};

// rate is written as ffprobe shows r_frame_rate, e.g. "25/1".
struct WholeCase {
  const char* name;
  const char* clip;
  const char* moving;
  const char* rate;
};

class WholePicturesTest : public PictureKindTest,
                          public ::testing::WithParamInterface<WholeCase> {};

// Three passes over one clip. Automatic must match keeping the fields woven to within 0.5 dB, and
// must beat deinterlacing every picture by more than 3 dB.
TEST_P(WholePicturesTest, GoOnAsTheyWereShotAtTheirOwnRate) {
  const WholeCase& test = GetParam();
  const std::filesystem::path source = ClipPath(test.clip);
  const std::filesystem::path ours = Pictures(
      DeinterlaceMode::kAutomatic, RateChoice::kSameAsRecording, kMp4, source, kQuarterHd, "ours");
  // Checked before the next pass replaces last_outcome.
  EXPECT_EQ(last_outcome.picture_kind, PictureKind::kProgressive);
  const std::filesystem::path woven =
      Pictures(DeinterlaceMode::kKeepInterlaced, RateChoice::kSameAsRecording, kMp4, source,
               kQuarterHd, "woven");
  const std::filesystem::path always = Pictures(
      DeinterlaceMode::kAlways, RateChoice::kSameAsRecording, kMp4, source, kQuarterHd, "always");
  // The rate stays the recording's own: 25/1 for 25p in 50i, 30000/1001 for 30p in 60i.
  EXPECT_EQ(Probe(ours).First("video")->r_frame_rate, test.rate);
  // The second and fourth arguments filter our file and the reference, as the joined-recording
  // test shows; empty means none.
  const double our_score = Reported("our", LumaPsnr(ours, "", test.moving, ""));
  const double woven_score = Reported("woven", LumaPsnr(woven, "", test.moving, ""));
  const double always_score = Reported("always", LumaPsnr(always, "", test.moving, ""));
  // A NaN would make each comparison below fail without saying why, so the assert stops there
  // instead.
  ASSERT_FALSE(std::isnan(woven_score));
  EXPECT_GE(our_score, woven_score - kTolerance) << "woven " << woven_score;
  EXPECT_GT(our_score, always_score + kClearMargin) << "always " << always_score;
}

INSTANTIATE_TEST_SUITE_P(Modes, WholePicturesTest,
                         ::testing::Values(WholeCase{"TopFirst25", "progressive_25_in_50i.mts",
                                                     kMoving25p, "25/1"},
                                           WholeCase{"BottomFirst30", "progressive_30_in_60i.mts",
                                                     kMoving30p, "30000/1001"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pass must find pulldown and give 24000/1001. The stock fieldmatch and decimate, told the top
// field comes first, set the bar to within 0.5 dB.
TEST_F(PictureKindTest, PulldownIsUndoneBackTo24PicturesASecond) {
  const std::filesystem::path source = ClipPath("pulldown_24_in_60i.mts");
  const std::filesystem::path ours = Pictures(
      DeinterlaceMode::kAutomatic, RateChoice::kSameAsRecording, kMp4, source, kQuarterHd, "ours");
  EXPECT_EQ(last_outcome.picture_kind, PictureKind::kPulldown);
  EXPECT_EQ(Probe(ours).First("video")->r_frame_rate, "24000/1001");
  const std::filesystem::path stock =
      Stock("fieldmatch=order=tff,decimate", kMp4, source, kQuarterHd, 23.976f);
  const double our_score = Reported("our", LumaPsnr(ours, "", kMoving24p, ""));
  const double stock_score = Reported("stock", LumaPsnr(stock, "", kMoving24p, ""));
  ASSERT_FALSE(std::isnan(stock_score));
  EXPECT_GE(our_score, stock_score - kTolerance) << "stock " << stock_score;
}

// 3:2 pulldown however the stream was coded (make_clips.sh telecined_24): x264's MBAFF told
// the fields' order, or told nothing and so naming the top field first whatever the pictures
// show; MPEG-2 frame pictures coded as fields. (x264 has no field pictures, PAFF, and no
// encoder in Debian's libavcodec makes them without hardware.)
constexpr char kTelecinedMoving[] = "testsrc2=size=720x480:rate=24000/1001:duration=2";
// 720x480, the size of the telecined and flagged references.
const PassChoices kSd{720, 480, 25.0f, 8000000, 128000, false};

struct TelecinedCase {
  const char* clip;
  const char* first_field;  // as the pictures show it: the stock tool is told it
};

void PrintTo(const TelecinedCase& test, std::ostream* out) {
  *out << test.clip;
}

// 24p with 3:2 pulldown by flags alone (x264's pulldown=32): whole pictures are coded, each
// told to show for three fields or two. Nothing is to be undone.
constexpr char kFlaggedMoving[] = "testsrc2=size=720x480:rate=24000/1001:duration=2";

class TelecinedTest : public PictureKindTest,
                      public ::testing::WithParamInterface<TelecinedCase> {};

TEST_P(TelecinedTest, IsUndoneAsWellAsTheStockToolTold) {
  const TelecinedCase& test = GetParam();
  const std::filesystem::path source = ClipPath(test.clip);
  // The survey's field order must match what the pictures show, even in clips whose stream says
  // nothing or names the top field regardless.
  const bool top_first = std::string(test.first_field) == "tff";
  EXPECT_EQ(SurveyPictures(source).first_field, top_first ? FirstField::kTop : FirstField::kBottom);
  const std::filesystem::path ours = Pictures(
      DeinterlaceMode::kAutomatic, RateChoice::kSameAsRecording, kMp4, source, kSd, "ours");
  EXPECT_EQ(last_outcome.picture_kind, PictureKind::kPulldown);
  EXPECT_EQ(Probe(ours).First("video")->r_frame_rate, "24000/1001");
  const std::filesystem::path stock =
      Stock(std::string("fieldmatch=order=") + test.first_field + ",decimate", kMp4, source, kSd,
            23.976f);
  const double our_score = Reported("our", LumaPsnr(ours, "", kTelecinedMoving, ""));
  const double stock_score = Reported("stock", LumaPsnr(stock, "", kTelecinedMoving, ""));
  ASSERT_FALSE(std::isnan(stock_score));
  // Our pass relies on its own survey of the field order, yet must come within 0.5 dB of the stock
  // tool that was told the right one.
  EXPECT_GE(our_score, stock_score - kTolerance) << "stock " << stock_score;
}

INSTANTIATE_TEST_SUITE_P(Codings, TelecinedTest,
                         ::testing::Values(TelecinedCase{"telecined_top_h264.mts", "tff"},
                                           TelecinedCase{"telecined_bottom_h264.mts", "bff"},
                                           TelecinedCase{"telecined_top_h264_told.mts", "tff"},
                                           TelecinedCase{"telecined_bottom_h264_told.mts", "bff"},
                                           TelecinedCase{"telecined_top_mpeg2.mts", "tff"},
                                           TelecinedCase{"telecined_bottom_mpeg2.mts", "bff"}),
                         [](const auto& info) {
                           // Drops the "telecined_" prefix and the extension:
                           // "telecined_top_h264.mts" gives "top_h264".
                           std::string name = info.param.clip;
                           return name.substr(std::string("telecined_").size(),
                                              name.find('.') - std::string("telecined_").size());
                         });

// On the stock side the null filter leaves the clip's pictures unfiltered, so both sides keep
// every coded picture.
TEST_F(PictureKindTest, PulldownByRepeatFlagsKeepsEveryWholePicture) {
  const std::filesystem::path source = ClipPath("pulldown_by_flags.mts");
  const std::filesystem::path ours = Pictures(
      DeinterlaceMode::kAutomatic, RateChoice::kSameAsRecording, kMp4, source, kSd, "ours");
  EXPECT_NE(last_outcome.picture_kind, PictureKind::kPulldown);
  EXPECT_EQ(Probe(ours).First("video")->r_frame_rate, "24000/1001");
  const std::filesystem::path stock = Stock("null", kMp4, source, kSd, 23.976f);
  const double our_score = Reported("our", LumaPsnr(ours, "", kFlaggedMoving, ""));
  const double stock_score = Reported("stock", LumaPsnr(stock, "", kFlaggedMoving, ""));
  ASSERT_FALSE(std::isnan(stock_score));
  EXPECT_GE(our_score, stock_score - kTolerance) << "stock " << stock_score;
}

// The pass is asked for 29.97 fps, with no tolerance. The automatic pass must score at least what
// deinterlacing every picture does, against the 24p reference.
TEST_F(PictureKindTest, PulldownAt30PicturesASecondIsNoWorseThanDeinterlacing) {
  const std::filesystem::path source = ClipPath("pulldown_24_in_60i.mts");
  PassChoices request = kQuarterHd;
  request.fps = 29.97f;
  const std::filesystem::path ours =
      Pictures(DeinterlaceMode::kAutomatic, RateChoice::kAsAsked, kMp4, source, request, "ours");
  const std::filesystem::path always =
      Pictures(DeinterlaceMode::kAlways, RateChoice::kAsAsked, kMp4, source, request, "always");
  // The asked 29.97 gives 30000/1001, even though the reference moves at 24000/1001.
  EXPECT_EQ(Probe(ours).First("video")->r_frame_rate, "30000/1001");
  const double our_score = Reported("our", LumaPsnr(ours, "", kMoving24p, ""));
  const double always_score = Reported("always", LumaPsnr(always, "", kMoving24p, ""));
  ASSERT_FALSE(std::isnan(always_score));
  EXPECT_GE(our_score, always_score) << "always " << always_score;
}

// kOnePerField gives one picture per field, 50/1 here, as bwdif's send_field does on the stock
// side.
TEST_F(PictureKindTest, SmoothMotionGivesAPictureForEachField) {
  const std::filesystem::path source = ClipPath("interlaced_50.mts");
  const std::filesystem::path ours = Pictures(DeinterlaceMode::kAutomatic, RateChoice::kOnePerField,
                                              kMp4, source, kQuarterHd, "ours");
  EXPECT_EQ(last_outcome.picture_kind, PictureKind::kInterlaced);
  EXPECT_EQ(Probe(ours).First("video")->r_frame_rate, "50/1");
  const std::filesystem::path stock =
      Stock("bwdif=mode=send_field", kMp4, source, kQuarterHd, 50.0f);
  // The 1920x1080 reference is scaled to the outputs' 960x540 before comparing.
  const std::string reference = "scale=960:540:flags=bicubic";
  const double our_score = Reported("our", LumaPsnr(ours, "", kMoving50p, reference));
  const double stock_score = Reported("stock", LumaPsnr(stock, "", kMoving50p, reference));
  ASSERT_FALSE(std::isnan(stock_score));
  EXPECT_GE(our_score, stock_score - kTolerance) << "stock " << stock_score;
}

// The joined clip is scored in two parts. The whole pictures must match the woven pass to within
// 0.5 dB. The interlaced ones must beat it by more than 3 dB.
TEST_F(PictureKindTest, EachPartOfAJoinedRecordingIsTreatedAsItIs) {
  const std::filesystem::path source = ClipPath("progressive_then_interlaced.mts");
  const std::filesystem::path ours = Pictures(
      DeinterlaceMode::kAutomatic, RateChoice::kSameAsRecording, kMp4, source, kQuarterHd, "ours");
  const std::filesystem::path woven =
      Pictures(DeinterlaceMode::kKeepInterlaced, RateChoice::kSameAsRecording, kMp4, source,
               kQuarterHd, "woven");
  // 20 whole pictures, then 20 interlaced ones; the first picture after the change is left
  // out, as a deinterlacer looks at its neighbours.
  for (const auto& [part, pictures] :
       {std::pair{"whole", "trim=end_frame=20"}, std::pair{"interlaced", "trim=start_frame=21"}}) {
    SCOPED_TRACE(part);
    // The reference goes through kTopFieldInstants and then the same trim as our file, so both
    // sides cover the same pictures.
    const std::string reference = std::string(kTopFieldInstants) + "," + pictures;
    const double our_score = Reported("our", LumaPsnr(ours, pictures, kJoinedMoving50p, reference));
    const double woven_score =
        Reported("woven", LumaPsnr(woven, pictures, kJoinedMoving50p, reference));
    ASSERT_FALSE(std::isnan(woven_score));
    if (std::string(part) == "whole") {
      EXPECT_GE(our_score, woven_score - kTolerance) << our_score << " woven " << woven_score;
    } else {
      EXPECT_GT(our_score, woven_score + kClearMargin) << our_score << " woven " << woven_score;
    }
  }
}

struct KeptCase {
  const char* clip;
  const char* field_order;
};

class KeptInterlacedTest : public PictureKindTest,
                           public ::testing::WithParamInterface<KeptCase> {};

// When the pictures are kept interlaced, no survey runs, so the outcome reports kNotLooked. The
// H.264 output must carry the source's field order and decode without errors.
TEST_P(KeptInterlacedTest, H264IsEncodedInterlacedInTheSourcesOrder) {
  const std::filesystem::path kept =
      Pictures(DeinterlaceMode::kKeepInterlaced, RateChoice::kSameAsRecording, kH264,
               ClipPath(GetParam().clip), kQuarterHd, "kept");
  EXPECT_EQ(last_outcome.picture_kind, PictureKind::kNotLooked);
  // ffprobe's field_order reads "tt" for top field first and "bb" for bottom first.
  EXPECT_EQ(Probe(kept).First("video")->field_order, GetParam().field_order);
  EXPECT_EQ(DecodeErrors(kept), "");
}

// Cases are named by their field order, which differs between them.
INSTANTIATE_TEST_SUITE_P(FieldOrders, KeptInterlacedTest,
                         ::testing::Values(KeptCase{"interlaced_50.mts", "tt"},
                                           KeptCase{"progressive_30_in_60i.mts", "bb"}),
                         [](const auto& info) { return std::string(info.param.field_order); });

}  // namespace
