#pragma once

// The maker's welcome page, opened in the desktop's browser the first time Tovalin starts.

#include <QString>
#include <QUrl>
#include <functional>

#include "ui/settings_file.h"

// Opens a web address; true when the desktop took it. Replaceable so that tests can see what
// would have been opened.
using UrlOpener = std::function<bool(const QUrl&)>;

// The desktop's default browser, through Qt.
UrlOpener DesktopUrlOpener();

// The site's scheme and host as the build gives them, e.g. "https://tovalin.example".
QString SiteAddress();

// The welcome page for a "dealio" of "True" or "False"; any other text counts as "False", so
// nothing read from a file can change where the page leads.
QUrl WelcomePageUrl(const QString& dealio);

// On the first launch (no "firstlaunch" mark yet) opens the welcome page and sets the mark,
// whether or not the browser could be started, so that the page is never tried again.
void OpenWelcomePageOnFirstLaunch(const SettingsFile& file, bool first_launch_done,
                                  const UrlOpener& open_url);
