// SPDX-License-Identifier: MIT
#ifndef QXHOSTLOGGING_H
#define QXHOSTLOGGING_H

#include <QtCore/QLoggingCategory>

// The host kit's own category; its lines show host text by the library's
// rule (files/QxLogging.h). Warnings for what the kit cannot do, shown by
// default.
Q_DECLARE_LOGGING_CATEGORY(lcHost)

#endif // QXHOSTLOGGING_H
