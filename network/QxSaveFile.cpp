#include "QxSaveFile.h"

#include <QtCore/QFileInfo>

QxSaveFile::QxSaveFile(const QString &path)
    : m_file(path)
{
    m_file.setDirectWriteFallback(true);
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
    // exists() follows links: a dangling link is a file yet to be made.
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
        m_failed = true;
        return false;
    }
    if (created && createdPermissions)
        m_file.setPermissions(createdPermissions);
    return true;
}

bool QxSaveFile::write(const char *data, qint64 size)
{
    if (m_failed || !m_file.isOpen())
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

void QxSaveFile::cancel()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
    m_failed = true;
}

QString QxSaveFile::errorString() const
{
    return m_error;
}
