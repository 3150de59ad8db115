#include "batch/sound_preparation.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "batch/ac3_survey.h"
#include "batch/ac3_wav_extractor.h"
#include "batch/job_fault.h"
#include "batch/recording_parts.h"
#include "batch/sound_codec_stretches.h"
#include "batch/wav_joining.h"
#include "engine/job/job_runner.h"
#include "engine/job/pass_requests.h"

namespace {

// How far a recording's sound may start from its picture: as far as the recording lasts, but
// at least one second and at most two. A camera starts the two within a fraction of a second,
// and a damaged clock can make the recording itself look hours long.
constexpr int64_t kShortestClockTolerance = AV_TIME_BASE;
constexpr int64_t kLongestClockTolerance = 2 * AV_TIME_BASE;

void RemoveIfThere(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::filesystem::path Ac3Copy(const std::filesystem::path& temporary) {
  return temporary / "audio.ac3";
}

std::filesystem::path WavFile(const std::filesystem::path& temporary) {
  return temporary / "audio.wav";
}

// NUT keeps every packet's time in the sound's own time base, and any codec's set-up.
std::filesystem::path EncodedFile(const std::filesystem::path& temporary) {
  return temporary / "audio.nut";
}

enum class Ac3Handling { kKeep, kDecodeByLiba52, kDecodeByLibraries };

// Frames lost whole leave no mark in the AC-3 copied out, only in the time stamps the copy
// followed: sound that lasts less than they span, by more than a frame or two, lost some.
constexpr int64_t kLongestMissingAc3 = 70000;  // microseconds

// liba52's WAV holds one rate, so AC-3 that changes its rate is decoded by the libraries, which
// resample each stretch to one rate. A DVD may carry AC-3 only at 48 kHz, and a damaged or
// missing frame copied into it plays as a click or moves the sound after it: anything else is
// encoded for it anew. `span`: how long the copied packets' time stamps say the sound lasts.
Ac3Handling ChooseAc3Handling(const Ac3Survey& survey, int64_t span, bool keep_ac3) {
  if (survey.frames_at_rate.size() > 1) return Ac3Handling::kDecodeByLibraries;
  const bool whole = survey.undamaged() && span - survey.length() <= kLongestMissingAc3;
  if (keep_ac3 && whole && survey.only_at(kDvdSampleRate)) return Ac3Handling::kKeep;
  return Ac3Handling::kDecodeByLiba52;
}

class SoundSteps {
 public:
  SoundSteps(Engine& engine, const SoundSource& source, const std::atomic<bool>& cancel,
             const std::function<void(const char*)>& show_phase)
      : engine_(engine), source_(source), cancel_(cancel), show_phase_(show_phase) {}

  ReadySound Run() {
    if (CopyOut() && !cancel_.load() && Decode() && !cancel_.load() && FollowCodecChanges()) {
      return ready_;
    }
    ready_.file.clear();
    return ready_;
  }

 private:
  void ShowPhase(const char* phase) const {
    if (show_phase_) show_phase_(phase);
  }
  bool Fail(std::string reason) {
    ready_.failure = std::move(reason);
    return false;
  }

  // The AC-3 stream copied as it is, or any other sound decoded straight into the WAV file.
  bool CopyOut() {
    ShowPhase("Demuxing audio...");
    return RunCopyOut(source_.is_ac3);
  }

  bool RunCopyOut(bool copy_ac3) {
    ready_.file = copy_ac3 ? Ac3Copy(source_.temporary) : WavFile(source_.temporary);
    RemoveIfThere(ready_.file);
    const JobOutcome job = RunJob(
        engine_, SoundCopyOutRequest(source_.recording, ready_.file, copy_ac3, source_.parts));
    if (cancel_.load() || job.stopped) return false;
    if (!job.made_file())
      return Fail(JobFault(job, IntermediateFolderName(source_.temporary), kSoundUnreadable));
    if (job.sound_packets_written == 0) return Fail(kSoundUnreadable);
    ready_.start = job.first_sound_time;
    ready_.clock_damaged = job.sound_clock_damaged;
    if (job.sound_end_time != JobOutcome::kNoTime &&
        job.first_sound_packet_time != JobOutcome::kNoTime) {
      copied_span_ = job.sound_end_time - job.first_sound_packet_time;
    }
    return true;
  }

  bool Decode() {
    if (!source_.is_ac3) return true;
    switch (ChooseAc3Handling(SurveyAc3(ready_.file), copied_span_, source_.keep_ac3)) {
      case Ac3Handling::kKeep:
        ready_.ac3_kept = true;
        return true;
      case Ac3Handling::kDecodeByLibraries:
        RemoveIfThere(ready_.file);
        ShowPhase("Audio decoding...");
        return RunCopyOut(false);
      case Ac3Handling::kDecodeByLiba52:
        break;
    }
    return DecodeByLiba52();
  }

  // The demuxer reads a sound stream by the codec the tables named first: where they name
  // another later, each stretch is decoded from a file of its own and the sound joined again.
  // A recording the camera split may change its codec from one file to the next as well.
  bool FollowCodecChanges() {
    const bool short_sound =
        source_.picture_length > 0 && copied_span_ < source_.picture_length - kCodecChangeShortfall;
    if (!short_sound && !source_.changes_codec) return true;
    const std::vector<FileStretch> stretches =
        StretchesOfFiles(FilesOf(source_.recording, source_.parts));
    if (!ChangesCodec(stretches)) return true;
    ShowPhase("Audio decoding...");
    std::vector<std::filesystem::path> wavs;
    bool decoded = true;
    for (size_t index = 0; index < stretches.size() && decoded; ++index) {
      wavs.push_back(source_.temporary / ("audio" + std::to_string(index) + ".wav"));
      decoded = DecodeStretch(stretches[index], wavs.back(), index == 0);
    }
    // Each stretch decoded alone ends on a whole frame of its codec, or on its encoder's
    // padding: it is cut where the next starts by their clock.
    std::vector<int64_t> lengths;
    for (size_t index = 0; index + 1 < stretches.size(); ++index) {
      lengths.push_back(PlayingLength(stretches[index], stretches[index + 1]));
    }
    const std::filesystem::path joined = source_.temporary / "audio.joined.wav";
    if (decoded) decoded = JoinWavFiles(wavs, joined, lengths);
    for (const std::filesystem::path& wav : wavs) RemoveIfThere(wav);
    // Should a stretch fail, the sound read as one stream is kept, as it was before.
    if (!decoded) {
      RemoveIfThere(joined);
      return !cancel_.load();
    }
    RemoveIfThere(ready_.file);
    std::error_code error;
    std::filesystem::rename(joined, WavFile(source_.temporary), error);
    if (error) return Fail(kSoundUnreadable);
    ready_.file = WavFile(source_.temporary);
    ready_.ac3_kept = false;
    return true;
  }

  bool DecodeStretch(const FileStretch& from, const std::filesystem::path& wav, bool first) {
    const std::filesystem::path stretch =
        source_.temporary / ("stretch" + from.file.extension().string());
    bool decoded = CopyByteRange(from.file, from.from, from.to - from.from, stretch);
    if (decoded) {
      const JobOutcome job = RunJob(engine_, SoundCopyOutRequest(stretch, wav, false));
      decoded = !cancel_.load() && !job.stopped && job.made_file() && job.sound_packets_written > 0;
      if (decoded && first) ready_.start = job.first_sound_time;
    }
    RemoveIfThere(stretch);
    return decoded;
  }

  bool DecodeByLiba52() {
    ShowPhase("Audio decoding...");
    const std::filesystem::path ac3 = ready_.file;
    ready_.file = WavFile(source_.temporary);
    RemoveIfThere(ready_.file);
    WavHeader header;
    int write_error = 0;
    const bool decoded =
        Ac3WavExtractor(header, ready_.file, ac3, kWavDataLimit, &cancel_, &write_error);
    RemoveIfThere(ac3);
    if (decoded || cancel_.load()) return decoded;
    if (write_error != 0) {
      JobOutcome failed_write;
      failed_write.failure = JobFailure::kWriteFailed;
      failed_write.system_error = write_error;
      return Fail(
          JobFault(failed_write, IntermediateFolderName(source_.temporary), kSoundUnreadable));
    }
    return Fail(kSoundUnreadable);
  }

  Engine& engine_;
  const SoundSource& source_;
  const std::atomic<bool>& cancel_;
  const std::function<void(const char*)>& show_phase_;
  ReadySound ready_;
  int64_t copied_span_ = 0;  // microseconds
};

}  // namespace

ReadySound PrepareSound(Engine& engine, const SoundSource& source, const std::atomic<bool>& cancel,
                        const std::function<void(const char* phase)>& show_phase) {
  return SoundSteps(engine, source, cancel, show_phase).Run();
}

PlacedSound EncodeSoundAhead(Engine& engine, const ReadySound& sound, const SoundEncoding& encoding,
                             int64_t picture_start, const std::filesystem::path& temporary,
                             const std::atomic<bool>& cancel) {
  PlacedSound placed{EncodedFile(temporary), 0, 0, picture_start, {}};
  RemoveIfThere(placed.file);
  const JobOutcome job =
      RunJob(engine, SoundAheadRequest(*encoding.format, encoding.bit_rate, sound.file, placed.file,
                                       sound.start - picture_start));
  if (!cancel.load() && !job.stopped) {
    if (!job.made_file()) {
      placed.failure = JobFault(job, IntermediateFolderName(temporary), kSoundUnreadable);
    } else if (job.sound_packets_written == 0) {
      placed.failure = kSoundUnreadable;
    } else {
      placed.first_packet = job.first_sound_packet_time;
      placed.end = job.sound_end_time;
      return placed;
    }
  }
  RemoveIfThere(placed.file);
  placed.file.clear();
  return placed;
}

void CheckSoundClock(ReadySound& sound, int64_t picture_start, int64_t recording_length) {
  const int64_t tolerance =
      std::clamp(recording_length > 0 ? recording_length : kLongestClockTolerance,
                 kShortestClockTolerance, kLongestClockTolerance);
  if (std::llabs(sound.start - picture_start) <= tolerance) return;
  sound.start = picture_start;
  sound.clock_damaged = true;
}

std::array<std::filesystem::path, 3> SoundIntermediates(const std::filesystem::path& temporary) {
  return {Ac3Copy(temporary), WavFile(temporary), EncodedFile(temporary)};
}
