// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include "TestHttpServer.h"
#include <QxHostPluginFactory.h>
#include <QxWebKitPluginInterface.h>

#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QMovie>
#include <QtNetwork/QAbstractNetworkCache>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookieJar>
#include <QtTest/QtTest>
#include <QtWebKit/QWebPluginFactory>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

namespace {

constexpr int viewCount = 200;

// A one-frame GIF for the loading overlay.
const unsigned char gifBytes[] = { 0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0,
                                   0xff, 0xff, 0xff, 0x21, 0xf9, 4, 1, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0,
                                   1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b };

// Receives objects from a page's script, so that objects with no Qt parent
// (the page's InvokeMe) can be tracked from C++ too.
class Catcher : public QObject
{
    Q_OBJECT
public:
    QPointer<QObject> caught;
public slots:
    void take(QObject *object) { caught = object; }
};

} // namespace

class tst_Lifetime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void viewsLeaveNothingBehind_data();
    void viewsLeaveNothingBehind();

private:
    // Every object of ours that a view brings, found from the outside.
    QList<QPointer<QObject>> objectsOf(QWebView *view);

    TestHttpServer m_server;
    QTemporaryDir m_dir;
    QString m_gif;
};

void tst_Lifetime::initTestCase()
{
    QVERIFY(m_server.listen());
    m_server.setRoute("/page", "<html><head><title>t</title></head><body><p>page</p>"
                               "<script>document.cookie = 'seen=1';</script></body></html>");
    QVERIFY(m_dir.isValid());
    m_gif = m_dir.filePath(QStringLiteral("loading.gif"));
    QFile gif(m_gif);
    QVERIFY(gif.open(QIODevice::WriteOnly));
    gif.write(reinterpret_cast<const char *>(gifBytes), sizeof gifBytes);
}

QList<QPointer<QObject>> tst_Lifetime::objectsOf(QWebView *view)
{
    QList<QPointer<QObject>> objects;
    QWebPage *page = view->page();
    objects << view << page;
    QObject *callback = nullptr;
    for (QObject *child : page->children()) {
        if (qstrcmp(child->metaObject()->className(), "QxCallBackEvent") == 0)
            callback = child;
    }
    objects << callback << page->pluginFactory();
    objects << page->networkAccessManager() << page->networkAccessManager()->cookieJar()
            << page->networkAccessManager()->cache();
    QLabel *label = view->findChild<QLabel *>();
    objects << label << view->layout() << (label ? label->movie() : nullptr);

    Catcher catcher;
    page->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("qxCatcher"), &catcher);
    page->mainFrame()->evaluateJavaScript(QStringLiteral("qxCatcher.take(window.InvokeMe); delete window.qxCatcher;"));
    objects << catcher.caught;
    return objects;
}

void tst_Lifetime::viewsLeaveNothingBehind_data()
{
    QTest::addColumn<bool>("reloadHost");
    QTest::newRow("host page adds and removes objects") << false;
    QTest::newRow("host page shown again") << true;
}

// Views with every optional part in use (cookie jar, rebuilt overlay, a
// loaded page) go away with their element and take all of it with them.
void tst_Lifetime::viewsLeaveNothingBehind()
{
    QFETCH(bool, reloadHost);
    TestHost host;
    QVERIFY(host.startWithHtml(QStringLiteral("<html><body></body></html>")));
    const QString cookies = m_dir.filePath(QStringLiteral("cookies"));

    QList<QPointer<QObject>> tracked;
    const int perHostPage = reloadHost ? 4 : 1;
    for (int created = 0; created < viewCount; created += perHostPage) {
        if (reloadHost) {
            QString objects;
            for (int i = 0; i < perHostPage; ++i)
                objects += QStringLiteral("<object id=\"v%1\" type=\"" QxWebKitPluginInterface_mimeType "\" width=\"200\" height=\"150\"></object>").arg(i);
            QVERIFY(host.startWithHtml(QStringLiteral("<html><body>%1</body></html>").arg(objects)));
        } else {
            host.js(QStringLiteral("var o = document.createElement('object'); o.id = 'v0';"
                                   "o.type = '" QxWebKitPluginInterface_mimeType "'; o.width = 200; o.height = 150;"
                                   "document.body.appendChild(o);"));
        }
        for (int i = 0; i < perHostPage; ++i) {
            const QString v = QStringLiteral("v%1").arg(i);
            QVERIFY(host.waitFor(QStringLiteral("typeof %1.html === 'function'").arg(v)));
            host.js(QStringLiteral("%1.setCookiePath(%2); %1.setLoadingVisible(true, %3, 16, 16);"
                                   "%1.setLoadingVisible(true, %3, 16, 16); %1.insertScript('k', 'var injected = 1;');")
                            .arg(v, TestHost::jsString(cookies), TestHost::jsString(m_gif)));
        }
        // One view of each round loads a real page through the network stack.
        QSignalSpy loaded(host.view(0), SIGNAL(loadFinished(bool)));
        host.js(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QStringLiteral("/page")))));
        QVERIFY(loaded.wait(10000));
        QCOMPARE(host.js(QStringLiteral("v0.getCookie('seen')")).toString(), QStringLiteral("1"));

        const QList<QObject *> views = host.factory()->createdObjects();
        QCOMPARE(views.size(), perHostPage);
        for (QObject *object : views) {
            const QList<QPointer<QObject>> objects = objectsOf(qobject_cast<QWebView *>(object));
            for (const QPointer<QObject> &part : objects)
                QVERIFY2(part, "a view lacks one of its parts");
            tracked += objects;
        }
        if (reloadHost)
            QVERIFY(host.startWithHtml(QStringLiteral("<html><body></body></html>")));
        else
            host.js(QStringLiteral("document.body.removeChild(v0)"));
        QTRY_VERIFY(host.factory()->createdObjects().isEmpty());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(tracked.size(), viewCount * 11);
    QStringList alive;
    for (const QPointer<QObject> &object : tracked) {
        if (object)
            alive << QString::fromLatin1(object->metaObject()->className());
    }
    QVERIFY2(alive.isEmpty(), qPrintable(alive.join(QLatin1Char(' '))));
}

QTEST_MAIN(tst_Lifetime)
#include "tst_lifetime.moc"
