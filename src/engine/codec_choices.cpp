#include "engine/codec_choices.h"

#include <array>
#include <utility>

extern "C" {
#include <libavcodec/codec.h>
#include <libavcodec/codec_desc.h>
}

namespace {

// The one table of old codec ids, by the codec names today's libraries know them by.
// Xvid had an id of its own; today the same streams are MPEG-4 part 2.
constexpr std::array<std::pair<int32_t, const char*>, 22> kLegacyCodecNames{{
    {0x10000, "pcm_s16le"}, {1, "mpeg1video"},    {2, "mpeg2video"},   {5, "h263"},
    {13, "mpeg4"},          {15, "msmpeg4v1"},    {16, "msmpeg4v2"},   {18, "wmv1"},
    {19, "wmv2"},           {22, "flv1"},         {25, "dvvideo"},     {28, "h264"},
    {63, "mpeg4"},          {74, "wmv3"},         {0x12000, "amr_nb"}, {0x12001, "amr_wb"},
    {0x15000, "mp2"},       {0x15001, "mp3"},     {0x15002, "aac"},    {0x15003, "ac3"},
    {0x15008, "wmav2"},     {0x1501B, "wavpack"},
}};

constexpr uint32_t FourCc(const char (&code)[5]) {
  return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 |
         static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
}

struct LegacyVideoChoice {
  int32_t legacy_id;
  uint32_t tag;
};

// Indexed by choice; 0 and anything outside 1..15 is MPEG-4 without a tag.
constexpr std::array<LegacyVideoChoice, 16> kVideoChoices{{
    {13, 0},               // 0: MPEG-4
    {13, 0},               // 1: MPEG-4
    {63, 0},               // 2: Xvid MPEG-4
    {13, FourCc("DIVX")},  // 3
    {19, FourCc("WMV2")},  // 4
    {28, 0},               // 5: H.264
    {5, 0},                // 6: H.263
    {13, FourCc("DX50")},  // 7
    {18, FourCc("WMV1")},  // 8
    {74, FourCc("WMV3")},  // 9
    {25, 0},               // 10: DV video
    {15, 0},               // 11: Microsoft MPEG-4 version 1
    {16, 0},               // 12: Microsoft MPEG-4 version 2
    {1, 0},                // 13: MPEG-1 video
    {2, 0},                // 14: MPEG-2 video
    {22, 0},               // 15: FLV1
}};

// 9, 16-bit PCM, carries the sound of a recording to the final pass.
constexpr std::array<int32_t, 10> kAudioChoices{0,       0x15002, 0x15001, 0x15000, 0x15008,
                                                0x12000, 0x15003, 0x12001, 0x1501B, 0x10000};

}  // namespace

AVCodecID CodecIdFromLegacy(int32_t legacy_id) {
  for (const auto& [id, name] : kLegacyCodecNames) {
    if (id != legacy_id) continue;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name);
    return descriptor ? descriptor->id : AV_CODEC_ID_NONE;
  }
  return AV_CODEC_ID_NONE;
}

VideoCodecChoice VideoCodecForChoice(int32_t video_codec_choice) {
  const bool listed = video_codec_choice >= 1 && video_codec_choice <= 15;
  const LegacyVideoChoice& choice = kVideoChoices[listed ? video_codec_choice : 0];
  return {CodecIdFromLegacy(choice.legacy_id), choice.tag};
}

AVCodecID AudioCodecForChoice(int32_t audio_codec_choice) {
  const bool listed = audio_codec_choice >= 1 && audio_codec_choice <= 9;
  return listed ? CodecIdFromLegacy(kAudioChoices[audio_codec_choice]) : AV_CODEC_ID_NONE;
}

const AVCodec* FindEncoder(AVCodecID codec_id) {
  if (codec_id == AV_CODEC_ID_H264) return avcodec_find_encoder_by_name("libx264");
  return avcodec_find_encoder(codec_id);
}
