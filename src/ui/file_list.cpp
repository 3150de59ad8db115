#include "ui/file_list.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "batch/controls.h"
#include "engine/recording_date.h"
#include "inspect/stream_probe.h"
#include "ui/icons.h"

namespace {

// The row's mark is kept with its first column.
constexpr int kImageRole = Qt::UserRole;

struct Column {
  const char* heading;
  int width;
};

constexpr Column kColumns[] = {
    {"Title", 130}, {"Settings", 120}, {"Duration", 55},
    {"Done", 50},   {"path", 0},       {"Recorded", 76},
};

QIcon RowIcon(int image) {
  return image == kRowChecked ? QIcon(TickImage()) : QIcon(EmptyBoxImage());
}

// The day alone fits beside the other columns; the time and its zone show on hovering.
void ShowRecorded(QTreeWidgetItem& item, const QString& recorded) {
  item.setText(kRecordedColumn, recorded.left(10));
  item.setToolTip(kRecordedColumn, recorded);
}

}  // namespace

FileFacts MediaFileFacts(PreviewSurface* preview) {
  return {
      [preview](const std::filesystem::path& path, int32_t& seconds) {
        return StreamProbe(path, preview, seconds);
      },
      AskMediaInfo,
      [](const std::filesystem::path& path) {
        const std::optional<RecordingDate> date = ReadRecordingDate(path);
        return date ? date->Text() : std::string();
      },
  };
}

bool HasCamcorderEnding(const QString& path) {
  return path.endsWith(QLatin1String("MTS"), Qt::CaseInsensitive) ||
         path.endsWith(QLatin1String("M2TS"), Qt::CaseInsensitive);
}

FileList::FileList(QWidget* parent, FileFacts facts)
    : QTreeWidget(parent), facts_(std::move(facts)) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);

  setColumnCount(static_cast<int>(std::size(kColumns)));
  QStringList headings;
  for (const Column& column : kColumns) headings << QString::fromLatin1(column.heading);
  setHeaderLabels(headings);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  for (int index = 0; index < columnCount(); ++index) setColumnWidth(index, kColumns[index].width);
  setColumnHidden(column::kPath, true);
}

void FileList::AddFileToList(const QString& path) {
  if (!HasCamcorderEnding(path)) return;
  // A folder is no recording, whatever its name.
  if (QFileInfo(path).isDir()) return;
  const int slash = path.lastIndexOf('/');
  auto* item = new QTreeWidgetItem;
  item->setText(column::kTitle, path.mid(slash + 1));
  item->setData(column::kTitle, kImageRole, kRowChecked);
  item->setIcon(column::kTitle, RowIcon(kRowChecked));
  insertTopLevelItem(0, item);

  const std::filesystem::path file = path.toStdString();
  int32_t seconds = 0;
  if (!facts_.probe || facts_.probe(file, seconds) != 0) seconds = 0;
  const MediaFacts media = facts_.media_info ? facts_.media_info(file) : MediaFacts{};

  item->setText(column::kPath, path);
  item->setText(column::kDone, QStringLiteral("0 %"));
  item->setText(column::kDuration, QString::fromStdString(DurationText(seconds)));
  item->setText(column::kSettings, QString::fromStdString(SettingsText(media)));
  if (facts_.recorded) ShowRecorded(*item, QString::fromStdString(facts_.recorded(file)));
}

void FileList::AddFiles(const QStringList& paths) {
  for (const QString& path : paths) AddFileToList(path);
}

void FileList::SelectAll() {
  for (int row = 0; row < RowCount(); ++row) SetRowImage(row, kRowChecked);
}

void FileList::UnselectAll() {
  for (int row = 0; row < RowCount(); ++row) SetRowImage(row, kRowUnchecked);
}

void FileList::ClearList() {
  clear();
}

int FileList::RowCount() const {
  return topLevelItemCount();
}

int FileList::RowImage(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->data(column::kTitle, kImageRole).toInt() : kRowUnchecked;
}

void FileList::SetRowImage(int row, int image) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return;
  item->setData(column::kTitle, kImageRole, image);
  item->setIcon(column::kTitle, RowIcon(image));
}

QString FileList::RowText(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->text(column) : QString();
}

void FileList::SetRowText(int row, int column, const QString& text) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setText(column, text);
}

void FileList::EnsureRowVisible(int row) {
  if (QTreeWidgetItem* item = topLevelItem(row))
    scrollToItem(item, QAbstractItemView::EnsureVisible);
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  // The row with the keyboard focus toggles, and only while it is also selected.
  QTreeWidgetItem* item = currentItem();
  if (!item || !item->isSelected()) return;
  const int row = indexOfTopLevelItem(item);
  SetRowImage(row, RowImage(row) == kRowChecked ? kRowUnchecked : kRowChecked);
}

void FileList::keyPressEvent(QKeyEvent* event) {
  // Enter and Esc stay with the list: in it they neither start nor cancel a conversion.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QTreeWidget::keyPressEvent(event);
  }
}

void FileList::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void FileList::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void FileList::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls() || !isEnabled()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  AddFiles(paths);
}
