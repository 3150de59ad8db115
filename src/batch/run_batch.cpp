#include "batch/run_batch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/job_fault.h"
#include "batch/library_log.h"
#include "batch/progress_text.h"
#include "batch/recording_parts.h"
#include "batch/result_naming.h"
#include "batch/result_placing.h"
#include "batch/shot_joining.h"
#include "batch/sound_codec_stretches.h"
#include "batch/sound_preparation.h"
#include "batch/temporary_folder.h"
#include "batch/xmp_sidecar.h"
#include "engine/input/file_facts.h"
#include "engine/input/recording_check.h"
#include "engine/job/job_runner.h"
#include "engine/job/pass_requests.h"
#include "inspect/camera_make.h"
#include "inspect/recording_date.h"
#include "inspect/recording_place.h"
#include "inspect/source_survey.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// How often the worker looks for a cancel while it waits for the sound steps.
constexpr auto kCancelCheck = std::chrono::milliseconds(50);
// How often the sound steps look whether the picture pass has found its first picture.
constexpr auto kPictureStartCheck = std::chrono::milliseconds(2);

// The recording's own size, for the size that follows it. 4:2:0 pictures, which every format
// encodes, keep a colour sample to each two by two pixels: an odd side loses its last pixel.
void TakeRecordingSize(const SourceSurvey& survey, EncodingChoices& options) {
  options.width = survey.picture_width & ~1;
  options.height = survey.picture_height & ~1;
}

void RemoveIfThere(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// A split recording's files are each surveyed for how long they last: the sound's length is
// judged against all of them.
int64_t PictureLength(const SourceSurvey& first, const std::vector<SourcePart>& parts) {
  if (parts.size() < 2) return first.picture_length;
  int64_t length = 0;
  for (const SourcePart& part : parts) {
    const int64_t part_length = SurveySource(part.file).picture_length;
    if (part_length <= 0) return 0;
    length += part_length;
  }
  return length;
}

std::string FolderProblem(const std::filesystem::path& folder, int error) {
  return FolderFault(error == ENOSPC || error == EDQUOT ? "disk full" : "cannot write here",
                     folder.string());
}

// What of a recording's sound changes part way where a copy cannot follow it.
enum class SoundChange { kNone, kCodec, kRate };

class RowConversion {
 public:
  RowConversion(Engine& engine, BatchEvents& events, const BatchRequest& request,
                const std::filesystem::path& temporary, const QueuedRow& row)
      : engine_(engine),
        events_(events),
        status_(engine.status),
        request_(request),
        temporary_(temporary),
        choices_(row.choices),
        parts_(row.parts),
        shot_date_(row.shot_date),
        card_make_(row.camera_make),
        camera_model_(row.camera_model),
        joined_shots_(row.joined_shots) {
    outcome_.row_id = row.id;
    outcome_.title = row.title;
    outcome_.source = row.source;
  }

  RowOutcome Run();

 private:
  bool Cancelled() const { return status_.cancel_batch.load(); }
  // False, with the row's failure set, when the job did not make all it had to.
  bool Judge(const JobOutcome& job, bool in_temporary, const char* source_fault);
  bool Fail(std::string reason) {
    outcome_.failure = std::move(reason);
    return false;
  }
  bool Prepare();
  bool ChooseOutput();
  std::filesystem::path NamedAfter() const;
  bool MakeSoundAndPicture();
  bool MakeSoundBesidePicture(const SoundSource& source);
  bool MakeSoundThenPicture(const SoundSource& source);
  bool TakeSound(const ReadySound& sound);
  bool PlaceSoundAtPicture();
  // A DVD may keep AC-3 sound as it is (the sound steps decide); any other sound is encoded to
  // AC-3 for it by the final pass.
  bool DvdMayKeepSound() const { return format_->dvd && sound_is_ac3_; }
  bool EncodesSoundAhead() const;
  SoundEncoding FinalSoundEncoding() const;
  std::optional<int64_t> AwaitPictureStart() const;
  bool EncodeSoundAfterPicture();
  bool ConvertPicture();
  JobOutcome RunJobTellingProgress(const JobRequest& request);
  bool JoinPictureAndSound();
  bool CopyOriginal();
  bool JoinShots();
  std::vector<ShotToJoin> ShotsToJoin() const;
  OriginalInputs OriginalInputsOf(const std::filesystem::path& output) const;
  void NoteCopiedClocks(const JobOutcome& job);
  bool SoundCopiedShort(const JobOutcome& job) const;
  bool SoundChangesCodec() const;
  SoundChange SoundChangeIn(const JobOutcome& copy) const;
  bool CopyPictureWithSoundMadeApart(SoundChange change);
  void PutResultInPlace();
  // Adds to what the row's Settings text will say of the result; empty adds nothing.
  void AddNote(const std::string& note) {
    if (note.empty()) return;
    outcome_.note += (outcome_.note.empty() ? "" : "; ") + note;
  }
  void Finish();
  void DateOutput();
  void WriteSidecar();
  ResultMetadata Metadata() const;
  // Read when the row starts and again before its result is put in place: a file cut short,
  // copied on or replaced between the row's passes gives a result of neither recording.
  std::vector<std::optional<FileFacts>> SourceFacts() const;

  Engine& engine_;
  BatchEvents& events_;
  ConversionStatus& status_;
  const BatchRequest& request_;
  const std::filesystem::path& temporary_;
  const ConversionChoices choices_;
  const std::vector<SourcePart> parts_;
  const std::string shot_date_;
  const std::string card_make_;
  const std::string camera_model_;
  const std::vector<JoinedShot> joined_shots_;
  // Of the passes that read a recording through: a row of joined shots reads each in turn.
  int passes_done_ = 0;
  int pass_count_ = 1;
  RowOutcome outcome_;
  const FormatRow* format_ = nullptr;
  SourceSurvey survey_;
  // How long the picture lasts, microseconds, over all the files of a split recording; 0 when
  // unknown.
  int64_t picture_length_ = 0;
  EncodingChoices options_;
  std::filesystem::path named_after_;
  bool made_day_folder_ = false;  // removed again when it gets no result
  std::filesystem::path video_temp_;
  std::filesystem::path mux_audio_;
  bool sound_is_ac3_ = false;
  bool sound_kept_as_ac3_ = false;
  bool sound_clock_damaged_ = false;
  bool picture_clock_damaged_ = false;
  int64_t sound_start_ = 0;    // microseconds on the source's clock
  int64_t picture_start_ = 0;  // microseconds on the source's clock
  std::string picture_kind_;   // what an interlaced recording's pictures turned out to be
  std::atomic<bool> picture_done_{false};
  PlacedSound placed_sound_;
  bool muxed_ = false;
  std::optional<RecordingDate> recorded_;
  std::optional<RecordingPlace> place_;
  std::optional<std::string> camera_make_;
  std::vector<std::optional<FileFacts>> source_facts_;
};

RowOutcome RowConversion::Run() {
  const auto started = std::chrono::steady_clock::now();
  if (request_.keep_library_log) StartRowLog();

  if (Prepare()) {
    events_.RowStarted(outcome_);
    bool going = !joined_shots_.empty() ? JoinShots()
                 : format_->copies_picture
                     ? CopyOriginal()
                     : MakeSoundAndPicture() && !Cancelled() && JoinPictureAndSound();
    if (going && SourceFacts() != source_facts_) {
      going = Fail(DescribeFailure({.failure = JobFailure::kSourceChanged}));
    }
    if (going || (muxed_ && request_.keep_cancelled_output && Cancelled())) PutResultInPlace();
  }
  Finish();
  if (request_.keep_library_log) outcome_.log = TakeRowLog();
  outcome_.seconds_taken =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  events_.RowFinished(outcome_);
  return outcome_;
}

bool RowConversion::Prepare() {
  format_ = choices_.format;
  if (!format_) return Fail("unknown format");
  if (std::string problem = RecordingProblem(outcome_.source); !problem.empty()) {
    return Fail(problem);
  }
  for (const SourcePart& part : parts_) {
    if (std::string problem = RecordingProblem(part.file); !problem.empty()) {
      return Fail(part.file.filename().string() + ": " + problem);
    }
  }
  if (temporary_.empty()) return Fail("no folder for intermediate files");
  source_facts_ = SourceFacts();
  // The date and the survey each read the start of the recording: with a core to spare, at once.
  const auto date_reading =
      ThreadsToUse(engine_.settings) > 1 ? std::launch::async : std::launch::deferred;
  std::future<std::optional<RecordingDate>> date;
  try {
    date = std::async(date_reading, ReadRecordingDate, outcome_.source);
  } catch (const std::system_error&) {
    date = std::async(std::launch::deferred, ReadRecordingDate, outcome_.source);
  }
  survey_ = SurveySource(outcome_.source);
  // The picture stream's date, else the card's.
  recorded_ = date.get();
  if (!recorded_) recorded_ = ParseIsoDate(shot_date_);
  if (recorded_) outcome_.recorded = recorded_->Text();
  place_ = ReadRecordingPlace(outcome_.source);
  if (place_) outcome_.place = place_->Text();
  camera_make_ = ReadCameraMake(outcome_.source);
  if (!camera_make_ && !card_make_.empty()) camera_make_ = card_make_;
  if (!survey_.opened) return Fail("not a recording");
  if (!survey_.has_picture) return Fail(kPictureUnreadable);
  if (survey_.names_sound && !survey_.has_sound) return Fail(kSoundUnreadable);
  sound_is_ac3_ = survey_.sound_codec == AV_CODEC_ID_AC3;
  picture_length_ = PictureLength(survey_, parts_);
  return ChooseOutput();
}

std::filesystem::path RowConversion::NamedAfter() const {
  ResultNaming naming;
  const ResultPlacing& placing = choices_.placing;
  if (!placing.beside_source) naming.output_folder = placing.output_folder;
  naming.by_shot_time = placing.name_by_shot_time;
  naming.folder_per_day = placing.folder_per_day;
  return ResultNamedAfter(outcome_.source, outcome_.title, recorded_, naming);
}

std::vector<std::optional<FileFacts>> RowConversion::SourceFacts() const {
  std::vector<std::optional<FileFacts>> facts;
  if (parts_.empty()) facts.push_back(FactsOfPath(outcome_.source));
  for (const SourcePart& part : parts_) facts.push_back(FactsOfPath(part.file));
  for (const JoinedShot& shot : joined_shots_) {
    if (shot.parts.empty()) facts.push_back(FactsOfPath(shot.source));
    for (const SourcePart& part : shot.parts) facts.push_back(FactsOfPath(part.file));
  }
  return facts;
}

bool RowConversion::ChooseOutput() {
  named_after_ = NamedAfter();
  const std::filesystem::path folder = named_after_.parent_path();
  if (recorded_ && choices_.placing.folder_per_day) {
    std::error_code error;
    made_day_folder_ = std::filesystem::create_directory(folder, error);
    if (error) return Fail(FolderProblem(folder, error.value()));
  }
  // Found out now rather than after the whole encoding.
  if (const int error = FolderWriteError(folder); error != 0) {
    return Fail(FolderProblem(folder, error));
  }
  RemoveLeftoversOfEndedRuns(folder);
  outcome_.in_making = InMakingPath(FreeResultPath(named_after_, format_->extension));
  return true;
}

bool RowConversion::Judge(const JobOutcome& job, bool in_temporary, const char* source_fault) {
  if (Cancelled() || job.stopped) return false;
  if (job.made_file()) return true;
  const std::string folder =
      in_temporary ? IntermediateFolderName(temporary_) : named_after_.parent_path().string();
  return Fail(JobFault(job, folder, source_fault));
}

// The sound is made ready, and encoded for the final pass, beside the picture pass when there
// is a core for it.
bool RowConversion::MakeSoundAndPicture() {
  options_ = EncodingOf(choices_);
  if (!choices_.size) TakeRecordingSize(survey_, options_);
  if (!survey_.has_sound) return ConvertPicture();
  const SoundSource source{.recording = outcome_.source,
                           .parts = parts_,
                           .temporary = temporary_,
                           .is_ac3 = sound_is_ac3_,
                           .keep_ac3 = format_->dvd,
                           .picture_length = picture_length_};
  if (ThreadsToUse(engine_.settings) > 1) return MakeSoundBesidePicture(source);
  return MakeSoundThenPicture(source);
}

bool RowConversion::MakeSoundThenPicture(const SoundSource& source) {
  const auto show_phase = [this](const char* phase) { events_.RowPhase(outcome_.row_id, phase); };
  // A cancel during the sound steps ends the row at once.
  return TakeSound(PrepareSound(engine_, source, status_.cancel_batch, show_phase)) &&
         !Cancelled() && ConvertPicture() && PlaceSoundAtPicture() && EncodeSoundAfterPicture();
}

bool RowConversion::MakeSoundBesidePicture(const SoundSource& source) {
  ConversionStatus sound_status;
  const std::unique_ptr<Engine> sound_engine = InitEngine(sound_status);
  sound_engine->settings = engine_.settings;
  const bool ahead = EncodesSoundAhead();
  const SoundEncoding encoding = FinalSoundEncoding();
  status_.first_picture_time = JobOutcome::kNoTime;
  picture_done_ = false;
  std::future<ReadySound> sound;
  try {
    sound = std::async(std::launch::async, [&] {
      ReadySound ready = PrepareSound(*sound_engine, source, status_.cancel_batch);
      const std::optional<int64_t> picture_start =
          ahead && ready.failure.empty() && !ready.file.empty() ? AwaitPictureStart()
                                                                : std::nullopt;
      if (picture_start) {
        CheckSoundClock(ready, *picture_start, survey_.picture_length);
        placed_sound_ = EncodeSoundAhead(*sound_engine, ready, encoding, *picture_start, temporary_,
                                         status_.cancel_batch);
        ready.failure = placed_sound_.failure;
      }
      // A picture without its sound is no use: the picture pass stops.
      if (!ready.failure.empty()) status_.abort_job = true;
      return ready;
    });
  } catch (const std::system_error&) {
    return MakeSoundThenPicture(source);  // no thread to be had
  }
  const bool picture = ConvertPicture();
  picture_done_ = true;
  while (sound.wait_for(kCancelCheck) != std::future_status::ready) {
    if (Cancelled()) sound_status.abort_job = true;
  }
  const ReadySound ready = sound.get();
  // The sound's fault is told first, as it is when the steps run one after the other.
  if (!ready.failure.empty()) return TakeSound(ready);
  return picture && TakeSound(ready) && PlaceSoundAtPicture();
}

bool RowConversion::TakeSound(const ReadySound& sound) {
  if (!sound.failure.empty()) return Fail(sound.failure);
  // A row is never told failed without its reason: only a cancel leaves no sound unexplained.
  if (sound.file.empty()) return Cancelled() ? false : Fail(kSoundUnreadable);
  mux_audio_ = sound.file;
  sound_start_ = sound.start;
  sound_clock_damaged_ = sound.clock_damaged;
  sound_kept_as_ac3_ = sound.ac3_kept;
  return true;
}

// Once the picture's start is known, the sound's clock is checked against it.
bool RowConversion::PlaceSoundAtPicture() {
  ReadySound sound{mux_audio_, sound_start_, {}, sound_clock_damaged_};
  CheckSoundClock(sound, picture_start_, survey_.picture_length);
  // A picture whose own clock was not believed has no start to place the sound by.
  if (picture_clock_damaged_ && sound.start != picture_start_) {
    sound.start = picture_start_;
    sound.clock_damaged = true;
  }
  // Sound encoded ahead from another start is encoded again, by the final pass.
  if (sound.start != sound_start_ && !placed_sound_.file.empty()) {
    RemoveIfThere(placed_sound_.file);
    placed_sound_.file.clear();
  }
  sound_start_ = sound.start;
  sound_clock_damaged_ = sound.clock_damaged;
  return true;
}

// Where the final pass would encode the sound, it is encoded ahead, so that the final pass
// only copies: beside the picture pass, that takes it off the time the user waits.
bool RowConversion::EncodesSoundAhead() const {
  return survey_.has_sound && !DvdMayKeepSound() && !format_->sound_encoded_last;
}

SoundEncoding RowConversion::FinalSoundEncoding() const {
  return {format_, options_.audio_bit_rate};
}

// The picture pass's first picture time once it is known; none when the pass ended, or the
// row was stopped, without one.
std::optional<int64_t> RowConversion::AwaitPictureStart() const {
  for (;;) {
    const int64_t start = status_.first_picture_time.load();
    if (start != JobOutcome::kNoTime) return start;
    if (picture_done_.load() || Cancelled() || status_.abort_job.load()) return std::nullopt;
    std::this_thread::sleep_for(kPictureStartCheck);
  }
}

// On one thread the sound is encoded once the picture pass knows where the picture starts.
bool RowConversion::EncodeSoundAfterPicture() {
  if (!EncodesSoundAhead()) return true;
  placed_sound_ =
      EncodeSoundAhead(engine_, ReadySound{mux_audio_, sound_start_, {}}, FinalSoundEncoding(),
                       picture_start_, temporary_, status_.cancel_batch);
  if (!placed_sound_.failure.empty()) return Fail(placed_sound_.failure);
  return !placed_sound_.file.empty();
}

bool RowConversion::ConvertPicture() {
  video_temp_ = temporary_ / (std::string("video.") + format_->extension);
  const JobOutcome job = RunJobTellingProgress(
      PicturePassRequest(*format_, options_, outcome_.source, video_temp_, parts_));
  if (!Judge(job, true, kPictureUnreadable)) return false;
  if (job.pictures_written == 0) return Fail(kPictureUnreadable);
  picture_start_ = job.first_picture_time;
  picture_clock_damaged_ = job.picture_clock_damaged;
  picture_kind_ = DescribePictureKind(job.picture_kind);
  return true;
}

// The picture pass and the copy read the recording from start to end: how far they are is the
// row's progress.
JobOutcome RowConversion::RunJobTellingProgress(const JobRequest& request) {
  status_.progress_beat.Listen([this] {
    const int percent = ProgressPercentage(status_.read_position, status_.input_size);
    events_.RowProgressed(outcome_.row_id,
                          {(passes_done_ * 100 + percent) / pass_count_, FramesPerSecond(status_)});
  });
  const JobOutcome job = RunJob(engine_, request);
  status_.progress_beat.Listen({});
  return job;
}

bool RowConversion::JoinPictureAndSound() {
  // Sound encoded ahead is copied whole, and so is a DVD's AC-3 sound; any other sound is
  // encoded here.
  const bool placed = !placed_sound_.file.empty() && placed_sound_.picture_start == picture_start_;
  FinalInputs inputs;
  inputs.picture_file = video_temp_;
  if (survey_.has_sound) inputs.sound_file = placed ? placed_sound_.file : mux_audio_;
  inputs.output = outcome_.in_making;
  inputs.copy_sound = placed || sound_kept_as_ac3_;
  inputs.placement.second_input_start =
      placed ? placed_sound_.first_packet : sound_start_ - picture_start_;
  if (placed) inputs.placement.placed_end = placed_sound_.end;
  inputs.metadata = Metadata();
  const JobOutcome job = RunJob(engine_, FinalJoinRequest(*format_, options_, inputs));
  // A cancel before the first picture was joined leaves nothing worth keeping.
  muxed_ = job.made_file() && job.pictures_written > 0;
  if (!Judge(job, false, "the picture and sound could not be joined")) return false;
  if (job.pictures_written == 0) return Fail("the result holds no picture");
  if (survey_.has_sound && job.sound_packets_written == 0) return Fail("the result holds no sound");
  AddNote(picture_kind_);
  if (!survey_.has_sound) AddNote("the recording has no sound: picture only");
  if (sound_clock_damaged_) AddNote("the sound's clock is damaged: placed at the picture");
  if (picture_clock_damaged_) {
    AddNote("the picture's clock is damaged: converted at its nominal rate");
  }
  return true;
}

// The camera's picture goes into the result as it is, with the sound, in one pass.
bool RowConversion::CopyOriginal() {
  if (!ContainerTakes(*format_, survey_.picture_codec)) {
    return Fail(std::string("the recording's picture is ") +
                avcodec_get_name(survey_.picture_codec) + ", which " +
                std::string(format_->list_text) + " cannot hold: it cannot be copied");
  }
  options_ = EncodingOf(choices_);
  const OriginalInputs inputs = OriginalInputsOf(outcome_.in_making);
  const JobOutcome job =
      RunJobTellingProgress(OriginalCopyRequest(*format_, options_.audio_bit_rate, inputs));
  muxed_ = job.made_file() && job.pictures_written > 0;
  if (!Judge(job, false, kPictureUnreadable)) return false;
  if (job.pictures_written == 0) return Fail("the result holds no picture");
  if (survey_.has_sound && job.sound_packets_written == 0) return Fail("the result holds no sound");
  if (const SoundChange change = SoundChangeIn(job); change != SoundChange::kNone) {
    muxed_ = false;
    RemoveIfThere(outcome_.in_making);
    return CopyPictureWithSoundMadeApart(change);
  }
  NoteCopiedClocks(job);
  return true;
}

OriginalInputs RowConversion::OriginalInputsOf(const std::filesystem::path& output) const {
  OriginalInputs inputs;
  inputs.recording = outcome_.source;
  inputs.parts = parts_;
  inputs.output = output;
  inputs.picture_codec = survey_.picture_codec;
  if (survey_.has_sound) {
    inputs.sound_codec = survey_.sound_codec;
    inputs.sound_channels = survey_.sound_channels;
    if (survey_.sound_bits > 0) inputs.sound_bits = survey_.sound_bits;
  }
  inputs.metadata = Metadata();
  return inputs;
}

void RowConversion::NoteCopiedClocks(const JobOutcome& job) {
  if (!survey_.has_sound) AddNote("the recording has no sound: picture only");
  if (job.sound_clock_damaged) AddNote("the sound's clock is damaged: placed at the picture");
  if (job.picture_clock_damaged) {
    AddNote("the picture's clock is damaged: converted at its nominal rate");
  }
}

// The copy reads the sound stream by the codec the tables named first, and stops hearing it
// where they name another: its sound then ends far before its picture.
bool RowConversion::SoundCopiedShort(const JobOutcome& job) const {
  if (!survey_.has_sound || picture_length_ <= 0 ||
      job.first_sound_packet_time == JobOutcome::kNoTime ||
      job.sound_end_time == JobOutcome::kNoTime) {
    return false;
  }
  return job.sound_end_time - job.first_sound_packet_time < picture_length_ - kCodecChangeShortfall;
}

SoundChange RowConversion::SoundChangeIn(const JobOutcome& copy) const {
  if (copy.copied_sound_changed_rate) return SoundChange::kRate;
  if (SoundCopiedShort(copy) && SoundChangesCodec()) return SoundChange::kCodec;
  return SoundChange::kNone;
}

bool RowConversion::SoundChangesCodec() const {
  return ChangesCodec(StretchesOfFiles(FilesOf(outcome_.source, parts_)));
}

// Sound that changes its codec, or its rate where the copy cannot follow, is made as the encoded
// formats make theirs (a stretch at a time, resampled to one rate) and encoded whole to the
// format's codec beside the picture, which is still copied.
bool RowConversion::CopyPictureWithSoundMadeApart(SoundChange change) {
  video_temp_ = temporary_ / (std::string("video.") + format_->extension);
  OriginalInputs picture_only = OriginalInputsOf(video_temp_);
  picture_only.sound_codec = AV_CODEC_ID_NONE;
  const JobOutcome picture =
      RunJobTellingProgress(OriginalCopyRequest(*format_, options_.audio_bit_rate, picture_only));
  if (!Judge(picture, true, kPictureUnreadable)) return false;
  if (picture.pictures_written == 0) return Fail(kPictureUnreadable);
  picture_start_ = picture.first_picture_time;
  picture_clock_damaged_ = picture.picture_clock_damaged;
  const SoundSource source{.recording = outcome_.source,
                           .parts = parts_,
                           .temporary = temporary_,
                           .picture_length = picture_length_,
                           .changes_codec = change == SoundChange::kCodec};
  const auto show_phase = [this](const char* phase) { events_.RowPhase(outcome_.row_id, phase); };
  if (!TakeSound(PrepareSound(engine_, source, status_.cancel_batch, show_phase)) || Cancelled() ||
      !PlaceSoundAtPicture()) {
    return false;
  }
  FinalInputs inputs;
  inputs.picture_file = video_temp_;
  inputs.sound_file = mux_audio_;
  inputs.output = outcome_.in_making;
  inputs.placement.second_input_start = sound_start_ - picture_start_;
  inputs.metadata = Metadata();
  const JobOutcome job = RunJob(engine_, CopiedPictureJoinRequest(*format_, options_.audio_bit_rate,
                                                                  survey_.picture_codec, inputs));
  muxed_ = job.made_file() && job.pictures_written > 0;
  if (!Judge(job, false, "the picture and sound could not be joined")) return false;
  if (job.pictures_written == 0) return Fail("the result holds no picture");
  if (job.sound_packets_written == 0) return Fail("the result holds no sound");
  AddNote(std::string("the sound changes its ") +
          (change == SoundChange::kCodec ? "codec" : "rate") + " part way: encoded as " +
          avcodec_get_name(format_->audio_codec));
  if (sound_clock_damaged_) AddNote("the sound's clock is damaged: placed at the picture");
  if (picture_clock_damaged_) {
    AddNote("the picture's clock is damaged: converted at its nominal rate");
  }
  return true;
}

std::vector<ShotToJoin> RowConversion::ShotsToJoin() const {
  std::vector<ShotToJoin> shots{{outcome_.source, parts_, recorded_}};
  for (const JoinedShot& shot : joined_shots_) {
    std::optional<RecordingDate> recorded = ReadRecordingDate(shot.source);
    if (!recorded) recorded = ParseIsoDate(shot.shot_date);
    shots.push_back({shot.source, shot.parts, recorded});
  }
  return shots;
}

// Each shot's picture and sound made on their own, then read one after the other by the final
// pass, which encodes the joined sound and marks a chapter at each shot's first picture.
bool RowConversion::JoinShots() {
  options_ = EncodingOf(choices_);
  if (!choices_.size) TakeRecordingSize(survey_, options_);
  const std::vector<ShotToJoin> shots_to_join = ShotsToJoin();
  pass_count_ = static_cast<int>(shots_to_join.size());
  const PassRunner run_pass = [this](const JobRequest& request) {
    const JobOutcome job = RunJobTellingProgress(request);
    ++passes_done_;
    return job;
  };
  const JoinedShots shots = MakeShotPasses(engine_, run_pass, shots_to_join, *format_, options_,
                                           temporary_, status_.cancel_batch);
  if (!shots.made()) return shots.failure.empty() ? false : Fail(shots.failure);
  FinalInputs inputs;
  inputs.picture_file = shots.pictures.front().file;
  inputs.sound_file = shots.sound;
  inputs.output = outcome_.in_making;
  inputs.metadata = Metadata();
  JobRequest request = FinalJoinRequest(*format_, options_, inputs);
  request.first_input_is_recording = true;
  request.first_input_shots = shots.pictures;
  if (format_->holds_chapters()) request.chapters = shots.chapters;
  const JobOutcome job = RunJob(engine_, request);
  muxed_ = job.made_file() && job.pictures_written > 0;
  if (!Judge(job, false, "the shots could not be joined")) return false;
  if (job.pictures_written == 0) return Fail("the result holds no picture");
  if (!shots.sound.empty() && job.sound_packets_written == 0) {
    return Fail("the result holds no sound");
  }
  for (const std::string& kind : shots.picture_kinds) {
    if (outcome_.note.find(kind) == std::string::npos) AddNote(kind);
  }
  if (shots.sound.empty()) AddNote("the shots have no sound: picture only");
  if (!format_->holds_chapters()) AddNote(std::string(format_->list_text) + " keeps no chapters");
  return true;
}

void RowConversion::PutResultInPlace() {
  int error = 0;
  const auto placed = PutInPlace(outcome_.in_making, named_after_, format_->extension, error);
  if (!placed) {
    Fail(FolderProblem(named_after_.parent_path(), error));
    return;
  }
  outcome_.output = *placed;
  outcome_.in_making.clear();
  outcome_.converted = !Cancelled();
  DateOutput();
  if (choices_.placing.xmp_sidecar) WriteSidecar();
}

// Only where there is something to tell: a recording without date, place or make gets none.
void RowConversion::WriteSidecar() {
  SidecarFacts facts{recorded_, place_, camera_make_, std::nullopt};
  if (!camera_model_.empty()) facts.camera_model = camera_model_;
  if (!facts.empty()) AddNote(WriteXmpSidecar(outcome_.output, facts));
}

void RowConversion::Finish() {
  if (!video_temp_.empty()) RemoveIfThere(video_temp_);
  if (!temporary_.empty()) {
    for (const std::filesystem::path& sound : SoundIntermediates(temporary_)) RemoveIfThere(sound);
    if (!joined_shots_.empty() && format_) {
      for (const std::filesystem::path& file :
           ShotIntermediates(temporary_, *format_, joined_shots_.size() + 1)) {
        RemoveIfThere(file);
      }
    }
  }
  if (!outcome_.in_making.empty()) RemoveIfThere(outcome_.in_making);
  // Only an empty folder goes: another run may have put its result there meanwhile.
  if (made_day_folder_ && outcome_.output.empty()) RemoveIfThere(named_after_.parent_path());
  outcome_.cancelled = Cancelled();
}

// Only the final file carries them.
ResultMetadata RowConversion::Metadata() const {
  ResultMetadata metadata;
  if (recorded_) metadata.creation_time = recorded_->IsoText();
  if (place_) metadata.location = place_->Iso6709();
  if (camera_make_) metadata.camera_make = *camera_make_;
  metadata.camera_model = camera_model_;
  return metadata;
}

// A photo library files a video under its modification time: make that the recording's.
void RowConversion::DateOutput() {
  if (!recorded_) return;
  std::error_code ignored;  // the file stays a good result with the conversion's time
  std::filesystem::last_write_time(
      outcome_.output, std::chrono::file_clock::from_sys(recorded_->Instant()), ignored);
}

}  // namespace

std::string FailedText(const std::string& reason) {
  return reason.empty() ? "Failed" : "Failed: " + reason;
}

void RunBatch(Engine& engine, PendingRows& rows, const BatchRequest& request, BatchEvents& events) {
  std::optional<TemporaryFolder> own_folder;
  if (request.temporary_folder.empty()) own_folder.emplace();
  const std::filesystem::path& temporary =
      own_folder ? own_folder->path() : request.temporary_folder;
  // The engine's messages are told as the row's.
  std::atomic<int> row_in_hand{0};
  const MessageBoxFn own_messages = engine.show_message;
  engine.show_message = [&](const std::string& text, const std::string& title) {
    events.Message(row_in_hand.load(), text, title);
  };
  // A failed row carries its reason and the batch goes on: nothing waits for a person.
  while (!engine.status.cancel_batch) {
    const std::optional<QueuedRow> row = rows.Take();
    if (!row) break;
    row_in_hand = row->id;
    RowConversion(engine, events, request, temporary, *row).Run();
  }
  engine.show_message = own_messages;
}
