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
//
// A save with no other writer about takes the lock with its new file
// (lockWith): written and flushed to disk before it has a name, the file is
// given the lock file's name and then renamed over the file the lock guards,
// which ends the lock (replaceTarget): one new file for the save rather than
// a lock file and a temporary. Such a lock names no holder, but its flock,
// which QLockFile tests before it removes a lock it takes for stale, keeps it.
class QxLockFile
{
public:
    QxLockFile(const QString &path, int staleLockTimeMs);
    ~QxLockFile();

    // Takes the lock within waitMs.
    bool lock(int waitMs);
    void unlock();
    QLockFile::LockError error() const { return m_error; }

    // Takes the lock at once with a new file holding contents, or returns
    // false: LockFailedError when another holds the lock, UnknownError when
    // no such file can be made here (no unnamed files on this file system,
    // a directory that refuses new files, a full disk).
    bool lockWith(const QByteArray &contents);
    // After lockWith: renames the lock file over target, in the same
    // directory, ending the lock. False, setting error, with target untouched
    // and the lock still held, when it cannot.
    bool replaceTarget(const QString &target, QString *error);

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
