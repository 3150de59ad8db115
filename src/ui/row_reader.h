#pragma once

// Reads what the file list shows of added files on a thread of its own: a folder's recordings
// (a card is read file by file, which takes seconds) and each row's facts (the stream probe,
// MediaInfo, the camera's date and place, a fifth of a second a file). The window's thread
// only hands over work and hears of each result through its own event loop, so adding a
// hundred files never holds the window. Work is done in the order handed over, one piece at a
// time, since the files mostly sit on one card or disk.

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "inspect/card_scan.h"
#include "ui/row_facts.h"

class RowReader : public QObject {
  Q_OBJECT

 public:
  explicit RowReader(FileFacts facts, QObject* parent = nullptr);
  // Stops and waits for the piece in hand: one file's facts or one folder's reading.
  ~RowReader() override;
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  // The facts of the row `row_id` lists: one file, or the files of a recording.
  void ReadFile(int row_id, const QString& path);
  void ReadRecording(int row_id, const Recording& recording);
  void ScanFolder(const QString& folder);
  // Drops what waits; what is in hand is not told of. Reading goes on with what comes next.
  void Stop();
  // Handed over since the last stop and not yet told of.
  bool Busy() const { return outstanding_ > 0; }

 signals:
  // On the window's thread: the row as its facts describe it.
  void FactsRead(int row_id, const QueueRow& row);
  void FolderScanned(const QString& folder, const CardScan& scan);
  // The last piece handed over has been told of, or dropped.
  void Idle();

 private:
  struct Work {
    int row_id = 0;
    QString path;                        // a file's or a folder's
    std::optional<Recording> recording;  // the recording's facts
    bool folder = false;
  };

  void Hand(Work work);
  void Run();
  // On the window's thread.
  void Told(unsigned generation, const std::function<void()>& tell);

  const FileFacts facts_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Work> waiting_;
  bool ending_ = false;
  // A stop makes the results of earlier work stale: they are not told.
  std::atomic<unsigned> generation_{0};
  int outstanding_ = 0;  // the window's thread's count, of the present generation
  std::thread thread_;
};
