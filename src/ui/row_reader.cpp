/*
 * Runs each handed-over piece of work on one worker thread, in order, and posts its result back to
 * the object's own thread as a queued call. A generation count, raised by Stop, marks results of
 * work taken before a stop as stale. outstanding_ counts the pieces handed over since the last
 * stop, so Idle is emitted when it falls to zero.
 */
#include "ui/row_reader.h"

#include <utility>

#include "ui/background_priority.h"

RowReader::RowReader(FileFacts facts, QObject* parent)
    : QObject(parent), facts_(std::move(facts)), thread_([this] { Run(); }) {}

RowReader::~RowReader() {
  {
    std::lock_guard guard(lock_);
    ending_ = true;
    waiting_.clear();
  }
  wake_.notify_one();
  thread_.join();
}

void RowReader::ReadFile(int row_id, const QString& path) {
  Hand({row_id, path, std::nullopt, false});
}

void RowReader::ReadRecording(int row_id, const Recording& recording) {
  Hand({row_id, QString(), recording, false});
}

void RowReader::ScanFolder(const QString& folder) {
  Hand({0, folder, std::nullopt, true});
}

void RowReader::Hand(Work work) {
  ++outstanding_;
  {
    std::lock_guard guard(lock_);
    waiting_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void RowReader::Stop() {
  {
    std::lock_guard guard(lock_);
    waiting_.clear();
    ++generation_;
  }
  outstanding_ = 0;
  emit Idle();
}

void RowReader::Told(unsigned generation, const std::function<void()>& tell) {
  // A result from before the latest Stop is dropped without touching outstanding_, which Stop has
  // already set to zero.
  if (generation != generation_) return;
  --outstanding_;
  tell();
  if (outstanding_ == 0) emit Idle();
}

void RowReader::Run() {
  // Reading competes with nothing the user waits for more than the window itself.
  LowerThisThreadsPriority();
  for (;;) {
    Work work;
    unsigned generation = 0;
    {
      std::unique_lock guard(lock_);
      // Wakes for new work or for the destructor, and ending_ wins over any work still waiting.
      wake_.wait(guard, [this] { return ending_ || !waiting_.empty(); });
      if (ending_) return;
      work = std::move(waiting_.front());
      waiting_.pop_front();
      generation = generation_;
    }
    std::function<void()> tell;
    if (work.folder) {
      tell = [this, folder = work.path, scan = FindRecordings(work.path.toStdString())] {
        emit FolderScanned(folder, scan);
      };
    } else {
      QueueRow row = work.recording ? DescribeRecording(facts_, *work.recording)
                                    : DescribeFile(facts_, work.path);
      tell = [this, id = work.row_id, row = std::move(row)] { emit FactsRead(id, row); };
    }
    // Queued, never blocking: the window may be busy, and it is never waited for.
    QMetaObject::invokeMethod(
        this, [this, generation, tell = std::move(tell)] { Told(generation, tell); },
        Qt::QueuedConnection);
  }
}
