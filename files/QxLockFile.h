// SPDX-License-Identifier: MIT
#ifndef QXLOCKFILE_H
#define QXLOCKFILE_H

#include <QtCore/QLockFile>
#include <QtCore/QScopedPointer>
#include <QtCore/QString>

// A lock file that other processes' QLockFile honours and takes over when its
// holder is gone, without QLockFile's flush to disk on every lock: a lock
// file has to outlive its holder's process, not a crash of the machine, after
// which it is stale anyway. A holder killed between making its lock file and
// writing its details leaves a file that QLockFile takes for a live lock until
// it is stale; nobody holds such a file, and it is removed as soon as it is
// older than a live writer needs to fill it.
class QxLockFile
{
public:
    QxLockFile(const QString &path, int staleLockTimeMs);
    ~QxLockFile();

    // Takes the lock within waitMs.
    bool lock(int waitMs);
    void unlock();
    QLockFile::LockError error() const { return m_error; }

    QxLockFile(const QxLockFile &) = delete;
    QxLockFile &operator=(const QxLockFile &) = delete;

private:
    bool tryOwnLock();
    // QLockFile's own attempt, which removes a stale lock first.
    bool tryQtLock();

    const QString m_path;
    const int m_staleLockTimeMs;
    int m_fd = -1;
    QScopedPointer<QLockFile> m_qtLock;
    QLockFile::LockError m_error = QLockFile::NoError;
};

#endif // QXLOCKFILE_H
