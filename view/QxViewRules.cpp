// SPDX-License-Identifier: MIT
#include "QxViewRules.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

QString QxViewRules::resolveUrl(const QString &location, const QString &applicationDir)
{
    if (location.size() > maxLocationLength)
        return QString();
    // As an address bar does: a location pasted with white space before it
    // or a line break after it still names the same place. A space at the
    // end stays: the URLs the view reports decode a final %20 to one.
    int begin = 0;
    while (begin < location.size() && location.at(begin).isSpace())
        ++begin;
    int end = location.size();
    while (end > begin && location.at(end - 1).unicode() < 0x20 && location.at(end - 1).isSpace())
        --end;
    if (begin == end)
        return QString();
    QString resolved = location.mid(begin, end - begin);
    if (!resolved.contains(QLatin1String(":/"))) {
        // The directory is a file name, not URL text: a '#', '?' or '%' in it
        // must not start a fragment, a query or an escape.
        const QString directory = QString::fromLatin1(QUrl::toPercentEncoding(applicationDir, "/"));
        resolved = resolved.startsWith(QLatin1Char('/')) ? directory + resolved
                                                         : directory + QLatin1Char('/') + resolved;
    }
    // A bare Qt resource path names a resource, not a file on disk.
    if (resolved.startsWith(QLatin1String(":/")))
        return QLatin1String("qrc") + resolved;
    // The text stays URL text, to be parsed tolerantly: its query, fragment
    // and %xx escapes keep their meaning; only the slashes of a file URL are
    // put right.
    if (QFileInfo(resolved).isAbsolute())
        return QLatin1String(resolved.startsWith(QLatin1Char('/')) ? "file://" : "file:///") + resolved;
    return resolved;
}

QString QxViewRules::cssStringContent(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            escaped += QLatin1Char('\\');
            escaped += c;
        } else if (u < 0x20 || u == 0x7f) {
            escaped += QLatin1Char('\\') + QString::number(u, 16) + QLatin1Char(' ');
        } else {
            escaped += c;
        }
    }
    return escaped;
}
