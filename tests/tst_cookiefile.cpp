// SPDX-License-Identifier: MIT
// The cookie jar's file: its bytes, damaged and foreign files, failed saves,
// permissions, paths other users may have laid, and the file a killed writer
// leaves behind.

#include "CookieFileFormat.h"
#include "FileSizeLimit.h"
#include "TestFiles.h"
#include <QCustomCookieJar.h>
#include <QxCookieOperations.h>
#include <QxCookieStore.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QLockFile>
#include <QtCore/QSysInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextCodec>
#include <QtNetwork/QNetworkCookie>
#include <QtTest/QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using TestFiles::readFile;
using TestFiles::writeFile;

const QUrl exampleUrl(QStringLiteral("http://example.com/"));

// The file's bytes, composed by hand so that the test does not share the
// jar's encoder: two header words, variant type, null flag, count, strings.
struct FileBuilder {
    QByteArray bytes;
    FileBuilder &u32(quint32 v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((v >> shift) & 0xff));
        return *this;
    }
    FileBuilder &u8(quint8 v)
    {
        bytes.append(char(v));
        return *this;
    }
    FileBuilder &string(const QString &s)
    {
        u32(quint32(s.size() * 2));
        for (const QChar c : s)
            bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        return *this;
    }
    FileBuilder &header(quint32 word1 = 21896, quint32 word2 = 85518344) { return u32(word1).u32(word2); }
    FileBuilder &list(const QStringList &lines)
    {
        u32(11).u8(0).u32(quint32(lines.size()));
        for (const QString &line : lines)
            string(line);
        return *this;
    }
};

QByteArray standardFile(const QStringList &lines)
{
    return FileBuilder().header().list(lines).bytes;
}

QStringList namesAndValues(const QList<QNetworkCookie> &cookies)
{
    QStringList result;
    for (const QNetworkCookie &cookie : cookies)
        result.append(QString::fromUtf8(cookie.name() + '=' + cookie.value()));
    return result;
}

// What a fresh jar reads from the file (no other jar of the path may be alive:
// it would share its cookies).
QStringList loadedCookies(const QString &path)
{
    QCustomCookieJar jar(path);
    jar.loadCookies();
    return namesAndValues(jar.getAllCookies());
}

// What the file holds, read with Qt's own reader.
QStringList fileCookies(const QString &path)
{
    QList<QNetworkCookie> cookies;
    for (const QString &line : CookieFileFormat::lines(path))
        cookies.append(QNetworkCookie::parseCookies(line.toUtf8()));
    return namesAndValues(cookies);
}

// Root reads and writes any file; while one of these lives, the process is
// held to a file's permission bits as its owner is.
class PermissionBitsHold
{
public:
    PermissionBitsHold()
    {
        if (::geteuid() != 0 || !capabilities(&m_saved))
            return;
        __user_cap_data_struct dropped[2] = { m_saved[0], m_saved[1] };
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = setCapabilities(dropped);
    }
    ~PermissionBitsHold()
    {
        if (m_dropped)
            setCapabilities(m_saved);
    }

private:
    static bool capabilities(__user_cap_data_struct (*data)[2])
    {
        __user_cap_header_struct header = { _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall(SYS_capget, &header, *data) == 0;
    }
    static bool setCapabilities(__user_cap_data_struct *data)
    {
        __user_cap_header_struct header = { _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct m_saved[2] = {};
    bool m_dropped = false;
};

// Cookies from a reply, in one event-loop turn; the jar saves when it ends.
void setCookies(QCustomCookieJar &jar, const QList<QByteArray> &pairs)
{
    QList<QNetworkCookie> cookies;
    for (const QByteArray &pair : pairs)
        cookies.append(QNetworkCookie::parseCookies(pair));
    jar.setCookiesFromUrl(cookies, exampleUrl);
    QCoreApplication::processEvents();
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QList<QByteArray> rawForms(const QList<QNetworkCookie> &cookies)
{
    QList<QByteArray> forms;
    for (const QNetworkCookie &cookie : cookies)
        forms.append(cookie.toRawForm(QNetworkCookie::Full));
    return forms;
}

// The cookies a fresh process reads from the file, in full raw form.
QList<QByteArray> readInNewProcess(const QString &path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(QXTEST_COOKIE_CHILD), { QStringLiteral("dump"), path });
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return { "cookie_child failed" };
    QList<QByteArray> forms = child.readAllStandardOutput().split('\n');
    forms.removeLast();
    return forms;
}

// Makes a directory refuse new entries for as long as it lives: read-only
// permissions, or for root, whom permissions do not stop, the immutable flag.
class ClosedDirectory
{
public:
    explicit ClosedDirectory(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            m_closed = ::chmod(m_path.constData(), 0555) == 0;
            return;
        }
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = m_closed = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~ClosedDirectory()
    {
        if (!m_closed)
            return;
        if (!m_immutable) {
            ::chmod(m_path.constData(), 0755);
            return;
        }
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    bool isClosed() const { return m_closed; }

private:
    const QByteArray m_path;
    bool m_closed = false;
    bool m_immutable = false;
};

mode_t fileMode(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Runs command as the unprivileged user nobody; empty when it ran, otherwise
// why it could not.
QString runAsOtherUser(const QStringList &command)
{
    if (::geteuid() != 0)
        return QStringLiteral("planting a file as another user needs root");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return QStringLiteral("no setpriv (util-linux) to become another user");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(setpriv, QStringList { QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                       QStringLiteral("--clear-groups") } + command);
    if (!child.waitForFinished(10000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QStringLiteral("setpriv %1 failed").arg(command.join(QLatin1Char(' ')));
    return QString();
}

// What a test checks a file was left as: owner, mode, kind and bytes.
struct FileState {
    uid_t owner = 0;
    mode_t mode = 0;
    QByteArray bytes;
    bool operator==(const FileState &other) const
    {
        return owner == other.owner && mode == other.mode && bytes == other.bytes;
    }
};

FileState fileState(const QString &path)
{
    FileState state;
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
        state.owner = info.st_uid;
        state.mode = info.st_mode;
    }
    state.bytes = S_ISLNK(state.mode) ? QFile::symLinkTarget(path).toUtf8() : readFile(path);
    return state;
}

} // namespace

class tst_CookieFile : public QObject
{
    Q_OBJECT

private slots:
    void emptyJarIsSeventeenBytes();
    void savedJarBytes();
    void loadFile_data();
    void loadFile();
    void randomBytes();
    void directoryAtPath();
    void otherTargetKinds_data();
    void otherTargetKinds();
    void writableFileInClosedDirectory();
    void saveWaitsForAnotherWriter();
    void damagedFileDeletesNothing();
    void lockLeftBehind_data();
    void lockLeftBehind();
    void lockPathNotAFile_data();
    void lockPathNotAFile();
    void attributeChanges_data();
    void attributeChanges();
    void serverCookies_data();
    void serverCookies();
    void unwritableLocation_data();
    void unwritableLocation();
    void failedSaveKeepsOldFileAndRetries();
    void fullDiskKeepsOldFile();
    void unreadableFileNeverOverwritten();
    void newFileIsOwnerOnly();
    void existingFileBecomesOwnerOnly_data();
    void existingFileBecomesOwnerOnly();
    void pathsOthersMayHaveLaid_data();
    void pathsOthersMayHaveLaid();
    void linkLaidAfterTheFileWasOpened();
    void ownLinksFollowed_data();
    void ownLinksFollowed();
    void nonAsciiRoundTrip();
    void emptyPathStaysInMemory_data();
    void emptyPathStaysInMemory();
    void killedWriterLeavesCompleteFile();
};

void tst_CookieFile::emptyJarIsSeventeenBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QCustomCookieJar jar(path);
    QVERIFY(jar.saveCookies());
    QCOMPARE(readFile(path), QByteArray::fromHex("00005588" "0518E808" "0000000B" "00" "00000000"));
}

void tst_CookieFile::savedJarBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QStringList lines;
    {
        QCustomCookieJar jar(path);
        setCookies(jar, { "a=1", "b=two; HttpOnly", "p=3; Max-Age=3600; Secure" });
        for (const QNetworkCookie &cookie : jar.getAllCookies())
            lines.append(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::Full)));
    }

    const QByteArray bytes = readFile(path);
    QVERIFY(bytes.startsWith(QByteArray::fromHex("000055880518E8080000000B00")));
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(1).contains(QLatin1String("HttpOnly")));
    QVERIFY(lines.at(2).contains(QLatin1String("expires=")));
    QCOMPARE(bytes, standardFile(lines));
    // Session cookies are kept like the others.
    QCOMPARE(loadedCookies(path), QStringList({ "a=1", "b=two", "p=3" }));
}

// Files written byte by byte, well formed: each loads as the cookies given.
static void addComposedFileRows()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("cookies");

    const QStringList two { QStringLiteral("a=1; domain=example.com; path=/"),
                            QStringLiteral("b=2; HttpOnly; domain=.example.com; path=/x") };
    QTest::newRow("standard") << standardFile(two) << QStringList({ "a=1", "b=2" });
    QTest::newRow("other header words") << FileBuilder().header(0, 0xFFFFFFFF).list(two).bytes
                                        << QStringList({ "a=1", "b=2" });
    QTest::newRow("empty list") << standardFile({}) << QStringList();
    QTest::newRow("non-ASCII line") << standardFile({ QStringLiteral("n=Gr\u00fc\u00dfe\u4e16\u754c; domain=example.com") })
                                    << QStringList({ QStringLiteral("n=Gr\u00fc\u00dfe\u4e16\u754c") });
    QTest::newRow("empty and null lines")
            << FileBuilder().header().u32(11).u8(0).u32(3).string(QString()).u32(0xFFFFFFFF).string(QStringLiteral("c=3")).bytes
            << QStringList({ "c=3" });
    QTest::newRow("null flag set") << FileBuilder().header().u32(11).u8(1).u32(1).string(QStringLiteral("a=1")).bytes
                                   << QStringList({ "a=1" });
    QTest::newRow("plain string variant") << FileBuilder().header().u32(10).u8(0).string(QStringLiteral("s=1")).bytes
                                          << QStringList({ "s=1" });
    QTest::newRow("bytes after the list") << standardFile(two) + QByteArray(100, '\xff')
                                          << QStringList({ "a=1", "b=2" });
}

void tst_CookieFile::loadFile_data()
{
    addComposedFileRows();

    const QByteArray good = standardFile({ QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3") });
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("header only") << good.left(8) << QStringList();
    QTest::newRow("cut in the count") << good.left(15) << QStringList();
    QTest::newRow("cut in the second line") << good.left(good.size() - 12) << QStringList({ "a=1" });
    QTest::newRow("cut in the last line") << good.left(good.size() - 1) << QStringList({ "a=1", "b=2" });
    QTest::newRow("huge count") << FileBuilder().header().u32(11).u8(0).u32(0x7FFFFFFF)
                                           .string(QStringLiteral("a=1")).string(QStringLiteral("b=2")).bytes
                                << QStringList({ "a=1", "b=2" });
    QTest::newRow("huge count, no lines") << FileBuilder().header().u32(11).u8(0).u32(0xFFFFFFFF).bytes << QStringList();
    QTest::newRow("huge line length") << FileBuilder().header().u32(11).u8(0).u32(2).string(QStringLiteral("a=1"))
                                                 .u32(0x7FFFFFFE).bytes
                                      << QStringList({ "a=1" });
    QTest::newRow("odd line length") << FileBuilder().header().u32(11).u8(0).u32(1).u32(3).u8(0).u8('a').u8(0).bytes
                                     << QStringList();
    QTest::newRow("int variant") << FileBuilder().header().u32(2).u8(0).u32(7).bytes << QStringList();
    QTest::newRow("byte array variant") << FileBuilder().header().u32(12).u8(0).u32(3).u8('a').u8('=').u8('1').bytes
                                        << QStringList();
    QTest::newRow("user type") << FileBuilder().header().u32(1024).u8(0).u32(0x7FFFFFFF).bytes << QStringList();
    QTest::newRow("text file") << QByteArray("a=1; domain=example.com\nb=2\n") << QStringList();
    // Lines another program wrote: what no server or script could store stays out.
    QTest::newRow("control character in a value")
            << standardFile({ QStringLiteral("a=x\u0001y; domain=example.com"), QStringLiteral("b=2") })
            << QStringList({ "b=2" });
    QTest::newRow("carriage return in a value")
            << standardFile({ QStringLiteral("a=x\ry; domain=example.com"), QStringLiteral("b=2") })
            << QStringList({ "b=2" });
    QTest::newRow("DEL in a name") << standardFile({ QStringLiteral("a\u007f=1"), QStringLiteral("b=2") })
                                   << QStringList({ "b=2" });
}

// Well-formed and damaged files alike load what they hold, and loading never
// writes or replaces the file.
void tst_CookieFile::loadFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, cookies);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QVERIFY(writeFile(path, file));
    QCOMPARE(loadedCookies(path), cookies);
    // Loading never writes, and never replaces what it could not read.
    QCOMPARE(readFile(path), file);
    QCOMPARE(entries(dir.path()), QStringList({ "cookies" }));
}

void tst_CookieFile::randomBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QRandomGenerator random(20261224);
    for (int round = 0; round < 200; ++round) {
        QByteArray file(int(random.bounded(1, 4096)), Qt::Uninitialized);
        for (char &c : file)
            c = char(random.bounded(256));
        // Half of them behind a valid start, so the reader gets past the header.
        if (round % 2)
            file.prepend(QByteArray::fromHex("000055880518E8080000000B00"));
        QVERIFY(writeFile(path, file));
        loadedCookies(path);
        QCOMPARE(readFile(path), file);
    }
}

void tst_CookieFile::directoryAtPath()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QVERIFY(QDir().mkdir(path));
    QCustomCookieJar jar(path);
    jar.loadCookies();
    QVERIFY(jar.getAllCookies().isEmpty());
    setCookies(jar, { "a=1" });
    QCOMPARE(namesAndValues(jar.getAllCookies()), QStringList({ "a=1" }));
    QVERIFY(!jar.saveCookies());
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(entries(dir.path()), QStringList({ "cookies" }));
}

// Only a regular file, or nothing, at the path is ever written: anything else
// is neither read nor replaced, and the jar goes on in memory.
void tst_CookieFile::otherTargetKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("symbolic link to a FIFO") << QStringLiteral("link-to-fifo");
    QTest::newRow("character device") << QStringLiteral("char-device");
    QTest::newRow("symbolic link to a directory") << QStringLiteral("link-to-dir");
    QTest::newRow("loop of symbolic links") << QStringLiteral("link-loop");
}

void tst_CookieFile::otherTargetKinds()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    const QString target = dir.filePath(QStringLiteral("target"));
    const QByteArray targetName = QFile::encodeName(kind.startsWith(QLatin1String("link")) ? target : path);
    if (kind == QLatin1String("char-device")) {
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        // The same device as /dev/null, made here: the real /dev is never touched.
        QVERIFY2(::mknod(targetName.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0, strerror(errno));
    } else if (kind == QLatin1String("link-to-dir")) {
        QVERIFY(QDir().mkdir(target));
    } else if (kind == QLatin1String("link-loop")) {
        QVERIFY(QFile::link(path, target));
    } else {
        QVERIFY2(::mkfifo(targetName.constData(), 0600) == 0, strerror(errno));
    }
    if (kind.startsWith(QLatin1String("link")))
        QVERIFY(QFile::link(target, path));
    struct stat before;
    const bool resolves = ::stat(QFile::encodeName(path).constData(), &before) == 0;
    QCOMPARE(resolves, kind != QLatin1String("link-loop"));
    struct stat linkBefore;
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &linkBefore) == 0);
    const QStringList entriesBefore = entries(dir.path());

    {
        QCustomCookieJar jar(path);
        jar.loadCookies();
        setCookies(jar, { "a=1" });
        QVERIFY(!jar.saveCookies());
        QCOMPARE(namesAndValues(jar.getAllCookies()), QStringList({ "a=1" }));
    }
    struct stat after;
    if (resolves) {
        QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_rdev, before.st_rdev);
    }
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &after) == 0);
    QCOMPARE(after.st_ino, linkBefore.st_ino);
    QCOMPARE(after.st_mode, linkBefore.st_mode);
    QCOMPARE(entries(dir.path()), entriesBefore);
    if (kind == QLatin1String("link-to-dir"))
        QVERIFY(entries(target).isEmpty());
}

// A writable cookie file in a directory that refuses new files (no temporary
// beside it, no lock file) is still saved: in place, whole.
void tst_CookieFile::writableFileInClosedDirectory()
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("profile"));
    const QString path = home + QStringLiteral("/cookies");
    QVERIFY(QDir().mkdir(home));
    QVERIFY(writeFile(path, standardFile({ QStringLiteral("old=1; domain=example.com; path=/") })));
    {
        ClosedDirectory closed(home);
        if (!closed.isClosed())
            QSKIP("this file system cannot make a directory refuse new files to root (no immutable flag)");
        QVERIFY(!writeFile(home + QStringLiteral("/probe"), "x"));
        QList<QByteArray> held;
        {
            QCustomCookieJar jar(path);
            jar.loadCookies();
            setCookies(jar, { "a=1", "b=2; HttpOnly" });
            held = rawForms(jar.getAllCookies());
        }
        QCOMPARE(held.size(), 3);
        QCOMPARE(readInNewProcess(path), held);
        QCOMPARE(entries(home), QStringList({ "cookies" }));

        // No room for a larger file: the old one stays whole; with room
        // again, the jar saves what had failed as it goes away.
        const QByteArray saved = readFile(path);
        {
            QCustomCookieJar jar(path);
            jar.loadCookies();
            FileSizeLimit limit(rlim_t(saved.size() + 64));
            QVERIFY(limit.isActive());
            setCookies(jar, { "big=" + QByteArray(40000, 'x') });
            QVERIFY(!jar.saveCookies());
            QCOMPARE(readFile(path), saved);
        }
        QCOMPARE(fileCookies(path).size(), 4);
    }
}

// While another writer holds the lock, the end of a turn does not write; the
// change is saved once the lock is free, merged with what that writer left.
void tst_CookieFile::saveWaitsForAnotherWriter()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QCustomCookieJar jar(path);
    setCookies(jar, { "a=1" });
    const QByteArray saved = readFile(path);
    {
        QLockFile other(path + QStringLiteral(".lock"));
        QVERIFY(other.tryLock(0));
        setCookies(jar, { "b=2" });
        QCOMPARE(readFile(path), saved);
        QVERIFY(writeFile(path, standardFile({ QStringLiteral("c=3; domain=example.com; path=/"),
                                               QStringLiteral("a=1; domain=example.com; path=/") })));
    }
    QTRY_COMPARE_WITH_TIMEOUT(fileCookies(path), QStringList({ "c=3", "a=1", "b=2" }), 10000);

    // A holder that never lets go holds the save up for a few seconds only.
    QLockFile hung(path + QStringLiteral(".lock"));
    QVERIFY(hung.tryLock(0));
    setCookies(jar, { "d=4" });
    QTRY_COMPARE_WITH_TIMEOUT(fileCookies(path), QStringList({ "c=3", "a=1", "b=2", "d=4" }), 20000);
}

// A file someone else cut short loses none of the jar's cookies at the next
// save: what is missing from a damaged file was not deleted.
void tst_CookieFile::damagedFileDeletesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QCustomCookieJar jar(path);
    setCookies(jar, { "a=1", "b=2" });
    const QByteArray saved = readFile(path);
    QVERIFY(writeFile(path, saved.left(saved.size() - 4)));
    setCookies(jar, { "c=3" });
    QCOMPARE(fileCookies(path), QStringList({ "a=1", "b=2", "c=3" }));
}

// A lock file whose writer is gone holds no save back: the next turn's end
// writes.
void tst_CookieFile::lockLeftBehind_data()
{
    QTest::addColumn<QByteArray>("lockContents");
    QTest::newRow("writer killed while making it") << QByteArray();
    QTest::newRow("writer killed while saving") << QByteArray("999999999\ncookie_child\n") + QSysInfo::machineHostName().toUtf8() + '\n';
}

void tst_CookieFile::lockLeftBehind()
{
    QFETCH(QByteArray, lockContents);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    const QString lockPath = path + QStringLiteral(".lock");
    QVERIFY(writeFile(lockPath, lockContents));
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-1), QFileDevice::FileModificationTime));
    lock.close();

    QCustomCookieJar jar(path);
    setCookies(jar, { "a=1" });
    QCOMPARE(fileCookies(path), QStringList({ "a=1" }));
    QCOMPARE(entries(dir.path()), QStringList({ "cookies" }));
}

// Something at the lock's path that no writer made can never be taken: the
// save goes on at the end of its turn, as where no lock file can be made, and
// leaves that thing alone (a FIFO's reader would wait for ever).
void tst_CookieFile::lockPathNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("directory") << QStringLiteral("directory");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
}

void tst_CookieFile::lockPathNotAFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    const QString lockPath = path + QStringLiteral(".lock");
    if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(lockPath));
    else
        QVERIFY2(::mkfifo(QFile::encodeName(lockPath).constData(), 0600) == 0, strerror(errno));

    QCustomCookieJar jar(path);
    setCookies(jar, { "a=1" });
    QCOMPARE(fileCookies(path), QStringList({ "a=1" }));
    setCookies(jar, { "b=2" });
    QCOMPARE(fileCookies(path), QStringList({ "a=1", "b=2" }));
    const QFileInfo lock(lockPath);
    QVERIFY(kind == QLatin1String("directory") ? lock.isDir() : !lock.isFile() && lock.exists());
}

// Each change of one attribute reaches the file: a fresh process reads back
// exactly the cookies the jar holds, every attribute included.
void tst_CookieFile::attributeChanges_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("HttpOnly on to off") << QByteArray("sid=abc; HttpOnly") << QByteArray("sid=abc");
    QTest::newRow("HttpOnly off to on") << QByteArray("sid=abc") << QByteArray("sid=abc; HttpOnly");
    QTest::newRow("Secure on to off") << QByteArray("sid=abc; Secure") << QByteArray("sid=abc");
    QTest::newRow("Secure off to on") << QByteArray("sid=abc") << QByteArray("sid=abc; Secure");
    QTest::newRow("expiry one second later") << QByteArray("sid=abc; Expires=Fri, 01 Jan 2038 00:00:00 GMT")
                                              << QByteArray("sid=abc; Expires=Fri, 01 Jan 2038 00:00:01 GMT");
    QTest::newRow("expiry to none") << QByteArray("sid=abc; Expires=Fri, 01 Jan 2038 00:00:00 GMT")
                                    << QByteArray("sid=abc");
    QTest::newRow("none to expiry") << QByteArray("sid=abc") << QByteArray("sid=abc; Expires=Fri, 01 Jan 2038 00:00:00 GMT");
    QTest::newRow("value") << QByteArray("sid=abc") << QByteArray("sid=abd");
    QTest::newRow("value to empty") << QByteArray("sid=abc") << QByteArray("sid=");
    QTest::newRow("path") << QByteArray("sid=abc; Path=/a") << QByteArray("sid=abc; Path=/b");
    QTest::newRow("host-only to domain") << QByteArray("sid=abc") << QByteArray("sid=abc; Domain=example.com");
    QTest::newRow("every flag at once") << QByteArray("sid=abc; Secure; HttpOnly; Path=/")
                                        << QByteArray("sid=abc; Path=/");
}

void tst_CookieFile::attributeChanges()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QCustomCookieJar jar(path);
    setCookies(jar, { first });
    const QList<QByteArray> before = rawForms(jar.getAllCookies());
    QCOMPARE(readInNewProcess(path), before);
    setCookies(jar, { second });
    const QList<QByteArray> after = rawForms(jar.getAllCookies());
    QVERIFY(after != before);
    QCOMPARE(readInNewProcess(path), after);
}

// Whatever a server sends, the file gives back the cookies the jar keeps, so
// a restarted host sends the same Cookie header. A cookie the file cannot
// keep as it is (a control character, bytes that are not UTF-8, no name) is
// refused on arrival and leaves the cookie of that name as it was.
void tst_CookieFile::serverCookies_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("kept");
    QTest::newRow("plain") << QByteArray("a=1") << true;
    QTest::newRow("quoted value with a space") << QByteArray("a=\"x y\"") << true;
    QTest::newRow("quote cut by a semicolon") << QByteArray("a=\"x;y\"") << true;
    QTest::newRow("unquoted space") << QByteArray("a=x y") << true;
    QTest::newRow("white space around") << QByteArray("  a = 1 ") << true;
    QTest::newRow("equals signs in the value") << QByteArray("a=1=2") << true;
    QTest::newRow("empty value") << QByteArray("a=") << true;
    QTest::newRow("empty quotes") << QByteArray("a=\"\"") << true;
    QTest::newRow("comma") << QByteArray("a=1,b=2") << true;
    QTest::newRow("backslash and quote") << QByteArray("a=\\\"q") << true;
    QTest::newRow("UTF-8 value") << QByteArray("a=\xc3\xa9") << true;
    QTest::newRow("odd path") << QByteArray("a=1; Path=/x y%20") << true;
    QTest::newRow("NUL in the value") << QByteArray("a=x\0y; Domain=example.com", 26) << false;
    QTest::newRow("control character in the value") << QByteArray("a=x\x01y") << false;
    QTest::newRow("DEL in the value") << QByteArray("a=x\x7fy") << false;
    QTest::newRow("control character in the name") << QByteArray("a\x02=1") << false;
    QTest::newRow("bytes that are not UTF-8") << QByteArray("a=\xff\xfe") << false;
    QTest::newRow("no name") << QByteArray("=v") << false;
    QTest::newRow("no equals sign") << QByteArray("v") << false;
}

void tst_CookieFile::serverCookies()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QCustomCookieJar jar(path);
    setCookies(jar, { "a=before; Path=/", "other=1" });
    const QList<QByteArray> before = rawForms(jar.getAllCookies());
    setCookies(jar, { header });
    const QList<QByteArray> held = rawForms(jar.getAllCookies());
    if (kept)
        QVERIFY(held != before);
    else
        QCOMPARE(held, before);
    QCOMPARE(readInNewProcess(path), held);
}

void tst_CookieFile::unwritableLocation_data()
{
    QTest::addColumn<QString>("kind");
    // A read-only directory is no obstacle to a writable file: see
    // writableFileInClosedDirectory.
    QTest::newRow("parent is a regular file") << QStringLiteral("file-parent");
    QTest::newRow("read-only file") << QStringLiteral("read-only-file");
}

void tst_CookieFile::unwritableLocation()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path;
    QByteArray oldBytes;
    if (kind == QLatin1String("file-parent")) {
        QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), "x"));
        path = dir.filePath(QStringLiteral("plain/cookies"));
    } else {
        if (::geteuid() == 0)
            QSKIP("running as root, which writes regardless of permissions");
        path = dir.filePath(QStringLiteral("sub/cookies"));
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("sub"))));
        oldBytes = standardFile({ QStringLiteral("old=1") });
        QVERIFY(writeFile(path, oldBytes));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    }

    QCustomCookieJar jar(path);
    jar.loadCookies();
    setCookies(jar, { "a=1" });
    QVERIFY(!jar.saveCookies());
    // The jar goes on in memory; whatever was on disk is untouched.
    QCOMPARE(namesAndValues(jar.getAllCookies()).last(), QStringLiteral("a=1"));
    if (!oldBytes.isEmpty()) {
        QCOMPARE(readFile(path), oldBytes);
        QCOMPARE(entries(dir.filePath(QStringLiteral("sub"))), QStringList({ "cookies" }));
    } else {
        QCOMPARE(readFile(dir.filePath(QStringLiteral("plain"))), QByteArray("x"));
    }
}

void tst_CookieFile::failedSaveKeepsOldFileAndRetries()
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("profile"));
    const QString moved = dir.filePath(QStringLiteral("profile-away"));
    const QString path = home + QStringLiteral("/cookies");
    QVERIFY(QDir().mkdir(home));

    QCustomCookieJar jar(path);
    setCookies(jar, { "a=1" });
    const QByteArray saved = readFile(path);
    QCOMPARE(fileCookies(path), QStringList({ "a=1" }));

    // The profile directory vanishes behind a regular file: saves fail.
    QVERIFY(QDir().rename(home, moved));
    QVERIFY(writeFile(home, "not a directory"));
    setCookies(jar, { "b=2" });
    QCOMPARE(readFile(moved + QStringLiteral("/cookies")), saved);
    QCOMPARE(entries(moved), QStringList({ "cookies" }));

    // Once it is back, the next change writes the whole set, the missed change too.
    QVERIFY(QFile::remove(home));
    QVERIFY(QDir().rename(moved, home));
    setCookies(jar, { "c=3" });
    QCOMPARE(fileCookies(path), QStringList({ "a=1", "b=2", "c=3" }));
    QCOMPARE(entries(home), QStringList({ "cookies" }));
}

void tst_CookieFile::fullDiskKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QCustomCookieJar jar(path);
    setCookies(jar, { "a=1" });
    const QByteArray saved = readFile(path);
    QVERIFY(!saved.isEmpty());

    // The next file would be far larger than the disk allows: the write fails
    // part way, and the complete old file must stay.
    const QByteArray big = "big=" + QByteArray(40000, 'x');
    {
        FileSizeLimit limit(rlim_t(saved.size() + 64));
        QVERIFY(limit.isActive());
        setCookies(jar, { big });
    }
    QCOMPARE(readFile(path), saved);
    QCOMPARE(entries(dir.path()), QStringList({ "cookies" }));

    // With room again, the next change writes everything.
    setCookies(jar, { "c=3" });
    QCOMPARE(fileCookies(path).size(), 3);
}

void tst_CookieFile::unreadableFileNeverOverwritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    {
        QCustomCookieJar first(path);
        setCookies(first, { "old=1" });
    }
    const QByteArray saved = readFile(path);
    QVERIFY(!saved.isEmpty());

    // Writable but not readable: what it holds cannot be merged, so it is
    // not replaced.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    {
        PermissionBitsHold hold;
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("this process reads files whatever their permissions");
        QCustomCookieJar jar(path);
        jar.loadCookies();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cookie file .* cannot be written \\(it cannot be read")));
        setCookies(jar, { "new=2" });
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readFile(path), saved);

        // Readable again: the next change keeps both.
        setCookies(jar, { "more=3" });
    }
    QCOMPARE(fileCookies(path), QStringList({ "old=1", "new=2", "more=3" }));
}

void tst_CookieFile::newFileIsOwnerOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    const mode_t oldMask = ::umask(022);
    QCustomCookieJar jar(path);
    setCookies(jar, { "secret=1" });
    ::umask(oldMask);
    QCOMPARE(fileMode(path), mode_t(0600));
    setCookies(jar, { "secret=2" });
    QCOMPARE(fileMode(path), mode_t(0600));
}

// Whatever a file had, after a save it is its owner's alone: another user
// who made it readable beforehand reads no cookie.
void tst_CookieFile::existingFileBecomesOwnerOnly_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("0666") << 0666 << false;
    QTest::newRow("0644") << 0644 << false;
    QTest::newRow("0640") << 0640 << false;
    QTest::newRow("0666, written in place") << 0666 << true;
}

void tst_CookieFile::existingFileBecomesOwnerOnly()
{
    QFETCH(int, mode);
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("profile"));
    const QString path = home + QStringLiteral("/cookies");
    QVERIFY(QDir().mkdir(home));
    QVERIFY(writeFile(path, standardFile({ QStringLiteral("old=1; domain=example.com; path=/") })));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    QScopedPointer<ClosedDirectory> closed(inPlace ? new ClosedDirectory(home) : nullptr);
    if (closed && !closed->isClosed())
        QSKIP("this file system cannot make a directory refuse new files to root (no immutable flag)");
    QCustomCookieJar jar(path);
    jar.loadCookies();
    setCookies(jar, { "secret=1" });
    QCOMPARE(fileCookies(path), QStringList({ "old=1", "secret=1" }));
    QCOMPARE(fileMode(path), mode_t(0600));
}

// A cookie file, or a link on the way to it, that another user may have laid
// is neither read nor written: the jar keeps its cookies in memory, says why
// once, and every file stays exactly as it was.
void tst_CookieFile::pathsOthersMayHaveLaid_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another user's link in a sticky directory, to the host's file")
            << QStringLiteral("other-link") << QStringLiteral("is a symbolic link that belongs to another user");
    QTest::newRow("another user's 0666 file in a sticky directory")
            << QStringLiteral("other-file") << QStringLiteral("belongs to another user");
    QTest::newRow("another user's link to a directory on the way")
            << QStringLiteral("other-directory-link") << QStringLiteral("is a symbolic link that belongs to another user");
    QTest::newRow("the host's own link in a sticky directory")
            << QStringLiteral("own-link") << QStringLiteral("is a symbolic link in a directory every user may write to");
}

void tst_CookieFile::pathsOthersMayHaveLaid()
{
    QFETCH(QString, layout);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Another user reaches the sticky directory inside, as they would /tmp.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0711) == 0);
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const QString victims = dir.filePath(QStringLiteral("victims"));
    QVERIFY(QDir().mkdir(victims));
    const QString victim = victims + QStringLiteral("/cookies");
    QVERIFY(writeFile(victim, "the host's own file\n"));
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0644) == 0);

    QString path = shared + QStringLiteral("/cookies");
    QString planted;
    if (layout == QLatin1String("other-link")) {
        planted = runAsOtherUser({ QStringLiteral("ln"), QStringLiteral("-s"), victim, path });
    } else if (layout == QLatin1String("other-file")) {
        planted = runAsOtherUser({ QStringLiteral("sh"), QStringLiteral("-c"),
                                   QStringLiteral("umask 0; printf planted > \"$0\""), path });
    } else if (layout == QLatin1String("other-directory-link")) {
        planted = runAsOtherUser({ QStringLiteral("ln"), QStringLiteral("-s"), victims, shared + QStringLiteral("/profile") });
        path = shared + QStringLiteral("/profile/cookies");
    } else {
        QVERIFY(QFile::link(victim, path));
    }
    if (!planted.isEmpty())
        QSKIP(qPrintable(planted));
    const QStringList filesBefore = entries(shared) + entries(victims);
    const FileState victimBefore = fileState(victim);
    const FileState pathBefore = fileState(path);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^setCookiePath\\(\".*\"\\): refused, \".*\" %1; "
                                                                         "the cookies are kept in memory only$")
                                                                  .arg(QRegularExpression::escape(reason))));
    QxCookieOperations::checkCookiePath(path);
    {
        QCustomCookieJar jar(path);
        jar.loadCookies();
        QVERIFY(jar.getAllCookies().isEmpty());
        setCookies(jar, { "sid=secret" });
        QVERIFY(!jar.saveCookies());
        QCOMPARE(namesAndValues(jar.getAllCookies()), QStringList({ "sid=secret" }));
    }
    QVERIFY(fileState(victim) == victimBefore);
    QVERIFY(fileState(path) == pathBefore);
    QCOMPARE(entries(shared) + entries(victims), filesBefore);
}

// A link laid where the cookie file was, after the jar took the path, is not
// written through: the save fails as for an unwritable file, the jar keeps
// its changes, and the file the link names is untouched.
void tst_CookieFile::linkLaidAfterTheFileWasOpened()
{
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QVERIFY(writeFile(victim, "the host's own file\n"));
    const QString path = shared + QStringLiteral("/cookies");
    QCustomCookieJar jar(path);
    setCookies(jar, { "a=1" });
    QCOMPARE(fileCookies(path), QStringList({ "a=1" }));

    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(victim, path));
    const FileState victimBefore = fileState(victim);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cookie file \".*\" cannot be written \\(\".*\" is a symbolic "
                                                                         "link in a directory every user may write to\\)")));
    setCookies(jar, { "b=2" });
    QVERIFY(!jar.saveCookies());
    QVERIFY(fileState(victim) == victimBefore);
    QCOMPARE(namesAndValues(jar.getAllCookies()), QStringList({ "a=1", "b=2" }));
    QCOMPARE(entries(shared), QStringList({ "cookies" }));
    QCOMPARE(entries(dir.path()), QStringList({ "shared", "victim" }));
}

// The host's own links to its own files lead the cookies there, and the file
// becomes its owner's alone; the link stays a link.
void tst_CookieFile::ownLinksFollowed_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("absolute") << QStringLiteral("%1/real/cookies");
    QTest::newRow("relative, through ..") << QStringLiteral("../real/cookies");
}

void tst_CookieFile::ownLinksFollowed()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real/cookies"));
    const QString path = dir.filePath(QStringLiteral("profile/cookies"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("real"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("profile"))));
    QVERIFY(writeFile(real, standardFile({ QStringLiteral("old=1; domain=example.com; path=/") })));
    QVERIFY(::chmod(QFile::encodeName(real).constData(), 0644) == 0);
    QVERIFY(::symlink(QFile::encodeName(target.replace(QLatin1String("%1"), dir.path())).constData(),
                      QFile::encodeName(path).constData()) == 0);
    {
        QCustomCookieJar jar(path);
        jar.loadCookies();
        QCOMPARE(namesAndValues(jar.getAllCookies()), QStringList({ "old=1" }));
        setCookies(jar, { "a=1" });
        setCookies(jar, { "b=2" });
    }
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(fileCookies(real), QStringList({ "old=1", "a=1", "b=2" }));
    QCOMPARE(fileMode(real), mode_t(0600));
    QCOMPARE(entries(dir.filePath(QStringLiteral("real"))), QStringList({ "cookies" }));
    QCOMPARE(entries(dir.filePath(QStringLiteral("profile"))), QStringList({ "cookies" }));
}

void tst_CookieFile::nonAsciiRoundTrip()
{
    // Reading must not depend on the locale's codec.
    QTextCodec *const localeCodec = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    const QString name = QStringLiteral("\u540d\u524d");
    const QString value = QStringLiteral("Gr\u00fc\u00dfe \u4e16\u754c \u2713");
    {
        QCustomCookieJar jar(path);
        jar.setCookiesFromUrl({ QNetworkCookie(name.toUtf8(), value.toUtf8()) }, exampleUrl);
    }
    const QByteArray bytes = readFile(path);
    QTextCodec::setCodecForLocale(localeCodec);

    // The line holds the characters themselves, not their UTF-8 bytes as Latin-1.
    QVERIFY(bytes.contains(FileBuilder().string(name + QLatin1Char('=') + value).bytes.mid(4)));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    const QStringList loaded = loadedCookies(path);
    QTextCodec::setCodecForLocale(localeCodec);
    QCOMPARE(loaded, QStringList({ name + QLatin1Char('=') + value }));
}

// A path that names no file keeps the jar in memory and creates nothing.
void tst_CookieFile::emptyPathStaysInMemory_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << QString();
    // The system would cut it at the NUL and make the lock file under the cut name.
    QTest::newRow("NUL character") << QStringLiteral("cookies\u0000.dat");
    QTest::newRow("NUL character at the end") << QStringLiteral("cookies\u0000");
}

void tst_CookieFile::emptyPathStaysInMemory()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    QCustomCookieJar jar(path);
    jar.loadCookies();
    setCookies(jar, { "a=1" });
    QVERIFY(!jar.saveCookies());
    QCOMPARE(namesAndValues(jar.getAllCookies()), QStringList({ "a=1" }));
    QVERIFY(entries(dir.path()).isEmpty());
    QDir::setCurrent(QDir::rootPath());
}

// A writer killed at any moment leaves a file that loads completely, holding
// one whole generation, never older than one seen before, and every cookie of
// every event-loop turn the writer had ended before the kill.
void tst_CookieFile::killedWriterLeavesCompleteFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QRandomGenerator random(1224);
    QElapsedTimer budget;
    budget.start();
    int lastGeneration = -1;
    int kills = 0;
    for (; kills < 36 && budget.elapsed() < 40000; ++kills) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(QXTEST_COOKIE_CHILD), { QStringLiteral("churn"), path });
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        // Its first turn has ended.
        QVERIFY(child.waitForReadyRead(10000));
        // Varied moments: right away, within a save, after many saves.
        const int delayMs = int(random.bounded(kills % 3 == 0 ? 2 : 60));
        if (delayMs)
            QTest::qWait(delayMs);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QList<QByteArray> reports = child.readAllStandardOutput().trimmed().split('\n');
        QVERIFY(reports.last().startsWith("ended "));
        const int lastEnded = reports.last().mid(6).toInt();

        const QByteArray bytes = readFile(path);
        const QStringList lines = QxCookieStore::parse(bytes);
        QCOMPARE(QxCookieStore::serialize(lines), bytes);
        QCustomCookieJar jar(path);
        jar.loadCookies();
        const QList<QNetworkCookie> cookies = jar.getAllCookies();
        QByteArray generation;
        QSet<QByteArray> names;
        for (const QNetworkCookie &cookie : cookies) {
            names.insert(cookie.name());
            if (!cookie.name().startsWith('c'))
                continue;
            const QByteArray g = cookie.value().split('-').first();
            if (generation.isEmpty())
                generation = g;
            QCOMPARE(g, generation);
        }
        const int g = generation.toInt();
        QVERIFY2(g >= lastEnded, qPrintable(QStringLiteral("generation %1 on disk, %2 ended").arg(g).arg(lastEnded)));
        QVERIFY(g >= lastGeneration);
        lastGeneration = g;
        QCOMPARE(cookies.size(), 200 + g + 1);
        for (int turn = 0; turn <= g; ++turn)
            QVERIFY(names.contains("t" + QByteArray::number(turn)));
        // A kill between the temporary file's link and its rename may leave
        // that complete temporary file, and a kill during a save its lock
        // file; nothing else is left over.
        for (const QString &entry : entries(dir.path()))
            QVERIFY2(entry == QLatin1String("cookies") || entry.startsWith(QLatin1String("cookies.")), qPrintable(entry));
    }
    QVERIFY2(kills >= 12, "too few kills in the time budget");
    qInfo("%d kills, last generation %d", kills, lastGeneration);
}

QTEST_GUILESS_MAIN(tst_CookieFile)
#include "tst_cookiefile.moc"
