// SPDX-License-Identifier: MIT
#include "QxSaveFile.h"

#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool QxSaveFile::writeFile(const QString &path, const QByteArray &data, QFileDevice::Permissions createdPermissions)
{
    QxSaveFile file(path);
    return file.open(createdPermissions) && file.write(data) && file.commit();
}

bool QxSaveFile::open(QFileDevice::Permissions createdPermissions)
{
    m_failed = false;
    if (!isWritableTarget(m_file.fileName())) {
        m_error = QStringLiteral("%1 is not a regular file").arg(m_file.fileName());
        m_failed = true;
        return false;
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
    if (created && createdPermissions)
        m_file.setPermissions(createdPermissions);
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
