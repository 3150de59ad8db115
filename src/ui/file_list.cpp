#include "ui/file_list.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QUrl>

#include "batch/controls.h"
#include "engine/recording_date.h"
#include "inspect/stream_probe.h"
#include "ui/icons.h"

namespace {

// The row's mark is kept with its first column.
constexpr int kImageRole = Qt::UserRole;

constexpr const char* kHeadings[] = {"Title", "Settings", "Duration", "Done", "path", "Recorded"};

// Room around the tick box that still counts as a click on it.
constexpr int kTickBoxMargin = 3;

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

std::string RecordingProblem(int probe_result, const MediaFacts& media) {
  if (probe_result != 0 || media.width.empty() || media.height.empty()) return "not a recording";
  return {};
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

  setColumnCount(static_cast<int>(std::size(kHeadings)));
  QStringList headings;
  for (const char* heading : kHeadings) headings << QString::fromLatin1(heading);
  setHeaderLabels(headings);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  // The columns fill the list's width: each description whole, the title in what is left.
  header()->setSectionResizeMode(column::kTitle, QHeaderView::Stretch);
  for (int index : {column::kSettings, column::kDuration, column::kDone, kRecordedColumn}) {
    header()->setSectionResizeMode(index, QHeaderView::ResizeToContents);
  }
  setColumnHidden(column::kPath, true);
}

void FileList::AddFileToList(const QString& path) {
  if (!HasCamcorderEnding(path)) return;
  // A folder is no recording, whatever its name.
  if (QFileInfo(path).isDir()) return;
  const int slash = path.lastIndexOf('/');
  auto* item = new QTreeWidgetItem;
  item->setText(column::kTitle, path.mid(slash + 1));
  insertTopLevelItem(0, item);

  const std::filesystem::path file = path.toStdString();
  int32_t seconds = 0;
  const int probed = facts_.probe ? facts_.probe(file, seconds) : -1;
  if (probed != 0) seconds = 0;
  const MediaFacts media = facts_.media_info ? facts_.media_info(file) : MediaFacts{};
  const std::string problem = RecordingProblem(probed, media);

  SetRowImage(0, problem.empty() ? kRowChecked : kRowUnchecked);
  item->setText(column::kPath, path);
  item->setText(column::kDone, QStringLiteral("0 %"));
  item->setText(column::kDuration, QString::fromStdString(DurationText(seconds)));
  item->setText(column::kSettings,
                QString::fromStdString(problem.empty() ? SettingsText(media) : problem));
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

void FileList::ToggleRow(int row) {
  SetRowImage(row, RowImage(row) == kRowChecked ? kRowUnchecked : kRowChecked);
}

QRect FileList::TickBoxRect(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex index = indexFromItem(item, column::kTitle);
  option.rect = visualRect(index);
  option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
  option.icon = item->icon(column::kTitle);
  option.text = item->text(column::kTitle);
  option.index = index;
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

int FileList::TickBoxAt(const QPoint& position) const {
  QTreeWidgetItem* item = itemAt(position);
  if (!item) return -1;
  const int row = indexOfTopLevelItem(item);
  const QRect box =
      TickBoxRect(row).adjusted(-kTickBoxMargin, -kTickBoxMargin, kTickBoxMargin, kTickBoxMargin);
  return box.contains(position) ? row : -1;
}

void FileList::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  pressed_box_row_ =
      event->button() == Qt::LeftButton ? TickBoxAt(event->position().toPoint()) : -1;
}

void FileList::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  // Like a check box: the release must land on the box the press landed on.
  const int row = pressed_box_row_;
  pressed_box_row_ = -1;
  if (row >= 0 && event->button() == Qt::LeftButton &&
      TickBoxAt(event->position().toPoint()) == row) {
    ToggleRow(row);
  }
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  // On the tick box the double click's first click has toggled the row already, and the
  // second click is no click of its own: a double click toggles once wherever it lands.
  pressed_box_row_ = -1;
  if (TickBoxAt(event->position().toPoint()) >= 0) return;
  // The row with the keyboard focus toggles, and only while it is also selected.
  QTreeWidgetItem* item = currentItem();
  if (!item || !item->isSelected()) return;
  ToggleRow(indexOfTopLevelItem(item));
}

void FileList::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      if (QTreeWidgetItem* item = currentItem()) ToggleRow(indexOfTopLevelItem(item));
      event->accept();
      return;
    // Enter and Esc stay with the list: in it they neither start nor cancel a conversion.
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
