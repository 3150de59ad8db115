// Interlaced sources: deinterlaced for progressive outputs, kept interlaced on a DVD of their
// own field rate, and progressive sources untouched by any of it.

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/three_passes.h"
#include "support/picture_score.h"

namespace {

// interlaced_50.mts is this moving picture interlaced into 1080i50, top field first.
constexpr char kMoving50p[] = "testsrc2=size=1920x1080:rate=50:duration=1.2";
// woven_fields.avi is this one, woven into 25 pictures a second with no field marks at all.
constexpr char kSmallMoving50p[] = "testsrc2=size=720x576:rate=50:duration=1.2";

// The two modes most tests compare: automatic detection against fields kept woven.
constexpr DeinterlaceMode kAuto = DeinterlaceMode::kAutomatic;
constexpr DeinterlaceMode kWoven = DeinterlaceMode::kKeepInterlaced;

// A deinterlacer must beat weaving by far on a moving picture; within half a dB of the stock
// tool's bwdif counts as the same.
constexpr double kWeaveMargin = 3.0;
// Used in EXPECT_GE: with a stock score of 40.2 dB, ours passes at 39.7 dB or above.
constexpr double kStockTolerance = 0.5;

// Reads the whole file in binary mode for byte-for-byte comparison; a missing file gives an empty
// string.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Builds the scale step of a reference chain, e.g. ScaledTo(1280, 720) gives
// "scale=1280:720:flags=bicubic".
std::string ScaledTo(int width, int height) {
  return "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bicubic";
}

// Adds two ways to make comparison files on top of ThreePassTest, each leaving a renamed result in
// scratch.
class InterlaceTest : public ThreePassTest {
 protected:
  // Runs a full conversion in the given mode and moves the result to the name plus the format's
  // extension, e.g. "ours.mp4", so several results of one test can coexist.
  std::filesystem::path ConvertWith(DeinterlaceMode mode, const OutputFormat& format,
                                    const std::filesystem::path& source, PassChoices request,
                                    const std::string& name) {
    // The request is taken by value, so setting the mode here leaves the caller's choices
    // unchanged.
    request.deinterlace = mode;
    const std::filesystem::path kept = scratch / (name + "." + format.row.extension);
    std::filesystem::rename(Convert(format, source, request), kept);
    // The passes never overwrite a file: the next conversion needs the folder clear.
    for (const std::filesystem::path& step : {AudioCopy(), MuxAudio(format), VideoTemp(format)}) {
      // Removes the audio copy, the muxed audio and the picture temp that the passes left behind.
      std::filesystem::remove(step);
    }
    return kept;
  }

  // The stock tool's bwdif, one picture per frame, kept losslessly; then the same picture pass
  // (scaler and encoder) as ours, so that only the deinterlacing differs.
  std::filesystem::path StockDeinterlaced(const OutputFormat& format,
                                          const std::filesystem::path& source,
                                          const PassChoices& request) {
    // The stock result is encoded losslessly with -qp 0, so what reaches our picture pass is
    // exactly the bwdif output.
    const std::filesystem::path deinterlaced = scratch / "stock_bwdif.mkv";
    RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(source.string()) +
               " -an -vf bwdif=mode=send_frame -c:v libx264 -preset ultrafast -qp 0 " +
               ShellQuote(deinterlaced.string()));
    if (!VideoPass(format, deinterlaced, request).made_file()) return {};
    const std::filesystem::path made = scratch / (std::string("stock.") + format.row.extension);
    // Only the picture pass ran, so VideoTemp is the one file to rename.
    std::filesystem::rename(VideoTemp(format), made);
    return made;
  }
};

// Pairs an output format with the field_order string ffprobe is expected to report for its result.
struct ScoredFormat {
  const OutputFormat* format;
  const char* field_order;  // what ffprobe says of the result
};

class DeinterlacedOutputTest : public InterlaceTest,
                               public ::testing::WithParamInterface<ScoredFormat> {};

TEST_P(DeinterlacedOutputTest, AMovingPictureScoresAsTheStockToolsBwdif) {
  const OutputFormat& format = *GetParam().format;
  const std::filesystem::path source = ClipPath("interlaced_50.mts");
  // 1280x720 is no DVD size, so MPEG-2 is progressive here too.
  const PassChoices request{1280, 720, 25.0f, 12000000, 128000, false};
  // All three results come from the same request, so the only difference between them is the
  // deinterlacing.
  const std::filesystem::path ours = ConvertWith(kAuto, format, source, request, "ours");
  const std::filesystem::path woven = ConvertWith(kWoven, format, source, request, "woven");
  const std::filesystem::path stock = StockDeinterlaced(format, source, request);

  const ProbedFile probed = Probe(ours);
  ASSERT_EQ(probed.Count("video"), 1);
  EXPECT_EQ(probed.First("video")->width, 1280);
  // Per the instantiation below, AVI and MP4 report "unknown" and H.264 and MPEG-2 report
  // "progressive".
  EXPECT_EQ(probed.First("video")->field_order, GetParam().field_order);
  // An empty string means decoding the whole result raised no error.
  EXPECT_EQ(DecodeErrors(ours), "");

  // The reference is the 50p source from which the interlaced clip was made, passed through
  // kTopFieldInstants and then scaled to the output size.
  const std::string reference = std::string(kTopFieldInstants) + "," + ScaledTo(1280, 720);
  const double our_score = LumaPsnr(ours, "", kMoving50p, reference);
  const double woven_score = LumaPsnr(woven, "", kMoving50p, reference);
  const double stock_score = LumaPsnr(stock, "", kMoving50p, reference);
  // A NaN stock score would make both comparisons fail for the wrong reason, so the test stops
  // here first.
  ASSERT_FALSE(std::isnan(stock_score));
  EXPECT_GE(our_score, stock_score - kStockTolerance) << "stock " << stock_score;
  EXPECT_GT(our_score, woven_score + kWeaveMargin) << "woven " << woven_score;
}

// Each test is named after its format's name field.
INSTANTIATE_TEST_SUITE_P(ProgressiveFormats, DeinterlacedOutputTest,
                         ::testing::Values(ScoredFormat{&kAvi, "unknown"},
                                           ScoredFormat{&kMp4, "unknown"},
                                           ScoredFormat{&kH264, "progressive"},
                                           ScoredFormat{&kMpeg2, "progressive"}),
                         [](const auto& info) { return std::string(info.param.format->name); });

// The AVI carries no field marks, so automatic mode has to detect interlacing from the pictures.
// Equal frame counts show that nothing was added or dropped while it decided.
TEST_F(InterlaceTest, FieldsWithoutAnyMarkAreFoundOnTheFirstPictures) {
  const std::filesystem::path source = ClipPath("woven_fields.avi");
  const PassChoices request{720, 576, 25.0f, 12000000, 128000, true};
  const std::filesystem::path ours = ConvertWith(kAuto, kMp4, source, request, "ours");
  const std::filesystem::path woven = ConvertWith(kWoven, kMp4, source, request, "woven");
  const double our_score = LumaPsnr(ours, "", kSmallMoving50p, kTopFieldInstants);
  const double woven_score = LumaPsnr(woven, "", kSmallMoving50p, kTopFieldInstants);
  EXPECT_GT(our_score, woven_score + kWeaveMargin) << our_score << " woven " << woven_score;
  EXPECT_EQ(Probe(ours).First("video")->frames, Probe(woven).First("video")->frames);
}

TEST_F(InterlaceTest, PicturesThatChangeSizePartWayAreAllDeinterlaced) {
  const std::filesystem::path source = ClipPath("resized_interlaced.mts");
  const PassChoices request{640, 480, 25.0f, 4000000, 128000, true};
  const std::filesystem::path ours = ConvertWith(kAuto, kAvi, source, request, "ours");
  const std::filesystem::path woven = ConvertWith(kWoven, kAvi, source, request, "woven");
  EXPECT_EQ(DecodeErrors(ours), "");
  const ProbedFile probed = Probe(ours);
  ASSERT_EQ(probed.Count("video"), 1);
  EXPECT_EQ(probed.First("video")->frames, Probe(woven).First("video")->frames);
  // The last pictures, from the larger recording, are deinterlaced too.
  const std::string last_pictures = "trim=start_frame=20";
  // From picture 20 on, ours is compared against the woven result: a PSNR below 45 dB means those
  // pictures were changed, not left woven.
  EXPECT_LT(LumaPsnr(ours, last_pictures, "movie=" + woven.string(), last_pictures), 45.0);
}

// In a brace-initialized request, the fields left out take PassChoices' defaults, as in the
// Unmarked case.
struct ProgressiveCase {
  const char* name;
  const char* clip;
  const OutputFormat* format;
  PassChoices request;
};

class ProgressiveSourceTest : public InterlaceTest,
                              public ::testing::WithParamInterface<ProgressiveCase> {};

// Runs only the picture pass, once each with kWoven, kAuto and kAlways, keeping each temp file's
// bytes. Even kAlways must leave a progressive source's bytes identical.
TEST_P(ProgressiveSourceTest, ComesOutByteForByteAsWithTheSwitchOff) {
  const ProgressiveCase& test = GetParam();
  const OutputFormat& format = *test.format;
  std::string pictures[3];
  const DeinterlaceMode modes[3] = {kWoven, kAuto, DeinterlaceMode::kAlways};
  for (int mode = 0; mode < 3; ++mode) {
    PassChoices request = test.request;
    request.deinterlace = modes[mode];
    ASSERT_TRUE(VideoPass(format, ClipPath(test.clip), request).made_file());
    pictures[mode] = FileBytes(VideoTemp(format));
    std::filesystem::remove(VideoTemp(format));
  }
  // Keeps two empty or truncated files from passing as equal.
  ASSERT_GT(pictures[0].size(), 1000u);
  // Using == inside EXPECT_TRUE reports a mismatch as false, without printing the file contents.
  EXPECT_TRUE(pictures[0] == pictures[1]);
  EXPECT_TRUE(pictures[0] == pictures[2]);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ProgressiveSourceTest,
    ::testing::Values(
        // The stream says progressive.
        ProgressiveCase{"Mp4", "avchd.mts", &kMp4, {640, 360, 25.0f, 1800000, 128000, false}},
        ProgressiveCase{"H264", "avchd.mts", &kH264, {640, 360, 25.0f, 1800000, 128000, false}},
        ProgressiveCase{"DvdPal", "avchd.mts", &kMpeg2, {720, 576, 25.0f, 6000000, 128000, false}},
        // Nothing says how the fields lie, so idet looks and finds whole pictures.
        ProgressiveCase{"Unmarked", "video_only.avi", &kMp4, {320, 240}}),
    [](const auto& info) { return std::string(info.param.name); });

// One DVD target: source clip, frame height, rate, and the TV standard passed to dvdauthor.
struct DvdCase {
  const char* name;
  const char* clip;
  int height;
  float fps;
  const char* tv_standard;
};

class InterlacedDvdTest : public InterlaceTest, public ::testing::WithParamInterface<DvdCase> {};

// Converts in automatic mode to MPEG-2 at DVD size, expects top-field-first ("tt") output, then
// authors it. AUTHORED is echoed only when dvdauthor exits with zero.
TEST_P(InterlacedDvdTest, StaysInterlacedTopFieldFirstAndAuthorsAsADvd) {
  const DvdCase& test = GetParam();
  const PassChoices request{720, test.height, test.fps, 6000000, 192000, false};
  const std::filesystem::path dvd = ConvertWith(kAuto, kMpeg2, ClipPath(test.clip), request, "dvd");

  const ProbedFile probed = Probe(dvd);
  ASSERT_EQ(probed.Count("video"), 1);
  EXPECT_EQ(probed.First("video")->height, test.height);
  EXPECT_EQ(probed.First("video")->field_order, "tt");
  EXPECT_EQ(probed.Count("audio"), 1);
  EXPECT_EQ(DecodeErrors(dvd), "");

  const std::filesystem::path authored = scratch / "authored";
  const std::string log = RunCommand(std::string("VIDEO_FORMAT=") + test.tv_standard +
                                     " dvdauthor -o " + ShellQuote(authored.string()) + " -t " +
                                     ShellQuote(dvd.string()) + " 2>&1 && echo AUTHORED");
  EXPECT_NE(log.find("AUTHORED"), std::string::npos) << log;
  // Alongside the exit status, the first title set's VOB must exist.
  EXPECT_TRUE(std::filesystem::exists(authored / "VIDEO_TS" / "VTS_01_1.VOB")) << log;
}

INSTANTIATE_TEST_SUITE_P(TvStandards, InterlacedDvdTest,
                         ::testing::Values(DvdCase{"Pal", "interlaced_50.mts", 576, 25.0f, "PAL"},
                                           // Its stream gives 50 a second, counting fields.
                                           DvdCase{"PalCountedInFields", "subtitled.mts", 576,
                                                   25.0f, "PAL"},
                                           DvdCase{"Ntsc", "interlaced.m2ts", 480, 29.97f, "NTSC"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Splits each field out of the MPEG-2 result and compares it with the source at that field's
// instants, scaled to 720x288, half the frame height. The interlaced result must beat the woven
// one by kWeaveMargin on both fields.
TEST_F(InterlaceTest, EachDvdFieldShowsItsOwnInstant) {
  const std::filesystem::path source = ClipPath("interlaced_50.mts");
  const PassChoices request{720, 576, 25.0f, 6000000, 192000, false};
  const std::filesystem::path fields = ConvertWith(kAuto, kMpeg2, source, request, "fields");
  const std::filesystem::path woven = ConvertWith(kWoven, kMpeg2, source, request, "woven");
  // Keeping fields woven gives a progressive-flagged file here; that file is the baseline.
  EXPECT_EQ(Probe(woven).First("video")->field_order, "progressive");
  for (const auto& [field, instants] : {std::pair{"field=top", kTopFieldInstants},
                                        std::pair{"field=bottom", kBottomFieldInstants}}) {
    SCOPED_TRACE(field);
    const std::string reference = std::string(instants) + "," + ScaledTo(720, 288);
    const double field_score = LumaPsnr(fields, field, kMoving50p, reference);
    const double woven_score = LumaPsnr(woven, field, kMoving50p, reference);
    EXPECT_GT(field_score, woven_score + kWeaveMargin) << field_score << " woven " << woven_score;
  }
}

}  // namespace
