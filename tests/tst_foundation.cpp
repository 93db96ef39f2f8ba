// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include "TestHttpServer.h"
#include "ViewAttributes.h"
#include <QxHostPluginFactory.h>
#include <QxWebKitPluginInterface.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaMethod>
#include <QtCore/QPluginLoader>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkProxy>
#include <QtTest/QtTest>
#include <QtWebKit/QWebPluginFactory>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

namespace {

enum Kind { Signal, Slot };

struct MethodRow {
    Kind kind;
    const char *access;
    const char *returnType;
    const char *name;
    const char *parameterTypes;
    const char *parameterNames;
    bool cloned;
};

// The host method table, in declaration order: the view's public protocol.
const MethodRow hostMethodTable[] = {
    { Signal, "public", "void", "onLinkClicked", "QObject*,QUrl", "sender,url", false },
    { Signal, "public", "void", "onStatusBarMessage", "QObject*,QString", "sender,text", false },
    { Signal, "public", "void", "onTitleChanged", "QObject*,QString", "sender,title", false },
    { Signal, "public", "void", "onUrlChanged", "QObject*,QUrl", "sender,url", false },
    { Signal, "public", "void", "onLoadStarted", "QObject*", "sender", false },
    { Signal, "public", "void", "onLoadProgress", "QObject*,int", "sender,progress", false },
    { Signal, "public", "void", "onLoadFinished", "QObject*,bool", "sender,ok", false },
    { Signal, "public", "void", "onIconChanged", "QObject*,QString", "sender,base64", false },
    { Signal, "public", "void", "onFinished", "QObject*,QString,int,QString", "sender,url,statusCode,errorString", false },
    { Signal, "public", "void", "onMessage", "QObject*,QVariant,QVariant", "sender,cmd,message", false },
    { Signal, "public", "void", "onAlert", "QObject*,QObject*,QString", "sender,e,msg", false },
    { Signal, "public", "void", "onConfirm", "QObject*,QObject*,QString", "sender,e,msg", false },
    { Signal, "public", "void", "onChooseFile", "QObject*,QObject*,QString", "sender,e,oldFile", false },
    { Slot, "private", "void", "loadStartedEvent", "", "", false },
    { Slot, "private", "void", "loadProgressEvent", "int", "progress", false },
    { Slot, "private", "void", "loadFinishedEvent", "bool", "ok", false },
    { Slot, "private", "void", "titleChangedEvent", "QString", "title", false },
    { Slot, "private", "void", "statusBarMessageEvent", "QString", "text", false },
    { Slot, "private", "void", "linkClickedEvent", "QUrl", "url", false },
    { Slot, "private", "void", "iconChangedEvent", "", "", false },
    { Slot, "private", "void", "urlChangedEvent", "QUrl", "url", false },
    { Slot, "private", "void", "finished", "QNetworkReply*", "", false },
    { Slot, "private", "void", "javaScriptWindowObjectCleared", "", "", false },
    { Slot, "private", "void", "featurePermissionRequested", "QWebFrame*,QWebPage::Feature", "frame,feature", false },
    { Slot, "private", "void", "slAlertEvent", "QWebFrame*,QxCallBackEvent*,QString", "frame,callback,msg", false },
    { Slot, "private", "void", "slConfirmEvent", "QWebFrame*,QxCallBackEvent*,QString", "frame,callback,msg", false },
    { Slot, "private", "void", "slChooseFileEvent", "QWebFrame*,QxCallBackEvent*,QString", "frame,callback,oldFile", false },
    { Slot, "public", "void", "clearMemory", "", "", false },
    { Slot, "public", "QVariant", "eval", "QVariant", "code", false },
    { Slot, "public", "QString", "html", "QVariant,QString", "content,url", false },
    { Slot, "public", "QString", "html", "QVariant", "content", true },
    { Slot, "public", "QString", "html", "", "", true },
    { Slot, "public", "void", "autoNav", "QString", "strUrl", false },
    { Slot, "public", "void", "nav", "QString", "strUrl", false },
    { Slot, "public", "void", "postMessage", "QVariant,QVariant", "cmd,message", false },
    { Slot, "public", "void", "postMessage", "QVariant", "cmd", true },
    { Slot, "public", "void", "disableImage", "bool", "disable", false },
    { Slot, "public", "void", "disablePlugin", "bool", "disable", false },
    { Slot, "public", "void", "disableJavascript", "bool", "disable", false },
    { Slot, "public", "void", "disableDiskCache", "bool", "disable", false },
    { Slot, "public", "bool", "saveAsCache", "QString,QString", "url,fileName", false },
    { Slot, "public", "void", "setCookiePath", "QString", "cookiePath", false },
    { Slot, "public", "void", "setStoragePath", "QString", "storagePath", false },
    { Slot, "public", "void", "setUserAgent", "QString", "userAgent", false },
    { Slot, "public", "void", "setHookAlert", "bool", "isHook", false },
    { Slot, "public", "QString", "getAlertMsg", "", "", false },
    { Slot, "public", "void", "setHookConfirm", "bool", "isHook", false },
    { Slot, "public", "void", "setConfirmReturn", "bool,QString", "result,msg", false },
    { Slot, "public", "void", "setConfirmReturn", "bool", "result", true },
    { Slot, "public", "QString", "getConfirmMsg", "", "", false },
    { Slot, "public", "void", "setHookChooseFile", "bool,QString", "isHook,filePath", false },
    { Slot, "public", "QString", "getCookie", "QString,QString", "name,domain", false },
    { Slot, "public", "QString", "getCookie", "QString", "name", true },
    { Slot, "public", "QString", "getCookie", "", "", true },
    { Slot, "public", "void", "setCookie", "QString,QString,QString", "key,vaule,domain", false },
    { Slot, "public", "void", "setCookie", "QString,QString", "key,vaule", true },
    { Slot, "public", "void", "setCookieString", "QString,QString", "cookieString,domain", false },
    { Slot, "public", "void", "setCookieString", "QString", "cookieString", true },
    { Slot, "public", "void", "deleteCookie", "QString,QString", "name,domain", false },
    { Slot, "public", "void", "deleteCookie", "QString", "name", true },
    { Slot, "public", "void", "clearCookie", "QString", "domain", false },
    { Slot, "public", "void", "clearCookie", "", "", true },
    { Slot, "public", "QString", "screenshot", "int,int,int,int", "x,y,width,height", false },
    { Slot, "public", "QString", "screenshot", "int,int,int", "x,y,width", true },
    { Slot, "public", "QString", "screenshot", "int,int", "x,y", true },
    { Slot, "public", "QString", "screenshot", "int", "x", true },
    { Slot, "public", "QString", "screenshot", "", "", true },
    { Slot, "public", "QString", "elementshot", "QString,int,int,int,int", "selectorQuery,x,y,width,height", false },
    { Slot, "public", "QString", "elementshot", "QString,int,int,int", "selectorQuery,x,y,width", true },
    { Slot, "public", "QString", "elementshot", "QString,int,int", "selectorQuery,x,y", true },
    { Slot, "public", "QString", "elementshot", "QString,int", "selectorQuery,x", true },
    { Slot, "public", "QString", "elementshot", "QString", "selectorQuery", true },
    { Slot, "public", "QString", "elementgrab", "int,int", "x,y", false },
    { Slot, "public", "void", "noProxy", "", "", false },
    { Slot, "public", "void", "httpProxy", "QString,int", "proxyip,port", false },
    { Slot, "public", "void", "httpProxy", "QString", "proxyip", true },
    { Slot, "public", "void", "socks5Proxy", "QString,int,QString,QString", "hostName,port,username,password", false },
    { Slot, "public", "void", "setLoadingVisible", "bool,QString,int,int", "visible,path,width,height", false },
    { Slot, "public", "void", "setLoadingVisible", "bool,QString,int", "visible,path,width", true },
    { Slot, "public", "void", "setLoadingVisible", "bool,QString", "visible,path", true },
    { Slot, "public", "void", "setLoadingVisible", "bool", "visible", true },
    { Slot, "public", "void", "setupJsAPIObject", "", "", false },
    { Slot, "public", "void", "uninstJsAPIObject", "", "", false },
    { Slot, "public", "void", "insertScript", "QString,QString", "key,script", false },
    { Slot, "public", "void", "removeScript", "QString", "key", false },
    { Slot, "public", "void", "clearScript", "", "", false },
    { Slot, "public", "void", "printPreview", "", "", false },};

QxWebKitPluginInterface *pluginInterface(QPluginLoader &loader)
{
    return qobject_cast<QxWebKitPluginInterface *>(loader.instance());
}

} // namespace

class tst_Foundation : public QObject
{
    Q_OBJECT

private slots:
    void metadata();
    void rootObjectPerProcess();
    void interfaceCasts();
    void pluginsRecord();
    void createReturnsNamedView_data();
    void createReturnsNamedView();
    void newViewState();
    void closeDeletesView();
    void methodTable();
    void ownMetaObjects_data();
    void ownMetaObjects();
    void hostPageCallsView();
    void userAgentRule_data();
    void userAgentRule();
    void injectedScriptsAtNavigationRequest();
};

void tst_Foundation::metadata()
{
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    const QJsonObject meta = loader.metaData();
    QCOMPARE(meta.value(QStringLiteral("IID")).toString(), QStringLiteral(QxWebKitPluginInterface_iid));
    QCOMPARE(meta.value(QStringLiteral("className")).toString(), QStringLiteral("QxWebkit"));
#ifdef QT_NO_DEBUG
    QCOMPARE(meta.value(QStringLiteral("debug")).toBool(), false);
#else
    QCOMPARE(meta.value(QStringLiteral("debug")).toBool(), true);
#endif
    // moc records the major and minor version the plug-in was built against.
    QCOMPARE(meta.value(QStringLiteral("version")).toInt(), QT_VERSION & 0xFFFF00);
    QVERIFY(meta.value(QStringLiteral("MetaData")).toObject().isEmpty());
}

void tst_Foundation::rootObjectPerProcess()
{
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    QPointer<QObject> first = loader.instance();
    QVERIFY2(first, qPrintable(loader.errorString()));
    QCOMPARE(first->metaObject()->className(), "QxWebkit");
    QVERIFY(!first->parent());
    QPluginLoader other(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    QCOMPARE(other.instance(), first.data());

    delete first.data();
    QVERIFY(!first);
    QObject *fresh = loader.instance();
    QVERIFY(fresh);
    QCOMPARE(other.instance(), fresh);
}

void tst_Foundation::interfaceCasts()
{
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    QObject *root = loader.instance();
    QVERIFY(root);
    void *byIid = root->qt_metacast(QxWebKitPluginInterface_iid);
    void *byName = root->qt_metacast("QxWebKitPluginInterface");
    QVERIFY(byIid);
    QCOMPARE(byIid, byName);
    QCOMPARE(static_cast<void *>(qobject_cast<QxWebKitPluginInterface *>(root)), byIid);
    QCOMPARE(root->qt_metacast("QxWebkit"), static_cast<void *>(root));
    QVERIFY(!root->qt_metacast("SomethingElse"));
}

void tst_Foundation::pluginsRecord()
{
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    QxWebKitPluginInterface *plugin = pluginInterface(loader);
    QVERIFY(plugin);
    const QList<QWebPluginFactory::Plugin> first = plugin->plugins();
    const QList<QWebPluginFactory::Plugin> second = plugin->plugins();
    for (const QList<QWebPluginFactory::Plugin> &list : { first, second }) {
        QCOMPARE(list.size(), 1);
        QVERIFY(list.first().name.isNull());
        QVERIFY(list.first().description.isNull());
        QCOMPARE(list.first().mimeTypes.size(), 1);
        const QWebPluginFactory::MimeType type = list.first().mimeTypes.first();
        QCOMPARE(type.name, QStringLiteral("application/x-morvanta-webkit"));
        QCOMPARE(type.description, QStringLiteral("morvanta-webkit"));
        QVERIFY(type.fileExtensions.isEmpty());
    }
    QVERIFY(first.first().mimeTypes.first() == second.first().mimeTypes.first());
}

void tst_Foundation::createReturnsNamedView_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("own type") << QStringLiteral(QxWebKitPluginInterface_mimeType)
                              << QStringList { QStringLiteral("width") } << QStringList { QStringLiteral("10") };
    QTest::newRow("other type") << QStringLiteral("text/plain") << QStringList() << QStringList();
    QTest::newRow("empty") << QString() << QStringList() << QStringList();
}

void tst_Foundation::createReturnsNamedView()
{
    QFETCH(QString, mimeType);
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    QxWebKitPluginInterface *plugin = pluginInterface(loader);
    QVERIFY(plugin);
    QScopedPointer<QObject> first(plugin->create(mimeType, QUrl(), names, values));
    QScopedPointer<QObject> second(plugin->create(mimeType, QUrl(), names, values));
    QVERIFY(first && second);
    QVERIFY(first.data() != second.data());
    for (QObject *object : { first.data(), second.data() }) {
        QCOMPARE(object->metaObject()->className(), "QxWebView");
        QCOMPARE(object->objectName(), QStringLiteral("morvanta-webkit"));
        QWidget *widget = qobject_cast<QWidget *>(object);
        QVERIFY(widget);
        QCOMPARE(widget->contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(!object->parent());
    }
}

void tst_Foundation::newViewState()
{
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    QScopedPointer<QObject> object(pluginInterface(loader)->create(QString(), QUrl(), {}, {}));
    QWebView *view = qobject_cast<QWebView *>(object.data());
    QVERIFY(view);

    QCOMPARE(view->url(), QUrl(QStringLiteral("about:blank")));
    QCOMPARE(view->page()->metaObject()->className(), "QWebPageCustom");
    QCOMPARE(view->page()->parent(), static_cast<QObject *>(view));
    QVERIFY(view->windowFlags().testFlag(Qt::WindowStaysOnBottomHint));
    QCOMPARE(view->windowFlags() & Qt::SubWindow, Qt::SubWindow);
    QVERIFY(view->hasMouseTracking());
    QCOMPARE(view->page()->linkDelegationPolicy(), QWebPage::DelegateAllLinks);
    QVERIFY(view->page()->forwardUnsupportedContent());

    for (QWebSettings::WebAttribute attribute : viewEnabledAttributes())
        QVERIFY2(view->settings()->testAttribute(attribute), QByteArray::number(int(attribute)));

    for (Qt::WidgetAttribute attribute : { Qt::WA_AcceptTouchEvents, Qt::WA_InputMethodEnabled,
                                           Qt::WA_TouchPadAcceptSingleTouchEvents, Qt::WA_DeleteOnClose })
        QVERIFY2(view->testAttribute(attribute), QByteArray::number(int(attribute)));

    QNetworkAccessManager *manager = view->page()->networkAccessManager();
    QCOMPARE(manager->proxy().type(), QNetworkProxy::NoProxy);
    QVERIFY(manager->proxy().hostName().isEmpty());
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    QCOMPARE(manager->networkAccessible(), QNetworkAccessManager::Accessible);
QT_WARNING_POP
    QVERIFY(manager->cache());
    QVERIFY(view->page()->pluginFactory());
}

void tst_Foundation::closeDeletesView()
{
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    QPointer<QObject> object = pluginInterface(loader)->create(QString(), QUrl(), {}, {});
    QWebView *view = qobject_cast<QWebView *>(object.data());
    QVERIFY(view);
    QPointer<QObject> page = view->page();
    QPointer<QObject> factory = view->page()->pluginFactory();
    view->show();
    view->close();
    QTRY_VERIFY(!object);
    QVERIFY(!page);
    QVERIFY(!factory);
}

void tst_Foundation::methodTable()
{
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    QScopedPointer<QObject> view(pluginInterface(loader)->create(QString(), QUrl(), {}, {}));
    const QMetaObject *meta = view->metaObject();
    QCOMPARE(meta->className(), "QxWebView");
    QCOMPARE(meta->superClass()->className(), "QWebView");
    QCOMPARE(meta->methodCount() - meta->methodOffset(), int(sizeof(hostMethodTable) / sizeof(hostMethodTable[0])));
    QCOMPARE(meta->propertyCount(), meta->propertyOffset());
    QCOMPARE(meta->enumeratorCount(), meta->enumeratorOffset());
    QCOMPARE(meta->classInfoCount(), meta->classInfoOffset());
    QCOMPARE(meta->constructorCount(), 0);
    QVERIFY(view->qt_metacast("QxWebView") == static_cast<void *>(view.data()));

    int signalCount = 0, privateSlots = 0, publicSlots = 0;
    for (int i = 0; i < meta->methodCount() - meta->methodOffset(); ++i) {
        const MethodRow &row = hostMethodTable[i];
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        const QByteArray where = QByteArray::number(i) + ' ' + row.name;
        QCOMPARE(method.name(), QByteArray(row.name));
        QVERIFY2(method.methodType() == (row.kind == Signal ? QMetaMethod::Signal : QMetaMethod::Slot), where);
        const QMetaMethod::Access access = qstrcmp(row.access, "public") == 0 ? QMetaMethod::Public : QMetaMethod::Private;
        QVERIFY2(method.access() == access, where);
        QCOMPARE(QByteArray(method.typeName()), QByteArray(row.returnType));
        QByteArrayList types;
        for (const QByteArray &type : method.parameterTypes())
            types.append(type);
        QCOMPARE(types.join(','), QByteArray(row.parameterTypes));
        QCOMPARE(method.parameterNames().join(','), QByteArray(row.parameterNames));
        QVERIFY2(bool(method.attributes() & QMetaMethod::Cloned) == row.cloned, where);
        if (row.kind == Signal)
            ++signalCount;
        else if (access == QMetaMethod::Private)
            ++privateSlots;
        else
            ++publicSlots;
    }
    QCOMPARE(signalCount, 13);
    QCOMPARE(privateSlots, 14);
    QCOMPARE(publicSlots, 60);
}

// The meta-objects of the library's other classes hold what hosts and
// QtWebKit see of them and nothing more: no internal notification among them.
void tst_Foundation::ownMetaObjects_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("methods"); // own methods, in order, "kind signature"

    QTest::newRow("QxWebkit") << "QxWebkit" << QStringList();
    QTest::newRow("QWebPageCustom") << "QWebPageCustom"
            << QStringList { "signal onAlert(QWebFrame*,QxCallBackEvent*,QString)",
                             "signal onConfirm(QWebFrame*,QxCallBackEvent*,QString)",
                             "signal onChooseFile(QWebFrame*,QxCallBackEvent*,QString)" };
    QTest::newRow("QxCallBackEvent") << "QxCallBackEvent"
            << QStringList { "slot exit(bool)", "slot system(bool)", "slot message(QString)", "slot retBool(bool)" };
    QTest::newRow("InvokeMe") << "InvokeMe"
            << QStringList { "slot postMessage(QVariant,QVariant)", "slot postMessage(QVariant)" };
    QTest::newRow("QCustomCookieJar") << "QCustomCookieJar" << QStringList();
    QTest::newRow("QxWebPluginFactory") << "QxWebPluginFactory" << QStringList();
}

void tst_Foundation::ownMetaObjects()
{
    QFETCH(QString, className);
    QFETCH(QStringList, methods);
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    QScopedPointer<QObject> object(pluginInterface(loader)->create(QString(), QUrl(), {}, {}));
    QWebView *view = qobject_cast<QWebView *>(object.data());
    QVERIFY(view);
    QVERIFY(QMetaObject::invokeMethod(view, "setCookiePath", Q_ARG(QString, QString())));
    QObject *callback = nullptr;
    for (QObject *child : view->page()->children()) {
        if (qstrcmp(child->metaObject()->className(), "QxCallBackEvent") == 0)
            callback = child;
    }
    const QList<QObject *> candidates {
        loader.instance(), view->page(), callback,
        view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("InvokeMe")).value<QObject *>(),
        view->page()->networkAccessManager()->cookieJar(), view->page()->pluginFactory(),
    };
    const QMetaObject *meta = nullptr;
    for (QObject *candidate : candidates) {
        if (candidate && candidate->metaObject()->className() == className)
            meta = candidate->metaObject();
    }
    QVERIFY2(meta, qPrintable(className));
    QStringList own;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        own.append(QLatin1String(method.methodType() == QMetaMethod::Signal ? "signal " : "slot ")
                   + QString::fromLatin1(method.methodSignature()));
    }
    QCOMPARE(own, methods);
    QCOMPARE(meta->propertyCount(), meta->propertyOffset());
}

void tst_Foundation::hostPageCallsView()
{
    TestHost host;
    QVERIFY(host.start());
    QCOMPARE(host.js(QStringLiteral("document.getElementById('v0').objectName")).toString(),
             QStringLiteral("morvanta-webkit"));
    QVERIFY(host.js(QStringLiteral("v0.html()")).toString().contains(QStringLiteral("<html>")));
    host.js(QStringLiteral("v0.html('<p id=\"x\">from the host</p>')"));
    QTRY_COMPARE(host.js(QStringLiteral("v0.eval('document.getElementById(\"x\").textContent')")).toString(),
                 QStringLiteral("from the host"));
    QVERIFY(host.js(QStringLiteral("qxtest.last('onLoadFinished', 'v0').sameSender")).toBool());
}

void tst_Foundation::userAgentRule_data()
{
    QTest::addColumn<QString>("applicationName");
    QTest::addColumn<QString>("applicationVersion");
    QTest::addColumn<QString>("hostAgent");
    QTest::addColumn<bool>("nameKept");

    QTest::newRow("name then space is removed") << QStringLiteral("Demo") << QString() << QString() << false;
    QTest::newRow("name then slash stays") << QStringLiteral("Demo") << QStringLiteral("2.1") << QString() << true;
    QTest::newRow("no name") << QString() << QString() << QString() << false;
    QTest::newRow("host agent wins") << QStringLiteral("Demo") << QString() << QStringLiteral("Agent/1.0 Demo x") << true;
}

void tst_Foundation::userAgentRule()
{
    QFETCH(QString, applicationName);
    QFETCH(QString, applicationVersion);
    QFETCH(QString, hostAgent);
    QFETCH(bool, nameKept);
    const QString oldName = QCoreApplication::applicationName();
    const QString oldVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName(applicationName);
    QCoreApplication::setApplicationVersion(applicationVersion);

    TestHost host;
    QVERIFY(host.start());
    host.js(QStringLiteral("v0.setUserAgent(%1)").arg(hostAgent.isNull() ? QStringLiteral("''") : QLatin1Char('\'') + hostAgent + QLatin1Char('\'')));
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.html('<p>agent</p>', 'http://agent.invalid/')")));
    const QString agent = host.js(QStringLiteral("v0.eval('navigator.userAgent')")).toString();

    QCoreApplication::setApplicationName(oldName);
    QCoreApplication::setApplicationVersion(oldVersion);

    QVERIFY(!agent.isEmpty());
    if (!hostAgent.isEmpty()) {
        QCOMPARE(agent, hostAgent);
        return;
    }
    QVERIFY2(agent.contains(QStringLiteral("AppleWebKit")), qPrintable(agent));
    if (!applicationName.isEmpty())
        QCOMPARE(agent.contains(applicationName), nameKept);
    QVERIFY(!agent.contains(QStringLiteral("  ")));
}

void tst_Foundation::injectedScriptsAtNavigationRequest()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/one", "<html><body>one</body></html>");
    server.setRoute("/two", "<html><body>two</body></html>");

    TestHost host;
    QVERIFY(host.start());
    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(server.url(QStringLiteral("/one")))));

    // Each script reports through the bridge of the document it runs in; on a
    // fresh document the bridge is not there yet, so only the runs at the
    // navigation request reach the host.
    const auto report = [](const QString &key) {
        return QStringLiteral("window.InvokeMe && InvokeMe.postMessage(\"ran\", \"%1\")").arg(key);
    };
    host.js(QStringLiteral("v0.insertScript('b', '%1')").arg(report(QStringLiteral("b"))));
    host.js(QStringLiteral("v0.insertScript('a', '%1')").arg(report(QStringLiteral("a"))));
    host.js(QStringLiteral("v0.insertScript('B', '%1')").arg(report(QStringLiteral("B"))));
    host.js(QStringLiteral("v0.insertScript('a0', 'throw new Error(\"injected failure\")')"));
    host.js(QStringLiteral("v0.insertScript('c', '')"));
    host.js(QStringLiteral("qxtest.clear()"));

    QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(server.url(QStringLiteral("/two")))));
    const QStringList order = host.js(QStringLiteral(
            "qxtest.all('onMessage', 'v0').map(function (e) { return e.args[1]; })")).toStringList();
    QCOMPARE(order, (QStringList { QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b") }));
    QCOMPARE(host.js(QStringLiteral("v0.eval('document.body.textContent')")).toString(), QStringLiteral("two"));
}

QTEST_MAIN(tst_Foundation)
#include "tst_foundation.moc"
