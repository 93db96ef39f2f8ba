// SPDX-License-Identifier: MIT
#include "Compression.h"
#include "FileSizeLimit.h"
#include "TestHost.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QtCore/QBuffer>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>
#include <QtTest/QtTest>
#include <QtWebKit/QWebSettings>
#include <QtWebKit/QWebHistory>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

#include <unistd.h>

namespace {

using TestFiles::readFile;
using TestFiles::writeFile;

const char storageChildFlag[] = "--storage-child";
const char starterChildFlag[] = "--starter-child";
const QString storageOrigin = QStringLiteral("http://storage.test/");

QWebView *webView(TestHost &host, int view = 0)
{
    return qobject_cast<QWebView *>(host.view(view));
}

// A picture of noise, so that its PNG is some kilobytes long.
QByteArray pngBytes()
{
    QImage image(64, 48, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, seed >> 8);
        }
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

TestHttpServer::Response response(const QByteArray &body, const QByteArray &type, const QByteArray &cacheControl)
{
    TestHttpServer::Response result;
    result.body = body;
    result.contentType = type;
    result.headers.append(qMakePair(QByteArray("Cache-Control"), cacheControl));
    return result;
}

QString call(const char *slot, const QString &first, const QString &second)
{
    return QStringLiteral("v0.%1(%2, %3)").arg(QLatin1String(slot), TestHost::jsString(first), TestHost::jsString(second));
}

// True once some file under dir holds text as WebKit's local storage keeps
// it (UTF-16), so that it is known to be on disk before the process ends.
bool storedUnder(const QString &dir, const QString &text)
{
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray data = readFile(it.next());
        if (data.contains(utf16) || data.contains(text.toUtf8()))
            return true;
    }
    return false;
}

// The second process of the storage test: writes or reads one localStorage
// value of a page, with the storage path given, in the view that set it or
// in a view made afterwards.
int storageChild(const QString &mode, const QString &dir, const QString &value, const QString &which)
{
    TestHost host;
    if (!host.start())
        return 2;
    // A page is shown first: the path must reach a view that has already loaded.
    if (!host.runAndWaitLoad(call("html", QStringLiteral("<p>before</p>"), storageOrigin)))
        return 3;
    host.js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(dir)));
    if (which == QLatin1String("later") && !host.start())
        return 2;
    // Given "origin", the value is the origin to read in.
    const QString origin = which == QLatin1String("origin") ? value : storageOrigin;
    if (!host.runAndWaitLoad(call("html", QStringLiteral("<p>storage</p>"), origin)))
        return 3;
    if (mode == QLatin1String("write")) {
        host.viewJs(QStringLiteral("localStorage.setItem('qxkey', %1)").arg(TestHost::jsString(value)));
        QElapsedTimer timer;
        timer.start();
        while (!storedUnder(dir, value)) {
            if (timer.elapsed() > 15000)
                return 4;
            QTest::qWait(50);
        }
        return 0;
    }
    const QVariant stored = host.viewJs(QStringLiteral("String(localStorage.getItem('qxkey'))"));
    QTextStream(stdout) << stored.toString() << '\n';
    return 0;
}

// The second process of the test per starter: after setStoragePath, loads a
// page of the server with `starter` and stores a localStorage value in it;
// prints the page's origin. A form's request must reach the server once, as
// the form sent it. QWebView's setHtml and setContent leave their document in
// the page they are called on (QtWebKit hands their content to that page
// alone): it keeps the storage it had, and the next load moves.
int starterChild(const QString &dir, const QString &starter)
{
    const auto fail = [](int code, const QString &why) {
        qWarning("starter child: %s", qPrintable(why));
        return code;
    };
    TestHttpServer server;
    if (!server.listen())
        return 2;
    server.setRoute("/page", "<html><body>page</body></html>");
    server.setRoute("/other", "<html><body>other</body></html>");
    server.setRoute("/framed", "<html><body><iframe src=\"/frame\"></iframe></body></html>");
    server.setRoute("/frame", "<html><body><form method=\"post\" action=\"/page\" target=\"_top\">"
                              "<input name=\"q\" value=\"1\"></form></body></html>");
    const QString url = server.url(QStringLiteral("/page"));
    QTemporaryDir files;
    const QString upload = files.filePath(QStringLiteral("upload.txt"));
    if (!writeFile(upload, "uploaded file content\n"))
        return 2;
    TestHost host;
    if (!host.start())
        return 2;
    // A page is shown first, of the same origin: the path must reach a view
    // that has already loaded, and the page's own starters are relative.
    if (!host.runAndWaitLoad(call("html", QStringLiteral("<p>before</p>"), server.url(QStringLiteral("/before")))))
        return 3;
    const auto navTo = [&](const char *path) {
        return host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(server.url(QLatin1String(path)))));
    };
    bool prepared = true;
    if (starter == QLatin1String("back"))
        prepared = navTo("/page") && navTo("/other");
    else if (starter == QLatin1String("forward"))
        prepared = navTo("/other") && navTo("/page") && host.runAndWaitLoad(QStringLiteral("v0.eval('history.back()')"));
    else if (starter == QLatin1String("reload"))
        prepared = navTo("/page");
    else if (starter == QLatin1String("post form from a frame to _top"))
        prepared = navTo("/framed");
    if (!prepared)
        return fail(3, QStringLiteral("history not prepared"));
    const QString referer = host.viewJs(QStringLiteral("location.href")).toString();

    host.js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(dir)));
    const int loads = host.js(QStringLiteral("qxtest.count('onLoadFinished', 'v0')")).toInt();
    const int starts = host.js(QStringLiteral("qxtest.count('onLoadStarted', 'v0')")).toInt();
    server.clearRequests();
    QWebView *view = qobject_cast<QWebView *>(host.view(0));
    const QString quoted = TestHost::jsString(url);
    const bool hostContent = starter == QLatin1String("setHtml") || starter == QLatin1String("setContent");
    if (starter == QLatin1String("nav") || starter == QLatin1String("autoNav"))
        host.js(QStringLiteral("v0.%1(%2)").arg(starter, quoted));
    else if (starter == QLatin1String("html"))
        host.js(call("html", QStringLiteral("<p>page</p>"), url));
    else if (starter == QLatin1String("html slot from C++"))
        QMetaObject::invokeMethod(view, "html", Q_ARG(QVariant, QStringLiteral("<p>page</p>")), Q_ARG(QString, url));
    else if (starter == QLatin1String("load"))
        view->load(QUrl(url));
    else if (starter == QLatin1String("setUrl"))
        view->setUrl(QUrl(url));
    else if (starter == QLatin1String("url property"))
        view->setProperty("url", QUrl(url));
    // The picture is at the base URL: a request of the document, not a load
    // of the view.
    else if (starter == QLatin1String("setHtml"))
        view->setHtml(QStringLiteral("<p>set by the host</p><img src=\"/page\">"), QUrl(url));
    else if (starter == QLatin1String("setContent"))
        view->setContent("<p>set by the host</p><img src=\"/page\">", QStringLiteral("text/html"), QUrl(url));
    else if (starter == QLatin1String("location.href"))
        host.viewJs(QStringLiteral("location.href = '/page#part'"));
    else if (starter == QLatin1String("form"))
        host.viewJs(QStringLiteral("document.body.innerHTML = '<form action=\"/page\"><input name=\"q\" value=\"1\"></form>';"
                                   "document.forms[0].submit()"));
    else if (starter == QLatin1String("post form"))
        host.viewJs(QStringLiteral("document.body.innerHTML = '<form method=\"post\" action=\"/page\"><input name=\"q\" value=\"1\"></form>';"
                                   "document.forms[0].submit()"));
    else if (starter == QLatin1String("post form from a frame to _top"))
        host.viewJs(QStringLiteral("frames[0].document.forms[0].submit()"));
    // A form without fields, as a sign-out button has.
    else if (starter == QLatin1String("empty post form"))
        host.viewJs(QStringLiteral("document.body.innerHTML = '<form method=\"post\" action=\"/page\"></form>';"
                                   "document.forms[0].submit()"));
    else if (starter == QLatin1String("multipart form with a file")) {
        host.js(QStringLiteral("v0.setHookChooseFile(true, %1)").arg(TestHost::jsString(upload)));
        host.viewJs(QStringLiteral("document.body.innerHTML = '<form method=\"post\" enctype=\"multipart/form-data\" action=\"/page\">"
                                   "<input name=\"q\" value=\"1\"><input type=\"file\" name=\"f\" id=\"f\" style=\"width: 300px; height: 40px\"></form>'"));
        if (!host.clickElement(QStringLiteral("document.getElementById('f')"))
            || host.viewJs(QStringLiteral("document.getElementById('f').files.length")).toInt() != 1)
            return fail(3, QStringLiteral("no file chosen"));
        host.viewJs(QStringLiteral("document.forms[0].submit()"));
    } else if (starter == QLatin1String("back"))
        host.viewJs(QStringLiteral("history.back()"));
    else if (starter == QLatin1String("forward"))
        host.viewJs(QStringLiteral("history.forward()"));
    else if (starter == QLatin1String("reload"))
        host.viewJs(QStringLiteral("location.reload()"));
    if (!host.waitFor(QStringLiteral("qxtest.count('onLoadFinished', 'v0') > %1").arg(loads))
        || !host.js(QStringLiteral("qxtest.last('onLoadFinished', 'v0').args[0]")).toBool())
        return fail(4, QStringLiteral("the load did not finish well"));
    // Let a second start or finish of the same load show.
    QTest::qWait(200);
    if (host.js(QStringLiteral("qxtest.count('onLoadStarted', 'v0')")).toInt() != starts + 1
        || host.js(QStringLiteral("qxtest.count('onLoadFinished', 'v0')")).toInt() != loads + 1)
        return fail(4, QStringLiteral("the host heard the load start or finish more than once"));
    if (host.viewJs(QStringLiteral("location.pathname")).toString() != QLatin1String("/page")
        || host.viewJs(QStringLiteral("location.hash")).toString() != QLatin1String(starter == QLatin1String("location.href") ? "#part" : ""))
        return fail(5, QStringLiteral("not at /page"));

    if (hostContent) {
        if (host.viewJs(QStringLiteral("document.body.textContent")).toString() != QLatin1String("set by the host"))
            return fail(5, QStringLiteral("the host's content was not what the view shows"));
        host.viewJs(QStringLiteral("localStorage.setItem('qxkey', 'kept where it was')"));
        if (!navTo("/page") || !host.viewJs(QStringLiteral("localStorage.getItem('qxkey') === null")).toBool())
            return fail(5, QStringLiteral("the next load did not come into the new storage"));
    } else if (starter.contains(QLatin1String("post")) || starter.contains(QLatin1String("multipart"))) {
        // The page's icon may be asked for too.
        QList<TestHttpServer::Request> requests = server.requests();
        requests.erase(std::remove_if(requests.begin(), requests.end(),
                                      [](const TestHttpServer::Request &request) { return request.path == "/favicon.ico"; }),
                       requests.end());
        if (requests.size() != 1 || requests.first().method != "POST" || requests.first().path != "/page")
            return fail(7, QStringLiteral("the server got %1 requests, not one POST /page").arg(requests.size()));
        const TestHttpServer::Request &post = requests.first();
        const QByteArray type = post.headers.value("content-type");
        bool bodyAsSent = post.body == (starter.contains(QLatin1String("empty")) ? "" : "q=1") && type == "application/x-www-form-urlencoded";
        if (starter.contains(QLatin1String("multipart"))) {
            const QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
            bodyAsSent = type.startsWith("multipart/form-data; boundary=") && post.body.startsWith("--" + boundary + "\r\n")
                    && post.body.endsWith("--" + boundary + "--\r\n")
                    && post.body.contains("filename=\"upload.txt\"\r\nContent-Type: text/plain\r\n\r\nuploaded file content\n\r\n")
                    && post.body.contains("name=\"q\"\r\n\r\n1\r\n");
        }
        if (!bodyAsSent || post.headers.value("content-length").toInt() != post.body.size()
            || post.headers.value("origin") != server.url(QStringLiteral("/")).chopped(1).toUtf8()
            || post.headers.value("referer") != (starter.contains(QLatin1String("frame")) ? server.url(QStringLiteral("/frame")) : referer).toUtf8())
            return fail(7, QStringLiteral("the POST was not sent as the form sends it: %1 %2").arg(QString::fromUtf8(type), QString::fromUtf8(post.body)));
    }
    // The page that has the new storage starts a history of its own.
    if (view->history()->count() > 1)
        return fail(8, QStringLiteral("history of %1 items").arg(view->history()->count()));

    const QString value = QStringLiteral("stored by ") + starter;
    host.viewJs(QStringLiteral("localStorage.setItem('qxkey', %1)").arg(TestHost::jsString(value)));
    QElapsedTimer timer;
    timer.start();
    while (!storedUnder(dir, value)) {
        if (timer.elapsed() > 15000)
            return fail(6, QStringLiteral("not stored"));
        QTest::qWait(50);
    }
    QTextStream(stdout) << host.viewJs(QStringLiteral("location.origin")).toString() << '\n';
    return 0;
}

} // namespace

class tst_CacheStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void diskCacheLocation();
    void saveAsCacheWritesStoredBody();
    void saveAsCacheFailures_data();
    void saveAsCacheFailures();
    void saveAsCacheKeepsWhatTheCacheTakes_data();
    void saveAsCacheKeepsWhatTheCacheTakes();
    void storageAcrossProcesses_data();
    void storageAcrossProcesses();
    void storageForEveryStarter_data();
    void storageForEveryStarter();
    void formTooLargeToMove();
    void emptyStoragePath();
    void storagePathNotADirectory_data();
    void storagePathNotADirectory();
    void sameStorageDirectoryKeepsThePage_data();
    void sameStorageDirectoryKeepsThePage();
    void storagePathKeepsTheViewsSetUp();
    void contentSwitches_data();
    void contentSwitches();
    void imagesOffAndOn();
    void imagesOffWhileCachedByAnotherView();
    void javascriptOffAndOn();
    void clearMemoryKeepsCookiesAndDiskCache();
    void compressedBodies_data();
    void compressedBodies();
    void compressedBodyFromCache();
    void damagedCompressedBody();

private:
    // Loads a page with a cacheable picture in view 0; returns the picture's URL.
    QString loadCacheablePicture(TestHost &host, TestHttpServer &server, const QByteArray &name);

    QTemporaryDir m_home;
    const QByteArray m_picture = pngBytes();
};

void tst_CacheStorage::initTestCase()
{
    // Run outside ctest, the per-user locations still stay out of the user's own.
    if (qEnvironmentVariableIsEmpty("XDG_CACHE_HOME")) {
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
    }
}

QString tst_CacheStorage::loadCacheablePicture(TestHost &host, TestHttpServer &server, const QByteArray &name)
{
    const QByteArray picturePath = "/" + name + ".png";
    server.setRoute(picturePath, response(m_picture, "image/png", "max-age=3600"));
    server.setRoute("/" + name, response("<html><body><img id=\"pic\" src=\"" + picturePath + "\"></body></html>",
                                         "text/html; charset=utf-8", "no-store"));
    if (!host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(server.url(QString::fromLatin1("/" + name))))))
        return QString();
    return server.url(QString::fromLatin1(picturePath));
}

void tst_CacheStorage::diskCacheLocation()
{
    TestHost host;
    QVERIFY(host.start());
    auto *cache = qobject_cast<QNetworkDiskCache *>(webView(host)->page()->networkAccessManager()->cache());
    QVERIFY(cache);
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QCOMPARE(cache->cacheDirectory(), expected + QLatin1Char('/'));
    QVERIFY2(expected.startsWith(QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"))), qPrintable(expected));
}

void tst_CacheStorage::saveAsCacheWritesStoredBody()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHost host;
    QVERIFY(host.start());
    const QString url = loadCacheablePicture(host, server, "stored");
    QVERIFY(!url.isEmpty());
    QCOMPARE(server.requestCount("/stored.png"), 1);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("picture.png"));
    // A longer file there before: the export replaces it whole.
    QVERIFY(writeFile(target, QByteArray(m_picture.size() * 3, 'x')));
    QVERIFY(host.js(call("saveAsCache", url, target)).toBool());
    QCOMPARE(readFile(target), m_picture);

    // A fresh cache over the same directory still has the entry.
    host.js(QStringLiteral("v0.disableDiskCache(true); v0.disableDiskCache(false)"));
    const QString second = dir.filePath(QStringLiteral("again.png"));
    QVERIFY(host.js(call("saveAsCache", url, second)).toBool());
    QCOMPARE(readFile(second), m_picture);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void tst_CacheStorage::saveAsCacheFailures_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("never loaded") << "never loaded";
    QTest::newRow("not cacheable") << "not cacheable";
    QTest::newRow("cache disabled") << "cache disabled";
    QTest::newRow("missing directory") << "missing directory";
    QTest::newRow("target is a directory") << "target is a directory";
    QTest::newRow("parent is a file") << "parent is a file";
    QTest::newRow("read-only file") << "read-only file";
    QTest::newRow("empty file name") << "empty file name";
    QTest::newRow("write fails part way") << "write fails part way";
}

void tst_CacheStorage::saveAsCacheFailures()
{
    QFETCH(QString, what);
    if (what == QLatin1String("read-only file") && geteuid() == 0)
        QSKIP("root may write any file");

    TestHttpServer server;
    QVERIFY(server.listen());
    TestHost host;
    QVERIFY(host.start());
    QString url = loadCacheablePicture(host, server, "failing");
    QVERIFY(!url.isEmpty());

    QTemporaryDir dir;
    const QByteArray before = "as it was";
    QString target = dir.filePath(QStringLiteral("target.bin"));
    QVERIFY(writeFile(target, before));

    if (what == QLatin1String("never loaded")) {
        url = server.url(QStringLiteral("/never.png"));
    } else if (what == QLatin1String("not cacheable")) {
        server.setRoute("/nostore.png", response(m_picture, "image/png", "no-store"));
        server.setRoute("/nostore", response("<img src=\"/nostore.png\">", "text/html", "no-store"));
        QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(server.url("/nostore")))));
        QCOMPARE(server.requestCount("/nostore.png"), 1);
        url = server.url(QStringLiteral("/nostore.png"));
    } else if (what == QLatin1String("cache disabled")) {
        host.js(QStringLiteral("v0.disableDiskCache(true)"));
        QVERIFY(!webView(host)->page()->networkAccessManager()->cache());
    } else if (what == QLatin1String("missing directory")) {
        target = dir.filePath(QStringLiteral("missing/target.bin"));
    } else if (what == QLatin1String("target is a directory")) {
        target = dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    } else if (what == QLatin1String("parent is a file")) {
        target = dir.filePath(QStringLiteral("target.bin/inner.bin"));
    } else if (what == QLatin1String("read-only file")) {
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner));
    } else if (what == QLatin1String("empty file name")) {
        target.clear();
    }

    if (what == QLatin1String("write fails part way")) {
        QVERIFY(m_picture.size() > 4096);
        FileSizeLimit limit(1024);
        QVERIFY(limit.isActive());
        QCOMPARE(host.js(call("saveAsCache", url, target)), QVariant(false));
    } else {
        QCOMPARE(host.js(call("saveAsCache", url, target)), QVariant(false));
    }
    QCOMPARE(readFile(dir.filePath(QStringLiteral("target.bin"))), before);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir() == (what == QLatin1String("target is a directory")));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    // No temporary file is left behind either.
    QStringList expected { QStringLiteral("target.bin") };
    if (what == QLatin1String("target is a directory"))
        expected.prepend(QStringLiteral("folder"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
}

void tst_CacheStorage::storageAcrossProcesses_data()
{
    QTest::addColumn<QString>("which");
    // A directory inside a scratch directory that is the process's working
    // directory (empty: the scratch directory itself), given by its absolute
    // path or relative to the working directory.
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("relative");

    QTest::newRow("the view that set the path") << "calling" << QString() << false;
    QTest::newRow("a view made afterwards") << "later" << QString() << false;
    QTest::newRow("odd characters") << "calling" << QStringLiteral("store #?%\u00fc dir") << false;
    QTest::newRow("relative to the working directory") << "calling" << QStringLiteral("store dir") << true;
}

void tst_CacheStorage::storageAcrossProcesses()
{
    QFETCH(QString, which);
    QFETCH(QString, directory);
    QFETCH(bool, relative);
    QTemporaryDir scratch;
    QTemporaryDir other;
    const QString storage = relative ? directory : QDir::cleanPath(scratch.filePath(directory));
    const QString value = QStringLiteral("kept across runs 42");
    const auto runChild = [&scratch](const QStringList &arguments, QByteArray *output) {
        QProcess child;
        child.setWorkingDirectory(scratch.path());
        child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), QStringList { QLatin1String(storageChildFlag) } + arguments);
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished(3000);
            return -1;
        }
        if (output)
            *output = child.readAllStandardOutput();
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    };

    QCOMPARE(runChild({ QStringLiteral("write"), storage, value, which }, nullptr), 0);
    QByteArray read;
    QCOMPARE(runChild({ QStringLiteral("read"), storage, QString(), which }, &read), 0);
    QCOMPARE(QString::fromUtf8(read).trimmed(), value);
    // Another directory does not have it: the value came from the one given.
    QCOMPARE(runChild({ QStringLiteral("read"), other.path(), QString(), which }, &read), 0);
    QCOMPARE(QString::fromUtf8(read).trimmed(), QStringLiteral("null"));
}

// However a main-frame load starts after setStoragePath (the view's slots,
// QWebView's own API, the page itself), its page keeps localStorage in the
// directory given: a new process finds it there. For QWebView's setHtml and
// setContent it is the load after them.
void tst_CacheStorage::storageForEveryStarter_data()
{
    QTest::addColumn<QString>("starter");
    for (const char *starter : { "nav", "autoNav", "html", "html slot from C++", "load", "setUrl", "url property", "setHtml", "setContent",
                                 "location.href", "form", "post form", "post form from a frame to _top",
                                 "multipart form with a file", "empty post form", "back", "forward", "reload" })
        QTest::newRow(starter) << QString::fromLatin1(starter);
}

void tst_CacheStorage::storageForEveryStarter()
{
    QFETCH(QString, starter);
    QTemporaryDir storage;
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QCoreApplication::applicationFilePath(), { QLatin1String(starterChildFlag), storage.path(), starter });
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
    const QString origin = QString::fromUtf8(writer.readAllStandardOutput()).trimmed();
    QVERIFY(origin.startsWith(QLatin1String("http://127.0.0.1:")));

    // Read back in a process of its own, in a page of the same origin.
    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QCoreApplication::applicationFilePath(),
                 { QLatin1String(storageChildFlag), QStringLiteral("read"), storage.path(), origin + QLatin1Char('/'),
                   QStringLiteral("origin") });
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), QStringLiteral("stored by ") + starter);
}

// A form's data past what a moved load may hold is sent from the page it
// came from, whole and once; the next load moves.
void tst_CacheStorage::formTooLargeToMove()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/upload", "<html><body>uploaded</body></html>");
    QTemporaryDir files;
    QFile big(files.filePath(QStringLiteral("big.bin")));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(64) << 20));
    big.close();
    TestHost host;
    QVERIFY(host.start());
    QVERIFY(host.runAndWaitLoad(call("html", QStringLiteral("<p>before</p>"), server.url(QStringLiteral("/before")))));
    QTemporaryDir storage;
    host.js(QStringLiteral("v0.setStoragePath(%1); v0.setHookChooseFile(true, %2)")
                    .arg(TestHost::jsString(storage.path()), TestHost::jsString(big.fileName())));
    host.viewJs(QStringLiteral("document.body.innerHTML = '<form method=\"post\" enctype=\"multipart/form-data\" action=\"/upload\">"
                               "<input type=\"file\" name=\"f\" id=\"f\" style=\"width: 300px; height: 40px\"></form>'"));
    QVERIFY(host.clickElement(QStringLiteral("document.getElementById('f')")));
    const QWebPage *page = webView(host)->page();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
            "^setStoragePath: a form's data for \"%1\" \\(\\d+ bytes\\) is more than the 67108864 bytes a load moved to the new "
            "storage may carry; it is sent from the page it came from, which keeps the earlier storage$")
            .arg(QRegularExpression::escape(server.url(QStringLiteral("/upload"))))));
    const int loads = host.js(QStringLiteral("qxtest.count('onLoadFinished', 'v0')")).toInt();
    host.viewJs(QStringLiteral("document.forms[0].submit()"));
    // In an event loop of its own: the upload goes a piece per turn, and
    // the host's polling sleeps between its turns.
    QEventLoop uploaded;
    connect(&server, &TestHttpServer::requestReceived, &uploaded, [&uploaded](const QByteArray &path) {
        if (path == "/upload")
            uploaded.quit();
    });
    QTimer::singleShot(60000, &uploaded, &QEventLoop::quit);
    uploaded.exec();
    QVERIFY(host.waitFor(QStringLiteral("qxtest.count('onLoadFinished', 'v0') > %1").arg(loads)));
    QVERIFY(host.js(QStringLiteral("qxtest.last('onLoadFinished', 'v0').args[0]")).toBool());
    QCOMPARE(host.viewJs(QStringLiteral("document.body.textContent")).toString(), QStringLiteral("uploaded"));
    const QList<TestHttpServer::Request> requests = server.requests();
    QCOMPARE(server.requestCount("/upload"), 1);
    for (const TestHttpServer::Request &request : requests) {
        if (request.path == "/upload")
            QVERIFY(request.body.size() > 64 << 20 && request.body.contains(QByteArray(4096, '\0')));
    }
    QCOMPARE(webView(host)->page(), page);
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(server.url(QStringLiteral("/upload"))))));
    QVERIFY(webView(host)->page() != page);
}

void tst_CacheStorage::emptyStoragePath()
{
    TestHost host;
    QVERIFY(host.start());
    const QWebSettings::WebAttribute attributes[] = { QWebSettings::OfflineStorageDatabaseEnabled,
                                                      QWebSettings::OfflineWebApplicationCacheEnabled,
                                                      QWebSettings::LocalStorageEnabled };
    host.js(QStringLiteral("v0.setStoragePath('')"));
    for (QWebSettings::WebAttribute attribute : attributes)
        QVERIFY(!webView(host)->settings()->testAttribute(attribute));
    QVERIFY(host.runAndWaitLoad(call("html", QStringLiteral("<p>no storage</p>"), storageOrigin)));
    QCOMPARE(host.viewJs(QStringLiteral("String(window.localStorage)")).toString(), QStringLiteral("null"));
    // Persistence is still on for the process, under the default data location.
    QVERIFY(QWebSettings::globalSettings()->testAttribute(QWebSettings::LocalStorageEnabled));
    QVERIFY(QWebSettings::globalSettings()->localStoragePath().startsWith(
            QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));

    QTemporaryDir storage;
    host.js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(storage.path())));
    for (QWebSettings::WebAttribute attribute : attributes)
        QVERIFY(webView(host)->settings()->testAttribute(attribute));
}

void tst_CacheStorage::storagePathNotADirectory_data()
{
    QTest::addColumn<QString>("name"); // inside a scratch directory holding the file "file"

    QTest::newRow("a regular file") << "file";
    QTest::newRow("a link to a regular file") << "link";
    QTest::newRow("below a regular file") << "file/store";
}

void tst_CacheStorage::storagePathNotADirectory()
{
    QFETCH(QString, name);
    QTemporaryDir scratch;
    QTemporaryDir storage;
    QVERIFY(writeFile(scratch.filePath(QStringLiteral("file")), "kept"));
    QVERIFY(QFile::link(scratch.filePath(QStringLiteral("file")), scratch.filePath(QStringLiteral("link"))));
    TestHost host;
    QVERIFY(host.start());
    host.js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(storage.path())));
    const QString localStoragePath = QWebSettings::globalSettings()->localStoragePath();
    const QString databasePath = QWebSettings::offlineStoragePath();

    // QtWebKit would keep nothing there, and a page's Web SQL transaction
    // would never end: the call does nothing.
    host.js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(scratch.filePath(name))));
    QCOMPARE(QWebSettings::globalSettings()->localStoragePath(), localStoragePath);
    QCOMPARE(QWebSettings::offlineStoragePath(), databasePath);
    QCOMPARE(readFile(scratch.filePath(QStringLiteral("file"))), QByteArray("kept"));
    QVERIFY(host.runAndWaitLoad(call("html", QStringLiteral("<p>storage</p>"), storageOrigin)));
    host.viewJs(QStringLiteral("localStorage.setItem('qxkey', 'still stored')"));
    QTRY_VERIFY_WITH_TIMEOUT(storedUnder(storage.path(), QStringLiteral("still stored")), 15000);
}

void tst_CacheStorage::sameStorageDirectoryKeepsThePage_data()
{
    QTest::addColumn<QString>("spelling"); // of the scratch directory's "store", from inside the scratch directory

    QTest::newRow("trailing slashes") << "store//";
    QTest::newRow("dot segments") << "./store/../store/.";
    QTest::newRow("a link to it") << "link";
    QTest::newRow("relative") << "relative";
}

void tst_CacheStorage::sameStorageDirectoryKeepsThePage()
{
    QFETCH(QString, spelling);
    QTemporaryDir scratch;
    const QString store = scratch.filePath(QStringLiteral("store"));
    QVERIFY(QDir().mkpath(store));
    QVERIFY(QFile::link(store, scratch.filePath(QStringLiteral("link"))));
    TestHost host;
    QVERIFY(host.start());
    host.js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(store)));
    QVERIFY(host.runAndWaitLoad(call("html", QStringLiteral("<p>first</p>"), storageOrigin)));
    const QWebPage *page = webView(host)->page();

    const QString given = spelling == QLatin1String("relative") ? QStringLiteral("store") : scratch.path() + QLatin1Char('/') + spelling;
    const QString workingDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(scratch.path()));
    host.js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(given)));
    QVERIFY(QDir::setCurrent(workingDirectory));
    // The storage has not moved, so the view keeps its page and its history.
    QVERIFY(host.runAndWaitLoad(call("html", QStringLiteral("<p>second</p>"), storageOrigin)));
    QCOMPARE(webView(host)->page(), page);
}

void tst_CacheStorage::storagePathKeepsTheViewsSetUp()
{
    TestHost host;
    QVERIFY(host.start());
    QVERIFY(host.runAndWaitLoad(call("html", QStringLiteral("<p>before</p>"), storageOrigin)));
    host.js(QStringLiteral("v0.setHookAlert(true); v0.setUserAgent('QxTest agent'); v0.disableImage(true);"
                           "v0.insertScript('mark', 'window.injected = 7'); v0.setHookChooseFile(true, '/tmp/x')"));
    QTemporaryDir storage;
    host.js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(storage.path())));
    QVERIFY(host.runAndWaitLoad(call("html", QStringLiteral("<p>after</p>"), storageOrigin)));

    QCOMPARE(host.viewJs(QStringLiteral("document.body.textContent")).toString(), QStringLiteral("after"));
    QCOMPARE(host.viewJs(QStringLiteral("navigator.userAgent")).toString(), QStringLiteral("QxTest agent"));
    QCOMPARE(host.viewJs(QStringLiteral("window.injected")).toInt(), 7);
    QVERIFY(!webView(host)->settings()->testAttribute(QWebSettings::AutoLoadImages));
    QVERIFY(!webView(host)->settings()->testAttribute(QWebSettings::ImagesEnabled));
    host.viewJs(QStringLiteral("alert('hooked'); InvokeMe.postMessage('still', 'here')"));
    QCOMPARE(host.js(QStringLiteral("v0.getAlertMsg()")).toString(), QStringLiteral("hooked"));
    QCOMPARE(host.js(QStringLiteral("qxtest.count('onAlert')")).toInt(), 0);
    QCOMPARE(host.js(QStringLiteral("qxtest.last('onMessage', 'v0').args[1]")).toString(), QStringLiteral("here"));
    QCOMPARE(host.js(QStringLiteral("String(qxtest.last('onUrlChanged', 'v0').args[0])")).toString(), storageOrigin);
}

// QNetworkDiskCache keeps no reply of more than three quarters of its
// maximum size, and the host can set that size.
void tst_CacheStorage::saveAsCacheKeepsWhatTheCacheTakes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<double>("cacheSize"); // 0: the default, 50 MiB
    QTest::addColumn<bool>("kept");

    QTest::newRow("three quarters of the default cache") << qint64(39321600) << 0.0 << true;
    QTest::newRow("a byte more") << qint64(39321601) << 0.0 << false;
    QTest::newRow("a byte more, in a cache of 200 MiB") << qint64(39321601) << double(200 << 20) << true;
}

void tst_CacheStorage::saveAsCacheKeepsWhatTheCacheTakes()
{
    QFETCH(qint64, bytes);
    QFETCH(double, cacheSize);
    QFETCH(bool, kept);
    TestHttpServer server;
    QVERIFY(server.listen());
    // A document the view cannot show, fetched and dropped as it comes.
    TestHttpServer::Response pdf = response(QByteArray(), "application/pdf", "max-age=3600");
    pdf.endlessChunk = QByteArray(1 << 16, 'p');
    pdf.repeatedLength = bytes;
    server.setRoute("/report.pdf", pdf);
    TestHost host;
    QVERIFY(host.start());
    if (cacheSize > 0) {
        QVERIFY(host.js(QStringLiteral("v0.companion.setDiskCacheMaximumSize(%1)").arg(cacheSize, 0, 'f', 0)).toBool());
        QCOMPARE(qobject_cast<QNetworkDiskCache *>(webView(host)->page()->networkAccessManager()->cache())->maximumCacheSize(),
                 qint64(cacheSize));
    }
    const QString url = server.url(QStringLiteral("/report.pdf"));
    QVERIFY(!host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(url))));
    QVERIFY(host.waitFor(QStringLiteral("qxtest.all('onFinished', 'v0').some(function (e) { return e.args[0] === %1; })")
                                 .arg(TestHost::jsString(url))));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    if (!kept)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the URL is not in the disk cache")));
    QCOMPARE(host.js(call("saveAsCache", url, target)).toBool(), kept);
    QCOMPARE(QFileInfo(target).size(), kept ? bytes : 0);
}

void tst_CacheStorage::contentSwitches_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QList<int>>("attributes");
    QTest::newRow("disableImage") << "disableImage" << QList<int> { QWebSettings::AutoLoadImages, QWebSettings::ImagesEnabled };
    QTest::newRow("disablePlugin") << "disablePlugin" << QList<int> { QWebSettings::PluginsEnabled };
    QTest::newRow("disableJavascript") << "disableJavascript"
            << QList<int> { QWebSettings::JavascriptEnabled, QWebSettings::JavaEnabled,
                            QWebSettings::JavascriptCanOpenWindows, QWebSettings::JavascriptCanCloseWindows,
                            QWebSettings::JavascriptCanAccessClipboard };
}

void tst_CacheStorage::contentSwitches()
{
    QFETCH(QString, slot);
    QFETCH(QList<int>, attributes);
    const QList<int> all { QWebSettings::AutoLoadImages, QWebSettings::ImagesEnabled, QWebSettings::PluginsEnabled, QWebSettings::JavascriptEnabled,
                           QWebSettings::JavaEnabled, QWebSettings::JavascriptCanOpenWindows,
                           QWebSettings::JavascriptCanCloseWindows, QWebSettings::JavascriptCanAccessClipboard };
    TestHost host;
    QVERIFY(host.start(2));
    QWebSettings *settings = webView(host)->settings();
    for (bool disable : { true, false }) {
        host.js(QStringLiteral("v0.%1(%2)").arg(slot).arg(disable ? "true" : "false"));
        for (int attribute : all) {
            const auto webAttribute = QWebSettings::WebAttribute(attribute);
            const bool expected = !(disable && attributes.contains(attribute));
            QVERIFY2(settings->testAttribute(webAttribute) == expected, QByteArray::number(attribute));
            QVERIFY(webView(host, 1)->settings()->testAttribute(webAttribute));
        }
    }
}

void tst_CacheStorage::imagesOffAndOn()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/off.png", response(m_picture, "image/png", "no-store"));
    server.setRoute("/on.png", response(m_picture, "image/png", "no-store"));
    server.setRoute("/images-off", response("<img id=\"pic\" src=\"/off.png\">", "text/html", "no-store"));
    server.setRoute("/images-on", response("<img id=\"pic\" src=\"/on.png\">", "text/html", "no-store"));
    TestHost host;
    QVERIFY(host.start());

    host.js(QStringLiteral("v0.disableImage(true)"));
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(server.url("/images-off")))));
    QCOMPARE(server.requestCount("/images-off"), 1);
    QCOMPARE(server.requestCount("/off.png"), 0);
    QCOMPARE(host.viewJs(QStringLiteral("document.getElementById('pic').naturalWidth")).toInt(), 0);

    host.js(QStringLiteral("v0.disableImage(false)"));
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(server.url("/images-on")))));
    QCOMPARE(server.requestCount("/on.png"), 1);
    QCOMPARE(host.viewJs(QStringLiteral("document.getElementById('pic').naturalWidth")).toInt(), 64);
}

// QtWebKit keeps the pictures it decoded in one memory cache for the whole
// process; a view with images off shows none of them either.
void tst_CacheStorage::imagesOffWhileCachedByAnotherView()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/shared.png", response(m_picture, "image/png", "max-age=3600"));
    // The picture, and the same as a background at the top left corner.
    server.setRoute("/shared", response("<div style=\"position: absolute; left: 0; top: 0; width: 10px; height: 10px;"
                                        " background-image: url(/shared.png)\"></div><img id=\"pic\" src=\"/shared.png\">",
                                        "text/html", "no-store"));
    TestHost host;
    QVERIFY(host.start(2));
    const auto load = [&server](int view) {
        return QStringLiteral("v%1.nav(%2)").arg(view).arg(TestHost::jsString(server.url("/shared")));
    };
    QVERIFY(host.runAndWaitLoad(load(1), 1));
    QVERIFY(webView(host, 1)->grab().toImage().pixelColor(5, 5) != Qt::white);
    QCOMPARE(host.viewJs(QStringLiteral("document.getElementById('pic').naturalWidth"), 1).toInt(), 64);

    host.js(QStringLiteral("v0.disableImage(true)"));
    QVERIFY(host.runAndWaitLoad(load(0), 0));
    QCOMPARE(host.viewJs(QStringLiteral("document.getElementById('pic').naturalWidth")).toInt(), 0);
    QCOMPARE(webView(host)->grab().toImage().pixelColor(5, 5), QColor(Qt::white));
    // The other view still shows it; the first shows it once images are on again.
    QCOMPARE(host.viewJs(QStringLiteral("document.getElementById('pic').naturalWidth"), 1).toInt(), 64);
    host.js(QStringLiteral("v0.disableImage(false)"));
    QVERIFY(host.runAndWaitLoad(load(0), 0));
    QCOMPARE(host.viewJs(QStringLiteral("document.getElementById('pic').naturalWidth")).toInt(), 64);
    QVERIFY(webView(host)->grab().toImage().pixelColor(5, 5) != Qt::white);
    QCOMPARE(server.requestCount("/shared.png"), 1);
}

void tst_CacheStorage::javascriptOffAndOn()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray page = "<html><head><title>static</title>"
                            "<script>document.title = 'ran'; new Image().src = '/beacon';</script></head>"
                            "<body>script page</body></html>";
    server.setRoute("/script", response(page, "text/html", "no-store"));
    server.setRoute("/beacon", response(m_picture, "image/png", "no-store"));
    TestHost host;
    QVERIFY(host.start());
    const QString load = QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(server.url("/script")));

    host.js(QStringLiteral("v0.disableJavascript(true)"));
    QVERIFY(host.runAndWaitLoad(load));
    QCOMPARE(webView(host)->title(), QStringLiteral("static"));
    QCOMPARE(server.requestCount("/beacon"), 0);

    host.js(QStringLiteral("v0.disableJavascript(false)"));
    QVERIFY(host.runAndWaitLoad(load));
    QCOMPARE(webView(host)->title(), QStringLiteral("ran"));
    QTRY_COMPARE(server.requestCount("/beacon"), 1);
}

void tst_CacheStorage::clearMemoryKeepsCookiesAndDiskCache()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHost host;
    QVERIFY(host.start());
    TestHttpServer::Response page = response("<p>cookie page</p>", "text/html", "no-store");
    page.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("kept=yes; Path=/")));
    server.setRoute("/cookie", page);
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(server.url("/cookie")))));
    const QString url = loadCacheablePicture(host, server, "memory");
    QVERIFY(!url.isEmpty());

    host.js(QStringLiteral("v0.clearMemory()"));
    QVERIFY(host.viewJs(QStringLiteral("document.cookie")).toString().contains(QStringLiteral("kept=yes")));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("after-clear.png"));
    QVERIFY(host.js(call("saveAsCache", url, target)).toBool());
    QCOMPARE(readFile(target), m_picture);
    // Loading the page again takes the picture from the disk cache, not the server.
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(server.url("/memory")))));
    QCOMPARE(server.requestCount("/memory.png"), 1);
}

// Bodies sent compressed reach the page as they were before compression,
// however they were compressed and whoever reads them.
void tst_CacheStorage::compressedBodies_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("reader"); // the page's script reading /packed, or the document itself

    const int gzip = int(Compression::Format::Gzip);
    QTest::newRow("gzip document") << gzip << QByteArray("gzip") << QString();
    QTest::newRow("zlib document") << int(Compression::Format::Zlib) << QByteArray("deflate") << QString();
    QTest::newRow("raw deflate document") << int(Compression::Format::RawDeflate) << QByteArray("deflate") << QString();
    QTest::newRow("encoding named in capitals") << gzip << QByteArray("GZIP") << QString();
    QTest::newRow("asynchronous XMLHttpRequest") << gzip << QByteArray("gzip")
            << "var x = new XMLHttpRequest(); x.onload = function () { window.got = x.responseText; };"
               "x.open('GET', '/packed'); x.send();";
    QTest::newRow("synchronous XMLHttpRequest") << gzip << QByteArray("gzip")
            << "var x = new XMLHttpRequest(); x.open('GET', '/packed', false); x.send(); window.got = x.responseText;";
}

void tst_CacheStorage::compressedBodies()
{
    QFETCH(int, format);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, reader);
    // Longer than one piece of the view's inflating, and not all alike.
    QByteArray text;
    for (int i = 0; text.size() < 3 << 20; ++i)
        text += "line " + QByteArray::number(i) + ' ';
    // In a thread of its own: a synchronous request holds this one.
    QThread serverThread;
    TestHttpServer *server = new TestHttpServer;
    QVERIFY(server->listen());
    TestHttpServer::Response packed = response(Compression::compress(text, Compression::Format(format)), "text/plain", "no-store");
    packed.headers.append(qMakePair(QByteArray("Content-Encoding"), encoding));
    server->setRoute("/packed", packed);
    server->setRoute("/reader", response("<html><head><script>" + reader.toUtf8() + "</script></head><body></body></html>",
                                         "text/html", "no-store"));
    server->moveToThread(&serverThread);
    connect(&serverThread, &QThread::finished, server, &QObject::deleteLater);
    serverThread.start();
    const auto stop = qScopeGuard([&serverThread] {
        serverThread.quit();
        serverThread.wait();
    });
    TestHost host;
    QVERIFY(host.start());
    const QString path = reader.isEmpty() ? QStringLiteral("/packed") : QStringLiteral("/reader");
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(server->url(path)))));
    if (reader.isEmpty()) {
        QCOMPARE(host.viewJs(QStringLiteral("document.body.textContent")).toString().toUtf8(), text);
    } else {
        QTRY_COMPARE(host.viewJs(QStringLiteral("String(window.got).length")).toInt(), text.size());
        QCOMPARE(host.viewJs(QStringLiteral("window.got")).toString().toUtf8(), text);
    }
    // Qt reports no synchronous request to the manager, so neither does the view.
    const QStringList finished = host.js(QStringLiteral("qxtest.all('onFinished', 'v0').filter(function (e) {"
                                                        "  return /packed$/.test(e.args[0]); }).map(function (e) { return e.args[2]; })"))
                                         .toStringList();
    const bool synchronous = reader.contains(QLatin1String(", false)"));
    QCOMPARE(finished, synchronous ? QStringList() : QStringList({ QStringLiteral("Unknown error") }));
}

// A compressed body stays compressed in the disk cache: a second load takes it
// from there inflated, and saveAsCache writes the body itself.
void tst_CacheStorage::compressedBodyFromCache()
{
    const QByteArray page = "<html><body><p id=\"p\">" + QByteArray(20000, 'z') + "</p></body></html>";
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response packed = response(Compression::compress(page, Compression::Format::Gzip), "text/html", "max-age=3600");
    packed.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    server.setRoute("/cached-packed", packed);
    TestHost host;
    QVERIFY(host.start());
    const QString url = server.url(QStringLiteral("/cached-packed"));
    for (int load = 0; load < 2; ++load) {
        QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(url))));
        QCOMPARE(host.viewJs(QStringLiteral("document.getElementById('p').textContent.length")).toInt(), 20000);
    }
    QCOMPARE(server.requestCount("/cached-packed"), 1);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(host.js(call("saveAsCache", url, target)).toBool());
    QCOMPARE(readFile(target), page);
}

// A body that does not inflate fails the load, as a broken transfer does.
void tst_CacheStorage::damagedCompressedBody()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray good = Compression::compress(QByteArray(100000, 'd'), Compression::Format::Gzip);
    QByteArray damaged = good.left(20) + QByteArray(2000, '\xff') + good.mid(2020);
    TestHttpServer::Response packed = response(damaged, "text/html", "no-store");
    packed.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    server.setRoute("/damaged", packed);
    TestHost host;
    QVERIFY(host.start());
    const QString url = server.url(QStringLiteral("/damaged"));
    QLoggingCategory::setFilterRules(QStringLiteral("qxwebkit.network.info=true"));
    const auto quiet = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Failed the reply for \"%1\" with a damaged compressed body").arg(url)));
    QVERIFY(!host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(url))));
    // Other replies (the page's icon) may come after it.
    QCOMPARE(host.js(QStringLiteral("qxtest.all('onFinished', 'v0').filter(function (e) { return e.args[0] === %1; })"
                                    ".map(function (e) { return e.args[1] + ' ' + e.args[2]; })").arg(TestHost::jsString(url)))
                     .toStringList(),
             QStringList { QStringLiteral("200 Data corrupted") });
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (argc == 4 && qstrcmp(argv[1], starterChildFlag) == 0)
        return starterChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 6 && qstrcmp(argv[1], storageChildFlag) == 0)
        return storageChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                            QString::fromLocal8Bit(argv[5]));
    tst_CacheStorage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cachestorage.moc"
