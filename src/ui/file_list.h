#pragma once

// The list of recordings to convert: a view of the queue (ui/queue_model.h). Each row shows
// the file's name, the format it was queued with, its state (waiting, how far it is, done, or
// why it failed), its duration, its size and the result's estimated size, the day the camera
// recorded it, its picture and bit rate, and its own result once written; the full path is
// kept in a hidden column. The image in front of the name says whether the row is to be
// converted. Files are added at the end, in name order; rows can be removed, moved and
// sorted, while a batch runs too. Only the window's thread touches it.

#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "inspect/card_scan.h"
#include "ui/addresses.h"
#include "ui/media_facts.h"
#include "ui/name_order.h"
#include "ui/queue_model.h"
#include "ui/row_facts.h"
#include "ui/window_ids.h"

class QAction;
class RowReader;

inline constexpr int kRecordedColumn = column::kRecorded;

// What the empty list says.
QString EmptyListText();

// A byte count as people read it: "830 KB", "12.4 MB", "4.2 GB" (powers of 1000).
QString SizeText(int64_t bytes);

class FileList : public QTreeView {
  Q_OBJECT

 public:
  FileList(QWidget* parent, FileFacts facts);

  QueueModel& Queue() { return queue_; }
  const QueueModel& Queue() const { return queue_; }

  // Asked before a row leaves the list: false keeps it (a running batch has taken it).
  void SetWithdrawal(std::function<bool(int id)> withdraw) { withdraw_ = std::move(withdraw); }

  // Puts the file's row at the end, ticked, at once, and has its facts read on the reading
  // thread: a file that is no recording then goes unticked, with the reason in place of its
  // settings. A path without the camcorder ending, one that names a folder, and a file listed
  // already are passed over, and PassedOver says why. True when a row was added.
  bool AddFileToList(const QString& path);
  // A recording's row: as AddFileToList for a recording in one file; a recording in several
  // files gets one row, named after its first file, that joins them. Passed over when its
  // first file is listed already.
  bool AddRecordingToList(const Recording& recording);
  // The recordings of a folder (a card, a copy of one, or copied files), one row each, once the
  // reading thread has read the folder; what the folder's reading left out is told by
  // FolderNotes.
  void AddFolder(const QString& folder);
  // In name order, as a file manager shows them; folders give their recordings. Paths after a
  // folder wait for its recordings, so that the rows keep the order asked for.
  void AddFiles(const QStringList& paths);
  // In the order given, as on a command line.
  void AddFilesInOrder(const QStringList& paths);
  // A folder or a row's facts are being read, or paths wait for a folder's reading.
  bool IsReading() const;
  // A folder is being read, or paths wait for it: not every row asked for is listed yet.
  bool IsListing() const { return scanning_ || !to_add_.empty(); }
  // Stops reading: paths still waiting are dropped, and rows whose facts were not read yet
  // leave the list (unless a running batch has taken them).
  void StopReading();
  // Puts a row for each file of the joined recording in `row` in its place, each converted
  // on its own.
  void ConvertSeparately(int row);
  // The selected rows made into one, whose shots follow each other in one result.
  void JoinSelectedRows();

  void SelectAll();
  void UnselectAll();
  void ClearList();
  void RemoveSelectedRows();
  // Moves the current row `step` places up (negative) or down, as far as the list allows.
  void MoveCurrentRow(int step);

  int RowCount() const;
  int RowImage(int row) const;  // kRowChecked or kRowUnchecked
  void SetRowImage(int row, int image);
  QString RowText(int row, int column) const;
  QString RowToolTip(int row, int column) const;
  // The files of a row that joins a recording's files; empty for a row of one file.
  std::vector<SourcePart> RowParts(int row) const;
  // The shot's date as its card's playlist gives it; empty when none.
  std::string RowShotDate(int row) const;
  // The row listing the file at `path`, alone or joined (relative paths from the working
  // folder); -1 for none.
  int RowOf(const QString& path) const;
  // The row's duration in whole seconds, as the stream probe found it; 0 when unknown.
  int RowSeconds(int row) const;
  void EnsureRowVisible(int row);
  void ToggleRow(int row);
  QModelIndex IndexOf(int row, int column = column::kTitle) const;
  int CurrentRow() const;
  void SetCurrentRow(int row);
  // The whole row's place in the viewport.
  QRect RowRect(int row) const;

  // The widths of the columns, hidden ones included, to keep from one run to the next. The
  // result keeps its own; the others follow the window or what they hold.
  QList<int> ColumnWidths() const;
  void SetColumnWidths(const QList<int>& widths);

  // Where a row's tick box is drawn, in the viewport.
  QRect TickBoxRect(int row) const;

  // How "Open folder" shows a result's folder; the desktop's file manager unless replaced.
  void SetFolderOpener(UrlOpener open_folder) { open_folder_ = std::move(open_folder); }
  // How "Show in Folder" has the file manager show a result selected: false when none can, and
  // its folder is opened instead.
  void SetItemShower(std::function<bool(const QString& file)> show_item) {
    show_item_ = std::move(show_item);
  }
  QAction* RemoveAction() const { return remove_; }
  QAction* MoveUpAction() const { return move_up_; }
  QAction* MoveDownAction() const { return move_down_; }
  QAction* OpenFolderAction() const { return open_folder_action_; }
  QAction* ShowLogAction() const { return show_log_action_; }
  QAction* ConvertSeparatelyAction() const { return convert_separately_; }
  QAction* ConvertAgainAction() const { return convert_again_; }
  QAction* JoinRowsAction() const { return join_rows_; }
  // A done row's result, in the desktop's player, and selected in its folder.
  QAction* PlayAction() const { return play_; }
  QAction* ShowInFolderAction() const { return show_in_folder_; }
  // The converting row: the batch ends once it is done.
  QAction* StopAfterAction() const { return stop_after_; }
  // The current row's result, when it is done; empty otherwise.
  QString DoneResult() const;

 signals:
  // Rows were added, removed, moved, sorted, ticked or set waiting again.
  void RowsChanged();
  // What reading a folder left out, and how its recordings were listed instead: a heading
  // naming the folder, then a line for each thing.
  void FolderNotes(const QStringList& notes);
  // The paths an add left out, each with why: "already in the list: 00001.MTS".
  void PassedOver(const QStringList& reasons);
  // "Stop After This One" on the row being converted.
  void StopAfterRow(int id);
  // Every path asked for has its rows (IsListing has become false); their facts may still
  // be coming.
  void Listed();
  // Reading began or ended (IsReading).
  void ReadingChanged(bool reading);

 protected:
  // One click on a row's tick box toggles it; a double click elsewhere on the row does too.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateActions();
  // The Menu key and Shift+F10: the row menu, at the current row.
  void OpenMenuFromKeyboard();
  void SetUpHeader();
  void UpdateActions();
  void SortByColumn(int column);
  // Adds what waits, up to the next folder, whose reading the rest then waits for.
  void ContinueAdding();
  void FolderScanned(const QString& folder, const CardScan& scan);
  void FactsRead(int id, const QueueRow& row);
  // Lists the row at `position` by its name at once and has its facts read.
  void AddUnreadRow(const QString& path, const Recording* recording, int position);
  void PassOver(const QString& path, const char* reason);
  void TellPassedOver();
  void TellReading();
  // Takes the row out of the list unless a running batch has it; true when it went.
  bool Withdraw(int id);
  // The row of the tick box a press landed on; -1 for none.
  int TickBoxAt(const QPoint& position) const;
  // Where rows dragged within the list land.
  int DropRow(QDropEvent* event) const;
  std::vector<int> SelectedIds() const;

  QueueModel queue_;
  FileFacts facts_;
  RowReader* reader_ = nullptr;
  std::deque<QString> to_add_;
  bool scanning_ = false;  // a folder is being read; to_add_ waits for it
  bool told_reading_ = false;
  QStringList passed_over_;
  // Facts come a few a second; the window's estimates and a running batch hear of them
  // together.
  QTimer facts_changed_;
  UrlOpener open_folder_;
  std::function<bool(const QString& file)> show_item_;
  std::function<bool(int id)> withdraw_;
  int pressed_box_row_ = -1;
  int sorted_column_ = -1;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
  QAction* remove_ = nullptr;
  QAction* move_up_ = nullptr;
  QAction* move_down_ = nullptr;
  QAction* open_folder_action_ = nullptr;
  QAction* show_log_action_ = nullptr;
  QAction* convert_separately_ = nullptr;
  QAction* convert_again_ = nullptr;
  QAction* join_rows_ = nullptr;
  QAction* play_ = nullptr;
  QAction* show_in_folder_ = nullptr;
  QAction* stop_after_ = nullptr;
};
