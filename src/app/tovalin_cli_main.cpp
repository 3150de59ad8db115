// tovalin-cli: the window's batch conversion without a window, for scripts and servers.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "app/card_copy_command.h"
#include "app/cli_options.h"
#include "app/cli_sources.h"
#include "app/recording_list.h"
#include "app/terminal_progress.h"
#include "batch/run_batch.h"
#include "batch/size_estimate.h"
#include "batch/temporary_folder.h"
#include "engine/input/recording_check.h"
#include "engine/input/recording_source.h"
#include "engine/job/job_runner.h"
#include "inspect/reading_stop.h"
#include "inspect/recording_date.h"
#include "inspect/stream_ends.h"
#include "inspect/stream_probe.h"

namespace {

constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 130;

// How long a source lasts for an estimate: all its files together.
double EstimatedSeconds(const CliSource& source) {
  if (source.parts.empty()) return RecordingSeconds(source.path);
  double total = 0;
  for (const SourcePart& part : source.parts) total += RecordingSeconds(part.file);
  return total;
}

// The date a shot is joined by: its picture stream's, else the card's.
std::optional<RecordingDate> ShotDateOf(const CliSource& source) {
  if (std::optional<RecordingDate> recorded = ReadRecordingDate(source.path)) return recorded;
  return ParseIsoDate(source.shot_date);
}

// The sources grouped as asked, each group a result; without grouping, each source alone in
// the order given.
std::vector<std::vector<size_t>> GroupsOf(const std::vector<CliSource>& sources,
                                          const std::optional<ShotGrouping>& grouping) {
  if (!grouping) {
    std::vector<std::vector<size_t>> alone;
    for (size_t index = 0; index < sources.size(); ++index) alone.push_back({index});
    return alone;
  }
  std::vector<GroupedShot> shots;
  for (const CliSource& source : sources) {
    shots.push_back({ShotDateOf(source), EstimatedSeconds(source)});
  }
  return GroupShots(shots, *grouping);
}

// The rows of the batch, each with the request's choices: a group's first shot, joined by the
// rest.
std::vector<QueuedRow> RowsOf(const std::vector<CliSource>& sources,
                              const std::vector<std::vector<size_t>>& groups,
                              const ConversionChoices& choices) {
  std::vector<QueuedRow> rows;
  for (const std::vector<size_t>& group : groups) {
    const CliSource& source = sources[group.front()];
    QueuedRow row;
    row.id = static_cast<int>(rows.size()) + 1;
    row.title = source.path.filename().string();
    row.source = std::filesystem::absolute(source.path);
    row.parts = source.parts;
    row.shot_date = source.shot_date;
    row.camera_make = source.camera_make;
    row.camera_model = source.camera_model;
    row.choices = choices;
    for (size_t index = 1; index < group.size(); ++index) {
      const CliSource& shot = sources[group[index]];
      row.joined_shots.push_back(
          {std::filesystem::absolute(shot.path), shot.parts, shot.shot_date});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A path as the shell reads it back, where printing it as it is would break its line: each
// control character as $'\ooo' between single-quoted pieces, as GNU ls's shell-escape does.
std::string PrintablePath(const std::filesystem::path& path) {
  const std::string& text = path.native();
  const bool plain =
      std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::iscntrl(c); });
  if (plain) return text;
  std::string quoted = "'";
  for (const unsigned char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else if (std::iscntrl(c)) {
      char escape[12];
      std::snprintf(escape, sizeof escape, "'$'\\%03o''", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "'";
}

// The bytes of a source's files together.
int64_t SourceBytes(const CliSource& source) {
  if (!source.parts.empty()) return PartsSize(source.parts);
  std::error_code error;
  const auto bytes = std::filesystem::file_size(source.path, error);
  return error ? 0 : static_cast<int64_t>(bytes);
}

// The room a result needs: its estimate by the bit rates, or where none tells it (a constant
// quality, the camera's picture copied) the recording's own size. Converting samples, as the
// window does off its own thread, would hold up the batch for as long as a short recording
// takes to convert; a camcorder's bit rate is above what those formats give, so its size bounds
// theirs.
int64_t RoomNeeded(const ConversionChoices& choices, const CliSource& source, double seconds) {
  return EstimateResultBytes(choices, seconds).value_or(SourceBytes(source));
}

// Why the results of `sources` would not fit where they go; empty when they would.
// Each source's files are looked at: a long list stops early when the batch is cancelled.
// A group of joined shots goes into its first shot's result, and keeps every shot's
// intermediate files until the last is made.
std::string SpaceShortfallOf(const std::vector<CliSource>& sources,
                             const std::vector<std::vector<size_t>>& groups,
                             const ConversionChoices& choices, const ConversionStatus& status) {
  std::vector<SpaceNeed> needs;
  int64_t intermediate = 0;
  for (const std::vector<size_t>& group : groups) {
    int64_t group_intermediate = 0;
    for (const size_t index : group) {
      if (status.cancel_batch) return {};
      const CliSource& source = sources[index];
      const double seconds = EstimatedSeconds(source);
      const int64_t bytes = RoomNeeded(choices, source, seconds);
      needs.push_back({choices.placing.beside_source
                           ? std::filesystem::absolute(sources[group.front()].path).parent_path()
                           : choices.placing.output_folder,
                       bytes});
      group_intermediate += EstimateIntermediateBytes(bytes, seconds);
    }
    // One group at a time has intermediate files.
    intermediate = std::max(intermediate, group_intermediate);
  }
  std::error_code no_folder;
  needs.push_back({std::filesystem::temp_directory_path(no_folder), intermediate});
  return SpaceShortfall(needs);
}

// What the batch is doing, for the signal watcher's last resort.
struct BatchState {
  std::mutex lock;
  std::filesystem::path output_in_making;
  std::filesystem::path temporary;  // the folder for intermediate files, once made
};

// The signals that end a batch the way Ctrl-C does: interrupt, termination, a closed
// terminal (SIGHUP) and Ctrl-\ (SIGQUIT).
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, stop);
  return signals;
}

// Blocked before anything of ours runs, not just before the first thread starts: a stop signal
// in the program's first moments then waits for the watcher instead of ending the program
// with nothing cleaned up. Every thread started later inherits the block.
__attribute__((constructor)) void BlockStopSignalsFirst() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// A line on standard error, written without the stream's lock and only where it cannot block:
// the batch's thread may hold that lock while stuck writing to a pipe nobody reads, and the
// signal watcher must stay free for the next signal. On a terminal it starts a line of its
// own, below the progress line.
void SayWithoutWaiting(const std::string& line) {
  const std::string text = (isatty(STDERR_FILENO) ? "\n" : "") + line + "\n";
  pollfd error_output{STDERR_FILENO, POLLOUT, 0};
  if (poll(&error_output, 1, 0) != 1 || !(error_output.revents & POLLOUT)) return;
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) return;
}

// Stop signals arrive here rather than in any other thread, from before the sources are read
// to the batch's end: the first cancels like the window's Cancel button (folder reading
// included), the second stops at once. What a signal does is done before it is told.
class SignalWatcher {
 public:
  SignalWatcher(ConversionStatus& status, BatchState& batch)
      : status_(status), batch_(batch), watcher_([this] { Watch(); }) {}
  ~SignalWatcher() {
    finished_ = true;
    watcher_.join();
  }
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  void Watch() {
    const sigset_t signals = StopSignals();
    // The longest a signal waits to be seen, well inside the half second a person notices.
    const timespec tick{0, 100'000'000};
    int received = 0;
    while (!finished_) {
      if (sigtimedwait(&signals, nullptr, &tick) < 0) continue;
      if (++received > 1) StopAtOnce();
      StopReading();
      status_.cancel_batch = true;
      status_.abort_job = true;
      SayWithoutWaiting("tovalin-cli: cancelling (press Ctrl-C again to stop at once)");
    }
  }

  [[noreturn]] void StopAtOnce() {
    std::error_code ignored;
    {
      std::lock_guard guard(batch_.lock);
      if (!batch_.output_in_making.empty()) {
        std::filesystem::remove(batch_.output_in_making, ignored);
      }
      if (!batch_.temporary.empty()) std::filesystem::remove_all(batch_.temporary, ignored);
    }
    SayWithoutWaiting("tovalin-cli: stopped");
    _exit(kExitStopped);
  }

  ConversionStatus& status_;
  BatchState& batch_;
  std::atomic<bool> finished_{false};
  std::thread watcher_;
};

// Standard output carries the results and nothing else, so that a script can read it.
void PrintResult(const std::filesystem::path& path, bool null_separated) {
  if (null_separated) {
    std::fwrite(path.c_str(), 1, path.native().size() + 1, stdout);
  } else {
    std::printf("%s\n", PrintablePath(path).c_str());
  }
  std::fflush(stdout);
}

// Hears the batch: a progress line per row on standard error, each result's path on standard
// output.
class CliEvents : public BatchEvents {
 public:
  CliEvents(const CliRequest& request, BatchState& batch)
      : request_(request), batch_(batch), progress_(isatty(STDERR_FILENO)) {}

  void RowStarted(const RowOutcome& row) override {
    {
      std::lock_guard guard(batch_.lock);
      batch_.output_in_making = row.in_making;
    }
    progress_.StartRow(row.title);
  }
  void RowPhase(int /*row_id*/, const std::string& phase) override { progress_.ShowPhase(phase); }
  void RowProgressed(int /*row_id*/, const RowProgress& progress) override {
    progress_.ShowProgress(progress);
  }
  void Message(int /*row_id*/, const std::string& text, const std::string& title) override {
    progress_.EndLine();
    std::fprintf(stderr, "tovalin-cli: %s: %s\n", title.c_str(), text.c_str());
  }
  void RowFinished(const RowOutcome& row) override;

  int failed() const { return failed_; }
  int finished() const { return finished_; }

 private:
  const CliRequest& request_;
  BatchState& batch_;
  TerminalProgress progress_;
  int failed_ = 0;
  int finished_ = 0;
};

void CliEvents::RowFinished(const RowOutcome& row) {
  {
    std::lock_guard guard(batch_.lock);
    batch_.output_in_making.clear();
  }
  ++finished_;
  progress_.EndLine();
  if (!row.converted) {
    ++failed_;
    const std::string why = row.cancelled         ? "cancelled"
                            : row.failure.empty() ? "conversion failed"
                                                  : row.failure;
    std::fprintf(stderr, "tovalin-cli: %s: %s\n", PrintablePath(row.source).c_str(), why.c_str());
    return;
  }
  if (!row.note.empty()) {
    std::fprintf(stderr, "tovalin-cli: %s: %s\n", PrintablePath(row.source).c_str(),
                 row.note.c_str());
  }
  PrintResult(row.output, request_.null_separated);
  if (!row.recorded.empty()) {
    std::fprintf(stderr, "tovalin-cli: %s: recorded %s\n", PrintablePath(row.output).c_str(),
                 row.recorded.c_str());
  }
  if (!row.place.empty()) {
    std::fprintf(stderr, "tovalin-cli: %s: recorded at %s\n", PrintablePath(row.output).c_str(),
                 row.place.c_str());
  }
}

int ConvertAll(const CliRequest& request) {
  ConversionStatus status;
  BatchState batch;
  const SignalWatcher signal_watcher(status, batch);

  const CliSources found = FindCliSources(request.sources, request.join);
  if (status.cancel_batch) return kExitFailed;
  for (const std::string& note : found.notes)
    std::fprintf(stderr, "tovalin-cli: %s\n", note.c_str());
  for (const auto& [path, problem] : found.problems) {
    std::fprintf(stderr, "tovalin-cli: %s: %s\n", PrintablePath(path).c_str(), problem.c_str());
  }
  const int unreadable = static_cast<int>(found.problems.size());
  const std::vector<CliSource>& sources = found.sources;
  if (sources.empty()) return kExitFailed;
  if (request.list_only) {
    PrintRecordingList(sources, request, stdout);
    return unreadable > 0 ? kExitFailed : kExitConverted;
  }

  auto engine = InitEngine(status);
  engine->settings.thread_count = request.threads;
  // Found out now, not when the disk is full halfway through the batch.
  const std::vector<std::vector<size_t>> groups = GroupsOf(sources, request.shot_grouping);
  const std::string shortfall = SpaceShortfallOf(sources, groups, request.choices, status);
  if (status.cancel_batch) return kExitFailed;
  if (!shortfall.empty()) {
    std::fprintf(stderr, "tovalin-cli: not started: %s\n", shortfall.c_str());
    return kExitFailed;
  }
  const TemporaryFolder temporary;
  if (temporary.path().empty()) {
    std::fprintf(stderr, "tovalin-cli: %s\n", temporary.problem().c_str());
    return kExitFailed;
  }
  {
    std::lock_guard guard(batch.lock);
    batch.temporary = temporary.path();
  }

  BatchRequest batch_request;
  batch_request.temporary_folder = temporary.path();
  batch_request.keep_cancelled_output = false;
  const std::vector<QueuedRow> queued = RowsOf(sources, groups, request.choices);
  const int row_count = static_cast<int>(queued.size());
  PendingRows rows(queued);
  CliEvents events(request, batch);
  RunBatch(*engine, rows, batch_request, events);
  const bool all_finished = events.finished() == row_count;
  return unreadable > 0 || events.failed() > 0 || !all_finished || status.cancel_batch
             ? kExitFailed
             : kExitConverted;
}

// A standard stream that was closed when we started gets /dev/null, so that no file opened
// later takes its number and receives what is meant for the terminal.
void OpenClosedStandardStreams() {
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
    const int nowhere = open("/dev/null", O_RDWR);
    if (nowhere >= 0 && nowhere != stream) close(nowhere);
  }
}

// The card's recordings are read from the verified copy, not from the card, which can then
// be taken out while they convert.
int CopyCardAndConvert(const CliRequest& request) {
  const CardCopyRun copied = RunCardCopy(*request.copy_card);
  if (copied.exit_status != kExitConverted || !request.copy_card->convert) {
    return copied.exit_status;
  }
  CliRequest conversion = request;
  conversion.copy_card.reset();
  conversion.sources = {copied.copy};
  return ConvertAll(conversion);
}

int RunCommandLine(int argc, char** argv) {
  const CliParse parse = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parse.request) {
    std::fprintf(stderr, "tovalin-cli: %s\nTry 'tovalin-cli --help' for more.\n",
                 parse.error.c_str());
    return kExitUsage;
  }
  const CliRequest& request = *parse.request;
  if (request.show_help) {
    std::fputs(UsageText().c_str(), stdout);
    return kExitConverted;
  }
  if (request.show_version) {
    std::printf("tovalin-cli %s\n", TOVALIN_VERSION);
    return kExitConverted;
  }
  // A reader of the results that went away (a closed pipe) must not end the batch: a failed
  // write is left unprinted and the conversions go on.
  signal(SIGPIPE, SIG_IGN);
  av_log_set_level(AV_LOG_FATAL);
  if (request.copy_card) return CopyCardAndConvert(request);
  return ConvertAll(request);
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  // A failure the code did not foresee still ends the program with a sentence and a status a
  // script can test, not with an abort.
  try {
    return RunCommandLine(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tovalin-cli: stopped by an unexpected failure: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "tovalin-cli: stopped by an unexpected failure\n");
  }
  return kExitFailed;
}
