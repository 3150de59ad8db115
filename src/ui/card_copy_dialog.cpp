/*
 * Runs a verified card copy from a dialog. StartCopy reads the two paths and runs CopyCard on its
 * own thread, whose reports and final outcome come back to the window's thread as queued calls to
 * ShowProgress and Finish. stop_asked_ is the one value both threads share; Cancel, Esc and the
 * destructor set it. IsCopying is true from StartCopy until Finish or the destructor joins the
 * thread, and ShowCopying sets the buttons and fields to match.
 */
#include "ui/card_copy_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <string>

#include "inspect/copy_progress_text.h"

namespace {

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// What the copy came to, in a few lines.
QString Summary(const CardCopyOutcome& outcome, bool queued) {
  QStringList lines;
  // A whole copy names its folder; a failed one gives its reason in that place, when it has one.
  if (outcome.ok) {
    lines << QStringLiteral("The card is copied and every file verified: %1.")
                 .arg(Text(outcome.destination.string()));
  } else if (!outcome.failure.empty()) {
    lines << Text(outcome.failure);
  }
  // The counts line appears only when the outcome names a destination folder.
  if (!outcome.destination.empty()) {
    lines << QStringLiteral("%1 files (%2) copied and verified now, %3 verified before.")
                 .arg(outcome.files_copied)
                 .arg(Text(SizeText(outcome.bytes_copied)))
                 .arg(outcome.files_kept);
  }
  for (const std::string& problem : outcome.problems) lines << Text(problem);
  if (queued) lines << QStringLiteral("The copy's recordings are in the list.");
  lines << QStringLiteral("Nothing on the card was changed.");
  return lines.join(QLatin1Char('\n'));
}

QPushButton* BrowseButton(QWidget* parent, const QString& name) {
  auto* button = new QPushButton(QStringLiteral("Browse..."), parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

QString DefaultCardCopyFolder() {
  QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  // Without a movies folder the copy goes under the home folder instead, still in a Tovalin
  // subfolder.
  if (videos.isEmpty()) videos = QDir::homePath();
  return QDir(videos).filePath(QStringLiteral("Tovalin"));
}

CardCopyDialog::CardCopyDialog(QWidget* parent, CardCopyServices services)
    : QDialog(parent), services_(std::move(services)) {
  setWindowTitle(QStringLiteral("Copy Card"));
  card_ = new QLineEdit(this);
  card_->setObjectName(QStringLiteral("card"));
  destination_ = new QLineEdit(DefaultCardCopyFolder(), this);
  destination_->setObjectName(QStringLiteral("destination"));
  QPushButton* browse_card = BrowseButton(this, QStringLiteral("browse card"));
  QPushButton* browse_destination = BrowseButton(this, QStringLiteral("browse destination"));

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("&Card:"), this), 0, 0);
  fields->addWidget(card_, 0, 1);
  fields->addWidget(browse_card, 0, 2);
  fields->addWidget(new QLabel(QStringLiteral("C&opy into:"), this), 1, 0);
  fields->addWidget(destination_, 1, 1);
  fields->addWidget(browse_destination, 1, 2);
  // The two labels just placed in column 0 get their fields as buddies, so the letters marked by &
  // in their texts move the focus to those fields.
  static_cast<QLabel*>(fields->itemAtPosition(0, 0)->widget())->setBuddy(card_);
  static_cast<QLabel*>(fields->itemAtPosition(1, 0)->widget())->setBuddy(destination_);

  auto* explanation = new QLabel(
      QStringLiteral("Every file and folder of the card goes into a folder named by its first "
                     "and last shot days, is read back from the disk and checked against the "
                     "card. A copy that stopped continues where it stopped. Nothing on the card "
                     "is changed."),
      this);
  explanation->setWordWrap(true);
  queue_ = new QCheckBox(QStringLiteral("&Queue the recordings for conversion"), this);
  queue_->setObjectName(QStringLiteral("queue"));
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  // Thousandths of the copy rather than percent, so the bar moves in steps of a tenth of a
  // percent.
  progress_->setRange(0, 1000);
  progress_->setValue(0);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  copy_ = new QPushButton(QStringLiteral("Co&py"), this);
  copy_->setObjectName(QStringLiteral("copy"));
  copy_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  close_ = new QPushButton(QStringLiteral("Close"), this);
  close_->setObjectName(QStringLiteral("close"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(copy_);
  buttons->addWidget(cancel_);
  buttons->addWidget(close_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(explanation);
  layout->addWidget(queue_);
  layout->addWidget(progress_);
  layout->addWidget(status_);
  layout->addStretch();
  layout->addLayout(buttons);
  resize(560, sizeHint().height());

  connect(browse_card, &QPushButton::clicked, this, &CardCopyDialog::ChooseCard);
  connect(browse_destination, &QPushButton::clicked, this, &CardCopyDialog::ChooseDestination);
  connect(copy_, &QPushButton::clicked, this, &CardCopyDialog::StartCopy);
  connect(cancel_, &QPushButton::clicked, this, &CardCopyDialog::StopCopy);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  // Starts idle: Copy and Close enabled, Cancel not, and the fields editable.
  ShowCopying(false);
}

CardCopyDialog::~CardCopyDialog() {
  // Set before the join, so that CopyCard, which is handed a poll of stop_asked_, can give up
  // rather than the destructor waiting for the whole copy.
  stop_asked_ = true;
  if (copy_thread_.joinable()) copy_thread_.join();
}

void CardCopyDialog::ChooseCard() {
  if (!services_.choose_folder) return;
  const QString folder = services_.choose_folder(this, card_->text());
  if (!folder.isEmpty()) card_->setText(folder);
}

void CardCopyDialog::ChooseDestination() {
  if (!services_.choose_folder) return;
  const QString folder = services_.choose_folder(this, destination_->text());
  if (!folder.isEmpty()) destination_->setText(folder);
}

void CardCopyDialog::ShowCopying(bool copying) {
  copy_->setEnabled(!copying);
  cancel_->setEnabled(copying);
  close_->setEnabled(!copying);
  card_->setReadOnly(copying);
  destination_->setReadOnly(copying);
  queue_->setEnabled(!copying);
}

void CardCopyDialog::StartCopy() {
  // Also keeps a joinable copy_thread_ from being assigned over, which would end the program
  // through std::terminate.
  if (IsCopying()) return;
  const QString card = card_->text().trimmed();
  const QString destination = destination_->text().trimmed();
  if (card.isEmpty() || destination.isEmpty()) {
    status_->setText(QStringLiteral("Choose the card and the folder to copy it into."));
    return;
  }
  // Cleared before the new thread starts, or a Cancel from the last copy would stop this one at
  // once.
  stop_asked_ = false;
  progress_->setValue(0);
  status_->setText(QStringLiteral("Reading the card..."));
  ShowCopying(true);
  // The copy thread tells the window's thread through queued calls, which Qt drops once the
  // dialog is gone; the dialog joins the thread before it goes.
  copy_thread_ =
      std::thread([this, card = card.toStdString(), destination = destination.toStdString()] {
        CardCopyEvents events;
        // The report is captured by value: the queued call runs later on the window's thread,
        // after this callback has returned.
        events.progress = [this](const CardCopyProgress& progress) {
          QMetaObject::invokeMethod(
              this, [this, progress] { ShowProgress(progress); }, Qt::QueuedConnection);
        };
        events.stop_asked = [this] { return stop_asked_.load(); };
        const CardCopyOutcome outcome = CopyCard(card, destination, events);
        // The outcome, too, travels by value in a queued call, and the thread ends right after
        // making it.
        QMetaObject::invokeMethod(
            this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
      });
}

void CardCopyDialog::StopCopy() {
  if (!IsCopying()) return;
  stop_asked_ = true;
  status_->setText(QStringLiteral("Stopping..."));
}

void CardCopyDialog::reject() {
  if (IsCopying()) {
    StopCopy();
    return;
  }
  QDialog::reject();
}

void CardCopyDialog::ShowProgress(const CardCopyProgress& progress) {
  if (progress.bytes_total > 0) {
    // Thousandths of the bytes: 3 of 4 GB done sets 750; a total of zero leaves the bar as it is
    // rather than dividing by it.
    progress_->setValue(static_cast<int>(progress.bytes_done * 1000 / progress.bytes_total));
  }
  // Once a stop is asked the bar still moves, but the status keeps saying Stopping... until
  // Finish.
  if (stop_asked_) return;
  status_->setText(
      QStringLiteral("%1\n%2").arg(Text(CopyProgressText(progress)), Text(progress.file.string())));
}

void CardCopyDialog::Finish(const CardCopyOutcome& outcome) {
  // Finish is the thread's last call, so this join waits at most for the thread to return from it,
  // and IsCopying turns false before the buttons are switched back.
  if (copy_thread_.joinable()) copy_thread_.join();
  ShowCopying(false);
  if (outcome.ok) progress_->setValue(progress_->maximum());
  // Queues only a whole copy, only with the box ticked and only when a queue service was given; it
  // is handed the copy's folder.
  const bool queued = outcome.ok && queue_->isChecked() && services_.queue_recordings;
  if (queued) services_.queue_recordings(Text(outcome.destination.string()));
  status_->setText(Summary(outcome, queued));
  emit CopyEnded(outcome.ok);
}

void OpenCardCopyDialog(QWidget* window, CardCopyServices services) {
  // findChild searches the window's children, so one dialog serves the window; when it exists
  // already, services goes unused.
  auto* dialog = window->findChild<CardCopyDialog*>();
  if (!dialog) {
    dialog = new CardCopyDialog(window, std::move(services));
    // Qt deletes the dialog when it closes, and its destructor then stops and joins any copy still
    // running.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
  }
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}
