// SPDX-License-Identifier: MIT
#include "TestHost.h"

#include <QxHostCompanion.h>

#include <QtCore/QMetaMethod>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWebKitWidgets/QWebView>

namespace {

// The companion's own signals and slots, in meta-object order: the protocol
// host pages and QxHostCompanion rely on, grown only by appending.
struct MethodRow {
    const char *signature;
    const char *returnType;
    bool signal;
};

const MethodRow companionTable[] = {
    { "onConsoleMessage(QObject*,QString,QString,QString,int)", "void", true },
    { "onScriptError(QObject*,QString,QString,int)", "void", true },
    // --- New windows ---
    { "onNewWindowRequested(QObject*,int,QString,QString,QString)", "void", true },
    { "onWindowCloseRequested(QObject*)", "void", true },
    // --- Permissions ---
    { "onPermissionRequested(QObject*,int,QString,QString)", "void", true },
    { "onPermissionCanceled(QObject*,int)", "void", true },
    { "onNotification(QObject*,QString,QString,QString)", "void", true },
    // --- Prompt ---
    { "onPrompt(QObject*,QObject*,QString,QString)", "void", true },
    { "protocolVersion()", "int", false },
    // --- New windows ---
    { "adoptWindow(int)", "bool", false },
    { "openWindowHere(int)", "bool", false },
    { "refuseWindow(int)", "void", false },
    // --- Permissions ---
    { "answerPermission(int,bool)", "void", false },
    { "setPermissionTimeout(int)", "void", false },
    // --- Prompt ---
    { "setHookPrompt(bool,QVariant)", "void", false },
    { "setHookPrompt(bool)", "void", false },
    { "getPromptMsg()", "QString", false },
};

} // namespace

class tst_Companion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void methodTable();
    void reachedFromHostPage();
    void consoleMessages_data();
    void consoleMessages();
    void scriptErrors();
    void followsPageRenewal();
    void typedForCppHosts();

private:
    QObject *companion() const;

    QScopedPointer<TestHost> m_host;
};

void tst_Companion::initTestCase()
{
    m_host.reset(new TestHost);
    QVERIFY(m_host->start(1));
    QVERIFY(m_host->js(QStringLiteral(
            "window.said = []; v0.companion.onConsoleMessage.connect(function (sender, level, text, source, line) {"
            "  said.push({ kind: 'console', same: sender.qxtestName === v0.qxtestName, level: level, text: text, source: source, line: line }); });"
            "v0.companion.onScriptError.connect(function (sender, message, source, line) {"
            "  said.push({ kind: 'error', same: sender.qxtestName === v0.qxtestName, text: message, source: source, line: line }); });"
            "true")).toBool());
}

void tst_Companion::init()
{
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<title>idle</title>')")));
    m_host->js(QStringLiteral("said = []"));
}

QObject *tst_Companion::companion() const
{
    return m_host->view()->findChild<QObject *>(QStringLiteral("companion"), Qt::FindDirectChildrenOnly);
}

void tst_Companion::methodTable()
{
    QObject *object = companion();
    QVERIFY(object);
    const QMetaObject *meta = object->metaObject();
    QCOMPARE(meta->className(), "QxViewCompanion");
    QCOMPARE(meta->methodCount() - meta->methodOffset(), int(sizeof companionTable / sizeof companionTable[0]));
    QCOMPARE(meta->propertyCount(), meta->propertyOffset());
    for (int i = 0; i < meta->methodCount() - meta->methodOffset(); ++i) {
        const MethodRow &row = companionTable[i];
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(method.methodSignature(), QByteArray(row.signature));
        QCOMPARE(QByteArray(method.typeName()), QByteArray(row.returnType));
        QVERIFY2(method.methodType() == (row.signal ? QMetaMethod::Signal : QMetaMethod::Slot), row.signature);
        QVERIFY2(method.access() == QMetaMethod::Public, row.signature);
    }
}

void tst_Companion::reachedFromHostPage()
{
    QCOMPARE(m_host->js(QStringLiteral("typeof v0.companion")).toString(), QStringLiteral("object"));
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.protocolVersion()")).toInt(), 1);
    // The view's own table is untouched: the companion is a child, not a member.
    QCOMPARE(m_host->js(QStringLiteral("typeof v0.protocolVersion")).toString(), QStringLiteral("undefined"));
}

void tst_Companion::consoleMessages_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("text");

    QTest::newRow("log") << "console.log('plain')" << "log" << "plain";
    QTest::newRow("every argument") << "console.log('a', 1, true, null)" << "log" << "a 1 true null";
    QTest::newRow("info") << "console.info('i')" << "info" << "i";
    QTest::newRow("warn") << "console.warn('w')" << "warning" << "w";
    QTest::newRow("error") << "console.error('e')" << "error" << "e";
    QTest::newRow("debug") << "console.debug('d')" << "debug" << "d";
    QTest::newRow("objects") << "console.log({ a: [1, 'x'] }, undefined, function f() {})" << "log"
                             << "{\"a\":[1,\"x\"]} undefined function f() {}";
    QTest::newRow("format") << "console.log('%s is %d%%', 'six', 6.5)" << "log" << "six is 6%";
    QTest::newRow("assert") << "console.assert(1 > 2, 'math', 42)" << "error" << "Assertion failed: math 42";
    QTest::newRow("non-ASCII") << "console.log('\u00e9t\u00e9 \u4e2d')" << "log" << "\u00e9t\u00e9 \u4e2d";
}

void tst_Companion::consoleMessages()
{
    QFETCH(QString, call);
    QFETCH(QString, level);
    QFETCH(QString, text);

    // From a script of the page itself, with its line.
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1, 'http://127.0.0.1:1/page.html')")
                                           .arg(TestHost::jsString(QStringLiteral("<script>\n%1;\n</script>").arg(call)))));
    QVERIFY(m_host->waitFor(QStringLiteral("said.length === 1")));
    QCOMPARE(m_host->js(QStringLiteral("said[0].kind")).toString(), QStringLiteral("console"));
    QVERIFY(m_host->js(QStringLiteral("said[0].same")).toBool());
    QCOMPARE(m_host->js(QStringLiteral("said[0].level")).toString(), level);
    QCOMPARE(m_host->js(QStringLiteral("said[0].text")).toString(), text);
    QCOMPARE(m_host->js(QStringLiteral("said[0].source")).toString(), QStringLiteral("http://127.0.0.1:1/page.html"));
    // The engine leaves some calls of a document's top level out of the
    // stack (one string argument, say): their line is not known.
    const int line = m_host->js(QStringLiteral("said[0].line")).toInt();
    QVERIFY2(line == 2 || line == 0, qPrintable(QString::number(line)));
}

void tst_Companion::scriptErrors()
{
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1, 'http://127.0.0.1:1/broken.html')")
                                           .arg(TestHost::jsString(QStringLiteral(
                                                   "<script>\n\nundefinedFunction();\n</script>"
                                                   "<script>try { null.x; } catch (e) {}</script>")))));
    QVERIFY(m_host->waitFor(QStringLiteral("said.length >= 1")));
    // The caught error says nothing.
    QCOMPARE(m_host->js(QStringLiteral("said.length")).toInt(), 1);
    QCOMPARE(m_host->js(QStringLiteral("said[0].kind")).toString(), QStringLiteral("error"));
    QVERIFY(m_host->js(QStringLiteral("said[0].same")).toBool());
    QVERIFY(m_host->js(QStringLiteral("said[0].text")).toString().contains(QStringLiteral("undefinedFunction")));
    QCOMPARE(m_host->js(QStringLiteral("said[0].source")).toString(), QStringLiteral("http://127.0.0.1:1/broken.html"));
    QCOMPARE(m_host->js(QStringLiteral("said[0].line")).toInt(), 3);
}

void tst_Companion::followsPageRenewal()
{
    QTemporaryDir storage;
    QVERIFY(storage.isValid());
    QPointer<QObject> before = companion();
    const QObject *pageBefore = qobject_cast<QWebView *>(m_host->view())->page();
    m_host->js(QStringLiteral("v0.companion.setHookPrompt(true, 'kept')"));
    m_host->js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(storage.path())));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<script>console.log(\"renewed\")</script>', 'http://127.0.0.1:1/')")));
    // A new page, the same companion, and what the host connected still heard.
    QVERIFY(qobject_cast<QWebView *>(m_host->view())->page() != pageBefore);
    QCOMPARE(companion(), before.data());
    QVERIFY(m_host->waitFor(QStringLiteral("said.length === 1 && said[0].text === 'renewed'")));
    QCOMPARE(m_host->viewJs(QStringLiteral("prompt('still hooked?')")).toString(), QStringLiteral("kept"));
    m_host->js(QStringLiteral("v0.companion.setHookPrompt(false)"));
}

void tst_Companion::typedForCppHosts()
{
    QxHostCompanion typed(m_host->view());
    QVERIFY(typed.isValid());
    QCOMPARE(typed.view(), m_host->view());
    QSignalSpy console(&typed, &QxHostCompanion::onConsoleMessage);
    QSignalSpy errors(&typed, &QxHostCompanion::onScriptError);
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<script>console.warn(\"typed\"); nope();</script>')")));
    QTRY_COMPARE(console.count(), 1);
    QCOMPARE(console.at(0).at(0).value<QObject *>(), m_host->view());
    QCOMPARE(console.at(0).at(1).toString(), QStringLiteral("warning"));
    QCOMPARE(console.at(0).at(2).toString(), QStringLiteral("typed"));
    QTRY_COMPARE(errors.count(), 1);

    // The prompt, hooked and answered in a handler.
    typed.setHookPrompt(true, QStringLiteral("hooked"));
    QCOMPARE(m_host->viewJs(QStringLiteral("prompt('Name?')")).toString(), QStringLiteral("hooked"));
    QCOMPARE(typed.getPromptMsg(), QStringLiteral("Name?"));
    typed.setHookPrompt(false);
    connect(&typed, &QxHostCompanion::onPrompt, this, [](QObject *, QObject *e, const QString &msg, const QString &value) {
        QMetaObject::invokeMethod(e, "system", Q_ARG(bool, false));
        QMetaObject::invokeMethod(e, "message", Q_ARG(QString, msg + value));
        QMetaObject::invokeMethod(e, "retBool", Q_ARG(bool, true));
    });
    QCOMPARE(m_host->viewJs(QStringLiteral("prompt('a', 'b')")).toString(), QStringLiteral("ab"));

    // Not a view: nothing to relay, and said so.
    QObject stranger;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QxHostCompanion: QObject has no companion")));
    QxHostCompanion none(&stranger);
    QVERIFY(!none.isValid());
}

QTEST_MAIN(tst_Companion)
#include "tst_companion.moc"
