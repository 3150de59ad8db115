/*
 * Tests the batch conversion worker end to end through the WorkerTest fixture. Each test adds
 * source clips as list rows, sets the window's controls, runs RunBatch (optionally with hooks
 * called as each row starts), then checks the returned row outcomes, what ffprobe finds in the
 * outputs, and the controls afterwards. Tests that run several batches in a loop uncheck a row
 * between rounds, so each batch converts only its newly added row. Cancellation comes from
 * CancelWhen, whose predicate reads either the shared status counters or a path that a row_started
 * hook stores under a mutex.
 */
#include <cctype>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "batch/option_lists.h"
#include "batch/worker_fixture.h"

namespace {

// How many pictures the first group of pictures holds: from the first key picture to the
// next, in the order they are stored.
int FirstGroupOfPictures(const std::filesystem::path& path) {
  // ffprobe prints one line of packet flags for each packet of the first video stream, in stored
  // order; a line containing 'K' marks a key packet.
  std::istringstream flags(
      RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 " +
                 ShellQuote(path.string())));
  // Example: flags "K_", "__", "__", "K_" give 1, 2 and 3 pictures, and the second key returns 3.
  // Packets before the first key are never counted. Fewer than two keys returns 0, which matches
  // no expected group size.
  int pictures = 0;
  bool in_group = false;
  for (std::string line; std::getline(flags, line);) {
    const bool key = line.find('K') != std::string::npos;
    if (key && in_group) return pictures;
    in_group |= key;
    if (in_group) ++pictures;
  }
  return 0;
}

// The window's format list is the format table's, each entry found in any case; the presets
// name entries of the list.
TEST(FormatListTest, EachEntryIsARowOfTheFormatTableAndEachPresetNamesOne) {
  // Equal sizes let one position index both the list and the table.
  ASSERT_EQ(kFormatList.size(), kFormatTable.size());
  for (size_t position = 0; position < kFormatList.size(); ++position) {
    std::string lower(kFormatList[position]);
    // The unsigned char cast keeps std::tolower defined for bytes above 127. The lowercased copy
    // checks that FindFormat matches regardless of case.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindFormat(lower), &kFormatTable[position]) << lower;
  }
  for (const Preset& preset : kPresetTable) {
    // A preset's format is used as an index into the list, so it must be below the list's size.
    ASSERT_LT(static_cast<size_t>(preset.format), kFormatList.size()) << preset.menu_text;
  }
}

// Three rows are added and the middle one is unchecked. Exactly the two checked rows must convert,
// the last added first, each into a 320-wide .avi with one video and one audio stream.
TEST_F(WorkerTest, ConvertsExactlyTheCheckedRowsNewestFirst) {
  const auto first = AddSource("avchd.mts", "a/first.mts");
  AddSource("avchd.mts", "b/skipped.mts", false);
  const auto newest = AddSource("anamorphic.mts", "c/newest.mts");
  const std::vector<RowOutcome> outcomes = RunBatch();

  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].source, newest);
  EXPECT_EQ(outcomes[1].source, first);
  for (const RowOutcome& outcome : outcomes) {
    EXPECT_TRUE(outcome.converted);
    const ProbedFile result = Probe(outcome.output);
    ASSERT_EQ(result.Count("video"), 1) << outcome.output;
    EXPECT_EQ(result.First("video")->width, 320);
    EXPECT_EQ(result.Count("audio"), 1);
    // DecodeErrors returns an empty string when the output decodes without error.
    EXPECT_EQ(DecodeErrors(outcome.output), "");
  }
  // By default the output lands beside its source with the extension changed, e.g. a/first.mts
  // becomes a/first.avi.
  EXPECT_EQ(outcomes[1].output, scratch / "a/first.avi");
  EXPECT_FALSE(std::filesystem::exists(scratch / "b/skipped.avi"));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// Three sources share the name clip.MTS. Saving them all into one folder forces collisions: the
// first keeps its name and the others get " (2)" and " (3)", with the extension lowercased to
// .mp4.
TEST_F(WorkerTest, SameNamesFromThreeFoldersAreNumberedInOneFolder) {
  controls.SetText(control::kFormat, "MP4");
  controls.SetText(control::kSize, "128x96");
  for (const char* folder : {"one", "two", "three"}) {
    AddSource("anamorphic.mts", std::string(folder) + "/clip.MTS");
  }
  SaveInto(scratch / "results");
  const std::vector<RowOutcome> outcomes = RunBatch();
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0].output, scratch / "results/clip.mp4");
  EXPECT_EQ(outcomes[1].output, scratch / "results/clip (2).mp4");
  EXPECT_EQ(outcomes[2].output, scratch / "results/clip (3).mp4");
  for (const RowOutcome& outcome : outcomes) EXPECT_TRUE(outcome.converted);
}

TEST_F(WorkerTest, Mpeg2MuxesTheSoundTrackItselfAndUsesTheNtscTargetOnlyAt720x480) {
  controls.SetText(control::kFormat, "MPG2");
  // The NTSC target's group of pictures is 18, the other's 15.
  struct Case {
    const char* size;
    int group_of_pictures;
  };
  // Each round's source sits in a folder named after its size, so the two rounds' outputs cannot
  // collide.
  for (const Case& c : {Case{"720x480", 18}, Case{"352x288", 15}}) {
    controls.SetText(control::kSize, c.size);
    AddSource("anamorphic.mts", std::string(c.size) + "/clip.mts");
    const std::vector<RowOutcome> outcomes = RunBatch();
    ASSERT_EQ(outcomes.size(), 1u);
    // Only 720x480 should give the 18-picture group; any other size gives 15.
    EXPECT_EQ(FirstGroupOfPictures(outcomes.back().output), c.group_of_pictures) << c.size;
    const ProbedFile result = Probe(outcomes.back().output);
    ASSERT_TRUE(result.First("audio")) << c.size;
    // The sound must be re-encoded as AC-3 at 48 kHz whatever the source carries.
    EXPECT_EQ(result.First("audio")->codec_name, "ac3");
    EXPECT_EQ(result.First("audio")->sample_rate, 48000);
    EXPECT_EQ(outcomes.back().output.extension(), ".mpg");
    controls.SetRowImage(0, kRowUnchecked);  // the next round converts its new row alone
  }
}

// "Same as recording" keeps the recording's own size, one no list entry has, in every format
// that encodes the picture.
TEST_F(WorkerTest, EveryEncodingFormatKeepsTheRecordingsOwnSize) {
  controls.SetText(control::kSize, "Same as recording");
  // The expected size is probed from the clip itself, so the test holds for whatever size tiny.ts
  // has.
  const ProbedStream camera = *Probe(ClipPath("tiny.ts")).First("video");
  for (const FormatRow& format : kFormatTable) {
    // Formats that copy the picture are skipped, because the size choice cannot act on a copied
    // picture.
    if (format.copies_picture) continue;
    SCOPED_TRACE(format.list_text);
    controls.SetText(control::kFormat, std::string(format.list_text));
    // The folder is the format's index in the table, e.g. the third row gives "2/clip.mts", so
    // every round writes to its own folder.
    AddSource("tiny.ts", std::to_string(&format - kFormatTable.data()) + "/clip.mts");
    const std::vector<RowOutcome> outcomes = RunBatch();
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes.back().converted) << outcomes.back().failure;
    const ProbedFile result = Probe(outcomes.back().output);
    ASSERT_TRUE(result.First("video"));
    EXPECT_EQ(result.First("video")->width, camera.width);
    EXPECT_EQ(result.First("video")->height, camera.height);
    EXPECT_EQ(DecodeErrors(outcomes.back().output), "");
    controls.SetRowImage(0, kRowUnchecked);  // the next round converts its new row alone
  }
}

TEST_F(WorkerTest, TheDeinterlaceBoxDecidesWhetherADvdKeepsTheSourcesFields) {
  controls.SetText(control::kFormat, "MPG2");
  controls.SetText(control::kSize, "720x576");
  // Each pair gives the box's state and the field_order ffprobe must report. The order string also
  // names the round's folder.
  for (const auto& [ticked, field_order] :
       {std::pair{true, "tt"}, std::pair{false, "progressive"}}) {
    controls.SetChecked(control::kDeinterlace, ticked);
    AddSource("interlaced_50.mts", std::string(field_order) + "/clip.mts");
    const std::vector<RowOutcome> outcomes = RunBatch();
    ASSERT_EQ(outcomes.size(), 1u);
    const ProbedFile result = Probe(outcomes.back().output);
    ASSERT_TRUE(result.First("video")) << field_order;
    EXPECT_EQ(result.First("video")->field_order, field_order);
    controls.SetRowImage(0, kRowUnchecked);  // the next round converts its new row alone
  }
}

// A 24 fps film carried in 60i with 3:2 pulldown: with the rate kept, the output must come back to
// 24000/1001. Both the outcome note and the row's Settings column must name the pulldown.
TEST_F(WorkerTest, ARowSaysWhatItsPicturesAreAndKeepsTheirOwnRate) {
  controls.SetText(control::kFrameRate, "Same as recording");
  controls.SetText(control::kDeinterlace, "Automatic");
  AddSource("pulldown_24_in_60i.mts", "clip.mts");
  const std::vector<RowOutcome> outcomes = RunBatch();
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].converted);
  EXPECT_EQ(outcomes[0].note, "3:2 pulldown; the recording has no sound: picture only");
  EXPECT_NE(controls.RowText(0, column::kSettings).find("3:2 pulldown"), std::string::npos);
  EXPECT_EQ(Probe(outcomes[0].output).First("video")->r_frame_rate, "24000/1001");
}

TEST_F(WorkerTest, TheWindowIsLockedDuringARowAndResetAfterIt) {
  AddSource("anamorphic.mts", "clip.mts");
  // A stale phase text is planted so the check after the batch proves the worker clears it.
  controls.SetText(control::kPhase, "stale");
  WorkerHooks hooks;
  // Runs as the row starts, so it sees the window while the row is being converted. Every list and
  // output control is disabled and only Cancel stays usable.
  hooks.row_started = [&](const RowOutcome&) {
    EXPECT_EQ(controls.Text(control::kProcessing), "Processing: clip.mts");
    for (int id : {control::kConvert, control::kFileList, control::kSaveBesideSource,
                   control::kSaveHere, control::kBrowse}) {
      EXPECT_FALSE(controls.IsEnabled(id)) << id;
    }
    EXPECT_TRUE(controls.IsEnabled(control::kCancel));
    for (int menu :
         {command::kAddFile, command::kClearList, command::kSelectAll, command::kUnselectAll}) {
      EXPECT_FALSE(controls.IsMenuEnabled(menu)) << menu;
    }
  };
  RunBatch(hooks);
  EXPECT_EQ(controls.Text(control::kProcessing), "Processing: ");
  EXPECT_EQ(controls.Text(control::kPercent), "0%");
  EXPECT_EQ(controls.Text(control::kPhase), "");
  EXPECT_EQ(controls.Progress(), 0);
  EXPECT_TRUE(controls.IsEnabled(control::kConvert));
  EXPECT_FALSE(controls.IsEnabled(control::kCancel));
  EXPECT_TRUE(controls.IsMenuEnabled(command::kAddFile));
  // Saving beside the source when the row started: no folder to browse for.
  EXPECT_FALSE(controls.IsEnabled(control::kBrowse));
  // The finished row's Done column reads 100 with a space before the percent sign.
  EXPECT_EQ(controls.RowText(0, column::kDone), "100 %");
}

TEST_F(WorkerTest, CancelDuringTheVideoPassLeavesNothingAndConvertsNoFurtherRow) {
  AddSource("avchd.mts", "later.mts");
  // first.mts is added last, so it is converted first; the cancel must stop before later.mts is
  // started.
  AddSource("avchd.mts", "first.mts");
  std::vector<RowOutcome> outcomes;
  {
    // The braces limit cancel's lifetime to this one batch. The predicate fires once ten frames
    // have been decoded.
    CancelWhen cancel(status, [&] { return status.decoded_frames.load() >= 10; });
    outcomes = RunBatch();
  }
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].cancelled);
  EXPECT_FALSE(outcomes[0].converted);
  EXPECT_FALSE(std::filesystem::exists(scratch / "first.avi"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "later.avi"));
  EXPECT_TRUE(TemporaryFolderEmpty());
  EXPECT_EQ(controls.Text(control::kProcessing), "Processing: ");
  EXPECT_EQ(controls.Progress(), 0);
  EXPECT_EQ(controls.RowText(0, column::kDone), "Cancelled");
  // The row never started keeps its initial "0 %".
  EXPECT_EQ(controls.RowText(1, column::kDone), "0 %");
}

TEST_F(WorkerTest, CancelDuringTheMuxPassKeepsAPlayableFileAndStops) {
  AddSource("avchd.mts", "later.mts");
  // A long recording: copying its 800 pictures leaves the cancel time to land in the final pass,
  // once some of them are in the file.
  constexpr uintmax_t kSomePictures = 256 * 1024;
  const auto first = AddSource("long.mts", "first.mts");
  const std::filesystem::path output = scratch / "first.avi";
  std::vector<RowOutcome> outcomes;
  std::filesystem::path in_making;
  // in_making is written by the hook and read by the predicate, both under this lock.
  std::mutex lock;
  WorkerHooks hooks;
  hooks.row_started = [&](const RowOutcome& row) {
    std::lock_guard guard(lock);
    in_making = row.in_making;
  };
  {
    CancelWhen cancel(status, [&] {
      std::lock_guard guard(lock);
      std::error_code not_yet;
      // The error_code overload does not throw. Before the hook has set a path, or before that
      // file exists, the size read fails and the predicate returns false.
      const uintmax_t size = std::filesystem::file_size(in_making, not_yet);
      return !not_yet && size > kSomePictures;
    });
    outcomes = RunBatch(hooks);
  }
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].cancelled);
  EXPECT_FALSE(outcomes[0].converted);
  EXPECT_EQ(outcomes[0].output, output);
  ASSERT_EQ(Probe(output).Count("video"), 1);
  EXPECT_GT(Probe(output).duration, 0.0);
  // The kept part may not outlast the source by more than 0.1 s.
  EXPECT_LE(Probe(output).duration, Probe(first).duration + 0.1);
  EXPECT_EQ(DecodeErrors(output), "");
  EXPECT_FALSE(std::filesystem::exists(scratch / "later.avi"));
  // The file in the making must be gone while the partial result stays at the final output path.
  EXPECT_FALSE(std::filesystem::exists(in_making));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(WorkerTest, ARowThatMakesNoFileIsMarkedFailedAndTheNextGoesOn) {
  AddSource("anamorphic.mts", "good.mts");
  // broken.mts, added last, is tried first, so outcomes[0] is the failure and outcomes[1] the good
  // row.
  AddSource("not_media.mts", "broken.mts");
  const std::vector<RowOutcome> outcomes = RunBatch();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[0].converted);
  EXPECT_FALSE(std::filesystem::exists(outcomes[0].output));
  EXPECT_EQ(controls.RowText(0, column::kDone), "Failed: not an AVCHD/transport-stream recording");
  EXPECT_TRUE(outcomes[1].converted);
  // A converted row's Result column shows its output path.
  EXPECT_EQ(controls.RowText(1, column::kResult), outcomes[1].output.string());
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// Options picked while a batch runs reach neither the row in hand nor the rows after it.
TEST_F(WorkerTest, EveryRowKeepsTheChoicesOfItsBatchsStart) {
  AddSource("anamorphic.mts", "second.mts");
  AddSource("anamorphic.mts", "first.mts");
  WorkerHooks hooks;
  // Every option is changed as each row starts. The rows must still come out as .avi, 320 wide,
  // beside their sources, as chosen when the batch began.
  hooks.row_started = [&](const RowOutcome&) {
    controls.SetText(control::kFormat, "MPG2");
    controls.SetText(control::kSize, "720x576");
    controls.SetChecked(control::kSaveBesideSource, false);
    controls.SetText(control::kOutputFolder, (scratch / "elsewhere").string());
  };
  const std::vector<RowOutcome> outcomes = RunBatch(hooks);
  ASSERT_EQ(outcomes.size(), 2u);
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(outcomes[row].converted) << outcomes[row].failure;
    EXPECT_EQ(outcomes[row].output.parent_path(), scratch.path());
    EXPECT_EQ(outcomes[row].output.extension(), ".avi");
    const ProbedFile result = Probe(outcomes[row].output);
    ASSERT_NE(result.First("video"), nullptr);
    EXPECT_EQ(result.First("video")->width, 320);
    EXPECT_EQ(controls.RowText(row, column::kFormat), "Avi");
  }
}

struct SourceChange {
  const char* format;
  bool cut_short;  // else it grows, as a file still being copied does
};

// Lets googletest print each parameter as, e.g., "MP4, cut short" in test names and failures.
void PrintTo(const SourceChange& change, std::ostream* out) {
  *out << change.format << (change.cut_short ? ", cut short" : ", grown");
}

class ChangingSourceTest : public WorkerTest, public ::testing::WithParamInterface<SourceChange> {};

// A source cut short, or still being copied, once its row has started is not called converted:
// the result would be neither the recording that was listed nor the one on the disk.
TEST_P(ChangingSourceTest, FailsItsRow) {
  controls.SetText(control::kFormat, GetParam().format);
  const auto source = AddSource("avchd.mts", "clip.mts");
  WorkerHooks hooks;
  hooks.row_started = [&](const RowOutcome&) {
    if (GetParam().cut_short) {
      // Halves the source after its row has started.
      std::filesystem::resize_file(source, std::filesystem::file_size(source) / 2);
    } else {
      // Appends 19200 zero bytes (100 blocks of 192) to mimic a copy still in progress.
      std::ofstream(source, std::ios::binary | std::ios::app) << std::string(192 * 100, '\0');
    }
  };
  const std::vector<RowOutcome> outcomes = RunBatch(hooks);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].converted);
  // The failure text must say the source changed. No output and no temporary file may remain.
  EXPECT_NE(outcomes[0].failure.find("changed while it was read"), std::string::npos)
      << outcomes[0].failure;
  EXPECT_FALSE(std::filesystem::exists(outcomes[0].output)) << outcomes[0].output;
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// Both changes are run against an encoding format (MP4) and a copying one (MKV original).
INSTANTIATE_TEST_SUITE_P(Changes, ChangingSourceTest,
                         ::testing::Values(SourceChange{"MP4", true}, SourceChange{"MP4", false},
                                           SourceChange{"MKV (original)", true},
                                           SourceChange{"MKV (original)", false}));

TEST_F(WorkerTest, NoCheckedRowConvertsNothingAndLeavesTheControlsAlone) {
  AddSource("anamorphic.mts", "clip.mts", false);
  // Convert is enabled beforehand so that any reset by an empty batch would show.
  controls.SetEnabled(control::kConvert, true);
  controls.SetText(control::kProcessing, "Processing: ");
  EXPECT_TRUE(RunBatch().empty());
  EXPECT_TRUE(controls.IsEnabled(control::kConvert));
}

}  // namespace
