// "Copy Card..." in the window's File menu: the dialog copies a card off the window's thread,
// ends with a summary, and queues the copy's recordings, read from the copy, when asked.

#include "ui/card_copy_dialog.h"

#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>

#include "support/movie_card_writer.h"
#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test starts with a two-clip card under scratch/card and the window open.
class CardCopyDialogTest : public WindowTest {
 protected:
  void SetUp() override {
    // Both clips come from the same source, with recording times on different local days and
    // different UTC offsets.
    WriteXavcCard(scratch / "card",
                  {{ClipPath("movie_h264.mp4"), "2024-06-01T10:15:00+02:00", "ILCE-7M4"},
                   {ClipPath("movie_h264.mp4"), "2024-06-03T23:59:58-05:00", "ILCE-7M4"}});
    Open();
  }

  // Opens the dialog from the File menu.
  CardCopyDialog* OpenDialog() {
    QAction* action = window->CommandAction(command::kCopyCard);
    EXPECT_NE(action, nullptr);
    if (!action) return nullptr;
    // The File menu is expected as the first entry of the menu bar.
    const QMenu* file_menu = window->menu_bar()->actions().at(0)->menu();
    EXPECT_EQ(file_menu->title(), "&File");
    EXPECT_TRUE(file_menu->actions().contains(action));
    EXPECT_EQ(action->text(), "Copy Car&d...");
    action->trigger();
    return window->findChild<CardCopyDialog*>();
  }

  template <typename Widget>
  static Widget* Part(CardCopyDialog* dialog, const char* name) {
    // Widgets are found by object name; a missing one is reported under that name and comes back
    // as null.
    auto* widget = dialog->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Clicks Copy and waits for the copy to end; whether the copy is whole.
  static bool CopyAndWait(CardCopyDialog* dialog) {
    QSignalSpy ended(dialog, &CardCopyDialog::CopyEnded);
    QTest::mouseClick(Part<QPushButton>(dialog, "copy"), Qt::LeftButton);
    // Checked straight after the click: the copy has to be running, with Close disabled, before
    // the click returns.
    EXPECT_TRUE(dialog->IsCopying());
    EXPECT_FALSE(Part<QPushButton>(dialog, "close")->isEnabled());
    // Runs the event loop for up to 60 s and gives false when CopyEnded never comes.
    if (!ended.wait(60000)) return false;
    EXPECT_FALSE(dialog->IsCopying());
    // CopyEnded's first argument is read as whether the copy is whole.
    return ended.at(0).at(0).toBool();
  }
};

TEST_F(CardCopyDialogTest, CopiesTheChosenCardAndQueuesTheCopysRecordings) {
  CardCopyDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Part<QLineEdit>(dialog, "destination")->text(), DefaultCardCopyFolder());
  EXPECT_TRUE(DefaultCardCopyFolder().endsWith("/Tovalin"));

  // Set before each browse click, so each chooser answers with its own folder.
  folder_to_choose = Path(scratch / "card");
  QTest::mouseClick(Part<QPushButton>(dialog, "browse card"), Qt::LeftButton);
  folder_to_choose = Path(scratch / "copies");
  QTest::mouseClick(Part<QPushButton>(dialog, "browse destination"), Qt::LeftButton);
  EXPECT_EQ(Part<QLineEdit>(dialog, "card")->text(), Path(scratch / "card"));
  Part<QCheckBox>(dialog, "queue")->setChecked(true);
  // Records every card file's relative path, size, modification time and status-change time,
  // sorted, so the later comparison shows the copy neither changed the card nor touched it.
  const std::string card_before = RunCommand("cd " + ShellQuote((scratch / "card").string()) +
                                             " && find . -printf '%P %s %T@ %C@\\n' | sort");

  ASSERT_TRUE(CopyAndWait(dialog)) << Part<QLabel>(dialog, "status")->text().toStdString();
  // The copy folder is named after the local dates of the first and last recording times, joined
  // by an en dash. The second clip keeps its local date even though in UTC it falls on the next
  // day.
  const fs::path copy = fs::canonical(scratch.path()) / "copies" / "2024-06-01 \u2013 2024-06-03";
  const QString summary = Part<QLabel>(dialog, "status")->text();
  EXPECT_TRUE(summary.contains("The card is copied and every file verified: " + Path(copy)))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains("The copy's recordings are in the list.")) << summary.toStdString();
  EXPECT_EQ(Part<QProgressBar>(dialog, "progress")->value(), 1000);
  // With --quiet, sha256sum prints nothing on success, so the output is exactly "verified\n" only
  // when every file listed in SHA256SUMS matches.
  EXPECT_EQ(RunCommand("cd " + ShellQuote(copy.string()) +
                       " && sha256sum --check --quiet SHA256SUMS && echo verified"),
            "verified\n");
  EXPECT_EQ(RunCommand("cd " + ShellQuote((scratch / "card").string()) +
                       " && find . -printf '%P %s %T@ %C@\\n' | sort"),
            card_before);

  // The rows are the copy's clips, not the card's.
  WaitForFacts();
  ASSERT_EQ(Titles(), QStringList({"C0001.MP4", "C0002.MP4"}));
  for (int row = 0; row < 2; ++row) {
    EXPECT_TRUE(List().RowText(row, column::kPath).startsWith(Path(copy)))
        << List().RowText(row, column::kPath).toStdString();
  }

  // Again, without the tick: the copy is found whole and nothing more is queued.
  Part<QCheckBox>(dialog, "queue")->setChecked(false);
  // Same card and destination as before: the copy ends whole and the summary says it was verified
  // earlier.
  ASSERT_TRUE(CopyAndWait(dialog));
  EXPECT_TRUE(Part<QLabel>(dialog, "status")->text().contains("verified before"));
  EXPECT_EQ(List().RowCount(), 2);
}

// Cancel stops the copy at its next block, the window's thread never waiting for it; the
// same copy started again continues and ends whole.
TEST_F(CardCopyDialogTest, CancelStopsTheCopyAndCopyingAgainContinues) {
  // A file of 40 << 20 bytes (41,943,040), so the copy is still running when Cancel is clicked.
  std::ofstream(scratch / "card" / "PRIVATE" / "M4ROOT" / "GENERAL" / "LARGE.BIN")
      << std::string(40 << 20, 'x');
  CardCopyDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  Part<QLineEdit>(dialog, "card")->setText(Path(scratch / "card"));
  Part<QLineEdit>(dialog, "destination")->setText(Path(scratch / "copies"));
  Part<QCheckBox>(dialog, "queue")->setChecked(true);

  QSignalSpy ended(dialog, &CardCopyDialog::CopyEnded);
  QTest::mouseClick(Part<QPushButton>(dialog, "copy"), Qt::LeftButton);
  ASSERT_TRUE(Part<QPushButton>(dialog, "cancel")->isEnabled());
  QTest::mouseClick(Part<QPushButton>(dialog, "cancel"), Qt::LeftButton);
  ASSERT_TRUE(ended.wait(60000));
  // false: the copy did not end whole.
  EXPECT_FALSE(ended.at(0).at(0).toBool());
  const QString summary = Part<QLabel>(dialog, "status")->text();
  EXPECT_TRUE(summary.contains("stopped; start the same copy again to continue"))
      << summary.toStdString();
  // A stopped copy queues nothing even with the box ticked.
  EXPECT_EQ(List().RowCount(), 0);

  // The same dialog, with its fields unchanged, starts the copy again, which then ends whole and
  // queues both clips.
  ASSERT_TRUE(CopyAndWait(dialog)) << Part<QLabel>(dialog, "status")->text().toStdString();
  WaitForFacts();
  EXPECT_EQ(Titles(), QStringList({"C0001.MP4", "C0002.MP4"}));
}

TEST_F(CardCopyDialogTest, ACardThatCannotBeReadIsToldAndNothingIsQueued) {
  CardCopyDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  // No folder of that name exists under scratch.
  Part<QLineEdit>(dialog, "card")->setText(Path(scratch / "no card"));
  Part<QLineEdit>(dialog, "destination")->setText(Path(scratch / "copies"));
  Part<QCheckBox>(dialog, "queue")->setChecked(true);
  EXPECT_FALSE(CopyAndWait(dialog));
  const QString summary = Part<QLabel>(dialog, "status")->text();
  EXPECT_TRUE(summary.contains("not a folder that can be read")) << summary.toStdString();
  EXPECT_EQ(List().RowCount(), 0);
  // Close is enabled again once the failed copy has ended.
  EXPECT_TRUE(Part<QPushButton>(dialog, "close")->isEnabled());
}

}  // namespace
