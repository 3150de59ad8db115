/*
 * Checks that converting a dated AVCHD recording carries its date into three places: the row's
 * recorded text, the output file's modification time, and the date field the output container
 * keeps, read back with ffprobe or MediaInfo. The parameterised test runs one source through each
 * format, pairing the format with the reader for its field and the text that reader should give;
 * MPEG program streams expect none. A second test converts a dated and an undated row in one batch
 * to check that the date of one row never reaches the next, and that the undated result keeps the
 * time it was made.
 */
#include <chrono>

#include "batch/worker_fixture.h"

namespace {

// The row's recorded text, with a space between date and time; kRecordedIso is the same moment as
// AVI's date tag writes it.
constexpr char kRecorded[] = "2021-01-17 17:33:17+05:30";
constexpr char kRecordedIso[] = "2021-01-17T17:33:17+05:30";
// How the libraries write a creation time: in UTC.
constexpr char kRecordedUtc[] = "2021-01-17T12:03:17.000000Z";

std::chrono::system_clock::time_point RecordedInstant() {
  using namespace std::chrono;
  // The same moment in UTC: 17:33:17 at +05:30 minus 5 h 30 min gives 12:03:17, built with C++20
  // calendar literals.
  return sys_days{2021y / 1 / 17} + 12h + 3min + 17s;
}

std::chrono::system_clock::time_point ModificationTime(const std::filesystem::path& path) {
  // Converts the file clock to the system clock so the result compares with RecordedInstant and
  // system_clock::now().
  return std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
}

// A tag of the container as ffprobe lists it; empty when the file has none.
std::string FormatTag(const std::filesystem::path& path, const std::string& key) {
  // With nokey and noprint_wrappers, ffprobe prints the bare value followed by a newline, which
  // the loop below strips.
  std::string value =
      RunCommand("ffprobe -v error -show_entries format_tags=" + key +
                 " -of default=noprint_wrappers=1:nokey=1 " + ShellQuote(path.string()));
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::string InfoListDate(const std::filesystem::path& path) {
  return FormatTag(path, "date");
}

std::string CreationTimeTag(const std::filesystem::path& path) {
  return FormatTag(path, "creation_time");
}

// ffprobe does not list the creation date of an ASF file's properties; MediaInfo does.
std::string AsfCreationDate(const std::filesystem::path& path) {
  // Reads the Encoded_Date field of the General section.
  std::string value =
      RunCommand("mediainfo --Inform='General;%Encoded_Date%' " + ShellQuote(path.string()));
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// One parameter row: the format's list text, the function that reads its date back from the
// output, and the exact text that function should return.
struct DatedFormat {
  const char* format;
  std::string (*read_date)(const std::filesystem::path&);
  const char* expected;  // what it reads
};

// Lets gtest print a parameter as its format name instead of its raw bytes.
void PrintTo(const DatedFormat& c, std::ostream* out) {
  *out << c.format;
}

class DatedConversionTest : public WorkerTest, public ::testing::WithParamInterface<DatedFormat> {};

TEST_P(DatedConversionTest, TheRecordingDateReachesTheMetadataAndTheFileTime) {
  const DatedFormat& c = GetParam();
  UseFormat(c.format);
  UseSize("352x288");
  AddSource("dated.mts", "00017.MTS");
  const std::vector<RowOutcome> outcomes = RunBatch();

  ASSERT_EQ(outcomes.size(), 1u);
  const RowOutcome& outcome = outcomes[0];
  ASSERT_TRUE(outcome.converted);
  EXPECT_EQ(outcome.recorded, kRecorded);
  // Exact equality: the output's modification time must be set to the recorded instant, to the
  // second.
  EXPECT_EQ(ModificationTime(outcome.output), RecordedInstant());
  EXPECT_EQ(c.read_date(outcome.output), c.expected);
  const ProbedFile result = Probe(outcome.output);
  EXPECT_EQ(result.Count("video"), 1);
  EXPECT_EQ(result.Count("audio"), 1);
  EXPECT_EQ(DecodeErrors(outcome.output), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, DatedConversionTest,
                         ::testing::Values(DatedFormat{"AVI", InfoListDate, kRecordedIso},
                                           DatedFormat{"FLV", CreationTimeTag, kRecordedUtc},
                                           DatedFormat{"MP4", CreationTimeTag, kRecordedUtc},
                                           DatedFormat{"WMV", AsfCreationDate,
                                                       "2021-01-17 12:03:17 UTC"},
                                           // MPEG program streams have no place for it.
                                           DatedFormat{"MPG2", CreationTimeTag, ""},
                                           DatedFormat{"MPG1", CreationTimeTag, ""}),
                         [](const ::testing::TestParamInfo<DatedFormat>& info) {
                           // Uses the format text as the test name, which works because each
                           // format text here is a valid gtest name.
                           return std::string(info.param.format);
                         });

TEST_F(WorkerTest, ASourceWithoutADateKeepsTheConversionsTime) {
  UseFormat("MP4");
  UseSize("176x144");
  // The dated row first in the list: no date may carry over to the row after it.
  AddSource("undated.mts", "b/undated.mts");
  AddSource("dated.mts", "a/dated.mts");
  // Two seconds of slack allow for a file time that is coarser than the clock or stamped just
  // before the batch starts.
  const auto started = std::chrono::system_clock::now() - std::chrono::seconds(2);
  const std::vector<RowOutcome> outcomes = RunBatch();

  ASSERT_EQ(outcomes.size(), 2u);
  // outcomes[0] is the dated row, the one added last.
  EXPECT_EQ(outcomes[0].recorded, kRecorded);
  const RowOutcome& undated = outcomes[1];
  ASSERT_TRUE(undated.converted);
  EXPECT_EQ(undated.recorded, "");
  EXPECT_GE(ModificationTime(undated.output), started);
  // The undated result gets no creation_time tag at all.
  EXPECT_EQ(FormatTag(undated.output, "creation_time"), "");
}

}  // namespace
