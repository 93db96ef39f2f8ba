// SPDX-License-Identifier: MIT
#ifndef QXLOGGING_H
#define QXLOGGING_H

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

class QUrl;

// What the library refuses or fails to do is logged here, one line naming the
// call, the argument at fault and the reason; never a cookie value, a
// password, script code or a URL's query. A refused host call or a failed
// operation of the library's own is a warning, shown by default; what a page
// or a server sent that the library turned away is informational, shown only
// when a host enables it:
//     QT_LOGGING_RULES="qxwebkit.*.info=true"
// qDebug stays compiled out of the library.
Q_DECLARE_LOGGING_CATEGORY(lcView)
Q_DECLARE_LOGGING_CATEGORY(lcPage)
Q_DECLARE_LOGGING_CATEGORY(lcCookies)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
Q_DECLARE_LOGGING_CATEGORY(lcPlugins)
Q_DECLARE_LOGGING_CATEGORY(lcFiles)

namespace QxLogging {

// Every line the library or its tools print shows what a host or a page
// handed it through these, so that no password, URL query or script ends up
// in a log that others read.

// Host text: in double quotes, control characters escaped, and cut after a
// few hundred characters with its length said, so that a 2 MiB location
// makes one readable line.
QString quoted(const QString &text);

// A URL without its user name and password, its query shown as "?…" and
// its fragment left out; a javascript: URL's code by its length only. Text
// that is no URL (a local path) is shown by the same rule.
QString shownUrl(const QString &text);
QString shownUrl(const QUrl &url);
// The same, quoted.
QString quotedUrl(const QString &text);
QString quotedUrl(const QUrl &url);

// A proxy's host as a host gave it, quoted, without any credentials in it.
QString quotedProxy(const QString &host);

// Script code by its length only: "<script of 812 characters>".
QString script(const QString &code);

} // namespace QxLogging

#endif // QXLOGGING_H
