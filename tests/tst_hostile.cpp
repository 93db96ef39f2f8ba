// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include "TestHttpServer.h"
#include <QxHostPluginFactory.h>

#include <QtCore/QFile>
#include <QtCore/QScopedPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>

namespace {

// Resident memory of this process, in MiB.
qint64 residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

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
            "<html><body><object id=\"v0\" type=\"application/x-morvanta-webkit\" width=\"800\" height=\"600\">"
            "</object><script>var counts = {};</script></body></html>")));
    QVERIFY(m_host->waitFor(QStringLiteral("typeof v0.html === 'function'")));
    m_host->js(QStringLiteral(
            "['onMessage', 'onAlert', 'onConfirm', 'onLoadFinished'].forEach(function (name) {"
            "  counts[name] = 0; v0[name].connect(function () { ++counts[name]; }); });"));
    m_residentBefore = residentMb();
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
    const qint64 grown = residentMb() - m_residentBefore;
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
            "<html><body><object id=\"v0\" type=\"application/x-morvanta-webkit\"></object></body></html>")));
    QVERIFY(m_host->waitFor(QStringLiteral("typeof v0.html === 'function'")));
    m_host->js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(cookies)));
    QCOMPARE(m_host->js(QStringLiteral("v0.getCookie('', '127.0.0.1').split(';').length")).toInt(), 5000);
    QCOMPARE(m_host->js(QStringLiteral("v0.getCookie('c0', '127.0.0.1')")).toString(), QStringLiteral("0"));
}

QTEST_MAIN(tst_Hostile)
#include "tst_hostile.moc"
