// SPDX-License-Identifier: MIT
#include "CookieFileFormat.h"
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QxHostPluginFactory.h>
#include <QxWebKitPluginInterface.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Every refusal leaves one line in the log: a host page makes each call as a
// host developer would, and the lines are read through a message handler.
namespace {

struct Line {
    QString category;
    QtMsgType type;
    QString text;
};

// The lines of the current test, and of the whole run.
QList<Line> s_lines;
QList<Line> s_all;
QtMessageHandler s_previous = nullptr;

void keepLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QString category = QString::fromLatin1(context.category);
    if (category.startsWith(QLatin1String("qxwebkit."))) {
        s_lines.append(Line { category, type, text });
        s_all.append(s_lines.last());
    }
    s_previous(type, context, text);
}

int countLines(const QList<Line> &lines, const QString &category, QtMsgType type, const QString &text)
{
    int count = 0;
    for (const Line &line : lines) {
        if (line.category == category && line.type == type && line.text.contains(text))
            ++count;
    }
    return count;
}

QString described(const QList<Line> &lines)
{
    QStringList all;
    for (const Line &line : lines)
        all.append(line.category + QLatin1String(": ") + line.text);
    return all.join(QLatin1Char('\n'));
}

bool copyTo(const QString &from, const QString &dir, const QString &name)
{
    return QFile::copy(from, QDir(dir).filePath(name));
}

} // namespace

class tst_RefusalLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusals_data();
    void refusals();
    void autoNavToAMissingFrame();
    void brokenPluginInLibraryPaths();
    void hostPluginDirectory_data();
    void hostPluginDirectory();

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_libraries;
    TestHttpServer m_server;
    TestHost *m_host = nullptr;
};

void tst_RefusalLog::initTestCase()
{
    s_previous = qInstallMessageHandler(keepLine);
    // What pages and servers sent that was turned away is informational.
    QLoggingCategory::setFilterRules(QStringLiteral("qxwebkit.*.info=true"));

    QVERIFY(m_dir.isValid() && m_libraries.isValid());
    QVERIFY(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("fifo"))).constData(), 0600) == 0);
    QFile file(m_dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a directory\n") > 0);
    file.close();
    // A cookie file another program wrote, with a line no jar would keep.
    QFile written(m_dir.filePath(QStringLiteral("written.dat")));
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write(CookieFileFormat::bytes({ QStringLiteral("good=1; domain=example.org; path=/"),
                                            QStringLiteral("bad=SECRET\u0001; domain=example.org; path=/") }));
    written.close();

    // Nested views, and a library that does not load, in the library paths.
    QVERIFY(copyTo(QStringLiteral(QXTEST_PLUGIN_BROKEN), m_libraries.path(), QStringLiteral("libqxtest_broken.so")));
    QCoreApplication::addLibraryPath(TestHost::pluginDirectory());
    QCoreApplication::addLibraryPath(m_libraries.path());

    QVERIFY(m_server.listen());
    TestHttpServer::Response cached;
    cached.body = "<title>cached</title>";
    cached.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
    m_server.setRoute("/cached", cached);
    TestHttpServer::Response foreign;
    foreign.body = "<title>foreign</title>";
    foreign.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("tracker=1; Domain=other.example")));
    m_server.setRoute("/foreign-cookie", foreign);
    // --- Downloads ---
    TestHttpServer::Response attachment;
    attachment.contentType = "application/octet-stream";
    attachment.body = "0123456789";
    attachment.headers.append(qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=\"../up.txt\"")));
    m_server.setRoute("/attachment", attachment);
    // Pages that open windows, or close their own, from their own script.
    m_server.setRoute("/opens", "<script>window.open('/next', 'w', 'width=1')</script>");
    m_server.setRoute("/opens-blank", "<script>window.open('', 'b')</script>");
    m_server.setRoute("/opens-closing", "<script>window.open('/closes')</script>");
    m_server.setRoute("/posts", "<form id=\"f\" action=\"/next\" method=\"post\" target=\"_blank\"><input name=\"q\" value=\"1\"></form>"
                                "<script>document.getElementById('f').submit()</script>");
    m_server.setRoute("/closes", "<script>window.close()</script>");
    m_server.setRoute("/next", "<title>next</title>");
}

void tst_RefusalLog::init()
{
    m_host = new TestHost(this);
    QVERIFY(m_host->start(1, 400, 300));
    s_lines.clear();
}

void tst_RefusalLog::cleanup()
{
    delete m_host;
    m_host = nullptr;
}

void tst_RefusalLog::refusals_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("text");
    // Handed to the call, and never to appear in the log.
    QTest::addColumn<QString>("secret");

    const QString view = QStringLiteral("qxwebkit.view");
    const QString cookies = QStringLiteral("qxwebkit.cookies");
    const QString network = QStringLiteral("qxwebkit.network");
    const QString jar = QStringLiteral("v0.setCookiePath('%DIR%/cookies.dat'); ");

    QTest::newRow("empty location") << "v0.nav('')" << view << true
                                    << "nav(\"\"): the location is empty or only white space; nothing loaded" << QString();
    QTest::newRow("blank location") << "v0.autoNav(' \\n')" << view << true
                                    << "autoNav(\" \\n\"): the location is empty" << QString();
    QTest::newRow("over-long location") << "v0.nav('http://example.org/' + new Array(2097152).join('a'))" << view << true
                                        << "... (2097170 characters)): longer than the 2097152 characters" << QString();
    QTest::newRow("FIFO location") << "v0.nav('file://%DIR%/fifo')" << view << true
                                   << "nav(\"file://%DIR%/fifo\"): neither a regular file nor a directory" << QString();
    QTest::newRow("eval without JavaScript") << "v0.disableJavascript(true); v0.eval('SECRET + 1')" << view << true
                                             << "eval(<script of 10 characters>): JavaScript is switched off" << "SECRET";
    QTest::newRow("overlay on a FIFO") << "v0.setLoadingVisible(true, '%DIR%/fifo')" << view << true
                                       << "setLoadingVisible(true, \"%DIR%/fifo\"): not a regular file" << QString();
    QTest::newRow("missing overlay animation") << "v0.setLoadingVisible(true, '%DIR%/spinner.gif')" << view << true
                                               << "setLoadingVisible(true, \"%DIR%/spinner.gif\"): no such file" << QString();
    QTest::newRow("find without text") << "v0.companion.find('')" << view << true
                                       << "find: no text to find (clearFind ends a search); nothing done" << QString();
    QTest::newRow("zoom out of range") << "v0.companion.setZoom(0.1)" << view << true
                                       << "setZoom(0.1): not a factor from 0.25 to 5; the zoom stays 1" << QString();
    QTest::newRow("overlay that is no animation") << "v0.setLoadingVisible(true, '%DIR%/file')" << view << true
                                                  << "\"%DIR%/file\"): not an animation Qt can read" << QString();

    QTest::newRow("hosts that are none") << "v0.companion.blockHosts(['ads.example', 'not a host', ''])" << network << true
                                          << "blockHosts: 2 of 3 entries are no host names (the first \"not a host\"); they are left out"
                                          << QString();
    QTest::newRow("empty URL pattern") << "v0.companion.blockUrl(' ')" << network << true
                                       << "blockUrl(\" \"): the pattern is empty; nothing blocked" << QString();
    QTest::newRow("no such resource") << "v0.companion.blockResource('ads')" << network << true
                                      << "blockResource(\"ads\"): no such kind of resource" << QString();
    QTest::newRow("header value with a line break") << "v0.companion.setRequestHeader('X-A', 'b\\r\\nX-Evil: 1')" << network << true
                                                    << "setRequestHeader(\"X-A\"): the value holds a line break or a NUL; no rule added"
                                                    << "X-Evil";
    QTest::newRow("header that frames the request") << "v0.companion.setRequestHeader('Content-Length', '0')" << network << true
                                                    << "setRequestHeader(\"Content-Length\"): the header frames the request itself"
                                                    << QString();
    QTest::newRow("redirect to a relative URL") << "v0.companion.redirectRequests('*', 'elsewhere')" << network << true
                                                << "the target is no absolute URL; no rule added" << QString();
    QTest::newRow("scheme the view serves") << "v0.companion.serveScheme('http', '%DIR%')" << network << true
                                            << "serveScheme(\"http\", \"%DIR%\"): a scheme the view serves itself; nothing served"
                                            << QString();
    QTest::newRow("scheme without its directory") << "v0.companion.serveScheme('app', '%DIR%/missing')" << network << true
                                                  << "the directory does not exist; nothing served" << QString();
    QTest::newRow("answer nobody waits for") << "v0.companion.answerSchemeRequest(99, 200, 'text/plain', 'x')" << network << true
                                             << "answerSchemeRequest(99): no request waits with that id" << QString();
    QTest::newRow("PDF option it does not know") << "v0.companion.printToPdf('%DIR%/x.pdf', { colour: true })"
                                                 << QStringLiteral("qxwebkit.capture") << true
                                                 << "printToPdf(\"%DIR%/x.pdf\"): \"colour\" is no PDF option; nothing printed"
                                                 << QString();
    QTest::newRow("PDF into no directory") << "v0.companion.printToPdf('%DIR%/missing/x.pdf')"
                                           << QStringLiteral("qxwebkit.capture") << true
                                           << "QxPdfPrinter::print: refused: no directory for \"%DIR%/missing/x.pdf\"" << QString();
    QTest::newRow("cookie before a cookie file") << "v0.setCookie('theme', 'dark', 'example.org')" << cookies << true
                                                 << "setCookie: no cookie file yet (call setCookiePath first); nothing stored"
                                                 << QString();
    QTest::newRow("cookie path is a directory") << "v0.setCookiePath('%DIR%')" << cookies << true
                                                << "setCookiePath(\"%DIR%\"): not a regular file; the cookies are kept in memory only"
                                                << QString();
    QTest::newRow("cookie path is a FIFO") << "v0.setCookiePath('%DIR%/fifo')" << cookies << true
                                           << "setCookiePath(\"%DIR%/fifo\"): not a regular file" << QString();
    QTest::newRow("cookie file in a missing directory") << "v0.setCookiePath('%DIR%/missing/cookies.dat')" << cookies << true
                                                        << "setCookiePath(\"%DIR%/missing/cookies.dat\"): its directory does not exist"
                                                        << QString();
    QTest::newRow("cookie file that cannot be written, once for a run of saves")
            << "v0.setCookiePath('%DIR%/missing/cookies.dat'); v0.setCookie('a', 'SECRET', 'example.org');"
               " setTimeout(function () { v0.setCookie('b', 'SECRET', 'example.org'); }, 100)"
            << cookies << true << "cookie file \"%DIR%/missing/cookies.dat\" cannot be written (" << "SECRET";
    QTest::newRow("line of a cookie file that no jar keeps") << "v0.setCookiePath('%DIR%/written.dat')" << cookies << false
                                                             << "cookie file \"%DIR%/written.dat\": a cookie without a name or with a control character is skipped"
                                                             << "SECRET";
    QTest::newRow("cookie value that would inject a header")
            << jar + "v0.setCookie('session', 'SECRET\\r\\nX-Injected: 1', 'example.org')" << cookies << true
            << "setCookie(\"session\"): the value holds a control character; nothing stored" << "SECRET";
    QTest::newRow("cookie name with a space") << jar + "v0.setCookie('a b', 'SECRET', 'example.org')" << cookies << true
                                              << "setCookie(\"a b\"): the name holds white space" << "SECRET";
    QTest::newRow("cookie string without a pair") << jar + "v0.setCookieString('SECRET', 'example.org')" << cookies << true
                                                  << "setCookieString: no name=value pair in the string" << "SECRET";
    QTest::newRow("cookie string refused whole") << jar + "v0.setCookieString('a=1; b c=SECRET', 'example.org')" << cookies << true
                                                 << "setCookieString: the cookie \"b c\" is refused (the name holds white space)"
                                                 << "SECRET";
    QTest::newRow("cookie without a domain") << jar + "v0.setCookie('theme', 'SECRET')" << cookies << true
                                             << "setCookie(\"theme\"): no domain given and the page shown has no host"
                                             << "SECRET";
    QTest::newRow("cookie for a domain that names no host") << jar + "v0.setCookie('theme', 'SECRET', 'exa mple')" << cookies << true
                                                            << "setCookie(\"theme\"): the domain \"exa mple\" names no host" << "SECRET";
    QTest::newRow("delete without a name") << jar + "v0.deleteCookie('', 'example.org')" << cookies << true
                                           << "deleteCookie(\"\"): no name; nothing deleted" << QString();
    QTest::newRow("cookie from a server for another domain")
            << jar + "v0.nav('%SERVER%/foreign-cookie')" << cookies << false
            << "cookie \"tracker\" from \"127.0.0.1\" refused: its domain is not the host's" << QString();

    QTest::newRow("storage below a file") << "v0.setStoragePath('%DIR%/file/storage')" << "qxwebkit.storage" << true
                                          << "setStoragePath(\"%DIR%/file/storage\"): no directory can be made there" << QString();
    QTest::newRow("proxy port out of range") << "v0.httpProxy('127.0.0.1', 99999)" << network << true
                                             << "httpProxy(\"127.0.0.1\", 99999): the port 99999 is outside 0 to 65535; its low 16 bits, 34463, are used"
                                             << QString();
    QTest::newRow("proxy port not a number") << "v0.httpProxy('proxy.lan:abc')" << network << true
                                             << "httpProxy(\"proxy.lan:abc\"): the port \"abc\" is not a number" << QString();
    QTest::newRow("proxy without a host") << "v0.httpProxy('', 3128)" << network << true
                                          << "httpProxy(\"\", 3128): no host name" << QString();
    QTest::newRow("SOCKS port out of range") << "v0.socks5Proxy('127.0.0.1', 70000, 'SECRET-USER', 'SECRET')" << network << true
                                             << "socks5Proxy(\"127.0.0.1\", 70000, ...): the port 70000 is outside 0 to 65535"
                                             << "SECRET";
    QTest::newRow("cache export without a cache") << "v0.disableDiskCache(true); v0.saveAsCache('%SERVER%/cached', '%DIR%/out')"
                                                  << network << true << "saveAsCache(\"%SERVER%/cached\", \"%DIR%/out\"): the disk cache is off"
                                                  << QString();
    QTest::newRow("cache export of what was never loaded") << "v0.saveAsCache('%SERVER%/never', '%DIR%/out')" << network << true
                                                          << "saveAsCache(\"%SERVER%/never\", \"%DIR%/out\"): the URL is not in the disk cache"
                                                          << QString();
    QTest::newRow("cache export into a directory")
            << "v0.onFinished.connect(function (sender, url) { if (/cached$/.test(url)) sender.saveAsCache(url, '%DIR%'); });"
               " v0.nav('%SERVER%/cached')"
            << "qxwebkit.files" << true << "saveAsCache(\"%SERVER%/cached\", \"%DIR%\"): the file cannot be written" << QString();

    // --- Downloads ---
    const QString files = QStringLiteral("qxwebkit.files");
    QTest::newRow("download answer for no waiting download") << "v0.companion.acceptDownload(42, '%DIR%')" << files << true
                                                             << "acceptDownload(42): no download with this id waits for an answer; nothing done"
                                                             << QString();
    QTest::newRow("download cancel for no download") << "v0.companion.cancelDownload(42)" << files << true
                                                     << "cancelDownload(42): no download with this id is under way; nothing done"
                                                     << QString();
    QTest::newRow("download accepted into a missing directory")
            << "v0.companion.onDownloadRequested.connect(function (sender, id) {"
               " v0.companion.acceptDownload(id, '%DIR%/missing/out.bin'); }); v0.nav('%SERVER%/attachment')"
            << files << true
            << "acceptDownload(1, \"%DIR%/missing/out.bin\"): its directory does not exist; the download still waits for an answer"
            << QString();
    QTest::newRow("download without an answer")
            << "v0.companion.setDownloadTimeout(0); v0.companion.onDownloadRequested.connect(function () {});"
               " v0.nav('%SERVER%/attachment')"
            << files << true << "download 1 of \"%SERVER%/attachment\" declined: no answer within 0 ms (setDownloadTimeout)"
            << QString();
    QTest::newRow("download nothing hears") << "v0.nav('%SERVER%/attachment')" << files << false
                                            << "download of \"%SERVER%/attachment\" not offered: nothing is connected to onDownloadRequested"
                                            << QString();
    QTest::newRow("download name that is no safe file name")
            << "v0.companion.onDownloadRequested.connect(function (sender, id) { v0.companion.declineDownload(id); });"
               " v0.nav('%SERVER%/attachment')"
            << files << false
            << "download of \"%SERVER%/attachment\": the suggested name \"../up.txt\" is no safe file name; \"up.txt\" is used"
            << QString();
    QTest::newRow("download of no URL") << "v0.companion.download('no url', '%DIR%')" << files << true
                                        << "download(\"no url\", \"%DIR%\"): not an absolute URL; nothing started" << QString();
    QTest::newRow("download into a missing directory") << "v0.companion.download('%SERVER%/cached', '%DIR%/missing/')" << files << true
                                                       << "download(\"%SERVER%/cached\", \"%DIR%/missing/\"): no such directory; nothing started"
                                                       << QString();
    QTest::newRow("download the server refuses") << "v0.companion.download('%SERVER%/never', '%DIR%')" << files << true
                                                 << "download 1 of \"%SERVER%/never\" failed: the server answered 404 Not Found; no file is left for it"
                                                 << QString();
    QTest::newRow("download time-out below zero") << "v0.companion.setDownloadTimeout(-5)" << files << true
                                                  << "setDownloadTimeout(-5): a negative time-out; it stays 30000 ms" << QString();
    const QString page = QStringLiteral("qxwebkit.page");
    const QString here = QStringLiteral("v0.companion.onNewWindowRequested.connect(function (s, id) { s.companion.openWindowHere(id); }); ");
    QTest::newRow("new window with nothing connected") << "v0.nav('%SERVER%/opens')" << page << false
                                                       << "the page at \"%SERVER%/opens\" asked for a new window" << QString();
    QTest::newRow("new window nobody chose for")
            << "v0.companion.onNewWindowRequested.connect(function () {}); v0.nav('%SERVER%/opens')" << page << true
            << "new window for \"%SERVER%/next\": the onNewWindowRequested handlers chose nothing" << QString();
    QTest::newRow("new window refused by the host")
            << "v0.companion.onNewWindowRequested.connect(function (s, id) { s.companion.refuseWindow(id); }); v0.nav('%SERVER%/opens')"
            << page << false << "new window for \"%SERVER%/next\": refused by the host" << QString();
    QTest::newRow("window adopted outside the handler") << "v0.companion.adoptWindow(12345)" << page << true
                                                        << "adoptWindow(12345): no new window waits for a choice under this id"
                                                        << QString();
    QTest::newRow("window adopted by its opener")
            << "v0.companion.onNewWindowRequested.connect(function (s, id) { s.companion.adoptWindow(id); }); v0.nav('%SERVER%/opens')"
            << page << true << "): this view's own page opened the window, and stays" << QString();
    QTest::newRow("form's window loaded here") << here + "v0.nav('%SERVER%/posts')" << page << true
                                               << "): the window is for a form's data" << QString();
    QTest::newRow("window without an address loaded here") << here + "v0.nav('%SERVER%/opens-blank')" << page << true
                                                           << "): the window has no address to load" << QString();
    QTest::newRow("window.close from a page nobody opened") << "v0.nav('%SERVER%/closes')" << page << false
                                                            << "window.close() from \"%SERVER%/closes\": no other page opened this one"
                                                            << QString();
    QTest::newRow("window.close with nothing connected")
            << "v0.companion.onNewWindowRequested.connect(function (s, id) {"
               " var p = document.createElement('object'); p.type = '" QxWebKitPluginInterface_mimeType "';"
               " document.body.appendChild(p); p.companion.adoptWindow(id); }); v0.nav('%SERVER%/opens-closing')"
            << page << false << "window.close() from \"%SERVER%/closes\": nothing is connected to the companion's onWindowCloseRequested"
            << QString();
    QTest::newRow("permission unanswered")
            << "v0.companion.setPermissionTimeout(50); v0.html('<script>Notification.requestPermission(function () {})</script>', 'http://perm.example/')"
            << page << true
            << "(notifications for \"http://perm.example\"): nothing is connected to the companion's onPermissionRequested, "
               "so no answer within 50 ms; denied" << QString();
    QTest::newRow("permission answered under no id") << "v0.companion.answerPermission(777, true)" << page << true
                                                     << "answerPermission(777, true): no request of this view waits under this id"
                                                     << QString();
    QTest::newRow("negative permission time-out") << "v0.companion.setPermissionTimeout(-1)" << page << true
                                                  << "setPermissionTimeout(-1): a time-out is not negative; it stays 10000 ms"
                                                  << QString();
    QTest::newRow("notification with nothing connected")
            << "v0.companion.onPermissionRequested.connect(function (s, id) { s.companion.answerPermission(id, true); });"
               " v0.html('<script>Notification.requestPermission(function () { new Notification(\"hi\"); })</script>', 'http://notify.example/')"
            << page << false << "a notification of \"http://notify.example/\": nothing is connected to the companion's onNotification"
            << QString();

    QTest::newRow("nested view for a web origin")
            << "v0.html('<object type=\"" QxWebKitPluginInterface_mimeType "\" width=\"20\" height=\"20\"></object>', 'http://page.invalid/');"
               " v0.eval('document.body.offsetHeight')"
            << "qxwebkit.plugins" << false << "nested view refused in \"http://page.invalid/\": a document of the page is not local"
            << QString();
}

void tst_RefusalLog::refusals()
{
    QFETCH(QString, script);
    QFETCH(QString, category);
    QFETCH(bool, warning);
    QFETCH(QString, text);
    QFETCH(QString, secret);

    const auto fill = [this](QString s) {
        return s.replace(QLatin1String("%DIR%"), m_dir.path()).replace(QLatin1String("%SERVER%/"), m_server.url());
    };
    m_host->js(fill(script));
    const QString wanted = fill(text);
    const QtMsgType type = warning ? QtWarningMsg : QtInfoMsg;
    QElapsedTimer timer;
    timer.start();
    while (countLines(s_lines, category, type, wanted) == 0 && timer.elapsed() < 5000)
        QTest::qWait(20);
    // Anything else the call leads to has come by now.
    QTest::qWait(200);
    QVERIFY2(countLines(s_lines, category, type, wanted) == 1, qPrintable(QStringLiteral("wanted one line \"%1\" in %2, got:\n%3")
                                                                      .arg(wanted, category, described(s_lines))));
    for (const Line &line : qAsConst(s_lines)) {
        QVERIFY2(line.text.size() < 600, qPrintable(line.text.left(600)));
        if (!secret.isEmpty())
            QVERIFY2(!line.text.contains(secret), qPrintable(line.text));
    }
}

void tst_RefusalLog::autoNavToAMissingFrame()
{
    m_host->js(QStringLiteral("v0.onLinkClicked.connect(function (sender, url) { sender.autoNav(url); });"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<a id=\"l\" href=\"/next\" target=\"side\">next</a>', %1)")
                                           .arg(TestHost::jsString(m_server.url()))));
    QVERIFY(m_host->clickElement(QStringLiteral("document.getElementById('l')")));
    const QString wanted = QStringLiteral("autoNav(\"%1next\"): the pressed link's target names no frame (\"side\") of its page; nothing loaded")
                                   .arg(m_server.url());
    QVERIFY(QTest::qWaitFor([&] { return countLines(s_lines, QStringLiteral("qxwebkit.view"), QtWarningMsg, wanted) == 1; }, 5000));
}

void tst_RefusalLog::brokenPluginInLibraryPaths()
{
    // The views' factory reads the library paths once, when a page first asks
    // for plug-ins (an earlier test may have); of all the files there, only
    // the plug-in of this kind that fails is named.
    m_host->viewJs(QStringLiteral("navigator.plugins.length"));
    m_host->viewJs(QStringLiteral("navigator.plugins.length"));
    const QString plugins = QStringLiteral("qxwebkit.plugins");
    const QString file = QDir(m_libraries.path()).filePath(QStringLiteral("libqxtest_broken.so"));
    QVERIFY2(countLines(s_all, plugins, QtWarningMsg, QStringLiteral("plug-in \"%1\" does not load: ").arg(file)) == 1,
             qPrintable(described(s_all)));
    QVERIFY2(countLines(s_all, plugins, QtWarningMsg, QStringLiteral("qxtest_undefined_symbol")) == 1, qPrintable(described(s_all)));
    QCOMPARE(countLines(s_all, plugins, QtWarningMsg, QString()), 1);
}

void tst_RefusalLog::hostPluginDirectory_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("plugins");

    QTest::newRow("missing directory") << "missing" << "the plug-in directory \"%DIR%/plugins\" does not exist" << 0;
    QTest::newRow("a file, not a directory") << "file" << "the plug-in directory \"%DIR%/plugins\" is not a directory" << 0;
    QTest::newRow("unreadable directory") << "unreadable" << "the plug-in directory \"%DIR%/plugins\" cannot be read" << 0;
    QTest::newRow("library that does not load") << "broken" << "undefined symbol: qxtest_undefined_symbol" << 1;
    QTest::newRow("text file named as a library") << "text" << "libnotes.so" << 1;
    QTest::newRow("plug-in of another interface") << "other" << "libother.so\" does not load: its root object is not a QxWebKitPluginInterface" << 1;
}

void tst_RefusalLog::hostPluginDirectory()
{
    QFETCH(QString, content);
    QFETCH(QString, error);
    QFETCH(int, plugins);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plugins_ = dir.filePath(QStringLiteral("plugins"));
    if (content == QLatin1String("file")) {
        QFile file(plugins_);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (content != QLatin1String("missing")) {
        QVERIFY(QDir().mkdir(plugins_));
        QVERIFY(copyTo(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE), plugins_, QStringLiteral("libqxwebkit.so")));
    }
    if (content == QLatin1String("unreadable")) {
        if (::geteuid() == 0)
            QSKIP("root reads every directory");
        QVERIFY(QFile::setPermissions(plugins_, QFileDevice::WriteOwner));
    } else if (content == QLatin1String("broken")) {
        QVERIFY(copyTo(QStringLiteral(QXTEST_PLUGIN_BROKEN), plugins_, QStringLiteral("libbroken.so")));
    } else if (content == QLatin1String("text")) {
        QFile notes(QDir(plugins_).filePath(QStringLiteral("libnotes.so")));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a library\n") > 0);
    } else if (content == QLatin1String("other")) {
        QVERIFY(copyTo(QStringLiteral(QXTEST_OTHER_PLUGIN), plugins_, QStringLiteral("libother.so")));
    }

    s_lines.clear();
    const QxHostPluginFactory factory(plugins_);
    QFile::setPermissions(plugins_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString wanted = QString(error).replace(QLatin1String("%DIR%"), dir.path());
    QCOMPARE(factory.plugins().size(), plugins);
    QCOMPARE(factory.loadErrors().size(), 1);
    QVERIFY2(factory.loadErrors().first().contains(wanted), qPrintable(factory.loadErrors().first()));
    QVERIFY2(countLines(s_lines, QStringLiteral("qxwebkit.host"), QtWarningMsg, wanted) == 1, qPrintable(described(s_lines)));
}

QTEST_MAIN(tst_RefusalLog)
#include "tst_refusallog.moc"
