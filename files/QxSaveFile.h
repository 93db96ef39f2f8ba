// SPDX-License-Identifier: MIT
#ifndef QXSAVEFILE_H
#define QXSAVEFILE_H

#include <QtCore/QFile>
#include <QtCore/QFileDevice>
#include <QtCore/QSaveFile>
#include <QtCore/QString>

// A file written whole or not at all: the bytes go to a temporary beside the
// target, which replaces it on commit. Only a regular file (a symbolic link is
// followed to its target) or a path where nothing exists yet is ever written;
// a directory, a device, a FIFO or a socket is refused and left alone. Where
// the directory refuses a temporary (no permission, immutable, read-only
// mount), an existing writable file is written in place on commit, after the
// room for the new bytes has been reserved, so that a full disk still leaves
// the old file as it was.
class QxSaveFile
{
public:
    // Who may read the file once it is written: whoever could before (a new
    // file gets the process's defaults), or its owner only, whatever it had.
    enum class Access {
        Kept,
        OwnerOnly,
    };
    explicit QxSaveFile(const QString &path);
    ~QxSaveFile();

    // True when path names a regular file or nothing at all (a loop of
    // symbolic links names neither).
    static bool isWritableTarget(const QString &path);
    // The read side: true when reading path cannot hold the reader, that is
    // when nothing is there (a dangling link included) or a regular file,
    // symbolic links followed. A FIFO or a device would block the GUI
    // thread or never end; a directory has no bytes to read.
    static bool isReadableSource(const QString &path);
    // Why a file that holds secrets may not be read or written at path,
    // empty when it may: what stands there belongs to another user, or a
    // symbolic link on the way to it does or lies in a directory every user
    // may write to (such as the system's temporary directory), where another
    // user may have planted it to lead the secrets, or the write, to a file
    // of their choosing. Links of the user's own, or of the system's
    // administrator, elsewhere are followed; resolved, when given, is set to
    // where they lead (the path a write reaches).
    static QString secretFileFault(const QString &path, QString *resolved = nullptr);

    // OwnerOnly refuses a path with a secretFileFault.
    bool open(Access access = Access::Kept);
    // False on a short write; the save is then cancelled.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &data) { return write(data.constData(), data.size()); }
    bool commit();
    void cancel();
    QString errorString() const;

    QxSaveFile(const QxSaveFile &) = delete;
    QxSaveFile &operator=(const QxSaveFile &) = delete;

private:
    bool commitInPlace();

    QSaveFile m_file;
    // The target itself, when it is written in place, and the bytes for it.
    QFile m_inPlace;
    QByteArray m_pending;
    QString m_error;
    bool m_failed = false;
    bool m_ownerOnly = false;
};

#endif // QXSAVEFILE_H
