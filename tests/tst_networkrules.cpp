// SPDX-License-Identifier: MIT
#include <QxNetworkSettings.h>
#include <QxReplyLimits.h>

#include <QtNetwork/QNetworkRequest>

#include <QtTest/QtTest>

// The proxy text rule on its own, fast; tst_proxies checks the same rule, and
// that the proxy really carries the traffic, from a host page.
class tst_NetworkRules : public QObject
{
    Q_OBJECT

private slots:
    void httpProxySplit_data();
    void httpProxySplit();
    void replyKind_data();
    void replyKind();
    void inflationLimit_data();
    void inflationLimit();
};

void tst_NetworkRules::httpProxySplit_data()
{
    QTest::addColumn<QString>("proxyip");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("usedPort");

    QTest::newRow("host:port wins over the port") << "proxy.test:3128" << 8080 << "proxy.test" << 3128;
    QTest::newRow("host and port apart") << "proxy.test" << 8080 << "proxy.test" << 8080;
    QTest::newRow("host alone") << "proxy.test" << 0 << "proxy.test" << 0;
    QTest::newRow("empty text") << "" << 3128 << "" << 3128;
    QTest::newRow("colon alone") << ":" << 3128 << "" << 0;
    QTest::newRow("port alone after a colon") << ":3128" << 1 << "" << 3128;
    QTest::newRow("two colons: whole text is the host") << "a:b:3128" << 8080 << "a:b:3128" << 8080;
    QTest::newRow("IPv6 literal taken whole") << "::1" << 8081 << "::1" << 8081;
    QTest::newRow("bracketed IPv6 with port taken whole") << "[::1]:3128" << 9 << "[::1]:3128" << 9;
    QTest::newRow("port text not a number") << "proxy.test:http" << 8080 << "proxy.test" << 0;
    QTest::newRow("port text with a space") << "proxy.test: 3128" << 8080 << "proxy.test" << 3128;
    QTest::newRow("port text past int") << "proxy.test:99999999999" << 8080 << "proxy.test" << 0;
    QTest::newRow("port text 65537 keeps the low bits") << "proxy.test:65537" << 5 << "proxy.test" << 1;
    QTest::newRow("port 65536 keeps the low bits") << "proxy.test" << 65536 << "proxy.test" << 0;
    QTest::newRow("negative port") << "proxy.test" << -1 << "proxy.test" << 65535;
    QTest::newRow("non-ASCII host") << "прокси.test:3128" << 0 << "прокси.test" << 3128;
}

void tst_NetworkRules::httpProxySplit()
{
    QFETCH(QString, proxyip);
    QFETCH(int, port);
    QFETCH(QString, host);
    QFETCH(int, usedPort);

    const QNetworkProxy proxy = QxNetworkSettings::httpProxy(proxyip, port);
    QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxy.hostName(), host);
    QCOMPARE(int(proxy.port()), usedPort);
    QVERIFY(proxy.user().isEmpty());
    QVERIFY(proxy.password().isEmpty());
}

// Requests with the headers QtWebKit 5.212 puts on them for each kind of load.
void tst_NetworkRules::replyKind_data()
{
    using Kind = QxReplyLimits::Kind;
    QTest::addColumn<QByteArrayList>("headers"); // name, value, name, value...
    QTest::addColumn<int>("kind");

    const QByteArray navigation = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    QTest::newRow("a frame's navigation") << QByteArrayList { "Accept", navigation } << int(Kind::Document);
    QTest::newRow("a style sheet") << QByteArrayList { "Accept", "text/css,*/*;q=0.1" } << int(Kind::HeldBody);
    QTest::newRow("a script, a picture, an XMLHttpRequest") << QByteArrayList { "Accept", "*/*" } << int(Kind::HeldBody);
    QTest::newRow("no Accept header") << QByteArrayList {} << int(Kind::HeldBody);
    QTest::newRow("EventSource") << QByteArrayList { "Accept", "text/event-stream", "Cache-Control", "no-cache" }
                                 << int(Kind::EventStream);
    QTest::newRow("a media element's range") << QByteArrayList { "Accept", "*/*", "Range", "bytes=72000000-" } << int(Kind::Media);
    QTest::newRow("a media element's first request") << QByteArrayList { "Icy-MetaData", "1" } << int(Kind::Media);
    QTest::newRow("a page's request naming HTML") << QByteArrayList { "Accept", "text/html" } << int(Kind::Document);
}

void tst_NetworkRules::replyKind()
{
    QFETCH(QByteArrayList, headers);
    QFETCH(int, kind);
    QNetworkRequest request(QUrl(QStringLiteral("http://example.test/thing")));
    for (int i = 0; i + 1 < headers.size(); i += 2)
        request.setRawHeader(headers.at(i), headers.at(i + 1));
    QCOMPARE(int(QxReplyLimits::requestKind(request)), kind);
}

void tst_NetworkRules::inflationLimit_data()
{
    QTest::addColumn<qint64>("compressed");
    QTest::addColumn<qint64>("inflated");
    QTest::addColumn<bool>("cut");

    QTest::newRow("under the floor, however far") << qint64(1) << (qint64(16) << 20) - 1 << false;
    QTest::newRow("at the floor") << qint64(1) << qint64(16 << 20) << false;
    QTest::newRow("past the floor, past the ratio") << qint64(1 << 10) << qint64((16 << 20) + 1) << true;
    QTest::newRow("past the floor, at the ratio") << qint64(1 << 20) << qint64(200 << 20) << false;
    QTest::newRow("past the floor, a byte past the ratio") << qint64(1 << 20) << qint64((200 << 20) + 1) << true;
}

void tst_NetworkRules::inflationLimit()
{
    QFETCH(qint64, compressed);
    QFETCH(qint64, inflated);
    QFETCH(bool, cut);
    QCOMPARE(QxReplyLimits().inflatesTooFar(compressed, inflated), cut);
}

QTEST_GUILESS_MAIN(tst_NetworkRules)
#include "tst_networkrules.moc"
