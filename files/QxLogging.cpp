// SPDX-License-Identifier: MIT
#include "QxLogging.h"

#include <QtCore/QUrl>

// Informational lines are off unless a host asks for them.
Q_LOGGING_CATEGORY(lcView, "qxwebkit.view", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPage, "qxwebkit.page", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCookies, "qxwebkit.cookies", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetwork, "qxwebkit.network", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStorage, "qxwebkit.storage", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCapture, "qxwebkit.capture", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlugins, "qxwebkit.plugins", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "qxwebkit.files", QtWarningMsg)

namespace QxLogging {

QString quoted(const QString &text)
{
    const int shown = 200;
    QString result(QLatin1Char('"'));
    for (int i = 0; i < text.size() && i < shown; ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\n': result += QLatin1String("\\n"); break;
        case '\r': result += QLatin1String("\\r"); break;
        case '\t': result += QLatin1String("\\t"); break;
        case '"': result += QLatin1String("\\\""); break;
        case '\\': result += QLatin1String("\\\\"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    result += QLatin1Char('"');
    if (text.size() > shown)
        result += QStringLiteral("... (%1 characters)").arg(text.size());
    return result;
}

QString quotedUrl(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    return quoted(url.password().isEmpty() ? text : url.toString(QUrl::RemovePassword));
}

} // namespace QxLogging
