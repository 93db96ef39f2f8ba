// SPDX-License-Identifier: MIT
#ifndef QXDOWNLOADFILE_H
#define QXDOWNLOADFILE_H

#include <QtCore/QFile>
#include <QtCore/QString>

// The file a download streams to, of any size: the bytes go straight to a
// temporary in the target's directory (nothing is held in memory), which
// takes the target's name only once the body is whole. A download that fails
// or is cancelled leaves nothing behind, under the target's name or another.
class QxDownloadFile
{
public:
    QxDownloadFile();
    // A temporary not committed is removed.
    ~QxDownloadFile();

    // A name as a server or a page suggests it, made safe to create in a
    // directory: no path separator, no "." or ".." part, no run of dots, no
    // leading dot (a hidden file), no control character, at most 255 bytes
    // in UTF-8 (the extension kept). Empty when nothing usable is left.
    static QString safeName(const QString &name);
    // path itself when nothing is there (not even a dangling link), else the
    // first of "name (1).ext", "name (2).ext", ... that is free.
    static QString freePath(const QString &path);

    // Makes the temporary beside path. With replace, the target may exist (a
    // regular file, or a link, which is replaced and not followed); without,
    // it is never written over: commit() then takes the next free name.
    bool open(const QString &path, bool replace);
    // False on a short write (a full disk, a file size limit).
    bool write(const char *data, qint64 size);
    // Gives the temporary its name; on failure it is removed.
    bool commit();
    // Removes the temporary.
    void cancel();

    // The target, and after commit() the name the file has.
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    QxDownloadFile(const QxDownloadFile &) = delete;
    QxDownloadFile &operator=(const QxDownloadFile &) = delete;

private:
    QFile m_temporary;
    QString m_path;
    QString m_error;
    bool m_replace = false;
};

#endif // QXDOWNLOADFILE_H
