/*
 * Builds the JobRequest of each pass of a conversion from a format row and the row's choices;
 * nothing here runs a job or keeps state. Passes reading the camera's recording start from
 * RecordingJob, which marks the first input as the recording and carries its split parts, while
 * the sound-ahead and join passes name their files directly. PictureOf and SoundOf fill the
 * picture and sound parts from the row, and each pass then marks a stream dropped, copied or left
 * to encode.
 */
#include "engine/job/pass_requests.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Sound-only jobs still carry a small picture request: the target's presets are written from
// it, and the sound's encoder takes the ones it shares with the picture's.
constexpr VideoRequest kNoPicture{320, 240, 25.0f, RateChoice::kAsAsked, 512};

VideoRequest PictureOf(const FormatRow& format, const EncodingChoices& choices) {
  VideoRequest video;
  video.width = choices.width;
  video.height = choices.height;
  video.fps = choices.fps;
  video.rate_choice = choices.rate_choice;
  video.bit_rate = choices.video_bit_rate;
  // Formats with a constant quality hold it unless the bit rate is asked for, or is none.
  const bool at_bit_rate = choices.quality == kAtBitRate && video.bit_rate > 0;
  // Example with a row whose default_quality is 23: quality 0 at 2,000,000 bit/s keeps the bit
  // rate; quality 0 with bit rate 0, or kUsualQuality, gives 23 and bit rate 0; quality 20 gives
  // 20. Rows without a default quality keep the bit rate whatever quality asks.
  if (format.default_quality > 0 && !at_bit_rate) {
    video.quality = choices.quality > 0 ? choices.quality : format.default_quality;
    video.bit_rate = 0;
  }
  video.key_interval = choices.key_interval;
  video.speed = choices.speed;
  video.codec = format.video_codec;
  video.encoder = format.video_encoder;
  video.tag = format.video_tag;
  video.aspect_choice = choices.aspect_choice;
  video.deinterlace = choices.deinterlace;
  return video;
}

AudioRequest SoundOf(const FormatRow& format, int32_t audio_bit_rate) {
  AudioRequest audio;
  audio.bit_rate = audio_bit_rate;
  audio.codec = format.audio_codec;
  // The DVD rate is set first so that a row's own positive sample_rate still overrides it; with
  // neither, the request's default stays.
  if (format.dvd) audio.sample_rate = kDvdSampleRate;
  if (format.sample_rate > 0) audio.sample_rate = format.sample_rate;
  return audio;
}

// A job that reads the camera's recording (all its files, when it was split) into `output`.
JobRequest RecordingJob(const std::filesystem::path& recording,
                        const std::vector<SourcePart>& parts, const std::filesystem::path& output) {
  // Picture and sound are left at the request's defaults; each caller fills them.
  JobRequest request;
  request.first_input = recording;
  request.first_input_parts = parts;
  request.output = output;
  request.first_input_is_recording = true;
  return request;
}

}  // namespace

JobRequest SoundCopyOutRequest(const std::filesystem::path& recording,
                               const std::filesystem::path& file, bool copy_ac3,
                               const std::vector<SourcePart>& parts) {
  JobRequest request = RecordingJob(recording, parts, file);
  request.video = kNoPicture;
  request.video.drop = true;
  request.audio.bit_rate = 128;
  if (copy_ac3) {
    request.audio.copy = true;
  } else {
    request.audio.codec = AV_CODEC_ID_PCM_S16LE;
    request.audio.sample_rate = kWavSampleRate;
  }
  return request;
}

JobRequest PicturePassRequest(const FormatRow& format, const EncodingChoices& choices,
                              const std::filesystem::path& recording,
                              const std::filesystem::path& picture_file,
                              const std::vector<SourcePart>& parts) {
  JobRequest request = RecordingJob(recording, parts, picture_file);
  request.video = PictureOf(format, choices);
  request.audio = SoundOf(format, choices.audio_bit_rate);
  // The sound part is still filled from the row before being dropped, so the request describes the
  // format's sound although this output has none.
  request.audio.drop = true;
  request.target_choice = ContainerTarget(format, choices.dvd_ntsc_size());
  request.container = ContainerFactsOf(format);
  return request;
}

JobRequest SoundAheadRequest(const FormatRow& format, int32_t audio_bit_rate,
                             const std::filesystem::path& sound,
                             const std::filesystem::path& placed_file,
                             int64_t start_on_picture_clock) {
  // Built without RecordingJob: its input is the WAV sound file, so it carries no parts and
  // first_input_is_recording stays at its default.
  JobRequest request;
  request.first_input = sound;
  request.output = placed_file;
  request.video = kNoPicture;
  request.video.drop = true;
  request.audio = SoundOf(format, audio_bit_rate);
  request.sound_placement.first_input_start = start_on_picture_clock;
  request.sound_placement.joins_another_file = true;
  request.container = ContainerFactsOf(format);
  return request;
}

JobRequest FinalJoinRequest(const FormatRow& format, const EncodingChoices& choices,
                            const FinalInputs& inputs) {
  JobRequest request;
  request.first_input = inputs.picture_file;
  request.second_input = inputs.sound_file;
  request.output = inputs.output;
  request.video = PictureOf(format, choices);
  // The picture was encoded by the picture pass and is copied here; PictureOf still sets the row's
  // codec, tag and the other picture fields.
  request.video.copy = true;
  request.audio = SoundOf(format, choices.audio_bit_rate);
  request.audio.copy = inputs.copy_sound;
  request.sound_placement = inputs.placement;
  request.target_choice = ContainerTarget(format, choices.dvd_ntsc_size());
  request.metadata = inputs.metadata;
  request.container = ContainerFactsOf(format);
  request.fast_start = format.fast_start;
  return request;
}

JobRequest OriginalCopyRequest(const FormatRow& format, int32_t audio_bit_rate,
                               const OriginalInputs& inputs) {
  JobRequest request = RecordingJob(inputs.recording, inputs.parts, inputs.output);
  request.video.codec = inputs.picture_codec;
  request.video.tag = CopiedPictureTag(format, inputs.picture_codec);
  request.video.copy = true;
  request.audio = SoundOf(format, audio_bit_rate);
  // Set after SoundOf, so 48000 replaces any rate the row gave.
  request.audio.sample_rate = kWavSampleRate;
  request.audio.channels = inputs.sound_channels;
  // Copied only when the row keeps sound and its container takes the recording's codec; otherwise
  // encoded with the row's codec.
  request.audio.copy = format.keeps_sound && ContainerTakes(format, inputs.sound_codec);
  // PCM sound keeps the low bits of a 24-bit recording; the decoder gives them as 32-bit samples.
  if (request.audio.codec == AV_CODEC_ID_PCM_S16LE && inputs.sound_bits > 16) {
    request.audio.codec = AV_CODEC_ID_PCM_S24LE;
  }
  // A recording whose sound codec is none has its sound stream marked dropped.
  request.audio.drop = inputs.sound_codec == AV_CODEC_ID_NONE;
  request.copy_subtitles = format.keeps_subtitles;
  // Among these requests only the one-pass copy asks for mended clocks.
  request.mend_clocks = true;
  request.metadata = inputs.metadata;
  request.container = ContainerFactsOf(format);
  request.fast_start = format.fast_start;
  return request;
}

JobRequest CopiedPictureJoinRequest(const FormatRow& format, int32_t audio_bit_rate,
                                    AVCodecID picture_codec, const FinalInputs& inputs) {
  JobRequest request;
  request.first_input = inputs.picture_file;
  request.second_input = inputs.sound_file;
  request.output = inputs.output;
  request.video.codec = picture_codec;
  request.video.tag = CopiedPictureTag(format, picture_codec);
  request.video.copy = true;
  request.audio = SoundOf(format, audio_bit_rate);
  // Encoded at the WAV rate, 48000, replacing the row's rate; unlike FinalJoinRequest, copy_sound
  // is not read and no target_choice is set.
  request.audio.sample_rate = kWavSampleRate;
  request.sound_placement = inputs.placement;
  request.copy_subtitles = format.keeps_subtitles;
  request.metadata = inputs.metadata;
  request.container = ContainerFactsOf(format);
  request.fast_start = format.fast_start;
  return request;
}
