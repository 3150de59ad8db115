/*
 * Turns the typed conversion choices into the encoder's EncodingChoices, with the bit rates in
 * bit/s and the aspect as a number.
 */
#include "batch/conversion_choices.h"

EncodingChoices EncodingOf(const ConversionChoices& choices) {
  EncodingChoices encoding;
  encoding.rate_choice = choices.rate;
  // A frame rate is passed only when the user's own rate is asked for; any other rate choice
  // leaves fps at 0.
  encoding.fps = choices.rate == RateChoice::kAsAsked ? choices.fps : 0.0f;
  // The video rate is capped before scaling: 25000 kbit/s gives 19000 * 1000 = 19,000,000 bit/s.
  encoding.video_bit_rate = std::min(choices.video_kilobits, kMaxVideoKilobits) * 1000;
  encoding.audio_bit_rate = choices.audio_kilobits * 1000;
  encoding.aspect_choice = choices.aspect == AspectChoice::k4x3 ? 1 : 2;
  encoding.deinterlace = choices.deinterlace;
  encoding.quality = choices.quality;
  encoding.key_interval = choices.key_interval;
  encoding.speed = choices.speed;
  // Without a size the width and height stay 0x0, so the encoder follows the recording.
  if (choices.size) {
    encoding.width = choices.size->width;
    encoding.height = choices.size->height;
  }
  return encoding;
}
