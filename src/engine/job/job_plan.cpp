/*
 * Fills a job's working encoder values from its request: the sound's copied straight over, then
 * the picture's.
 */
#include "engine/job/job_plan.h"

#include "engine/job/picture_geometry.h"

namespace {

void ApplyAudioRequest(JobSettings& settings) {
  const AudioRequest& audio = settings.request.audio;
  // The request's values replace the working ones as they stand, zero included.
  settings.channels = audio.channels;
  settings.sample_rate = audio.sample_rate;
  settings.audio_bit_rate = audio.bit_rate;
  settings.audio_codec_id = audio.codec;
}

}  // namespace

void PlanJob(JobSettings& settings) {
  ApplyAudioRequest(settings);
  ApplyVideoRequest(settings);
}
