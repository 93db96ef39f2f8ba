// SPDX-License-Identifier: MIT
#include "QxSaveFile.h"

#include "QxLogging.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As the system's own bound on links followed in one path.
const int maxLinks = 40;

} // namespace

QxSaveFile::QxSaveFile(const QString &path)
    : m_file(path)
    , m_inPlace(path)
{
    // QSaveFile's own fallback truncates the file at once and covers only a
    // directory without write permission, not an immutable one or a
    // read-only mount: the fallback here covers them all.
    m_file.setDirectWriteFallback(false);
}

QxSaveFile::~QxSaveFile()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool QxSaveFile::isWritableTarget(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists())
        return info.isFile();
    // exists() follows links: a dangling link is a file yet to be made, but a
    // loop of links names no file, and writing would replace the link.
    struct stat status;
    return !(::stat(QFile::encodeName(path).constData(), &status) != 0 && errno == ELOOP);
}

bool QxSaveFile::isReadableSource(const QString &path)
{
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

QString QxSaveFile::secretFileFault(const QString &path, QString *resolved)
{
    // Followed as the system follows them: ".." after a link leaves the
    // link's target, so the path is walked a name at a time, never cleaned.
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QStringList pending = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const uid_t self = ::geteuid();
    QString reached;
    // Where the walk ends: at the file, or where nothing is yet.
    const auto done = [&](const QString &fault) {
        if (resolved)
            *resolved = pending.isEmpty() ? reached : reached + QLatin1Char('/') + pending.join(QLatin1Char('/'));
        return fault;
    };
    int links = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.first();
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            if (name == QLatin1String(".."))
                reached.truncate(qMax(0, reached.lastIndexOf(QLatin1Char('/'))));
            pending.removeFirst();
            continue;
        }
        const QString current = reached + QLatin1Char('/') + name;
        const QByteArray encoded = QFile::encodeName(current);
        struct stat status;
        // Nothing there: the write makes it, or fails.
        if (::lstat(encoded.constData(), &status) != 0)
            return done(QString());
        pending.removeFirst();
        if (!S_ISLNK(status.st_mode)) {
            reached = current;
            if (pending.isEmpty() && status.st_uid != self)
                return done(QStringLiteral("%1 belongs to another user").arg(QxLogging::quoted(current)));
            continue;
        }
        if (status.st_uid != self && status.st_uid != 0)
            return done(QStringLiteral("%1 is a symbolic link that belongs to another user").arg(QxLogging::quoted(current)));
        struct stat directory;
        if (::stat(reached.isEmpty() ? "/" : QFile::encodeName(reached).constData(), &directory) == 0
            && (directory.st_mode & S_IWOTH))
            return done(QStringLiteral("%1 is a symbolic link in a directory every user may write to").arg(QxLogging::quoted(current)));
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
        // A loop: isWritableTarget refuses it.
        if (++links > maxLinks || length <= 0 || length >= target.size()) {
            reached = current;
            return done(QString());
        }
        target.truncate(int(length));
        if (target.startsWith('/'))
            reached.clear();
        pending = QFile::decodeName(target).split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return done(QString());
}

bool QxSaveFile::open(Access access)
{
    m_failed = false;
    m_ownerOnly = access == Access::OwnerOnly;
    if (!isWritableTarget(m_file.fileName())) {
        m_error = QStringLiteral("%1 is not a regular file").arg(m_file.fileName());
        m_failed = true;
        return false;
    }
    if (m_ownerOnly) {
        m_error = secretFileFault(m_file.fileName());
        if (!m_error.isEmpty()) {
            m_failed = true;
            return false;
        }
    }
    const bool created = !QFileInfo::exists(m_file.fileName());
    // Unbuffered, a short write (a full disk) shows in write()'s result; a
    // buffered one can fail inside commit() unnoticed.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_error = m_file.errorString();
        // Opened without truncating: nothing changes before the commit.
        if (created || !m_inPlace.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            m_failed = true;
            return false;
        }
        m_error.clear();
        m_pending.clear();
        return true;
    }
    // QSaveFile gives the new file the old one's permissions; before a byte
    // is in it.
    if (m_ownerOnly)
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool QxSaveFile::write(const char *data, qint64 size)
{
    if (m_failed)
        return false;
    if (m_inPlace.isOpen()) {
        m_pending.append(data, int(size));
        return true;
    }
    if (!m_file.isOpen())
        return false;
    qint64 done = 0;
    while (done < size) {
        const qint64 written = m_file.write(data + done, size - done);
        if (written <= 0) {
            m_error = m_file.errorString();
            m_failed = true;
            m_file.cancelWriting();
            return false;
        }
        done += written;
    }
    return true;
}

bool QxSaveFile::commit()
{
    if (m_inPlace.isOpen())
        return commitInPlace();
    if (m_failed || !m_file.isOpen()) {
        if (m_file.isOpen())
            m_file.cancelWriting();
        return false;
    }
    if (!m_file.commit()) {
        m_error = m_file.errorString();
        m_failed = true;
        return false;
    }
    return true;
}

bool QxSaveFile::commitInPlace()
{
    const auto fail = [this](const QString &error) {
        m_error = error;
        m_failed = true;
        m_inPlace.close();
        m_pending.clear();
        return false;
    };
    if (m_failed)
        return fail(m_error);
    const int fd = m_inPlace.handle();
    if (m_ownerOnly && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return fail(QString::fromLocal8Bit(::strerror(errno)));
    // The room for the new bytes first (the file grows, its bytes stay): a
    // full disk refuses here, before the first byte is overwritten.
    if (::fallocate(fd, 0, 0, m_pending.size()) != 0 && errno != EOPNOTSUPP)
        return fail(QString::fromLocal8Bit(::strerror(errno)));
    if (!m_inPlace.seek(0) || m_inPlace.write(m_pending) != m_pending.size() || !m_inPlace.resize(m_pending.size()))
        return fail(m_inPlace.errorString());
    if (::fsync(fd) != 0)
        return fail(QString::fromLocal8Bit(::strerror(errno)));
    m_inPlace.close();
    m_pending.clear();
    return true;
}

void QxSaveFile::cancel()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
    m_inPlace.close();
    m_pending.clear();
    m_failed = true;
}

QString QxSaveFile::errorString() const
{
    return m_error;
}
