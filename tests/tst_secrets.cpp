// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sys/stat.h>

// Secrets planted everywhere a host can hand one over (a URL's user name,
// password, query and fragment, cookie values, proxy credentials, script
// code) never appear in anything printed: the library's log, read through a
// message handler, and the capture tool's output and report. Every secret
// holds "SECRET"; nothing else that is printed does.
namespace {

const QByteArray secret = "SECRET";

QStringList s_lines;
QtMessageHandler s_previous = nullptr;

// Every line, of any category: Qt's and QtWebKit's own would count too.
void keepLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    s_lines.append(QString::fromLatin1(context.category) + QLatin1String(": ") + text);
    s_previous(type, context, text);
}

bool logged(const QString &text)
{
    for (const QString &line : qAsConst(s_lines)) {
        if (line.contains(text))
            return true;
    }
    return false;
}

// A gzip header over bytes that inflate to nothing.
QByteArray damagedGzip()
{
    return QByteArray::fromHex("1f8b0800000000000003") + QByteArray(64, '\xff');
}

} // namespace

class tst_Secrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void libraryLog_data();
    void libraryLog();
    void captureTool_data();
    void captureTool();

private:
    QString fill(QString text) const;

    QTemporaryDir m_dir;
    TestHttpServer m_server;
    TestHost *m_host = nullptr;
};

void tst_Secrets::initTestCase()
{
    qRegisterMetaType<QProcess::ExitStatus>();
    s_previous = qInstallMessageHandler(keepLine);
    QLoggingCategory::setFilterRules(QStringLiteral("qxwebkit.*.info=true"));
    QVERIFY(m_dir.isValid());
    QVERIFY(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("fifo"))).constData(), 0600) == 0);
    QCoreApplication::addLibraryPath(TestHost::pluginDirectory());

    QVERIFY(m_server.listen());
    const QByteArray page = "<html><head><title>page</title></head><body style='margin:0'><div style='width:60px;height:40px'></div></body></html>";
    TestHttpServer::Response withCookie;
    withCookie.body = page;
    withCookie.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("tracker=SECRET-cookie; Domain=other.example")));
    m_server.setRoute("/page", withCookie);
    TestHttpServer::Response cached;
    cached.body = page;
    cached.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
    m_server.setRoute("/cached", cached);
    TestHttpServer::Response damaged;
    damaged.body = damagedGzip();
    damaged.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    m_server.setRoute("/damaged", damaged);
    TestHttpServer::Response slow;
    slow.body = page;
    slow.delayMs = 5000;
    m_server.setRoute("/slow", slow);
    m_server.setRoute("/gone", page, "text/html", 404);
}

QString tst_Secrets::fill(QString text) const
{
    const QString server = m_server.url(QString());
    QString withUser = server;
    withUser.replace(QLatin1String("http://"), QLatin1String("http://SECRET-user:SECRET-password@"));
    return text.replace(QLatin1String("%AUTH%"), withUser)
            .replace(QLatin1String("%SERVER%"), server)
            .replace(QLatin1String("%DIR%"), m_dir.path())
            .replace(QLatin1String("%CLOSED%"), QString::number(TestHttpServer::closedPort()));
}

void tst_Secrets::cleanup()
{
    // A view's teardown logs too (a cookie file that cannot be written).
    delete m_host;
    m_host = nullptr;
    for (const QString &line : qAsConst(s_lines))
        QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
    s_lines.clear();
}

void tst_Secrets::libraryLog_data()
{
    QTest::addColumn<QString>("script");
    // What the log shows in place of the secrets.
    QTest::addColumn<QString>("shown");

    const QString jar = QStringLiteral("v0.setCookiePath('%DIR%/cookies.dat'); ");
    const QString long_ = QStringLiteral(" + new Array(2097152).join('a')");

    QTest::newRow("over-long location with user, password and query")
            << "v0.nav('%AUTH%/long?token=SECRET-token'" + long_ + ")" << "nav(\"%SERVER%/long?\u2026\"): longer than";
    QTest::newRow("over-long location with a fragment") << "v0.autoNav('%AUTH%/long#SECRET-fragment'" + long_ + ")"
                                                        << "autoNav(\"%SERVER%/long\"): longer than";
    QTest::newRow("over-long javascript: location") << "v0.nav('javascript:SECRET_code()'" + long_ + ")"
                                                    << "nav(\"javascript:<script of 2097164 characters>\")";
    QTest::newRow("FIFO location with a query") << "v0.nav('file://%DIR%/fifo?token=SECRET-token')"
                                                << "nav(\"file://%DIR%/fifo?\u2026\"): neither a regular file";
    QTest::newRow("eval with JavaScript off") << "v0.disableJavascript(true); v0.eval('var SECRET_code = 1')"
                                              << "eval(<script of 19 characters>): JavaScript is switched off";
    QTest::newRow("saveAsCache of a URL never loaded")
            << "v0.saveAsCache('%AUTH%/never?code=SECRET-token#SECRET-fragment', '%DIR%/out')"
            << "saveAsCache(\"%SERVER%/never?\u2026\", \"%DIR%/out\"): the URL is not in the disk cache";
    QTest::newRow("saveAsCache with the cache off") << "v0.disableDiskCache(true); v0.saveAsCache('%AUTH%/cached?code=SECRET-token', '%DIR%/out')"
                                                    << "saveAsCache(\"%SERVER%/cached?\u2026\", \"%DIR%/out\"): the disk cache is off";
    QTest::newRow("saveAsCache into a directory")
            << "v0.onFinished.connect(function (sender, url) { if (/cached/.test(url)) sender.saveAsCache(url, '%DIR%'); });"
               " v0.nav('%AUTH%/cached?code=SECRET-token')"
            << "saveAsCache(\"%SERVER%/cached?\u2026\", \"%DIR%\"): the file cannot be written";
    QTest::newRow("cookie before a cookie file") << "v0.setCookie('session', 'SECRET-cookie', 'example.org')"
                                                 << "setCookie: no cookie file yet";
    QTest::newRow("cookie value that would inject a header") << jar + "v0.setCookie('session', 'SECRET-cookie\\r\\nX: 1', 'example.org')"
                                                             << "setCookie(\"session\"): the value holds a control character";
    QTest::newRow("cookie string refused") << jar + "v0.setCookieString('a=SECRET-cookie; b c=SECRET-cookie', 'example.org')"
                                           << "setCookieString: the cookie \"b c\" is refused";
    QTest::newRow("cookie string without a pair") << jar + "v0.setCookieString('SECRET-cookie', 'example.org')"
                                                  << "setCookieString: no name=value pair";
    QTest::newRow("cookies for a file that cannot be written")
            << "v0.setCookiePath('%DIR%/missing/cookies.dat'); v0.setCookie('a', 'SECRET-cookie', 'example.org');"
               " v0.setCookieString('b=SECRET-cookie', 'example.org')"
            << "cookie file \"%DIR%/missing/cookies.dat\" cannot be written";
    QTest::newRow("server cookie for another domain") << jar + "v0.nav('%AUTH%/page?token=SECRET-token')"
                                                      << "cookie \"tracker\" from \"127.0.0.1\" refused";
    QTest::newRow("SOCKS proxy credentials") << "v0.socks5Proxy('SECRET-user:SECRET-password@127.0.0.1', 70000, 'SECRET-user', 'SECRET-password')"
                                             << "socks5Proxy(\"127.0.0.1\", 70000, ...): the port 70000 is outside";
    QTest::newRow("HTTP proxy with credentials in its host") << "v0.httpProxy('SECRET-user:SECRET-password@proxy.lan', 99999)"
                                                             << "httpProxy(\"proxy.lan\"): the port \"proxy.lan\" is not a number";
    QTest::newRow("HTTP proxy with a user in its host") << "v0.httpProxy('SECRET-user@proxy.lan', 99999)"
                                                        << "httpProxy(\"proxy.lan\", 99999): the port 99999 is outside";
    QTest::newRow("HTTP proxy text with a user") << "v0.httpProxy('SECRET-user@proxy.lan:abc')"
                                                 << "httpProxy(\"proxy.lan:abc\"): the port \"abc\" is not a number";
    QTest::newRow("nested view in a web page") << "v0.html('<object type=\"application/x-morvanta-webkit\"></object>',"
                                                  " 'http://SECRET-user:SECRET-password@page.invalid/?token=SECRET-token');"
                                                  " v0.eval('document.body.offsetHeight')"
                                               << "nested view refused in \"http://page.invalid/?\u2026\"";
    QTest::newRow("reply with a damaged compressed body") << "v0.nav('%AUTH%/damaged?token=SECRET-token')"
                                                          << "Failed the reply for \"%SERVER%/damaged?\u2026\" with a damaged compressed body";
}

void tst_Secrets::libraryLog()
{
    QFETCH(QString, script);
    QFETCH(QString, shown);

    m_host = new TestHost(this);
    QVERIFY(m_host->start(1, 400, 300));
    s_lines.clear();
    m_host->js(fill(script));
    const QString wanted = fill(shown);
    QVERIFY2(QTest::qWaitFor([&] { return logged(wanted); }, 5000),
             qPrintable(QStringLiteral("wanted \"%1\", got:\n%2").arg(wanted, s_lines.join(QLatin1Char('\n')))));
    // Anything else the call leads to has come by now; cleanup() reads it all.
    QTest::qWait(200);
}

void tst_Secrets::captureTool_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    // In what the tool printed, in place of the secrets.
    QTest::addColumn<QString>("shown");

    const QString report = QStringLiteral("--report=%DIR%/report.json");
    QTest::newRow("picture of a URL with user, password, query and fragment")
            << QStringList { report, "--cookie-file", "%DIR%/tool-cookies.dat", "%AUTH%/page?token=SECRET-token#SECRET-fragment", "%DIR%/a.png" }
            << QByteArray() << 0 << "loading %SERVER%/page?\u2026: 100%";
    QTest::newRow("report on standard output") << QStringList { "--report", "-", "%AUTH%/page?token=SECRET-token", "%DIR%/b.png" }
                                               << QByteArray() << 0 << "\"url\":\"%SERVER%/page?\u2026\"";
    QTest::newRow("failed load") << QStringList { report, "%AUTH%/gone?token=SECRET-token", "%DIR%/c.png" } << QByteArray() << 3
                                 << "could not load %SERVER%/gone?\u2026: HTTP status 404";
    QTest::newRow("time-out") << QStringList { report, "--timeout", "1", "%AUTH%/slow?token=SECRET-token", "%DIR%/d.png" } << QByteArray() << 4
                              << "timed out after 1 s loading %SERVER%/slow?\u2026";
    QTest::newRow("--wait-js that never comes true") << QStringList { report, "--timeout", "1", "--wait-js", "window.SECRET_flag", "%SERVER%/page", "%DIR%/j.png" }
                                                     << QByteArray() << 4 << "waiting for <script of 18 characters> to be true";
    QTest::newRow("malformed proxy") << QStringList { "--proxy", "socks5://SECRET-user:SECRET-password@127.0.0.1:port?SECRET-token", "%SERVER%/page", "%DIR%/e.png" }
                                     << QByteArray() << 2 << "not 'socks5://127.0.0.1:port?\u2026'";
    QTest::newRow("HTTP proxy with a password") << QStringList { "--proxy", "http://SECRET-user:SECRET-password@127.0.0.1:3128", "%SERVER%/page", "%DIR%/f.png" }
                                                << QByteArray() << 2 << "an HTTP proxy takes no user name or password";
    QTest::newRow("dead SOCKS proxy with a password")
            << QStringList { report, "--proxy", "socks5://SECRET-user:SECRET-password@127.0.0.1:%CLOSED%", "%AUTH%/page?token=SECRET-token", "%DIR%/g.png" }
            << QByteArray() << 3 << "could not load %SERVER%/page?\u2026";
    QTest::newRow("batch") << QStringList { report, "--batch", "-", "--jobs", "2" }
                           << QByteArray("%AUTH%/page?token=SECRET-token h.png\n%AUTH%/gone?token=SECRET-token i.png\n") << 7
                           << "failed: %SERVER%/gone?\u2026 -> i.png: could not load %SERVER%/gone?\u2026";
    QTest::newRow("batch line of another shape") << QStringList { "--batch", "-" } << QByteArray("%AUTH%/page?token=SECRET-token\n") << 2
                                                 << "- line 1: expected URL OUT, got 1 field(s)";
}

void tst_Secrets::captureTool()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, shown);

    QFile::remove(m_dir.filePath(QStringLiteral("report.json")));
    for (QString &argument : arguments)
        argument = fill(argument);
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // What pages and servers sent is told too.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qxwebkit.*.info=true"));
    tool.setProcessEnvironment(environment);
    tool.setWorkingDirectory(m_dir.path());
    QSignalSpy finished(&tool, SIGNAL(finished(int, QProcess::ExitStatus)));
    tool.start(QStringLiteral(QXWEBKIT_CAPTURE_TOOL), arguments);
    tool.write(fill(QString::fromUtf8(input)).toUtf8());
    tool.closeWriteChannel();
    // The server answers in this process's event loop.
    if (!finished.wait(30000)) {
        tool.kill();
        tool.waitForFinished(3000);
        QFAIL("the tool did not end");
    }
    QFile reportFile(m_dir.filePath(QStringLiteral("report.json")));
    const QByteArray report = reportFile.open(QIODevice::ReadOnly) ? reportFile.readAll() : QByteArray();
    const QByteArray printed = tool.readAllStandardOutput() + tool.readAllStandardError() + report;
    QCOMPARE(tool.exitCode(), exitCode);
    QVERIFY2(printed.contains(fill(shown).toUtf8()), printed.constData());
    QVERIFY2(!printed.contains(secret), printed.constData());
    if (arguments.first().startsWith(QLatin1String("--report=")))
        QVERIFY2(report.contains("\"url\":\"" + m_server.url(QString()).toUtf8()), report.constData());
}

QTEST_MAIN(tst_Secrets)
#include "tst_secrets.moc"
