// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QtTest/QtTest>

namespace {

// Each injected script leaves its key in window.order, and says whether it
// already found the bridge object when it ran.
QString recorder(const QString &key)
{
    return QStringLiteral("window.order = (window.order || []).concat('%1'); window.sawBridge = typeof window.InvokeMe;").arg(key);
}

// The document's own first script records what it finds; its child frame
// reports the same from inside.
const char bridgePage[] =
        "<!DOCTYPE html><html><head><title>bridge</title><script>"
        "window.ownSaw = { order: (window.order || []).join(), bridge: typeof window.InvokeMe };"
        "</script></head><body>"
        "<iframe id=\"child\" src=\"/child.html\"></iframe></body></html>";
const char childPage[] =
        "<html><head><script>"
        "parent.childSaw = { runs: window.runs, bridge: typeof window.InvokeMe };"
        "</script></head><body>child</body></html>";

} // namespace

class tst_ScriptBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void messagesArriveUnchanged_data();
    void messagesArriveUnchanged();
    void messageFromDocumentIsSynchronous();
    void hostMayUninstallInsideHandler();
    void injectedScriptsInKeyOrder();
    void scriptTableChanges();
    void hostChangesTableWhileScriptsRun();
    void setupAndUninstall();
    void badInput_data();
    void badInput();

private:
    bool loadBridgePage(TestHost &host);

    TestHttpServer m_server;
    QScopedPointer<TestHost> m_host;
};

void tst_ScriptBridge::initTestCase()
{
    QVERIFY(m_server.listen());
    m_server.setRoute("/bridge.html", bridgePage);
    m_server.setRoute("/child.html", childPage);
    m_server.setRoute("/other.html", "<html><head><title>other</title></head><body>other</body></html>");
    m_host.reset(new TestHost);
    QVERIFY(m_host->start());
}

void tst_ScriptBridge::init()
{
    m_host->js(QStringLiteral("v0.clearScript(); v0.setupJsAPIObject(); qxtest.handlers = {};"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<title>idle</title>')")));
    m_host->js(QStringLiteral("qxtest.clear()"));
}

bool tst_ScriptBridge::loadBridgePage(TestHost &host)
{
    if (!host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/bridge.html")))))
        return false;
    return host.waitFor(QStringLiteral("v0.eval('!!window.childSaw')"));
}

void tst_ScriptBridge::messagesArriveUnchanged_data()
{
    QTest::addColumn<QString>("value"); // a JavaScript expression

    QTest::newRow("integer") << "42";
    QTest::newRow("negative fraction") << "-3.25";
    QTest::newRow("boolean") << "true";
    QTest::newRow("string") << "'a \"quoted\" text'";
    QTest::newRow("empty string") << "''";
    QTest::newRow("non-ASCII") << "'gr\\u00fc\\u00dfe \\u4f60\\u597d \\ud83d\\ude00'";
    QTest::newRow("array") << "[1, 'two', false]";
    QTest::newRow("empty array") << "[]";
    QTest::newRow("object") << "({ a: 1, b: 'x' })";
    QTest::newRow("nested") << "({ list: [1, [2, { deep: ['x', { z: null === null }] }]], o: { p: { q: 'r' } } })";
}

void tst_ScriptBridge::messagesArriveUnchanged()
{
    QFETCH(QString, value);
    const QString expected = m_host->js(QStringLiteral("JSON.stringify(%1)").arg(value)).toString();
    QVERIFY(!expected.isEmpty());

    // From the document, both forms.
    m_host->viewJs(QStringLiteral("InvokeMe.postMessage(%1, %1); InvokeMe.postMessage(%1)").arg(value));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onMessage')")).toInt(), 2);
    const QString both = QStringLiteral("qxtest.all('onMessage')[%1]");
    QCOMPARE(m_host->js(QStringLiteral("JSON.stringify(%1.args[0])").arg(both.arg(0))).toString(), expected);
    QCOMPARE(m_host->js(QStringLiteral("JSON.stringify(%1.args[1])").arg(both.arg(0))).toString(), expected);
    QCOMPARE(m_host->js(QStringLiteral("JSON.stringify(%1.args[0])").arg(both.arg(1))).toString(), expected);
    // The one-argument form carries an empty string, not undefined.
    QCOMPARE(m_host->js(QStringLiteral("%1.args[1] === ''").arg(both.arg(1))).toBool(), true);

    // The host page may post too, through the view's own slot.
    m_host->js(QStringLiteral("v0.postMessage(%1, %1); v0.postMessage(%1)").arg(value));
    QCOMPARE(m_host->js(QStringLiteral("JSON.stringify(%1.args[1])").arg(both.arg(2))).toString(), expected);
    QCOMPARE(m_host->js(QStringLiteral("%1.args[1] === ''").arg(both.arg(3))).toBool(), true);
    QVERIFY(m_host->js(QStringLiteral("qxtest.events.every(function (e) { return e.sameSender; })")).toBool());
}

void tst_ScriptBridge::messageFromDocumentIsSynchronous()
{
    // The host's handler runs, and can reach back into the document, before
    // the document's postMessage returns.
    m_host->js(QStringLiteral("qxtest.handlers.onMessage = function (sender, cmd, message) {"
                              "  sender.eval('window.answer = ' + JSON.stringify(cmd + ':' + message.length)); }"));
    QVERIFY(loadBridgePage(*m_host));
    const QString big = QStringLiteral("'m'.repeat(3 << 20)");
    QCOMPARE(m_host->viewJs(QStringLiteral("InvokeMe.postMessage('big', %1); window.answer").arg(big)).toString(),
             QStringLiteral("big:%1").arg(3 << 20));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.last('onMessage').args[1].length")).toInt(), 3 << 20);
}

void tst_ScriptBridge::hostMayUninstallInsideHandler()
{
    m_host->js(QStringLiteral("qxtest.handlers.onMessage = function (sender) { sender.uninstJsAPIObject(); }"));
    QVERIFY(loadBridgePage(*m_host));
    m_host->viewJs(QStringLiteral("window.kept = InvokeMe; InvokeMe.postMessage('bye')"));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onMessage')")).toInt(), 1);
    // The document's old reference leads nowhere now.
    m_host->viewJs(QStringLiteral("try { window.kept.postMessage('again'); } catch (e) {}"));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onMessage')")).toInt(), 1);
    QCOMPARE(m_host->js(QStringLiteral("v0.eval('1+2')")).toInt(), 3);
}

void tst_ScriptBridge::injectedScriptsInKeyOrder()
{
    // Code-unit order: "B" before "a" before "b"; empty and throwing scripts
    // do not stop the others.
    m_host->js(QStringLiteral("v0.insertScript('b', %1); v0.insertScript('a', %2); v0.insertScript('B', %3);"
                              "v0.insertScript('a0', 'throw new Error(\"injected\")'); v0.insertScript('a1', '');"
                              "v0.insertScript('c', 'window.runs = (window.runs || 0) + 1');")
                       .arg(TestHost::jsString(recorder(QStringLiteral("b"))),
                            TestHost::jsString(recorder(QStringLiteral("a"))),
                            TestHost::jsString(recorder(QStringLiteral("B")))));
    for (const char *page : { "/bridge.html", "/other.html", "/bridge.html" }) {
        const QString url = m_server.url(QLatin1String(page));
        QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(url)));
        QCOMPARE(m_host->viewJs(QStringLiteral("window.order.join()")).toString(), QStringLiteral("B,a,b"));
        // The object is added after the scripts, and is there for the page.
        QCOMPARE(m_host->viewJs(QStringLiteral("window.sawBridge")).toString(), QStringLiteral("undefined"));
        QCOMPARE(m_host->viewJs(QStringLiteral("typeof InvokeMe.postMessage")).toString(), QStringLiteral("function"));
    }
    QVERIFY(m_host->waitFor(QStringLiteral("v0.eval('!!window.childSaw')")));
    // The document's own scripts come after the injected ones.
    QCOMPARE(m_host->viewJs(QStringLiteral("window.ownSaw.order + '/' + window.ownSaw.bridge")).toString(),
             QStringLiteral("B,a,b/object"));
    QCOMPARE(m_host->viewJs(QStringLiteral("window.runs")).toInt(), 1);
    // A child frame's document never gets the object, and the scripts are not
    // run for it when its window object is made: they reach it only once,
    // through the page at the child's navigation request, in its initial
    // empty document, whose window a same-origin document keeps.
    QCOMPARE(m_host->viewJs(QStringLiteral("childSaw.bridge")).toString(), QStringLiteral("undefined"));
    QCOMPARE(m_host->viewJs(QStringLiteral("childSaw.runs")).toInt(), 1);
}

void tst_ScriptBridge::scriptTableChanges()
{
    // Both copies of the table: the view's runs in each new document, the
    // page's in the document that requests a navigation (where the bridge is).
    const QString probe = QStringLiteral(
            "if (window.InvokeMe && InvokeMe.postMessage) InvokeMe.postMessage('leaving', '%1');"
            "window.order = (window.order || []).concat('%1');");
    m_host->js(QStringLiteral("v0.insertScript('k', %1); v0.insertScript('k', %2); v0.insertScript('m', %3)")
                       .arg(TestHost::jsString(probe.arg(QStringLiteral("old"))),
                            TestHost::jsString(probe.arg(QStringLiteral("new"))),
                            TestHost::jsString(probe.arg(QStringLiteral("m")))));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/other.html")))));
    QCOMPARE(m_host->viewJs(QStringLiteral("window.order.join()")).toString(), QStringLiteral("new,m"));
    m_host->js(QStringLiteral("qxtest.clear()"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/bridge.html")))));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.all('onMessage').map(function (e) { return e.args[1]; }).join()")).toString(),
             QStringLiteral("new,m"));

    // Removing, also an absent key, from both copies.
    m_host->js(QStringLiteral("v0.removeScript('k'); v0.removeScript('absent'); qxtest.clear()"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/other.html")))));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.all('onMessage').map(function (e) { return e.args[1]; }).join()")).toString(),
             QStringLiteral("m"));
    QCOMPARE(m_host->viewJs(QStringLiteral("window.order.join()")).toString(), QStringLiteral("m"));

    // Clearing empties both.
    m_host->js(QStringLiteral("v0.clearScript(); qxtest.clear()"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/bridge.html")))));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onMessage')")).toInt(), 0);
    QCOMPARE(m_host->viewJs(QStringLiteral("typeof window.order")).toString(), QStringLiteral("undefined"));
}

void tst_ScriptBridge::hostChangesTableWhileScriptsRun()
{
    // An injected script that reaches the host, whose handler changes the
    // table while the scripts are being walked.
    m_host->js(QStringLiteral("qxtest.handlers.onStatusBarMessage = function (sender, text) {"
                              "  if (text === 'clear') { sender.clearScript(); sender.insertScript('z', 'window.z = 1'); } };"
                              "v0.insertScript('a', \"if (location.pathname === '/other.html') window.status = 'clear'\");"
                              "v0.insertScript('b', %1); v0.insertScript('c', %2)")
                       .arg(TestHost::jsString(recorder(QStringLiteral("b"))), TestHost::jsString(recorder(QStringLiteral("c")))));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/other.html")))));
    // The walk that started goes on over the table as it was.
    QCOMPARE(m_host->viewJs(QStringLiteral("String(window.order)")).toString(), QStringLiteral("b,c"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/bridge.html")))));
    QCOMPARE(m_host->viewJs(QStringLiteral("String(window.order) + window.z")).toString(), QStringLiteral("undefined1"));
}

void tst_ScriptBridge::setupAndUninstall()
{
    m_host->js(QStringLiteral("v0.insertScript('count', 'window.runs = (window.runs || 0) + 1')"));
    QVERIFY(loadBridgePage(*m_host));
    QCOMPARE(m_host->viewJs(QStringLiteral("window.runs")).toInt(), 1);

    // Set up while the object exists: nothing, not even the scripts.
    m_host->js(QStringLiteral("v0.setupJsAPIObject()"));
    QCOMPARE(m_host->viewJs(QStringLiteral("window.runs")).toInt(), 1);

    // Uninstall: gone from the document; twice is harmless.
    m_host->js(QStringLiteral("v0.uninstJsAPIObject()"));
    QCOMPARE(m_host->viewJs(QStringLiteral("typeof window.InvokeMe")).toString(), QStringLiteral("undefined"));
    // The second call still runs the removal script in the document.
    m_host->viewJs(QStringLiteral("window.InvokeMe = { planted: true }"));
    m_host->js(QStringLiteral("v0.uninstJsAPIObject()"));
    QCOMPARE(m_host->viewJs(QStringLiteral("typeof window.InvokeMe")).toString(), QStringLiteral("undefined"));

    // New documents get no object; the scripts still run.
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/other.html")))));
    QCOMPARE(m_host->viewJs(QStringLiteral("typeof window.InvokeMe")).toString(), QStringLiteral("undefined"));
    QCOMPARE(m_host->viewJs(QStringLiteral("window.runs")).toInt(), 1);

    // Set up again: the scripts run once more in this document, the object is back.
    m_host->js(QStringLiteral("v0.setupJsAPIObject()"));
    QCOMPARE(m_host->viewJs(QStringLiteral("window.runs")).toInt(), 2);
    m_host->viewJs(QStringLiteral("InvokeMe.postMessage('back')"));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.last('onMessage').args[0]")).toString(), QStringLiteral("back"));
    QVERIFY(loadBridgePage(*m_host));
    QCOMPARE(m_host->viewJs(QStringLiteral("window.ownSaw.bridge")).toString(), QStringLiteral("object"));

    // A view whose object was uninstalled goes away cleanly.
    TestHost other;
    QVERIFY(other.start());
    other.js(QStringLiteral("v0.uninstJsAPIObject()"));
    QPointer<QObject> view = other.view();
    other.js(QStringLiteral("document.body.removeChild(v0)"));
    QTRY_VERIFY(!view);
}

void tst_ScriptBridge::badInput_data()
{
    QTest::addColumn<QString>("call");

    QTest::newRow("undefined key and script") << "v0.insertScript(undefined, undefined)";
    QTest::newRow("empty key") << "v0.insertScript('', 'window.emptyKey = 1')";
    QTest::newRow("object script") << "v0.insertScript('o', {})";
    QTest::newRow("syntax error") << "v0.insertScript('s', '}{')";
    QTest::newRow("huge script") << "v0.insertScript('h', 'window.huge = \"' + 'h'.repeat(4 << 20) + '\".length')";
    QTest::newRow("huge key") << "v0.insertScript('k'.repeat(4 << 20), 'window.hugeKey = 1')";
    QTest::newRow("remove undefined") << "v0.removeScript(undefined)";
    QTest::newRow("remove huge") << "v0.removeScript('r'.repeat(4 << 20))";
    QTest::newRow("post undefined") << "v0.postMessage(undefined, undefined)";
    QTest::newRow("post functions") << "v0.postMessage(function () {}, window)";
    QTest::newRow("post no argument") << "v0.postMessage()";
}

void tst_ScriptBridge::badInput()
{
    QFETCH(QString, call);
    m_host->js(QStringLiteral("try { %1; } catch (e) {}").arg(call));
    // The document may post anything too.
    m_host->viewJs(QStringLiteral("try { InvokeMe.postMessage(undefined); InvokeMe.postMessage(); "
                                  "InvokeMe.postMessage(document, window); } catch (e) {}"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/other.html")))));
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("other"));
    m_host->viewJs(QStringLiteral("InvokeMe.postMessage('still')"));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.last('onMessage').args[0]")).toString(), QStringLiteral("still"));
}

QTEST_MAIN(tst_ScriptBridge)
#include "tst_scriptbridge.moc"
