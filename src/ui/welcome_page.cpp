/*
 * Builds the welcome page's address from the build's site address and the settings file's dealio,
 * opens it once through a caller-given opener, then sets the first-launch mark whatever the opener
 * returned.
 */
#include "ui/welcome_page.h"

#include <QDesktopServices>

#ifndef TOVALIN_SITE_URL
#define TOVALIN_SITE_URL "https://tovalin.example"
#endif

UrlOpener DesktopUrlOpener() {
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QString SiteAddress() {
  QString site = QStringLiteral(TOVALIN_SITE_URL);
  while (site.endsWith('/')) site.chop(1);
  // Trailing slashes are dropped in the loop above so that the appended path starts with exactly
  // one.
  return site;
}

QUrl WelcomePageUrl(const QString& dealio) {
  const QString value = dealio == QLatin1String("True") ? dealio : QStringLiteral("False");
  return QUrl(SiteAddress() + QStringLiteral("/SetupSoft.php?soft=TovalinV1.1&dealio=") + value,
              QUrl::StrictMode);
}

void OpenWelcomePageOnFirstLaunch(const SettingsFile& file, bool first_launch_done,
                                  const UrlOpener& open_url) {
  if (first_launch_done) return;
  const QUrl page = WelcomePageUrl(QString::fromStdString(ReadDealio(file)));
  if (open_url) open_url(page);
  MarkFirstLaunch(file);
}
