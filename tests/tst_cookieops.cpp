// SPDX-License-Identifier: MIT
// Cookies as a host page sees them: setCookiePath and the cookie slots of an
// embedded view, cookies from a real HTTP server and from page scripts, and
// the cookie file across views and processes.

#include "CookieFileFormat.h"
#include "FileSizeLimit.h"
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Identifies one version of the file: every save puts a new file in place.
struct FileStamp {
    ino_t inode = 0;
    qint64 changedNs = -1;
    bool operator==(const FileStamp &other) const { return inode == other.inode && changedNs == other.changedNs; }
};

// The jar saves once, when the event-loop turn of the changes ends: the
// readers of the file below end the test's turn first.
void endTurn()
{
    QCoreApplication::processEvents();
}

FileStamp stamp(const QString &path)
{
    endTurn();
    struct stat info;
    FileStamp result;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        result.inode = info.st_ino;
        result.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    }
    return result;
}



QStringList fileLines(const QString &path)
{
    endTurn();
    return CookieFileFormat::lines(path);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QStringList fixtureLines {
    QStringLiteral("a=1; domain=.example.com; path=/"),
    QStringLiteral("b=2; domain=example.com; path=/"),
    QStringLiteral("c=3; HttpOnly; domain=www.example.com; path=/"),
    QStringLiteral("a=4; secure; domain=shop.example.com; path=/shop"),
    QStringLiteral("d=5; domain=example.org; path=/"),
    QStringLiteral("e=; domain=example.com; path=/"),
    QStringLiteral("x=old; expires=Thu, 01-Jan-1970 00:00:00 GMT; domain=old.example.net; path=/"),
};
const QString fixtureAll = QStringLiteral("a=1;b=2;c=3;a=4;d=5;e=;x=old");

// A host page with one view whose jar holds the fixture's cookies.
class Fixture
{
public:
    bool start(const QString &pageUrl)
    {
        path = dir.filePath(QStringLiteral("cookies"));
        if (!writeFile(path, CookieFileFormat::bytes(fixtureLines)) || !host.start())
            return false;
        host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
        if (!pageUrl.isEmpty()
            && !host.runAndWaitLoad(QStringLiteral("v0.html('<p>page</p>', %1)").arg(TestHost::jsString(pageUrl))))
            return false;
        return true;
    }
    QString js(const QString &script) { return host.js(script).toString(); }
    QString all() { return js(QStringLiteral("v0.getCookie('', '.')")); }

    QTemporaryDir dir;
    QString path;
    TestHost host;
};

} // namespace

class tst_CookieOps : public QObject
{
    Q_OBJECT

private slots:
    void nothingWithoutJar();
    void serverCookiesPersist();
    void rejectedCookiesStillRewrite();
    void sameCookieHeaderAfterRestart();
    void getCookie_data();
    void getCookie();
    void removal_data();
    void removal();
    void setCookie_data();
    void setCookie();
    void setCookieDefaultsToPageHost();
    void setCookieString_data();
    void setCookieString();
    void anotherPath();
    void damagedFile();
    void badArguments();
    void refusedArguments_data();
    void refusedArguments();
    void namelessCookiesNotStored();
    void savedAtOnceWhenPathChanges();
    void savedWhenTheHostQuits();
    void viewsShareOneFile_data();
    void viewsShareOneFile();
    void processesShareOneFile();
    void failedSaveKept_data();
    void failedSaveKept();
};

void tst_CookieOps::nothingWithoutJar()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response response;
    response.body = "<html><body>set</body></html>";
    response.headers = { { "Set-Cookie", "s=1" } };
    server.setRoute("/set", response);

    TestHost host;
    QVERIFY(host.start());
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(server.url(QStringLiteral("/set")))));
    host.js(QStringLiteral("v0.setCookie('k', 'v', '127.0.0.1'); v0.setCookieString('m=1', '127.0.0.1');"
                           "v0.deleteCookie('s', '127.0.0.1'); v0.clearCookie('127.0.0.1')"));
    QCOMPARE(host.js(QStringLiteral("v0.getCookie('', '127.0.0.1')")).toString(), QString());
    QCOMPARE(host.js(QStringLiteral("v0.getCookie('s')")).toString(), QString());
    // The default jar got the server's cookie; the slots do not reach it.
    QCOMPARE(host.viewJs(QStringLiteral("document.cookie")).toString(), QStringLiteral("s=1"));

    // A jar installed now starts from its file only.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
    QCOMPARE(host.js(QStringLiteral("v0.getCookie('', '127.0.0.1')")).toString(), QString());
    QVERIFY(!QFile::exists(path));
}

// Session, persistent, HttpOnly and page-script cookies, several per reply,
// come back in a new view and in a new process from the same file.
void tst_CookieOps::serverCookiesPersist()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response set;
    set.body = "<html><body>set</body></html>";
    set.headers = { { "Set-Cookie", "s=session" },
                    { "Set-Cookie", "p=persist; Max-Age=3600; Path=/" },
                    { "Set-Cookie", "h=secret; HttpOnly" },
                    { "Set-Cookie", "bad=1; Domain=other.example" } };
    server.setRoute("/set", set);
    server.setRoute("/echo", "<html><body>echo</body></html>");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    const QString expected = QStringLiteral("s=session;p=persist;h=secret;js=1;u=Gr\u00fc\u00dfe \u4e16\u754c");
    {
        TestHost host;
        QVERIFY(host.start());
        host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
        QVERIFY(!QFile::exists(path));
        QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(server.url(QStringLiteral("/set")))));
        // The load may end in the turn whose end saves the reply's cookies.
        endTurn();
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        host.viewJs(QStringLiteral("document.cookie = 'js=1'"));
        host.js(QStringLiteral("v0.setCookie('u', %1, '127.0.0.1')").arg(TestHost::jsString(QStringLiteral("Gr\u00fc\u00dfe \u4e16\u754c"))));
        QCOMPARE(host.js(QStringLiteral("v0.getCookie('', '127.0.0.1')")).toString(), expected);
        QCOMPARE(host.js(QStringLiteral("v0.getCookie()")).toString(), expected);
        QCOMPARE(fileLines(path).size(), 5);
    }

    {
        TestHost host;
        QVERIFY(host.start());
        host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
        QCOMPARE(host.js(QStringLiteral("v0.getCookie('', '127.0.0.1')")).toString(), expected);
        server.clearRequests();
        QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(server.url(QStringLiteral("/echo")))));
        const QByteArray sent = server.requests().value(0).headers.value("cookie");
        for (const char *cookie : { "s=session", "p=persist", "h=secret", "js=1" })
            QVERIFY2(sent.contains(cookie), sent.constData());
        QCOMPARE(host.js(QStringLiteral("v0.getCookie('u')")).toString(), QStringLiteral("Gr\u00fc\u00dfe \u4e16\u754c"));
    }

    QProcess child;
    child.start(QStringLiteral(QXTEST_COOKIE_CHILD), { QStringLiteral("host"), path, QStringLiteral("127.0.0.1") });
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), expected);
}

void tst_CookieOps::rejectedCookiesStillRewrite()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response reject;
    reject.body = "<html><body>reject</body></html>";
    reject.headers = { { "Set-Cookie", "bad=1; Domain=other.example" } };
    server.setRoute("/reject", reject);
    server.setRoute("/plain", "<html><body>plain</body></html>");

    Fixture fixture;
    QVERIFY(fixture.start(QString()));
    const FileStamp before = stamp(fixture.path);
    QVERIFY(fixture.host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(server.url(QStringLiteral("/plain")))));
    QVERIFY(stamp(fixture.path) == before);
    QVERIFY(fixture.host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(server.url(QStringLiteral("/reject")))));
    QVERIFY(!(stamp(fixture.path) == before));
    QCOMPARE(fileLines(fixture.path), fixtureLines);
}

// Whatever cookies a server sends, a restarted host sends the same Cookie
// header as before; the ones the file could not keep were never taken.
void tst_CookieOps::sameCookieHeaderAfterRestart()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response set;
    set.body = "<html><body>set</body></html>";
    set.headers = { { "Set-Cookie", "plain=1" },
                    { "Set-Cookie", "quoted=\"x y\"" },
                    { "Set-Cookie", "spaced=a b" },
                    { "Set-Cookie", "utf8=Gr\xc3\xbc\xc3\x9f" "e" },
                    { "Set-Cookie", "secret=1; HttpOnly" },
                    { "Set-Cookie", "lasting=1; Max-Age=3600" },
                    { "Set-Cookie", "scoped=1; Path=/echo" },
                    { "Set-Cookie", QByteArray("nul=x\0y; Path=/", 16) },
                    { "Set-Cookie", "control=a\x01" "b" },
                    { "Set-Cookie", "latin1=\xe9t\xe9" } };
    server.setRoute("/set", set);
    server.setRoute("/echo", "<html><body>echo</body></html>");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));

    const auto sentCookies = [&](bool first) {
        TestHost host;
        if (!host.start())
            return QByteArray("no host");
        host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
        if (first && !host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(server.url(QStringLiteral("/set")))))
            return QByteArray("no load");
        server.clearRequests();
        if (!host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(server.url(QStringLiteral("/echo")))))
            return QByteArray("no load");
        return server.requests().value(0).headers.value("cookie");
    };
    const QByteArray before = sentCookies(true);
    for (const char *kept : { "plain=1", "quoted=\"x y\"", "spaced=a b", "secret=1", "lasting=1", "scoped=1" })
        QVERIFY2(before.contains(kept), before.constData());
    for (const char *refused : { "nul=", "control=", "latin1=" })
        QVERIFY2(!before.contains(refused), before.constData());
    QCOMPARE(sentCookies(false), before);
}

void tst_CookieOps::getCookie_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("expected");

    QTest::newRow("all of a domain and its sub-domains") << "" << "" << "example.com" << "a=1;b=2;c=3;a=4;e=";
    QTest::newRow("by name") << "" << "b" << "example.com" << "2";
    QTest::newRow("first of a name wins") << "" << "a" << "example.com" << "1";
    QTest::newRow("sub-domain's own cookie") << "" << "a" << "shop.example.com" << "4";
    QTest::newRow("sub-domain without the parent's dot cookie") << "" << "" << "www.example.com" << "c=3";
    QTest::newRow("leading dot, sub-domains too") << "" << "" << ".example.com" << "a=1;c=3;a=4";
    QTest::newRow("any substring") << "" << "" << "example" << fixtureAll;
    QTest::newRow("case-sensitive domain") << "" << "" << "Example.com" << "";
    QTest::newRow("case-sensitive name") << "" << "B" << "example.com" << "";
    QTest::newRow("unknown name") << "" << "zz" << "example.com" << "";
    QTest::newRow("empty value") << "" << "e" << "example.com" << "";
    QTest::newRow("expired cookie is still read") << "" << "x" << "old.example.net" << "old";
    QTest::newRow("page host by default") << "http://www.example.com/" << "" << "" << "c=3";
    QTest::newRow("page host by default, by name") << "http://shop.example.com/" << "a" << "" << "4";
    QTest::newRow("empty page host") << "" << "" << "" << "";
    QTest::newRow("empty page host, by name") << "" << "a" << "" << "";
    QTest::newRow("local file page") << "file:///tmp/page.html" << "" << "" << "";
}

void tst_CookieOps::getCookie()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFETCH(QString, domain);
    QFETCH(QString, expected);
    Fixture fixture;
    QVERIFY(fixture.start(page));
    const FileStamp before = stamp(fixture.path);
    QCOMPARE(fixture.js(QStringLiteral("v0.getCookie(%1, %2)").arg(TestHost::jsString(name), TestHost::jsString(domain))),
             expected);
    QVERIFY(stamp(fixture.path) == before);
}

void tst_CookieOps::removal_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<bool>("rewritten");

    QTest::newRow("delete a name in every matching domain") << "" << "v0.deleteCookie('a', 'example.com')"
                                                            << "b=2;c=3;d=5;e=;x=old" << true;
    QTest::newRow("delete, sub-domain misses the parent's dot cookie") << "" << "v0.deleteCookie('a', 'www.example.com')"
                                                                       << fixtureAll << false;
    QTest::newRow("delete with an empty name") << "" << "v0.deleteCookie('', 'example.com')" << fixtureAll << false;
    QTest::newRow("delete an unknown name") << "" << "v0.deleteCookie('zz', 'example.com')" << fixtureAll << false;
    QTest::newRow("delete on an empty page host") << "" << "v0.deleteCookie('a')" << fixtureAll << false;
    QTest::newRow("delete on the page host") << "http://shop.example.com/" << "v0.deleteCookie('a')"
                                             << "a=1;b=2;c=3;d=5;e=;x=old" << true;
    QTest::newRow("delete an expired cookie") << "" << "v0.deleteCookie('x', 'old.example.net')"
                                              << "a=1;b=2;c=3;a=4;d=5;e=" << true;
    QTest::newRow("clear a domain") << "" << "v0.clearCookie('example.com')" << "d=5;x=old" << true;
    QTest::newRow("clear, nothing matches") << "" << "v0.clearCookie('nothing.test')" << fixtureAll << false;
    QTest::newRow("clear on an empty page host") << "" << "v0.clearCookie()" << fixtureAll << false;
    QTest::newRow("clear on the page host") << "http://www.example.com/" << "v0.clearCookie()"
                                            << "a=1;b=2;a=4;d=5;e=;x=old" << true;
}

void tst_CookieOps::removal()
{
    QFETCH(QString, page);
    QFETCH(QString, script);
    QFETCH(QString, remaining);
    QFETCH(bool, rewritten);
    Fixture fixture;
    QVERIFY(fixture.start(page));
    const QByteArray before = CookieFileFormat::bytes(fixtureLines);
    const FileStamp beforeStamp = stamp(fixture.path);

    fixture.host.js(script);
    QCOMPARE(fixture.all(), remaining);
    QCOMPARE(!(stamp(fixture.path) == beforeStamp), rewritten);
    if (!rewritten) {
        QFile file(fixture.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    // What the file holds now is what the jar holds.
    fixture.host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(fixture.path)));
    QCOMPARE(fixture.all(), remaining);
}

void tst_CookieOps::setCookie_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("domain");

    const QString example = QStringLiteral("example.com");
    QTest::newRow("ASCII") << "k" << "v" << example;
    QTest::newRow("value with equals signs") << "k" << "x=y=z" << example;
    QTest::newRow("non-ASCII") << QStringLiteral("\u540d\u524d") << QStringLiteral("Gr\u00fc\u00dfe \u4e16\u754c \u2713 \U0001F36A")
                               << example;
    QTest::newRow("replaces a stored cookie") << "b" << "new" << example;
    // Qt keeps such a host name in Unicode or in ACE form, by its top-level domain.
    QTest::newRow("host name outside ASCII, kept in Unicode") << "k" << "v" << QStringLiteral("b\u00fccher.de");
    QTest::newRow("host name outside ASCII, kept in ACE") << "k" << "v" << QStringLiteral("b\u00fccher.example");
    QTest::newRow("ACE spelling of a name kept in Unicode") << "k" << "v" << QStringLiteral("xn--bcher-kva.de");
    QTest::newRow("IPv6 address") << "k" << "v" << QStringLiteral("[::1]");
}

void tst_CookieOps::setCookie()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, domain);
    Fixture fixture;
    QVERIFY(fixture.start(QString()));
    const FileStamp before = stamp(fixture.path);
    const QString k = TestHost::jsString(key);
    const QString d = TestHost::jsString(domain);
    fixture.host.js(QStringLiteral("v0.setCookie(%1, %2, %3)").arg(k, TestHost::jsString(value), d));
    QCOMPARE(fixture.js(QStringLiteral("v0.getCookie(%1, %2)").arg(k, d)), value);
    QVERIFY(!(stamp(fixture.path) == before));
    fixture.host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(fixture.path)));
    QCOMPARE(fixture.js(QStringLiteral("v0.getCookie(%1, %2)").arg(k, d)), value);
    QCOMPARE(fileLines(fixture.path).size(), fixtureLines.size() + (key == QLatin1String("b") ? 0 : 1));
}

void tst_CookieOps::setCookieDefaultsToPageHost()
{
    Fixture fixture;
    QVERIFY(fixture.start(QStringLiteral("http://www.example.com/")));
    fixture.host.js(QStringLiteral("v0.setCookie('k', 'v')"));
    QCOMPARE(fixture.js(QStringLiteral("v0.getCookie()")), QStringLiteral("c=3;k=v"));
    QVERIFY(fileLines(fixture.path).last().contains(QLatin1String("domain=www.example.com")));
}

void tst_CookieOps::setCookieString_data()
{
    QTest::addColumn<QString>("cookieString");
    QTest::addColumn<QString>("expected");

    QTest::newRow("header form") << "a=1; b=2" << "a=1;b=2";
    QTest::newRow("no spaces") << "a=1;b=2" << "a=1;b=2";
    QTest::newRow("white space around names and values") << "  a = 1 ;\tb=2  " << "a=1;b=2";
    QTest::newRow("value keeps its equals signs") << "a=1;b=x=y;c;;" << "a=1;b=x=y";
    QTest::newRow("later wins") << "a=1; a=2" << "a=2";
    QTest::newRow("no pair") << "c" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_CookieOps::setCookieString()
{
    QFETCH(QString, cookieString);
    QFETCH(QString, expected);
    TestHost host;
    QVERIFY(host.start());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
    host.js(QStringLiteral("v0.setCookieString(%1, 'example.com')").arg(TestHost::jsString(cookieString)));
    QCOMPARE(host.js(QStringLiteral("v0.getCookie('', 'example.com')")).toString(), expected);
    host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
    QCOMPARE(host.js(QStringLiteral("v0.getCookie('', 'example.com')")).toString(), expected);
}

// A second setCookiePath drops the first jar and its file; an empty path
// gives a jar in memory only.
void tst_CookieOps::anotherPath()
{
    Fixture fixture;
    QVERIFY(fixture.start(QString()));
    const QString second = fixture.dir.filePath(QStringLiteral("second"));
    QVERIFY(writeFile(second, CookieFileFormat::bytes({ QStringLiteral("z=9; domain=example.com; path=/") })));
    const FileStamp first = stamp(fixture.path);

    fixture.host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(second)));
    QCOMPARE(fixture.all(), QStringLiteral("z=9"));
    fixture.host.js(QStringLiteral("v0.setCookie('y', '8', 'example.com')"));
    QCOMPARE(fileLines(second).size(), 2);
    QVERIFY(stamp(fixture.path) == first);

    QDir::setCurrent(fixture.dir.path());
    fixture.host.js(QStringLiteral("v0.setCookiePath('')"));
    QCOMPARE(fixture.all(), QString());
    fixture.host.js(QStringLiteral("v0.setCookie('m', '1', 'example.com')"));
    QCOMPARE(fixture.all(), QStringLiteral("m=1"));
    QCOMPARE(fileLines(second).size(), 2);
    QCOMPARE(QDir(fixture.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ "cookies", "second" }));
    QDir::setCurrent(QDir::rootPath());
}

// A file whose list claims 0x7FFFFFFF lines: the host lives on with the lines
// present, and the file is left alone until the next change replaces it.
void tst_CookieOps::damagedFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QByteArray bytes = CookieFileFormat::bytes({ QStringLiteral("a=1; domain=example.com; path=/"),
                                    QStringLiteral("b=2; domain=example.com; path=/") });
    bytes.replace(13, 4, QByteArray::fromHex("7FFFFFFF"));
    QVERIFY(writeFile(path, bytes));

    TestHost host;
    QVERIFY(host.start());
    host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
    QCOMPARE(host.js(QStringLiteral("v0.getCookie('', 'example.com')")).toString(), QStringLiteral("a=1;b=2"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    file.close();
    host.js(QStringLiteral("v0.setCookie('c', '3', 'example.com')"));
    QCOMPARE(fileLines(path).size(), 3);
}

void tst_CookieOps::badArguments()
{
    Fixture fixture;
    QVERIFY(fixture.start(QString()));
    const QString huge = QStringLiteral("'x'.repeat(4 * 1024 * 1024)");
    const QStringList calls {
        QStringLiteral("v0.getCookie(undefined, undefined)"),
        QStringLiteral("v0.getCookie(%1, %1)").arg(huge),
        QStringLiteral("v0.setCookie(undefined, undefined, undefined)"),
        QStringLiteral("v0.setCookie('', '', 'example.com')"),
        QStringLiteral("v0.setCookie('k', 'v', 'exa mple/..:%%')"),
        QStringLiteral("v0.setCookie(%1, %1, 'example.com')").arg(huge),
        QStringLiteral("v0.setCookieString(%1, 'example.com')").arg(huge),
        QStringLiteral("v0.setCookieString(';;;===;', 'example.com')"),
        QStringLiteral("v0.deleteCookie(undefined, undefined)"),
        QStringLiteral("v0.clearCookie(undefined)"),
    };
    for (const QString &call : calls)
        fixture.host.js(call);
    fixture.host.js(QStringLiteral("v0.setCookie('k', 'v', 'example.com')"));
    QCOMPARE(fixture.js(QStringLiteral("v0.getCookie('k', 'example.com')")), QStringLiteral("v"));
    QVERIFY(!fileLines(fixture.path).isEmpty());
}

// A name or value that would end the cookie early, and so add an attribute, a
// cookie or a request header, makes the slot do nothing: nothing is stored,
// the file is not written, and the server sees only the cookie it had.
void tst_CookieOps::refusedArguments_data()
{
    QTest::addColumn<QString>("call");
    const auto set = [](const char *key, const char *value) {
        return QStringLiteral("v0.setCookie(%1, %2, '127.0.0.1')").arg(QLatin1String(key), QLatin1String(value));
    };
    const auto setString = [](const char *cookieString) {
        return QStringLiteral("v0.setCookieString(%1, '127.0.0.1')").arg(QLatin1String(cookieString));
    };
    QTest::newRow("CR LF and a header in a value") << set("'hdr'", "'x\\r\\nX-Injected: yes'");
    QTest::newRow("LF and a cookie line for another domain")
        << set("'hdr'", "'x\\nevil=1; domain=other.example; path=/'");
    QTest::newRow("CR alone in a value") << set("'hdr'", "'x\\rX-Injected: yes'");
    QTest::newRow("semicolon adds an attribute") << set("'hdr'", "'x; HttpOnly'");
    QTest::newRow("semicolon adds a domain") << set("'hdr'", "'x; domain=other.example'");
    QTest::newRow("NUL in a value") << set("'hdr'", "'x\\u0000y'");
    QTest::newRow("other control character in a value") << set("'hdr'", "'x\\u0001y'");
    QTest::newRow("equals sign in a name") << set("'a=b'", "'1'");
    QTest::newRow("space in a name") << set("'a b'", "'1'");
    QTest::newRow("tab in a name") << set("'a\\tb'", "'1'");
    QTest::newRow("semicolon in a name") << set("'a;X-Injected'", "'1'");
    QTest::newRow("CR LF in a name") << set("'X-Injected: yes\\r\\nhdr'", "'1'");
    QTest::newRow("NUL in a name") << set("'a\\u0000b'", "'1'");
    QTest::newRow("white space around a value") << set("'hdr'", "' x '");
    QTest::newRow("empty name") << set("''", "'1'");
    QTest::newRow("empty name and value") << set("''", "''");
    QTest::newRow("string: CR LF and a header") << setString("'a=1\\r\\nX-Injected: yes'");
    QTest::newRow("string: LF and a cookie line") << setString("'a=1\\nevil=1; domain=other.example'");
    QTest::newRow("string: NUL") << setString("'a=1\\u0000b'");
    QTest::newRow("string: space inside a name") << setString("'a b=1'");
    QTest::newRow("string: empty name") << setString("'=1'");
    QTest::newRow("string: good parts beside a refused one") << setString("'a=1; b=x\\u0000y; c=3'");
}

void tst_CookieOps::refusedArguments()
{
    QFETCH(QString, call);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/echo", "<html><body>echo</body></html>");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    TestHost host;
    QVERIFY(host.start());
    host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
    host.js(QStringLiteral("v0.setCookie('s', '1', '127.0.0.1')"));
    const QStringList before = fileLines(path);
    QCOMPARE(before.size(), 1);
    const FileStamp beforeStamp = stamp(path);

    host.js(call);
    QVERIFY(stamp(path) == beforeStamp);
    QCOMPARE(host.js(QStringLiteral("v0.getCookie('', '.')")).toString(), QStringLiteral("s=1"));
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(server.url(QStringLiteral("/echo")))));
    const TestHttpServer::Request request = server.requests().value(0);
    QCOMPARE(request.path, QByteArray("/echo"));
    QCOMPARE(request.headers.value("cookie"), QByteArray("s=1"));
    QVERIFY(!request.headers.contains("x-injected"));
    QCOMPARE(fileLines(path), before);
}

// A cookie without a name, from a server or a page script, is not stored, so
// an empty name keeps meaning "every cookie" to the reading slots.
void tst_CookieOps::namelessCookiesNotStored()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response set;
    set.body = "<html><body>set</body></html>";
    set.headers = { { "Set-Cookie", "=v1" }, { "Set-Cookie", "v2" }, { "Set-Cookie", "named=1" } };
    server.setRoute("/set", set);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    TestHost host;
    QVERIFY(host.start());
    host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(server.url(QStringLiteral("/set")))));
    host.viewJs(QStringLiteral("document.cookie = '=v3'; document.cookie = 'v4'"));
    QCOMPARE(host.js(QStringLiteral("v0.getCookie()")).toString(), QStringLiteral("named=1"));
    QCOMPARE(host.viewJs(QStringLiteral("document.cookie")).toString(), QStringLiteral("named=1"));
    QCOMPARE(fileLines(path), QStringList({ QStringLiteral("named=1; domain=127.0.0.1; path=/") }));
    host.js(QStringLiteral("v0.deleteCookie('')"));
    QCOMPARE(host.js(QStringLiteral("v0.getCookie()")).toString(), QStringLiteral("named=1"));
}

// Changes not saved yet reach the file as soon as the view is given another
// path, within the same turn.
void tst_CookieOps::savedAtOnceWhenPathChanges()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));
    TestHost host;
    QVERIFY(host.start());
    host.js(QStringLiteral("v0.setCookiePath(%1); v0.setCookie('a', '1', 'example.com'); v0.setCookiePath(%2);"
                           "v0.setCookie('b', '2', 'example.com')")
                .arg(TestHost::jsString(first), TestHost::jsString(second)));
    QCOMPARE(CookieFileFormat::lines(first), QStringList({ QStringLiteral("a=1; domain=example.com; path=/") }));
    QVERIFY(!QFile::exists(second));
    QCOMPARE(fileLines(second), QStringList({ QStringLiteral("b=2; domain=example.com; path=/") }));
}

// A host that quits without tearing its views down keeps the cookies of its
// last turn.
void tst_CookieOps::savedWhenTheHostQuits()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(QXTEST_COOKIE_CHILD), { QStringLiteral("quit"), path, QStringLiteral("example.com") });
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(CookieFileFormat::lines(path), QStringList({ QStringLiteral("q=1; domain=example.com; path=/") }));
}

// Views of one process naming one file, however spelled, share its cookies:
// each sees what the other sets and deletes, and the file keeps them all.
void tst_CookieOps::viewsShareOneFile_data()
{
    QTest::addColumn<QString>("otherSpelling");
    QTest::newRow("dot and dot-dot") << QStringLiteral("./sub/../cookies");
    // The file does not exist yet: the link names the file it will make.
    QTest::newRow("link to the file to be made") << QStringLiteral("link");
}

void tst_CookieOps::viewsShareOneFile()
{
    QFETCH(QString, otherSpelling);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("sub"))));
    QVERIFY(QFile::link(path, dir.filePath(QStringLiteral("link"))));
    otherSpelling = dir.filePath(otherSpelling);
    {
        TestHost host;
        QVERIFY(host.start(2));
        host.js(QStringLiteral("v0.setCookiePath(%1); v1.setCookiePath(%2)")
                    .arg(TestHost::jsString(path), TestHost::jsString(otherSpelling)));
        host.js(QStringLiteral("v0.setCookie('a', '1', 'example.com'); v1.setCookie('b', '2', 'example.com');"
                               "v1.setCookie('gone', '3', 'example.com')"));
        host.js(QStringLiteral("v0.deleteCookie('gone', 'example.com')"));
        QCOMPARE(host.js(QStringLiteral("v0.getCookie('', 'example.com')")).toString(), QStringLiteral("a=1;b=2"));
        QCOMPARE(host.js(QStringLiteral("v1.getCookie('', 'example.com')")).toString(), QStringLiteral("a=1;b=2"));
        // A view that names the file again still shares it.
        host.js(QStringLiteral("v1.setCookiePath(%1)").arg(TestHost::jsString(path)));
        host.js(QStringLiteral("v1.setCookie('c', '4', 'example.com')"));
        QCOMPARE(host.js(QStringLiteral("v0.getCookie('c', 'example.com')")).toString(), QStringLiteral("4"));
    }
    QCOMPARE(fileLines(path).size(), 3);
    QProcess child;
    child.start(QStringLiteral(QXTEST_COOKIE_CHILD), { QStringLiteral("host"), path, QStringLiteral("example.com") });
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), QStringLiteral("a=1;b=2;c=4"));
}

// Two host processes set 100 cookies each on one file at the same time, and
// one deletes a cookie the file held: every cookie set survives, and the
// deleted one stays deleted.
void tst_CookieOps::processesShareOneFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QVERIFY(writeFile(path, CookieFileFormat::bytes({ QStringLiteral("gone=1; domain=example.com; path=/"),
                                         QStringLiteral("kept=1; domain=example.com; path=/") })));
    const int perProcess = 100;
    QList<QProcess *> children;
    for (const char *side : { "p", "q" }) {
        QStringList arguments { QStringLiteral("edit"), path, QStringLiteral("example.com") };
        if (side[0] == 'p')
            arguments.append(QStringLiteral("gone"));
        for (int i = 0; i < perProcess; ++i)
            arguments.append(QStringLiteral("%1%2=%3").arg(QLatin1String(side)).arg(i).arg(i));
        QProcess *child = new QProcess(this);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QStringLiteral(QXTEST_COOKIE_CHILD), arguments);
        children.append(child);
    }
    const auto readLine = [](QProcess *child) {
        QElapsedTimer waited;
        waited.start();
        // A busy machine may keep a child silent for seconds: wait on until it
        // prints its line, ends, or a minute has passed.
        while (!child->canReadLine() && waited.elapsed() < 60000) {
            if (!child->waitForReadyRead(1000) && child->state() == QProcess::NotRunning)
                break;
        }
        return child->readLine().trimmed();
    };
    for (QProcess *child : children)
        QCOMPARE(readLine(child), QByteArray("ready"));
    // Sent to both before either is waited for: a QProcess writes only when
    // its own events run, so the second would start after the first ended.
    for (QProcess *child : children) {
        child->write("go\n");
        QVERIFY(child->waitForBytesWritten(5000));
    }
    for (QProcess *child : children) {
        QCOMPARE(readLine(child), QByteArray("done"));
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitCode(), 0);
        delete child;
    }

    QStringList expected { QStringLiteral("kept=1") };
    for (const char *side : { "p", "q" }) {
        for (int i = 0; i < perProcess; ++i)
            expected.append(QStringLiteral("%1%2=%3").arg(QLatin1String(side)).arg(i).arg(i));
    }
    QStringList stored;
    for (const QString &line : fileLines(path))
        stored.append(line.section(QLatin1Char(';'), 0, 0));
    std::sort(expected.begin(), expected.end());
    std::sort(stored.begin(), stored.end());
    QCOMPARE(stored, expected);
}

// A save that fails on a full disk keeps its changes: once there is room
// again they are saved at the teardown, by the retry that follows the failure,
// or with the next change. The failure is logged, naming the file and not the
// cookie.
void tst_CookieOps::failedSaveKept_data()
{
    QTest::addColumn<QString>("disk"); // a small tmpfs filled up, or a file size limit
    QTest::addColumn<QString>("then");

    for (const char *disk : { "tmpfs", "size limit" }) {
        for (const char *then : { "teardown", "retry", "next change" })
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(disk), QLatin1String(then))))
                    << QString::fromLatin1(disk) << QString::fromLatin1(then);
    }
}

void tst_CookieOps::failedSaveKept()
{
    QFETCH(QString, disk);
    QFETCH(QString, then);
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(home));
    const QByteArray mountPoint = QFile::encodeName(home);
    const bool tmpfs = disk == QLatin1String("tmpfs");
    if (tmpfs && ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("no tmpfs can be mounted here (it takes root)");
    const auto unmount = qScopeGuard([&] {
        if (tmpfs)
            ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    const QString path = home + QStringLiteral("/cookies");
    const QString filler = home + QStringLiteral("/filler");
    const QByteArray secret = "secret-" + QByteArray(3000, 'q');
    QStringList expected { QStringLiteral("a=1") };
    {
        TestHost host;
        QVERIFY(host.start());
        host.js(QStringLiteral("v0.setCookiePath(%1); v0.setCookie('a', '1', 'example.com')").arg(TestHost::jsString(path)));
        QCOMPARE(fileLines(path).size(), 1);
        const QByteArray saved = CookieFileFormat::bytes(fileLines(path));

        QScopedPointer<FileSizeLimit> limit;
        if (tmpfs) {
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (fill.write(block) == block.size()) {
            }
        } else {
            limit.reset(new FileSizeLimit(rlim_t(saved.size() + 64)));
            QVERIFY(limit->isActive());
        }
        const QString quotedPath = QRegularExpression::escape(QLatin1Char('"') + path + QLatin1Char('"'));
        // A full disk has no room for the lock file either.
        if (tmpfs)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cookie file %1: saved without its lock").arg(quotedPath)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cookie file %1 cannot be written \\([^)]+\\);"
                                                                             " the changes are kept and saved again soon$")
                                                                      .arg(quotedPath)));
        host.js(QStringLiteral("v0.setCookie('q0', %1, 'example.com')").arg(TestHost::jsString(QString::fromLatin1(secret))));
        QCOMPARE(fileLines(path).size(), 1);
        expected.append(QStringLiteral("q0=") + QString::fromLatin1(secret));

        // Room again.
        limit.reset();
        QVERIFY(!tmpfs || QFile::remove(filler));
        if (then == QLatin1String("teardown")) {
            // The host page removes the view; its jar goes with it and saves.
            QPointer<QObject> view = host.view(0);
            host.js(QStringLiteral("document.getElementById('v0').remove()"));
            QTRY_VERIFY_WITH_TIMEOUT(!view, 1500);
        } else if (then == QLatin1String("retry")) {
            QTRY_COMPARE_WITH_TIMEOUT(fileLines(path).size(), 2, 10000);
        } else {
            host.js(QStringLiteral("v0.setCookie('q1', '2', 'example.com')"));
            expected.append(QStringLiteral("q1=2"));
        }
        QStringList stored;
        for (const QString &line : fileLines(path))
            stored.append(line.section(QLatin1Char(';'), 0, 0));
        QCOMPARE(stored, expected);
    }
}

QTEST_MAIN(tst_CookieOps)
#include "tst_cookieops.moc"
