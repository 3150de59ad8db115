#include "ui/about_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/addresses.h"

#ifndef TOVALIN_VERSION
#define TOVALIN_VERSION "unknown"
#endif

namespace {

QLabel* AddLine(QVBoxLayout& layout, const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignHCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout.addWidget(label);
  return label;
}

}  // namespace

QString ProgramNameAndVersion() {
  return QStringLiteral("Tovalin %1").arg(QLatin1String(TOVALIN_VERSION));
}

AboutBox::AboutBox()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("About Tovalin"));
  auto* layout = new QVBoxLayout(this);
  QLabel* name = AddLine(*layout, ProgramNameAndVersion(), "name");
  QFont bold = name->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  name->setFont(bold);
  AddLine(*layout, QStringLiteral("Converts camcorder recordings (AVCHD .mts/.m2ts)"), "summary");
  AddLine(*layout,
          QStringLiteral("Proprietary licence. Qt, FFmpeg, SDL, MediaInfo and liba52 are used "
                         "under their own licences."),
          "licence")
      ->setWordWrap(true);
  // The address as people write it, without the scheme in front. Shown, never opened: the
  // program goes on the network only when its user chooses to.
  const QUrl site(SiteAddress());
  AddLine(*layout, site.host().isEmpty() ? SiteAddress() : site.host(), "address");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Without an owner a dialog centres itself on the screen when it is shown.
}

void ShowAboutBox() {
  AboutBox box;
  box.exec();
}
