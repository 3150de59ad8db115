/*
 * Builds a modeless dialog that shows a row's log as read-only, unwrapped, fixed-width text with a
 * single Close button, and returns it already shown.
 */
#include "ui/row_log_view.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QDialog* ShowRowLog(QWidget* parent, const QString& title, const QString& log) {
  auto* view = new QDialog(parent);
  // The dialog is parented to the caller's widget but frees itself when closed, so the caller
  // keeps no pointer it must delete.
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setWindowTitle(QStringLiteral("Log of %1").arg(title));
  auto* text = new QPlainTextEdit(log, view);
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text->setAccessibleName(QStringLiteral("Log"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, view);
  // Close has the reject role, so the box's rejected signal is what that button sends.
  QObject::connect(buttons, &QDialogButtonBox::rejected, view, &QDialog::close);
  auto* layout = new QVBoxLayout(view);
  layout->addWidget(text);
  layout->addWidget(buttons);
  view->resize(720, 480);
  view->show();
  return view;
}
