// SPDX-License-Identifier: MIT
#include "TestHost.h"

#include <QxHostPluginFactory.h>
#include <QxWebKitPluginInterface.h>
#include <QxHostView.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebInspector>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>

// The Web Inspector from the host kit, on a real X server: developer extras
// and "Inspect" only while a host turns it on, the inspector's own page
// showing the inspected document, and QtWebKit's remote inspector.
namespace {

bool developerExtras(QWebView *view)
{
    return view->page()->settings()->testAttribute(QWebSettings::DeveloperExtrasEnabled);
}

// How a context menu is asked for: a context menu event sent to the widget,
// or a real press of the right mouse button, from which Qt makes one.
enum class MenuRequest { Event, RightClick };

// The texts of the context menu a right click on widget opens (at `at`, by
// default its centre); the action named `trigger`, if any, is triggered.
// `owner`, if given, is set to the widget the menu belongs to.
QStringList contextMenu(QWidget *widget, const QString &trigger = QString(), QPoint at = QPoint(-1, -1),
                        MenuRequest request = MenuRequest::Event, QWidget **owner = nullptr)
{
    QStringList texts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        watch.stop();
        if (owner)
            *owner = menu->parentWidget();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            texts.append(action->text());
            if (!trigger.isEmpty() && action->text() == trigger)
                chosen = action;
        }
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    watch.start(20);
    QTimer::singleShot(3000, &watch, &QTimer::stop);
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    if (request == MenuRequest::RightClick) {
        // Through the window, as the window system delivers it: the widget
        // form of mouseClick skips the step that makes the menu event.
        QWidget *window = widget->window();
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, widget->mapTo(window, at));
    } else {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
    }
    QTest::qWait(100);
    return texts;
}

// The text the inspector's own page shows once it has loaded and asked the
// inspected page for its document; empty when it never does. That page is of
// a class of QtWebKit's whose type information cannot be read (typeid on it
// crashes), so the sanitizer's check of its type is left out here.
__attribute__((no_sanitize("vptr")))
QString inspectorText(QWebInspector *inspector, const QString &wanted)
{
    QElapsedTimer timer;
    timer.start();
    QString text;
    while (timer.elapsed() < 20000) {
        if (QWebView *frontEnd = inspector->findChild<QWebView *>()) {
            text = frontEnd->page()->mainFrame()->evaluateJavaScript(
                    QStringLiteral("document.body ? document.body.innerText : ''")).toString();
            if (text.contains(wanted))
                return text;
        }
        QTest::qWait(50);
    }
    return text;
}

QByteArray httpGet(const QUrl &url)
{
    QNetworkAccessManager manager;
    QScopedPointer<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QSignalSpy finished(reply.data(), &QNetworkReply::finished);
    if (!finished.wait(10000) || reply->error() != QNetworkReply::NoError)
        return QByteArray();
    return reply->readAll();
}

} // namespace

Q_DECLARE_METATYPE(MenuRequest)

class tst_Inspector : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void offByDefault();
    void noHostMenuFromTheView_data();
    void noHostMenuFromTheView();
    void inspectorShowsTheDocument_data();
    void inspectorShowsTheDocument();
    void inspectFromTheContextMenu_data();
    void inspectFromTheContextMenu();
    void laterViewsAndNewPages();
    void offAgainPutsBack();
    void remoteInspectorListsThePages();

private:
    QxHostView *hostView() const { return static_cast<QxHostView *>(m_host->hostView()); }
    QWebView *embedded(int index = 0) const { return qobject_cast<QWebView *>(m_host->view(index)); }
    // The host view as a main window's central widget, shown on the screen.
    bool showInMainWindow();

    TestHost *m_host = nullptr;
    QMainWindow *m_window = nullptr;
};

void tst_Inspector::init()
{
    m_host = new TestHost(this);
    QVERIFY(m_host->start(1, 400, 300));
    QCOMPARE(m_host->js(QStringLiteral("v0.html('<title>Inspected</title><div id=\"qx-marker\"><span class=\"qx-inner\">text</span></div>',"
                                       " 'file:///qx/inspected.html')")).toString(), QString());
}

void tst_Inspector::cleanup()
{
    delete m_window;
    m_window = nullptr;
    delete m_host;
    m_host = nullptr;
}

void tst_Inspector::offByDefault()
{
    QVERIFY(!hostView()->isInspectorEnabled());
    QVERIFY(!developerExtras(hostView()));
    QVERIFY(!developerExtras(embedded()));
    // The view's own policy: no context menu at all.
    QCOMPARE(embedded()->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(contextMenu(embedded()).isEmpty());
    QVERIFY(contextMenu(hostView()).contains(QStringLiteral("Reload")));
    QVERIFY(!contextMenu(hostView()).contains(QStringLiteral("Inspect")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("showInspector: the inspector is off")));
    QVERIFY(!hostView()->showInspector(embedded()));
}

void tst_Inspector::noHostMenuFromTheView_data()
{
    QTest::addColumn<MenuRequest>("request");
    QTest::addColumn<int>("policy"); // set on the view by the host; -1: the view's own
    QTest::addColumn<bool>("inspector");

    QTest::newRow("event") << MenuRequest::Event << -1 << false;
    QTest::newRow("right click") << MenuRequest::RightClick << -1 << false;
    // Without actions this policy, too, leaves the event to the parent.
    QTest::newRow("event, host's actions policy") << MenuRequest::Event << int(Qt::ActionsContextMenu) << false;
    QTest::newRow("event, inspector on") << MenuRequest::Event << -1 << true;
    QTest::newRow("right click, inspector on") << MenuRequest::RightClick << -1 << true;
}

// A right click in an embedded view never reaches the host page's menu,
// whose "Reload" would reload the host page and end every view in it; with
// the inspector on, the view's own menu offers "Inspect".
void tst_Inspector::noHostMenuFromTheView()
{
    QFETCH(MenuRequest, request);
    QFETCH(int, policy);
    QFETCH(bool, inspector);

    QVERIFY(showInMainWindow());
    if (policy >= 0)
        embedded()->setContextMenuPolicy(Qt::ContextMenuPolicy(policy));
    hostView()->setInspectorEnabled(inspector);
    const QPointer<QObject> view = m_host->view(0);
    QSignalSpy hostLoads(hostView(), &QWebView::loadStarted);
    const QPoint marker = m_host->elementCentre(QStringLiteral("document.getElementById('qx-marker')"));
    QWidget *owner = nullptr;
    const QStringList menu = contextMenu(embedded(), QString(), marker, request, &owner);
    if (inspector) {
        QVERIFY2(menu.contains(QStringLiteral("Inspect")), qPrintable(menu.join(QLatin1Char('|'))));
        QCOMPARE(owner, embedded());
    } else {
        QVERIFY2(menu.isEmpty(), qPrintable(menu.join(QLatin1Char('|'))));
    }
    QTest::qWait(100);
    QCOMPARE(hostLoads.count(), 0);
    QVERIFY(view);
}

void tst_Inspector::inspectorShowsTheDocument_data()
{
    QTest::addColumn<bool>("mainWindow");
    QTest::addColumn<bool>("hostPage");

    QTest::newRow("embedded view, docked in the main window") << true << false;
    QTest::newRow("embedded view, in a window of its own") << false << false;
    QTest::newRow("host page, docked in the main window") << true << true;
}

bool tst_Inspector::showInMainWindow()
{
    m_window = new QMainWindow;
    m_window->setCentralWidget(hostView());
    m_window->resize(1200, 900);
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window);
}

void tst_Inspector::inspectorShowsTheDocument()
{
    QFETCH(bool, mainWindow);
    QFETCH(bool, hostPage);

    if (mainWindow) {
        QVERIFY(showInMainWindow());
    }
    hostView()->setInspectorEnabled(true);
    QWebView *inspected = hostPage ? static_cast<QWebView *>(hostView()) : embedded();
    QWebInspector *inspector = hostView()->showInspector(hostPage ? nullptr : embedded());
    QVERIFY(inspector);
    QCOMPARE(inspector->page(), inspected->page());
    QTRY_VERIFY(inspector->isVisible());
    if (mainWindow) {
        QDockWidget *dock = qobject_cast<QDockWidget *>(inspector->parentWidget());
        QVERIFY(dock);
        QCOMPARE(m_window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    } else {
        QVERIFY(inspector->isWindow());
    }
    // Its Elements panel lists the inspected document's elements.
    // (It writes attributes with zero-width spaces after the '='.)
    // The host page holds the <object>, whose type the inspector shows with
    // a zero-width space after its '/'.
    const QString objectType = QStringLiteral(QxWebKitPluginInterface_mimeType).section(QLatin1Char('/'), 1);
    const QString wanted = hostPage ? objectType : QStringLiteral("qx-marker");
    const QString text = inspectorText(inspector, wanted);
    QVERIFY2(text.contains(wanted), qPrintable(text.left(2000)));
    // And only its own: the host page holds the other.
    QVERIFY(!text.contains(hostPage ? QStringLiteral("qx-marker") : objectType));
    // Asked again, the same inspector comes back.
    QCOMPARE(hostView()->showInspector(hostPage ? nullptr : embedded()), inspector);
}

// Again with the hosts before gone, inspectors open: what QtWebKit queues as
// an inspector leaves its page must not outlive the page (it crashed the
// process soon after, about every third host).
void tst_Inspector::inspectFromTheContextMenu_data()
{
    QTest::addColumn<int>("hostsBefore");
    for (int hosts = 0; hosts < 3; ++hosts)
        QTest::addRow("%d hosts before", hosts) << hosts;
}

void tst_Inspector::inspectFromTheContextMenu()
{
    QFETCH(int, hostsBefore);
    for (int host = 0; host <= hostsBefore; ++host) {
        if (host > 0) {
            cleanup();
            // What the teardown left queued runs here.
            QTest::qWait(300);
            init();
        }
        QVERIFY(showInMainWindow());
        hostView()->setInspectorEnabled(true);
        QCOMPARE(embedded()->contextMenuPolicy(), Qt::DefaultContextMenu);
        // On the element: the inspector opens with it revealed.
        const QPoint marker = m_host->elementCentre(QStringLiteral("document.getElementById('qx-marker')"));
        QVERIFY(embedded()->rect().contains(marker));
        QVERIFY(contextMenu(embedded(), QStringLiteral("Inspect"), marker).contains(QStringLiteral("Inspect")));
        // One dock for each page, tabs of one another: the embedded view's shows.
        QWebInspector *inspector = nullptr;
        for (QDockWidget *dock : m_window->findChildren<QDockWidget *>()) {
            QWebInspector *docked = qobject_cast<QWebInspector *>(dock->widget());
            QVERIFY(docked);
            if (docked->page() == embedded()->page())
                inspector = docked;
            else
                QVERIFY(!dock->isVisible());
        }
        QVERIFY(inspector);
        QTRY_VERIFY(inspector->parentWidget()->isVisible());
        const QString text = inspectorText(inspector, QStringLiteral("qx-marker"));
        QVERIFY2(text.contains(QStringLiteral("qx-marker")), qPrintable(text.left(3000)));
        // Nothing opened a window of QtWebKit's own beside it.
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<QWebInspector *>(window) || !window->isVisible(), "a second inspector window");
    }
}


void tst_Inspector::laterViewsAndNewPages()
{
    hostView()->setInspectorEnabled(true);
    m_host->js(QStringLiteral("var late = document.createElement('object'); late.type = '" QxWebKitPluginInterface_mimeType "';"
                              " late.width = 200; late.height = 100; document.body.appendChild(late); typeof late.nav"));
    QTRY_VERIFY(embedded(1));
    QVERIFY(developerExtras(embedded(1)));
    QCOMPARE(embedded(1)->contextMenuPolicy(), Qt::DefaultContextMenu);

    // A storage move gives the view a new page at its next load: the
    // inspector follows it there.
    QWebInspector *inspector = hostView()->showInspector(embedded());
    QVERIFY(inspector);
    QWebPage *before = embedded()->page();
    QTemporaryDir storage;
    QVERIFY(storage.isValid());
    m_host->js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(storage.path())));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html('<p id=\"qx-renewed\">renewed</p>', 'file:///qx/renewed.html')")));
    QVERIFY(embedded()->page() != before);
    QVERIFY(developerExtras(embedded()));
    QCOMPARE(inspector->page(), embedded()->page());
}

void tst_Inspector::offAgainPutsBack()
{
    m_window = new QMainWindow;
    m_window->setCentralWidget(hostView());
    m_window->show();
    hostView()->setContextMenuPolicy(Qt::NoContextMenu);
    hostView()->setInspectorEnabled(true);
    QCOMPARE(hostView()->contextMenuPolicy(), Qt::DefaultContextMenu);
    QPointer<QWebInspector> inspector = hostView()->showInspector(embedded());
    QVERIFY(inspector);

    hostView()->setInspectorEnabled(false);
    QVERIFY(!inspector);
    QVERIFY(!m_window->findChild<QDockWidget *>());
    QVERIFY(!developerExtras(hostView()));
    QVERIFY(!developerExtras(embedded()));
    QCOMPARE(hostView()->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(embedded()->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(!contextMenu(embedded()).contains(QStringLiteral("Inspect")));
}

// Last: once started, QtWebKit's server stays for the process.
void tst_Inspector::remoteInspectorListsThePages()
{
    QCOMPARE(m_host->js(QStringLiteral("document.getElementById('v0').objectName")).toString(), QStringLiteral("morvanta-webkit"));
    m_host->js(QStringLiteral("var second = document.createElement('object'); second.type = '" QxWebKitPluginInterface_mimeType "';"
                              " document.body.appendChild(second); second.html('<title>Second</title>', 'file:///qx/second.html')"));
    QTRY_VERIFY(embedded(1));

    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    // What the docs tell a host to do: the server of QtWebKit's WebKit1 pages.
    hostView()->page()->setProperty("_q_webInspectorServerPort", int(port));

    const QString index = QString::fromUtf8(httpGet(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))));
    QVERIFY2(index.contains(QStringLiteral("Remote Web Inspector")), qPrintable(index));
    for (const QString &page : { QStringLiteral("http://host.invalid/"), QStringLiteral("file:///qx/inspected.html"),
                                 QStringLiteral("file:///qx/second.html") })
        QVERIFY2(index.contains(page), qPrintable(index));
    QVERIFY(index.contains(QStringLiteral("/webkit/inspector/UserInterface/Main.html?page=")));
}

QTEST_MAIN(tst_Inspector)
#include "tst_inspector.moc"
