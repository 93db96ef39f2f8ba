// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWebKitWidgets/QWebView>

#include <sys/stat.h>

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(":/qxnav/") + name);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QString childElement(const char *id)
{
    return QStringLiteral("document.getElementById('childFrame').contentDocument.getElementById('%1')")
            .arg(QLatin1String(id));
}

} // namespace

class tst_Navigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void locationRule_data();
    void locationRule();
    void emptyLocationLoadsNothing();
    void overlongLocationLoadsNothing_data();
    void overlongLocationLoadsNothing();
    void endlessFileLoadsNothing_data();
    void endlessFileLoadsNothing();
    void clickThenAutoNav_data();
    void clickThenAutoNav();
    void pressOutsideLink();
    void autoNavWithoutPressActsAsNav();
    void pressedFrameGone();
    void htmlAndEval();
    void badInput_data();
    void badInput();

private:
    bool loadLinks();
    QString viewHref() { return m_host->viewJs(QStringLiteral("location.href")).toString(); }

    TestHttpServer m_server;
    QScopedPointer<TestHost> m_host;
    QScopedPointer<QTemporaryDir> m_appFiles;
    QString m_appSub; // name of m_appFiles inside the application directory
};

void tst_Navigation::initTestCase()
{
    QVERIFY(m_server.listen());
    m_server.setRoute("/links.html", fixture(QStringLiteral("links.html")));
    m_server.setRoute("/child.html", fixture(QStringLiteral("child.html")));
    m_server.setRoute("/side.html", "<html><body>side</body></html>");
    m_server.setRoute("/dest.html", "<html><head><title>dest</title></head><body>dest</body></html>");
    m_server.setRoute("/sentinel.html", "<html><head><title>sentinel</title></head></html>");
    m_server.setRoute("/web.html", "<html><head><title>web page</title></head></html>");
    m_server.setRoute("/pic.png", TestHttpServer::solidPng(Qt::red, 16), "image/png");

    // Files the location rule should find under the application directory;
    // the temporary directory removes them again.
    // A run that crashed leaves its directory behind.
    QDir appDir(QCoreApplication::applicationDirPath());
    for (const QString &stale : appDir.entryList({ QStringLiteral("qxnav-*") }, QDir::Dirs))
        QDir(appDir.filePath(stale)).removeRecursively();
    m_appFiles.reset(new QTemporaryDir(QCoreApplication::applicationDirPath() + QStringLiteral("/qxnav-XXXXXX")));
    QVERIFY(m_appFiles->isValid());
    m_appSub = QFileInfo(m_appFiles->path()).fileName();
    for (const QString &name : { QStringLiteral("page.html"), QStringLiteral("with space #1 100%.html") }) {
        QFile file(m_appFiles->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><head><title>file " + name.toUtf8() + "</title></head></html>");
    }

    m_host.reset(new TestHost);
    QVERIFY(m_host->start(1, 800, 600));
}

void tst_Navigation::init()
{
    m_host->js(QStringLiteral("qxtest.clear()"));
    m_server.clearRequests();
}

bool tst_Navigation::loadLinks()
{
    if (!m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/links.html")))))
        return false;
    // Sub-frames and the image must be in before anything is pressed.
    if (!m_host->waitFor(QStringLiteral("v0.eval(\"document.getElementById('childFrame').contentDocument"
                                        ".getElementById('up') !== null\")")))
        return false;
    m_host->js(QStringLiteral("qxtest.clear()"));
    m_server.clearRequests();
    return true;
}

void tst_Navigation::locationRule_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QUrl>("expectedUrl");
    QTest::addColumn<QString>("expectedTitle");

    const QString appDir = QCoreApplication::applicationDirPath();
    const QString page = appDir + QLatin1Char('/') + m_appSub + QStringLiteral("/page.html");
    const QString odd = appDir + QLatin1Char('/') + m_appSub + QStringLiteral("/with space #1 100%.html");

    QTest::newRow("leading slash: inside the application directory")
            << QLatin1Char('/') + m_appSub + QStringLiteral("/page.html") << QUrl::fromLocalFile(page)
            << QStringLiteral("file page.html");
    QTest::newRow("relative: inside the application directory, with a separator")
            << m_appSub + QStringLiteral("/page.html") << QUrl::fromLocalFile(page) << QStringLiteral("file page.html");
    QTest::newRow("#, % and spaces in a name, written escaped")
            << m_appSub + QStringLiteral("/with space %231 100%25.html") << QUrl::fromLocalFile(odd)
            << QStringLiteral("file with space #1 100%.html");
    QTest::newRow("every odd character escaped")
            << QLatin1Char('/') + m_appSub + QStringLiteral("/with%20space%20%231%20100%25.html") << QUrl::fromLocalFile(odd)
            << QStringLiteral("file with space #1 100%.html");
    QUrl withFragment = QUrl::fromLocalFile(page);
    withFragment.setFragment(QStringLiteral("s2"));
    QTest::newRow("fragment kept")
            << QLatin1Char('/') + m_appSub + QStringLiteral("/page.html#s2") << withFragment << QStringLiteral("file page.html");
    QUrl withQuery = QUrl::fromLocalFile(page);
    withQuery.setQuery(QStringLiteral("x=1"));
    QTest::newRow("query kept")
            << m_appSub + QStringLiteral("/page.html?x=1") << withQuery << QStringLiteral("file page.html");
    QTest::newRow("file URL unchanged")
            << QUrl::fromLocalFile(page).toString() << QUrl::fromLocalFile(page) << QStringLiteral("file page.html");
    QTest::newRow("web URL unchanged")
            << m_server.url(QStringLiteral("/web.html")) << QUrl(m_server.url(QStringLiteral("/web.html")))
            << QStringLiteral("web page");
    QTest::newRow("qrc URL unchanged")
            << QStringLiteral("qrc:/qxnav/resource.html") << QUrl(QStringLiteral("qrc:/qxnav/resource.html"))
            << QStringLiteral("resource page");
    QTest::newRow("resource path names the resource")
            << QStringLiteral(":/qxnav/resource.html") << QUrl(QStringLiteral("qrc:/qxnav/resource.html"))
            << QStringLiteral("resource page");
}

void tst_Navigation::locationRule()
{
    QFETCH(QString, location);
    QFETCH(QUrl, expectedUrl);
    QFETCH(QString, expectedTitle);

    for (const char *slot : { "nav", "autoNav" }) {
        QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<title>reset</title>')")));
        m_host->js(QStringLiteral("qxtest.clear()"));
        QVERIFY2(m_host->runAndWaitLoad(QStringLiteral("v0.%1(%2)").arg(QLatin1String(slot), TestHost::jsString(location))), slot);
        QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), expectedTitle);
        QCOMPARE(QUrl(viewHref()).adjusted(QUrl::NormalizePathSegments), expectedUrl.adjusted(QUrl::NormalizePathSegments));
        QCOMPARE(qobject_cast<QWebView *>(m_host->view())->url(), expectedUrl);
        QCOMPARE(m_host->js(QStringLiteral("String(qxtest.last('onUrlChanged', 'v0').args[0])")).toString(),
                 expectedUrl.toString());
    }
}

void tst_Navigation::emptyLocationLoadsNothing()
{
    QVERIFY(loadLinks());
    m_host->js(QStringLiteral("v0.nav(''); v0.autoNav('')"));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/sentinel.html")))));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onLoadStarted')")).toInt(), 1);
}

void tst_Navigation::overlongLocationLoadsNothing_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("length");

    const int mebibyte = 1024 * 1024;
    QTest::newRow("nav, 2 MiB and one") << "nav" << 2 * mebibyte + 1;
    QTest::newRow("nav, 20 MB") << "nav" << 20 * 1000 * 1000;
    QTest::newRow("autoNav, 2 MiB and one") << "autoNav" << 2 * mebibyte + 1;
    QTest::newRow("autoNav, 20 MB") << "autoNav" << 20 * 1000 * 1000;
}

void tst_Navigation::overlongLocationLoadsNothing()
{
    QFETCH(QString, slot);
    QFETCH(int, length);

    QVERIFY(loadLinks());
    const QString base = m_server.url(QStringLiteral("/dest.html?"));
    m_host->js(QStringLiteral("v0.%1(%2 + new Array(%3).join('a'))").arg(slot, TestHost::jsString(base)).arg(length - base.size() + 1));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/sentinel.html")))));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onLoadStarted')")).toInt(), 1);
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("sentinel"));
}

void tst_Navigation::endlessFileLoadsNothing_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("name"); // in the application files; "device" is /dev/null

    for (const char *slot : { "nav", "autoNav" }) {
        QTest::addRow("%s, a FIFO", slot) << slot << "fifo #1";
        QTest::addRow("%s, a link to a FIFO", slot) << slot << "fifo link";
        QTest::addRow("%s, a device", slot) << slot << "device";
    }
}

void tst_Navigation::endlessFileLoadsNothing()
{
    QFETCH(QString, slot);
    QFETCH(QString, name);

    const QString fifo = m_appFiles->filePath(QStringLiteral("fifo #1"));
    if (!QFileInfo::exists(fifo)) {
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, m_appFiles->filePath(QStringLiteral("fifo link"))));
    }
    // Reading one never starts, or never ends: QtWebKit would hold the GUI
    // thread for good.
    const QUrl url = QUrl::fromLocalFile(name == QLatin1String("device") ? QStringLiteral("/dev/null") : m_appFiles->filePath(name));
    m_host->js(QStringLiteral("v0.%1(%2)").arg(slot, TestHost::jsString(url.toString())));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/sentinel.html")))));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onLoadStarted')")).toInt(), 1);
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("sentinel"));
}

void tst_Navigation::clickThenAutoNav_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("loadsInto"); // "view", a frame element's id, or "" for nothing

    QTest::newRow("no target") << "document.getElementById('none')" << "none" << "view";
    QTest::newRow("_blank") << "document.getElementById('blank')" << "blank" << "view";
    QTest::newRow("_self") << "document.getElementById('self')" << "self" << "view";
    QTest::newRow("_parent") << "document.getElementById('parent')" << "parent" << "view";
    QTest::newRow("_top") << "document.getElementById('top')" << "top" << "view";
    QTest::newRow("image inside a _blank link") << "document.getElementById('pic')" << "img" << "view";
    QTest::newRow("named iframe") << "document.getElementById('side')" << "side" << "sideFrame";
    QTest::newRow("_BLANK is a frame name") << "document.getElementById('caps')" << "caps" << "capsFrame";
    QTest::newRow("quote in a frame name") << "document.getElementById('quote')" << "quote" << "quoteFrame";
    QTest::newRow("name of no frame") << "document.getElementById('unknown')" << "unknown" << "";
    QTest::newRow("hostile target") << "document.getElementById('hostile')" << "hostile" << "";
    QTest::newRow("target that would rewrite the selector") << "document.getElementById('inject')" << "inject" << "";
    QTest::newRow("child frame: frame a level up") << childElement("up") << "up" << "sideFrame";
    QTest::newRow("child frame: _parent loads the view") << childElement("childParent") << "childParent" << "view";
}

void tst_Navigation::clickThenAutoNav()
{
    QFETCH(QString, element);
    QFETCH(QString, query);
    QFETCH(QString, loadsInto);

    QVERIFY(loadLinks());
    const QString links = viewHref();
    const QString target = m_server.url(QStringLiteral("/dest.html?") + query);
    const QByteArray targetPath = "/dest.html?" + query.toUtf8();

    QVERIFY(m_host->clickElement(element));
    QVERIFY(m_host->waitFor(QStringLiteral("qxtest.count('onLinkClicked', 'v0') === 1")));
    QCOMPARE(m_host->js(QStringLiteral("String(qxtest.last('onLinkClicked', 'v0').args[0])")).toString(), target);
    QVERIFY(m_host->js(QStringLiteral("qxtest.last('onLinkClicked', 'v0').sameSender")).toBool());
    // The click itself navigates nothing.
    QCOMPARE(viewHref(), links);
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onLoadStarted')")).toInt(), 0);
    QCOMPARE(m_server.requestCount(targetPath), 0);

    // The host follows the link as the page would have.
    const QString follow = QStringLiteral("v0.autoNav(String(qxtest.last('onLinkClicked', 'v0').args[0]))");
    if (loadsInto == QLatin1String("view")) {
        QVERIFY(m_host->runAndWaitLoad(follow));
        QCOMPARE(viewHref(), target);
        return;
    }
    m_host->js(follow);
    if (!loadsInto.isEmpty()) {
        const QString frame = QStringLiteral("document.getElementById('%1')").arg(loadsInto);
        QTRY_COMPARE(m_host->viewJs(frame + QStringLiteral(".contentWindow.location.href")).toString(), target);
        QCOMPARE(m_host->viewJs(frame + QStringLiteral(".getAttribute('src')")).toString(), target);
        QCOMPARE(m_server.requestCount(targetPath), 1);
        QCOMPARE(viewHref(), links);
        return;
    }
    // Nothing may load: no frame was pointed at the target, and a full load
    // of another page lets any stray request show.
    QCOMPARE(m_host->viewJs(QStringLiteral(
            "[].filter.call(document.querySelectorAll('iframe'), function (f) { return f.getAttribute('src') !== '/side.html'"
            " && f.getAttribute('src') !== '/child.html'; }).length")).toInt(), 0);
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/sentinel.html")))));
    QCOMPARE(m_server.requestCount(targetPath), 0);
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onLoadStarted')")).toInt(), 1);
}

void tst_Navigation::pressOutsideLink()
{
    QVERIFY(loadLinks());
    QVERIFY(m_host->clickElement(QStringLiteral("document.getElementById('plain')")));
    // Pressing after a link press: the record moves to the plain element.
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.autoNav('%1')").arg(m_server.url(QStringLiteral("/dest.html?plain")))));
    QCOMPARE(viewHref(), m_server.url(QStringLiteral("/dest.html?plain")));
    // No new press: the record stays empty and the view loads again.
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.autoNav('%1')").arg(m_server.url(QStringLiteral("/dest.html?again")))));
    QCOMPARE(viewHref(), m_server.url(QStringLiteral("/dest.html?again")));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onLinkClicked')")).toInt(), 0);
}

void tst_Navigation::autoNavWithoutPressActsAsNav()
{
    TestHost fresh;
    QVERIFY(fresh.start());
    QVERIFY(fresh.runAndWaitLoad(QStringLiteral("v0.autoNav('%1')").arg(m_server.url(QStringLiteral("/dest.html?fresh")))));
    QCOMPARE(fresh.viewJs(QStringLiteral("location.href")).toString(), m_server.url(QStringLiteral("/dest.html?fresh")));
}

void tst_Navigation::pressedFrameGone()
{
    // A link pressed in a child frame, whose document then goes away.
    QVERIFY(loadLinks());
    QVERIFY(m_host->clickElement(childElement("up")));
    QVERIFY(m_host->waitFor(QStringLiteral("qxtest.count('onLinkClicked', 'v0') === 1")));
    // eval runs in the main frame even when the press was in a child frame.
    QCOMPARE(m_host->js(QStringLiteral("v0.eval('1+1')")).toInt(), 2);
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("links"));

    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<p>no frames here</p>')")));
    m_host->js(QStringLiteral("v0.autoNav('%1')").arg(m_server.url(QStringLiteral("/dest.html?gone"))));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/sentinel.html")))));
    QCOMPARE(m_server.requestCount("/dest.html?gone"), 0);
}

void tst_Navigation::htmlAndEval()
{
    QCOMPARE(m_host->js(QStringLiteral("v0.html('<p id=\"p\">one</p>')")).toString(), QString());
    QCOMPARE(m_host->viewJs(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("one"));

    // A base URL for relative links, taken as given.
    const QString base = m_server.url(QStringLiteral("/base/"));
    QCOMPARE(m_host->js(QStringLiteral("v0.html('<a id=\"rel\" href=\"dest.html\">r</a>', '%1')").arg(base)).toString(), QString());
    QCOMPARE(m_host->viewJs(QStringLiteral("document.getElementById('rel').href")).toString(), base + QStringLiteral("dest.html"));

    // No argument, or a number: read, never replace.
    const QString before = m_host->js(QStringLiteral("v0.html()")).toString();
    QVERIFY(before.contains(QStringLiteral("id=\"rel\"")));
    QCOMPARE(m_host->js(QStringLiteral("v0.html(5)")).toString(), before);
    QCOMPARE(m_host->js(QStringLiteral("v0.html()")).toString(), before);

    QCOMPARE(m_host->js(QStringLiteral("v0.eval('1+1')")).toInt(), 2);
    QCOMPARE(m_host->js(QStringLiteral("JSON.stringify(v0.eval('({a: [1, \"b\"]})'))")).toString(),
             QStringLiteral("{\"a\":[1,\"b\"]}"));
}

void tst_Navigation::badInput_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("loadsNothing");

    QTest::newRow("nav undefined") << "v0.nav(undefined)" << true;
    QTest::newRow("nav null") << "v0.nav(null)" << true;
    QTest::newRow("nav object") << "v0.nav({})" << false;
    QTest::newRow("nav malformed host") << "v0.nav('http://[::1')" << false;
    QTest::newRow("nav colons") << "v0.nav(':/:/::')" << false;
    QTest::newRow("nav control characters") << "v0.nav('\\u0000\\u0001\\n\\r\\t')" << false;
    QTest::newRow("nav no resource") << "v0.nav(':/no/such/resource')" << false;
    QTest::newRow("autoNav undefined") << "v0.autoNav(undefined)" << true;
    QTest::newRow("autoNav malformed") << "v0.autoNav('http://exa mple.com:99999/%zz')" << false;
    QTest::newRow("html undefined") << "v0.html(undefined)" << true;
    QTest::newRow("html null") << "v0.html(null, null)" << true;
    QTest::newRow("html malformed base") << "v0.html('<p>x</p>', 'http://[::1')" << false;
    QTest::newRow("eval undefined") << "v0.eval(undefined)" << true;
    QTest::newRow("eval empty") << "v0.eval('')" << true;
    QTest::newRow("eval syntax error") << "v0.eval('}{')" << true;
    QTest::newRow("eval throws") << "v0.eval('throw new Error(1)')" << true;
}

void tst_Navigation::badInput()
{
    QFETCH(QString, call);
    QFETCH(bool, loadsNothing);
    QVERIFY(loadLinks());
    // A press first, so that autoNav walks a real record.
    QVERIFY(m_host->clickElement(QStringLiteral("document.getElementById('hostile')")));
    m_host->js(QStringLiteral("try { window.badResult = %1; } catch (e) { window.badResult = 'threw'; }").arg(call));
    // Whatever the call started has to end before the next load.
    QVERIFY(m_host->waitFor(QStringLiteral("qxtest.count('onLoadStarted') === qxtest.count('onLoadFinished')")));
    if (loadsNothing)
        QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onLoadStarted')")).toInt(), 0);
    // The view still works afterwards.
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav('%1')").arg(m_server.url(QStringLiteral("/sentinel.html")))));
    QCOMPARE(m_host->viewJs(QStringLiteral("document.title")).toString(), QStringLiteral("sentinel"));
    QCOMPARE(m_host->js(QStringLiteral("v0.eval('2+3')")).toInt(), 5);
}

QTEST_MAIN(tst_Navigation)
#include "tst_navigation.moc"
