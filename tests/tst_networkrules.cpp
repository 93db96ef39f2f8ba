// SPDX-License-Identifier: MIT
#include <QxNetworkSettings.h>
#include <QxRequestRules.h>
#include <QxReplyLimits.h>
#include <QxSchemeDirectory.h>

#include <QtNetwork/QNetworkRequest>
#include <QtTest/QtTest>

#include <sys/stat.h>

// The proxy text rule on its own, fast; tst_proxies checks the same rule, and
// that the proxy really carries the traffic, from a host page.
class tst_NetworkRules : public QObject
{
    Q_OBJECT

private slots:
    void httpProxySplit_data();
    void httpProxySplit();
    void blockedHosts_data();
    void blockedHosts();
    void normalHosts_data();
    void normalHosts();
    void patterns_data();
    void patterns();
    void resources_data();
    void resources();
    void headers();
    void schemeDirectory_data();
    void schemeDirectory();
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

void tst_NetworkRules::blockedHosts_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("blockedBy");

    QTest::newRow("the host") << "http://ads.example/x.js" << "host ads.example";
    QTest::newRow("a subdomain") << "https://a.b.ads.example/" << "host ads.example";
    QTest::newRow("upper case") << "http://ADS.Example/" << "host ads.example";
    QTest::newRow("another name ending alike") << "http://badads.example/" << "";
    QTest::newRow("the parent domain") << "http://example/" << "";
    QTest::newRow("IDN as blocked") << "http://xn--bcher-kva.example/" << "host xn--bcher-kva.example";
    QTest::newRow("IDN in Unicode") << "http://b\u00fccher.example/" << "host xn--bcher-kva.example";
    QTest::newRow("an address") << "http://10.0.0.1/" << "host 10.0.0.1";
    QTest::newRow("no host") << "file:///etc/hosts" << "";
}

void tst_NetworkRules::blockedHosts()
{
    QFETCH(QString, url);
    QFETCH(QString, blockedBy);
    QxRequestRules rules;
    // A published host list is thousands long: each is found as fast.
    for (int i = 0; i < 10000; ++i)
        rules.blockHost(QStringLiteral("tracker%1.example").arg(i));
    rules.blockHost(QxRequestRules::normalHost(QStringLiteral("ads.example")));
    rules.blockHost(QxRequestRules::normalHost(QStringLiteral("B\u00fccher.example")));
    rules.blockHost(QxRequestRules::normalHost(QStringLiteral("10.0.0.1")));
    QCOMPARE(rules.decide(QNetworkRequest(QUrl(url))).blockedBy, blockedBy);
}

void tst_NetworkRules::normalHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("normal");

    QTest::newRow("plain") << "ads.example" << "ads.example";
    QTest::newRow("case and white space") << "  Ads.Example. " << "ads.example";
    QTest::newRow("Unicode") << "b\u00fccher.example" << "xn--bcher-kva.example";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("a URL") << "http://ads.example/" << "";
    QTest::newRow("white space inside") << "ads example" << "";
    QTest::newRow("a path") << "ads.example/x" << "";
}

void tst_NetworkRules::normalHosts()
{
    QFETCH(QString, host);
    QFETCH(QString, normal);
    QCOMPARE(QxRequestRules::normalHost(host), normal);
}

void tst_NetworkRules::patterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("blocked");

    QTest::newRow("glob") << "*://*/ads/*" << "http://news.example/ads/banner.png" << true;
    QTest::newRow("glob misses") << "*://*/ads/*" << "http://news.example/pads/banner.png" << false;
    QTest::newRow("whole URL") << "http://news.example/" << "http://news.example/" << true;
    QTest::newRow("not a prefix") << "http://news.example/" << "http://news.example/a" << false;
    QTest::newRow("regular expression characters are literal") << "*.js?v=(1)" << "http://a.example/x.js?v=(1)" << true;
    QTest::newRow("dot is literal") << "*a.js" << "http://a.example/abjs" << false;
    QTest::newRow("the fragment is not matched") << "*#top" << "http://a.example/#top" << false;
    QTest::newRow("the query is") << "*?track=*" << "http://a.example/?track=1" << true;
}

void tst_NetworkRules::patterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, url);
    QFETCH(bool, blocked);
    QxRequestRules rules;
    rules.blockUrl(pattern);
    QCOMPARE(rules.decide(QNetworkRequest(QUrl(url))).blockedBy.isEmpty(), !blocked);
    rules.unblockUrl(pattern);
    QVERIFY(rules.decide(QNetworkRequest(QUrl(url))).blockedBy.isEmpty());
    QVERIFY(rules.isEmpty());
}

void tst_NetworkRules::resources_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("accept");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QString>("resource");

    // The Accept headers QtWebKit sends.
    const QByteArray html = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    QTest::newRow("document") << "http://a.example/" << html << QByteArray() << "document";
    QTest::newRow("style sheet") << "http://a.example/s" << QByteArray("text/css,*/*;q=0.1") << QByteArray() << "stylesheet";
    QTest::newRow("event stream") << "http://a.example/e" << QByteArray("text/event-stream") << QByteArray() << "eventstream";
    QTest::newRow("media range") << "http://a.example/v" << QByteArray("*/*") << QByteArray("bytes=0-") << "media";
    QTest::newRow("script") << "http://a.example/app.js?v=2" << QByteArray("*/*") << QByteArray() << "script";
    QTest::newRow("image") << "http://a.example/a/B.PNG" << QByteArray("*/*") << QByteArray() << "image";
    QTest::newRow("font") << "http://a.example/f.woff2" << QByteArray("*/*") << QByteArray() << "font";
    QTest::newRow("media file") << "http://a.example/v.webm" << QByteArray("*/*") << QByteArray() << "media";
    QTest::newRow("no telling") << "http://a.example/api/items" << QByteArray("*/*") << QByteArray() << "other";
}

void tst_NetworkRules::resources()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, accept);
    QFETCH(QByteArray, range);
    QFETCH(QString, resource);
    QNetworkRequest request((QUrl(url)));
    request.setRawHeader("Accept", accept);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QCOMPARE(QxRequestRules::resourceName(QxRequestRules::resourceOf(request)), resource);
    QxRequestRules rules;
    QxRequestRules::Resource kind;
    QVERIFY(QxRequestRules::resourceFromName(resource, &kind));
    rules.blockResource(kind, true);
    QCOMPARE(rules.decide(request).blockedBy, QStringLiteral("resource ") + resource);
    rules.blockResource(kind, false);
    QVERIFY(rules.isEmpty());
}

void tst_NetworkRules::headers()
{
    QxRequestRules rules;
    rules.setHeader("X-Kiosk", "1", QString());
    rules.setHeader("X-Kiosk", "2", QString()); // replaces the first
    rules.setHeader("X-Style", "yes", QStringLiteral("*.css"));
    rules.removeHeader("Referer", QString());
    rules.redirect(QStringLiteral("http://old.example/*"), QUrl(QStringLiteral("http://new.example/")));

    QNetworkRequest page(QUrl(QStringLiteral("http://a.example/")));
    page.setRawHeader("Referer", "http://b.example/");
    rules.applyHeaders(&page);
    QCOMPARE(page.rawHeader("X-Kiosk"), QByteArray("2"));
    QVERIFY(!page.hasRawHeader("X-Style"));
    QVERIFY(!page.hasRawHeader("Referer"));
    QNetworkRequest style(QUrl(QStringLiteral("http://a.example/s.css")));
    rules.applyHeaders(&style);
    QCOMPARE(style.rawHeader("X-Style"), QByteArray("yes"));

    QCOMPARE(rules.decide(QNetworkRequest(QUrl(QStringLiteral("http://old.example/x")))).redirectTo,
             QUrl(QStringLiteral("http://new.example/")));
    // A redirect to where the request goes already is none.
    rules.redirect(QStringLiteral("http://new.example/*"), QUrl(QStringLiteral("http://new.example/")));
    QVERIFY(rules.decide(QNetworkRequest(QUrl(QStringLiteral("http://new.example/")))).redirectTo.isEmpty());
    rules.clear();
    QVERIFY(rules.isEmpty());
}

void tst_NetworkRules::schemeDirectory_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("a file") << "app://site/index.html" << 200 << QByteArray("<p>index</p>");
    QTest::newRow("the host is not used") << "app://other/index.html" << 200 << QByteArray("<p>index</p>");
    QTest::newRow("a directory's index") << "app://site/" << 200 << QByteArray("<p>index</p>");
    QTest::newRow("a subdirectory") << "app://site/sub/page.html" << 200 << QByteArray("<p>sub</p>");
    QTest::newRow("encoded name") << "app://site/with%20space.txt" << 200 << QByteArray("spaced");
    QTest::newRow("missing") << "app://site/missing.html" << 404 << QByteArray("Not found");
    QTest::newRow("dot dot") << "app://site/sub/../../secret.txt" << 403 << QByteArray("Forbidden");
    QTest::newRow("encoded dot dot") << "app://site/%2e%2e/secret.txt" << 403 << QByteArray("Forbidden");
    QTest::newRow("encoded slash") << "app://site/sub%2f..%2f..%2fsecret.txt" << 403 << QByteArray("Forbidden");
    QTest::newRow("encoded backslash") << "app://site/..%5csecret.txt" << 403 << QByteArray("Forbidden");
    QTest::newRow("encoded NUL") << "app://site/index.html%00.png" << 403 << QByteArray("Forbidden");
    QTest::newRow("a link out") << "app://site/out.txt" << 403 << QByteArray("Forbidden");
    QTest::newRow("a link inside") << "app://site/in.html" << 200 << QByteArray("<p>index</p>");
    QTest::newRow("a FIFO") << "app://site/fifo" << 403 << QByteArray("Forbidden");
}

void tst_NetworkRules::schemeDirectory()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString site = root.path() + QStringLiteral("/site");
    QVERIFY(QDir().mkpath(site + QStringLiteral("/sub")));
    const auto write = [](const QString &path, const QByteArray &content) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    QVERIFY(write(site + QStringLiteral("/index.html"), "<p>index</p>"));
    QVERIFY(write(site + QStringLiteral("/sub/page.html"), "<p>sub</p>"));
    QVERIFY(write(site + QStringLiteral("/with space.txt"), "spaced"));
    QVERIFY(write(root.path() + QStringLiteral("/secret.txt"), "secret"));
    QVERIFY(QFile::link(root.path() + QStringLiteral("/secret.txt"), site + QStringLiteral("/out.txt")));
    QVERIFY(QFile::link(site + QStringLiteral("/index.html"), site + QStringLiteral("/in.html")));
    QCOMPARE(::mkfifo(QFile::encodeName(site + QStringLiteral("/fifo")).constData(), 0600), 0);

    const QString dir = QxSchemeDirectory::canonicalDirectory(site);
    QVERIFY(!dir.isEmpty());
    const QxSchemeDirectory::File file = QxSchemeDirectory::read(dir, QUrl(url));
    QCOMPARE(file.status, status);
    QCOMPARE(file.body, body);
    QCOMPARE(file.refusal.isEmpty(), status == 200);
    if (status == 200 && url.endsWith(QLatin1String(".html")))
        QCOMPARE(file.mimeType, QByteArray("text/html; charset=utf-8"));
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
    // No range yet, and the Accept of any other sub-resource.
    QTest::newRow("a media element's first request") << QByteArrayList { "Accept", "*/*", "Icy-MetaData", "1" }
                                                     << int(Kind::Media);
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
