#pragma once

// A batch's events carried over to the window's thread: each call, made on the batch's
// thread, is posted to `receiver`'s thread and handed there to `listener`. Nothing waits: the
// batch goes on at once, and the window hears of it when its event loop comes round.

#include <QObject>

#include "batch/batch_events.h"

class QueuedBatchEvents : public BatchEvents {
 public:
  // `listener` lives as long as `receiver`; posts that find `receiver` gone are dropped.
  QueuedBatchEvents(QObject* receiver, BatchEvents& listener)
      : receiver_(receiver), listener_(listener) {}

  void RowStarted(const RowOutcome& row) override;
  void RowPhase(int row_id, const std::string& phase) override;
  void RowProgressed(int row_id, const RowProgress& progress) override;
  void Message(int row_id, const std::string& text, const std::string& title) override;
  void RowFinished(const RowOutcome& row) override;

 private:
  template <typename Call>
  void Post(Call call);

  QObject* receiver_;
  BatchEvents& listener_;
};
