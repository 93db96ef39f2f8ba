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

namespace {

// A backslash leads like a slash in WebKit's URLs.
bool isSlash(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The length of text's scheme with its ':', 0 for none: a letter, then
// letters, digits, '+', '-' or '.'.
int schemeLength(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c == ':')
            return i > 0 ? i + 1 : 0;
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && (i == 0 || !other))
            return 0;
    }
    return 0;
}

} // namespace

QString shownUrl(const QString &text)
{
    const int afterScheme = schemeLength(text);
    if (text.leftRef(afterScheme).compare(QLatin1String("javascript:"), Qt::CaseInsensitive) == 0)
        return text.left(afterScheme) + script(text.mid(afterScheme));
    // Tokens and signed links ride in the query; a fragment says nothing of
    // where the URL leads.
    int end = afterScheme;
    while (end < text.size() && text.at(end) != QLatin1Char('?') && text.at(end) != QLatin1Char('#'))
        ++end;
    const bool hasQuery = end < text.size() && text.at(end) == QLatin1Char('?');
    QString shown = text.left(end);
    // Whatever comes before the last '@' of the host part is a user name and
    // a password, with or without the slashes that should lead it.
    int host = afterScheme;
    while (host < shown.size() && isSlash(shown.at(host)))
        ++host;
    int hostEnd = host;
    while (hostEnd < shown.size() && !isSlash(shown.at(hostEnd)))
        ++hostEnd;
    const int at = hostEnd > host ? shown.lastIndexOf(QLatin1Char('@'), hostEnd - 1) : -1;
    if (at >= host)
        shown.remove(host, at + 1 - host);
    if (hasQuery)
        shown += QStringLiteral("?\u2026");
    return shown;
}

QString shownUrl(const QUrl &url)
{
    return shownUrl(url.toString());
}

QString quotedUrl(const QString &text)
{
    return quoted(shownUrl(text));
}

QString quotedUrl(const QUrl &url)
{
    return quoted(shownUrl(url));
}

QString quotedProxy(const QString &host)
{
    return quoted(host.mid(host.lastIndexOf(QLatin1Char('@')) + 1));
}

QString script(const QString &code)
{
    return QStringLiteral("<script of %1 characters>").arg(code.size());
}

} // namespace QxLogging
