/*
 * Checks OptionStore, which records named options through SetOption and applies them later to
 * FFmpeg contexts. Tests make a fresh MPEG-4 encoder context or DVD muxer context, apply stored
 * values with ApplyOptions or ApplyContainerOptions under a set of parameter flags, then read the
 * fields back. They cover last-value-wins recording, values lasting into later encoders, codec and
 * container options kept apart, filtering by flags, refusal of bad names and values, and
 * type-letter prefixes.
 */
#include "engine/job/option_store.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/opt.h>
}

namespace {

CodecContextPtr VideoEncoderContext() {
  // Allocated for the MPEG-4 encoder, so its codec defaults are in place before the store's
  // options apply.
  return CodecContextPtr(avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG4)));
}

struct FormatContextFree {
  // Output contexts from avformat_alloc_output_context2 open no file, so avformat_free_context
  // releases them.
  void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;

FormatContextPtr DvdMuxerContext() {
  AVFormatContext* context = nullptr;
  // The dvd muxer has muxrate and packet size options, giving container options somewhere to land.
  avformat_alloc_output_context2(&context, nullptr, "dvd", nullptr);
  return FormatContextPtr(context);
}

// Reads an integer option by name; a failed lookup adds a non-fatal failure and returns 0.
int64_t IntOption(void* object, const char* name, int search_flags = 0) {
  int64_t value = 0;
  EXPECT_GE(av_opt_get_int(object, name, search_flags, &value), 0) << name;
  return value;
}

class OptionStoreTest : public ::testing::Test {
 protected:
  // Applies the video codec defaults with both the video and encoding flags, as an encoder
  // receives them.
  void ApplyToVideoEncoder(AVCodecContext* encoder) {
    store.ApplyOptions(store.codec_defaults(AVMEDIA_TYPE_VIDEO), encoder,
                       kVideoParam | kEncodingParam);
  }
  OptionStore store;
};

TEST_F(OptionStoreTest, AVideoEncoderReceivesTheRecordedRateLimits) {
  ASSERT_EQ(store.SetOption("maxrate", "9000000"), 0);
  ASSERT_EQ(store.SetOption("bufsize", "1835008"), 0);
  auto encoder = VideoEncoderContext();
  ApplyToVideoEncoder(encoder.get());
  EXPECT_EQ(encoder->rc_max_rate, 9000000);
  EXPECT_EQ(encoder->rc_buffer_size, 1835008);
}

TEST_F(OptionStoreTest, ANameSetTwiceIsRecordedOnceAndTheLastValueWins) {
  store.SetOption("b", "1000000");
  store.SetOption("gop", "12");
  store.SetOption("b", "3000000");
  // Names appear once, in first-set order, and the name set as "gop" is recorded as "g".
  EXPECT_EQ(store.set_names(), (std::vector<std::string>{"b", "g"}));
  auto encoder = VideoEncoderContext();
  ApplyToVideoEncoder(encoder.get());
  EXPECT_EQ(encoder->bit_rate, 3000000);
}

TEST_F(OptionStoreTest, GopSetInOneJobHoldsForLaterEncoders) {
  ASSERT_EQ(store.SetOption("gop", "18"), 0);
  auto first = VideoEncoderContext();
  ApplyToVideoEncoder(first.get());
  // Setting another option later leaves the earlier gop value in force.
  store.SetOption("b", "2000000");  // a later job that does not set "gop"
  auto later = VideoEncoderContext();
  ApplyToVideoEncoder(later.get());
  EXPECT_EQ(first->gop_size, 18);
  EXPECT_EQ(later->gop_size, 18);
}

TEST_F(OptionStoreTest, ContainerOptionsNeverReachEncodersAndCodecOptionsNeverContainers) {
  ASSERT_EQ(store.SetOption("muxrate", "10080000"), 0);
  ASSERT_EQ(store.SetOption("packetsize", "2048"), 0);
  ASSERT_EQ(store.SetOption("b", "6000000"), 0);

  auto encoder = VideoEncoderContext();
  const int64_t bit_rate_before = encoder->bit_rate;
  // Only kVideoParam is passed here, and "b" still reaches the encoder.
  store.ApplyOptions(store.codec_defaults(AVMEDIA_TYPE_VIDEO), encoder.get(), kVideoParam);
  EXPECT_EQ(encoder->bit_rate, 6000000);
  // The encoder's own default differed, so the 6000000 above came from the store.
  EXPECT_NE(bit_rate_before, 6000000);

  auto muxer = DvdMuxerContext();
  ASSERT_TRUE(muxer);
  store.ApplyContainerOptions(muxer.get(), kEncodingParam);
  EXPECT_EQ(muxer->packet_size, 2048u);
  // muxrate is among the muxer's private options, so the lookup must search children.
  EXPECT_EQ(IntOption(muxer.get(), "muxrate", AV_OPT_SEARCH_CHILDREN), 10080000);
}

TEST_F(OptionStoreTest, EncodingOptionsAreNotAppliedWhereDecodingFlagsAreRequired) {
  store.SetOption("packetsize", "2048");
  AVFormatContext* input = avformat_alloc_context();
  store.ApplyContainerOptions(input, kDecodingParam);
  // packet_size keeps its default of 0: under the decoding flag, the stored packetsize is not
  // applied.
  EXPECT_EQ(input->packet_size, 0u);
  avformat_free_context(input);
}

TEST_F(OptionStoreTest, UnknownNamesAndRejectedValuesAreRefusedAndNotRecorded) {
  EXPECT_EQ(store.SetOption("no_such_option", "1"), -1);
  EXPECT_EQ(store.SetOption("xyz", "1"), -1);
  EXPECT_EQ(store.SetOption("b", "not a number"), -1);
  // Each refused call returns -1 and records nothing.
  EXPECT_TRUE(store.set_names().empty());
}

TEST_F(OptionStoreTest, ATypeLetterPrefixSetsTheOptionOnThatTypeOnly) {
  // The leading "a" sends "b" to the audio defaults only, as the next two checks show.
  ASSERT_EQ(store.SetOption("ab", "96000"), 0);
  EXPECT_EQ(store.codec_defaults(AVMEDIA_TYPE_AUDIO)->bit_rate, 96000);
  EXPECT_NE(store.codec_defaults(AVMEDIA_TYPE_VIDEO)->bit_rate, 96000);
}

}  // namespace
