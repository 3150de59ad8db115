#pragma once

// The requests of a conversion's passes, each built from the format's row and the row's
// choices: the sound copied out of the recording, the picture converted, the sound encoded
// ahead for the final container, and the final pass that joins picture and sound.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/job/format_table.h"
#include "engine/job/job_request.h"

// What a row asks of the picture and the sound, as the passes take it.
struct EncodingChoices {
  int32_t width = 0;
  int32_t height = 0;
  float fps = 0.0f;
  RateChoice rate_choice = RateChoice::kAsAsked;
  int32_t video_bit_rate = 0;  // bit/s
  // The encoder's constant rate factor, for formats that have one; or one of the two below.
  int32_t quality = 0;
  int32_t key_interval = 0;    // seconds at most between key pictures; 0: the encoder's usual
  int32_t audio_bit_rate = 0;  // bit/s
  int32_t aspect_choice = 0;   // 1: 4:3, 2: 16:9
  DeinterlaceMode deinterlace = DeinterlaceMode::kAutomatic;
  EncoderSpeed speed = EncoderSpeed::kBalanced;

  // 720x480: a DVD's group of pictures is 18.
  bool dvd_ntsc_size() const { return width == 720 && height == 480; }
};

// The video bit rate, or the format's usual constant quality where it has one and the bit
// rate is 0.
inline constexpr int32_t kAtBitRate = 0;
inline constexpr int32_t kUsualQuality = -1;  // the format's usual constant rate factor

// AC-3 encoded for a DVD: the rate camcorders record at, which DVD players take.
inline constexpr int32_t kDvdSampleRate = 48000;
// The sound between the passes, as WAV: the rate camcorders record at.
inline constexpr int32_t kWavSampleRate = 48000;

// The recording's sound into `file`: its AC-3 copied as it is (a plain AC-3 file keeps no time
// stamps, so the sound runs on as the camera recorded it, whatever its clock did), or any
// other sound decoded into 16-bit WAV.
// `parts`: the files of a recording the camera split (see recording_source.h), `recording`
// the first of them; empty for a recording in one file.
JobRequest SoundCopyOutRequest(const std::filesystem::path& recording,
                               const std::filesystem::path& file, bool copy_ac3,
                               const std::vector<SourcePart>& parts = {});

// The recording's picture converted into `picture_file`, in the format's container and codec.
JobRequest PicturePassRequest(const FormatRow& format, const EncodingChoices& choices,
                              const std::filesystem::path& recording,
                              const std::filesystem::path& picture_file,
                              const std::vector<SourcePart>& parts = {});

// The WAV sound encoded with the format's codec into `placed_file`, lined up for a picture
// that starts `start_on_picture_clock` microseconds before the sound (negative: after).
JobRequest SoundAheadRequest(const FormatRow& format, int32_t audio_bit_rate,
                             const std::filesystem::path& sound,
                             const std::filesystem::path& placed_file,
                             int64_t start_on_picture_clock);

struct FinalInputs {
  std::filesystem::path picture_file;
  std::filesystem::path sound_file;  // empty: the result has no sound
  std::filesystem::path output;
  bool copy_sound = false;  // encoded ahead, or a DVD's AC-3: else encoded here
  // `second_input_start` and, for sound encoded ahead, `placed_end`.
  SoundPlacement placement;
  ResultMetadata metadata;  // when, where and with what it was recorded
};

// The picture and the sound joined into the result.
JobRequest FinalJoinRequest(const FormatRow& format, const EncodingChoices& choices,
                            const FinalInputs& inputs);

struct OriginalInputs {
  std::filesystem::path recording;
  std::vector<SourcePart> parts;  // the files of a recording the camera split; empty: none
  std::filesystem::path output;
  AVCodecID picture_codec = AV_CODEC_ID_H264;  // the recording's, as it is copied
  AVCodecID sound_codec = AV_CODEC_ID_NONE;    // the recording's; none: it has no sound
  int32_t sound_channels = 2;
  // Bits of each recorded sample: LPCM recorded at 24 bits is kept at 24 where it is encoded.
  int32_t sound_bits = 16;
  ResultMetadata metadata;  // when, where and with what it was recorded
};

// A format that copies the camera's picture, in one pass: the sound copied beside it where the
// container keeps the recording's codec, else encoded.
JobRequest OriginalCopyRequest(const FormatRow& format, int32_t audio_bit_rate,
                               const OriginalInputs& inputs);

// The camera's picture, copied as the format copies it, joined with sound made apart from it
// (`inputs.sound_file`, a WAV file) and encoded to the format's codec at the rate camcorders
// record: for sound the copy cannot carry as one stream, such as sound that changes its codec.
// `inputs.picture_file` is the copy's picture alone (OriginalCopyRequest without sound).
JobRequest CopiedPictureJoinRequest(const FormatRow& format, int32_t audio_bit_rate,
                                    AVCodecID picture_codec, const FinalInputs& inputs);
