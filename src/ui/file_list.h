#pragma once

// The list of camcorder files waiting to be converted. Each row shows the file's name, the
// format it is converted to, how far it is (or why it failed), its duration, its size and the
// result's estimated size, the day the camera recorded it, its picture and bit rate, and the
// result's path once written; the full path is kept in a hidden column. The image in front of
// the name says whether the row is to be converted. Files are added at the end, in name
// order; rows can be removed, moved and sorted. Only the window's thread touches it.

#include <QStringList>
#include <QTreeWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/controls.h"
#include "inspect/card_scan.h"
#include "ui/addresses.h"
#include "ui/media_facts.h"

struct PreviewSurface;
class QAction;

// How an added file is described; replaceable so that tests can give their own answers.
struct FileFacts {
  // Gives 0 and the duration in whole seconds, or -1 when the file cannot be read.
  std::function<int(const std::filesystem::path&, int32_t& seconds)> probe;
  std::function<MediaFacts(const std::filesystem::path&)> media_info;
  // The camera's recording date as "2021-01-17 17:33:17+05:30", or empty.
  std::function<std::string(const std::filesystem::path&)> recorded;
  // Where the camera was, as "27.5916° N, 86.5640° E, 8850 m", or empty.
  std::function<std::string(const std::filesystem::path&)> place;
};

inline constexpr int kRecordedColumn = column::kRecorded;

// The stream probe (which also blanks the preview), MediaInfo and the camera's date.
FileFacts MediaFileFacts(PreviewSurface* preview);

// Whether a path names a camcorder file: it ends, in any case, in "MTS" or "M2TS".
bool HasCamcorderEnding(const QString& path);

// Why an added file cannot be converted, for its "Settings" column ("not a recording"), or
// empty when it can: from the stream probe's result and MediaInfo's answers.
std::string RecordingProblem(int probe_result, const MediaFacts& media);

// A byte count as people read it: "830 KB", "12.4 MB", "4.2 GB" (powers of 1000).
QString SizeText(int64_t bytes);

// Paths in the order a file manager lists their names: "clip2" before "clip10", "a" before
// "B".
QStringList InNameOrder(QStringList paths);
// Below, equal to or above 0 as `a` comes before, with or after `b` in that order.
int CompareNames(QStringView a, QStringView b);

class FileList : public QTreeWidget {
  Q_OBJECT

 public:
  FileList(QWidget* parent, FileFacts facts);

  // Checks, probes and describes one file and puts its row at the end, ticked. A file that is
  // no recording is put there unticked, with the reason in place of its settings. A path
  // without the camcorder ending, one that names a folder, and a file listed already are
  // passed over without a word. True when a row was added.
  bool AddFileToList(const QString& path);
  // A recording's row: as AddFileToList for a recording in one file; a recording in several
  // files gets one row, named after its first file, that joins them. Passed over when its
  // first file is listed already.
  bool AddRecordingToList(const Recording& recording);
  // The recordings of a folder (a card, a copy of one, or copied files), one row each; what
  // the folder's reading left out is told by FolderNotes.
  void AddFolder(const QString& folder);
  // In name order, as a file manager shows them; folders give their recordings.
  void AddFiles(const QStringList& paths);
  // In the order given, as on a command line.
  void AddFilesInOrder(const QStringList& paths);
  // Puts a row for each file of the joined recording in `row` in its place, each converted
  // on its own.
  void ConvertSeparately(int row);

  void SelectAll();
  void UnselectAll();
  void ClearList();
  void RemoveSelectedRows();
  // Moves the current row `step` places up (negative) or down, as far as the list allows.
  void MoveCurrentRow(int step);

  // The rows as the conversion worker and the progress monitor see them.
  int RowCount() const;
  int RowImage(int row) const;  // kRowChecked or kRowUnchecked
  void SetRowImage(int row, int image);
  QString RowText(int row, int column) const;
  void SetRowText(int row, int column, const QString& text);
  // The files of a row that joins a recording's files; empty for a row of one file.
  std::vector<SourcePart> RowParts(int row) const;
  // The shot's date as its card's playlist gives it; empty when none.
  std::string RowShotDate(int row) const;
  // The row listing the file at `path`, alone or joined (relative paths from the working
  // folder); -1 for none.
  int RowOf(const QString& path) const;
  // The media libraries' messages while the row converted, for "Show Log" to show.
  void SetRowLog(int row, const QString& log);
  // A message about the row (the engine's words, say), shown with its "Done" column's text.
  void AddRowNote(int row, const QString& note);
  // The row's value for sorting in `column` when its text would sort wrongly (sizes, times).
  void SetRowSortKey(int row, int column, qint64 key);
  // The row's duration in whole seconds, as the stream probe found it; 0 when unknown.
  int RowSeconds(int row) const;
  void EnsureRowVisible(int row);
  void ToggleRow(int row);

  // The widths of the columns, hidden ones included, to keep from one run to the next.
  QList<int> ColumnWidths() const;
  void SetColumnWidths(const QList<int>& widths);

  // Where a row's tick box is drawn, in the viewport.
  QRect TickBoxRect(int row) const;

  // How "Open folder" shows a result's folder; the desktop's file manager unless replaced.
  void SetFolderOpener(UrlOpener open_folder) { open_folder_ = std::move(open_folder); }
  QAction* RemoveAction() const { return remove_; }
  QAction* MoveUpAction() const { return move_up_; }
  QAction* MoveDownAction() const { return move_down_; }
  QAction* OpenFolderAction() const { return open_folder_action_; }
  QAction* ShowLogAction() const { return show_log_action_; }
  QAction* ConvertSeparatelyAction() const { return convert_separately_; }

 signals:
  // Rows were added, removed, moved or sorted.
  void RowsChanged();
  // What reading a folder left out, and how its recordings were listed instead.
  void FolderNotes(const QStringList& notes);

 protected:
  // One click on a row's tick box toggles it; a double click elsewhere on the row does too.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateActions();
  void SetUpHeader();
  void UpdateActions();
  void SortByColumn(int column);
  // Adds each path, a folder's recordings for a folder; true when a row was added.
  bool AddPaths(const QStringList& paths);
  bool AddFolderRows(const QString& folder);
  // The row of the tick box a press landed on; -1 for none.
  int TickBoxAt(const QPoint& position) const;

  FileFacts facts_;
  UrlOpener open_folder_;
  int pressed_box_row_ = -1;
  int sorted_column_ = -1;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
  QAction* remove_ = nullptr;
  QAction* move_up_ = nullptr;
  QAction* move_down_ = nullptr;
  QAction* open_folder_action_ = nullptr;
  QAction* show_log_action_ = nullptr;
  QAction* convert_separately_ = nullptr;
};
