// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QxHostCompanion.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// The companion's request rules and the host's own schemes, from a host
// page, against a real server on 127.0.0.1. The server is reached as
// 127.0.0.1 and as localhost: two hosts for the rules.
class tst_RequestRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void blockedHostFromLongList();
    void blockedResourceAndPattern();
    void headersAddedAndRemoved();
    void redirects();
    void rulesSurvivePageRenewal();
    void schemeFromDirectory();
    void schemeEscapesRefused_data();
    void schemeEscapesRefused();
    void schemeServedByHostPage();
    void schemeServedByCpp();

private:
    QString local(const QString &path) const
    {
        return QStringLiteral("http://localhost:%1%2").arg(m_server.port()).arg(path);
    }

    TestHttpServer m_server;
    QTemporaryDir m_dir;
    QScopedPointer<TestHost> m_host;
};

void tst_RequestRules::initTestCase()
{
    QVERIFY(m_server.listen());
    QVERIFY(m_dir.isValid());
    m_server.setRoute("/ad.png", TestHttpServer::solidPng(Qt::red, 4), "image/png");
    m_server.setRoute("/style.css", "p { color: green }", "text/css");
    m_server.setRoute("/new.css", "p { color: blue }", "text/css");
    m_server.setRoute("/plain.html", "<title>plain</title>");
    m_server.setRoute("/target.html", "<title>target</title>");

    // An app directory with a page, a style sheet, a script and data for XHR.
    QDir().mkpath(m_dir.path() + QStringLiteral("/app/sub"));
    const auto write = [this](const QString &name, const QByteArray &content) {
        QFile file(m_dir.path() + QStringLiteral("/app/") + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral("index.html"),
          "<html><head><title>app</title><link rel=stylesheet href=\"sub/style.css\"></head><body>"
          "<p id=p>app</p><script src=\"sub/app.js\"></script></body></html>");
    write(QStringLiteral("sub/style.css"), "p { color: rgb(1, 2, 3) }");
    write(QStringLiteral("sub/app.js"),
          "var x = new XMLHttpRequest(); x.open('GET', 'sub/data.json', false); x.send();"
          "window.data = x.status + ' ' + x.responseText;");
    write(QStringLiteral("sub/data.json"), "{\"ok\":true}");
    QFile secret(m_dir.path() + QStringLiteral("/secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("secret");

    m_host.reset(new TestHost);
    QVERIFY(m_host->start(1));
}

void tst_RequestRules::init()
{
    m_host->js(QStringLiteral("v0.companion.clearRequestRules()"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<title>idle</title>')")));
    m_server.clearRequests();
}

void tst_RequestRules::blockedHostFromLongList()
{
    // A host list as published ones are: thousands of names, ours among them.
    QStringList hosts;
    for (int i = 0; i < 10000; ++i)
        hosts << QStringLiteral("ads%1.tracker.example").arg(i);
    hosts << QStringLiteral("LOCALHOST");
    m_host->js(QStringLiteral("window.hosts = %1").arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(hosts)).toJson(QJsonDocument::Compact))));
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.blockHosts(hosts)")).toInt(), 10001);
    m_host->js(QStringLiteral("window.blocked = []; v0.companion.onRequestBlocked.connect(function (sender, url, rule) {"
                              "  blocked.push(url + ' ' + rule); })"));
    const QString page = QStringLiteral("<img src=\"%1\" onerror=\"document.title = 'no ad'\">"
                                        "<img src=\"%2\" onload=\"window.allowed = true\">")
                                 .arg(local(QStringLiteral("/ad.png")), m_server.url(QStringLiteral("/ad.png")));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1, %2)").arg(TestHost::jsString(page), TestHost::jsString(m_server.url()))));
    QVERIFY(m_host->waitFor(QStringLiteral("blocked.length === 1")));
    QCOMPARE(m_host->js(QStringLiteral("blocked[0]")).toString(), local(QStringLiteral("/ad.png")) + QStringLiteral(" host localhost"));
    QTRY_COMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("no ad"));
    QTRY_VERIFY(m_host->viewJs(QStringLiteral("window.allowed === true")).toBool());
    // The blocked request never left; the other host's did.
    QCOMPARE(m_server.requestCount("/ad.png"), 1);
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.blockedRequestCount() > 0")).toBool(), true);
    m_host->js(QStringLiteral("v0.companion.onRequestBlocked.disconnect(v0.companion.onRequestBlocked)"));

    // Unblocked, it loads.
    m_host->js(QStringLiteral("v0.companion.unblockHosts(['localhost'])"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(local(QStringLiteral("/plain.html"))))));
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("plain"));
}

void tst_RequestRules::blockedResourceAndPattern()
{
    QVERIFY(m_host->js(QStringLiteral("v0.companion.blockResource('stylesheet')")).toBool());
    QVERIFY(m_host->js(QStringLiteral("v0.companion.blockUrl('*/target.html')")).toBool());
    const QString page = QStringLiteral("<link rel=stylesheet href=\"/style.css\"><p>x</p>");
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1, %2)").arg(TestHost::jsString(page), TestHost::jsString(m_server.url()))));
    QCOMPARE(m_server.requestCount("/style.css"), 0);
    // A blocked navigation fails as the network would, and the page that
    // was shown stays.
    QVERIFY(!m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QStringLiteral("/target.html"))))));
    QCOMPARE(m_server.requestCount("/target.html"), 0);
    QVERIFY(m_host->js(QStringLiteral("v0.companion.blockResource('stylesheet', false)")).toBool());
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1, %2)").arg(TestHost::jsString(page), TestHost::jsString(m_server.url()))));
    QCOMPARE(m_server.requestCount("/style.css"), 1);
}

void tst_RequestRules::headersAddedAndRemoved()
{
    QVERIFY(m_host->js(QStringLiteral("v0.companion.setRequestHeader('X-Kiosk', 'lobby')")).toBool());
    QVERIFY(m_host->js(QStringLiteral("v0.companion.setRequestHeader('X-Style', 'yes', '*.css')")).toBool());
    QVERIFY(m_host->js(QStringLiteral("v0.companion.removeRequestHeader('Referer')")).toBool());
    QVERIFY(m_host->js(QStringLiteral("v0.companion.setRequestHeader('User-Agent', 'Kiosk/1')")).toBool());
    const QString page = QStringLiteral("<link rel=stylesheet href=\"/style.css\">");
    m_server.setRoute("/page.html", page.toUtf8());
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QStringLiteral("/page.html"))))));
    QTRY_COMPARE(m_server.requestCount("/style.css"), 1);
    for (const TestHttpServer::Request &request : m_server.requests()) {
        QCOMPARE(request.headers.value("x-kiosk"), QByteArray("lobby"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Kiosk/1"));
        QVERIFY2(!request.headers.contains("referer"), request.path.constData());
        QCOMPARE(request.headers.contains("x-style"), request.path == "/style.css");
    }
}

void tst_RequestRules::redirects()
{
    QVERIFY(m_host->js(QStringLiteral("v0.companion.redirectRequests('*/style.css', %1)")
                               .arg(TestHost::jsString(m_server.url(QStringLiteral("/new.css"))))).toBool());
    QVERIFY(m_host->js(QStringLiteral("v0.companion.redirectRequests('*/old.html', %1)")
                               .arg(TestHost::jsString(m_server.url(QStringLiteral("/target.html"))))).toBool());
    const QString page = QStringLiteral("<link rel=stylesheet href=\"/style.css\"><p id=p>x</p>");
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1, %2)").arg(TestHost::jsString(page), TestHost::jsString(m_server.url()))));
    QTRY_COMPARE(m_host->viewJs(QStringLiteral("getComputedStyle(document.getElementById('p')).color")).toString(),
                 QStringLiteral("rgb(0, 0, 255)"));
    QCOMPARE(m_server.requestCount("/style.css"), 0);
    // A navigation is redirected as a server would: the page shows the target.
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QStringLiteral("/old.html"))))));
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("target"));
    QCOMPARE(m_host->viewJs(QStringLiteral("location.pathname")).toString(), QStringLiteral("/target.html"));
}

void tst_RequestRules::rulesSurvivePageRenewal()
{
    QxHostCompanion typed(m_host->view());
    QCOMPARE(typed.blockHosts({ QStringLiteral("localhost") }), 1);
    QVERIFY(typed.setRequestHeader(QStringLiteral("X-Kiosk"), QStringLiteral("renewed")));
    QVERIFY(typed.serveScheme(QStringLiteral("app"), m_dir.path() + QStringLiteral("/app")));
    QTemporaryDir storage;
    m_host->js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(storage.path())));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('app://kiosk/index.html')")));
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("app"));
    typed.unserveScheme(QStringLiteral("app"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QStringLiteral("/plain.html"))))));
    QCOMPARE(m_server.requests().last().headers.value("x-kiosk"), QByteArray("renewed"));
    QVERIFY(!m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(local(QStringLiteral("/plain.html"))))));
    QCOMPARE(typed.blockedRequestCount() > 0, true);
}

void tst_RequestRules::schemeFromDirectory()
{
    QVERIFY(m_host->js(QStringLiteral("v0.companion.serveScheme('app', %1)")
                               .arg(TestHost::jsString(m_dir.path() + QStringLiteral("/app")))).toBool());
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('app://kiosk/index.html')")));
    // Relative URLs, a style sheet, a script and a synchronous XHR of the scheme.
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("app"));
    QCOMPARE(m_host->viewJs(QStringLiteral("getComputedStyle(document.getElementById('p')).color")).toString(),
             QStringLiteral("rgb(1, 2, 3)"));
    // Pages of a scheme other than HTTP see no status, as for file: URLs.
    QCOMPARE(m_host->viewJs(QStringLiteral("window.data")).toString(), QStringLiteral("0 {\"ok\":true}"));
    // Trusted as a site of its own: no local file, no other site's data
    // without that site's leave.
    const QString local = m_host->viewJs(QStringLiteral(
            "var f = new XMLHttpRequest(); f.open('GET', %1, false); try { f.send(); } catch (e) {} f.responseText")
                                                 .arg(TestHost::jsString(QUrl::fromLocalFile(m_dir.path() + QStringLiteral("/secret.txt")).toString()))).toString();
    QCOMPARE(local, QString());
    m_host->viewJs(QStringLiteral(
            "window.remote = null; var r = new XMLHttpRequest(); r.open('GET', %1);"
            "r.onload = function () { remote = 'read: ' + r.responseText; }; r.onerror = function () { remote = 'refused'; };"
            "r.send()").arg(TestHost::jsString(m_server.url(QStringLiteral("/plain.html")))));
    QTRY_COMPARE(m_host->viewJs(QStringLiteral("window.remote")).toString(), QStringLiteral("refused"));
    // Unserved, the scheme is unknown again.
    m_host->js(QStringLiteral("v0.companion.unserveScheme('APP')"));
    QVERIFY(!m_host->runAndWaitLoad(QStringLiteral("v0.nav('app://kiosk/index.html')")));
}

void tst_RequestRules::schemeEscapesRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("dot dot") << "sub/../../secret.txt";
    QTest::newRow("encoded dot dot") << "%2e%2e/secret.txt";
    QTest::newRow("encoded slash") << "..%2fsecret.txt";
    QTest::newRow("encoded backslash") << "..%5csecret.txt";
}

void tst_RequestRules::schemeEscapesRefused()
{
    QFETCH(QString, path);
    QVERIFY(m_host->js(QStringLiteral("v0.companion.serveScheme('app', %1)")
                               .arg(TestHost::jsString(m_dir.path() + QStringLiteral("/app")))).toBool());
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('app://kiosk/index.html')")));
    // Asked for by the page itself, past anything the URL parser tidies.
    const QString status = m_host->viewJs(QStringLiteral(
            "var x = new XMLHttpRequest(); x.open('GET', 'app://kiosk/' + %1, false);"
            "try { x.send(); } catch (e) {} x.status + ' ' + x.responseText")
                                                  .arg(TestHost::jsString(path))).toString();
    QCOMPARE(status, QStringLiteral("0 "));
    m_host->js(QStringLiteral("v0.companion.unserveScheme('app')"));
}

void tst_RequestRules::schemeServedByHostPage()
{
    QVERIFY(m_host->js(QStringLiteral("v0.companion.serveScheme('host')")).toBool());
    // Answered at once for the document, later for a sub-resource.
    m_host->js(QStringLiteral(
            "window.asked = []; window.answerScheme = function (sender, id, url, method) {"
            "  asked.push(method + ' ' + url);"
            "  if (url === 'host://ui/index.html')"
            "    v0.companion.answerSchemeRequest(id, 200, 'text/html', '<title>from the host</title><script src=\"later.js\"></script>');"
            "  else if (url === 'host://ui/later.js')"
            "    setTimeout(function () { v0.companion.answerSchemeRequest(id, 200, 'application/javascript', 'document.title += \" later\"', { 'X-From': 'host' }); }, 50);"
            "  else v0.companion.answerSchemeRequest(id, 404, 'text/plain', 'no');"
            "}; v0.companion.onSchemeRequest.connect(answerScheme)"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('host://ui/index.html')")));
    QTRY_COMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("from the host later"));
    QCOMPARE(m_host->js(QStringLiteral("asked.join()")).toString(), QStringLiteral("GET host://ui/index.html,GET host://ui/later.js"));
    // An id answered twice, or never given: refused.
    QVERIFY(!m_host->js(QStringLiteral("v0.companion.answerSchemeRequest(1, 200, 'text/plain', 'again')")).toBool());
    m_host->js(QStringLiteral("v0.companion.onSchemeRequest.disconnect(answerScheme)"));
    // Nobody to answer: not found at once, and said.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("host://ui/nobody.html.*nobody answers")));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('host://ui/nobody.html')")));
    m_host->js(QStringLiteral("v0.companion.unserveScheme('host')"));
}

void tst_RequestRules::schemeServedByCpp()
{
    QxHostCompanion typed(m_host->view());
    QVERIFY(typed.serveScheme(QStringLiteral("cpp")));
    connect(&typed, &QxHostCompanion::onSchemeRequest, &typed,
            [&typed](QObject *, int id, const QString &url, const QString &) {
                typed.answerSchemeRequest(id, 200, QStringLiteral("text/html"),
                                          QByteArray("<title>") + QUrl(url).path().toUtf8() + "</title>");
            });
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('cpp://x/hello')")));
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("/hello"));
    typed.unserveScheme(QStringLiteral("cpp"));
}

QTEST_MAIN(tst_RequestRules)
#include "tst_requestrules.moc"
