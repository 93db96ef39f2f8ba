// SPDX-License-Identifier: MIT
#include <QxCookieRules.h>

#include <QtTest/QtTest>

using Pairs = QList<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Pairs)

// The cookie rules on their own, fast; tst_cookieops checks the same rules,
// and what the jar and the server make of them, from a host page.
class tst_CookieRules : public QObject
{
    Q_OBJECT

private slots:
    void splitCookieString_data();
    void splitCookieString();
    void domainMatches_data();
    void domainMatches();
    void acceptableArguments_data();
    void acceptableArguments();
    void lineRoundTrip_data();
    void lineRoundTrip();
};

void tst_CookieRules::splitCookieString_data()
{
    QTest::addColumn<QString>("cookieString");
    QTest::addColumn<Pairs>("pairs");
    const auto pair = [](const char *name, const char *value) {
        return qMakePair(QString::fromUtf8(name), QString::fromUtf8(value));
    };
    QTest::newRow("empty") << "" << Pairs();
    QTest::newRow("one pair") << "a=1" << Pairs { pair("a", "1") };
    QTest::newRow("header form") << "a=1; b=2" << Pairs { pair("a", "1"), pair("b", "2") };
    QTest::newRow("white space trimmed") << " \ta = 1 ;  b=2\t" << Pairs { pair("a", "1"), pair("b", "2") };
    QTest::newRow("value keeps further equals signs") << "b=x=y" << Pairs { pair("b", "x=y") };
    QTest::newRow("part without equals sign skipped") << "a=1;c;d=4" << Pairs { pair("a", "1"), pair("d", "4") };
    QTest::newRow("empty parts skipped") << ";;a=1;;" << Pairs { pair("a", "1") };
    QTest::newRow("empty value kept") << "a=" << Pairs { pair("a", "") };
    QTest::newRow("empty name kept for the caller to refuse") << "=1" << Pairs { pair("", "1") };
    QTest::newRow("order and repeats kept") << "a=1;a=2" << Pairs { pair("a", "1"), pair("a", "2") };
    QTest::newRow("inner space kept") << "a b=x y" << Pairs { pair("a b", "x y") };
    QTest::newRow("non-ASCII") << QStringLiteral("\u540d=Gr\u00fc\u00dfe") << Pairs { qMakePair(QStringLiteral("\u540d"), QStringLiteral("Gr\u00fc\u00dfe")) };
}

void tst_CookieRules::splitCookieString()
{
    QFETCH(QString, cookieString);
    QFETCH(Pairs, pairs);
    QCOMPARE(QxCookieRules::splitCookieString(cookieString), pairs);
}

void tst_CookieRules::domainMatches_data()
{
    QTest::addColumn<QString>("cookieDomain");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same") << "example.com" << "example.com" << true;
    QTest::newRow("leading dot") << ".example.com" << "example.com" << true;
    QTest::newRow("sub-domain") << "www.example.com" << "example.com" << true;
    QTest::newRow("more characters behind") << "example.community" << "example.com" << true;
    QTest::newRow("parent's dot cookie from a sub-domain") << ".example.com" << "www.example.com" << false;
    QTest::newRow("other domain") << "example.org" << "example.com" << false;
    QTest::newRow("case-sensitive") << "example.com" << "Example.com" << false;
    QTest::newRow("empty domain matches nothing") << "example.com" << "" << false;
    QTest::newRow("empty cookie domain") << "" << "example.com" << false;
    QTest::newRow("dot matches every dotted domain") << "example.com" << "." << true;
    QTest::newRow("IP address") << "127.0.0.1" << "127.0.0.1" << true;
    // Qt keeps a host name outside ASCII in Unicode or in ACE form, by its top-level domain.
    QTest::newRow("Unicode name kept in Unicode") << "b\u00fccher.de" << "b\u00fccher.de" << true;
    QTest::newRow("ACE spelling of a name kept in Unicode") << "b\u00fccher.de" << "xn--bcher-kva.de" << true;
    QTest::newRow("Unicode spelling of a name kept in ACE") << "xn--bcher-kva.example" << "b\u00fccher.example" << true;
    QTest::newRow("Unicode spelling with a leading dot") << ".xn--bcher-kva.example" << ".b\u00fccher.example" << true;
    QTest::newRow("part of a name outside ASCII") << "www.b\u00fccher.de" << "\u00fccher" << true;
    QTest::newRow("other name outside ASCII") << "xn--bcher-kva.example" << "b\u00e4cher.example" << false;
    QTest::newRow("IPv6 address in brackets") << "::1" << "[::1]" << true;
    QTest::newRow("IPv6 address as it is") << "::1" << "::1" << true;
    QTest::newRow("other IPv6 address") << "::1" << "[::2]" << false;
}

void tst_CookieRules::domainMatches()
{
    QFETCH(QString, cookieDomain);
    QFETCH(QString, domain);
    QFETCH(bool, matches);
    QCOMPARE(QxCookieRules::domainMatches(cookieDomain, domain), matches);
}

void tst_CookieRules::acceptableArguments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("name");
    QTest::addColumn<bool>("value");
    QTest::newRow("plain") << "abc" << true << true;
    QTest::newRow("empty") << "" << false << true;
    QTest::newRow("CR") << "a\rb" << false << false;
    QTest::newRow("LF") << "a\nb" << false << false;
    QTest::newRow("NUL") << QString(QChar(0)) << false << false;
    QTest::newRow("other control character") << "a\x01" "b" << false << false;
    QTest::newRow("DEL") << "a\x7f" "b" << false << false;
    QTest::newRow("semicolon") << "a;b" << false << false;
    QTest::newRow("equals sign") << "a=b" << false << true;
    QTest::newRow("space") << "a b" << false << true;
    QTest::newRow("tab") << "a\tb" << false << true;
    QTest::newRow("white space at the start") << " a" << false << false;
    QTest::newRow("white space at the end") << "a\t" << false << false;
    QTest::newRow("no-break space") << QStringLiteral("a\u00a0b") << false << true;
    QTest::newRow("comma and quotes") << "a,\"b\"" << true << true;
    QTest::newRow("non-ASCII") << QStringLiteral("Gr\u00fc\u00dfe\u4e16") << true << true;
}

void tst_CookieRules::acceptableArguments()
{
    QFETCH(QString, text);
    QFETCH(bool, name);
    QFETCH(bool, value);
    QCOMPARE(QxCookieRules::isAcceptableName(text), name);
    QCOMPARE(QxCookieRules::isAcceptableValue(text), value);
}

// A cookie's line in the file gives back the same cookie, or the cookie is
// one the jar refuses.
void tst_CookieRules::lineRoundTrip_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("faithful");
    QTest::newRow("every attribute")
        << QByteArray("sid=abc; Secure; HttpOnly; Expires=Fri, 01 Jan 2038 00:00:01 GMT; Domain=example.com; Path=/a")
        << QString() << true;
    QTest::newRow("HttpOnly alone") << QByteArray("sid=abc; HttpOnly") << QString() << true;
    QTest::newRow("UTF-8 value") << QByteArray("a=Gr\xc3\xbc\xc3\x9f" "e") << QString() << true;
    // Qt writes it in brackets and its own parser refuses them.
    QTest::newRow("IPv6 host") << QByteArray("a=1; Path=/") << QStringLiteral("::1") << true;
    QTest::newRow("NUL in the value") << QByteArray("a=x\0y; Domain=example.com", 25) << QString() << false;
    QTest::newRow("control character in the name") << QByteArray("a\x01=1") << QString() << false;
    QTest::newRow("bytes that are not UTF-8") << QByteArray("a=\xff") << QString() << false;
}

void tst_CookieRules::lineRoundTrip()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, domain);
    QFETCH(bool, faithful);
    const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(header);
    QCOMPARE(cookies.size(), 1);
    QNetworkCookie cookie = cookies.first();
    if (!domain.isEmpty())
        cookie.setDomain(domain);
    QCOMPARE(QxCookieRules::isFaithful(cookie), faithful);
    if (!faithful)
        return;
    const QList<QNetworkCookie> back = QxCookieRules::cookiesFromLine(QxCookieRules::lineFor(cookie));
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.first().toRawForm(QNetworkCookie::Full), cookie.toRawForm(QNetworkCookie::Full));
    QCOMPARE(back.first().isHttpOnly(), cookie.isHttpOnly());
}

QTEST_GUILESS_MAIN(tst_CookieRules)
#include "tst_cookierules.moc"
