// SPDX-License-Identifier: MIT
#include "TestHost.h"

#include <QxHostCompanion.h>

#include <QtTest/QtTest>

// Geolocation and notification requests of a page reach the host, which
// grants or denies them, at once or later; unanswered, they are denied
// after a time-out. Notifications shown reach the host.
namespace {

// The page's outcome: the notification permission, or "error N" / "position" /
// "pending" for geolocation.
const char askScript[] = R"(
window.outcome = 'pending';
if (%1 === 'geolocation')
    navigator.geolocation.getCurrentPosition(function () { outcome = 'position'; },
                                             function (e) { outcome = 'error ' + e.code; });
else
    Notification.requestPermission(function (p) { outcome = p; });
)";

} // namespace

class tst_Permissions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answered_data();
    void answered();
    void deniedAfterTimeOut_data();
    void deniedAfterTimeOut();
    void canceledWithItsPage();
    void notificationsReachTheHost();
    void fromCppHost();

private:
    // Shows a page of origin in v0 and asks for feature from it.
    bool ask(const QString &origin, const QString &feature);
    QString outcome() { return m_host->viewJs(QStringLiteral("outcome")).toString(); }

    TestHost *m_host = nullptr;
};

void tst_Permissions::init()
{
    m_host = new TestHost(this);
    QVERIFY(m_host->start(1, 400, 300));
    m_host->js(QStringLiteral(
            "window.asked = []; window.canceled = [];"
            "v0.companion.onPermissionCanceled.connect(function (sender, id) { canceled.push(id); });"));
}

void tst_Permissions::cleanup()
{
    delete m_host;
    m_host = nullptr;
}

bool tst_Permissions::ask(const QString &origin, const QString &feature)
{
    if (!m_host->runAndWaitLoad(QStringLiteral("v0.html('<title>asks</title>', %1)").arg(TestHost::jsString(origin))))
        return false;
    m_host->viewJs(QString::fromLatin1(askScript).arg(TestHost::jsString(feature)));
    return true;
}

void tst_Permissions::answered_data()
{
    QTest::addColumn<QString>("feature");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("outcome");

    const QString atOnce = QStringLiteral("sender.companion.answerPermission(id, %1);");
    const QString later = QStringLiteral("setTimeout(function () { sender.companion.answerPermission(id, %1); }, 50);");
    QTest::newRow("notifications granted at once") << "notifications" << atOnce.arg(QLatin1String("true")) << "granted";
    QTest::newRow("notifications denied at once") << "notifications" << atOnce.arg(QLatin1String("false")) << "denied";
    QTest::newRow("notifications granted later") << "notifications" << later.arg(QLatin1String("true")) << "granted";
    QTest::newRow("geolocation denied at once") << "geolocation" << atOnce.arg(QLatin1String("false")) << "error 1";
    QTest::newRow("geolocation denied later") << "geolocation" << later.arg(QLatin1String("false")) << "error 1";
    // Granted, the page waits for a position source this QtWebKit does not have.
    QTest::newRow("geolocation granted") << "geolocation" << atOnce.arg(QLatin1String("true")) << "pending";
}

void tst_Permissions::answered()
{
    QFETCH(QString, feature);
    QFETCH(QString, handler);
    QFETCH(QString, outcome);

    m_host->js(QStringLiteral("v0.companion.onPermissionRequested.connect(function (sender, id, origin, feature) {"
                              "  asked.push([sender.qxtestName === v0.qxtestName, origin, feature]); %1 });").arg(handler));
    const QString origin = QStringLiteral("http://%1.example:8080").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    QVERIFY(ask(origin + QLatin1String("/page.html"), feature));
    QTRY_COMPARE(m_host->js(QStringLiteral("asked.length")).toInt(), 1);
    QCOMPARE(m_host->js(QStringLiteral("JSON.stringify(asked[0])")).toString(),
             QStringLiteral("[true,\"%1\",\"%2\"]").arg(origin, feature));
    if (outcome == QLatin1String("pending")) {
        QTest::qWait(200);
        QCOMPARE(this->outcome(), outcome);
    } else {
        QTRY_COMPARE(this->outcome(), outcome);
    }
    QCOMPARE(m_host->js(QStringLiteral("canceled.length")).toInt(), 0);
}

void tst_Permissions::deniedAfterTimeOut_data()
{
    QTest::addColumn<bool>("connected");

    QTest::newRow("unanswered") << true;
    QTest::newRow("nothing connected") << false;
}

// No page waits for ever: unanswered, a request is denied after the
// time-out, and a late answer does nothing.
void tst_Permissions::deniedAfterTimeOut()
{
    QFETCH(bool, connected);

    if (connected)
        m_host->js(QStringLiteral("v0.companion.onPermissionRequested.connect(function (sender, id) { asked.push(id); });"));
    m_host->js(QStringLiteral("v0.companion.setPermissionTimeout(150)"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(ask(QStringLiteral("http://timeout-%1.example/").arg(connected), QStringLiteral("notifications")));
    QTRY_COMPARE(outcome(), QStringLiteral("denied"));
    QVERIFY(timer.elapsed() >= 150);
    QCOMPARE(m_host->js(QStringLiteral("asked.length")).toInt(), connected ? 1 : 0);

    // The time-out of geolocation too, denied as the engine's code 1.
    QVERIFY(ask(QStringLiteral("http://timeout-%1.example/").arg(connected), QStringLiteral("geolocation")));
    QTRY_COMPARE(outcome(), QStringLiteral("error 1"));
    if (connected) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("answerPermission\\(\\d+, true\\): no request")));
        m_host->js(QStringLiteral("v0.companion.answerPermission(asked[1], true)"));
        QCOMPARE(outcome(), QStringLiteral("error 1"));
    }
}

// A request the page stops waiting for (its document goes) is withdrawn.
void tst_Permissions::canceledWithItsPage()
{
    m_host->js(QStringLiteral("v0.companion.onPermissionRequested.connect(function (sender, id) { asked.push(id); });"));
    QVERIFY(ask(QStringLiteral("http://canceled.example/"), QStringLiteral("geolocation")));
    QTRY_COMPARE(m_host->js(QStringLiteral("asked.length")).toInt(), 1);
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<title>elsewhere</title>')")));
    QTRY_COMPARE(m_host->js(QStringLiteral("JSON.stringify(canceled)")).toString(),
                 m_host->js(QStringLiteral("JSON.stringify(asked)")).toString());
    // Its id is spent.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("answerPermission\\(\\d+, true\\): no request")));
    m_host->js(QStringLiteral("v0.companion.answerPermission(asked[0], true)"));
}

// Shown notifications reach the view's host, not the system tray.
void tst_Permissions::notificationsReachTheHost()
{
    m_host->js(QStringLiteral(
            "window.shown = [];"
            "v0.companion.onPermissionRequested.connect(function (sender, id) { sender.companion.answerPermission(id, true); });"
            "v0.companion.onNotification.connect(function (sender, title, body, icon) {"
            "  shown.push([sender.qxtestName === v0.qxtestName, title, body, icon]); });"));
    QVERIFY(ask(QStringLiteral("http://notify.example/app/"), QStringLiteral("notifications")));
    QTRY_COMPARE(outcome(), QStringLiteral("granted"));
    m_host->viewJs(QStringLiteral("window.events = [];"
                                  "var n = new Notification('Build done', { body: '3 warnings, \\u00e9t\\u00e9', icon: 'icon.png' });"
                                  "n.onshow = function () { events.push('show'); };"
                                  "new Notification('Bare');"));
    QTRY_COMPARE(m_host->js(QStringLiteral("shown.length")).toInt(), 2);
    QCOMPARE(m_host->js(QStringLiteral("JSON.stringify(shown)")).toString(),
             QStringLiteral("[[true,\"Build done\",\"3 warnings, \u00e9t\u00e9\",\"http://notify.example/app/icon.png\"],"
                            "[true,\"Bare\",\"\",\"\"]]"));
    QTRY_COMPARE(m_host->viewJs(QStringLiteral("events.join()")).toString(), QStringLiteral("show"));

    // The answer holds for the document that asked: the next one, or one in
    // another view, starts again and asks again.
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<title>other</title>', 'http://notify.example/other.html')")));
    QCOMPARE(m_host->viewJs(QStringLiteral("Notification.permission")).toString(), QStringLiteral("default"));
    TestHost other;
    QVERIFY(other.start(1, 200, 100));
    QVERIFY(other.runAndWaitLoad(QStringLiteral("v0.html('<title>other</title>', 'http://notify.example/other.html')")));
    QCOMPARE(other.viewJs(QStringLiteral("Notification.permission")).toString(), QStringLiteral("default"));
    m_host->js(QStringLiteral("window.askedAgain = 0; v0.companion.onPermissionRequested.connect(function () { ++askedAgain; });"));
    QVERIFY(ask(QStringLiteral("http://notify.example/other.html"), QStringLiteral("notifications")));
    QTRY_COMPARE(outcome(), QStringLiteral("granted"));
    QCOMPARE(m_host->js(QStringLiteral("askedAgain")).toInt(), 1);
}

void tst_Permissions::fromCppHost()
{
    QxHostCompanion companion(m_host->view());
    QStringList seen;
    connect(&companion, &QxHostCompanion::onPermissionRequested, this,
            [&](QObject *sender, int id, const QString &origin, const QString &feature) {
                seen << QStringLiteral("%1 %2 %3").arg(sender == m_host->view()).arg(origin, feature);
                companion.answerPermission(id, true);
            });
    QSignalSpy notifications(&companion, &QxHostCompanion::onNotification);
    QVERIFY(ask(QStringLiteral("https://cpp.example/"), QStringLiteral("notifications")));
    QTRY_COMPARE(outcome(), QStringLiteral("granted"));
    QCOMPARE(seen, QStringList { QStringLiteral("1 https://cpp.example notifications") });
    m_host->viewJs(QStringLiteral("new Notification('From C++', { body: 'b' })"));
    QTRY_COMPARE(notifications.count(), 1);
    QCOMPARE(notifications.at(0).at(1).toString(), QStringLiteral("From C++"));
    QCOMPARE(notifications.at(0).at(2).toString(), QStringLiteral("b"));
}

QTEST_MAIN(tst_Permissions)
#include "tst_permissions.moc"
