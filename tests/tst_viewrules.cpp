// SPDX-License-Identifier: MIT
#include <QxViewRules.h>

#include <QtCore/QUrl>
#include <QtTest/QtTest>

// The pure rules of the view's navigation slots, without a view.
class tst_ViewRules : public QObject
{
    Q_OBJECT

private slots:
    void locationRule_data();
    void locationRule();
    void cssStringContent_data();
    void cssStringContent();
};

void tst_ViewRules::locationRule_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("applicationDir");
    QTest::addColumn<QUrl>("expected"); // an empty URL: nothing is loaded

    const QString app = QStringLiteral("/opt/app");
    QTest::newRow("leading slash") << "/page.html" << app << QUrl(QStringLiteral("file:///opt/app/page.html"));
    QTest::newRow("relative, with a separator") << "pages/a.html" << app << QUrl(QStringLiteral("file:///opt/app/pages/a.html"));
    QTest::newRow("web URL") << "https://example.org/a?b#c" << app << QUrl(QStringLiteral("https://example.org/a?b#c"));
    QTest::newRow("file URL") << "file:///srv/x.html" << app << QUrl(QStringLiteral("file:///srv/x.html"));
    QTest::newRow("qrc URL") << "qrc:/ui/start.html" << app << QUrl(QStringLiteral("qrc:/ui/start.html"));
    QTest::newRow("resource path") << ":/ui/start.html" << app << QUrl(QStringLiteral("qrc:/ui/start.html"));
    QTest::newRow("absolute path holding :/") << "/srv/a:/b.html" << app << QUrl::fromLocalFile(QStringLiteral("/srv/a:/b.html"));
    QTest::newRow("fragment kept") << "/help.html#s2" << app << QUrl(QStringLiteral("file:///opt/app/help.html#s2"));
    QTest::newRow("query kept") << "/find.html?x=1" << app << QUrl(QStringLiteral("file:///opt/app/find.html?x=1"));
    QTest::newRow("query and fragment, relative") << "a.html?x=1&y=2#top" << app
                                                  << QUrl(QStringLiteral("file:///opt/app/a.html?x=1&y=2#top"));
    QTest::newRow("escape read") << "/a%20b.html" << app << QUrl::fromLocalFile(QStringLiteral("/opt/app/a b.html"));
    QTest::newRow("# in a name, escaped") << "/a%23b.html" << app << QUrl::fromLocalFile(QStringLiteral("/opt/app/a#b.html"));
    QTest::newRow("? in a name, escaped") << "/a%3Fb.html" << app << QUrl::fromLocalFile(QStringLiteral("/opt/app/a?b.html"));
    QTest::newRow("% in a name, escaped") << "/100%25.html" << app << QUrl::fromLocalFile(QStringLiteral("/opt/app/100%.html"));
    QTest::newRow("non-ASCII name") << "/grüße.html" << app << QUrl::fromLocalFile(QStringLiteral("/opt/app/grüße.html"));
    QTest::newRow("directory holding # ? % and a space") << "/p.html#f" << "/opt/my app#1?%"
                                                         << QUrl(QStringLiteral("file:///opt/my%20app%231%3F%25/p.html#f"));
    QTest::newRow("file URL with fragment") << "file:///srv/x.html#s" << app << QUrl(QStringLiteral("file:///srv/x.html#s"));
    QTest::newRow("absolute path holding :/, with query") << "/srv/a:/b.html?q" << app
                                                          << QUrl(QStringLiteral("file:///srv/a:/b.html?q"));
    QTest::newRow("resource path with fragment") << ":/ui/start.html#s" << app << QUrl(QStringLiteral("qrc:/ui/start.html#s"));
    QTest::newRow("white space around a URL") << " https://example.org/a?b#c\n" << app
                                              << QUrl(QStringLiteral("https://example.org/a?b#c"));
    QTest::newRow("white space around a path") << "\t pages/a.html\r\n" << app << QUrl(QStringLiteral("file:///opt/app/pages/a.html"));
    QTest::newRow("URL as the view reports it, ending in a space") << "https://example.org/a " << app
                                                                   << QUrl(QStringLiteral("https://example.org/a%20"));
    QTest::newRow("a name ending in a space, escaped") << "/a%20" << app << QUrl::fromLocalFile(QStringLiteral("/opt/app/a "));
    QTest::newRow("empty") << "" << app << QUrl();
    QTest::newRow("white space only") << " \t\r\n " << app << QUrl();
    const QString longest = QStringLiteral("http://h.example/") + QString(QxViewRules::maxLocationLength - 17, QLatin1Char('a'));
    QTest::newRow("2 MiB") << longest << app << QUrl(longest);
    QTest::newRow("longer than 2 MiB") << longest + QLatin1Char('a') << app << QUrl();
    QTest::newRow("20 MB path") << QString(20 * 1000 * 1000, QLatin1Char('a')) << app << QUrl();
}

void tst_ViewRules::locationRule()
{
    QFETCH(QString, location);
    QFETCH(QString, applicationDir);
    QFETCH(QUrl, expected);

    const QString text = QxViewRules::resolveUrl(location, applicationDir);
    if (expected.isEmpty()) {
        QVERIFY(text.isEmpty());
        return;
    }
    const QUrl url(text, QUrl::TolerantMode);
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));
    QCOMPARE(url, expected);
}

void tst_ViewRules::cssStringContent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("plain") << "side" << "side";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("single quote") << "it's" << "it\\'s";
    QTest::newRow("double quote") << "a\"b" << "a\\\"b";
    QTest::newRow("backslash") << "a\\b" << "a\\\\b";
    QTest::newRow("selector break-out") << "x'],body,a[name='" << "x\\'],body,a[name=\\'";
    QTest::newRow("line feed") << "a\nb" << "a\\a b";
    QTest::newRow("NUL and DEL") << QString::fromLatin1("a\0b\x7f", 4) << "a\\0 b\\7f ";
    QTest::newRow("non-ASCII kept") << QStringLiteral("框架 ü") << QStringLiteral("框架 ü");
}

void tst_ViewRules::cssStringContent()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(QxViewRules::cssStringContent(text), escaped);
}

QTEST_APPLESS_MAIN(tst_ViewRules)
#include "tst_viewrules.moc"
