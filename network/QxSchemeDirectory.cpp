// SPDX-License-Identifier: MIT
#include "QxSchemeDirectory.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QUrl>

namespace {

QxSchemeDirectory::File refused(int status, const QString &why)
{
    QxSchemeDirectory::File file;
    file.status = status;
    file.mimeType = "text/plain; charset=utf-8";
    file.body = status == 404 ? QByteArrayLiteral("Not found") : QByteArrayLiteral("Forbidden");
    file.refusal = why;
    return file;
}

} // namespace

QString QxSchemeDirectory::canonicalDirectory(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

QxSchemeDirectory::File QxSchemeDirectory::read(const QString &dir, const QUrl &url)
{
    // Checked as sent: a separator or a NUL spelled %2F, %5C or %00 would
    // become one only once decoded.
    const QString encoded = url.path(QUrl::FullyEncoded).toLower();
    if (encoded.contains(QLatin1String("%2f")) || encoded.contains(QLatin1String("%5c"))
        || encoded.contains(QLatin1String("%00")))
        return refused(403, QStringLiteral("an encoded separator or NUL in the path"));
    QString path = url.path(QUrl::FullyDecoded);
    if (path.contains(QLatin1Char('\\')))
        return refused(403, QStringLiteral("a backslash in the path"));
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment == QLatin1String("..") || segment == QLatin1String("."))
            return refused(403, QStringLiteral("a dot segment in the path"));
    }
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        path += QLatin1String("index.html");

    QFileInfo info(dir + QLatin1Char('/') + path);
    if (info.isDir())
        info.setFile(info.filePath() + QLatin1String("/index.html"));
    if (!info.exists())
        return refused(404, QStringLiteral("no such file"));
    const QString canonical = info.canonicalFilePath();
    if (!canonical.startsWith(dir + QLatin1Char('/')))
        return refused(403, QStringLiteral("a symbolic link out of the directory"));
    if (!QFileInfo(canonical).isFile())
        return refused(403, QStringLiteral("not a regular file"));
    if (info.size() > maxFileBytes)
        return refused(403, QStringLiteral("larger than the %1 bytes a file served whole may hold").arg(maxFileBytes));
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return refused(403, QStringLiteral("the file cannot be read (%1)").arg(file.errorString()));
    File served;
    served.body = file.read(maxFileBytes);
    served.mimeType = QMimeDatabase().mimeTypeForFile(canonical, QMimeDatabase::MatchExtension).name().toUtf8();
    if (served.mimeType.startsWith("text/"))
        served.mimeType += "; charset=utf-8";
    return served;
}
