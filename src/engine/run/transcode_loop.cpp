#include "engine/run/transcode_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <variant>
#include <vector>

#include "engine/run/copied_clock.h"
#include "engine/run/packet_decoding.h"
#include "engine/run/run_signals.h"
#include "engine/picture/video_output.h"

namespace {

// A jump of more than this between the predicted and the read time is a discontinuity.
constexpr int64_t kDiscontinuityThreshold = 10 * AV_TIME_BASE;
// When every input said "not yet" without reading on, wait this long before asking again.
// An input that did read on (a demuxer skipping garbage a piece at a time) is asked at once.
constexpr auto kTryAgainPause = std::chrono::milliseconds(10);

// One entry per input of the job.
struct LoopState {
  explicit LoopState(size_t inputs) : try_again(inputs), try_again_positions(inputs) {}
  void StopTryingAgain() {
    try_again_count = 0;
    std::fill(try_again.begin(), try_again.end(), false);
  }

  std::vector<char> try_again;  // the input said "not yet"
  int try_again_count = 0;
  // Where the inputs had read to when all of them last said "not yet".
  std::vector<int64_t> try_again_positions;
  // The latest time read from any input so far, seconds on the job's clock.
  double latest_input_time = 0;
};

double OutputTime(const OutputStream& output);

// Outputs follow their inputs: one far ahead of everything read so far has been driven by
// damaged time stamps (pictures repeated to fill a gap of hours, say).
bool RunsAway(const TranscodeSession& session, const LoopState& loop) {
  for (const OutputStream& output : session.output_streams) {
    if (OutputTime(output) > loop.latest_input_time + kRunawaySlack) return true;
  }
  return false;
}

void NoteInputTime(const TranscodeSession& session, int file, const AVPacket& packet,
                   LoopState& loop) {
  const InputFileState& state = session.input_file_states[file];
  if (packet.stream_index >= state.stream_count) return;
  const InputStream& stream = session.input_streams[state.first_stream + packet.stream_index];
  if (stream.discard) return;
  const int64_t stamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  if (stamp == AV_NOPTS_VALUE) return;
  const double end = (stamp + packet.duration) * av_q2d(stream.stream->time_base);
  if (end > loop.latest_input_time) loop.latest_input_time = end;
}

// Asks again at once while an input reads on, else after a short pause.
void PauseBeforeTryingAgain(const TranscodeSession& session, LoopState& loop) {
  bool read_on = false;
  for (size_t file = 0; file < session.input_files.size(); ++file) {
    AVIOContext* io = session.input_files[file].container->pb;
    const int64_t position = io ? avio_tell(io) : 0;
    read_on |= position != loop.try_again_positions[file];
    loop.try_again_positions[file] = position;
  }
  if (!read_on) std::this_thread::sleep_for(kTryAgainPause);
}

double OutputTime(const OutputStream& output) {
  if (output.encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
    const CopyState* copy = std::get_if<CopyState>(&output.stage);
    const AVRational frame_time = copy ? copy->frame_time : output.encoder->time_base;
    const PictureStage* pictures = PicturesOf(output);
    const int64_t frames = pictures ? pictures->frames_decided() : output.next_frame_index;
    return frames * av_q2d(frame_time);
  }
  return output.muxed_time * av_q2d(output.stream->time_base);
}

// The input file that feeds the output stream lagging furthest behind, or -1.
int ChooseInputFile(const TranscodeSession& session, const LoopState& loop) {
  double least_output_time = 1e100;
  int chosen = -1;
  for (const OutputStream& output : session.output_streams) {
    const int file = output.sync_source->file_index;
    if (loop.try_again[file] || session.input_file_states[file].eof_reached) continue;
    const double time = OutputTime(output);
    if (time < least_output_time) {
      least_output_time = time;
      chosen = file;
    }
  }
  return chosen;
}

void AddFileOffset(const InputFile& file, const InputStream& stream, AVPacket& packet) {
  const int64_t offset = av_rescale_q(file.ts_offset, AV_TIME_BASE_Q, stream.stream->time_base);
  if (packet.dts != AV_NOPTS_VALUE) packet.dts += offset;
  if (packet.pts != AV_NOPTS_VALUE) packet.pts += offset;
}

// Camcorder files joined end to end, or a clock wrap, make time stamps jump: the file's
// offset takes up the jump so that time goes on where it was predicted. The prediction comes
// from the packets read, so that it does not depend on how far the decoder is behind.
void RepairDiscontinuity(InputFile& file, const InputStream& stream, AVPacket& packet) {
  const AVFormatContext& container = *file.container;
  if (packet.dts == AV_NOPTS_VALUE || stream.next_read_dts == AV_NOPTS_VALUE ||
      !(container.iformat->flags & AVFMT_TS_DISCONT)) {
    return;
  }
  const AVRational time_base = stream.stream->time_base;
  const int64_t packet_dts = av_rescale_q(packet.dts, time_base, AV_TIME_BASE_Q);
  const int64_t delta = TimeStampJump(packet_dts, stream.next_read_dts, stream.read_dts);
  if (delta == 0) return;
  file.ts_offset -= delta;
  const int64_t delta_in_stream = av_rescale_q(delta, AV_TIME_BASE_Q, time_base);
  packet.dts -= delta_in_stream;
  if (packet.pts != AV_NOPTS_VALUE) packet.pts -= delta_in_stream;
}

// The shortest and the longest a picture can last, microseconds.
constexpr int64_t kShortestPicture =
    AV_TIME_BASE * int64_t{kFastestPictureRate.den} / kFastestPictureRate.num;
constexpr int64_t kLongestPicture =
    AV_TIME_BASE * int64_t{kSlowestPictureRate.den} / kSlowestPictureRate.num;

bool IsPictureLength(int64_t microseconds) {
  return microseconds >= kShortestPicture && microseconds <= kLongestPicture;
}

// How long a picture lasts: its packet's length where a picture can last that long, else the
// step between the pictures read (regular times decide, not a damaged parameter set's timing),
// else one picture at the stream's rate.
int64_t PictureLength(const InputStream& stream, int64_t packet_length) {
  if (IsPictureLength(packet_length)) return packet_length;
  if (stream.picture_step > 0) return stream.picture_step;
  const AVRational rate = PictureRate(stream);
  return av_rescale(AV_TIME_BASE, rate.den, rate.num);
}

// Where the stream's next packet is expected: after this one, by its length or one picture.
void FollowPacket(InputStream& stream, const AVPacket& packet) {
  if (packet.dts == AV_NOPTS_VALUE) return;
  const AVRational time_base = stream.stream->time_base;
  const int64_t dts = av_rescale_q(packet.dts, time_base, AV_TIME_BASE_Q);
  int64_t length = av_rescale_q(packet.duration, time_base, AV_TIME_BASE_Q);
  if (stream.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (stream.read_dts != AV_NOPTS_VALUE && IsPictureLength(dts - stream.read_dts)) {
      stream.picture_step = dts - stream.read_dts;
    }
    length = PictureLength(stream, length);
  }
  stream.read_dts = dts;
  stream.next_read_dts = stream.read_dts + std::max<int64_t>(length, 0);
}

enum class ReadOutcome { kNoInput, kTryAgain, kEnded, kRead };

ReadOutcome ReadFromLaggingInput(TranscodeSession& session, LoopState& loop, int& file) {
  file = ChooseInputFile(session, loop);
  if (file < 0) {
    if (loop.try_again_count == 0) return ReadOutcome::kNoInput;
    loop.StopTryingAgain();
    return ReadOutcome::kTryAgain;
  }
  const int result =
      av_read_frame(session.input_files[file].container.get(), session.read_packet.get());
  if (result == AVERROR(EAGAIN)) {
    loop.try_again[file] = true;
    ++loop.try_again_count;
    return ReadOutcome::kEnded;  // choose again at once
  }
  if (result < 0) {
    session.input_file_states[file].eof_reached = true;
    return ReadOutcome::kEnded;
  }
  loop.StopTryingAgain();
  return ReadOutcome::kRead;
}

// Hands one read packet on; false when it could not be decoded.
bool HandPacketOn(Job& job, int file, AVPacket& packet) {
  TranscodeSession& session = job.session;
  const InputFileState& state = session.input_file_states[file];
  if (packet.stream_index >= state.stream_count) return true;
  const int index = state.first_stream + packet.stream_index;
  InputStream& stream = session.input_streams[index];
  if (stream.discard) return true;
  InputFile& input = session.input_files[file];
  if (input.source && !input.source->Keeps(packet, *stream.stream)) return true;
  const bool mend = job.settings.request.mend_clocks && file == 0;
  const int64_t read_dts = packet.dts == AV_NOPTS_VALUE
                               ? AV_NOPTS_VALUE
                               : av_rescale_q(packet.dts, stream.stream->time_base, AV_TIME_BASE_Q);
  AddFileOffset(input, stream, packet);
  if (mend) KeepToOwnClock(input, stream, read_dts, packet, job.outcome);
  RepairDiscontinuity(input, stream, packet);
  if (mend) MendCopiedStep(input, stream, packet, job.outcome);
  FollowPacket(stream, packet);
  job.status.read_position = input.source ? input.source->Position(packet) : packet.pos;
  job.status.progress_beat.Tick();
  return ProcessPacket(job, stream, index, &packet) >= 0;
}

}  // namespace

int64_t TimeStampJump(int64_t packet_dts, int64_t predicted, int64_t current) {
  const int64_t delta = packet_dts - predicted;
  const bool jumped = std::llabs(delta) > kDiscontinuityThreshold || packet_dts + 1 < current;
  return jumped ? delta : 0;
}

JobFailure RunTranscodeLoop(Job& job) {
  TranscodeSession& session = job.session;
  AVPacket& packet = *session.read_packet;
  LoopState loop(session.input_files.size());
  JobFailure failure = JobFailure::kNone;
  bool check_signal = true;
  while (true) {
    if (check_signal && SignalReceived()) break;
    check_signal = true;
    if (StopAsked(job.status)) break;
    if (session.writer.failed) break;
    if (RunsAway(session, loop)) {
      failure = JobFailure::kRunaway;
      std::fprintf(stderr, "The recording's time stamps are damaged: the conversion stopped\n");
      break;
    }
    int file = -1;
    const ReadOutcome outcome = ReadFromLaggingInput(session, loop, file);
    if (outcome == ReadOutcome::kNoInput) break;
    if (outcome == ReadOutcome::kTryAgain) {
      PauseBeforeTryingAgain(session, loop);
      continue;
    }
    if (outcome == ReadOutcome::kEnded) continue;
    // An undecodable packet is dropped and the loop goes straight on to the next one.
    check_signal = HandPacketOn(job, file, packet);
    NoteInputTime(session, file, packet, loop);
    av_packet_unref(&packet);
  }
  if (job.settings.request.mend_clocks) ConfirmCopiedClocks(session, job.outcome);
  job.outcome.stopped = ShouldStop(job.status);
  return failure;
}

JobFailure FinishTranscode(Job& job) {
  TranscodeSession& session = job.session;
  JobFailure failure = JobFailure::kNone;
  // A stopped job abandons what the decoders and encoders hold rather than let it out:
  // finishing x265's or SVT-AV1's lookahead takes seconds at full HD, for a file that is
  // thrown away or kept only as far as it got.
  if (!session.writer.failed && !job.outcome.stopped) {
    for (size_t index = 0; index < session.input_streams.size(); ++index) {
      InputStream& stream = session.input_streams[index];
      if (!stream.decoding_needed) continue;
      // What the decoders and encoders still hold goes out; an encoder that refuses it would
      // leave the file without its end.
      if (ProcessPacket(job, stream, static_cast<int>(index), nullptr) == kAudioFlushFailed) {
        failure = JobFailure::kEncodingFailed;
      }
    }
  }
  for (OutputStream& output : session.output_streams) {
    if (PictureStage* pictures = PicturesOf(output)) {
      pictures->Cut();
      ReadyEncoderForClosing(output);
    }
  }
  bool written = !session.writer.failed;
  for (OutputFile& output : session.output_files) {
    if (av_write_trailer(output.container.get()) < 0) written = false;
    if (output.sink) {
      if (!output.sink->Close()) written = false;
      if (!written && job.outcome.system_error == 0) {
        job.outcome.system_error = output.sink->error();
      }
    }
  }
  return written ? failure : JobFailure::kWriteFailed;
}
