// Adding files and folders while their facts are read on a thread of their own: the window's
// thread never waits for a probe, rows come at once by their names, and nothing added is
// passed over without a word.

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>

#include "support/card_writer.h"
#include "ui/row_facts.h"
#include "window_fixture.h"

namespace {

// The longest gap between the ticks of a 10 ms timer on the window's thread while `work` and
// whatever it sets going run, until `until` holds.
class StallWatch {
 public:
  // Each timeout stores the largest time since the previous tick, so a blocked event loop shows up
  // as one long gap; with a 10 ms interval an unblocked loop keeps gaps near 10.
  StallWatch() {
    ticks_.setInterval(10);
    QObject::connect(&ticks_, &QTimer::timeout,
                     [this] { longest_ms_ = std::max(longest_ms_, since_tick_.restart()); });
  }
  void Start() {
    since_tick_.start();
    ticks_.start();
  }
  // Taking the max with the time since the last tick also counts a stall that is still running
  // when the watch stops, which no tick has measured yet.
  qint64 Stop() {
    ticks_.stop();
    return std::max(longest_ms_, since_tick_.elapsed());
  }

 private:
  QTimer ticks_;
  QElapsedTimer since_tick_;
  qint64 longest_ms_ = 0;
};

class RowReadingTest : public WindowTest {
 protected:
  // Copy 0 becomes clip10.mts and copy 19 becomes clip29.mts, so row 0's title is known in
  // advance; copy_file throws if a name already exists in scratch.
  QStringList Copies(const char* clip, int count) {
    QStringList paths;
    for (int copy = 0; copy < count; ++copy) {
      const std::filesystem::path path = scratch / ("clip" + std::to_string(copy + 10) + ".mts");
      std::filesystem::copy_file(ClipPath(clip), path);
      paths << Path(path);
    }
    return paths;
  }
  // The add-file command picks its paths up from files_to_choose, so they must be set before it is
  // triggered.
  void ChooseFiles(const QStringList& paths) {
    files_to_choose = paths;
    Trigger(command::kAddFile);
  }
  QString Settings(int row) const { return List().RowText(row, column::kSettings); }
};

// Twenty files at 100 ms each would be two seconds of probing, so a short stall bound shows the
// probes ran off the window's thread.
TEST_F(RowReadingTest, TwentySlowFilesComeAtOnceByNameAndTheWindowNeverStalls) {
  // A card in a slow reader: each file's facts take a tenth of a second and more.
  probe_delay_ms = 100;
  Open();
  const QStringList paths = Copies("anamorphic.mts", 20);
  StallWatch watch;
  watch.Start();
  ChooseFiles(paths);
  // No wait comes before these checks: the rows, their titles and the "Reading…" placeholder must
  // already be there when ChooseFiles returns.
  ASSERT_EQ(List().RowCount(), 20);
  EXPECT_TRUE(List().IsReading());
  EXPECT_EQ(List().RowText(0, column::kTitle), "clip10.mts");
  EXPECT_EQ(Settings(19), "Reading…");
  EXPECT_TRUE(Enabled(control::kCancel)) << "the reading can be stopped";
  WaitForFacts();
  // Read on the window's thread, the twenty would have held it two seconds and more.
  EXPECT_LT(watch.Stop(), 500);
  // Only after WaitForFacts does every row carry its duration, its settings text and its checked
  // image.
  for (int row = 0; row < 20; ++row) {
    EXPECT_EQ(List().RowText(row, column::kDuration), "00:02") << row;
    EXPECT_TRUE(Settings(row).startsWith("1440x1080 (")) << row;
    EXPECT_EQ(List().RowImage(row), kRowChecked) << row;
  }
  EXPECT_FALSE(Enabled(control::kCancel));
}

TEST_F(RowReadingTest, CancelStopsTheReadingAndTakesTheUnreadRowsOut) {
  probe_delay_ms = 150;
  Open();
  ChooseFiles(Copies("anamorphic.mts", 20));
  // Waiting for row 0's facts first means at least one row is fully read before the cancel, which
  // is what lets kept be at least 1.
  ASSERT_TRUE(QTest::qWaitFor([this] { return Settings(0) != "Reading…"; }, 10000));
  window->RunCommand(control::kCancel);
  // At most the file in hand is still read, and not told of.
  EXPECT_FALSE(List().IsReading());
  const int kept = List().RowCount();
  EXPECT_GE(kept, 1);
  EXPECT_LT(kept, 20);
  // 400 ms is more than two probe delays of 150 ms, so a probe still running at the cancel has
  // time to finish and must neither add a row nor leave a placeholder.
  QTest::qWait(400);
  EXPECT_EQ(List().RowCount(), kept);
  for (int row = 0; row < kept; ++row) EXPECT_NE(Settings(row), "Reading…") << row;
  EXPECT_FALSE(Enabled(control::kCancel));
  // Adding goes on as before afterwards.
  AddThroughDialog({Path(ClipPath("avchd.mts"))});
  EXPECT_EQ(List().RowCount(), kept + 1);
}

// Twenty files at 150 ms leave about three seconds of reading; closing under two seconds means the
// reading thread is stopped rather than drained.
TEST_F(RowReadingTest, ClosingWhileReadingStopsItAndEndsAtOnce) {
  probe_delay_ms = 150;
  Open();
  ChooseFiles(Copies("anamorphic.mts", 20));
  QElapsedTimer closing;
  closing.start();
  window->close();
  window.reset();
  EXPECT_LT(closing.elapsed(), 2000);
}

TEST_F(RowReadingTest, AFolderAndTheFilesAfterItKeepTheOrderGiven) {
  probe_delay_ms = 20;
  // The card yields the rows 00000.MTS and 00003.MTS, the first one joining three files, as the
  // checks below show.
  ASSERT_TRUE(WriteCard(scratch / "card", {{ClipPath("card_sync.mts"), {1.0, 2.0}, 1, ""},
                                           {ClipPath("card_shot_lpcm.m2ts"), {}, -1, ""}})
                  .ok);
  const std::filesystem::path late = scratch / "late.mts";
  std::filesystem::copy_file(ClipPath("avchd.mts"), late);
  Open();
  // The folder comes before the file in the list given, and its rows must come first however the
  // reading finishes.
  window->AddFilesInOrder({Path(late.parent_path() / "card"), Path(late)});
  WaitForFacts();
  EXPECT_EQ(Titles(), QStringList({"00000.MTS", "00003.MTS", "late.mts"}));
  EXPECT_EQ(List().RowParts(0).size(), 3u);
  EXPECT_TRUE(Settings(0).endsWith("; joins 00000.MTS, 00001.MTS, 00002.MTS"));
}

TEST_F(RowReadingTest, ABatchStartedBeforeTheFactsConvertsTheRowsAllTheSame) {
  // Each probe takes 400 ms, so the Convert click below lands while both rows are still being
  // read.
  probe_delay_ms = 400;
  std::filesystem::create_directories(scratch / "results");
  WriteSettings("[output]\npath=" + (scratch / "results").string() +
                "\nsavemode=1\nformat=Avi\nsize=320x240\nvideobitrate=400\n"
                "[general]\nfirstlaunch=1\n");
  Open();
  std::filesystem::copy_file(ClipPath("card_shot.mts"), scratch / "a.mts");
  std::filesystem::copy_file(ClipPath("card_shot.mts"), scratch / "b.mts");
  ChooseFiles({Path(scratch / "a.mts"), Path(scratch / "b.mts")});
  // The batch is started before any facts exist; it must still turn both rows into files in the
  // results folder.
  ASSERT_TRUE(List().IsReading());
  Click(control::kConvert);
  ASSERT_TRUE(window->IsConverting());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window->IsConverting(); }, 120000));
  EXPECT_TRUE(std::filesystem::exists(scratch / "results" / "a.avi"));
  EXPECT_TRUE(std::filesystem::exists(scratch / "results" / "b.avi"));
  WaitForFacts();
  EXPECT_EQ(List().RowText(1, column::kDone), "Done");
  // Once the facts arrive, a row that already converted still gets its full settings text, ending
  // in the bit rate.
  EXPECT_TRUE(Settings(1).endsWith(" Mbit/s)"));
}

// `tovalin --convert /media/CARD`: the card's rows come from the reading thread, and the batch
// must not start, and end, before them.
TEST_F(RowReadingTest, ConvertingACardFromTheCommandLineWaitsForItsRows) {
  ASSERT_TRUE(WriteCard(scratch / "card", {{ClipPath("card_sync.mts"), {}, -1, ""}}).ok);
  std::filesystem::create_directories(scratch / "results");
  WriteSettings("[output]\npath=" + (scratch / "results").string() +
                "\nsavemode=1\nformat=Avi\nsize=320x240\nvideobitrate=400\n"
                "[general]\nfirstlaunch=1\n");
  Open();
  window->AddFilesInOrder({Path(scratch / "card")});
  // Right after the add, the card is still being listed, so the row does not exist yet.
  ASSERT_TRUE(List().IsListing());
  // The batch is asked to start only once listing has finished; the single row being Done shows it
  // did not start on an empty list.
  window->ConvertWhenListed();
  ASSERT_TRUE(QTest::qWaitFor([this] { return window->IsConverting(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window->IsConverting(); }, 120000));
  ASSERT_EQ(List().RowCount(), 1);
  EXPECT_EQ(List().RowText(0, column::kDone), "Done");
}

TEST_F(RowReadingTest, WhatAnAddPassesOverIsNamedInTheStatusBar) {
  Open();
  const QString clip = Path(ClipPath("anamorphic.mts"));
  AddThroughDialog({clip});
  // notes.txt is turned down by its name, and folder.mts is a directory that only looks like a
  // recording by its name.
  std::ofstream(scratch / "notes.txt") << "x";
  std::filesystem::create_directory(scratch / "folder.mts");
  files_to_choose = {clip, Path(scratch / "notes.txt")};
  Trigger(command::kAddFile);
  WaitForFacts();
  EXPECT_EQ(List().RowCount(), 1);
  // Each file passed over is named in the batch outcome along with its reason.
  EXPECT_TRUE(BatchOutcome().contains("already in the list: anamorphic.mts"))
      << BatchOutcome().toStdString();
  EXPECT_TRUE(BatchOutcome().contains("not a camcorder recording by its name: notes.txt"))
      << BatchOutcome().toStdString();
  EXPECT_TRUE(List().AddFileToList(Path(scratch / "folder.mts")) == false);
}

TEST(UnreadableReasonTest, NamesWhyAFileCannotBeOpened) {
  ScratchDir scratch;
  std::ofstream(scratch / "there.mts") << "x";
  // A file that opens gives an empty reason; the others give the system's error text after "cannot
  // be read: ", here for a missing file and for a path under a regular file.
  EXPECT_EQ(UnreadableReason(scratch / "there.mts"), "");
  EXPECT_EQ(UnreadableReason(scratch / "gone.mts"), "cannot be read: No such file or directory");
  EXPECT_EQ(UnreadableReason(scratch / "there.mts" / "below.mts"),
            "cannot be read: Not a directory");
}

TEST_F(RowReadingTest, AFoldersNotesSayWhichFolderTheyAreAbout) {
  Open();
  std::filesystem::create_directory(scratch / "empty");
  source_folder_to_choose = Path(scratch / "empty");
  Trigger(command::kAddFolder);
  WaitForFacts();
  ASSERT_FALSE(folder_notes.isEmpty());
  // The note names the folder it is about and begins with "No recording", since the folder is
  // empty.
  EXPECT_TRUE(folder_notes.first().contains(Path(scratch / "empty")))
      << folder_notes.first().toStdString();
  EXPECT_TRUE(folder_notes.first().startsWith("No recording"))
      << folder_notes.first().toStdString();
}

}  // namespace
