#include "QxViewRules.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

QString QxViewRules::resolveUrl(const QString &location, const QString &applicationDir)
{
    if (location.isEmpty())
        return QString();
    QString resolved = location;
    if (!resolved.contains(QLatin1String(":/"))) {
        resolved = resolved.startsWith(QLatin1Char('/')) ? applicationDir + resolved
                                                         : applicationDir + QLatin1Char('/') + resolved;
    }
    // A bare Qt resource path names a resource, not a file on disk.
    if (resolved.startsWith(QLatin1String(":/")))
        return QLatin1String("qrc") + resolved;
    if (QFileInfo(resolved).isAbsolute())
        return QUrl::fromLocalFile(resolved).toString(QUrl::FullyEncoded);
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
