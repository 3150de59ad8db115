#pragma once

// "Copy Card...": a verified copy of a whole card (inspect/card_copy.h) into a folder named by
// the card's shot days, made off the window's thread with its progress, speed and time left
// and a Cancel, ending with a summary. With its tick, the copy's recordings are then added to
// the window's list, read from the copy rather than the card, once the copy is whole.

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

#include "inspect/card_copy.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

struct CardCopyServices {
  // The folder picker, opened at `start`: the chosen folder, empty when cancelled.
  std::function<QString(QWidget* parent, const QString& start)> choose_folder;
  // Adds the recordings of the copy's folder to the list.
  std::function<void(const QString& copy)> queue_recordings;
};

// Where copies go unless the user says otherwise: "Tovalin" in the user's videos folder.
QString DefaultCardCopyFolder();

class CardCopyDialog : public QDialog {
  Q_OBJECT

 public:
  CardCopyDialog(QWidget* parent, CardCopyServices services);
  // A copy under way is stopped first; it continues when started again.
  ~CardCopyDialog() override;

  bool IsCopying() const { return copy_thread_.joinable(); }
  void StartCopy();
  void StopCopy();

 signals:
  void CopyEnded(bool whole);

 protected:
  // Esc or the close box during a copy stops the copy rather than leaving it unseen.
  void reject() override;

 private:
  void ChooseCard();
  void ChooseDestination();
  void ShowProgress(const CardCopyProgress& progress);
  void Finish(const CardCopyOutcome& outcome);
  void ShowCopying(bool copying);

  CardCopyServices services_;
  QLineEdit* card_ = nullptr;
  QLineEdit* destination_ = nullptr;
  QCheckBox* queue_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* close_ = nullptr;
  std::atomic<bool> stop_asked_{false};
  std::thread copy_thread_;
};

// Opens the window's one card copy dialog, or brings it to the front.
void OpenCardCopyDialog(QWidget* window, CardCopyServices services);
