#include "ui/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "ui/dialog_units.h"
#include "ui/welcome_page.h"

AboutBox::AboutBox()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("About Tovalin"));
  // Desktops without Arial map the name onto their own sans serif face.
  setFont(QFont(QStringLiteral("Arial"), 8));
  const DialogUnits units = DialogUnitsFor(font());
  setFixedSize(units.Size(195, 73));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setGeometry(units.Rect(58, 51, 73, 17));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  // The address as people write it, without the scheme in front.
  const QUrl site(SiteAddress());
  auto* address = new QLabel(site.host().isEmpty() ? SiteAddress() : site.host(), this);
  address->setObjectName(QStringLiteral("address"));
  address->setTextFormat(Qt::PlainText);
  address->setGeometry(units.Rect(49, 28, 91, 8));
  // Without an owner a dialog centres itself on the screen when it is shown.
}

void ShowAboutBox() {
  AboutBox box;
  box.exec();
}
