#include "view/QxViewRules.h"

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
    QTest::newRow("empty") << "" << app << QUrl();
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
