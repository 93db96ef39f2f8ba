// SPDX-License-Identifier: MIT
#include "QxLogging.h"

// Informational lines are off unless a host asks for them.
Q_LOGGING_CATEGORY(lcView, "qxwebkit.view", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPage, "qxwebkit.page", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCookies, "qxwebkit.cookies", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetwork, "qxwebkit.network", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStorage, "qxwebkit.storage", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCapture, "qxwebkit.capture", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlugins, "qxwebkit.plugins", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "qxwebkit.files", QtWarningMsg)
