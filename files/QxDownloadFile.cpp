// SPDX-License-Identifier: MIT
#include "QxDownloadFile.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What a file system holds in one name.
const int nameBytes = 255;
// Tries of a free name, both when the target is chosen and when the
// temporary is renamed: a directory with more copies of one name than this
// is no place to add another.
const int freeNameTries = 1000;

bool isTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The name's extension, with a ".tar" before it, so that "name (1).tar.gz"
// keeps both.
int extensionStart(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return name.size();
    const int before = name.lastIndexOf(QLatin1Char('.'), dot - 1);
    if (before > 0 && name.midRef(before, dot - before).compare(QLatin1String(".tar"), Qt::CaseInsensitive) == 0)
        return before;
    return dot;
}

// Renames from to to unless something has the name to; errno is EEXIST then.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails just the same on a
    // name that is taken.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

} // namespace

QxDownloadFile::QxDownloadFile() = default;

QxDownloadFile::~QxDownloadFile()
{
    cancel();
}

QString QxDownloadFile::safeName(const QString &name)
{
    QString visible;
    for (const QChar c : name) {
        // Control characters, and the format ones that reorder what a name
        // shows (a name ending in ".exe" shown as one ending in ".txt").
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            visible += c;
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    static const QRegularExpression onlyDots(QStringLiteral("^\\.+$"));
    static const QRegularExpression dotRuns(QStringLiteral("\\.{2,}"));
    static const QRegularExpression dotsAtEnds(QStringLiteral("^[.\\s]+|[.\\s]+$"));
    QStringList parts;
    for (const QString &piece : visible.split(separators)) {
        const QString part = piece.trimmed();
        if (!part.isEmpty() && !onlyDots.match(part).hasMatch())
            parts.append(part);
    }
    QString safe = parts.join(QLatin1Char('_'));
    safe.replace(dotRuns, QStringLiteral("."));
    safe.remove(dotsAtEnds);

    if (safe.toUtf8().size() <= nameBytes)
        return safe;
    // Too long: the end of the name before its extension goes, or the end of
    // the name when the extension is the long part.
    const int extension = extensionStart(safe);
    const bool keepsExtension = safe.size() - extension < 32;
    QString base = keepsExtension ? safe.left(extension) : safe;
    const QString suffix = keepsExtension ? safe.mid(extension) : QString();
    while ((base + suffix).toUtf8().size() > nameBytes)
        base.chop(base.size() > 1 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    return base + suffix;
}

QString QxDownloadFile::freePath(const QString &path)
{
    if (!isTaken(path))
        return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int extension = extensionStart(name);
    for (int n = 1; n <= freeNameTries; ++n) {
        const QString candidate = info.path() + QLatin1Char('/') + name.left(extension)
                                  + QStringLiteral(" (%1)").arg(n) + name.mid(extension);
        if (!isTaken(candidate))
            return candidate;
    }
    return QString();
}

bool QxDownloadFile::open(const QString &path, bool replace)
{
    cancel();
    m_path = path;
    m_replace = replace;
    m_error.clear();
    const QString directory = QFileInfo(path).absolutePath();
    // A hidden name of its own, so that no other program takes the partial
    // file for the download.
    for (int attempt = 0; attempt < 4; ++attempt) {
        m_temporary.setFileName(directory + QStringLiteral("/.qxdownload-%1.part").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        // Unbuffered, a short write (a full disk) shows in write()'s result.
        if (m_temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return true;
    }
    m_error = m_temporary.errorString();
    return false;
}

bool QxDownloadFile::write(const char *data, qint64 size)
{
    if (!m_temporary.isOpen())
        return false;
    if (m_temporary.write(data, size) == size)
        return true;
    m_error = m_temporary.errorString();
    if (m_error.isEmpty())
        m_error = QStringLiteral("short write");
    cancel();
    return false;
}

bool QxDownloadFile::commit()
{
    if (!m_temporary.isOpen())
        return false;
    m_temporary.close();
    const QByteArray from = QFile::encodeName(m_temporary.fileName());
    int error = 0;
    if (m_replace) {
        if (std::rename(from.constData(), QFile::encodeName(m_path).constData()) == 0)
            return true;
        error = errno;
    } else {
        // Taken since the target was chosen: the next free name.
        for (int attempt = 0; attempt < freeNameTries; ++attempt) {
            if (renameNoReplace(from, QFile::encodeName(m_path)))
                return true;
            error = errno;
            const QString free = error == EEXIST ? freePath(m_path) : QString();
            if (free.isEmpty())
                break;
            m_path = free;
        }
    }
    m_error = QString::fromLocal8Bit(std::strerror(error));
    QFile::remove(m_temporary.fileName());
    return false;
}

void QxDownloadFile::cancel()
{
    if (!m_temporary.isOpen())
        return;
    m_temporary.close();
    QFile::remove(m_temporary.fileName());
}
