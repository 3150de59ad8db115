/*
 * Runs one job from start to end: set-up, the packet loop, then the finish. A failed set-up
 * releases what it built and returns at once. Otherwise the finish always runs, the packet counts
 * are tallied, and the stream tables are released last.
 */
#include "engine/run/transcode_run.h"

#include "engine/run/run_setup.h"
#include "engine/run/run_signals.h"
#include "engine/run/transcode_loop.h"

namespace {

void TallyOutput(const TranscodeSession& session, JobOutcome& outcome) {
  for (const OutputStream& output : session.output_streams) {
    const AVMediaType type = output.stream->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO) outcome.pictures_written += output.packets_written;
    if (type == AVMEDIA_TYPE_AUDIO) outcome.sound_packets_written += output.packets_written;
    // Only the first audio stream that wrote a packet sets the sound's start and end.
    if (type == AVMEDIA_TYPE_AUDIO && output.first_packet_time != AV_NOPTS_VALUE &&
        outcome.first_sound_packet_time == JobOutcome::kNoTime) {
      const AVRational time_base = output.stream->time_base;
      outcome.first_sound_packet_time =
          av_rescale_q(output.first_packet_time, time_base, AV_TIME_BASE_Q);
      outcome.sound_end_time = av_rescale_q(output.muxed_time, time_base, AV_TIME_BASE_Q);
    }
  }
}

// Read again at the end rather than trusted: a file cut short reads as an early end, and one
// copied on or replaced as a recording that stops where the copy had got to.
bool InputsChanged(TranscodeSession& session) {
  bool changed = false;
  for (InputFile& input : session.input_files) {
    if (input.source && input.source->Changed()) changed = true;
    // The file's facts now are compared with those taken when it was opened.
    if (input.opened && FactsOfPath(input.file) != input.opened) changed = true;
  }
  return changed;
}

void ReleaseRun(TranscodeSession& session) {
  session.output_streams.clear();
  session.input_streams.clear();
  session.input_file_states.clear();
}

}  // namespace

JobFailure RunTranscode(Job& job) {
  const JobFailure setup = SetUpRun(job);
  if (setup != JobFailure::kNone) {
    ReleaseRun(job.session);
    return setup;
  }
  JobFailure failure = JobFailure::kNone;
  {
    // The handlers are in place only for the loop, so draining and writing trailers run under the
    // earlier handlers.
    const SignalHandlersInstalled signal_handlers;
    failure = RunTranscodeLoop(job);
  }
  const JobFailure finish = FinishTranscode(job);
  // A failure from the loop wins, but the finish still runs so the file gets its trailer.
  if (failure == JobFailure::kNone) failure = finish;
  if (failure == JobFailure::kNone && !job.outcome.stopped && InputsChanged(job.session)) {
    failure = JobFailure::kSourceChanged;
  }
  // This must come before ReleaseRun, which clears the output streams it reads.
  TallyOutput(job.session, job.outcome);
  ReleaseRun(job.session);
  return failure;
}
