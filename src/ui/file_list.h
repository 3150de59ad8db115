#pragma once

// The list of camcorder files waiting to be converted. Each row shows the file's name, its
// picture size and bit rate, its duration and how much of it is done, and keeps the full path in
// a hidden column; the image in front of the name says whether the row is to be converted. New
// rows go on top. Only the window's thread touches it. A last column shows when the camera
// recorded the file.

#include <QStringList>
#include <QTreeWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "ui/media_facts.h"

struct PreviewSurface;

// How an added file is described; replaceable so that tests can give their own answers.
struct FileFacts {
  // Gives 0 and the duration in whole seconds, or -1 when the file cannot be read.
  std::function<int(const std::filesystem::path&, int32_t& seconds)> probe;
  std::function<MediaFacts(const std::filesystem::path&)> media_info;
  // The camera's recording date as "2021-01-17 17:33:17+05:30", or empty.
  std::function<std::string(const std::filesystem::path&)> recorded;
};

// The "Recorded" column, after the hidden path.
inline constexpr int kRecordedColumn = 5;

// The stream probe (which also blanks the preview), MediaInfo and the camera's date.
FileFacts MediaFileFacts(PreviewSurface* preview);

// Whether a path names a camcorder file: it ends, in any case, in "MTS" or "M2TS".
bool HasCamcorderEnding(const QString& path);

// Why an added file cannot be converted, for its "Settings" column ("not a recording"), or
// empty when it can: from the stream probe's result and MediaInfo's answers.
std::string RecordingProblem(int probe_result, const MediaFacts& media);

class FileList : public QTreeWidget {
  Q_OBJECT

 public:
  FileList(QWidget* parent, FileFacts facts);

  // Checks, probes and describes one file and puts its row on top, ticked. A file that is no
  // recording is put on top unticked, with the reason in place of its settings. A path without
  // the camcorder ending, or one that names a folder, is passed over without a word.
  void AddFileToList(const QString& path);
  // Each in turn, so the last of them ends up on top.
  void AddFiles(const QStringList& paths);

  void SelectAll();
  void UnselectAll();
  void ClearList();

  // The rows as the conversion worker and the progress monitor see them.
  int RowCount() const;
  int RowImage(int row) const;  // kRowChecked or kRowUnchecked
  void SetRowImage(int row, int image);
  QString RowText(int row, int column) const;
  void SetRowText(int row, int column, const QString& text);
  void EnsureRowVisible(int row);
  void ToggleRow(int row);

  // Where a row's tick box is drawn, in the viewport.
  QRect TickBoxRect(int row) const;

 protected:
  // One click on a row's tick box toggles it; a double click elsewhere on the row does too.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The row of the tick box a press landed on; -1 for none.
  int TickBoxAt(const QPoint& position) const;

  FileFacts facts_;
  int pressed_box_row_ = -1;
};
