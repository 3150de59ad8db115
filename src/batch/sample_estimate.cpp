#include "batch/sample_estimate.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "batch/run_batch.h"
#include "batch/size_estimate.h"
#include "batch/temporary_folder.h"
#include "engine/job/job_runner.h"
#include "inspect/source_survey.h"
#include "inspect/stream_ends.h"

namespace {

// Three pieces of three seconds: long enough that each piece's first key picture, which a
// whole conversion has only every few seconds, weighs little; short enough to be quick.
constexpr int kPieceCount = 3;
constexpr double kPieceSeconds = 3.0;
// Below this a recording is converted whole: its pieces would cover most of it anyway.
constexpr double kWholeBelowSeconds = kPieceCount * kPieceSeconds * 1.5;
// Pieces start on a packet of both transport stream kinds: 188 bytes (.mts) and 192 (.m2ts).
constexpr uintmax_t kPacketBoth = 9024;

struct SampleResult {
  int64_t bytes = 0;
  double seconds = 0.0;
};

// The one call into the conversion: `piece` converted as a row with `choices` would be, into
// `results`; the result's path, or empty when it did not convert.
std::filesystem::path ConvertPiece(ConversionStatus& status, const ConversionChoices& choices,
                                   const std::filesystem::path& piece,
                                   const std::filesystem::path& results,
                                   const std::filesystem::path& temporary) {
  const std::unique_ptr<Engine> engine = InitEngine(status);
  // An estimate runs beside the user's work: one core is enough for a few seconds.
  engine->settings.thread_count = 1;
  QueuedRow row;
  row.id = 1;
  row.title = piece.stem().string();
  row.source = piece;
  row.choices = choices;
  row.choices.placing = ResultPlacing{};
  row.choices.placing.beside_source = false;
  row.choices.placing.output_folder = results;
  PendingRows rows({row});
  struct MadeFile : BatchEvents {
    std::filesystem::path made;
    void RowFinished(const RowOutcome& outcome) override {
      if (outcome.converted) made = outcome.output;
    }
  } events;
  RunBatch(*engine, rows, {.temporary_folder = temporary, .keep_cancelled_output = false}, events);
  return events.made;
}

bool CopyBytes(const std::filesystem::path& source, const ByteRange& range,
               const std::filesystem::path& piece) {
  std::ifstream in(source, std::ios::binary);
  std::ofstream out(piece, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(range.offset));
  std::vector<char> buffer(1 << 20);
  uintmax_t left = range.length;
  while (left > 0 && in && out) {
    const auto chunk = static_cast<std::streamsize>(std::min<uintmax_t>(left, buffer.size()));
    in.read(buffer.data(), chunk);
    out.write(buffer.data(), in.gcount());
    left -= static_cast<uintmax_t>(in.gcount());
  }
  // A piece past the end is cut at the end.
  return left < range.length && out.good();
}

std::optional<SampleResult> ConvertSample(ConversionStatus& status,
                                          const ConversionChoices& choices,
                                          const std::filesystem::path& source,
                                          const ByteRange& range,
                                          const std::filesystem::path& folder) {
  const std::filesystem::path piece = folder / ("sample" + source.extension().string());
  const std::filesystem::path results = folder / "results";
  const std::filesystem::path temporary = folder / "intermediate";
  std::error_code error;
  std::filesystem::create_directories(results, error);
  if (!error) std::filesystem::create_directories(temporary, error);
  if (error || !CopyBytes(source, range, piece)) return std::nullopt;
  const std::filesystem::path made = ConvertPiece(status, choices, piece, results, temporary);
  std::filesystem::remove(piece, error);
  if (made.empty()) return std::nullopt;
  const uintmax_t bytes = std::filesystem::file_size(made, error);
  const bool measured = !error;
  const SampleResult result{static_cast<int64_t>(bytes), SurveySource(made).picture_length / 1e6};
  // What a removal leaves goes with the temporary folder.
  std::filesystem::remove(made, error);
  if (!measured || result.seconds <= 0.0) return std::nullopt;
  return result;
}

// The pieces of `source`, each moved on to the first key picture of its third, where a piece
// can first be decoded: a camera that keeps its key pictures seconds apart leaves none inside
// a piece cut at the middle. A third without a key picture gives no piece.
std::vector<ByteRange> PiecesFromKeyPictures(const std::filesystem::path& source,
                                             uintmax_t file_bytes, double duration_seconds) {
  const std::vector<ByteRange> ranges = SampleRanges(file_bytes, duration_seconds);
  if (ranges.size() == 1) return ranges;  // the whole recording
  std::vector<ByteRange> pieces;
  for (size_t third = 0; third < ranges.size(); ++third) {
    const uintmax_t third_start = file_bytes * third / ranges.size();
    const uintmax_t third_end = file_bytes * (third + 1) / ranges.size();
    std::optional<uintmax_t> key = FirstKeyPictureIn(source, ranges[third].offset, third_end);
    if (!key) key = FirstKeyPictureIn(source, third_start, third_end);
    if (!key) continue;
    const uintmax_t offset = *key / kPacketBoth * kPacketBoth;
    if (!pieces.empty() && pieces.back().offset == offset) continue;
    pieces.push_back({offset, ranges[third].length});
  }
  // A stream that marks no key picture is sampled where the pieces lie.
  return pieces.empty() ? ranges : pieces;
}

}  // namespace

std::vector<ByteRange> SampleRanges(uintmax_t file_bytes, double duration_seconds) {
  if (duration_seconds < kWholeBelowSeconds) return {{0, file_bytes}};
  const auto piece_bytes =
      static_cast<uintmax_t>(static_cast<double>(file_bytes) * kPieceSeconds / duration_seconds);
  const uintmax_t length = std::max(piece_bytes / kPacketBoth, uintmax_t{1}) * kPacketBoth;
  std::vector<ByteRange> ranges;
  for (int third = 0; third < kPieceCount; ++third) {
    const uintmax_t middle = file_bytes * (2 * third + 1) / (2 * kPieceCount);
    const uintmax_t start = middle > length / 2 ? middle - length / 2 : 0;
    ranges.push_back({start / kPacketBoth * kPacketBoth, length});
  }
  return ranges;
}

std::optional<int64_t> EstimateBySample(const ConversionChoices& choices,
                                        const std::filesystem::path& source,
                                        double duration_seconds, ConversionStatus& status) {
  std::error_code error;
  const uintmax_t file_bytes = std::filesystem::file_size(source, error);
  if (error || file_bytes == 0) return std::nullopt;
  const TemporaryFolder folder;
  if (folder.path().empty()) return std::nullopt;
  SampleResult sampled;
  for (const ByteRange& range : PiecesFromKeyPictures(source, file_bytes, duration_seconds)) {
    if (status.cancel_batch) return std::nullopt;
    const std::optional<SampleResult> result =
        ConvertSample(status, choices, source, range, folder.path());
    if (!result) continue;  // a damaged stretch: the other pieces still tell
    sampled.bytes += result->bytes;
    sampled.seconds += result->seconds;
  }
  if (sampled.seconds <= 0.0 || status.cancel_batch) return std::nullopt;
  return static_cast<int64_t>(static_cast<double>(sampled.bytes) * duration_seconds /
                              sampled.seconds);
}

std::optional<int64_t> EstimateRowBytes(const ConversionChoices& choices,
                                        const std::filesystem::path& source,
                                        double duration_seconds, ConversionStatus& status,
                                        const std::vector<SourcePart>& parts) {
  if (auto bytes = EstimateResultBytes(choices, duration_seconds)) return bytes;
  std::vector<std::filesystem::path> files;
  for (const SourcePart& part : parts) files.push_back(part.file);
  if (files.empty()) files.push_back(source);
  // A copy of the camera's picture is about as large as the recording: nothing to sample.
  if (choices.format && choices.format->copies_picture) {
    int64_t total = 0;
    for (const std::filesystem::path& file : files) {
      std::error_code error;
      const auto bytes = std::filesystem::file_size(file, error);
      if (error) return std::nullopt;
      total += static_cast<int64_t>(bytes);
    }
    return total;
  }
  if (parts.empty()) return EstimateBySample(choices, source, duration_seconds, status);
  int64_t total = 0;
  for (const std::filesystem::path& file : files) {
    const std::optional<int64_t> bytes =
        EstimateBySample(choices, file, RecordingSeconds(file), status);
    if (!bytes) return std::nullopt;
    total += *bytes;
  }
  return total;
}
