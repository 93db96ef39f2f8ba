// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

Q_DECLARE_METATYPE(QWebPage::Feature)

namespace {

const char eventsPage[] =
        "<!DOCTYPE html><html><head><title>Events page</title>"
        "<link rel=\"stylesheet\" href=\"/style.css\">"
        "<link rel=\"icon\" type=\"image/png\" href=\"/icon.png\">"
        "<script src=\"/script.js\"></script></head><body>"
        "<img src=\"/image.png\"><img src=\"/missing.png\">"
        "<iframe src=\"/frame.html\"></iframe></body></html>";

// How a signal is brought about in the handler tests. All but the page's
// timers act with no script running, as the event loop does.
enum class Trigger { Load, IconNotice, Message, PageTimer, LinkClick, FileInputClick };

} // namespace

Q_DECLARE_METATYPE(Trigger)

class tst_PageEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loadSignals();
    void finishedPerReply();
    void finishedForFailures_data();
    void finishedForFailures();
    void slowResponse();
    void statusBarMessage();
    void senderTellsViewsApart();
    void icon();
    void iconWithoutIcon();
    void featurePermission();
    void caughtThrowLeavesHostRunning_data();
    void caughtThrowLeavesHostRunning();

private:
    QString finishedFor(const QString &path);
    bool allSameSender() { return m_host->js(QStringLiteral("qxtest.events.every(function (e) { return e.sameSender; })")).toBool(); }

    TestHttpServer m_server;
    QTemporaryDir m_iconDir;
    QScopedPointer<TestHost> m_host;
};

void tst_PageEvents::initTestCase()
{
    QVERIFY(m_iconDir.isValid());
    // Favicons arrive only through an icon database.
    QWebSettings::setIconDatabasePath(m_iconDir.path());

    QVERIFY(m_server.listen());
    m_server.setRoute("/events.html", eventsPage);
    m_server.setRoute("/style.css", "body { background: #eee }", "text/css");
    m_server.setRoute("/script.js", "window.scriptRan = true;", "application/javascript");
    m_server.setRoute("/image.png", TestHttpServer::solidPng(Qt::green, 8), "image/png");
    m_server.setRoute("/frame.html", "<html><body>frame</body></html>");
    m_server.setRoute("/icon.png", TestHttpServer::solidPng(Qt::blue, 16), "image/png");
    m_server.setRoute("/plain.html", "<html><head><title>plain</title></head><body>plain</body></html>");
    m_server.setRoute("/error.html", "<html><body>broken</body></html>", "text/html", 500);
    TestHttpServer::Response slow;
    slow.body = "<html><head><title>slow</title></head></html>";
    slow.delayMs = 1500;
    m_server.setRoute("/slow.html", slow);

    m_host.reset(new TestHost);
    QVERIFY(m_host->start(1));
}

void tst_PageEvents::init()
{
    // A settled view with an empty log and request record.
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<title>idle</title>')")));
    m_host->js(QStringLiteral("qxtest.clear()"));
    m_server.clearRequests();
}

QString tst_PageEvents::finishedFor(const QString &path)
{
    // Every onFinished of this URL, as "status|error text" joined by commas.
    return m_host->js(QStringLiteral(
            "qxtest.all('onFinished', 'v0').filter(function (e) { return e.args[0] === '%1'; })"
            ".map(function (e) { return e.args[1] + '|' + e.args[2]; }).join(',')")
                              .arg(m_server.url(path))).toString();
}

void tst_PageEvents::loadSignals()
{
    const QString url = m_server.url(QStringLiteral("/plain.html"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(url)));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onLoadStarted')")).toInt(), 1);
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onLoadFinished')")).toInt(), 1);
    QCOMPARE(m_host->js(QStringLiteral("qxtest.last('onTitleChanged').args[0]")).toString(), QStringLiteral("plain"));
    QCOMPARE(m_host->js(QStringLiteral("String(qxtest.last('onUrlChanged').args[0])")).toString(), url);

    // Progress: percentages, ending at 100, within start and finish.
    const QVariantList progress = m_host->js(QStringLiteral(
            "qxtest.all('onLoadProgress').map(function (e) { return e.args[0]; })")).toList();
    QVERIFY(!progress.isEmpty());
    for (const QVariant &value : progress)
        QVERIFY(value.toInt() >= 0 && value.toInt() <= 100);
    QCOMPARE(progress.last().toInt(), 100);
    QCOMPARE(m_host->js(QStringLiteral("qxtest.events[0].signal")).toString(), QStringLiteral("onLoadStarted"));
    QVERIFY(allSameSender());
}

void tst_PageEvents::finishedPerReply()
{
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/events.html")))));
    QVERIFY(m_host->viewJs(QStringLiteral("window.scriptRan")).toBool());
    // The page, its sub-resources, its frame: one onFinished each, with the
    // server's status; Qt's placeholder error text even on success.
    const QString ok = QStringLiteral("200|Unknown error");
    const QString notFound = QStringLiteral("404|Error transferring %1 - server replied: Not Found")
                                     .arg(m_server.url(QStringLiteral("/missing.png")));
    const QList<QPair<QByteArray, QString>> replies = {
        { "/events.html", ok }, { "/style.css", ok }, { "/script.js", ok },
        { "/image.png", ok }, { "/missing.png", notFound }, { "/frame.html", ok },
    };
    for (const auto &reply : replies) {
        QCOMPARE(finishedFor(QString::fromLatin1(reply.first)), reply.second);
        QCOMPARE(m_server.requestCount(reply.first), 1);
    }
    // The favicon follows the load.
    QTRY_COMPARE(finishedFor(QStringLiteral("/icon.png")), QStringLiteral("200|Unknown error"));
    // Nothing beyond what the server answered. Under heavy load the server has
    // been seen to count one request more than there were replies (the
    // favicon follows the load and may be asked for again), never fewer.
    QVERIFY(m_host->js(QStringLiteral("qxtest.count('onFinished')")).toInt() <= m_server.requests().size());
    QCOMPARE(m_host->js(QStringLiteral("typeof qxtest.last('onFinished').args[0]")).toString(), QStringLiteral("string"));
    QVERIFY(allSameSender());
}

void tst_PageEvents::finishedForFailures_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("loadOk");

    QTest::newRow("404") << m_server.url(QStringLiteral("/no/such/page")) << 404 << true;
    QTest::newRow("500") << m_server.url(QStringLiteral("/error.html")) << 500 << true;
    QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/").arg(TestHttpServer::closedPort()) << 0 << false;
}

void tst_PageEvents::finishedForFailures()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(bool, loadOk);
    QCOMPARE(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(url)), loadOk);
    const QVariantList finished = m_host->js(QStringLiteral(
            "qxtest.all('onFinished').filter(function (e) { return e.args[0] === '%1'; })"
            ".map(function (e) { return e.args; })").arg(url)).toList();
    QCOMPARE(finished.size(), 1);
    const QVariantList args = finished.first().toList();
    QCOMPARE(args.at(1).toInt(), status);
    QVERIFY(!args.at(2).toString().isEmpty());
    QVERIFY(allSameSender());
}

void tst_PageEvents::slowResponse()
{
    const QString url = m_server.url(QStringLiteral("/slow.html"));
    m_host->js(QStringLiteral("v0.nav('%1')").arg(url));
    QVERIFY(m_host->waitFor(QStringLiteral("qxtest.count('onLoadStarted') === 1")));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onFinished')")).toInt(), 0);
    QVERIFY(m_host->waitFor(QStringLiteral("qxtest.count('onLoadFinished') === 1"), 10000));
    QCOMPARE(finishedFor(QStringLiteral("/slow.html")), QStringLiteral("200|Unknown error"));
    QVERIFY(m_host->js(QStringLiteral("qxtest.last('onLoadFinished').args[0]")).toBool());
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("slow"));
}

void tst_PageEvents::statusBarMessage()
{
    m_host->viewJs(QStringLiteral("window.status = 'status text'"));
    QVERIFY(m_host->waitFor(QStringLiteral("qxtest.count('onStatusBarMessage') >= 1")));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.last('onStatusBarMessage').args[0]")).toString(), QStringLiteral("status text"));
    QVERIFY(allSameSender());
}

void tst_PageEvents::senderTellsViewsApart()
{
    TestHost host;
    QVERIFY(host.start(2, 300, 200));
    host.js(QStringLiteral("qxtest.clear()"));
    // The host calls back through the sender it is handed.
    host.js(QStringLiteral("qxtest.handlers.onLoadFinished = function (sender) {"
                           "  window.titles = (window.titles || []).concat(sender.eval('document.title')); }"));
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v1.nav('%1')").arg(m_server.url(QStringLiteral("/plain.html"))), 1));
    QCOMPARE(host.js(QStringLiteral("qxtest.count('onLoadFinished', 'v0')")).toInt(), 0);
    QCOMPARE(host.js(QStringLiteral("window.titles.join()")).toString(), QStringLiteral("plain"));
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.html('<title>zero</title>')"), 0));
    QCOMPARE(host.js(QStringLiteral("window.titles.join()")).toString(), QStringLiteral("plain,zero"));
    QVERIFY(host.js(QStringLiteral("qxtest.events.length > 6 && qxtest.events.every(function (e) { return e.sameSender; })")).toBool());
}

void tst_PageEvents::icon()
{
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/events.html")))));
    QVERIFY(m_host->waitFor(QStringLiteral("qxtest.all('onIconChanged').some(function (e) { return e.args[0] !== ''; })")));
    const QString text = m_host->js(QStringLiteral(
            "qxtest.all('onIconChanged').filter(function (e) { return e.args[0] !== ''; })[0].args[0]")).toString();
    QVERIFY(!text.contains(QLatin1Char('\n')));
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    QCOMPARE(QString::fromLatin1(bytes.toBase64()), text);
    QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    QImage image;
    QVERIFY(image.loadFromData(bytes, "PNG"));
    QCOMPARE(image.size(), QSize(16, 16));
    QCOMPARE(image.pixelColor(8, 8), QColor(Qt::blue));
    QVERIFY(allSameSender());
}

void tst_PageEvents::iconWithoutIcon()
{
    // The view's own icon-change notice, on a page without an icon.
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<title>no icon</title>')")));
    QVERIFY(qobject_cast<QWebView *>(m_host->view())->icon().isNull());
    m_host->js(QStringLiteral("qxtest.clear()"));
    QVERIFY(QMetaObject::invokeMethod(m_host->view(), "iconChanged"));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onIconChanged')")).toInt(), 1);
    QCOMPARE(m_host->js(QStringLiteral("qxtest.last('onIconChanged').args[0]")).toString(), QString());
    QCOMPARE(m_host->js(QStringLiteral("typeof qxtest.last('onIconChanged').args[0]")).toString(), QStringLiteral("string"));
    QVERIFY(allSameSender());
}

void tst_PageEvents::featurePermission()
{
    qRegisterMetaType<QWebPage::Feature>();
    QWebView *view = qobject_cast<QWebView *>(m_host->view());
    QSignalSpy requests(view->page(), &QWebPage::featurePermissionRequested);
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/plain.html")))));
    m_host->viewJs(QStringLiteral(
            "window.geo = 'pending';"
            "navigator.geolocation.getCurrentPosition(function () { window.geo = 'position'; },"
            "                                         function (e) { window.geo = 'error ' + e.code; });"
            "window.notice = 'pending';"
            "Notification.requestPermission(function (p) { window.notice = p; });"));
    QTRY_COMPARE(requests.size(), 2);
    // The view answers no request by itself.
    QCOMPARE(m_host->viewJs(QStringLiteral("window.geo + ' ' + window.notice")).toString(), QStringLiteral("pending pending"));

    QWebFrame *frame = qvariant_cast<QWebFrame *>(requests.first().at(0));
    QCOMPARE(frame, view->page()->mainFrame());
    QVERIFY(QMetaObject::invokeMethod(view, "featurePermissionRequested",
                                      Q_ARG(QWebFrame *, frame), Q_ARG(QWebPage::Feature, QWebPage::Notifications)));
    QTRY_COMPARE(m_host->viewJs(QStringLiteral("window.notice")).toString(), QStringLiteral("granted"));
    QCOMPARE(m_host->viewJs(QStringLiteral("Notification.permission")).toString(), QStringLiteral("granted"));

    QVERIFY(QMetaObject::invokeMethod(view, "featurePermissionRequested",
                                      Q_ARG(QWebFrame *, frame), Q_ARG(QWebPage::Feature, QWebPage::Geolocation)));
    // Granted: whatever the position source says, it is not "permission denied" (1).
    QTRY_VERIFY(m_host->viewJs(QStringLiteral("window.geo")).toString() != QLatin1String("pending"));
    QVERIFY(m_host->viewJs(QStringLiteral("window.geo")).toString() != QLatin1String("error 1"));

    // A frame that is not there is taken without harm.
    QVERIFY(QMetaObject::invokeMethod(view, "featurePermissionRequested",
                                      Q_ARG(QWebFrame *, nullptr), Q_ARG(QWebPage::Feature, QWebPage::Geolocation)));
    QCOMPARE(m_host->js(QStringLiteral("v0.eval('6*7')")).toInt(), 42);
}

void tst_PageEvents::caughtThrowLeavesHostRunning_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QString>("argument"); // the page's script for PageTimer

    QTest::newRow("onLoadStarted") << "onLoadStarted" << Trigger::Load << "";
    QTest::newRow("onLoadProgress") << "onLoadProgress" << Trigger::Load << "";
    QTest::newRow("onLoadFinished") << "onLoadFinished" << Trigger::Load << "";
    QTest::newRow("onTitleChanged") << "onTitleChanged" << Trigger::Load << "";
    QTest::newRow("onUrlChanged") << "onUrlChanged" << Trigger::Load << "";
    QTest::newRow("onFinished") << "onFinished" << Trigger::Load << "";
    QTest::newRow("onIconChanged") << "onIconChanged" << Trigger::IconNotice << "";
    QTest::newRow("onMessage") << "onMessage" << Trigger::Message << "";
    QTest::newRow("onStatusBarMessage") << "onStatusBarMessage" << Trigger::PageTimer << "window.status = 'status'";
    QTest::newRow("onAlert") << "onAlert" << Trigger::PageTimer << "alert('alert')";
    QTest::newRow("onConfirm") << "onConfirm" << Trigger::PageTimer << "confirm('confirm?')";
    QTest::newRow("onLinkClicked") << "onLinkClicked" << Trigger::LinkClick << "";
    QTest::newRow("onChooseFile") << "onChooseFile" << Trigger::FileInputClick << "";
    QTest::newRow("loadFinished, inherited") << "loadFinished" << Trigger::Load << "";
}

// The safe form docs/host-side.md gives: a handler that catches what it
// throws. Without the catch, QtWebKit ends the process for every signal
// here but those raised inside the page's script (status, alert, confirm).
void tst_PageEvents::caughtThrowLeavesHostRunning()
{
    QFETCH(QString, signal);
    QFETCH(Trigger, trigger);
    QFETCH(QString, argument);

    TestHost host;
    QVERIFY(host.start(1, 400, 300));
    QObject *view = host.view(0);
    const QString block = QStringLiteral("style=\"position:absolute;left:20px;top:20px;width:300px;height:40px\"");
    if (trigger == Trigger::LinkClick)
        QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.html('<a id=\"l\" href=\"http://link.invalid/\" %1>link</a>')").arg(block)));
    else if (trigger == Trigger::FileInputClick)
        QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.html('<input id=\"f\" type=\"file\" %1>')").arg(block)));
    host.js(QStringLiteral("window.caught = [];"
                           "v0.%1.connect(function (sender, e) {"
                           "  if (e && typeof e.system === 'function') e.system(false);"
                           "  try { throw new Error('thrown by %1'); } catch (error) { caught.push(String(error)); } });")
                    .arg(signal));
    switch (trigger) {
    case Trigger::Load:
        QVERIFY(QMetaObject::invokeMethod(view, "nav", Q_ARG(QString, m_server.url(QStringLiteral("/plain.html")))));
        break;
    case Trigger::IconNotice:
        QVERIFY(QMetaObject::invokeMethod(view, "iconChanged"));
        break;
    case Trigger::Message:
        QVERIFY(QMetaObject::invokeMethod(view, "postMessage", Q_ARG(QVariant, QStringLiteral("cmd")),
                                          Q_ARG(QVariant, QStringLiteral("message"))));
        break;
    case Trigger::PageTimer:
        host.viewJs(QStringLiteral("setTimeout(function () { %1; }, 0)").arg(argument));
        break;
    case Trigger::LinkClick:
        QVERIFY(host.clickElement(QStringLiteral("document.getElementById('l')")));
        break;
    case Trigger::FileInputClick:
        QVERIFY(host.clickElement(QStringLiteral("document.getElementById('f')")));
        break;
    }
    QVERIFY(host.waitFor(QStringLiteral("caught.length > 0")));
    QCOMPARE(host.js(QStringLiteral("caught[0]")).toString(), QStringLiteral("Error: thrown by %1").arg(signal));
    // The host and the view go on.
    QCOMPARE(host.js(QStringLiteral("1 + 1")).toInt(), 2);
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.html('<title>after</title>')")));
}

QTEST_MAIN(tst_PageEvents)
#include "tst_pageevents.moc"
