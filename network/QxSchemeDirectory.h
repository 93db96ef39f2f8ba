// SPDX-License-Identifier: MIT
#ifndef QXSCHEMEDIRECTORY_H
#define QXSCHEMEDIRECTORY_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QUrl;

// Serves the URLs of a host's scheme from one directory: the URL's path,
// below the directory, names the file; its host is not used. Nothing outside
// the directory is ever read: dot segments, encoded separators and symbolic
// links that lead out are refused.
class QxSchemeDirectory
{
public:
    struct File {
        int status = 200;
        QByteArray mimeType;
        QByteArray body;
        // Why the file was not served, for the log; empty when it was.
        QString refusal;
    };

    // The most a file served whole may hold.
    static constexpr qint64 maxFileBytes = qint64(64) << 20;

    // Empty for a directory that is not there.
    static QString canonicalDirectory(const QString &path);

    // The file for url below the canonical directory dir.
    static File read(const QString &dir, const QUrl &url);
};

#endif // QXSCHEMEDIRECTORY_H
