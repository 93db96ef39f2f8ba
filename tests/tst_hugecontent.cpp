// SPDX-License-Identifier: MIT
// Megabytes through the slots, each way, in a process of their own: after
// such strings QtWebKit 5.212 itself was seen to crash in later loads of the
// same process, before the view is reached.

#include "TestHost.h"

#include <QtTest/QtTest>
#include <QtWebKitWidgets/QWebView>

class tst_HugeContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hugeContent();

private:
    QScopedPointer<TestHost> m_host;
};

void tst_HugeContent::initTestCase()
{
    m_host.reset(new TestHost);
    QVERIFY(m_host->start(1, 800, 600));
}

void tst_HugeContent::hugeContent()
{
    // Several megabytes each way.
    QCOMPARE(m_host->js(QStringLiteral("v0.eval(\"'x'.repeat(4 << 20)\").length")).toInt(), 4 << 20);
    QCOMPARE(m_host->js(QStringLiteral("v0.eval(\"'\" + 'y'.repeat(4 << 20) + \"'.length\")")).toInt(), 4 << 20);
    QCOMPARE(m_host->js(QStringLiteral("v0.html('<p>' + 'z'.repeat(4 << 20) + '</p>')")).toString(), QString());
    QVERIFY(m_host->js(QStringLiteral("v0.html().length")).toInt() > 4 << 20);
    // A C++ host reaches the same slot through the meta-object.
    const QString big = QStringLiteral("<p>") + QString(4 << 20, QLatin1Char('w')) + QStringLiteral("</p>");
    QString none = QStringLiteral("unset");
    QVERIFY(QMetaObject::invokeMethod(m_host->view(), "html", Q_RETURN_ARG(QString, none), Q_ARG(QVariant, big)));
    QVERIFY(none.isEmpty() && !none.isNull());
    QVERIFY(m_host->js(QStringLiteral("v0.html().length")).toInt() > 4 << 20);

    // Locations of megabytes, under the 2 MiB limit, load and fail like any other.
    for (const char *call : { "v0.nav('http://127.0.0.1:1/' + 'a'.repeat(3 << 19))", "v0.nav('/' + 'a'.repeat(3 << 19))",
                              "v0.autoNav('a'.repeat(3 << 19))" })
        QVERIFY2(!m_host->runAndWaitLoad(QLatin1String(call)), call);
    QCOMPARE(m_host->js(QStringLiteral("v0.html('<p>x</p>', 'x'.repeat(3 << 20))")).toString(), QString());
    QCOMPARE(m_host->viewJs(QStringLiteral("document.body.textContent")).toString(), QStringLiteral("x"));
}

QTEST_MAIN(tst_HugeContent)
#include "tst_hugecontent.moc"
