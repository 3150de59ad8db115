#pragma once

// The queue as the file list shows it: a table model over ConversionQueue, a row per queued
// recording and a column per fact (ui/window_ids.h). It owns the queue, applies the batch's
// events to it on the window's thread and tells the views what changed. What only the window
// keeps of a row (the engine's notes, the libraries' log, the estimate) is kept here beside
// the queue, by row id.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_events.h"
#include "batch/conversion_queue.h"

class QueueModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // A column's value for sorting where its text would sort wrongly (lengths, sizes).
  static constexpr int kSortRole = Qt::UserRole + 1;
  // The row's id in the queue.
  static constexpr int kIdRole = Qt::UserRole + 2;

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override;

  const ConversionQueue& Queue() const { return queue_; }
  const QueueRow& Row(int position) const { return queue_.At(position); }
  int IdAt(int position) const { return queue_.At(position).id; }
  int PositionOf(int id) const { return queue_.PositionOf(id); }

  // Puts the row at `position` (at the end when out of range); gives its id.
  int Insert(QueueRow row, int position);
  // False for a row being converted.
  bool Remove(int id);
  // Moves a row to `position`; false when either is out of range.
  bool Move(int id, int position);
  void SetTicked(int position, bool ticked);
  // A done, failed or cancelled row waits again, without what its last run left on it.
  bool ConvertAgain(int id);
  // Orders the rows once by a column; rows added or moved later stay where they are put.
  void SortBy(int column, Qt::SortOrder order);

  // The ticked waiting rows, each now queued with `choices` and showing them; any other
  // waiting row shows none (unticked since).
  std::vector<QueuedRow> QueueWaiting(const ConversionChoices& choices);
  // Rows still waiting when their batch has ended were never converted with its choices.
  void ForgetQueued();

  // The batch's events; a row started keeps the choices of its batch.
  void RowStarted(const RowOutcome& row, const ConversionChoices& choices);
  void RowFinished(const RowOutcome& row);
  void RowProgressed(int id, const RowProgress& progress);
  void RowPhase(int id, const std::string& phase);
  // A message about the row (the engine's words, say), shown with its "Done" column.
  void AddNote(int id, const QString& note);

  // A row listed before its facts were read gets them.
  void FactsRead(int id, const QueueRow& read);

  // The result's estimated size, "…" while a sample is being made.
  void SetEstimate(int position, const QString& text, qint64 bytes);
  // The media libraries' messages while the row last converted.
  QString Log(int position) const;

 signals:
  // Rows were added, removed, moved, sorted, ticked or set waiting again: what a batch has
  // yet to take may have changed.
  void RowsChanged();

 private:
  struct RowView {
    QStringList notes;
    QString log;
    QString estimate;
    qint64 estimate_bytes = 0;
  };

  QString Text(const QueueRow& row, int column) const;
  QString ToolTip(const QueueRow& row, int column) const;
  QVariant SortKey(const QueueRow& row, int column) const;
  void RowChanged(int position);
  const RowView* View(int id) const;

  ConversionQueue queue_;
  std::map<int, RowView> views_;
};

// What the "Done" column says of a row: "Waiting", "37 %", "Done", "Failed: why",
// "Cancelled" or "Skipped".
QString StateText(const QueueRow& row);
