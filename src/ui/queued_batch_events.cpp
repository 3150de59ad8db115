/*
 * Each event is copied by value into a lambda, so it outlives the arguments on the batch's thread;
 * the listener is captured by reference. invokeMethod runs the lambda on the receiver's thread, in
 * the order posted.
 */
#include "ui/queued_batch_events.h"

template <typename Call>
void QueuedBatchEvents::Post(Call call) {
  // Queued, never blocking: a window busy with a question or a stop must not hold the batch.
  QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
}

void QueuedBatchEvents::RowStarted(const RowOutcome& row) {
  Post([&listener = listener_, row] { listener.RowStarted(row); });
}

void QueuedBatchEvents::RowPhase(int row_id, const std::string& phase) {
  Post([&listener = listener_, row_id, phase] { listener.RowPhase(row_id, phase); });
}

void QueuedBatchEvents::RowProgressed(int row_id, const RowProgress& progress) {
  Post([&listener = listener_, row_id, progress] { listener.RowProgressed(row_id, progress); });
}

void QueuedBatchEvents::Message(int row_id, const std::string& text, const std::string& title) {
  Post([&listener = listener_, row_id, text, title] { listener.Message(row_id, text, title); });
}

void QueuedBatchEvents::RowFinished(const RowOutcome& row) {
  Post([&listener = listener_, row] { listener.RowFinished(row); });
}
