// SPDX-License-Identifier: MIT
#include "CookieFileFormat.h"
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QxHostCompanion.h>
#include <QxWebKitPluginInterface.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <algorithm>

// New windows a page opens, from a host page and from a C++ host: the host
// places them in views of its own, loads them in the opener's view or
// refuses them.
namespace {

// The opener of an OAuth-like login: it opens the provider's page in a popup
// and waits for the popup's message.
const char appPage[] = R"(<!DOCTYPE html><html><head><title>app</title></head><body>
<script>
window.addEventListener('message', function (e) { document.title = 'got ' + e.data; });
function login() { return String(window.open('/login?client=app', 'login', 'width=400,height=300')); }
</script></body></html>)";

// The provider: it logs the user in with a cookie, tells its opener and closes.
const char loginPage[] = R"(<!DOCTYPE html><html><head><title>login</title></head><body>
<script>
window.opener.postMessage('token-42 [' + document.cookie + ']', '*');
window.close();
</script></body></html>)";

// Host-page code that places every window v0 opens in a new view.
const char placeWindows[] = R"(
window.flow = [];
v0.companion.onNewWindowRequested.connect(function (sender, id, url, name, features) {
    flow.push(['requested', sender.qxtestName === v0.qxtestName, url.replace(/^http:\/\/[^\/]*/, ''), name, features]);
    var popup = document.createElement('object');
    popup.type = 'application/x-morvanta-webkit';
    popup.width = 300;
    popup.height = 200;
    popup.id = 'popup';
    document.body.appendChild(popup);
    popup.companion.onWindowCloseRequested.connect(function (s) {
        flow.push(['close requested']);
        popup.parentNode.removeChild(popup);
    });
    flow.push(['adopted', popup.companion.adoptWindow(id)]);
});
v0.onTitleChanged.connect(function (s, title) { if (title.indexOf('got ') === 0) flow.push(['opener heard', title]); });
true
)";

} // namespace

class tst_Windows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginPopupFromHostPage();
    void popupOutlivesItsOpener();
    void loginPopupFromCppHost();
    void popupKeepsTheOpenersCookieFile();
    void targets_data();
    void targets();
    void openedHere();
    void refused();
    void choiceRules();
    void windowWithoutAddress();
    void closeFromAPageNobodyOpened();

private:
    QString serverPage(const char *path) const { return m_server.url(QString::fromLatin1(path)); }
    TestHttpServer::Request lastRequest(const QByteArray &path) const;

    TestHttpServer m_server;
    TestHost *m_host = nullptr;
};

void tst_Windows::initTestCase()
{
    QVERIFY(m_server.listen());
    TestHttpServer::Response app;
    app.body = appPage;
    app.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("app=1; Path=/")));
    m_server.setRoute("/app.html", app);
    TestHttpServer::Response login;
    login.body = loginPage;
    login.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=s1; Path=/")));
    m_server.setRoute("/login?client=app", login);
    m_server.setRoute("/after", "<title>after</title>");
    m_server.setRoute("/next", "<title>next</title>");
    m_server.setRoute("/target", "<title>target</title>");
    m_server.setRoute("/target?q=1", "<title>target</title>");
    m_server.setRoute("/links.html",
                      "<!DOCTYPE html><body>"
                      "<a id=\"link\" href=\"/target\" target=\"_blank\">new</a>"
                      "<a id=\"named\" href=\"/target\" target=\"side\">named</a>"
                      "<form id=\"get\" action=\"/target\" target=\"_blank\"><input name=\"q\" value=\"1\"></form>"
                      "<form id=\"post\" action=\"/target\" method=\"post\" target=\"_blank\"><input name=\"q\" value=\"1\"></form>"
                      "</body>");
}

void tst_Windows::init()
{
    m_host = new TestHost(this);
    QVERIFY(m_host->start(2, 400, 300));
    m_server.clearRequests();
}

void tst_Windows::cleanup()
{
    delete m_host;
    m_host = nullptr;
}

TestHttpServer::Request tst_Windows::lastRequest(const QByteArray &path) const
{
    const QList<TestHttpServer::Request> requests = m_server.requests();
    for (int i = requests.size() - 1; i >= 0; --i) {
        if (requests.at(i).path == path)
            return requests.at(i);
    }
    return TestHttpServer::Request();
}

// The opener opens the provider's page in a popup the host places; the
// popup logs in, posts the result to its opener and closes: the host sees
// every step, and the popup used the opener's cookies and user agent.
void tst_Windows::loginPopupFromHostPage()
{
    QVERIFY(m_host->js(QString::fromLatin1(placeWindows)).toBool());
    m_host->js(QStringLiteral("v0.setUserAgent('OpenerAgent/1.0')"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/app.html")))));

    m_host->viewJs(QStringLiteral("setTimeout(function () { window.opened = login(); }, 0)"));
    QVERIFY(m_host->waitFor(QStringLiteral("flow.some(function (s) { return s[0] === 'close requested'; })")));
    QVERIFY(!m_host->js(QStringLiteral("document.getElementById('popup')")).isValid()
            || m_host->js(QStringLiteral("document.getElementById('popup') === null")).toBool());
    QCOMPARE(m_host->viewJs(QStringLiteral("opened")).toString(), QStringLiteral("[object Window]"));
    const QString flow = m_host->js(QStringLiteral("JSON.stringify(flow)")).toString();
    QVERIFY2(flow.startsWith(QStringLiteral("[[\"requested\",true,\"/login?client=app\",\"login\",\"width=400,height=300\"],"
                                            "[\"adopted\",true],")), qPrintable(flow));
    // The message and the close come in the engine's order; closing ends the popup's load.
    QVERIFY(m_host->waitFor(QStringLiteral("flow.some(function (s) { return s[0] === 'opener heard'; })")));
    QCOMPARE(m_host->js(QStringLiteral("flow.filter(function (s) { return s[0] === 'opener heard'; })[0][1]")).toString(),
             QStringLiteral("got token-42 [app=1; session=s1]"));

    const TestHttpServer::Request login = lastRequest("/login?client=app");
    QCOMPARE(login.headers.value("user-agent"), QByteArray("OpenerAgent/1.0"));
    QCOMPARE(login.headers.value("cookie"), QByteArray("app=1"));
    // What the popup stored, the opener sends.
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/after")))));
    QCOMPARE(lastRequest("/after").headers.value("cookie"), QByteArray("app=1; session=s1"));
}

// The popup keeps the opener's cookies, proxy and user agent when the
// opener's view goes, and the host's settings of its own view.
void tst_Windows::popupOutlivesItsOpener()
{
    m_host->js(QStringLiteral(
            "window.opened = 0;"
            "v0.companion.onNewWindowRequested.connect(function (sender, id) { opened += v1.companion.adoptWindow(id) ? 1 : 0; });"
            "v0.setUserAgent('OpenerAgent/1.0'); v1.setUserAgent('ignored'); v1.setHookAlert(true);"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/app.html")))));
    m_host->viewJs(QStringLiteral("setTimeout(function () { window.open('/next', 'side'); }, 0)"));
    QVERIFY(m_host->waitFor(QStringLiteral("opened === 1 && v1.eval('document.title') === 'next'")));
    QCOMPARE(m_host->viewJs(QStringLiteral("window.opener === null"), 1).toBool(), false);
    QCOMPARE(m_host->viewJs(QStringLiteral("window.name"), 1).toString(), QStringLiteral("side"));
    // The hooks set on the adopting view hold for the adopted page.
    QCOMPARE(m_host->viewJs(QStringLiteral("alert('quiet'); 'alerted'"), 1).toString(), QStringLiteral("alerted"));

    m_host->js(QStringLiteral("v0.parentNode.removeChild(v0)"));
    QTRY_VERIFY(m_host->viewJs(QStringLiteral("window.opener === null"), 1).toBool());
    m_server.clearRequests();
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v1.nav(%1)").arg(TestHost::jsString(serverPage("/after"))), 1));
    const TestHttpServer::Request after = lastRequest("/after");
    QCOMPARE(after.headers.value("user-agent"), QByteArray("OpenerAgent/1.0"));
    QCOMPARE(after.headers.value("cookie"), QByteArray("app=1"));
}

// The same flow for a C++ host, through the host kit's typed companion.
void tst_Windows::loginPopupFromCppHost()
{
    QxHostCompanion opener(m_host->view(0));
    QxHostCompanion popup(m_host->view(1));
    QStringList steps;
    connect(&opener, &QxHostCompanion::onNewWindowRequested, this,
            [&](QObject *sender, int id, const QString &url, const QString &name, const QString &features) {
                steps << QStringLiteral("requested %1 %2 %3 %4")
                                 .arg(sender == m_host->view(0)).arg(QUrl(url).path(), name, features);
                steps << QStringLiteral("adopted %1").arg(popup.adoptWindow(id));
            });
    connect(&popup, &QxHostCompanion::onWindowCloseRequested, this, [&](QObject *sender) {
        steps << QStringLiteral("close requested %1").arg(sender == m_host->view(1));
    });
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/app.html")))));
    m_host->viewJs(QStringLiteral("setTimeout(login, 0)"));
    QTRY_COMPARE(steps.size(), 3);
    QCOMPARE(steps, QStringList({ QStringLiteral("requested 1 /login login width=400,height=300"),
                                  QStringLiteral("adopted 1"), QStringLiteral("close requested 1") }));
    QTRY_COMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(),
                 QStringLiteral("got token-42 [app=1; session=s1]"));
}

// An opener with a cookie file: the popup's cookies go to that file, not to
// the adopting view's, and the adopting view's cookie slots act on them.
void tst_Windows::popupKeepsTheOpenersCookieFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString openerFile = dir.filePath(QStringLiteral("opener.dat"));
    const QString otherFile = dir.filePath(QStringLiteral("other.dat"));
    m_host->js(QStringLiteral("v0.setCookiePath(%1); v1.setCookiePath(%2); v1.setCookie('mine', '1', '127.0.0.1');"
                              "v0.companion.onNewWindowRequested.connect(function (sender, id) { v1.companion.adoptWindow(id); });")
                       .arg(TestHost::jsString(openerFile), TestHost::jsString(otherFile)));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/app.html")))));
    m_host->viewJs(QStringLiteral("setTimeout(login, 0)"));
    QTRY_COMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(),
                 QStringLiteral("got token-42 [app=1; session=s1]"));
    QCOMPARE(m_host->js(QStringLiteral("v1.getCookie('session', '127.0.0.1')")).toString(), QStringLiteral("s1"));
    QCOMPARE(m_host->js(QStringLiteral("v1.getCookie('mine', '127.0.0.1')")).toString(), QString());
    QCOMPARE(m_host->js(QStringLiteral("v0.getCookie('session', '127.0.0.1')")).toString(), QStringLiteral("s1"));
    const auto fileHolds = [](const QString &path, const QString &name) {
        const QStringList lines = CookieFileFormat::lines(path);
        return std::any_of(lines.cbegin(), lines.cend(), [&name](const QString &line) { return line.startsWith(name + QLatin1Char('=')); });
    };
    QTRY_VERIFY(fileHolds(openerFile, QStringLiteral("session")));
    QVERIFY(!fileHolds(otherFile, QStringLiteral("session")));
    QVERIFY(fileHolds(otherFile, QStringLiteral("mine")));
}

void tst_Windows::targets_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("method");

    QTest::newRow("a link to _blank") << "document.getElementById('link').click()" << "/target" << "" << QByteArray("GET");
    QTest::newRow("a link to a window name") << "document.getElementById('named').click()" << "/target" << "side"
                                             << QByteArray("GET");
    QTest::newRow("a form sent with GET") << "document.getElementById('get').submit()" << "/target?q=1" << ""
                                          << QByteArray("GET");
    QTest::newRow("a form sent with POST") << "document.getElementById('post').submit()" << "/target" << ""
                                           << QByteArray("POST");
    QTest::newRow("window.open, relative") << "window.open('target?q=1', '', 'left=5')" << "/target?q=1" << ""
                                           << QByteArray("GET");
}

// Links' and forms' targets reach the host as window.open does; the window
// loads in the view that adopts it, a form's data with it.
void tst_Windows::targets()
{
    QFETCH(QString, open);
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QByteArray, method);

    m_host->js(QStringLiteral(
            "window.asked = [];"
            "v0.companion.onNewWindowRequested.connect(function (sender, id, url, name, features) {"
            "  asked.push([url.replace(/^http:\\/\\/[^\\/]*/, ''), name, features, v1.companion.adoptWindow(id)]); });"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/links.html")))));
    m_host->js(QStringLiteral("qxtest.clear()"));
    // From the page's own script: window.open under a host page's eval is
    // the host page's, and its pop-up rule applies.
    m_host->viewJs(QStringLiteral("setTimeout(function () { %1; }, 0)").arg(open));
    QVERIFY(m_host->waitFor(QStringLiteral("v1.eval('document.title') === 'target'")));
    const QString features = open.startsWith(QLatin1String("window.open")) ? QStringLiteral("left=5") : QString();
    QCOMPARE(m_host->js(QStringLiteral("JSON.stringify(asked)")).toString(),
             QStringLiteral("[[\"%1\",\"%2\",\"%3\",true]]").arg(url, name, features));
    const TestHttpServer::Request request = lastRequest(url.toUtf8());
    QCOMPARE(request.method, method);
    if (method == "POST")
        QCOMPARE(request.body, QByteArray("q=1"));
    // Not also a link for the host to follow, and the opener stays.
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onLinkClicked')")).toInt(), 0);
    QCOMPARE(m_host->viewJs(QStringLiteral("location.pathname")).toString(), QStringLiteral("/links.html"));
}

// Loaded in the opener's own view instead.
void tst_Windows::openedHere()
{
    m_host->js(QStringLiteral(
            "v0.companion.onNewWindowRequested.connect(function (sender, id) { window.here = sender.companion.openWindowHere(id); });"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/links.html")))));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.eval(\"document.getElementById('link').click()\")")));
    QVERIFY(m_host->js(QStringLiteral("here")).toBool());
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("target"));
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title"), 1).toString(), QString());
}

// Refused, or with nothing connected: nothing opens and nothing is loaded.
void tst_Windows::refused()
{
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/app.html")))));
    // Nothing connected: as the engine does without a window to give.
    m_host->viewJs(QStringLiteral("setTimeout(function () { window.w = String(window.open('/next')); }, 0)"));
    QTRY_COMPARE(m_host->viewJs(QStringLiteral("window.w")).toString(), QStringLiteral("undefined"));

    m_host->js(QStringLiteral("window.asked = 0;"
                              "v0.companion.onNewWindowRequested.connect(function (sender, id) { ++asked; sender.companion.refuseWindow(id); });"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/app.html")))));
    m_host->viewJs(QStringLiteral("setTimeout(function () { window.w = window.open('/next'); }, 0)"));
    QTRY_COMPARE(m_host->js(QStringLiteral("asked")).toInt(), 1);
    QTRY_VERIFY(m_host->viewJs(QStringLiteral("w.closed")).toBool());
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount("/next"), 0);
}

// One choice, made in the handler, by the companion it belongs to.
void tst_Windows::choiceRules()
{
    m_host->js(QStringLiteral(
            "window.choices = [];"
            "v0.companion.onNewWindowRequested.connect(function (sender, id) {"
            "  window.lastId = id;"
            "  choices.push(v1.companion.openWindowHere(id));"   // not v1's window
            "  choices.push(sender.companion.adoptWindow(id));"  // the opener's own view
            "  choices.push(v1.companion.adoptWindow(id));"
            "  choices.push(sender.companion.openWindowHere(id));" // chosen already
            "});"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/app.html")))));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("openWindowHere\\(\\d+\\): another view's page opened the window")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("adoptWindow\\(\\d+\\): this view's own page opened the window")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("openWindowHere\\(\\d+\\): no new window waits for a choice")));
    m_host->viewJs(QStringLiteral("setTimeout(function () { window.open('/next'); }, 0)"));
    QTRY_COMPARE(m_host->js(QStringLiteral("JSON.stringify(choices)")).toString(), QStringLiteral("[false,false,true,false]"));
    QTRY_COMPARE(m_host->viewJs(QStringLiteral("document.title"), 1).toString(), QStringLiteral("next"));
    // After the handler: too late.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refuseWindow\\(\\d+\\): no new window waits for a choice")));
    m_host->js(QStringLiteral("v0.companion.refuseWindow(lastId)"));
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title"), 1).toString(), QStringLiteral("next"));
}

// A window opened without an address is offered once its opener's script
// has run, with what that script wrote in it.
void tst_Windows::windowWithoutAddress()
{
    m_host->js(QStringLiteral(
            "window.asked = [];"
            "v0.companion.onNewWindowRequested.connect(function (sender, id, url, name) {"
            "  asked.push([url, name, v1.companion.adoptWindow(id)]); });"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/app.html")))));
    m_host->viewJs(QStringLiteral("setTimeout(function () { window.w = window.open('', 'blank');"
                                  " w.document.write('<title>written</title>'); w.document.close(); }, 0)"));
    QVERIFY(m_host->waitFor(QStringLiteral("asked.length === 1")));
    QCOMPARE(m_host->js(QStringLiteral("JSON.stringify(asked)")).toString(), QStringLiteral("[[\"about:blank\",\"blank\",true]]"));
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title"), 1).toString(), QStringLiteral("written"));
    // The opener still reaches it.
    m_host->viewJs(QStringLiteral("w.document.title = 'rewritten'"));
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title"), 1).toString(), QStringLiteral("rewritten"));
}

// window.close() from a view's own page: the host is not asked to close it.
void tst_Windows::closeFromAPageNobodyOpened()
{
    m_host->js(QStringLiteral("window.closes = 0; v0.companion.onWindowCloseRequested.connect(function () { ++closes; });"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(serverPage("/next")))));
    m_host->viewJs(QStringLiteral("window.close()"));
    QTest::qWait(100);
    QCOMPARE(m_host->js(QStringLiteral("closes")).toInt(), 0);
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("next"));
}

QTEST_MAIN(tst_Windows)
#include "tst_windows.moc"
