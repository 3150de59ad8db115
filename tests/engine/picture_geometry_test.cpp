/*
 * Checks how a job's video request becomes picture geometry. ApplyVideoRequest turns the asked fps
 * into an exact rate and the aspect choice into an aspect. SampleAspectRatio derives the pixel
 * shape from size and aspect, ParseAspect reads aspect text, and WriteRateLimits writes encoder
 * rate limits into an OptionStore. Each test gets a fresh JobSettings and OptionStore from the
 * fixture.
 */
#include "engine/job/picture_geometry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

extern "C" {
#include <libavutil/opt.h>
}

namespace {

class PictureGeometryTest : public ::testing::Test {
 protected:
  // The rate limit a video encoder would receive from the store.
  int64_t MaxRate() {
    int64_t value = 0;
    av_opt_get_int(options.codec_defaults(AVMEDIA_TYPE_VIDEO), "maxrate", 0, &value);
    return value;
  }
  JobSettings settings;
  OptionStore options;
};

struct RateCase {
  float fps;
  AVRational expected;
};

void PrintTo(const RateCase& rate, std::ostream* out) {
  *out << rate.fps << " fps";
}

class FrameRateTableTest : public PictureGeometryTest,
                           public ::testing::WithParamInterface<RateCase> {};

TEST_P(FrameRateTableTest, RequestedRateBecomesAnExactFraction) {
  // A rate the table lacks leaves this value, so those cases expect 50/1.
  settings.frame_rate = {50, 1};  // what an input left behind
  settings.request.video.fps = GetParam().fps;
  ApplyVideoRequest(settings);
  EXPECT_EQ(settings.frame_rate.num, GetParam().expected.num) << GetParam().fps;
  EXPECT_EQ(settings.frame_rate.den, GetParam().expected.den) << GetParam().fps;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FrameRateTableTest,
    ::testing::Values(RateCase{29.97f, {30000, 1001}}, RateCase{30.0f, {30, 1}},
                      RateCase{23.976f, {24000, 1001}}, RateCase{24.0f, {24, 1}},
                      RateCase{25.0f, {25, 1}}, RateCase{15.0f, {15, 1}},
                      RateCase{14.985f, {15000, 1001}}, RateCase{12.5f, {25, 2}},
                      RateCase{11.988f, {12000, 1001}}, RateCase{7.5f, {15, 2}},
                      RateCase{6.25f, {25, 4}}, RateCase{5.994f, {6000, 1001}},
                      RateCase{10.0f, {10, 1}}, RateCase{60.0f, {60, 1}},
                      // Outside the table: the input's rate stays.
                      RateCase{50.0f, {50, 1}}, RateCase{48.0f, {50, 1}}, RateCase{0.0f, {50, 1}},
                      RateCase{4.5f, {50, 1}}),
    [](const ::testing::TestParamInfo<RateCase>& info) {
      // The rate in thousandths, truncated, names the case: 12.5 fps gives "12500_mfps".
      std::string name = std::to_string(static_cast<int>(info.param.fps * 1000)) + "_mfps";
      return name;
    });

TEST_F(PictureGeometryTest, MaxRateIsAtLeastNineMegabitsAndMinRateZero) {
  struct Case {
    int32_t requested;
    int64_t expected;
  };
  // Below 9 Mb/s the limit is raised to 9000000. At or above it the request passes unchanged, e.g.
  // 9000001 stays 9000001.
  for (const Case& c : {Case{6000000, 9000000}, Case{9000000, 9000000}, Case{9000001, 9000001},
                        Case{19000000, 19000000}}) {
    WriteRateLimits(c.requested, options);
    EXPECT_EQ(MaxRate(), c.expected) << c.requested;
  }
  int64_t min_rate = -1;
  // It starts at -1, so only a written 0 passes.
  av_opt_get_int(options.codec_defaults(AVMEDIA_TYPE_VIDEO), "minrate", 0, &min_rate);
  EXPECT_EQ(min_rate, 0);
}

TEST_F(PictureGeometryTest, SizeComesFromTheRequestAndAspectFromTheChoice) {
  settings.request.video.width = 720;
  settings.request.video.height = 576;
  settings.aspect_ratio = 1.5f;
  settings.request.video.aspect_choice = 2;
  ApplyVideoRequest(settings);
  EXPECT_EQ(settings.width, 720);
  EXPECT_EQ(settings.height, 576);
  EXPECT_FLOAT_EQ(settings.aspect_ratio, 16.0f / 9.0f);
  // The pixel shape is the aspect times height over width: 16/9 × 576/720 = 64/45.
  EXPECT_EQ(av_cmp_q(SampleAspectRatio(settings), AVRational{64, 45}), 0);

  settings.request.video.aspect_choice = 0;  // no choice: the aspect stays
  settings.aspect_ratio = 1.5f;
  ApplyVideoRequest(settings);
  EXPECT_FLOAT_EQ(settings.aspect_ratio, 1.5f);
}

TEST_F(PictureGeometryTest, FourByThreeAt720x480HasNarrowPixels) {
  settings.width = 720;
  settings.height = 480;
  settings.aspect_ratio = 4.0f / 3.0f;
  // 4/3 × 480/720 = 8/9: the pixels are narrower than they are tall.
  EXPECT_EQ(av_cmp_q(SampleAspectRatio(settings), AVRational{8, 9}), 0);
}

TEST_F(PictureGeometryTest, ParseAspectReadsRatiosAndNumbersAndIgnoresNonsense) {
  struct Case {
    const char* text;
    float expected;  // 0.5 means "unchanged"
  };
  // Valid text is a positive w:h ratio or a plain number. A zero side, a space before the colon,
  // words or empty text leave the value as it was.
  for (const Case& c : {Case{"16:9", 16.0f / 9.0f}, Case{"4:3", 4.0f / 3.0f}, Case{"1.85", 1.85f},
                        Case{"0:1", 0.5f}, Case{"16:0", 0.5f}, Case{"16 :9", 0.5f},
                        Case{"wide", 0.5f}, Case{"", 0.5f}}) {
    settings.aspect_ratio = 0.5f;
    ParseAspect(settings, c.text);
    EXPECT_EQ(settings.aspect_ratio, c.expected) << '"' << c.text << '"';
  }
}

}  // namespace
