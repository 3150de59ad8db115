/*
 * Converts each checked row of the window's file list in passes, reading its format, options and
 * output place from the controls and writing progress and the outcome back to them.
 * ConversionWorker walks the rows and runs a RowConversion for each checked one: it locks the
 * controls, chooses the output, copies the sound out, decodes it to WAV unless the target is
 * MPEG-2, converts the picture while a ProgressMonitor thread updates the window, then joins
 * picture and sound. All steps share the engine's settings and status; its cancel_batch flag is
 * checked between steps, and Finish, which runs on every path, removes the intermediate files and
 * unlocks the controls.
 */
#include "batch/conversion_worker.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

#include "batch/ac3_wav_extractor.h"
#include "batch/output_naming.h"
#include "batch/progress_monitor.h"
#include "batch/temporary_folder.h"
#include "engine/job_runner.h"
#include "engine/output_setup.h"

namespace {

// FindFormat matches the lowercased drop-down text against each entry's text; only the "mpg2"
// entry has a DVD target, and IsMpeg2 depends on that.
constexpr FormatChoice kFormats[] = {
    {"avi", 12, kTargetByFileName, 2, "avi"}, {"flv", 15, kTargetByFileName, 2, "flv"},
    {"mp4", 1, kTargetByFileName, 1, "mp4"},  {"mpg2", 14, kTargetDvd, 6, "mpg"},
    {"wmv", 4, kTargetByFileName, 4, "wmv"},  {"mpg1", 13, kTargetByFileName, 3, "mpg"},
};

constexpr int32_t kMaxVideoKilobits = 19000;

// Every entry but a DVD target picks its container by the file name, so any other target is taken
// as MPEG-2.
bool IsMpeg2(const FormatChoice& format) {
  return format.target_choice != kTargetByFileName;
}

// What the worker reads from the option controls before the video pass.
struct EncodingOptions {
  int32_t width = 0;
  int32_t height = 0;
  float fps = 0.0f;
  int32_t video_bit_rate = 0;
  int32_t audio_bit_rate = 0;
  bool dvd_ntsc_size = false;  // "720x480": a group of pictures of 18
};

// Parses the option texts loosely: "1280x720" gives 1280 by 720, a size without an 'x' gives the
// whole number as the width and 0 as the height, and a video rate of "25000" is capped to
// 19,000,000 bit/s. The aspect and deinterlace choices go straight into the engine's settings
// rather than into the returned options.
EncodingOptions ReadEncodingOptions(Engine& engine, Controls& controls) {
  EncodingOptions options;
  options.fps = static_cast<float>(std::atof(controls.Text(control::kFrameRate).c_str()));
  const long video_kilobits = std::atol(controls.Text(control::kVideoBitRate).c_str());
  options.video_bit_rate =
      static_cast<int32_t>(std::min<long>(video_kilobits, kMaxVideoKilobits) * 1000);
  options.audio_bit_rate =
      static_cast<int32_t>(std::atol(controls.Text(control::kAudioBitRate).c_str()) * 1000);
  engine.settings.aspect_choice = controls.Text(control::kAspect) == "4/3" ? 1 : 2;
  engine.settings.deinterlace = controls.IsChecked(control::kDeinterlace);
  const std::string size = controls.Text(control::kSize);
  const size_t x = size.find('x');
  options.width = static_cast<int32_t>(std::atol(size.substr(0, x).c_str()));
  options.height =
      x == std::string::npos ? 0 : static_cast<int32_t>(std::atol(size.c_str() + x + 1));
  options.dvd_ntsc_size = size == "720x480";
  return options;
}

void RemoveIfThere(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// True only for a regular file of at least one byte whose size could be read.
bool HoldsSomething(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) &&
         std::filesystem::file_size(path, error) > 0 && !error;
}

// One row's passes; it holds references to the engine, controls, hooks and temporary path, so it
// must not outlive the ConversionWorker call that makes it.
class RowConversion {
 public:
  RowConversion(Engine& engine, Controls& controls, const WorkerHooks& hooks,
                const std::filesystem::path& temporary, int row)
      : engine_(engine),
        controls_(controls),
        status_(engine.status),
        hooks_(hooks),
        temporary_(temporary) {
    outcome_.row = row;
  }

  RowOutcome Run();

 private:
  bool Cancelled() const { return status_.cancel_batch.load(); }
  void ChooseOutput();
  void CopySoundOut();
  void DecodeSound();
  void ConvertPicture();
  void JoinPictureAndSound();
  void SetTarget();
  void Finish();

  Engine& engine_;
  Controls& controls_;
  ConversionStatus& status_;
  const WorkerHooks& hooks_;
  const std::filesystem::path& temporary_;
  RowOutcome outcome_;
  const FormatChoice* format_ = nullptr;
  EncodingOptions options_;
  // The intermediate files of the row; Finish removes each one that was set.
  std::filesystem::path audio_copy_;
  std::filesystem::path video_temp_;
  std::filesystem::path mux_audio_;
  bool muxed_ = false;
};

// Without a known format or a temporary folder no pass runs; Finish then finds nothing joined and,
// unless cancelled, marks the row "Failed".
RowOutcome RowConversion::Run() {
  const int row = outcome_.row;
  controls_.EnsureRowVisible(row);
  status_.current_row = row;
  outcome_.title = controls_.RowText(row, column::kTitle);
  outcome_.source = controls_.RowText(row, column::kPath);
  controls_.SetText(control::kProcessing, "Processing: " + outcome_.title);
  status_.monitor_running = true;
  SetControlsEnabled(controls_, status_, false);

  format_ = FindFormat(controls_.Text(control::kFormat));
  if (format_ && !temporary_.empty()) {
    ChooseOutput();
    if (hooks_.row_started) hooks_.row_started(outcome_);
    CopySoundOut();
    if (!Cancelled()) DecodeSound();
    // A cancel during the sound steps ends the row at once.
    if (!Cancelled()) ConvertPicture();
    if (!Cancelled()) JoinPictureAndSound();
  }
  Finish();
  if (hooks_.row_finished) hooks_.row_finished(outcome_);
  return outcome_;
}

// The format's codecs and target go into the shared engine settings, which the later SetupJob
// calls run with.
void RowConversion::ChooseOutput() {
  JobSettings& settings = engine_.settings;
  settings.video_codec_choice = format_->video_codec_choice;
  settings.target_choice = format_->target_choice;
  settings.audio_codec_choice = format_->audio_codec_choice;
  const bool beside_source = controls_.IsChecked(control::kSaveBesideSource);
  const std::filesystem::path named_after =
      beside_source
          ? outcome_.source
          : std::filesystem::path(controls_.Text(control::kOutputFolder)) / outcome_.title;
  outcome_.output = FreeOutputPath(named_after, format_->extension);
}

void RowConversion::CopySoundOut() {
  controls_.SetText(control::kPhase, "Demuxing audio...");
  audio_copy_ = temporary_ / "audio.ac3";
  // A leftover copy is removed first so the job writes a fresh file.
  RemoveIfThere(audio_copy_);
  SetupJob(engine_, 320, kModeCopyAudio, 240, 25.0f, 512, 128, 1, 0);
  RunJob(engine_, outcome_.source, "", audio_copy_);
}

// For MPEG-2 the AC-3 copy is joined as it is; any other format gets it decoded to audio.wav,
// after which the copy is removed.
void RowConversion::DecodeSound() {
  video_temp_ = temporary_ / (std::string("video.") + format_->extension);
  if (IsMpeg2(*format_)) {
    mux_audio_ = audio_copy_;
    return;
  }
  controls_.SetText(control::kPhase, "Audio decoding...");
  mux_audio_ = temporary_ / "audio.wav";
  RemoveIfThere(mux_audio_);
  WavHeader header;
  Ac3WavExtractor(header, mux_audio_, audio_copy_);
  RemoveIfThere(audio_copy_);
}

// An MPEG-2 result sized 720x480 takes the NTSC DVD target, any other size the plain DVD target;
// other formats keep the target ChooseOutput set.
void RowConversion::SetTarget() {
  if (IsMpeg2(*format_)) {
    engine_.settings.target_choice = options_.dvd_ntsc_size ? kTargetDvdNtsc : kTargetDvd;
  }
}

void RowConversion::ConvertPicture() {
  // The options are read only now, so edits made to the controls during the sound passes still
  // count for this row.
  options_ = ReadEncodingOptions(engine_, controls_);
  SetupJob(engine_, options_.width, kModeEncodeBoth, options_.height, options_.fps,
           options_.video_bit_rate, options_.audio_bit_rate, 0, 1);
  status_.monitor_running = true;
  // The monitor shares the status and controls with this thread; it must be joined before they can
  // go, hence the join after the job.
  std::thread monitor(ProgressMonitor, std::ref(status_), std::ref(controls_));
  SetTarget();
  RunJob(engine_, outcome_.source, "", video_temp_);
  // The job's end cleared monitor_running: the monitor is gone within one tick.
  status_.monitor_running = false;
  monitor.join();
}

void RowConversion::JoinPictureAndSound() {
  SetTarget();
  // MPEG-2 copies both streams; any other format copies only the picture and takes its sound from
  // the WAV file.
  SetupJob(engine_, options_.width, IsMpeg2(*format_) ? kModeCopyBoth : kModeCopyVideo,
           options_.height, options_.fps, options_.video_bit_rate, options_.audio_bit_rate, 0, 0);
  RunJob(engine_, video_temp_, mux_audio_, outcome_.output);
  // Set even when the job failed; Finish decides from the written file whether the row converted.
  muxed_ = true;
}

void RowConversion::Finish() {
  for (const std::filesystem::path& temporary : {mux_audio_, video_temp_, audio_copy_}) {
    if (!temporary.empty()) RemoveIfThere(temporary);
  }
  outcome_.cancelled = Cancelled();
  // A join that left no file or an empty one counts as not converted.
  outcome_.converted = muxed_ && HoldsSomething(outcome_.output);
  if (muxed_ && !outcome_.converted) {
    RemoveIfThere(outcome_.output);  // an empty file is no result
  }
  // A cancelled row gets no "Failed" mark.
  if (!outcome_.converted && !outcome_.cancelled) {
    controls_.SetRowText(outcome_.row, column::kDone, "Failed");
  }
  controls_.SetText(control::kProcessing, "Processing: ");
  controls_.SetText(control::kPercent, "0%");
  controls_.SetText(control::kPhase, "");
  controls_.SetProgress(0);
  SetControlsEnabled(controls_, status_, true);
}

}  // namespace

// Matching is case-insensitive: "MP4" finds "mp4"; an unknown text gives nullptr.
const FormatChoice* FindFormat(const std::string& format_text) {
  std::string lower = format_text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const FormatChoice& format : kFormats) {
    if (lower == format.text) return &format;
  }
  return nullptr;
}

// Locks or unlocks the list, output and convert controls and the menu commands together; Cancel
// always takes the opposite state.
void SetControlsEnabled(Controls& controls, ConversionStatus& status, bool enable) {
  for (int id : {control::kConvert, control::kFileList, control::kSaveBesideSource,
                 control::kSaveHere, control::kBrowse}) {
    controls.SetEnabled(id, enable);
  }
  controls.SetEnabled(control::kCancel, !enable);
  for (int command :
       {command::kSelectAll, command::kUnselectAll, command::kAddFile, command::kClearList}) {
    controls.SetMenuEnabled(command, enable);
  }
  // Unlocking re-enables Browse only when the save mode recorded at locking was not beside the
  // source, overriding the loop above.
  if (enable) {
    controls.SetEnabled(control::kBrowse, !status.save_mode_at_start);
  } else {
    status.save_mode_at_start = controls.IsChecked(control::kSaveBesideSource);
  }
}

void ConversionWorker(Engine& engine, Controls& controls, const WorkerHooks& hooks,
                      const std::filesystem::path& temporary_folder) {
  const int rows = controls.RowCount();
  // With no rows nothing is made, not even a temporary folder.
  if (rows <= 0) return;
  std::optional<TemporaryFolder> own_folder;
  if (temporary_folder.empty()) own_folder.emplace();
  // The reference points into own_folder when the worker made one, which lives until this function
  // returns.
  const std::filesystem::path& temporary = own_folder ? own_folder->path() : temporary_folder;
  for (int row = 0; row < rows; ++row) {
    // A cancel stops the batch before its next row; rows not reached stay as they were.
    if (engine.status.cancel_batch) return;
    if (controls.RowImage(row) != kRowChecked) continue;
    RowConversion(engine, controls, hooks, temporary, row).Run();
  }
}
