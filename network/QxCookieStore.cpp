// SPDX-License-Identifier: MIT
#include "QxCookieStore.h"

#include "QxCookieRules.h"
#include <QxLockFile.h>
#include <QxLogging.h>
#include <QxSaveFile.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QVariant>

#include <sys/stat.h>

namespace {

const qint32 headerWord1 = 21896;
const qint32 headerWord2 = 85518344;
const QDataStream::Version streamVersion = QDataStream::Qt_5_4;
const quint32 stringListTypeId = QVariant::StringList;
const quint32 stringTypeId = QVariant::String;
const quint32 nullStringLength = 0xFFFFFFFFu;

// Another process holds the lock only while it saves. At the end of a turn
// the GUI thread waits a little and otherwise tries again soon; the last save
// waits longer and then writes without the lock rather than lose changes.
const int briefLockWaitMs = 200;
const int patientLockWaitMs = 5000;
const int lockRetryMs = 100;
// A holder that never lets go (a hung process) holds up this one's saves for
// that many tries only, about as long as the last save waits.
const int briefLockTries = 16;
const int staleLockMs = 30000;
// While a save that failed (a full disk, a vanished directory) waits, it is
// tried again this often, so that a host that changes nothing more still
// saves once the disk has room.
const int failedSaveRetryMs = 2000;

using StoreRegistry = QHash<QString, QWeakPointer<QxCookieStore>>;
Q_GLOBAL_STATIC(StoreRegistry, s_stores)

// Reads one QDataStream string, refusing a length the remaining bytes cannot hold.
bool readString(QDataStream &in, qint64 bytesLeft, QString *text)
{
    quint32 length = 0;
    in >> length;
    if (in.status() != QDataStream::Ok)
        return false;
    if (length == nullStringLength) {
        *text = QString();
        return true;
    }
    if ((length & 1u) || qint64(length) > bytesLeft - 4)
        return false;
    QByteArray raw(int(length), Qt::Uninitialized);
    if (in.readRawData(raw.data(), int(length)) != int(length))
        return false;
    QString result(int(length / 2), Qt::Uninitialized);
    const uchar *bytes = reinterpret_cast<const uchar *>(raw.constData());
    for (int i = 0; i < result.size(); ++i)
        result[i] = QChar(ushort((bytes[2 * i] << 8) | bytes[2 * i + 1]));
    *text = result;
    return true;
}

// One name for one file however the host spells it; a file not made yet is
// named by its directory's canonical path, and a link to it by its target.
QString canonicalFilePath(const QString &path)
{
    QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    if (info.isSymLink())
        info = QFileInfo(info.symLinkTarget());
    const QString directory = QFileInfo(info.absolutePath()).canonicalFilePath();
    return directory.isEmpty() ? info.absoluteFilePath() : directory + QLatin1Char('/') + info.fileName();
}

// What the file at file's path holds, nothing when there is no file; file
// is left open on what was read. False, saying why, when it is there but
// cannot be read.
bool readFileBytes(QFile &file, QByteArray *bytes, QString *readError)
{
    bytes->clear();
    if (!QFileInfo(file.fileName()).isFile())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (readError)
            *readError = QStringLiteral("it cannot be read: %1").arg(file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// Whether the path still names the file read through read (which, held
// open, keeps its inode from being reused), unchanged, or still nothing.
bool stillAsRead(const QFile &read, const QString &path)
{
    struct stat now;
    const bool there = ::stat(QFile::encodeName(path).constData(), &now) == 0;
    struct stat then;
    if (!read.isOpen() || ::fstat(read.handle(), &then) != 0)
        return !there;
    return there && then.st_dev == now.st_dev && then.st_ino == now.st_ino && then.st_size == now.st_size
           && then.st_mtim.tv_sec == now.st_mtim.tv_sec && then.st_mtim.tv_nsec == now.st_mtim.tv_nsec
           && then.st_ctim.tv_sec == now.st_ctim.tv_sec && then.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

// Every attribute alike: QNetworkCookie's operator== leaves out HttpOnly.
bool sameCookie(const QNetworkCookie &a, const QNetworkCookie &b)
{
    return a == b && a.isHttpOnly() == b.isHttpOnly();
}

// Name, domain and path: what tells one stored cookie from another.
QByteArray cookieKey(const QNetworkCookie &cookie)
{
    return cookie.name() + '\n' + cookie.domain().toUtf8() + '\n' + cookie.path().toUtf8();
}

} // namespace

QSharedPointer<QxCookieStore> QxCookieStore::forPath(const QString &path)
{
    // The system would cut a path at a NUL, and name another file; a path
    // another user may have laid is neither read nor written.
    if (path.isEmpty() || path.contains(QChar(0)) || !QxSaveFile::secretFileFault(path).isEmpty())
        return QSharedPointer<QxCookieStore>(new QxCookieStore(QString(), QString()));
    const QString canonical = canonicalFilePath(path);
    QSharedPointer<QxCookieStore> store = s_stores->value(canonical).toStrongRef();
    if (!store) {
        store.reset(new QxCookieStore(path, canonical));
        s_stores->insert(canonical, store);
    }
    return store;
}

QxCookieStore::QxCookieStore(const QString &path, const QString &canonicalPath)
    : m_path(path)
    , m_canonicalPath(canonicalPath)
{
    if (m_path.isEmpty())
        return;
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(failedSaveRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &QxCookieStore::endOfTurn);
    // The event loop reports the end of each turn before it waits again.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &QxCookieStore::endOfTurn);
    if (QCoreApplication *application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_changed)
                saveLocked(LockWait::Patiently);
        });
    }
}

QxCookieStore::~QxCookieStore()
{
    if (m_changed)
        saveLocked(LockWait::Finally);
    if (!m_canonicalPath.isEmpty() && !s_stores.isDestroyed()) {
        const auto entry = s_stores->find(m_canonicalPath);
        if (entry != s_stores->end() && entry->isNull())
            s_stores->erase(entry);
    }
}

void QxCookieStore::load()
{
    if (m_path.isEmpty())
        return;
    if (m_changed)
        saveLocked(LockWait::Briefly);
    else
        mergeFile();
}

bool QxCookieStore::save()
{
    return !m_path.isEmpty() && saveLocked(LockWait::Patiently);
}

bool QxCookieStore::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    const bool result = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
    // Saved even when every cookie was refused, as the file always was.
    changed();
    return result;
}

bool QxCookieStore::insertCookie(const QNetworkCookie &cookie)
{
    const bool inserted = QNetworkCookieJar::insertCookie(cookie);
    if (inserted)
        changed();
    return inserted;
}

bool QxCookieStore::deleteCookie(const QNetworkCookie &cookie)
{
    const bool removed = QNetworkCookieJar::deleteCookie(cookie);
    if (removed)
        changed();
    return removed;
}

bool QxCookieStore::validateCookie(const QNetworkCookie &cookie, const QUrl &url) const
{
    const char *fault = nullptr;
    if (!QNetworkCookieJar::validateCookie(cookie, url))
        fault = "its domain is not the host's or is a public suffix";
    else if (!QxCookieRules::isFaithful(cookie))
        fault = "the cookie file cannot keep it as it is (no name, a control character, bytes that are not UTF-8)";
    if (!fault)
        return true;
    qCInfo(lcCookies, "cookie %s from %s refused: %s", qUtf8Printable(QxLogging::quoted(QxCookieRules::utf8Text(cookie.name()))),
           qUtf8Printable(QxLogging::quoted(url.host())), fault);
    return false;
}

void QxCookieStore::changed()
{
    if (m_path.isEmpty())
        return;
    m_changed = true;
    m_retryTimer.stop();
    // Also for loops that never wait (a host spinning processEvents).
    if (!m_saveQueued) {
        m_saveQueued = true;
        QMetaObject::invokeMethod(
                this, [this] {
                    m_saveQueued = false;
                    endOfTurn();
                },
                Qt::QueuedConnection);
    }
}

void QxCookieStore::endOfTurn()
{
    // After a failed save, the retry timer or the next change tries again,
    // not every turn of the event loop.
    if (m_changed && !m_retryTimer.isActive())
        saveLocked(LockWait::Briefly);
}

bool QxCookieStore::saveLocked(LockWait wait)
{
    if (!QxSaveFile::isWritableTarget(m_path))
        return saveFailed(wait, QStringLiteral("not a regular file"));
    QString resolved;
    const QString fault = QxSaveFile::secretFileFault(m_path, &resolved);
    if (!fault.isEmpty())
        return saveFailed(wait, fault);
    const QString lockPath = m_canonicalPath + QLatin1String(".lock");
    // No writer makes anything but a regular file there, and QLockFile would
    // wait for ever reading a FIFO: anything else is never a lock to wait for.
    const bool lockable = QxSaveFile::isWritableTarget(lockPath);
    QxLockFile lock(lockPath, staleLockMs);
    // A file that exists but cannot be read is never written over: what it
    // holds would be lost.
    QString readError;
    // With no other writer about, the save makes one file: merged first, the
    // new file takes the lock and replaces the old one, which holds as a
    // locked save when the old file is still what the merge read. The lock
    // stands beside the file the path leads to now, or the other way; so
    // does a save that is waiting for another process's lock.
    if (lockable && m_lockTries == 0 && resolved == m_canonicalPath) {
        QFile merged(m_path);
        if (!mergeFile(&readError, &merged))
            return saveFailed(wait, readError);
        const QList<QNetworkCookie> cookies = allCookies();
        const QByteArray data = serialize(formatLines(cookies));
        if (lock.lockWith(data)) {
            if (stillAsRead(merged, m_path)) {
                QString error;
                if (!lock.replaceTarget(m_canonicalPath, &error))
                    return saveFailed(wait, error);
                m_lockTries = 0;
                m_savingUnlocked = false;
                return saved(cookies, data);
            }
            lock.unlock();
        }
    }
    const bool locked = lockable && lock.lock(wait == LockWait::Briefly ? briefLockWaitMs : patientLockWaitMs);
    if (locked) {
        m_lockTries = 0;
    } else if (lockable && wait == LockWait::Briefly && lock.error() == QLockFile::LockFailedError
               && ++m_lockTries < briefLockTries) {
        QTimer::singleShot(lockRetryMs, this, &QxCookieStore::endOfTurn);
        return false;
    }
    // Without a lock (a directory that refuses new files, something else at
    // the lock's path, or a holder that never lets go) the save goes on: the
    // merge still keeps what it can.
    // Said once until a save takes the lock again.
    if (!locked && !m_savingUnlocked) {
        const char *why = !lockable                                    ? "something else stands at the lock file's path"
                          : lock.error() == QLockFile::LockFailedError ? "another process held it too long"
                                                                       : "no lock file can be made beside it";
        qCWarning(lcCookies, "cookie file %s: saved without its lock (%s); what another process writes at the same time may be lost",
                  qUtf8Printable(QxLogging::quoted(m_path)), why);
    }
    m_savingUnlocked = !locked;
    if (!mergeFile(&readError))
        return saveFailed(wait, readError);
    const QList<QNetworkCookie> cookies = allCookies();
    const QByteArray data = serialize(formatLines(cookies));
    QxSaveFile file(m_path);
    if (!file.open(QxSaveFile::Access::OwnerOnly) || !file.write(data) || !file.commit())
        return saveFailed(wait, file.errorString());
    return saved(cookies, data);
}

bool QxCookieStore::saved(const QList<QNetworkCookie> &cookies, const QByteArray &data)
{
    if (m_saveFailing)
        qCInfo(lcCookies, "cookie file %s saved again after failed saves", qUtf8Printable(QxLogging::quoted(m_path)));
    m_saveFailing = false;
    m_retryTimer.stop();
    m_changed = false;
    m_fileBytes = data;
    m_fileCookies = cookies;
    return true;
}

bool QxCookieStore::saveFailed(LockWait wait, const QString &reason)
{
    // The changes stay unsaved, for the next change, the retry timer, the
    // teardown and the quit.
    if (wait == LockWait::Finally) {
        qCWarning(lcCookies, "cookie file %s cannot be written (%s) as its last view goes; the changes not saved are lost",
                  qUtf8Printable(QxLogging::quoted(m_path)), qUtf8Printable(reason));
        return false;
    }
    if (!m_saveFailing)
        qCWarning(lcCookies, "cookie file %s cannot be written (%s); the changes are kept and saved again soon",
                  qUtf8Printable(QxLogging::quoted(m_path)), qUtf8Printable(reason));
    m_saveFailing = true;
    m_retryTimer.start();
    return false;
}

bool QxCookieStore::mergeFile(QString *readError, QFile *read)
{
    QFile file(m_path);
    if (!read)
        read = &file;
    QByteArray bytes;
    if (!readFileBytes(*read, &bytes, readError))
        return false;
    // No file: nothing to take in, and nothing deleted.
    if (!read->isOpen())
        return true;
    // The bytes themselves, not the file's identity, time and size: a writer
    // may reuse an inode this process freed, or write in place within one
    // tick of the file system's clock, and give the same file the same size.
    if (bytes == m_fileBytes)
        return true;

    QHash<QByteArray, QNetworkCookie> known;
    known.reserve(m_fileCookies.size());
    for (const QNetworkCookie &cookie : m_fileCookies)
        known.insert(cookieKey(cookie), cookie);
    const QList<QNetworkCookie> mine = allCookies();
    QHash<QByteArray, int> mineIndex;
    mineIndex.reserve(mine.size());
    for (int i = mine.size() - 1; i >= 0; --i)
        mineIndex.insert(cookieKey(mine.at(i)), i);
    // Changed here: not what the file held when this store last saw it.
    const auto changedHere = [&known](const QByteArray &key, const QNetworkCookie &cookie) {
        const auto found = known.constFind(key);
        return found == known.constEnd() || !sameCookie(*found, cookie);
    };

    const QStringList lines = parse(bytes);
    // A damaged file (cut short, foreign bytes) tells nothing of deletions;
    // before the first read or write there are none to tell.
    const bool whole = known.isEmpty() || serialize(lines) == bytes;

    QList<QNetworkCookie> merged;
    QList<QNetworkCookie> onDiskList;
    QHash<QByteArray, QNetworkCookie> onDisk;
    for (const QString &line : lines) {
        for (const QNetworkCookie &cookie : QxCookieRules::cookiesFromLine(line)) {
            // A line another program wrote may hold what no source could put
            // in the jar: a control character would reach the Cookie header.
            if (!QxCookieRules::hasCleanNameAndValue(cookie)) {
                qCInfo(lcCookies, "cookie file %s: a cookie without a name or with a control character is skipped",
                       qUtf8Printable(QxLogging::quoted(m_path)));
                continue;
            }
            const QByteArray key = cookieKey(cookie);
            if (onDisk.contains(key))
                continue;
            onDisk.insert(key, cookie);
            onDiskList.append(cookie);
            const auto here = mineIndex.constFind(key);
            if (here != mineIndex.constEnd())
                merged.append(changedHere(key, mine.at(*here)) ? mine.at(*here) : cookie);
            else if (!known.contains(key))
                merged.append(cookie);
            // Otherwise deleted here, and it stays deleted.
        }
    }
    for (int i = 0; i < mine.size(); ++i) {
        const QByteArray key = cookieKey(mine.at(i));
        // Unchanged here and gone from a whole file: another process deleted it.
        if (!onDisk.contains(key) && mineIndex.value(key) == i && (!whole || changedHere(key, mine.at(i))))
            merged.append(mine.at(i));
    }
    setAllCookies(merged);
    m_fileBytes = bytes;
    m_fileCookies = onDiskList;
    return true;
}

// Formatting a cookie (its expiry date above all) is most of a save, so a
// cookie that did not change keeps its line. The jar keeps its cookies in
// order, adding at the end, so the lines of the last save are found in
// step, or a little further on past a removed cookie.
QStringList QxCookieStore::formatLines(const QList<QNetworkCookie> &cookies)
{
    const int lookAhead = 8;
    QStringList lines;
    lines.reserve(cookies.size());
    int next = 0;
    for (const QNetworkCookie &cookie : cookies) {
        int found = -1;
        for (int i = next; i < qMin(next + lookAhead, m_formattedCookies.size()); ++i) {
            if (sameCookie(m_formattedCookies.at(i), cookie)) {
                found = i;
                break;
            }
        }
        if (found >= 0) {
            lines.append(m_formattedLines.at(found));
            next = found + 1;
        } else {
            lines.append(QxCookieRules::lineFor(cookie));
        }
    }
    m_formattedCookies = cookies;
    m_formattedLines = lines;
    return lines;
}

QByteArray QxCookieStore::serialize(const QStringList &lines)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << headerWord1 << headerWord2 << QVariant(lines);
    return data;
}

// QDataStream's own QStringList reader reserves whatever count a file claims
// and aborts the process on a damaged one; this reader bounds every count and
// length by the bytes actually present and keeps the lines read before damage.
QStringList QxCookieStore::parse(const QByteArray &data)
{
    QStringList lines;
    QDataStream in(data);
    in.setVersion(streamVersion);

    qint32 word1 = 0;
    qint32 word2 = 0;
    quint32 typeId = 0;
    quint8 isNull = 0;
    in >> word1 >> word2 >> typeId >> isNull;
    if (in.status() != QDataStream::Ok)
        return lines;

    if (typeId == stringTypeId) {
        QString line;
        if (readString(in, data.size() - in.device()->pos(), &line))
            lines.append(line);
        return lines;
    }
    if (typeId != stringListTypeId)
        return lines;

    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return lines;
    for (quint32 i = 0; i < count; ++i) {
        const qint64 bytesLeft = data.size() - in.device()->pos();
        if (bytesLeft < 4)
            break;
        QString line;
        if (!readString(in, bytesLeft, &line))
            break;
        lines.append(line);
    }
    return lines;
}
