// What --list says of a recording's pictures, from their flags alone: each kind a camera
// records, and a picture that is not H.264.

#include "inspect/picture_flags.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/media_probe.h"

namespace {

struct FlagCase {
  const char* clip;
  FlaggedPictures flagged;
};

class PictureFlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(PictureFlagsTest, ReadsWhatTheHeadersSay) {
  EXPECT_EQ(ReadFlaggedPictures(ClipPath(GetParam().clip)), GetParam().flagged);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, PictureFlagsTest,
    ::testing::Values(FlagCase{"dated.mts", FlaggedPictures::kProgressive},
                      FlagCase{"interlaced.m2ts", FlaggedPictures::kInterlaced},
                      // Whole pictures in fields, and 24p spread over them: only a look at
                      // the decoded pictures tells them from interlaced ones.
                      FlagCase{"progressive_25_in_50i.mts", FlaggedPictures::kInterlaced},
                      FlagCase{"pulldown_by_flags.mts", FlaggedPictures::kInterlaced},
                      FlagCase{"video_only.avi", FlaggedPictures::kUnknown}),
    [](const auto& info) {
      std::string name = info.param.clip;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
