// A card or a folder added to the list: a row per recording, however many files the camera
// split it into, and each file a row of its own again on request.

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include "support/card_writer.h"
#include "ui/recording_rows.h"
#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;

class CardRowsTest : public WindowTest {
 protected:
  // Three seconds split over three files, the third repeating the picture before it; then
  // two seconds in one file with LPCM sound and no date.
  void SetUp() override {
    const CardResult written = WriteCard(
        scratch / "card", {{ClipPath("card_sync.mts"), {1.0, 2.0}, 1, "2021-01-17T17:33:17+05:30"},
                           {ClipPath("card_shot_lpcm.m2ts"), {}, -1, ""}});
    ASSERT_TRUE(written.ok) << written.error;
    card = written.card;
    Open();
  }

  void AddCardThroughMenu() {
    source_folder_to_choose = Path(scratch / "card");
    window->CommandAction(command::kAddFolder)->trigger();
    WaitForFacts();
  }

  WrittenCard card;
};

TEST_F(CardRowsTest, AddFolderGivesARowPerShotAndTheSplitShotJoinsItsFiles) {
  AddCardThroughMenu();
  ASSERT_EQ(Titles(), QStringList({"00000.MTS", "00003.MTS"}));
  const std::vector<SourcePart> parts = List().RowParts(0);
  ASSERT_EQ(parts.size(), 3u);
  for (size_t part = 0; part < parts.size(); ++part) {
    EXPECT_EQ(parts[part].file, card.shots[0][part].stream);
  }
  EXPECT_TRUE(parts[2].in_time.has_value());  // the repeated picture is left out
  EXPECT_TRUE(
      List().RowText(0, column::kSettings).endsWith("joins 00000.MTS, 00001.MTS, 00002.MTS"));
  EXPECT_EQ(List().RowText(0, column::kDuration), "00:03");
  int64_t bytes = 0;
  for (const CardClip& clip : card.shots[0])
    bytes += static_cast<int64_t>(fs::file_size(clip.stream));
  EXPECT_EQ(List().RowText(0, column::kSourceSize), SizeText(bytes));
  EXPECT_EQ(List().RowText(0, column::kRecorded), "2021-01-17");
  EXPECT_TRUE(List().RowToolTip(0, column::kTitle).contains(Path(card.shots[0][2].stream)));
  EXPECT_TRUE(List().RowParts(1).empty());
  EXPECT_EQ(List().RowText(1, column::kDuration), "00:02");
  EXPECT_TRUE(folder_notes.isEmpty()) << folder_notes.join('\n').toStdString();

  // Neither the folder again nor one of the joined files adds a row.
  AddCardThroughMenu();
  AddThroughDialog({Path(card.shots[0][1].stream)});
  EXPECT_EQ(List().RowCount(), 2);
}

TEST_F(CardRowsTest, ConvertSeparatelyPutsARowForEachFileInThePlaceOfTheJoinedRow) {
  AddCardThroughMenu();
  List().SetCurrentRow(1);
  EXPECT_FALSE(List().ConvertSeparatelyAction()->isEnabled());
  List().SetCurrentRow(0);
  ASSERT_TRUE(List().ConvertSeparatelyAction()->isEnabled());
  List().ConvertSeparatelyAction()->trigger();
  WaitForFacts();
  EXPECT_EQ(Titles(), QStringList({"00000.MTS", "00001.MTS", "00002.MTS", "00003.MTS"}));
  for (int row = 0; row < List().RowCount(); ++row) {
    EXPECT_TRUE(List().RowParts(row).empty()) << row;
    EXPECT_EQ(List().RowImage(row), kRowChecked) << row;
  }
}

// The selected shots become one row that stands for them all, the dated shot first, their
// lengths together.
TEST_F(CardRowsTest, JoinIntoOneMakesOneRowOfTheSelectedShots) {
  AddCardThroughMenu();
  List().SetCurrentRow(0);
  EXPECT_FALSE(List().JoinRowsAction()->isEnabled());
  List().selectAll();
  ASSERT_TRUE(List().JoinRowsAction()->isEnabled());
  List().JoinRowsAction()->trigger();
  EXPECT_EQ(Titles(), QStringList({"00000.MTS and 1 more"}));
  EXPECT_EQ(List().RowText(0, column::kDuration), "00:05");
  const QueueRow& joined = List().Queue().Row(0);
  EXPECT_EQ(joined.parts.size(), 3u);
  ASSERT_EQ(joined.joined_shots.size(), 1u);
  EXPECT_EQ(joined.joined_shots[0].source, card.shots[1][0].stream);
}

TEST_F(CardRowsTest, ADroppedCardGivesItsRecordingsAndWhatItLeftOutIsTold) {
  fs::remove(card.shots[0][1].clip_info);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Path(scratch / "card"))});
  QWidget* target = List().viewport();
  const QPoint middle = target->rect().center();
  QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  WaitForFacts();
  EXPECT_GE(List().RowCount(), 2);
  EXPECT_FALSE(folder_notes.isEmpty());
}

}  // namespace
