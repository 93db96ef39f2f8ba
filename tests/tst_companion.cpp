// SPDX-License-Identifier: MIT
#include "TestHost.h"

#include <QxHostCompanion.h>
#include <QxHostPluginFactory.h>
#include <QxWebKitPluginInterface.h>

#include <QtCore/QMetaMethod>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkDiskCache>
#include <QtTest/QtTest>
#include <QtWebKitWidgets/QWebPage>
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
    { "onFindResult(QObject*,QString,int,int)", "void", true },
    { "onZoomChanged(QObject*,double,bool)", "void", true },
    { "onRequestBlocked(QObject*,QString,QString)", "void", true },
    { "onSchemeRequest(QObject*,int,QString,QString)", "void", true },
    { "onDownloadRequested(QObject*,int,QString,QString,QString,qlonglong)", "void", true },
    { "onDownloadProgress(QObject*,int,qlonglong,qlonglong)", "void", true },
    { "onDownloadFinished(QObject*,int,QString)", "void", true },
    { "onDownloadFailed(QObject*,int,QString)", "void", true },
    { "onNewWindowRequested(QObject*,int,QString,QString,QString)", "void", true },
    { "onWindowCloseRequested(QObject*)", "void", true },
    { "onPermissionRequested(QObject*,int,QString,QString)", "void", true },
    { "onPermissionCanceled(QObject*,int)", "void", true },
    { "onNotification(QObject*,QString,QString,QString)", "void", true },
    { "onPrompt(QObject*,QObject*,QString,QString)", "void", true },
    { "onPdfProgress(QObject*,int)", "void", true },
    { "onPdfFinished(QObject*,bool,QString,int)", "void", true },
    { "protocolVersion()", "int", false },
    { "find(QString,bool,bool,bool,bool)", "int", false },
    { "find(QString,bool,bool,bool)", "int", false },
    { "find(QString,bool,bool)", "int", false },
    { "find(QString,bool)", "int", false },
    { "find(QString)", "int", false },
    { "findMatchCount()", "int", false },
    { "findCurrentMatch()", "int", false },
    { "setFindHighlightAll(bool)", "void", false },
    { "clearFind()", "void", false },
    { "setZoom(double,bool)", "bool", false },
    { "setZoom(double)", "bool", false },
    { "zoomFactor()", "double", false },
    { "isTextOnlyZoom()", "bool", false },
    { "setUserZoomEnabled(bool)", "void", false },
    { "blockHosts(QStringList)", "int", false },
    { "unblockHosts(QStringList)", "void", false },
    { "blockUrl(QString)", "bool", false },
    { "unblockUrl(QString)", "void", false },
    { "blockResource(QString,bool)", "bool", false },
    { "blockResource(QString)", "bool", false },
    { "setRequestHeader(QString,QString,QString)", "bool", false },
    { "setRequestHeader(QString,QString)", "bool", false },
    { "removeRequestHeader(QString,QString)", "bool", false },
    { "removeRequestHeader(QString)", "bool", false },
    { "redirectRequests(QString,QString)", "bool", false },
    { "clearRequestRules()", "void", false },
    { "blockedRequestCount()", "int", false },
    { "serveScheme(QString,QString)", "bool", false },
    { "serveScheme(QString)", "bool", false },
    { "unserveScheme(QString)", "void", false },
    { "answerSchemeRequest(int,int,QString,QVariant,QVariantMap)", "bool", false },
    { "answerSchemeRequest(int,int,QString,QVariant)", "bool", false },
    { "setReplyLimits(QVariantMap)", "bool", false },
    { "replyLimits()", "QVariantMap", false },
    { "setDiskCacheMaximumSize(double)", "bool", false },
    { "diskCacheMaximumSize()", "double", false },
    { "acceptDownload(int,QString,bool)", "bool", false },
    { "acceptDownload(int,QString)", "bool", false },
    { "declineDownload(int)", "bool", false },
    { "cancelDownload(int)", "bool", false },
    { "download(QString,QString)", "int", false },
    { "setDownloadTimeout(int)", "void", false },
    { "adoptWindow(int)", "bool", false },
    { "openWindowHere(int)", "bool", false },
    { "refuseWindow(int)", "void", false },
    { "answerPermission(int,bool)", "void", false },
    { "setPermissionTimeout(int)", "void", false },
    { "setHookPrompt(bool,QVariant)", "void", false },
    { "setHookPrompt(bool)", "void", false },
    { "getPromptMsg()", "QString", false },
    { "printToPdf(QString,QVariantMap)", "bool", false },
    { "printToPdf(QString)", "bool", false },
    { "cancelPdf()", "void", false },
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
    void findCounts_data();
    void findCounts();
    void findSteps();
    void findHighlightsAndClears();
    void zoom();
    void zoomRefusals_data();
    void zoomRefusals();
    void userZoom();
    void printToPdf();
    void printToPdfRefusals_data();
    void printToPdfRefusals();

    void replyLimits();
    void replyLimitsRefused_data();
    void replyLimitsRefused();
    void diskCacheMaximumSize_data();
    void diskCacheMaximumSize();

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
            "window.found = []; v0.companion.onFindResult.connect(function (sender, text, matches, current) {"
            "  found.push([text, matches, current]); });"
            "window.zooms = []; v0.companion.onZoomChanged.connect(function (sender, factor, textOnly) {"
            "  zooms.push(factor + (textOnly ? ' text' : ' page')); });"
            "true")).toBool());
}

void tst_Companion::init()
{
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<title>idle</title>')")));
    m_host->js(QStringLiteral("said = []; found = []; zooms = []"));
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
        // Every signal reaches C++ hosts under its own name.
        if (row.signal)
            QVERIFY2(QxHostCompanion::staticMetaObject.indexOfSignal(row.signature) >= 0, row.signature);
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

    // The view gone: every call does nothing, and says so.
    QPointer<QObject> second = m_host->factory()->create(QStringLiteral(QxWebKitPluginInterface_mimeType), QUrl(), {}, {});
    QVERIFY(second);
    QxHostCompanion orphan(second);
    QVERIFY(orphan.isValid());
    delete second.data();
    QVERIFY(!orphan.isValid());
    QCOMPARE(orphan.view(), nullptr);
    QTest::ignoreMessage(QtWarningMsg, "QxHostCompanion::setZoom: the view is gone; nothing done");
    QVERIFY(!orphan.setZoom(2));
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

namespace {

const char fruitPage[] = "<p>Apple apple APPLE pineapple apple.</p><p>applesauce</p>";

} // namespace

void tst_Companion::findCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<int>("matches");

    QTest::newRow("any case") << "apple" << false << false << 6;
    QTest::newRow("case") << "apple" << true << false << 4;
    QTest::newRow("whole word") << "apple" << false << true << 4;
    QTest::newRow("case, whole word") << "apple" << true << true << 2;
    QTest::newRow("across words") << "le ap" << false << false << 3;
    QTest::newRow("absent") << "pear" << false << false << 0;
}

void tst_Companion::findCounts()
{
    QFETCH(QString, text);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(int, matches);

    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1)").arg(TestHost::jsString(QLatin1String(fruitPage)))));
    const int current = m_host->js(QStringLiteral("v0.companion.find(%1, %2, %3)")
                                           .arg(TestHost::jsString(text), caseSensitive ? "true" : "false",
                                                wholeWord ? "true" : "false")).toInt();
    QCOMPARE(current, matches ? 1 : 0);
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.findMatchCount()")).toInt(), matches);
    QCOMPARE(m_host->js(QStringLiteral("JSON.stringify(found)")).toString(),
             QStringLiteral("[[%1,%2,%3]]").arg(TestHost::jsString(text).replace(QLatin1Char('\''), QLatin1Char('"'))).arg(matches).arg(current));
    if (matches)
        QCOMPARE(qobject_cast<QWebView *>(m_host->view())->selectedText().toLower(), text.toLower());
    m_host->js(QStringLiteral("v0.companion.clearFind()"));
}

void tst_Companion::findSteps()
{
    QWebView *view = qobject_cast<QWebView *>(m_host->view());
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<p>one two one three one</p>')")));
    const auto step = [this](const char *args) {
        return m_host->js(QStringLiteral("v0.companion.find(%1)").arg(QLatin1String(args))).toInt();
    };
    QCOMPARE(step("'one'"), 1);
    QCOMPARE(step("'one'"), 2);
    QCOMPARE(step("'one'"), 3);
    QCOMPARE(step("'one'"), 1);                          // wraps
    QCOMPARE(step("'one', false, false, true"), 3);      // backwards, wrapping
    QCOMPARE(step("'one', false, false, true"), 2);
    QCOMPARE(step("'one', false, false, false, false"), 3);
    // Past the end without wrap: nothing found, the last match stays current.
    QCOMPARE(step("'one', false, false, false, false"), 0);
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.findCurrentMatch()")).toInt(), 3);
    QCOMPARE(view->selectedText(), QStringLiteral("one"));
    // New text starts over; a backwards search starts at the last match.
    QCOMPARE(step("'t', false, false, true"), 2);
    QCOMPARE(step("'two'"), 1);

    // The document changed between two steps: counted as it is now.
    m_host->viewJs(QStringLiteral("document.body.innerHTML += '<p>two two</p>'"));
    QCOMPARE(step("'two'"), 2);
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.findMatchCount()")).toInt(), 3);

    // A renewed page: found from its own first match.
    QTemporaryDir storage;
    m_host->js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(storage.path())));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<p>two</p>', 'http://127.0.0.1:1/')")));
    QCOMPARE(step("'two'"), 1);
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.findMatchCount()")).toInt(), 1);

    QTest::ignoreMessage(QtWarningMsg, "find: no text to find (clearFind ends a search); nothing done");
    QCOMPARE(step("''"), 0);
}

void tst_Companion::findHighlightsAndClears()
{
    QWebView *view = qobject_cast<QWebView *>(m_host->view());
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<p style=\"font-size: 40px\">mark mark mark</p>')")));
    const QString plain = m_host->js(QStringLiteral("v0.screenshot()")).toString();
    m_host->js(QStringLiteral("v0.companion.find('mark')"));
    const QString selected = m_host->js(QStringLiteral("v0.screenshot()")).toString();
    m_host->js(QStringLiteral("v0.companion.setFindHighlightAll(true)"));
    const QString highlighted = m_host->js(QStringLiteral("v0.screenshot()")).toString();
    QVERIFY(selected != plain);
    QVERIFY(highlighted != selected);

    m_host->js(QStringLiteral("v0.companion.clearFind()"));
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.findCurrentMatch()")).toInt(), 0);
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.findMatchCount()")).toInt(), 0);
    QVERIFY(view->selectedText().isEmpty());
    QCOMPARE(m_host->js(QStringLiteral("v0.screenshot()")).toString(), plain);
    m_host->js(QStringLiteral("v0.companion.setFindHighlightAll(false)"));
}

void tst_Companion::zoom()
{
    const QString page = TestHost::jsString(QStringLiteral("<p id=\"p\" style=\"font-size: 20px\">zoom</p>"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1)").arg(page)));
    const int width = m_host->viewJs(QStringLiteral("window.innerWidth")).toInt();
    const int height = m_host->viewJs(QStringLiteral("document.getElementById('p').offsetHeight")).toInt();

    QVERIFY(m_host->js(QStringLiteral("v0.companion.setZoom(2)")).toBool());
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.zoomFactor()")).toDouble(), 2.0);
    QCOMPARE(m_host->viewJs(QStringLiteral("window.innerWidth")).toInt(), width / 2);
    // Kept across loads and across a renewed page.
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1)").arg(page)));
    QCOMPARE(m_host->viewJs(QStringLiteral("window.innerWidth")).toInt(), width / 2);
    QTemporaryDir storage;
    m_host->js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(storage.path())));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1, 'http://127.0.0.1:1/')").arg(page)));
    QCOMPARE(m_host->viewJs(QStringLiteral("window.innerWidth")).toInt(), width / 2);

    // Text only: the layout keeps its width, the text grows.
    QVERIFY(m_host->js(QStringLiteral("v0.companion.setZoom(2, true)")).toBool());
    QVERIFY(m_host->js(QStringLiteral("v0.companion.isTextOnlyZoom()")).toBool());
    QCOMPARE(m_host->viewJs(QStringLiteral("window.innerWidth")).toInt(), width);
    QVERIFY(m_host->viewJs(QStringLiteral("document.getElementById('p').offsetHeight")).toInt() > height * 3 / 2);
    QVERIFY(m_host->js(QStringLiteral("v0.companion.setZoom(1)")).toBool());
    QCOMPARE(m_host->viewJs(QStringLiteral("window.innerWidth")).toInt(), width);
    QCOMPARE(m_host->viewJs(QStringLiteral("document.getElementById('p').offsetHeight")).toInt(), height);
    // Setting the zoom it has says nothing.
    QVERIFY(m_host->js(QStringLiteral("v0.companion.setZoom(1)")).toBool());
    QCOMPARE(m_host->js(QStringLiteral("zooms.join()")).toString(), QStringLiteral("2 page,2 text,1 page"));

    // Not a number, from C++.
    QxHostCompanion typed(m_host->view());
    QTest::ignoreMessage(QtWarningMsg, "setZoom(nan): not a factor from 0.25 to 5; the zoom stays 1");
    QVERIFY(!typed.setZoom(qQNaN()));
}

void tst_Companion::zoomRefusals_data()
{
    QTest::addColumn<QString>("factor");
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-1";
    QTest::newRow("too small") << "0.2";
    QTest::newRow("too large") << "5.5";
    QTest::newRow("infinite") << "Infinity";
}

void tst_Companion::zoomRefusals()
{
    QFETCH(QString, factor);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^setZoom\\(.*\\): not a factor from 0.25 to 5; the zoom stays 1$")));
    QVERIFY(!m_host->js(QStringLiteral("v0.companion.setZoom(%1)").arg(factor)).toBool());
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.zoomFactor()")).toDouble(), 1.0);
}

void tst_Companion::userZoom()
{
    QWebView *view = qobject_cast<QWebView *>(m_host->view());
    const auto ctrlWheel = [view](int delta) {
        const QPointF at(10, 10);
        QWheelEvent wheel(at, view->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
    };
    QxHostCompanion typed(view);
    // Off unless the host turns it on: neither the view's own zoom nor ours.
    ctrlWheel(120);
    QCOMPARE(typed.zoomFactor(), 1.0);
    QCOMPARE(view->zoomFactor(), 1.0);
    typed.setUserZoomEnabled(true);
    ctrlWheel(120);
    QCOMPARE(typed.zoomFactor(), 1.1);
    QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(typed.zoomFactor(), 1.25);
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    ctrlWheel(-120);
    QCOMPARE(typed.zoomFactor(), 1.0);
    ctrlWheel(-120);
    QCOMPARE(typed.zoomFactor(), 0.9);
    QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(typed.zoomFactor(), 1.0);
    typed.setUserZoomEnabled(false);
    ctrlWheel(120);
    QCOMPARE(typed.zoomFactor(), 1.0);
}

// --- Reply limits and the disk cache ---

void tst_Companion::replyLimits()
{
    const QString defaults = QStringLiteral(
            "'{\"documentBytes\":67108864,\"eventBytes\":67108864,\"heldBodyBytes\":1073741824,"
            "\"inflationFloorBytes\":16777216,\"inflationRatio\":200}'");
    const QString current = QStringLiteral("(function (l) { return JSON.stringify(Object.keys(l).sort().reduce("
                                           "function (o, k) { o[k] = l[k]; return o; }, {})); })(v0.companion.replyLimits())");
    QVERIFY(m_host->js(current + QStringLiteral(" === ") + defaults).toBool());
    // What is left out keeps its value; the fixed event bound stays.
    QVERIFY(m_host->js(QStringLiteral("v0.companion.setReplyLimits({ documentBytes: 1 << 20, inflationRatio: 50 })")).toBool());
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.replyLimits().documentBytes")).toDouble(), double(1 << 20));
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.replyLimits().inflationRatio")).toInt(), 50);
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.replyLimits().heldBodyBytes")).toDouble(), double(1 << 30));

    // The typed calls of a C++ host are the same.
    QxHostCompanion typed(m_host->view());
    QVERIFY(typed.setReplyLimits({ { QStringLiteral("documentBytes"), 64 << 20 }, { QStringLiteral("inflationRatio"), 200 } }));
    QVERIFY(m_host->js(current + QStringLiteral(" === ") + defaults).toBool());
    QCOMPARE(typed.replyLimits().value(QStringLiteral("eventBytes")).toDouble(), double(64 << 20));
    // Which a host page cannot send: QtWebKit leaves a NaN out of the map.
    QTest::ignoreMessage(QtWarningMsg, "setReplyLimits: \"heldBodyBytes\" is not a whole number; the limits stay as they were");
    QVERIFY(!typed.setReplyLimits({ { QStringLiteral("heldBodyBytes"), qQNaN() } }));
}

void tst_Companion::replyLimitsRefused_data()
{
    QTest::addColumn<QString>("limits");
    QTest::addColumn<QString>("logged");

    QTest::newRow("unknown key") << "{ documentBytes: 5, eventBytes: 5 }" << "\"eventBytes\" is no limit";
    QTest::newRow("zero") << "{ heldBodyBytes: 0 }" << "\"heldBodyBytes\" is outside 1 to 9007199254740992";
    QTest::newRow("negative") << "{ documentBytes: -1 }" << "\"documentBytes\" is outside 1";
    QTest::newRow("fraction") << "{ documentBytes: 1.5 }" << "\"documentBytes\" is not a whole number";
    QTest::newRow("infinite") << "{ inflationFloorBytes: Infinity }" << "\"inflationFloorBytes\" is not a whole number";
    QTest::newRow("past a whole number's range") << "{ documentBytes: 1e300 }" << "\"documentBytes\" is outside 1";
    QTest::newRow("a string") << "{ documentBytes: '5' }" << "\"documentBytes\" is not a number";
    QTest::newRow("ratio past an int") << "{ inflationRatio: 4294967296 }" << "\"inflationRatio\" is outside 1 to 2147483647";
    QTest::newRow("ratio zero") << "{ inflationRatio: 0 }" << "\"inflationRatio\" is outside 1";
}

void tst_Companion::replyLimitsRefused()
{
    QFETCH(QString, limits);
    QFETCH(QString, logged);
    const QVariant before = m_host->js(QStringLiteral("JSON.stringify(v0.companion.replyLimits())"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^setReplyLimits: %1.*; the limits stay as they were$")
                                                                  .arg(QRegularExpression::escape(logged))));
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.setReplyLimits(%1)").arg(limits)), QVariant(false));
    QCOMPARE(m_host->js(QStringLiteral("JSON.stringify(v0.companion.replyLimits())")), before);
}

void tst_Companion::diskCacheMaximumSize_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("taken");

    QTest::newRow("200 MiB") << "200 * 1048576" << true;
    QTest::newRow("one byte") << "1" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-5" << false;
    QTest::newRow("fraction") << "2.5" << false;
    QTest::newRow("infinite") << "Infinity" << false;
}

void tst_Companion::diskCacheMaximumSize()
{
    QFETCH(QString, size);
    QFETCH(bool, taken);
    const double fifty = 50 << 20;
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.diskCacheMaximumSize()")).toDouble(), fifty);
    if (!taken)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^setDiskCacheMaximumSize\\(.*\\): the size is .*; it stays as it was$")));
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.setDiskCacheMaximumSize(%1)").arg(size)).toBool(), taken);
    const double expected = taken ? m_host->js(size).toDouble() : fifty;
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.diskCacheMaximumSize()")).toDouble(), expected);
    // The size outlasts the cache itself, switched off and on.
    m_host->js(QStringLiteral("v0.disableDiskCache(true); v0.disableDiskCache(false)"));
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.diskCacheMaximumSize()")).toDouble(), expected);
    QCOMPARE(double(qobject_cast<QNetworkDiskCache *>(qobject_cast<QWebView *>(m_host->view())->page()->networkAccessManager()->cache())
                            ->maximumCacheSize()), expected);
    QVERIFY(m_host->js(QStringLiteral("v0.companion.setDiskCacheMaximumSize(%1)").arg(fifty)).toBool());
    // QtWebKit itself turns NaN away as an argument's number.
    QCOMPARE(m_host->js(QStringLiteral("try { v0.companion.setDiskCacheMaximumSize(NaN); 'called' } catch (e) { 'threw' }")).toString(),
             QStringLiteral("threw"));
    QCOMPARE(m_host->js(QStringLiteral("v0.companion.diskCacheMaximumSize()")).toDouble(), fifty);
}

namespace {

// What a PDF tool says of a file, or empty when it fails.
QString pdfTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

void tst_Companion::printToPdf()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A renewed page prints as the first did.
    m_host->js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(dir.path())));
    QString page = QStringLiteral("<title>Report</title><h1>Sales</h1>");
    for (int i = 0; i < 3; ++i)
        page += QStringLiteral("<h2>Quarter %1</h2><p style=\"height: 1200px\">figures %1</p>").arg(i + 1);
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1, 'http://127.0.0.1:1/report')").arg(TestHost::jsString(page))));

    QxHostCompanion typed(m_host->view());
    QSignalSpy finished(&typed, &QxHostCompanion::onPdfFinished);
    QSignalSpy progress(&typed, &QxHostCompanion::onPdfProgress);
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(m_host->js(QStringLiteral("v0.companion.printToPdf(%1, { pageSize: 'A5', orientation: 'portrait', margins: 15,"
                                      " footerCenter: 'Page [page] of [pages]', headerLeft: '[title]' })")
                               .arg(TestHost::jsString(path))).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QCOMPARE(finished.at(0).at(2).toString(), path);
    const int pages = finished.at(0).at(3).toInt();
    QVERIFY2(pages >= 4, qPrintable(QString::number(pages)));
    QVERIFY(!progress.isEmpty());

    const QString text = pdfTool(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), path, QStringLiteral("-") });
    QVERIFY(text.contains(QLatin1String("Quarter 3")));
    QVERIFY(text.contains(QStringLiteral("Page 1 of %1").arg(pages)));
    QVERIFY(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
    QVERIFY(text.contains(QLatin1String("Report")));
    const QString info = pdfTool(QStringLiteral("pdfinfo"), { path });
    QVERIFY(info.contains(QStringLiteral("Pages:           %1").arg(pages)));
    // The headings became the outline, as a reader shows it.
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
        QSKIP("qpdf is not installed: the outline is not read back");
    const QString outline = pdfTool(QStringLiteral("qpdf"), { QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), path });
    for (const char *title : { "Sales", "Quarter 1", "Quarter 2", "Quarter 3" })
        QVERIFY2(outline.contains(QLatin1String(title)), title);
}

void tst_Companion::printToPdfRefusals_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unknown key") << "{ colour: true }" << "\"colour\" is no PDF option";
    QTest::newRow("no such paper") << "{ pageSize: 'A99' }" << "the value of \"pageSize\" is none it takes";
    QTest::newRow("orientation") << "{ orientation: 'sideways' }" << "the value of \"orientation\" is none it takes";
    QTest::newRow("margins past the page") << "{ pageSize: 'A6', margins: 400 }" << "the margins leave no room on the page";
    QTest::newRow("negative margins") << "{ margins: '-1,0,0,0' }" << "the value of \"margins\" is none it takes";
    QTest::newRow("background as text") << "{ background: 'no' }" << "the value of \"background\" is none it takes";
}

void tst_Companion::printToPdfRefusals()
{
    QFETCH(QString, options);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.pdf"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("printToPdf(\"%1\"): %2; nothing printed").arg(path, reason)));
    QVERIFY(!m_host->js(QStringLiteral("v0.companion.printToPdf(%1, %2)").arg(TestHost::jsString(path), options)).toBool());
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(tst_Companion)
#include "tst_companion.moc"
