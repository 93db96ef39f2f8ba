// SPDX-License-Identifier: MIT
#include "Compression.h"
#include "ProcessMemory.h"
#include "TestHost.h"
#include "TestHttpServer.h"
#include <QxHostPluginFactory.h>
#include <QxWebKitPluginInterface.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopedPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QtTest>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>

namespace {

const char replyChildFlag[] = "--reply-child";

// Hostile fixture pages; each does its damage while it loads.
const char floodPage[] =
        "<html><body><script>"
        "for (var i = 0; i < 100000; ++i) InvokeMe.postMessage('flood', i);"
        "document.title = 'flooded';"
        "</script></body></html>";
const char alertLoopPage[] =
        "<html><body><script>"
        "for (var i = 0; i < 20000; ++i) alert('alert ' + i);"
        "document.title = 'alerted';"
        "</script></body></html>";
const char windowOpenPage[] =
        "<html><body><script>"
        "var opened = 0;"
        "for (var i = 0; i < 500; ++i) { if (window.open('about:blank', 'w' + i)) ++opened; }"
        "document.title = 'opened ' + opened;"
        "</script></body></html>";
const char recursionPage[] =
        "<html><body><script>"
        "function down(n) { return down(n + 1) + 1; }"
        "try { down(0); } catch (e) { document.title = 'caught ' + e.name; }"
        "</script><script>down(0);</script>"
        "<script>document.body.setAttribute('data-after', 'ran');</script></body></html>";
const char cookiePage[] =
        "<html><body><script>"
        "for (var i = 0; i < 5000; ++i) document.cookie = 'c' + i + '=' + i + '; max-age=3600';"
        "document.title = 'cookies ' + document.cookie.split(';').length;"
        "</script></body></html>";

} // namespace

class tst_Hostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void messageFlood();
    void alertLoopUnderHook();
    void windowOpenLoop();
    void unboundedRecursion();
    void fiftyMegabyteString();
    void fiveThousandCookies();
    void oversizedReply_data();
    void oversizedReply();
    void largeReply_data();
    void largeReply();

private:
    bool load(const QByteArray &route, int timeoutMs = 30000);
    // The host is alive, the view still answers eval, and memory grew by
    // less than `boundMb` since init().
    void checkSurvived(qint64 boundMb);

    TestHttpServer m_server;
    QTemporaryDir m_dir;
    QScopedPointer<TestHost> m_host;
    qint64 m_residentBefore = 0;
};

void tst_Hostile::initTestCase()
{
    QVERIFY(m_server.listen());
    QVERIFY(m_dir.isValid());
    m_server.setRoute("/flood", floodPage);
    m_server.setRoute("/alerts", alertLoopPage);
    m_server.setRoute("/open", windowOpenPage);
    m_server.setRoute("/recursion", recursionPage);
    m_server.setRoute("/cookies", cookiePage);
}

void tst_Hostile::init()
{
    m_host.reset(new TestHost);
    // Counters only: recording 100,000 events would measure the recorder.
    QVERIFY(m_host->startWithHtml(QStringLiteral(
            "<html><body><object id=\"v0\" type=\"" QxWebKitPluginInterface_mimeType "\" width=\"800\" height=\"600\">"
            "</object><script>var counts = {};</script></body></html>")));
    QVERIFY(m_host->waitFor(QStringLiteral("typeof v0.html === 'function'")));
    m_host->js(QStringLiteral(
            "['onMessage', 'onAlert', 'onConfirm', 'onLoadFinished'].forEach(function (name) {"
            "  counts[name] = 0; v0[name].connect(function () { ++counts[name]; }); });"));
    m_residentBefore = ProcessMemory::residentMb();
}

void tst_Hostile::cleanup()
{
    m_host.reset();
}

bool tst_Hostile::load(const QByteArray &route, int timeoutMs)
{
    QSignalSpy loaded(m_host->view(0), SIGNAL(loadFinished(bool)));
    m_host->js(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QString::fromLatin1(route)))));
    return (!loaded.isEmpty() || loaded.wait(timeoutMs)) && loaded.last().first().toBool();
}

void tst_Hostile::checkSurvived(qint64 boundMb)
{
    QCOMPARE(m_host->factory()->createdObjects().size(), 1);
    QCOMPARE(m_host->js(QStringLiteral("v0.eval('6 * 7')")).toInt(), 42);
    const qint64 grown = ProcessMemory::residentMb() - m_residentBefore;
    QVERIFY2(grown < boundMb, qPrintable(QStringLiteral("resident memory grew by %1 MiB").arg(grown)));
}

void tst_Hostile::messageFlood()
{
    QVERIFY(load("/flood"));
    QCOMPARE(m_host->js(QStringLiteral("v0.eval('document.title')")).toString(), QStringLiteral("flooded"));
    QCOMPARE(m_host->js(QStringLiteral("counts.onMessage")).toInt(), 100000);
    checkSurvived(512);
}

void tst_Hostile::alertLoopUnderHook()
{
    // Should the hook fail, a modal box would block the loop: close it and fail.
    bool boxShown = false;
    QTimer guard;
    connect(&guard, &QTimer::timeout, this, [&boxShown] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            boxShown = true;
            modal->close();
        }
    });
    guard.start(200);

    m_host->js(QStringLiteral("v0.setHookAlert(true)"));
    QVERIFY(load("/alerts"));
    QCOMPARE(m_host->js(QStringLiteral("v0.eval('document.title')")).toString(), QStringLiteral("alerted"));
    QCOMPARE(m_host->js(QStringLiteral("v0.getAlertMsg()")).toString(), QStringLiteral("alert 19999"));
    QCOMPARE(m_host->js(QStringLiteral("counts.onAlert")).toInt(), 0);
    QVERIFY(!boxShown);
    checkSurvived(512);
}

void tst_Hostile::windowOpenLoop()
{
    const auto countViews = [] {
        int views = 0;
        for (QWidget *widget : QApplication::allWidgets())
            views += qobject_cast<QWebView *>(widget) ? 1 : 0;
        return views;
    };
    const int viewsBefore = countViews();
    QVERIFY(load("/open"));
    QCOMPARE(m_host->js(QStringLiteral("v0.eval('document.title')")).toString(), QStringLiteral("opened 0"));
    QCOMPARE(countViews(), viewsBefore);
    checkSurvived(512);
}

void tst_Hostile::unboundedRecursion()
{
    QVERIFY(load("/recursion"));
    QCOMPARE(m_host->js(QStringLiteral("v0.eval('document.title')")).toString(), QStringLiteral("caught RangeError"));
    // The uncaught overflow stops only its own script.
    QCOMPARE(m_host->js(QStringLiteral("v0.eval('document.body.getAttribute(\"data-after\")')")).toString(),
             QStringLiteral("ran"));
    // Recursion in code the host evaluates gives no result and no crash.
    QCOMPARE(m_host->js(QStringLiteral("String(v0.eval('(function f() { return f() + 1; })()'))")).toString(),
             QStringLiteral("null"));
    checkSurvived(512);
}

void tst_Hostile::fiftyMegabyteString()
{
    const int length = 50 * 1024 * 1024;
    m_host->js(QStringLiteral("var big = new Array(%1 + 1).join('x');").arg(length));
    QCOMPARE(m_host->js(QStringLiteral("big.length")).toInt(), length);

    // Through html(): kept out of layout in a comment, read back whole.
    QSignalSpy loaded(m_host->view(0), SIGNAL(loadFinished(bool)));
    m_host->js(QStringLiteral("v0.html('<html><body><p id=\"p\">big</p><!--' + big + '--></body></html>')"));
    QVERIFY(!loaded.isEmpty() || loaded.wait(30000));
    QVERIFY(m_host->js(QStringLiteral("v0.html().length > %1").arg(length)).toBool());

    // Through eval, both ways: a 50 MB script, and a 50 MB result.
    QCOMPARE(m_host->js(QStringLiteral("v0.eval(\"'\" + big + \"'.length\")")).toInt(), length);
    QCOMPARE(m_host->js(QStringLiteral("v0.eval(\"new Array(%1 + 1).join('y')\").length").arg(length)).toInt(), length);
    m_host->js(QStringLiteral("big = null;"));
    checkSurvived(3072);
}

void tst_Hostile::fiveThousandCookies()
{
    const QString cookies = m_dir.filePath(QStringLiteral("cookies"));
    m_host->js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(cookies)));
    // The page's script sets them all in one event-loop turn: one save.
    QVERIFY(load("/cookies", 150000));
    QCOMPARE(m_host->js(QStringLiteral("v0.eval('document.title')")).toString(), QStringLiteral("cookies 5000"));
    QCOMPARE(m_host->js(QStringLiteral("v0.getCookie('c4999')")).toString(), QStringLiteral("4999"));
    checkSurvived(512);

    // The file holds all of them: a new view reads them back.
    QVERIFY(m_host->startWithHtml(QStringLiteral(
            "<html><body><object id=\"v0\" type=\"" QxWebKitPluginInterface_mimeType "\"></object></body></html>")));
    QVERIFY(m_host->waitFor(QStringLiteral("typeof v0.html === 'function'")));
    m_host->js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(cookies)));
    QCOMPARE(m_host->js(QStringLiteral("v0.getCookie('', '127.0.0.1').split(';').length")).toInt(), 5000);
    QCOMPARE(m_host->js(QStringLiteral("v0.getCookie('c0', '127.0.0.1')")).toString(), QStringLiteral("0"));
}

namespace {

// Runs one case of a reply in a process of its own, whose peak memory is its
// own; the child reports on its standard output.
QMap<QByteArray, QByteArray> runReplyChild(const QString &body, const QString &where, const QString &limits = QString())
{
    QMap<QByteArray, QByteArray> report;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Under AddressSanitizer, freed memory waiting in its quarantine would count.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=16"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { QLatin1String(replyChildFlag), body, where, limits });
    if (!child.waitForFinished(180000) || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        child.waitForFinished(5000);
        return report;
    }
    report.insert("exit", QByteArray::number(child.exitCode()));
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            report.insert(line.left(equals), line.mid(equals + 1));
    }
    return report;
}

void checkPeak(const QMap<QByteArray, QByteArray> &report, qint64 boundMb)
{
    const qint64 peak = report.value("peak", "-1").toLongLong();
    qInfo("peak memory grew by %lld MiB", peak);
    QVERIFY2(peak >= 0 && peak < boundMb, qPrintable(QStringLiteral("peak memory grew by %1 MiB").arg(peak)));
}

} // namespace

// A server's body past its bound, inflated from a small gzip stream or sent
// without end, is cut off as a failed transfer, for the document and for a
// sub-resource alike, and costs the host a bounded amount of memory.
void tst_Hostile::oversizedReply_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("error");
    // Set on the view's companion first, or nothing.
    QTest::addColumn<QString>("limits");
    // A document stops at 64 MiB: QtWebKit builds some ten times a document's
    // bytes while it parses them. Every compressed body stops once it has
    // inflated past 16 MiB to more than 200 times its size. (A gigabyte of
    // inflated body, or an endless one, took a plain view past 2.5 GB and on.)
    QTest::addColumn<qint64>("boundMb");

    const QString tooLarge = QStringLiteral("Reply body larger than 64 MiB");
    const QString inflates = QStringLiteral("Reply body inflates to more than 200 times its size");
    const QString none;
    QTest::newRow("gzip bomb, document") << "bomb" << "document" << inflates << none << qint64(1024);
    QTest::newRow("gzip bomb, script") << "bomb" << "script" << inflates << none << qint64(256);
    QTest::newRow("gzip bomb, download") << "bomb" << "download" << inflates << none << qint64(256);
    QTest::newRow("gzip bomb, XMLHttpRequest") << "bomb" << "xhr" << inflates << none << qint64(1024);
    QTest::newRow("gzip bomb, event stream") << "bomb" << "events" << inflates << none << qint64(1024);
    QTest::newRow("endless body, document") << "endless" << "document" << tooLarge << none << qint64(1024);
    // No blank line ever ends its one event.
    QTest::newRow("endless body, event stream") << "endless" << "events" << QStringLiteral("Event larger than 64 MiB")
                                                << none << qint64(1024);
    // Held bodies stop at 1 GiB unless the host sets less.
    const QString held = QStringLiteral("{ heldBodyBytes: 64 * 1048576 }");
    QTest::newRow("endless body, script, 64 MiB held") << "endless" << "script" << tooLarge << held << qint64(512);
    QTest::newRow("endless body, XMLHttpRequest, 64 MiB held") << "endless" << "xhr" << tooLarge << held << qint64(512);
    QTest::newRow("endless body, document, 16 MiB") << "endless" << "document"
                                                    << QStringLiteral("Reply body larger than 16 MiB")
                                                    << QStringLiteral("{ documentBytes: 16 * 1048576 }") << qint64(512);
    // A stricter ratio cuts a body that passes the default one.
    QTest::newRow("compressed body, ratio 3:1") << "packed" << "xhr"
                                                << QStringLiteral("Reply body inflates to more than 3 times its size")
                                                << QStringLiteral("{ inflationRatio: 3, inflationFloorBytes: 1048576 }")
                                                << qint64(512);
}

void tst_Hostile::oversizedReply()
{
    QFETCH(QString, body);
    QFETCH(QString, where);
    QFETCH(QString, error);
    QFETCH(QString, limits);
    QFETCH(qint64, boundMb);
    const QMap<QByteArray, QByteArray> report = runReplyChild(body, where, limits);
    QCOMPARE(report.value("exit"), QByteArray("0"));
    // onFinished for the oversized body, once, with the server's status and the bound.
    QCOMPARE(QString::fromUtf8(report.value("finished")), QStringLiteral("200 ") + error);
    QCOMPARE(report.value("logged"), QByteArray("1"));
    if (where == QLatin1String("script")) {
        // The page itself goes on: only its script failed.
        QCOMPARE(report.value("loaded"), QByteArray("true"));
        QCOMPARE(report.value("title"), QByteArray("no script"));
    } else if (where == QLatin1String("xhr") || where == QLatin1String("events")) {
        QCOMPARE(report.value("loaded"), QByteArray("true"));
        QCOMPARE(report.value("title"), where == QLatin1String("xhr") ? QByteArray("error") : QByteArray("events 0 0"));
    } else {
        QCOMPARE(report.value("loaded"), QByteArray("false"));
    }
    checkPeak(report, boundMb);
}

// Large bodies that are not attacks get through whole: what holds the body
// bounds it, not what flows.
void tst_Hostile::largeReply_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<qint64>("boundMb");

    // QtWebKit holds some seven times the body meanwhile (the response's
    // growing buffer, its copies, the array).
    QTest::newRow("150 MiB XMLHttpRequest array buffer") << "xhr" << QByteArray("loaded 157286400") << qint64(2048);
    // 1,600 events of 64 KiB, each held only until it is dispatched.
    QTest::newRow("100 MiB event stream") << "events" << QByteArray("events 1600 104844800") << qint64(512);
    // Read from the view's network as a media element reads it, by ranges
    // (QtWebKit here has no media back end to play it with).
    QTest::newRow("300 MB video, from a range") << "media" << QByteArray("read 300000000") << qint64(128);
    // Content the view cannot show, dropped as it comes.
    QTest::newRow("300 MB download") << "download" << QByteArray() << qint64(128);
}

void tst_Hostile::largeReply()
{
    QFETCH(QString, where);
    QFETCH(QByteArray, title);
    QFETCH(qint64, boundMb);
    const QMap<QByteArray, QByteArray> report = runReplyChild(QStringLiteral("large"), where);
    QCOMPARE(report.value("exit"), QByteArray("0"));
    QCOMPARE(report.value("logged"), QByteArray("0"));
    // Once, with no error.
    const QByteArray finished = report.value("finished");
    QVERIFY2(finished.startsWith(where == QLatin1String("media") ? "206 " : "200 ") && !finished.contains('|')
                     && !finished.contains("larger") && !finished.contains("inflates"), finished.constData());
    if (!title.isEmpty())
        QCOMPARE(report.value("title"), title);
    checkPeak(report, boundMb);
}

// The child of oversizedReply and largeReply: loads the case and reports on
// standard output.
int replyChild(const QString &body, const QString &where, const QString &limits)
{
    TestHttpServer server;
    if (!server.listen())
        return 2;
    // Spaces: a document or a script of nothing but white space costs QtWebKit
    // no more than any other of that size.
    TestHttpServer::Response big;
    big.contentType = where == QLatin1String("document") ? "text/html"
            : where == QLatin1String("script") ? "application/javascript"
            : where == QLatin1String("events") ? "text/event-stream"
            : where == QLatin1String("media") ? "video/webm" : "application/octet-stream";
    if (body == QLatin1String("bomb")) {
        big.body = Compression::compress(QByteArray(1 << 20, ' '), Compression::Format::Gzip, 1024);
        big.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    } else if (body == QLatin1String("packed")) {
        // 32 MiB of lines that compress some five times.
        QByteArray text;
        for (int i = 0; text.size() < 1 << 20; ++i)
            text += "line " + QByteArray::number(i) + '\n';
        big.body = Compression::compress(text, Compression::Format::Gzip, 32);
        big.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    } else if (body == QLatin1String("endless")) {
        big.endlessChunk = QByteArray(1 << 16, ' ');
    } else if (where == QLatin1String("events")) {
        big.endlessChunk = "data: " + QByteArray((1 << 16) - 8, 'e') + "\n\n";
        big.repeatedLength = qint64(1600) << 16;
    } else {
        big.endlessChunk = QByteArray(1 << 16, 'm');
        big.repeatedLength = where == QLatin1String("xhr") ? qint64(150) << 20 : qint64(300000000);
    }
    server.setRoute("/big", big);
    server.setRoute("/with-script", "<html><body><script src=\"/big\" onerror=\"document.title = 'no script'\"></script>"
                                    "</body></html>");
    server.setRoute("/with-xhr", "<html><body><script>"
                                 "var x = new XMLHttpRequest(); x.open('GET', '/big'); x.responseType = 'arraybuffer';"
                                 "x.onload = function () { document.title = 'loaded ' + x.response.byteLength; };"
                                 "x.onerror = function () { document.title = 'error'; }; x.send();"
                                 "</script></body></html>");
    server.setRoute("/with-events", "<html><body><script>"
                                    "var count = 0, bytes = 0, source = new EventSource('/big');"
                                    "source.onmessage = function (e) { ++count; bytes += e.data.length; };"
                                    "source.onerror = function () { source.close(); document.title = 'events ' + count + ' ' + bytes; };"
                                    "</script></body></html>");
    const QString bigUrl = server.url(QStringLiteral("/big"));
    const QString url = where == QLatin1String("script") ? server.url(QStringLiteral("/with-script"))
            : where == QLatin1String("xhr") ? server.url(QStringLiteral("/with-xhr"))
            : where == QLatin1String("events") ? server.url(QStringLiteral("/with-events"))
            : where == QLatin1String("media") ? QStringLiteral("about:blank") : bigUrl;

    // What a server sent that was turned away is told at the info level.
    QLoggingCategory::setFilterRules(QStringLiteral("qxwebkit.network.info=true"));
    static int logged = 0;
    static QString expected;
    expected = QStringLiteral("Aborted the ");
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (qstrcmp(context.category, "qxwebkit.network") == 0 && message.startsWith(expected))
            ++logged;
        else
            previous(type, context, message);
    });

    TestHost host;
    if (!host.start())
        return 3;
    if (!limits.isEmpty() && !host.js(QStringLiteral("v0.companion.setReplyLimits(%1)").arg(limits)).toBool())
        return 6;
    if (!ProcessMemory::resetPeak())
        return 4;
    const qint64 before = ProcessMemory::peakMb();
    QTextStream out(stdout);
    if (where == QLatin1String("media")) {
        QWebView *view = qobject_cast<QWebView *>(host.view(0));
        QNetworkRequest request { QUrl(bigUrl) };
        request.setRawHeader("Range", "bytes=0-");
        QNetworkReply *reply = view->page()->networkAccessManager()->get(request);
        qint64 read = 0;
        QObject::connect(reply, &QIODevice::readyRead, reply, [reply, &read] {
            char buffer[64 * 1024];
            for (qint64 count; (count = reply->read(buffer, sizeof buffer)) > 0;)
                read += count;
        });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(120000))
            return 5;
        out << "title=read " << read << '\n';
        reply->deleteLater();
    }
    const bool loaded = host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(url)), 0, 120000);
    // A download ends after its load: the view has dropped it meanwhile.
    if (where != QLatin1String("media"))
        host.waitFor(QStringLiteral("qxtest.all('onFinished', 'v0').some(function (e) { return e.args[0] === %1; })")
                             .arg(TestHost::jsString(bigUrl)), 120000);
    // A sub-resource's page tells of its end in its title.
    if (where == QLatin1String("xhr") || where == QLatin1String("events"))
        host.waitFor(QStringLiteral("v0.eval('document.title') !== ''"), 120000);
    const qint64 peak = ProcessMemory::peakMb() - before;
    const QStringList finished = host.js(QStringLiteral(
            "qxtest.all('onFinished', 'v0').filter(function (e) { return e.args[0] === %1; })"
            ".map(function (e) { return e.args[1] + ' ' + e.args[2]; })").arg(TestHost::jsString(bigUrl))).toStringList();
    out << "finished=" << finished.join(QLatin1Char('|')) << '\n'
        << "loaded=" << (loaded ? "true" : "false") << '\n'
        << "logged=" << logged << '\n'
        << "peak=" << peak << '\n';
    if (where != QLatin1String("media"))
        out << "title=" << host.viewJs(QStringLiteral("document.title")).toString() << '\n';
    return 0;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (argc == 5 && qstrcmp(argv[1], replyChildFlag) == 0)
        return replyChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    tst_Hostile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile.moc"
