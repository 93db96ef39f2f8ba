// SPDX-License-Identifier: MIT
#ifndef QXLOGGING_H
#define QXLOGGING_H

#include <QtCore/QLoggingCategory>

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

#endif // QXLOGGING_H
