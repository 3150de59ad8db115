#pragma once

// The maker's web address, and how the window hands an address to the desktop. Tovalin opens
// no page on its own: only what its user asks for (a result's folder, say).

#include <QString>
#include <QUrl>
#include <functional>

// Opens a web address; true when the desktop took it. Replaceable so that tests can see what
// would have been opened.
using UrlOpener = std::function<bool(const QUrl&)>;

// The desktop's default browser, through Qt.
UrlOpener DesktopUrlOpener();

// The site's scheme and host as the build gives them, e.g. "https://tovalin.example".
QString SiteAddress();
