/*
 * Drives the batch worker end to end through WorkerTest: rows are listed with AddSource, choices
 * are set through the Use* helpers, SaveInto or choices, and RunBatch returns one RowOutcome for
 * each row it handled. Results are checked by probing the output files and by reading the rows'
 * state back from the queue. The tests cover which rows run and in what order, how output names
 * are made and numbered, format-specific settings, the events and notes a row gets, cancelling in
 * each pass, failing and changing sources, and choices fixed at the batch's start. Tests that run
 * several rounds untick row 0 after each round so that only the next new row converts.
 */
#include <cctype>
#include <fstream>
#include <ostream>
#include <string>

#include "batch/option_lists.h"
#include "batch/worker_fixture.h"

namespace {

// The window's format list is the format table's, each entry found in any case; the presets
// name entries of the list.
TEST(FormatListTest, EachEntryIsARowOfTheFormatTableAndEachPresetNamesOne) {
  // The list and the table must have the same length, because list position and table row are
  // matched one to one.
  ASSERT_EQ(kFormatList.size(), kFormatTable.size());
  for (size_t position = 0; position < kFormatList.size(); ++position) {
    std::string lower(kFormatList[position]);
    // The cast to unsigned char keeps tolower defined for bytes above 127; lower-casing checks
    // that FindFormat ignores case.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Pointer equality: the name must find exactly the table row at the same position.
    EXPECT_EQ(FindFormat(lower), &kFormatTable[position]) << lower;
  }
  for (const Preset& preset : kPresetTable) {
    // A preset's format is used as a list index, so it must lie below the list's size.
    ASSERT_LT(static_cast<size_t>(preset.format), kFormatList.size()) << preset.menu_text;
  }
}

TEST_F(WorkerTest, ConvertsExactlyTheTickedRowsInListOrder) {
  // With no Use* call, the fixture's defaults give an AVI output 320 pixels wide, as the checks
  // below expect. The third argument false in the next row leaves it unticked.
  const auto first = AddSource("avchd.mts", "a/first.mts");
  AddSource("avchd.mts", "b/skipped.mts", false);
  const auto newest = AddSource("anamorphic.mts", "c/newest.mts");
  const std::vector<RowOutcome> outcomes = RunBatch();

  ASSERT_EQ(outcomes.size(), 2u);
  // Rows convert from the most recently added down, so the third source comes first.
  EXPECT_EQ(outcomes[0].source, newest);
  EXPECT_EQ(outcomes[1].source, first);
  for (const RowOutcome& outcome : outcomes) {
    EXPECT_TRUE(outcome.converted);
    const ProbedFile result = Probe(outcome.output);
    ASSERT_EQ(result.Count("video"), 1) << outcome.output;
    EXPECT_EQ(result.First("video")->width, 320);
    EXPECT_EQ(result.Count("audio"), 1);
    EXPECT_EQ(DecodeErrors(outcome.output), "");
  }
  // Without SaveInto, the result goes beside its source, with the format's extension.
  EXPECT_EQ(outcomes[1].output, scratch / "a/first.avi");
  EXPECT_FALSE(std::filesystem::exists(scratch / "b/skipped.avi"));
  // No intermediate file may be left in the temporary folder.
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(WorkerTest, SameNamesFromThreeFoldersAreNumberedInOneFolder) {
  UseFormat("MP4");
  UseSize("128x96");
  for (const char* folder : {"one", "two", "three"}) {
    AddSource("anamorphic.mts", std::string(folder) + "/clip.MTS");
  }
  SaveInto(scratch / "results");
  const std::vector<RowOutcome> outcomes = RunBatch();
  ASSERT_EQ(outcomes.size(), 3u);
  // In the order converted, the first keeps the plain name and later ones get " (2)", " (3)".
  EXPECT_EQ(outcomes[0].output, scratch / "results/clip.mp4");
  EXPECT_EQ(outcomes[1].output, scratch / "results/clip (2).mp4");
  EXPECT_EQ(outcomes[2].output, scratch / "results/clip (3).mp4");
  for (const RowOutcome& outcome : outcomes) EXPECT_TRUE(outcome.converted);
}

TEST_F(WorkerTest, Mpeg2MuxesTheSoundTrackItselfAndUsesTheNtscTargetOnlyAt720x480) {
  UseFormat("MPG2");
  struct Case {
    const char* size;
    int32_t target;
  };
  // The expected target_choice is 8 only at 720x480 and 7 at any other size.
  for (const Case& c : {Case{"720x480", 8}, Case{"352x288", 7}}) {
    UseSize(c.size);
    AddSource("anamorphic.mts", std::string(c.size) + "/clip.mts");
    int32_t target_in_mux = -1;
    WorkerHooks hooks;
    // Reads the engine's request when the row ends, after the worker has chosen the target for the
    // mux.
    hooks.row_finished = [&](const RowOutcome&) {
      target_in_mux = engine->settings.request.target_choice;
    };
    const std::vector<RowOutcome> outcomes = RunBatch(hooks);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(target_in_mux, c.target) << c.size;
    const ProbedFile result = Probe(outcomes.back().output);
    ASSERT_TRUE(result.First("audio")) << c.size;
    // The mux's own sound track is AC-3 at 48 kHz, whatever the source's sound.
    EXPECT_EQ(result.First("audio")->codec_name, "ac3");
    EXPECT_EQ(result.First("audio")->sample_rate, 48000);
    EXPECT_EQ(outcomes.back().output.extension(), ".mpg");
    Untick(0);  // the next round converts its new row alone
  }
}

// "Same as recording" keeps the recording's own size, one no list entry has, in every format
// that encodes the picture.
TEST_F(WorkerTest, EveryEncodingFormatKeepsTheRecordingsOwnSize) {
  UseSize("Same as recording");
  // The camera's own picture size, taken from the source clip, is the size the result must keep.
  const ProbedStream camera = *Probe(ClipPath("tiny.ts")).First("video");
  for (const FormatRow& format : kFormatTable) {
    // Formats that copy the camera's picture do not apply a size, so they are skipped.
    if (format.copies_picture) continue;
    SCOPED_TRACE(format.list_text);
    UseFormat(std::string(format.list_text));
    // The folder is the row's index in the format table, so each round's source and result have a
    // path of their own.
    AddSource("tiny.ts", std::to_string(&format - kFormatTable.data()) + "/clip.mts");
    const std::vector<RowOutcome> outcomes = RunBatch();
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes.back().converted) << outcomes.back().failure;
    const ProbedFile result = Probe(outcomes.back().output);
    ASSERT_TRUE(result.First("video"));
    EXPECT_EQ(result.First("video")->width, camera.width);
    EXPECT_EQ(result.First("video")->height, camera.height);
    EXPECT_EQ(DecodeErrors(outcomes.back().output), "");
    Untick(0);  // the next round converts its new row alone
  }
}

TEST_F(WorkerTest, TheDeinterlaceBoxDecidesWhetherADvdKeepsTheSourcesFields) {
  UseFormat("MPG2");
  UseSize("720x576");
  // Ticked must keep the interlaced source's fields as ffprobe's "tt"; unticked must give
  // progressive pictures.
  for (const auto& [ticked, field_order] :
       {std::pair{true, "tt"}, std::pair{false, "progressive"}}) {
    choices.deinterlace = ticked ? DeinterlaceMode::kAutomatic : DeinterlaceMode::kKeepInterlaced;
    AddSource("interlaced_50.mts", std::string(field_order) + "/clip.mts");
    const std::vector<RowOutcome> outcomes = RunBatch();
    ASSERT_EQ(outcomes.size(), 1u);
    // The mode chosen must reach the engine's request unchanged.
    EXPECT_EQ(engine->settings.request.video.deinterlace,
              ticked ? DeinterlaceMode::kAutomatic : DeinterlaceMode::kKeepInterlaced);
    const ProbedFile result = Probe(outcomes.back().output);
    ASSERT_TRUE(result.First("video")) << field_order;
    EXPECT_EQ(result.First("video")->field_order, field_order);
    Untick(0);  // the next round converts its new row alone
  }
}

TEST_F(WorkerTest, ARowSaysWhatItsPicturesAreAndKeepsTheirOwnRate) {
  UseRate("Same as recording");
  choices.deinterlace = DeinterlaceMode::kAutomatic;
  AddSource("pulldown_24_in_60i.mts", "clip.mts");
  const std::vector<RowOutcome> outcomes = RunBatch();
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].converted);
  // The note names the pulldown it found and says the row has picture only.
  EXPECT_EQ(outcomes[0].note, "3:2 pulldown; the recording has no sound: picture only");
  EXPECT_EQ(queue.At(0).note, outcomes[0].note);
  // The pulldown is removed and the film rate kept rather than the broadcast field rate.
  EXPECT_EQ(Probe(outcomes[0].output).First("video")->r_frame_rate, "24000/1001");
}

// What the window shows of a row comes from the batch's events alone: the row starts, its
// picture pass tells how far it is, and it ends done with its result.
TEST_F(WorkerTest, ARowIsHeardFromStartToResult) {
  AddSource("anamorphic.mts", "clip.mts");
  std::vector<RowState> seen_at_start;
  WorkerHooks hooks;
  // When row_started fires, the queue row must already show kConverting and the hook's row must
  // carry the path of the file being made.
  hooks.row_started = [&](const RowOutcome& row) {
    seen_at_start.push_back(queue.At(0).state);
    EXPECT_EQ(row.title, "clip.mts");
    EXPECT_FALSE(row.in_making.empty());
  };
  const std::vector<RowOutcome> outcomes = RunBatch(hooks);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(seen_at_start, std::vector<RowState>{RowState::kConverting});
  // progress_heard counts the progress events the picture pass sends.
  EXPECT_GT(progress_heard.load(), 0);
  EXPECT_EQ(StateOf(0), RowState::kDone);
  EXPECT_EQ(queue.At(0).progress.percent, 100);
  EXPECT_EQ(queue.At(0).result, outcomes[0].output);
  EXPECT_GT(queue.At(0).result_bytes, 0u);
  EXPECT_GT(queue.At(0).seconds_taken, 0.0);
  ASSERT_TRUE(queue.At(0).queued_with);
  // The row keeps the choices it was queued with; the default format's list text is "Avi".
  EXPECT_EQ(queue.At(0).queued_with->format->list_text, "Avi");
}

// A done row waits no more: a second batch converts it again only when asked.
TEST_F(WorkerTest, ADoneRowIsConvertedAgainOnlyWhenAsked) {
  AddSource("anamorphic.mts", "clip.mts");
  // Running again finds no waiting row: the done row stays done and no second file is made.
  ASSERT_EQ(RunBatch().size(), 1u);
  EXPECT_TRUE(RunBatch().empty());
  EXPECT_FALSE(std::filesystem::exists(scratch / "clip (2).avi"));
  // ConvertAgain puts the row back in line; since clip.avi exists, the new result is numbered (2).
  queue.ConvertAgain(queue.At(0).id);
  const std::vector<RowOutcome> again = RunBatch();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].output, scratch / "clip (2).avi");
}

TEST_F(WorkerTest, CancelDuringTheVideoPassLeavesNothingAndConvertsNoFurtherRow) {
  AddSource("avchd.mts", "later.mts");
  AddSource("avchd.mts", "first.mts");
  std::vector<RowOutcome> outcomes;
  {
    // The block ends CancelWhen's lifetime with the batch, and it cancels once ten frames are
    // decoded.
    CancelWhen cancel(status, [&] { return status.decoded_frames.load() >= 10; });
    outcomes = RunBatch();
  }
  // Only the row converting when cancel came, first.mts, gets an outcome; the one after it is
  // never started.
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].cancelled);
  EXPECT_FALSE(outcomes[0].converted);
  EXPECT_FALSE(std::filesystem::exists(scratch / "first.avi"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "later.avi"));
  EXPECT_TRUE(TemporaryFolderEmpty());
  EXPECT_EQ(StateOf(0), RowState::kCancelled);
  // The row not reached stays waiting, so a later batch can still convert it.
  EXPECT_EQ(StateOf(1), RowState::kWaiting);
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
  std::mutex lock;
  WorkerHooks hooks;
  // The lock guards in_making, which this hook writes and the cancel predicate reads.
  hooks.row_started = [&](const RowOutcome& row) {
    std::lock_guard guard(lock);
    in_making = row.in_making;
  };
  {
    CancelWhen cancel(status, [&] {
      std::lock_guard guard(lock);
      std::error_code not_yet;
      // Before the row starts, in_making is empty and file_size fails through the error_code, so
      // no cancel yet.
      const uintmax_t size = std::filesystem::file_size(in_making, not_yet);
      return !not_yet && size > kSomePictures;
    });
    outcomes = RunBatch(hooks);
  }
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].cancelled);
  EXPECT_FALSE(outcomes[0].converted);
  // Cancelling in the mux pass keeps what was written under the final name.
  EXPECT_EQ(outcomes[0].output, output);
  ASSERT_EQ(Probe(output).Count("video"), 1);
  EXPECT_GT(Probe(output).duration, 0.0);
  // The kept part can be no longer than the source, with 0.1 s of slack.
  EXPECT_LE(Probe(output).duration, Probe(first).duration + 0.1);
  EXPECT_EQ(DecodeErrors(output), "");
  EXPECT_FALSE(std::filesystem::exists(scratch / "later.avi"));
  // The in-progress file is gone: moved to the final name or removed.
  EXPECT_FALSE(std::filesystem::exists(in_making));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(WorkerTest, ARowThatMakesNoFileIsMarkedFailedAndTheNextGoesOn) {
  AddSource("anamorphic.mts", "good.mts");
  // Added last, the broken row converts first and becomes outcomes[0].
  AddSource("not_media.mts", "broken.mts");
  const std::vector<RowOutcome> outcomes = RunBatch();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[0].converted);
  EXPECT_FALSE(std::filesystem::exists(outcomes[0].output));
  EXPECT_EQ(StateOf(0), RowState::kFailed);
  // The queue row keeps the reason the row failed.
  EXPECT_EQ(queue.At(0).failure, "not an AVCHD/transport-stream recording");
  EXPECT_TRUE(outcomes[1].converted);
  EXPECT_EQ(queue.At(1).result, outcomes[1].output);
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// Options picked while a batch runs reach neither the row in hand nor the rows after it.
TEST_F(WorkerTest, EveryRowKeepsTheChoicesOfItsBatchsStart) {
  AddSource("anamorphic.mts", "second.mts");
  AddSource("anamorphic.mts", "first.mts");
  WorkerHooks hooks;
  // Changing the choices as each row starts must reach neither that row nor the next.
  hooks.row_started = [&](const RowOutcome&) {
    UseFormat("MPG2");
    UseSize("720x576");
    SaveInto(scratch / "elsewhere");
  };
  const std::vector<RowOutcome> outcomes = RunBatch(hooks);
  ASSERT_EQ(outcomes.size(), 2u);
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(outcomes[row].converted) << outcomes[row].failure;
    // Both results are in the scratch folder, not in "elsewhere".
    EXPECT_EQ(outcomes[row].output.parent_path(), scratch.path());
    EXPECT_EQ(outcomes[row].output.extension(), ".avi");
    const ProbedFile result = Probe(outcomes[row].output);
    ASSERT_NE(result.First("video"), nullptr);
    EXPECT_EQ(result.First("video")->width, 320);
    ASSERT_TRUE(queue.At(row).queued_with);
    EXPECT_EQ(queue.At(row).queued_with->format->list_text, "Avi");
  }
}

struct SourceChange {
  const char* format;
  // true halves the source as its row starts; false appends to it.
  bool cut_short;  // else it grows, as a file still being copied does
};

void PrintTo(const SourceChange& change, std::ostream* out) {
  *out << change.format << (change.cut_short ? ", cut short" : ", grown");
}

class ChangingSourceTest : public WorkerTest, public ::testing::WithParamInterface<SourceChange> {};

// A source cut short, or still being copied, once its row has started is not called converted:
// the result would be neither the recording that was listed nor the one on the disk.
TEST_P(ChangingSourceTest, FailsItsRow) {
  UseFormat(GetParam().format);
  const auto source = AddSource("avchd.mts", "clip.mts");
  WorkerHooks hooks;
  hooks.row_started = [&](const RowOutcome&) {
    if (GetParam().cut_short) {
      // Halves the source once its row has started.
      std::filesystem::resize_file(source, std::filesystem::file_size(source) / 2);
    } else {
      // Appends 19,200 zero bytes, 100 blocks of 192 bytes each.
      std::ofstream(source, std::ios::binary | std::ios::app) << std::string(192 * 100, '\0');
    }
  };
  const std::vector<RowOutcome> outcomes = RunBatch(hooks);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].converted);
  // The failure must say the source changed; the check looks for the phrase anywhere in the text.
  EXPECT_NE(outcomes[0].failure.find("changed while it was read"), std::string::npos)
      << outcomes[0].failure;
  // A failed row leaves no result behind.
  EXPECT_FALSE(std::filesystem::exists(outcomes[0].output)) << outcomes[0].output;
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// Each kind of change is tried with an encoding format and with one that copies the picture.
INSTANTIATE_TEST_SUITE_P(Changes, ChangingSourceTest,
                         ::testing::Values(SourceChange{"MP4", true}, SourceChange{"MP4", false},
                                           SourceChange{"MKV (original)", true},
                                           SourceChange{"MKV (original)", false}));

TEST_F(WorkerTest, NoTickedRowConvertsNothing) {
  // The only row is unticked, so RunBatch returns nothing and the row stays waiting.
  AddSource("anamorphic.mts", "clip.mts", false);
  EXPECT_TRUE(RunBatch().empty());
  EXPECT_EQ(StateOf(0), RowState::kWaiting);
}

}  // namespace
