// SPDX-License-Identifier: MIT
#include "TestHost.h"

#include <QxHostView.h>

#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

// QtWebKit's remote inspector on the pages of the host kit: a warning in the
// log whenever a host turns it on, and no server at all while the deployment
// sets QXWEBKIT_NO_REMOTE_INSPECTOR. Once started, QtWebKit's server stays
// for the process: the one test that lets it start runs last.
namespace {

const char serverPort[] = "_q_webInspectorServerPort";

QStringList s_lines;
QtMessageHandler s_previous = nullptr;

void keepLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "qxwebkit.host") == 0)
        s_lines.append(text);
    s_previous(type, context, text);
}

// A port nothing listens on now.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

bool listening(const QHostAddress &address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(2000);
}

} // namespace

class tst_RemoteInspector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusedOnEveryPageOfTheKit_data();
    void refusedOnEveryPageOfTheKit();
    void warnedWhenAllowed();

private:
    QWebPage *page(const QString &which);

    TestHost *m_host = nullptr;
    QTemporaryDir m_storage;
};

void tst_RemoteInspector::initTestCase()
{
    QVERIFY(m_storage.isValid());
    s_previous = qInstallMessageHandler(keepLine);
}

void tst_RemoteInspector::init()
{
    m_host = new TestHost(this);
    QVERIFY(m_host->start(1, 400, 300));
    s_lines.clear();
}

void tst_RemoteInspector::cleanup()
{
    delete m_host;
    m_host = nullptr;
    qunsetenv("QXWEBKIT_NO_REMOTE_INSPECTOR");
}

QWebPage *tst_RemoteInspector::page(const QString &which)
{
    if (which == QLatin1String("host"))
        return m_host->hostView()->page();
    auto *view = qobject_cast<QWebView *>(m_host->view());
    if (!view)
        return nullptr;
    if (which == QLatin1String("renewed")) {
        // A new storage takes a new page at the next load.
        const QPointer<QWebPage> first = view->page();
        m_host->js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(m_storage.path())));
        if (!m_host->runAndWaitLoad(QStringLiteral("v0.html('<title>renewed</title>', 'file:///qx/renewed.html')"))
            || view->page() == first)
            return nullptr;
    }
    return view->page();
}

void tst_RemoteInspector::refusedOnEveryPageOfTheKit_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("named");

    QTest::newRow("host page") << "host" << "the host page";
    QTest::newRow("embedded view's page") << "embedded" << "an embedded view's page";
    QTest::newRow("embedded view's new page") << "renewed" << "an embedded view's page";
}

void tst_RemoteInspector::refusedOnEveryPageOfTheKit()
{
    QFETCH(QString, which);
    QFETCH(QString, named);

    QWebPage *target = page(which);
    QVERIFY(target);
    const quint16 port = freePort();
    QVERIFY(port);
    qputenv("QXWEBKIT_NO_REMOTE_INSPECTOR", "1");
    s_lines.clear();
    target->setProperty(serverPort, int(port));

    QVERIFY(!target->property(serverPort).isValid());
    QCOMPARE(s_lines, QStringList { QStringLiteral("_q_webInspectorServerPort(\"%1\") on %2: refused, QXWEBKIT_NO_REMOTE_INSPECTOR "
                                                   "is set; no remote inspector is started").arg(port).arg(named) });
    QTest::qWait(100);
    QVERIFY(!listening(QHostAddress::LocalHost, port));
    QVERIFY(!listening(QHostAddress::LocalHostIPv6, port));
}

// Last: the server QtWebKit starts here stays for the process.
void tst_RemoteInspector::warnedWhenAllowed()
{
    // Set but empty is no refusal.
    qputenv("QXWEBKIT_NO_REMOTE_INSPECTOR", "");
    QWebPage *target = page(QStringLiteral("embedded"));
    QVERIFY(target);
    const quint16 port = freePort();
    QVERIFY(port);
    target->setProperty(serverPort, int(port));

    QCOMPARE(target->property(serverPort).toInt(), int(port));
    QCOMPARE(s_lines.size(), 1);
    QVERIFY2(s_lines.first().startsWith(QStringLiteral("_q_webInspectorServerPort(\"%1\") on an embedded view's page: QtWebKit's "
                                                       "remote inspector listens on every address").arg(port)),
             qPrintable(s_lines.first()));
    QVERIFY(s_lines.first().contains(QLatin1String("showInspector")));
    QVERIFY(QTest::qWaitFor([port] { return listening(QHostAddress::LocalHost, port); }, 5000));
}

QTEST_MAIN(tst_RemoteInspector)
#include "tst_remoteinspector.moc"
