#include "engine/run/copied_clock.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "engine/input/decoding_start.h"
#include "engine/run/packet_decoding.h"
#include "engine/run/transcode_session.h"

namespace {

// The encoded formats' limits: a picture is repeated, and silence put into the sound, over a
// gap of at most a second; a longer step is the clock's jump. A clock that leaves gaps this
// often is not believed: the stream follows on from then on, so no more than a few seconds
// are ever added to a recording.
constexpr int64_t kLongestGap = AV_TIME_BASE;
constexpr int kMostGaps = 3;
// The two clocks of joined recordings jump within this much of each other.
constexpr int64_t kJoinSpread = 2 * AV_TIME_BASE;
// Sound stamps further than this from where the sound has got to mark a gap.
constexpr int64_t kSoundGapTolerance = 2000;
// The sound is placed at the picture when its start lies further from the picture's than the
// picture lasts, and always beyond the longer of these.
constexpr int64_t kShortestStartTolerance = AV_TIME_BASE;
constexpr int64_t kLongestStartTolerance = 2 * AV_TIME_BASE;

bool IsPicture(const InputStream& stream) {
  return stream.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

// Subtitles come when there is something to show: their gaps are their own.
bool FollowsClock(const InputStream& stream) {
  const AVMediaType type = stream.stream->codecpar->codec_type;
  return !stream.discard && (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO);
}

int64_t Microseconds(int64_t stamp, AVRational time_base) {
  return av_rescale_q(stamp, time_base, AV_TIME_BASE_Q);
}

void Shift(AVPacket& packet, int64_t microseconds, AVRational time_base) {
  if (microseconds == 0) return;
  const int64_t ticks = av_rescale_q(microseconds, AV_TIME_BASE_Q, time_base);
  if (packet.dts != AV_NOPTS_VALUE) packet.dts += ticks;
  if (packet.pts != AV_NOPTS_VALUE) packet.pts += ticks;
}

// What the row says: the sound that was moved is placed at the picture, the pictures that
// were are taken at their nominal rate.
void NoteDamage(bool picture, JobOutcome& outcome) {
  (picture ? outcome.picture_clock_damaged : outcome.sound_clock_damaged) = true;
}

// A stream moved because the other's clock jumped tells of the other's damage.
void NoteRepair(const InputStream& stream, bool own_damage, JobOutcome& outcome) {
  NoteDamage(IsPicture(stream) == own_damage, outcome);
}

// The other stream's clock jumped and this one's did not follow: the other's was damaged.
void ConfirmKeptApart(InputStream& stream, JobOutcome& outcome) {
  stream.clock.kept_apart = 0;
  NoteRepair(stream, false, outcome);
}

const InputStream* FirstTaken(const TranscodeSession& session, AVMediaType type) {
  for (const InputStream& stream : session.input_streams) {
    if (!stream.discard && stream.stream->codecpar->codec_type == type) return &stream;
  }
  return nullptr;
}

int64_t StartOf(const InputStream& stream) {
  const AVStream& av = *stream.stream;
  return av.start_time == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                         : Microseconds(av.start_time, av.time_base);
}

int64_t StartTolerance(const InputStream& picture) {
  const AVStream& av = *picture.stream;
  const int64_t length =
      av.duration > 0 ? Microseconds(av.duration, av.time_base) : kLongestStartTolerance;
  return std::clamp(length, kShortestStartTolerance, kLongestStartTolerance);
}

// How far the next packet lies from the last when the stream follows on: a picture's usual
// step (a picture's or a field's length, as the stream goes), a sound packet's own length.
// 0 while it is not known.
int64_t UsualStep(const InputStream& stream, const StreamClock& clock) {
  if (IsPicture(stream) || clock.last_length <= 0) return clock.usual_step;
  return clock.last_length;
}

// A step taken out is replaced by the usual one; before there is one, by a picture's length at
// the stream's rate, or by none.
int64_t StepToFollowOn(const InputStream& stream, const StreamClock& clock) {
  if (const int64_t usual = UsualStep(stream, clock); usual > 0) return usual;
  if (!IsPicture(stream)) return 0;
  const AVRational rate = PictureRate(stream);
  return av_rescale(AV_TIME_BASE, rate.den, rate.num);
}

// A step longer than a stream's usual one by more than this leaves a gap: for pictures, a
// picture missing at least.
bool IsGap(const InputStream& stream, int64_t step, int64_t usual) {
  if (usual <= 0) return false;
  const int64_t tolerance = IsPicture(stream) ? usual / 2 : kSoundGapTolerance;
  return step - usual > tolerance;
}

// A presentation time more than a second after its decoding time, or before it, is damage:
// the packet is shown as late after decoding as the last one that made sense.
void MendComposition(InputStream& stream, AVPacket& packet, JobOutcome& outcome) {
  if (packet.pts == AV_NOPTS_VALUE) return;
  StreamClock& clock = stream.clock;
  const AVRational time_base = stream.stream->time_base;
  const int64_t composition = Microseconds(packet.pts - packet.dts, time_base);
  if (composition >= 0 && composition <= kLongestGap) {
    clock.composition = composition;
    return;
  }
  packet.pts = packet.dts + av_rescale_q(clock.composition, AV_TIME_BASE_Q, time_base);
  NoteDamage(IsPicture(stream), outcome);
}

// The picture's start as its decoding times tell it, where its first presentation time alone
// lies far from it: that one time is taken out as a jump would be (MendComposition mends the
// picture's own stamp), and the job's clock starts at the picture's real start.
int64_t BelievedPictureStart(TranscodeSession& session, const InputStream& picture,
                             int64_t picture_start, JobOutcome& outcome) {
  InputFile& file = session.input_files[picture.file_index];
  if (file.file.empty()) return picture_start;  // a split recording: its own reader's
  const std::optional<int64_t> by_decoding =
      PictureStartByDecodingTime(file.file, picture.stream->id);
  if (!by_decoding || std::llabs(*by_decoding - picture_start) <= StartTolerance(picture)) {
    return picture_start;
  }
  // The file's start was that one time: the job's clock starts at the real one instead.
  if (file.ts_offset == -picture_start) file.ts_offset = -*by_decoding;
  NoteDamage(true, outcome);
  return *by_decoding;
}

void PlaceSoundAtPicture(TranscodeSession& session, JobOutcome& outcome) {
  const InputStream* picture = FirstTaken(session, AVMEDIA_TYPE_VIDEO);
  const InputStream* found_sound = FirstTaken(session, AVMEDIA_TYPE_AUDIO);
  if (!picture || !found_sound || picture->file_index != found_sound->file_index) return;
  InputStream& sound = session.input_streams[found_sound - session.input_streams.data()];
  int64_t picture_start = StartOf(*picture);
  const int64_t sound_start = StartOf(sound);
  if (picture_start == AV_NOPTS_VALUE || sound_start == AV_NOPTS_VALUE) return;
  if (std::llabs(sound_start - picture_start) <= StartTolerance(*picture)) return;
  picture_start = BelievedPictureStart(session, *picture, picture_start, outcome);
  if (std::llabs(sound_start - picture_start) <= StartTolerance(*picture)) return;
  sound.clock.shift = picture_start - sound_start;
  // The job's clock starts where the picture does, not where the sound's stamps did.
  session.input_files[picture->file_index].ts_offset = -picture_start;
  NoteDamage(false, outcome);
}

}  // namespace

void StartCopiedClocks(TranscodeSession& session, JobOutcome& outcome) {
  PlaceSoundAtPicture(session, outcome);
  // A stream's first packet already keeps to its own clock: the file's offset may have moved
  // with the other's before it.
  for (InputStream& stream : session.input_streams) {
    stream.clock.last_file_offset = session.input_files[stream.file_index].ts_offset;
  }
}

void KeepToOwnClock(const InputFile& file, InputStream& stream, int64_t read_dts, AVPacket& packet,
                    JobOutcome& outcome) {
  if (!FollowsClock(stream)) return;
  StreamClock& clock = stream.clock;
  if (packet.dts != AV_NOPTS_VALUE) {
    const int64_t step = clock.last_read_dts == AV_NOPTS_VALUE ? 0 : read_dts - clock.last_read_dts;
    clock.follows = step >= 0 && step <= kLongestGap;
    if (!clock.follows) {
      clock.last_jump = read_dts;
      // Both clocks jumped a moment apart: two recordings were joined, and the file's offset
      // lines them up.
      clock.shift += clock.kept_apart;
      clock.kept_apart = 0;
    }
    // The file's offset moved with the other stream's clock while this one's went on: it
    // keeps to its own, unless its own clock follows the other's within a moment.
    const bool own_clock_steady = clock.follows && (clock.last_jump == AV_NOPTS_VALUE ||
                                                    read_dts - clock.last_jump > kJoinSpread);
    const int64_t moved = file.ts_offset - clock.last_file_offset;
    if (own_clock_steady && moved != 0) {
      clock.shift -= moved;
      if (clock.kept_apart == 0) clock.kept_since = read_dts;
      clock.kept_apart += moved;
    }
    if (clock.kept_apart != 0 && read_dts - clock.kept_since > kJoinSpread) {
      ConfirmKeptApart(stream, outcome);
    }
    clock.last_read_dts = read_dts;
  }
  Shift(packet, clock.shift, stream.stream->time_base);
}

void ConfirmCopiedClocks(TranscodeSession& session, JobOutcome& outcome) {
  for (InputStream& stream : session.input_streams) {
    if (stream.clock.kept_apart != 0) ConfirmKeptApart(stream, outcome);
  }
}

void MendCopiedStep(const InputFile& file, InputStream& stream, AVPacket& packet,
                    JobOutcome& outcome) {
  if (!FollowsClock(stream) || packet.dts == AV_NOPTS_VALUE) return;
  StreamClock& clock = stream.clock;
  const AVRational time_base = stream.stream->time_base;
  int64_t dts = Microseconds(packet.dts, time_base);
  if (clock.last_dts != AV_NOPTS_VALUE) {
    const int64_t step = dts - clock.last_dts;
    const bool gap = IsGap(stream, step, UsualStep(stream, clock));
    if (!gap && step > 0 && step <= kLongestGap) clock.usual_step = step;
    if (step > kLongestGap || (gap && ++clock.gaps >= kMostGaps)) {
      const int64_t correction = clock.last_dts + StepToFollowOn(stream, clock) - dts;
      clock.shift += correction;
      Shift(packet, correction, time_base);
      dts += correction;
      const bool moved_with_file = file.ts_offset != clock.last_file_offset;
      NoteRepair(stream, !(moved_with_file && clock.follows), outcome);
    }
  }
  MendComposition(stream, packet, outcome);
  // A damaged parameter set's timing may make a picture last minutes.
  if (IsPicture(stream) && Microseconds(packet.duration, time_base) > kLongestGap) {
    packet.duration = av_rescale_q(StepToFollowOn(stream, clock), AV_TIME_BASE_Q, time_base);
    NoteDamage(true, outcome);
  }
  clock.last_dts = dts;
  clock.last_length = packet.duration > 0 ? Microseconds(packet.duration, time_base) : 0;
  clock.last_file_offset = file.ts_offset;
}
