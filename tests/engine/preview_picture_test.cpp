/*
 * Tests how PreviewPicture picks which decoded pictures reach the preview and how it draws them.
 * Pictures are made by hand in RGB24 and offered one at a time, with a flag saying whether their
 * decode failed. The engine's preview state keeps a countdown, an overlay and a scaler from one
 * call to the next, and from one job to the next. A picture counts as shown when the countdown is
 * back at 10 right after the call. Drawing tests point the preview at a shared surface, clear it
 * first, then read its pixels back to find the painted area and its colours.
 */
#include "engine/picture/preview_picture.h"

#include <ostream>
#include <string>
#include <vector>

#include "engine/three_passes.h"
#include "preview/shared_screen.h"

namespace {

// A decoder's description and one picture of it, made by hand: the left half of the picture
// in one colour, the right half in another.
struct HandMadePicture {
  CodecContextPtr decoder;
  FramePtr picture;
};

// Each row is found through linesize rather than width times three, since rows may be padded; with
// an odd width such as 47 the left colour takes the first 23 columns and the right the other 24.
HandMadePicture MakePicture(int width, int height, AVRational sample_aspect, Rgb left, Rgb right) {
  HandMadePicture made{CodecContextPtr(avcodec_alloc_context3(nullptr)),
                       FramePtr(av_frame_alloc())};
  AVCodecContext& decoder = *made.decoder;
  decoder.codec_type = AVMEDIA_TYPE_VIDEO;
  decoder.width = width;
  decoder.height = height;
  decoder.pix_fmt = AV_PIX_FMT_RGB24;
  // Placement follows the decoder's sample aspect: Wide_pixels gives 4:3 here and expects a 16:9
  // place.
  decoder.sample_aspect_ratio = sample_aspect;
  AVFrame& picture = *made.picture;
  picture.format = AV_PIX_FMT_RGB24;
  picture.width = width;
  picture.height = height;
  // The picture's own idea of its pixel shape is not the one shown.
  picture.sample_aspect_ratio = {1, 1};
  EXPECT_EQ(av_frame_get_buffer(&picture, 0), 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.data[0] + y * picture.linesize[0];
    for (int x = 0; x < width; ++x) {
      const Rgb& colour = x < width / 2 ? left : right;
      row[3 * x] = colour.red;
      row[3 * x + 1] = colour.green;
      row[3 * x + 2] = colour.blue;
    }
  }
  return made;
}

// How each picture of a run meets the preview: '1' on, '0' off, 'x' on but its decode failed.
struct CountdownCase {
  const char* name;
  // One character per picture, in order; its length is the number of calls.
  std::string pictures;
  std::vector<int> shown;  // counted from 1
  // The countdown after the last picture: it keeps falling while the preview is off, so 15
  // pictures off from the start leave -5.
  int32_t countdown_after;
};

// Gives gtest the case's name for its messages instead of a dump of its bytes.
void PrintTo(const CountdownCase& countdown, std::ostream* out) {
  *out << countdown.name;
}

class PreviewCountdownTest : public EngineTest,
                             public ::testing::WithParamInterface<CountdownCase> {};

// Without a surface nothing is drawn, but a shown picture still starts the count again.
TEST_P(PreviewCountdownTest, EveryTenthPictureIsShownWhileThePreviewIsOn) {
  const CountdownCase& countdown = GetParam();
  const HandMadePicture made = MakePicture(16, 16, {1, 1}, kRed, kRed);
  std::vector<int> shown;
  for (size_t i = 0; i < countdown.pictures.size(); ++i) {
    const char picture = countdown.pictures[i];
    // Only '0' turns the preview off; 'x' keeps it on and passes the failed decode on below.
    status.preview_enabled = picture != '0';
    PreviewPicture(engine->preview, status.preview_enabled, *made.decoder, *made.picture,
                   picture == 'x');
    // A shown picture sets the countdown back to 10, so reading 10 here marks it shown; in
    // On_throughout that happens at 10, 20 and 30.
    if (engine->preview.countdown == 10) shown.push_back(static_cast<int>(i) + 1);
  }
  EXPECT_EQ(shown, countdown.shown);
  EXPECT_EQ(engine->preview.countdown, countdown.countdown_after);
  // No surface is set in this fixture, so no overlay is made even for shown pictures.
  EXPECT_EQ(engine->preview.overlay, nullptr);
}

// In Decode_failed_at_its_turn the tenth picture is due but failed, so the eleventh is shown
// instead and the twelfth leaves 9; in Off_at_its_turn pictures 10 to 12 are off, the count runs
// below zero, and the thirteenth, the next one on, is shown at once.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PreviewCountdownTest,
    ::testing::Values(
        CountdownCase{"On_throughout", std::string(30, '1'), {10, 20, 30}, 10},
        // The first picture after a long pause is shown at once, then every tenth.
        CountdownCase{
            "Turned_on_midway", std::string(25, '0') + std::string(21, '1'), {26, 36, 46}, 10},
        CountdownCase{"Off_throughout", std::string(15, '0'), {}, -5},
        CountdownCase{"Decode_failed_at_its_turn", std::string(9, '1') + "x11", {11}, 9},
        CountdownCase{"Off_at_its_turn", std::string(9, '1') + "0001", {13}, 10}),
    [](const ::testing::TestParamInfo<CountdownCase>& info) {
      return std::string(info.param.name);
    });

// A surface whose screen was never set up acts like none: the tenth picture restarts the count but
// makes no overlay.
TEST_F(EngineTest, WithoutAScreenNothingIsDrawnButTheCountStartsAgain) {
  PreviewSurface never_set_up;
  engine->preview.surface = &never_set_up;
  status.preview_enabled = true;
  const HandMadePicture made = MakePicture(16, 16, {1, 1}, kRed, kRed);
  for (int i = 0; i < 10; ++i)
    PreviewPicture(engine->preview, status.preview_enabled, *made.decoder, *made.picture, false);
  EXPECT_EQ(engine->preview.countdown, 10);
  EXPECT_EQ(engine->preview.overlay, nullptr);
}

class PreviewDrawingTest : public ThreePassTest {
 protected:
  void SetUp() override {
    // Every test draws onto the one shared surface, so it is cleared first and earlier tests leave
    // no pixels behind.
    ASSERT_NE(surface.screen, nullptr);
    engine->preview.surface = &surface;
    ClearPreviewSurface(&surface);
  }

  // Offers the same picture `count` times with the preview on.
  void Offer(const HandMadePicture& made, int count, bool decode_failed = false) {
    status.preview_enabled = true;
    for (int i = 0; i < count; ++i) {
      PreviewPicture(engine->preview, status.preview_enabled, *made.decoder, *made.picture,
                     decode_failed);
    }
  }

  PreviewSurface& surface = SharedSurface();
};

struct DrawCase {
  const char* name;
  int width;
  int height;
  AVRational sample_aspect;
  Rgb left;
  Rgb right;
  // Where the picture should land on the shared screen; the cases' rectangles reach 160 columns
  // across or 100 rows down.
  PreviewRect place;
};

void PrintTo(const DrawCase& draw, std::ostream* out) {
  *out << draw.name;
}

class PreviewPlacementTest : public PreviewDrawingTest,
                             public ::testing::WithParamInterface<DrawCase> {};

TEST_P(PreviewPlacementTest, TheTenthPictureFillsItsPlaceInItsOwnColours) {
  const DrawCase& draw = GetParam();
  const HandMadePicture made =
      MakePicture(draw.width, draw.height, draw.sample_aspect, draw.left, draw.right);
  // Nine pictures leave the countdown short of its turn, so nothing is drawn and no overlay exists
  // yet.
  Offer(made, 9);
  EXPECT_TRUE(AllBlack(CopiedPixels(surface)));
  EXPECT_EQ(engine->preview.overlay, nullptr);

  Offer(made, 1);
  const PreviewPixels pixels = CopiedPixels(surface);
  const PreviewRect& place = draw.place;
  EXPECT_EQ(PaintedArea(pixels), place);
  // A quarter in from either side, on the top and the bottom row: the halves stay upright.
  for (int y : {place.y, place.y + place.h - 1}) {
    const std::uint32_t left = At(pixels, place.x + place.w / 4, y);
    const std::uint32_t right = At(pixels, place.x + place.w * 3 / 4, y);
    EXPECT_TRUE(LooksLike(left, draw.left)) << "row " << y << " " << std::hex << left;
    EXPECT_TRUE(LooksLike(right, draw.right)) << "row " << y << " " << std::hex << right;
  }
  EXPECT_NE(engine->preview.overlay, nullptr);
}

// Odd_size: 47 by 35 fitted to 100 rows is about 134 columns; without its bit of value 2 that is
// 132, centred at (160 - 132) / 2 = 14. Square_pixels keeps 133, whose bit of value 2 is already
// clear.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PreviewPlacementTest,
    ::testing::Values(
        // 4:3 pixels make this 16:9: fitted to the width, 90 rows lose their bit of value 2.
        DrawCase{"Wide_pixels", 48, 36, {4, 3}, kRed, kRed, {0, 6, 160, 88}},
        DrawCase{"Square_pixels", 48, 36, {1, 1}, kBlue, kRed, {13, 0, 133, 100}},
        DrawCase{"Odd_size", 47, 35, {1, 1}, kRed, kBlue, {14, 0, 132, 100}}),
    [](const ::testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

TEST_F(PreviewDrawingTest, PicturesOfOneSizeAreDrawnOnOneOverlayWithOneScaler) {
  const HandMadePicture made = MakePicture(48, 36, {1, 1}, kRed, kRed);
  Offer(made, 10);
  const SDL_Overlay* overlay = engine->preview.overlay.get();
  const SwsContext* scaler = engine->preview.scaler.get();
  ASSERT_NE(overlay, nullptr);
  ASSERT_NE(scaler, nullptr);
  ClearPreviewSurface(&surface);
  Offer(made, 10);
  EXPECT_FALSE(AllBlack(CopiedPixels(surface)));
  // The second ten pictures are the same size as the first, so the overlay and scaler they made
  // must be reused, checked by address.
  EXPECT_EQ(engine->preview.overlay.get(), overlay);
  EXPECT_EQ(engine->preview.scaler.get(), scaler);

  // A picture twice as large gets an overlay of its own width; (80, 50) lies inside its 4:3 place,
  // so it must now be blue.
  const HandMadePicture larger = MakePicture(96, 72, {1, 1}, kBlue, kBlue);
  Offer(larger, 10);
  EXPECT_EQ(engine->preview.overlay->w, 96);
  EXPECT_TRUE(LooksLike(At(CopiedPixels(surface), 80, 50), kBlue));
}

TEST_F(PreviewDrawingTest, APictureWhoseDecodeFailedIsNotDrawnAndTheNextOneIs) {
  const HandMadePicture made = MakePicture(48, 36, {1, 1}, kRed, kRed);
  Offer(made, 9);
  // The tenth picture is due but failed, so it is skipped with no overlay made; the count stays
  // due, so the next picture is drawn and resets it to 10.
  Offer(made, 1, true);
  EXPECT_TRUE(AllBlack(CopiedPixels(surface)));
  EXPECT_EQ(engine->preview.overlay, nullptr);
  Offer(made, 1);
  EXPECT_FALSE(AllBlack(CopiedPixels(surface)));
  EXPECT_EQ(engine->preview.countdown, 10);
}

TEST_F(PreviewDrawingTest, APictureTheScalerCannotTakeIsNotDrawn) {
  HandMadePicture made = MakePicture(48, 36, {1, 1}, kRed, kRed);
  Offer(made, 10);
  ASSERT_NE(engine->preview.overlay, nullptr);
  ClearPreviewSurface(&surface);
  // With no pixel format the scaler cannot take the picture; the test expects nothing drawn, the
  // old overlay dropped and the count still restarted.
  made.picture->format = AV_PIX_FMT_NONE;
  Offer(made, 10);
  EXPECT_TRUE(AllBlack(CopiedPixels(surface)));
  EXPECT_EQ(engine->preview.overlay, nullptr);
  EXPECT_EQ(engine->preview.countdown, 10);
}

// The pictures the job showed cannot be seen once it cleared the surface, but the last one
// stays in its overlay until the next is shown: shown again, it fills its place.
TEST_F(PreviewDrawingTest, AJobShowsEveryTenthPictureAndEndsBlack) {
  status.preview_enabled = true;
  ASSERT_TRUE(VideoPass(kMp4, ClipPath("anamorphic.mts")).made_file());
  const int32_t pictures = status.decoded_frames;
  ASSERT_GE(pictures, 10);
  // Shows fall on every tenth picture, so with 23 decoded the last show was the twentieth and 3
  // more left the countdown at 7.
  EXPECT_EQ(engine->preview.countdown, 10 - pictures % 10);
  EXPECT_TRUE(AllBlack(CopiedPixels(surface)));

  ASSERT_NE(engine->preview.overlay, nullptr);
  // 1440 by 1080 with 4:3 pixels shows as 1920 by 1080, 16:9, so it lands where the Wide_pixels
  // case did.
  const PictureShape anamorphic{1440, 1080, 4, 3};
  ShowPreviewOverlay(surface, *engine->preview.overlay, anamorphic);
  const PreviewRect place = FitPreview(kSharedScreenWidth, kSharedScreenHeight, anamorphic);
  ASSERT_EQ(place, (PreviewRect{0, 6, 160, 88}));
  const PreviewPixels pixels = CopiedPixels(surface);
  int painted_inside = 0;
  for (int y = 0; y < kSharedScreenHeight; ++y) {
    for (int x = 0; x < kSharedScreenWidth; ++x) {
      const bool inside =
          x >= place.x && x < place.x + place.w && y >= place.y && y < place.y + place.h;
      const bool painted = !IsBlack(At(pixels, x, y));
      if (!inside) {
        ASSERT_FALSE(painted) << x << "," << y;
      }
      painted_inside += painted;
    }
  }
  EXPECT_GT(painted_inside, place.w * place.h * 9 / 10);
}

TEST_F(PreviewDrawingTest, ThePictureCountRunsOnIntoTheNextJob) {
  status.preview_enabled = false;
  ASSERT_TRUE(VideoPass(kMp4, ClipPath("short_part.mts")).made_file());
  const int32_t first_job = status.decoded_frames;
  ASSERT_GE(first_job, 10);
  // With the preview off nothing was shown, so the countdown fell from 10 once per picture and is
  // now at or below zero.
  EXPECT_EQ(engine->preview.countdown, 10 - first_job);
  EXPECT_EQ(engine->preview.overlay, nullptr);

  // The first picture of the next job is due at once; then every tenth.
  std::filesystem::remove(VideoTemp(kMp4));
  status.preview_enabled = true;
  ASSERT_TRUE(VideoPass(kMp4, ClipPath("anamorphic.mts")).made_file());
  const int32_t second_job = status.decoded_frames;
  ASSERT_GE(second_job, 10);
  // The first picture finds the count at or below zero and is shown at once, then every tenth:
  // with 25 decoded the last show was the 21st, and 4 more leave 6.
  EXPECT_EQ(engine->preview.countdown, 10 - (second_job - 1) % 10);
  EXPECT_NE(engine->preview.overlay, nullptr);
  EXPECT_TRUE(AllBlack(CopiedPixels(surface)));
}

}  // namespace
