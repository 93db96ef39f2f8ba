// SPDX-License-Identifier: MIT
#include "ProxyProcess.h"
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtTest/QtTest>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

namespace {

// Every message the process prints while a test runs, so that a test can
// prove a secret never reached any of them.
QStringList s_messages;
QtMessageHandler s_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_messages.append(message);
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

QNetworkProxy viewProxy(TestHost &host, int view = 0)
{
    QWebView *webView = qobject_cast<QWebView *>(host.view(view));
    return webView ? webView->page()->networkAccessManager()->proxy() : QNetworkProxy();
}

TestHttpServer::Response uncachedPage(const QByteArray &text)
{
    TestHttpServer::Response response;
    response.body = "<html><head><title>" + text + "</title></head><body>" + text + "</body></html>";
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return response;
}

const TestHttpServer::Request *findRequest(const QList<TestHttpServer::Request> &requests, const QByteArray &path)
{
    for (const TestHttpServer::Request &request : requests) {
        if (request.path == path)
            return &request;
    }
    return nullptr;
}

} // namespace

class tst_Proxies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void proxyInputs_data();
    void proxyInputs();
    void tinyproxyBesideDirectView();
    void microsocks_data();
    void microsocks();

private:
    QTemporaryDir m_home;
};

void tst_Proxies::initTestCase()
{
    // Run outside ctest, the per-user locations still stay out of the user's own.
    if (qEnvironmentVariableIsEmpty("XDG_CACHE_HOME")) {
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
    }
}

void tst_Proxies::init()
{
    s_messages.clear();
    s_previousHandler = qInstallMessageHandler(recordMessage);
}

void tst_Proxies::cleanup()
{
    qInstallMessageHandler(s_previousHandler);
    s_previousHandler = nullptr;
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
}

void tst_Proxies::proxyInputs_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    const int http = QNetworkProxy::HttpProxy;
    const int socks = QNetworkProxy::Socks5Proxy;
    QTest::newRow("host:port in one string wins") << "v0.httpProxy('proxy.test:3128', 8080)" << http << "proxy.test" << 3128 << "" << "";
    QTest::newRow("host and separate port") << "v0.httpProxy('proxy.test', 8080)" << http << "proxy.test" << 8080 << "" << "";
    QTest::newRow("host alone") << "v0.httpProxy('proxy.test')" << http << "proxy.test" << 0 << "" << "";
    QTest::newRow("two colons taken whole") << "v0.httpProxy('a:b:3128', 8080)" << http << "a:b:3128" << 8080 << "" << "";
    QTest::newRow("IPv6 literal taken whole") << "v0.httpProxy('::1', 8081)" << http << "::1" << 8081 << "" << "";
    QTest::newRow("non-numeric port text") << "v0.httpProxy('proxy.test:http', 8080)" << http << "proxy.test" << 0 << "" << "";
    QTest::newRow("empty port text") << "v0.httpProxy('proxy.test:', 8080)" << http << "proxy.test" << 0 << "" << "";
    QTest::newRow("port 65536") << "v0.httpProxy('proxy.test', 65536)" << http << "proxy.test" << 0 << "" << "";
    QTest::newRow("port 65537") << "v0.httpProxy('proxy.test', 65537)" << http << "proxy.test" << 1 << "" << "";
    QTest::newRow("port text 65537") << "v0.httpProxy('proxy.test:65537', 5)" << http << "proxy.test" << 1 << "" << "";
    QTest::newRow("negative port") << "v0.httpProxy('proxy.test', -1)" << http << "proxy.test" << 65535 << "" << "";
    QTest::newRow("socks5 as given") << "v0.socks5Proxy('socks.test', 1080, 'alice', 'pw')" << socks << "socks.test" << 1080 << "alice" << "pw";
    QTest::newRow("socks5 host not split") << "v0.socks5Proxy('socks.test:9', 1080, '', '')" << socks << "socks.test:9" << 1080 << "" << "";
    QTest::newRow("socks5 port 65536") << "v0.socks5Proxy('socks.test', 65536, 'u', 'p')" << socks << "socks.test" << 0 << "u" << "p";
    QTest::newRow("socks5 port 65537") << "v0.socks5Proxy('socks.test', 65537, 'u', 'p')" << socks << "socks.test" << 1 << "u" << "p";
    QTest::newRow("noProxy resets") << "v0.httpProxy('proxy.test:3128'); v0.noProxy()" << int(QNetworkProxy::NoProxy) << "" << 0 << "" << "";
}

void tst_Proxies::proxyInputs()
{
    QFETCH(QString, call);
    QFETCH(int, type);
    QFETCH(QString, hostName);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);

    const QNetworkProxy application(QNetworkProxy::HttpProxy, QStringLiteral("app.proxy.test"), 3);
    QNetworkProxy::setApplicationProxy(application);
    TestHost host;
    QVERIFY(host.start(2));
    host.js(call);

    const QNetworkProxy proxy = viewProxy(host);
    QCOMPARE(int(proxy.type()), type);
    QCOMPARE(proxy.hostName(), hostName);
    QCOMPARE(int(proxy.port()), port);
    QCOMPARE(proxy.user(), user);
    QCOMPARE(proxy.password(), password);
    // Per view: neither the other view nor the application is touched.
    QCOMPARE(viewProxy(host, 1).type(), QNetworkProxy::NoProxy);
    QCOMPARE(QNetworkProxy::applicationProxy(), application);
}

void tst_Proxies::tinyproxyBesideDirectView()
{
    ProxyProcess proxy;
    QVERIFY2(proxy.startTinyproxy(), "tinyproxy did not come up");
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/proxied", uncachedPage("proxied page"));
    server.setRoute("/direct", uncachedPage("direct page"));

    // An application-wide proxy that leads nowhere: a view that used it could not load.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                     TestHttpServer::closedPort()));
    TestHost host;
    QVERIFY(host.start(2));
    // The port in the string wins over the argument.
    host.js(QStringLiteral("v0.httpProxy('127.0.0.1:%1', 1)").arg(proxy.port()));
    host.js(QStringLiteral("v1.httpProxy('127.0.0.1', %1); v1.noProxy()").arg(proxy.port()));

    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(server.url("/proxied"))), 0));
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v1.nav(%1)").arg(TestHost::jsString(server.url("/direct"))), 1));
    QCOMPARE(host.viewJs(QStringLiteral("document.body.textContent"), 0).toString(), QStringLiteral("proxied page"));
    QCOMPARE(host.viewJs(QStringLiteral("document.body.textContent"), 1).toString(), QStringLiteral("direct page"));

    const QList<TestHttpServer::Request> requests = server.requests();
    const TestHttpServer::Request *proxied = findRequest(requests, "/proxied");
    const TestHttpServer::Request *direct = findRequest(requests, "/direct");
    QVERIFY(proxied && direct);
    QVERIFY2(proxied->headers.value("via").contains("tinyproxy"), proxied->headers.value("via").constData());
    QVERIFY(!direct->headers.contains("via"));
    QTRY_VERIFY2(proxy.log().contains(QStringLiteral("GET %1 ").arg(server.url("/proxied"))), qPrintable(proxy.log()));
    QVERIFY(!proxy.log().contains(QStringLiteral("/direct")));
}

void tst_Proxies::microsocks_data()
{
    QTest::addColumn<QString>("proxyUser");
    QTest::addColumn<QString>("proxyPassword");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");

    const QString alice = QStringLiteral("alice");
    const QString secret = QStringLiteral("s3cret-Zq7");
    QTest::newRow("open proxy") << QString() << QString() << QString() << QString() << true;
    QTest::newRow("right credentials") << alice << secret << alice << secret << true;
    QTest::newRow("wrong password") << alice << secret << alice << QStringLiteral("wr0ng-Pw9") << false;
    QTest::newRow("no credentials given") << alice << secret << QString() << QString() << false;
}

void tst_Proxies::microsocks()
{
    QFETCH(QString, proxyUser);
    QFETCH(QString, proxyPassword);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, ok);

    ProxyProcess proxy;
    QVERIFY2(proxy.startMicrosocks(proxyUser, proxyPassword), "microsocks did not come up");
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/socks", uncachedPage("through socks"));
    const QString url = TestHost::jsString(server.url("/socks"));
    const QString connected = QStringLiteral("connected to 127.0.0.1:%1").arg(server.port());

    TestHost host;
    QVERIFY(host.start());
    host.js(QStringLiteral("v0.socks5Proxy('127.0.0.1', %1, %2, %3)")
                    .arg(proxy.port()).arg(TestHost::jsString(user), TestHost::jsString(password)));
    QCOMPARE(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(url)), ok);

    if (ok) {
        QCOMPARE(host.viewJs(QStringLiteral("document.body.textContent")).toString(), QStringLiteral("through socks"));
        QCOMPARE(server.requestCount("/socks"), 1);
        QTRY_VERIFY2(proxy.log().contains(connected), qPrintable(proxy.log()));
    } else {
        QCOMPARE(server.requestCount("/socks"), 0);
        QVERIFY(!proxy.log().contains(connected));
        // The view stays usable.
        host.js(QStringLiteral("v0.noProxy()"));
        QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(url)));
        QCOMPARE(server.requestCount("/socks"), 1);
    }

    // The password is a secret: not in any message, nor in anything the host heard.
    const QString secrets[] = { password, proxyPassword };
    for (const QString &secret : secrets) {
        if (secret.isEmpty())
            continue;
        for (const QString &message : qAsConst(s_messages))
            QVERIFY2(!message.contains(secret), qPrintable(message));
        QVERIFY(!host.js(QStringLiteral("JSON.stringify(qxtest.events)")).toString().contains(secret));
    }
}

QTEST_MAIN(tst_Proxies)
#include "tst_proxies.moc"
