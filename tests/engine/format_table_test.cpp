#include "engine/job/format_table.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/job/codec_choices.h"

namespace {

struct Expected {
  const char* list_text;
  const char* video_codec;
  const char* tag;  // empty: the container's
  const char* audio_codec;
  const char* muxer;
};

// What each format makes, as a player's prober names it.
constexpr Expected kExpected[] = {
    {"Avi", "msmpeg4v2", "", "mp3", "avi"},
    {"FLV", "flv1", "", "mp3", "flv"},
    {"MP4", "mpeg4", "", "aac", "mp4"},
    {"MP4 H.264", "h264", "", "aac", "mp4"},
    {"MPG1", "mpeg1video", "", "mp2", "mpeg"},
    {"MPG2", "mpeg2video", "", "ac3", "dvd"},
    {"WMV", "wmv2", "WMV2", "wmav2", "asf"},
    {"MKV (original)", "h264", "", "pcm_s16le", "matroska"},
    {"MP4 (original)", "h264", "", "aac", "mp4"},
    {"MP4 H.265", "hevc", "hvc1", "aac", "mp4"},
    {"MKV AV1", "av1", "", "opus", "matroska"},
};

std::string TagText(uint32_t tag) {
  std::string text;
  for (int shift = 0; tag != 0 && shift < 32; shift += 8) text += static_cast<char>(tag >> shift);
  return text;
}

// A row is all there is to a format: its codecs have encoders, its extension finds its
// container (a DVD's is asked for by name), and its container has the facts the row says.
TEST(FormatTableTest, EveryRowReachesItsEncodersAndItsContainer) {
  ASSERT_EQ(std::size(kExpected), kFormatTable.size());
  for (size_t index = 0; index < kFormatTable.size(); ++index) {
    const FormatRow& row = kFormatTable[index];
    const Expected& want = kExpected[index];
    SCOPED_TRACE(want.list_text);
    EXPECT_EQ(row.list_text, want.list_text);
    EXPECT_STREQ(avcodec_get_name(row.video_codec), want.video_codec);
    EXPECT_EQ(TagText(row.video_tag), want.tag);
    EXPECT_STREQ(avcodec_get_name(row.audio_codec), want.audio_codec);
    EXPECT_TRUE(FindEncoder(row.video_codec, row.video_encoder.name));
    EXPECT_TRUE(FindEncoder(row.audio_codec));
    const std::string name = std::string("result.") + row.extension;
    const AVOutputFormat* container = row.dvd ? av_guess_format("dvd", nullptr, nullptr)
                                              : av_guess_format(nullptr, name.c_str(), nullptr);
    ASSERT_TRUE(container);
    EXPECT_STREQ(container->name, want.muxer);
    EXPECT_STREQ(row.container, want.muxer);
    EXPECT_EQ(FindFormat(row.list_text), &row);
  }
}

TEST(FormatTableTest, ARowIsFoundByItsTextInAnyCaseAndTellsItsContainersFacts) {
  EXPECT_EQ(FindFormat("mp4 h.264"), FindFormat("MP4 H.264"));
  EXPECT_FALSE(FindFormat("MP4 H.266"));
  EXPECT_FALSE(FindFormat("h264"));  // the command line's short name is its own business
  EXPECT_TRUE(ContainerFactsOf(*FindFormat("MP4")).hides_encoder_delay);
  EXPECT_TRUE(ContainerFactsOf(*FindFormat("MKV AV1")).hides_encoder_delay);  // its codec delay
  EXPECT_FALSE(ContainerFactsOf(*FindFormat("WMV")).hides_encoder_delay);
  EXPECT_STREQ(ContainerFactsOf(*FindFormat("Avi")).creation_time_key, "date");
  EXPECT_EQ(ContainerFactsOf(*FindFormat("MPG1")).creation_time_key, nullptr);
  EXPECT_EQ(ContainerTarget(*FindFormat("MPG2"), true), kTargetDvdNtsc);
  EXPECT_EQ(ContainerTarget(*FindFormat("MPG2"), false), kTargetDvd);
  EXPECT_EQ(ContainerTarget(*FindFormat("MPG1"), true), kTargetByFileName);
}

}  // namespace
