// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include "TestHttpServer.h"
#include <QxHostPluginFactory.h>
#include <QxWebKitPluginInterface.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWebKit/QWebPluginFactory>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

// Pages shown inside a view embed the plug-ins found in the application's
// library paths. The scan runs once per process, so the fixture is laid out
// before the first view exists and the test functions run in the order the
// scan's life goes: first embeds, then what a later view and a later library see.
//
//   first/   aaa-subdir/libqxtest_three.so  never searched
//            aab-notes.txt, libaac-text.so  text files
//            libaad-other.so                Qt plug-in of another interface
//            libqxtest_b.so                 build "one": wins, first ignoring case
//            LIBQXTEST_C.so                 build "two": first by byte order, loses
//   second/  libqxtest_a.so                 build "two": later path, loses
//            libqxwebkit.so                 this library: nested views
class tst_PluginFactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void embedsByMimeType_data();
    void embedsByMimeType();
    void createPassesMimeTypeUnchanged();
    void nestedView();
    void nestedViewOnlyForLocalDocuments_data();
    void nestedViewOnlyForLocalDocuments();
    void otherEntriesSkipped();
    void deletedRootReplaced();
    void laterViewsAndLibraries();
    void factoriesGoWithTheirViews();

private:
    QVariant evalIn(const QString &view, const QString &pageScript);
    // Shows html in the view with baseUrl as its document URL: a web one by default.
    bool showIn(const QString &view, const QString &html, const QString &baseUrl = QStringLiteral("http://page.invalid/"));
    QString embedded(const QString &view, const QString &mimeType);
    QString addView(int width = 400, int height = 300);

    QTemporaryDir m_first;
    QTemporaryDir m_second;
    QTemporaryDir m_late;
    QString m_otherPlugin;
    TestHost *m_host = nullptr;
    TestHttpServer m_server;
    int m_addedViews = 0;
};

namespace {

bool copyTo(const QString &from, const QString &dir, const QString &name)
{
    return QFile::copy(from, QDir(dir).filePath(name));
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QStringList mimeTypeNames(const QList<QWebPluginFactory::Plugin> &plugins)
{
    QStringList names;
    for (const QWebPluginFactory::Plugin &plugin : plugins) {
        for (const QWebPluginFactory::MimeType &type : plugin.mimeTypes)
            names.append(type.name);
    }
    return names;
}

QWebPluginFactory *pluginFactoryOf(QObject *view)
{
    QWebView *webView = qobject_cast<QWebView *>(view);
    return webView ? webView->page()->pluginFactory() : nullptr;
}

// A nested view beside a test plug-in object; once the known one has its
// object, the page has asked for every object it will get.
const char objectsPage[] =
        "<!DOCTYPE html><body>"
        "<object id=\"inner\" type=\"" QxWebKitPluginInterface_mimeType "\" width=\"100\" height=\"60\"></object>"
        "<object id=\"known\" type=\"application/x-qxtest-first\" width=\"40\" height=\"40\"></object>"
        "</body>";

// A document URL on this machine, where nested views are made.
const QString localPage = QStringLiteral("file:///qxtest/page.html");

// Reports "library|mimeType" of the plug-in object with the given id, or ""
// while the element has none.
const char probeScript[] =
        "(function () { var p = document.getElementById('%1');"
        " return p && typeof p.library === 'string' ? p.library + '|' + p.mimeType : ''; })()";

} // namespace

void tst_PluginFactory::initTestCase()
{
    QVERIFY(m_first.isValid() && m_second.isValid() && m_late.isValid());
    const QString first = m_first.path();
    const QString second = m_second.path();

    QVERIFY(QDir(first).mkdir(QStringLiteral("aaa-subdir")));
    QVERIFY(copyTo(QStringLiteral(QXTEST_PLUGIN_THREE), first + QStringLiteral("/aaa-subdir"), QStringLiteral("libqxtest_three.so")));
    QVERIFY(writeText(first + QStringLiteral("/aab-notes.txt"), "not a library\n"));
    QVERIFY(writeText(first + QStringLiteral("/libaac-text.so"), "not a library either\n"));
    QVERIFY(copyTo(QStringLiteral(QXTEST_OTHER_PLUGIN), first, QStringLiteral("libaad-other.so")));
    m_otherPlugin = QDir(first).filePath(QStringLiteral("libaad-other.so"));
    QVERIFY(copyTo(QStringLiteral(QXTEST_PLUGIN_ONE), first, QStringLiteral("libqxtest_b.so")));
    QVERIFY(copyTo(QStringLiteral(QXTEST_PLUGIN_TWO), first, QStringLiteral("LIBQXTEST_C.so")));
    QVERIFY(copyTo(QStringLiteral(QXTEST_PLUGIN_TWO), second, QStringLiteral("libqxtest_a.so")));
    QVERIFY(copyTo(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE), second, QStringLiteral("libqxwebkit.so")));

    // After the application exists (its platform plug-in is loaded), before any view.
    QCoreApplication::setLibraryPaths({ first, second });

    QVERIFY(m_server.listen());
    m_server.setRoute("/embed.html", QByteArray(objectsPage));
    m_server.setRoute("/plain.html", "<title>plain</title><p>plain</p>");

    m_host = new TestHost(this);
    QVERIFY(m_host->start(1, 600, 400));
}

void tst_PluginFactory::cleanupTestCase()
{
    delete m_host;
    m_host = nullptr;
}

QVariant tst_PluginFactory::evalIn(const QString &view, const QString &pageScript)
{
    return m_host->js(QStringLiteral("%1.eval(%2)").arg(view, TestHost::jsString(pageScript)));
}

bool tst_PluginFactory::showIn(const QString &view, const QString &html, const QString &baseUrl)
{
    const QString count = QStringLiteral("qxtest.count('onLoadFinished', '%1')").arg(view);
    const int before = m_host->js(count).toInt();
    m_host->js(QStringLiteral("%1.html(%2, %3)").arg(view, TestHost::jsString(html), TestHost::jsString(baseUrl)));
    return m_host->waitFor(QStringLiteral("%1 > %2").arg(count).arg(before));
}

// Embeds mimeType in a page of the view, beside a known type; once the known
// one has its object, the page has asked for every object it will get.
QString tst_PluginFactory::embedded(const QString &view, const QString &mimeType)
{
    const QString html = QStringLiteral("<!DOCTYPE html><body>"
                                        "<object id=\"p\" type=\"%1\" width=\"40\" height=\"40\"></object>"
                                        "<object id=\"known\" type=\"application/x-qxtest-first\" width=\"40\" height=\"40\"></object>"
                                        "</body>").arg(mimeType.toHtmlEscaped());
    if (!showIn(view, html))
        return QStringLiteral("(page did not load)");
    const QString known = QString::fromLatin1(probeScript).arg(QStringLiteral("known"));
    if (!m_host->waitFor(QStringLiteral("%1.eval(%2) !== ''").arg(view, TestHost::jsString(known))))
        return QStringLiteral("(known type not embedded)");
    return evalIn(view, QString::fromLatin1(probeScript).arg(QStringLiteral("p"))).toString();
}

// A further view in the host page, recorded like the first; returns its id.
QString tst_PluginFactory::addView(int width, int height)
{
    const QString id = QStringLiteral("added%1").arg(m_addedViews++);
    m_host->js(QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<object id=\"%1\" "
                              "type=\"" QxWebKitPluginInterface_mimeType "\" width=\"%2\" height=\"%3\"></object>');"
                              "var %1 = document.getElementById('%1');").arg(id).arg(width).arg(height));
    if (!m_host->waitFor(QStringLiteral("typeof %1.html === 'function'").arg(id)))
        return QString();
    m_host->js(QStringLiteral("qxtest.record(%1, '%1')").arg(id));
    return id;
}

void tst_PluginFactory::embedsByMimeType_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("library");

    QTest::newRow("first record, first type") << QStringLiteral("application/x-qxtest-first") << QStringLiteral("one");
    QTest::newRow("upper case") << QStringLiteral("APPLICATION/X-QXTEST-FIRST") << QStringLiteral("one");
    QTest::newRow("declared in mixed case") << QStringLiteral("application/x-qxtest-mixed") << QStringLiteral("one");
    QTest::newRow("mixed case, other mix") << QStringLiteral("Application/x-QXTEST-mIxEd") << QStringLiteral("one");
    QTest::newRow("second record") << QStringLiteral("application/x-qxtest-second") << QStringLiteral("one");
    QTest::newRow("second record, mixed case") << QStringLiteral("Application/X-QxTest-Second") << QStringLiteral("one");
    QTest::newRow("only the loser declares it") << QStringLiteral("application/x-qxtest-two") << QStringLiteral("two");
    QTest::newRow("only the loser, upper case") << QStringLiteral("APPLICATION/X-QXTEST-TWO") << QStringLiteral("two");
    QTest::newRow("winner's own type") << QStringLiteral("application/x-qxtest-one") << QStringLiteral("one");
    QTest::newRow("in a sub-directory") << QStringLiteral("application/x-qxtest-three") << QString();
    QTest::newRow("declared by nobody") << QStringLiteral("application/x-qxtest-none") << QString();
}

void tst_PluginFactory::embedsByMimeType()
{
    QFETCH(QString, mimeType);
    QFETCH(QString, library);

    const QString found = embedded(QStringLiteral("v0"), mimeType);
    if (library.isEmpty()) {
        QCOMPARE(found, QString());
        return;
    }
    const int bar = found.indexOf(QLatin1Char('|'));
    QVERIFY2(bar > 0, qPrintable(found));
    QCOMPARE(found.left(bar), library);
    // QtWebKit hands over the type as the element gives it, folded to lower
    // case; the factory passes that on, neither upper-cased nor swapped for
    // the declared spelling.
    QCOMPARE(found.mid(bar + 1), mimeType.toLower());
}

void tst_PluginFactory::createPassesMimeTypeUnchanged()
{
    QWebPluginFactory *factory = pluginFactoryOf(m_host->view(0));
    QVERIFY(factory);
    const QStringList names { QStringLiteral("width"), QStringLiteral("data-x") };
    const QStringList values { QStringLiteral("10"), QStringLiteral("y") };
    for (const QString &type : { QStringLiteral("aPPlication/X-qxtest-MIXED"), QStringLiteral("APPLICATION/X-QXTEST-TWO") }) {
        QScopedPointer<QObject> object(factory->create(type, QUrl(QStringLiteral("http://page.invalid/x")), names, values));
        QVERIFY2(object, qPrintable(type));
        QCOMPARE(object->property("mimeType").toString(), type);
        QCOMPARE(object->property("argumentNames").toStringList(), names);
    }
    QVERIFY(!factory->create(QStringLiteral("application/x-qxtest-none"), QUrl(), {}, {}));
    QVERIFY(!factory->create(QString(), QUrl(), {}, {}));
}

void tst_PluginFactory::nestedView()
{
    QVERIFY(showIn(QStringLiteral("v0"),
                   QStringLiteral("<!DOCTYPE html><body><object id=\"inner\" type=\"" QxWebKitPluginInterface_mimeType "\" "
                                  "width=\"300\" height=\"200\"></object></body>"), localPage));
    QVERIFY(m_host->waitFor(QStringLiteral("v0.eval(\"typeof document.getElementById('inner').html\") === 'function'")));
    QCOMPARE(evalIn(QStringLiteral("v0"), QStringLiteral("document.getElementById('inner').objectName")).toString(),
             QStringLiteral("morvanta-webkit"));

    // The page inside v0 listens to the inner view and tells the host page.
    m_host->js(QStringLiteral("qxtest.clear()"));
    evalIn(QStringLiteral("v0"), QStringLiteral(
            "var inner = document.getElementById('inner');"
            "inner.onTitleChanged.connect(function (sender, title) { InvokeMe.postMessage('inner-title', title); });"
            "inner.onLoadFinished.connect(function (sender, ok) {"
            "  InvokeMe.postMessage('inner-loaded', sender.objectName + ' ' + ok + ' '"
            "      + inner.eval(\"document.getElementById('deep').textContent\"));"
            "});"
            "inner.html('<title>Inner title</title><p id=\"deep\">two levels down</p>');"));
    QVERIFY(m_host->waitFor(QStringLiteral("qxtest.all('onMessage', 'v0').some(function (e) { return e.args[0] === 'inner-loaded'; })")));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.all('onMessage', 'v0').filter(function (e) { return e.args[0] === 'inner-loaded'; })[0].args[1]")).toString(),
             QStringLiteral("morvanta-webkit true two levels down"));
    QVERIFY(m_host->waitFor(QStringLiteral("qxtest.all('onMessage', 'v0').some(function (e) { return e.args[0] === 'inner-title' && e.args[1] === 'Inner title'; })")));

    // The nested view serves plug-ins to its own pages too.
    evalIn(QStringLiteral("v0"), QStringLiteral(
            "inner.html('<object id=\"p\" type=\"Application/X-QxTest-Second\" width=\"40\" height=\"40\"></object>')"));
    const QString deepProbe = QStringLiteral("inner.eval(%1)").arg(TestHost::jsString(QString::fromLatin1(probeScript).arg(QStringLiteral("p"))));
    QVERIFY(m_host->waitFor(QStringLiteral("v0.eval(%1) !== ''").arg(TestHost::jsString(deepProbe))));
    QCOMPARE(evalIn(QStringLiteral("v0"), deepProbe).toString(), QStringLiteral("one|application/x-qxtest-second"));
}

void tst_PluginFactory::nestedViewOnlyForLocalDocuments_data()
{
    QTest::addColumn<QString>("baseUrl"); // html() with that document URL; empty: none
    QTest::addColumn<QString>("location"); // else nav() to this path of the local server
    QTest::addColumn<bool>("webFrame"); // the objects come once a frame from the server is in
    QTest::addColumn<bool>("viewMade");

    QTest::newRow("file: document") << localPage << "" << false << true;
    QTest::newRow("qrc: document") << "qrc:/qxtest/page.html" << "" << false << true;
    QTest::newRow("html() with a web URL") << "http://page.invalid/" << "" << false << false;
    QTest::newRow("html() with no URL") << "" << "" << false << false;
    QTest::newRow("page from an HTTP server") << "" << "/embed.html" << false << false;
    QTest::newRow("file: document holding a web frame") << localPage << "" << true << false;
}

void tst_PluginFactory::nestedViewOnlyForLocalDocuments()
{
    QFETCH(QString, baseUrl);
    QFETCH(QString, location);
    QFETCH(bool, webFrame);
    QFETCH(bool, viewMade);

    QVERIFY(showIn(QStringLiteral("v0"), QStringLiteral("<p>reset</p>"), localPage));
    if (!location.isEmpty()) {
        QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(location)))));
    } else if (webFrame) {
        const QString html = QStringLiteral("<iframe src=\"%1\" onload=\"document.body.insertAdjacentHTML('beforeend', %2)\"></iframe>")
                .arg(m_server.url(QStringLiteral("/plain.html")),
                     TestHost::jsString(QString::fromLatin1(objectsPage)).toHtmlEscaped());
        QVERIFY(showIn(QStringLiteral("v0"), html, baseUrl));
    } else {
        QVERIFY(showIn(QStringLiteral("v0"), QString::fromLatin1(objectsPage), baseUrl));
    }
    const QString known = QString::fromLatin1(probeScript).arg(QStringLiteral("known"));
    QVERIFY(m_host->waitFor(QStringLiteral("v0.eval(%1) !== ''").arg(TestHost::jsString(known))));
    const QString innerType = evalIn(QStringLiteral("v0"), QStringLiteral("typeof document.getElementById('inner').nav")).toString();
    QCOMPARE(innerType == QLatin1String("function"), viewMade);
}

void tst_PluginFactory::otherEntriesSkipped()
{
    // The scan loaded it and left it loaded, though it serves nothing.
    QPluginLoader other(m_otherPlugin);
    QVERIFY(other.isLoaded());
    QVERIFY(other.instance());

    const QStringList types = mimeTypeNames(pluginFactoryOf(m_host->view(0))->plugins());
    QCOMPARE(types.count(QStringLiteral(QxWebKitPluginInterface_mimeType)), 1);
    QCOMPARE(types.count(QStringLiteral("application/x-qxtest-first")), 3);
    QCOMPARE(types.count(QStringLiteral("application/x-qxtest-three")), 0);
    // In scan order: the winner's records come first.
    QCOMPARE(types.mid(0, 4), (QStringList { QStringLiteral("application/x-qxtest-first"), QStringLiteral("application/x-QxTest-Mixed"),
                                             QStringLiteral("application/x-qxtest-second"), QStringLiteral("application/x-qxtest-one") }));
    QCOMPARE(types.size(), 13);
}

void tst_PluginFactory::deletedRootReplaced()
{
    const QString serial = QStringLiteral("document.getElementById('p').rootSerial");
    QCOMPARE(embedded(QStringLiteral("v0"), QStringLiteral("application/x-qxtest-second")), QStringLiteral("one|application/x-qxtest-second"));
    QCOMPARE(evalIn(QStringLiteral("v0"), serial).toInt(), 1);

    // A host may delete a plug-in's root object; its library stays loaded and
    // makes a fresh root, which must serve from then on.
    QPluginLoader loader(QDir(m_first.path()).filePath(QStringLiteral("libqxtest_b.so")));
    QPointer<QObject> root = loader.instance();
    QVERIFY(root);
    delete root.data();
    QCOMPARE(embedded(QStringLiteral("v0"), QStringLiteral("application/x-qxtest-second")), QStringLiteral("one|application/x-qxtest-second"));
    QCOMPARE(evalIn(QStringLiteral("v0"), serial).toInt(), 2);
}

void tst_PluginFactory::laterViewsAndLibraries()
{
    // Libraries that arrive after the scan: in a scanned path, sorting first,
    // and in a path added afterwards.
    QVERIFY(copyTo(QStringLiteral(QXTEST_PLUGIN_THREE), m_first.path(), QStringLiteral("libqxtest_0.so")));
    QVERIFY(copyTo(QStringLiteral(QXTEST_PLUGIN_THREE), m_late.path(), QStringLiteral("libqxtest_three.so")));
    QCoreApplication::addLibraryPath(m_late.path());

    const QString later = addView();
    QVERIFY(!later.isEmpty());
    QWebPluginFactory *laterFactory = pluginFactoryOf(m_host->factory()->createdObjects().last());
    QWebPluginFactory *firstFactory = pluginFactoryOf(m_host->view(0));
    QVERIFY(laterFactory && firstFactory && laterFactory != firstFactory);

    QCOMPARE(embedded(later, QStringLiteral("APPLICATION/x-qxtest-first")), QStringLiteral("one|application/x-qxtest-first"));
    QCOMPARE(embedded(later, QStringLiteral("application/x-qxtest-two")), QStringLiteral("two|application/x-qxtest-two"));
    QCOMPARE(embedded(later, QStringLiteral("application/x-qxtest-three")), QString());
    QCOMPARE(embedded(QStringLiteral("v0"), QStringLiteral("application/x-qxtest-three")), QString());

    QVERIFY(showIn(later, QStringLiteral("<object id=\"inner\" type=\"" QxWebKitPluginInterface_mimeType "\" width=\"200\" height=\"100\"></object>"), localPage));
    QVERIFY(m_host->waitFor(QStringLiteral("%1.eval(\"typeof document.getElementById('inner').nav\") === 'function'").arg(later)));

    const QStringList laterTypes = mimeTypeNames(laterFactory->plugins());
    QCOMPARE(laterTypes, mimeTypeNames(firstFactory->plugins()));
    QVERIFY(!laterTypes.contains(QStringLiteral("application/x-qxtest-three")));
    QVERIFY(!laterFactory->create(QStringLiteral("application/x-qxtest-three"), QUrl(), {}, {}));
}

void tst_PluginFactory::factoriesGoWithTheirViews()
{
    const int views = 12;
    QList<QPointer<QObject>> created;
    QList<QPointer<QObject>> factories;
    QStringList ids;
    for (int i = 0; i < views; ++i) {
        const QString id = addView(200, 120);
        QVERIFY(!id.isEmpty());
        ids.append(id);
        QObject *view = m_host->factory()->createdObjects().last();
        created.append(view);
        factories.append(pluginFactoryOf(view));
        QVERIFY(factories.last());
        // Every third one holds a nested view, whose own factory must go too.
        if (i % 3 == 0) {
            QVERIFY(showIn(id, QStringLiteral("<object id=\"inner\" type=\"" QxWebKitPluginInterface_mimeType "\" width=\"100\" height=\"60\"></object>"), localPage));
            QVERIFY(m_host->waitFor(QStringLiteral("%1.eval(\"typeof document.getElementById('inner').nav\") === 'function'").arg(id)));
            const QList<QWebView *> inner = qobject_cast<QWebView *>(view)->findChildren<QWebView *>();
            QCOMPARE(inner.size(), 1);
            created.append(inner.first());
            factories.append(inner.first()->page()->pluginFactory());
        }
    }

    for (const QString &id : ids)
        m_host->js(QStringLiteral("document.getElementById('%1').remove(); %1 = null;").arg(id));
    for (const QPointer<QObject> &view : created)
        QTRY_VERIFY(!view);
    for (const QPointer<QObject> &factory : factories)
        QVERIFY(!factory);
    QVERIFY(pluginFactoryOf(m_host->view(0)));
}

QTEST_MAIN(tst_PluginFactory)
#include "tst_pluginfactory.moc"
