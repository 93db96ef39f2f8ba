// SPDX-License-Identifier: MIT
#include "QxHostLogging.h"

Q_LOGGING_CATEGORY(lcHost, "qxwebkit.host", QtWarningMsg)
