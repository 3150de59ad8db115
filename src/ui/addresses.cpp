/*
 * Gives the build's site address without trailing slashes, and an opener that passes addresses to
 * Qt's desktop services.
 */
#include "ui/addresses.h"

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
  return site;
}
