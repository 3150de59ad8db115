/*
 * Opens a recording, has the libraries learn its streams, and records the first decodable picture
 * stream and the first decodable sound stream in a SourceSurvey. A file that fails either step
 * comes back with every flag false.
 */
#include "inspect/source_survey.h"

#include "inspect/local_input.h"

SourceSurvey SurveySource(const std::filesystem::path& path) {
  SourceSurvey survey;
  const LocalInputPtr container = OpenLocalInput(path);
  if (!container) return survey;
  AVFormatContext* context = container.get();
  if (avformat_find_stream_info(context, nullptr) < 0) return survey;
  survey.opened = true;
  for (unsigned index = 0; index < context->nb_streams; ++index) {
    // A stream whose table entry names it but whose parameters the libraries could not learn
    // (a file cut after its tables) holds nothing that can be decoded.
    const AVCodecParameters& stream = *context->streams[index]->codecpar;
    const bool picture = stream.codec_type == AVMEDIA_TYPE_VIDEO && stream.width > 0 &&
                         stream.height > 0 && stream.format >= 0;
    const bool sound = stream.codec_type == AVMEDIA_TYPE_AUDIO && stream.sample_rate > 0 &&
                       stream.ch_layout.nb_channels > 0;
    // Only the first decodable picture stream is taken; later ones, and undecodable ones before
    // it, are passed over.
    if (picture && !survey.has_picture) {
      survey.has_picture = true;
      survey.picture_codec = stream.codec_id;
      survey.picture_width = stream.width;
      survey.picture_height = stream.height;
      const AVStream& video = *context->streams[index];
      if (video.duration > 0) {
        // Converts from the stream's time base to microseconds, so 900900 at 1/90000 gives
        // 10,010,000.
        survey.picture_length = av_rescale_q(video.duration, video.time_base, AV_TIME_BASE_Q);
      }
    }
    // Set for any audio stream, so a caller can tell sound that is listed but undecodable from no
    // sound at all.
    if (stream.codec_type == AVMEDIA_TYPE_AUDIO) survey.names_sound = true;
    if (sound && !survey.has_sound) {
      survey.has_sound = true;
      survey.sound_codec = stream.codec_id;
      survey.sound_channels = stream.ch_layout.nb_channels;
      survey.sound_bits = stream.bits_per_raw_sample;
    }
  }
  return survey;
}
