// SPDX-License-Identifier: MIT
#include "QxLockFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int lockPollMs = 5;
// A live writer fills its lock file the moment it has made it.
const int emptyLockAgeMs = 100;

// What QLockFile writes into a lock file of this process (its id, name, host,
// machine and boot), which is what other processes check a lock against:
// taken from the first lock QLockFile itself makes.
QByteArray s_lockContents;

} // namespace

QxLockFile::QxLockFile(const QString &path, int staleLockTimeMs)
    : m_path(path)
    , m_staleLockTimeMs(staleLockTimeMs)
{
}

QxLockFile::~QxLockFile()
{
    unlock();
}

bool QxLockFile::lock(int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    forever {
        // Somebody's lock: QLockFile tells a stale one and takes it over.
        const bool locked = s_lockContents.isEmpty()
                                    ? tryQtLock()
                                    : tryOwnLock() || (m_error == QLockFile::LockFailedError && tryQtLock());
        if (locked)
            return true;
        if (m_error != QLockFile::LockFailedError)
            return false;
        QLockFile probe(m_path);
        qint64 pid = 0;
        QString hostName;
        QString application;
        if (!probe.getLockInfo(&pid, &hostName, &application)
            && QFileInfo(m_path).lastModified().msecsTo(QDateTime::currentDateTime()) > emptyLockAgeMs)
            probe.removeStaleLockFile();
        if (waited.elapsed() >= waitMs)
            return false;
        QThread::msleep(lockPollMs);
    }
}

void QxLockFile::unlock()
{
    if (m_fd >= 0) {
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
        m_fd = -1;
    }
    m_qtLock.reset();
}

bool QxLockFile::lockWith(const QByteArray &contents)
{
    unlock();
    m_error = QLockFile::UnknownError;
    const QByteArray directory = QFile::encodeName(QFileInfo(m_path).absolutePath());
    const int fd = ::open(directory.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const auto fail = [fd] {
        ::close(fd);
        return false;
    };
    // Whatever the umask: the file becomes the target, which may hold secrets.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return fail();
    qint64 written = 0;
    while (written < contents.size()) {
        const ssize_t count = ::write(fd, contents.constData() + written, size_t(contents.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return fail();
        written += count;
    }
    // Flushed while it has no name, before anyone can wait for it.
    if (::fdatasync(fd) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail();
    const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, QFile::encodeName(m_path).constData(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST)
            m_error = QLockFile::LockFailedError;
        return fail();
    }
    m_fd = fd;
    m_error = QLockFile::NoError;
    return true;
}

bool QxLockFile::replaceTarget(const QString &target, QString *error)
{
    if (m_fd < 0) {
        *error = QStringLiteral("the lock is not held");
        return false;
    }
    // Nothing that keeps to the lock removes a held lock file; whatever else
    // put a file in its place must not see that file become the target.
    const QByteArray lockPath = QFile::encodeName(m_path);
    struct stat held;
    struct stat named;
    if (::fstat(m_fd, &held) != 0 || ::lstat(lockPath.constData(), &named) != 0 || held.st_dev != named.st_dev
        || held.st_ino != named.st_ino) {
        *error = QStringLiteral("the lock file was replaced");
        return false;
    }
    if (::rename(lockPath.constData(), QFile::encodeName(target).constData()) != 0) {
        *error = QString::fromLocal8Bit(::strerror(errno));
        return false;
    }
    ::close(m_fd);
    m_fd = -1;
    return true;
}

bool QxLockFile::tryOwnLock()
{
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_error = errno == EEXIST                                       ? QLockFile::LockFailedError
                  : errno == EACCES || errno == EROFS || errno == EPERM ? QLockFile::PermissionError
                                                                        : QLockFile::UnknownError;
        return false;
    }
    // As QLockFile: nobody removes it while it is held.
    ::flock(fd, LOCK_EX | LOCK_NB);
    qint64 written = 0;
    while (written < s_lockContents.size()) {
        const ssize_t count = ::write(fd, s_lockContents.constData() + written, size_t(s_lockContents.size() - written));
        if (count <= 0 && errno != EINTR) {
            ::unlink(path.constData());
            ::close(fd);
            m_error = QLockFile::UnknownError;
            return false;
        }
        if (count > 0)
            written += count;
    }
    m_fd = fd;
    m_error = QLockFile::NoError;
    return true;
}

bool QxLockFile::tryQtLock()
{
    m_qtLock.reset(new QLockFile(m_path));
    m_qtLock->setStaleLockTime(m_staleLockTimeMs);
    if (!m_qtLock->tryLock(0)) {
        m_error = m_qtLock->error();
        m_qtLock.reset();
        return false;
    }
    if (s_lockContents.isEmpty()) {
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly))
            s_lockContents = file.readAll();
    }
    m_error = QLockFile::NoError;
    return true;
}
