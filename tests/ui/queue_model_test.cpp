// The queue as the list shows it: each row's state in its "Done" column, and the format and
// result of its own run only.

#include "ui/queue_model.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <set>
#include <string_view>

#include "ui/row_state_icons.h"
#include "ui/window_ids.h"

namespace {

// Reads one cell through the model's own data(), so each check sees what a view would get for that
// role; a cell with no value for the role reads as an empty string.
QString Shown(const QueueModel& model, int row, int column, int role = Qt::DisplayRole) {
  return model.data(model.index(row, column), role).toString();
}

// Only the title and a source path under "/v/" are set; every other field keeps QueueRow's
// defaults.
QueueRow Recording(const std::string& title) {
  QueueRow row;
  row.title = title;
  row.source = "/v/" + title;
  return row;
}

TEST(QueueModelTest, EachRowShowsItsStateAndOnlyTheFormatAndResultOfItsOwnRun) {
  QueueModel model;
  // Insert returns the row's id, which the run calls below take; a.mts goes in at place 0 and
  // b.mts at 1, so row 0 in the checks is a.mts.
  const int id = model.Insert(Recording("a.mts"), 0);
  model.Insert(Recording("b.mts"), 1);
  ConversionChoices choices;
  choices.format = FindFormat("MP4 H.264");
  EXPECT_EQ(Shown(model, 0, column::kDone), "Waiting");
  EXPECT_EQ(Shown(model, 0, column::kFormat), "");

  // The choices are stamped on each waiting row, so both rows show the format before either has
  // started.
  model.QueueWaiting(choices);
  EXPECT_EQ(Shown(model, 0, column::kFormat), "MP4 H.264");
  EXPECT_EQ(Shown(model, 1, column::kFormat), "MP4 H.264");

  RowOutcome outcome;
  outcome.row_id = id;
  model.RowStarted(outcome, choices);
  // Of the pair {37, 12}, only the first number reaches the Done column, as "37 %"; the phase text
  // shows only in the tooltip.
  model.RowProgressed(id, {37, 12});
  model.RowPhase(id, "Reading the sound");
  EXPECT_EQ(Shown(model, 0, column::kDone), "37 %");
  EXPECT_TRUE(Shown(model, 0, column::kDone, Qt::ToolTipRole).contains("Reading the sound"));
  // The row in hand stays in the list.
  EXPECT_FALSE(model.Remove(id));
  // A started row has no result until RowFinished reports one.
  EXPECT_EQ(Shown(model, 0, column::kResult), "");

  outcome.converted = true;
  outcome.output = "/results/a.mp4";
  model.RowFinished(outcome);
  EXPECT_EQ(Shown(model, 0, column::kDone), "Done");
  EXPECT_EQ(Shown(model, 0, column::kResult), "/results/a.mp4");
  // The batch ended before the other row: it was never converted with those choices.
  model.ForgetQueued();
  // ForgetQueued takes the choices off rows that never started, here row 1, while row 0 keeps the
  // format of the run it had.
  EXPECT_EQ(Shown(model, 1, column::kFormat), "");
  EXPECT_EQ(Shown(model, 0, column::kFormat), "MP4 H.264");

  // ConvertAgain sends a done row back to waiting and clears its result and format, so its next
  // run shows the choices it gets then.
  EXPECT_TRUE(model.ConvertAgain(id));
  EXPECT_EQ(Shown(model, 0, column::kDone), "Waiting");
  EXPECT_EQ(Shown(model, 0, column::kResult), "");
  EXPECT_EQ(Shown(model, 0, column::kFormat), "");
  EXPECT_FALSE(model.ConvertAgain(id));  // waiting already
}

TEST(QueueModelTest, AFailedOrCancelledRowSaysSo) {
  QueueModel model;
  const int failed = model.Insert(Recording("a.mts"), 0);
  const int cancelled = model.Insert(Recording("b.mts"), 1);
  // Both rows start and finish with the same failure text; only the cancelled flag differs, and
  // for row 1 it wins, so no reason is shown.
  for (const int id : {failed, cancelled}) {
    RowOutcome outcome;
    outcome.row_id = id;
    model.RowStarted(outcome, {});
    outcome.cancelled = id == cancelled;
    outcome.failure = "not an AVCHD/transport-stream recording";
    model.RowFinished(outcome);
  }
  EXPECT_EQ(Shown(model, 0, column::kDone), "Failed: not an AVCHD/transport-stream recording");
  EXPECT_EQ(Shown(model, 1, column::kDone), "Cancelled");
  EXPECT_EQ(Shown(model, 0, column::kResult), "");
}

TEST(QueueModelTest, SortingKeepsTheRowsIdsAndMovesAsked) {
  QueueModel model;
  QueueRow big = Recording("clip10.mts");
  big.source_bytes = 1000;
  QueueRow small = Recording("clip2.mts");
  small.source_bytes = 900;
  const int big_id = model.Insert(big, 0);
  const int small_id = model.Insert(small, 1);
  // Ascending by title puts clip2 before clip10, though plain character order would put "clip10"
  // first since '1' < '2'; names are compared with their numbers as numbers.
  model.SortBy(column::kTitle, Qt::AscendingOrder);
  EXPECT_EQ(model.IdAt(0), small_id);
  // Descending by source size: 1000 bytes before 900, so the big row comes back to place 0.
  model.SortBy(column::kSourceSize, Qt::DescendingOrder);
  EXPECT_EQ(model.IdAt(0), big_id);
  EXPECT_TRUE(model.Move(big_id, 1));
  EXPECT_EQ(model.IdAt(1), big_id);
  // With two rows the places are 0 and 1; place 2 is past the end, so Move refuses.
  EXPECT_FALSE(model.Move(big_id, 2));
}

// Each state has a mark of its own: the icon theme's standard name, and a picture of our own
// where the theme has none, drawn in the Done column.
TEST(QueueModelTest, EachStateHasAMarkOfItsOwnInTheDoneColumn) {
  // Two sets: if names or pictures were shared between states, the sets would hold fewer than six
  // entries.
  std::set<std::string_view> names;
  std::set<qint64> pictures;
  for (RowState state : {RowState::kWaiting, RowState::kConverting, RowState::kDone,
                         RowState::kFailed, RowState::kCancelled, RowState::kSkipped}) {
    names.insert(StateIconName(state));
    const QImage mark = PaintStateMark(state, 16).toImage();
    int drawn = 0;
    for (int y = 0; y < 16; ++y) {
      // A pixel counts as drawn when its alpha is above zero; each 16x16 mark needs more than 10
      // of its 256 pixels drawn.
      for (int x = 0; x < 16; ++x) drawn += qAlpha(mark.pixel(x, y)) > 0;
    }
    EXPECT_GT(drawn, 10) << StateIconName(state);
    // The hash covers the image's raw bytes, so equal pictures fall into one entry of the set.
    pictures.insert(
        static_cast<qint64>(qHashBits(mark.constBits(), static_cast<size_t>(mark.sizeInBytes()))));
    EXPECT_FALSE(StateIcon(state).isNull());
  }
  EXPECT_EQ(names.size(), 6u);
  EXPECT_EQ(pictures.size(), 6u);

  QueueModel model;
  const int id = model.Insert(Recording("a.mts"), 0);
  // An icon's cacheKey tells icons apart, so a different key after RowStarted shows the decoration
  // follows the row's state.
  const auto mark = [&model] {
    return model.data(model.index(0, column::kDone), Qt::DecorationRole).value<QIcon>().cacheKey();
  };
  const qint64 waiting = mark();
  RowOutcome outcome;
  outcome.row_id = id;
  model.RowStarted(outcome, ConversionChoices{});
  EXPECT_NE(mark(), waiting);
  // Only the Done column carries the mark; the Settings column has no decoration at all.
  EXPECT_FALSE(model.data(model.index(0, column::kSettings), Qt::DecorationRole).isValid());
}

}  // namespace
