#pragma once

// The formats a recording can be converted into: one row each, carrying everything about the
// format. The window's list, the command line's names, the passes' requests and the
// container facts all derive from this table.

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/job/job_request.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

constexpr uint32_t FourCc(const char (&code)[5]) {
  return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 |
         static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
}

struct FormatRow {
  std::string_view list_text;  // the window's format list shows it so
  std::string_view cli_name;   // another name tovalin-cli takes for it; empty: none
  const char* extension;       // of the result
  // The muxer that writes the result; a DVD's depends on its picture size (`ContainerTarget`).
  const char* container;
  AVCodecID video_codec;
  uint32_t video_tag;  // four-character code; 0 leaves it to the container
  AVCodecID audio_codec;
  // Where the container keeps the recording date: MP4's and ASF's creation time, the AVI INFO
  // list's ICRD, an FLV metadata string; null: MPEG program streams keep none.
  const char* creation_time_key;
  // MP4 marks the sound encoder's priming samples in an edit list, Matroska in its codec delay;
  // the other containers have no field for it, so there the priming is taken out of the sound
  // itself.
  bool hides_encoder_delay;
  bool fast_start = false;  // the result's index goes before its media, for the web
  // The sound is encoded by the final pass itself, not ahead of it: WMA packets need the block
  // size their container keeps, which the file between the passes does not.
  bool sound_encoded_last = false;
  // A DVD: MPEG-2 program stream for a player, AC-3 sound kept as it is.
  bool dvd = false;
  // The camera's picture is copied as it is, in one pass with the sound: no size, rate or bit
  // rate applies. With `keeps_sound` a sound the container takes is copied too; any other is
  // encoded to `audio_codec`.
  bool copies_picture = false;
  bool keeps_sound = false;
  bool keeps_subtitles = false;  // the camera's subtitle streams are copied too
  // The encoder's constant rate factor when no bit rate is asked; 0: the encoder has none.
  int32_t default_quality = 0;
  int32_t sample_rate = 0;  // of the sound; 0: the request's usual rate
  // x264, x265 and SVT-AV1 rather than the libraries' own encoders.
  VideoEncoder video_encoder = {};

  // Matroska and MP4 keep chapters; the other containers have no place for them.
  bool holds_chapters() const {
    return std::string_view(container) == "matroska" || std::string_view(container) == "mp4";
  }
};

// In the order the window lists them.
inline constexpr std::array<FormatRow, 11> kFormatTable{{
    {"Avi", "", "avi", "avi", AV_CODEC_ID_MSMPEG4V2, 0, AV_CODEC_ID_MP3, "date", false},
    {"FLV", "", "flv", "flv", AV_CODEC_ID_FLV1, 0, AV_CODEC_ID_MP3, "creation_time", false},
    {"MP4", "", "mp4", "mp4", AV_CODEC_ID_MPEG4, 0, AV_CODEC_ID_AAC, "creation_time", true},
    {.list_text = "MP4 H.264",
     .cli_name = "h264",
     .extension = "mp4",
     .container = "mp4",
     .video_codec = AV_CODEC_ID_H264,
     .video_tag = 0,
     .audio_codec = AV_CODEC_ID_AAC,
     .creation_time_key = "creation_time",
     .hides_encoder_delay = true,
     .fast_start = true,
     .default_quality = 23,
     .video_encoder = {"libx264", EncoderThreads::kX264, true, true}},
    {"MPG1", "", "mpg", "mpeg", AV_CODEC_ID_MPEG1VIDEO, 0, AV_CODEC_ID_MP2, nullptr, false},
    {"MPG2", "", "mpg", "dvd", AV_CODEC_ID_MPEG2VIDEO, 0, AV_CODEC_ID_AC3, nullptr, false, false,
     false, true},
    {"WMV", "", "wmv", "asf", AV_CODEC_ID_WMV2, FourCc("WMV2"), AV_CODEC_ID_WMAV2, "creation_time",
     false, false, true},
    // Rows added later go after the older ones, whose positions presets and settings keep.
    {.list_text = "MKV (original)",
     .cli_name = "mkv-original",
     .extension = "mkv",
     .container = "matroska",
     .video_codec = AV_CODEC_ID_H264,
     .video_tag = 0,
     .audio_codec = AV_CODEC_ID_PCM_S16LE,
     .creation_time_key = "creation_time",
     .hides_encoder_delay = true,
     .copies_picture = true,
     .keeps_sound = true,
     .keeps_subtitles = true},
    {.list_text = "MP4 (original)",
     .cli_name = "mp4-original",
     .extension = "mp4",
     .container = "mp4",
     .video_codec = AV_CODEC_ID_H264,
     .video_tag = 0,
     .audio_codec = AV_CODEC_ID_AAC,
     .creation_time_key = "creation_time",
     .hides_encoder_delay = true,
     .fast_start = true,
     .copies_picture = true},
    {.list_text = "MP4 H.265",
     .cli_name = "h265",
     .extension = "mp4",
     .container = "mp4",
     .video_codec = AV_CODEC_ID_HEVC,
     // Apple's players take H.265 in MP4 only under this tag.
     .video_tag = FourCc("hvc1"),
     .audio_codec = AV_CODEC_ID_AAC,
     .creation_time_key = "creation_time",
     .hides_encoder_delay = true,
     .fast_start = true,
     .default_quality = 28,
     .video_encoder = {"libx265", EncoderThreads::kX265, true, true}},
    {.list_text = "MKV AV1",
     .cli_name = "av1",
     .extension = "mkv",
     .container = "matroska",
     .video_codec = AV_CODEC_ID_AV1,
     .video_tag = 0,
     .audio_codec = AV_CODEC_ID_OPUS,
     .creation_time_key = "creation_time",
     .hides_encoder_delay = true,
     .default_quality = 35,
     .sample_rate = 48000,  // the only rate Opus is encoded at
     .video_encoder = {"libsvtav1", EncoderThreads::kSvtAv1, true, true}},
}};

// The row whose list text or command-line name this is, without regard to case; null for none.
const FormatRow* FindFormat(std::string_view text);

// What a job writing the format's result is told of its container.
ContainerFacts ContainerFactsOf(const FormatRow& format);

// Whether the format's container holds `codec`, as its muxer tells. LPCM as Blu-ray stores it
// is one sound no container but a transport stream takes.
bool ContainerTakes(const FormatRow& format, AVCodecID codec);

// The tag a picture of `codec` copied into the format's container is written under: the one a
// row of the table gives that codec in that container (hvc1 for H.265 in MP4); 0 leaves it to
// the container.
uint32_t CopiedPictureTag(const FormatRow& format, AVCodecID codec);

// The container target of a format's result: a DVD's group of pictures follows its size.
int32_t ContainerTarget(const FormatRow& format, bool dvd_ntsc_size);
