// SPDX-License-Identifier: MIT
#ifndef QXLOGGING_H
#define QXLOGGING_H

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

// What the library refuses or fails to do is logged here, one line naming the
// call, the argument at fault and the reason; never a cookie value or a
// password. A refused host call or a failed operation of the library's own is
// a warning, shown by default; what a page or a server sent that the library
// turned away is informational, shown only when a host enables it:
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

// An argument as a log line shows it: in double quotes, control characters
// escaped, and cut after a few hundred characters with its length said, so
// that a 2 MiB location makes one readable line.
QString quoted(const QString &text);
// The same for URL text, with any password in it left out.
QString quotedUrl(const QString &text);

} // namespace QxLogging

#endif // QXLOGGING_H
