// SPDX-License-Identifier: MIT
#include <QxNetworkSettings.h>

#include <QtTest/QtTest>

// The proxy text rule on its own, fast; tst_proxies checks the same rule, and
// that the proxy really carries the traffic, from a host page.
class tst_NetworkRules : public QObject
{
    Q_OBJECT

private slots:
    void httpProxySplit_data();
    void httpProxySplit();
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

QTEST_GUILESS_MAIN(tst_NetworkRules)
#include "tst_networkrules.moc"
