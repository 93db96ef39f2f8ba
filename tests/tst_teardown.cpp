// SPDX-License-Identifier: MIT
#include "TestHost.h"

#include <QxWebKitPluginInterface.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

namespace {

const char fileInputPage[] =
        "<body style=\"margin:0\"><input id=\"f\" type=\"file\" %1"
        "style=\"position:absolute;left:20px;top:20px;width:300px;height:40px\"></body>";

const char removeView[] = "var o = document.getElementById('v0'); o.parentNode.removeChild(o);";

// Plays the host application: once a modal dialog of the given class is open,
// it removes the <object> from the host page (a UI reset on a timer), or
// replaces the host page. A dialog still open after that is closed, as a user
// would.
class Remover : public QObject
{
public:
    Remover(TestHost &host, const QByteArray &dialogClass, bool leavePage)
        : m_host(host)
        , m_dialogClass(dialogClass)
        , m_leavePage(leavePage)
    {
        connect(&m_timer, &QTimer::timeout, this, &Remover::tick);
        m_timer.start(20);
    }

    bool removed = false;

private:
    void tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (removed) {
            if (modal)
                modal->close();
            return;
        }
        if (!modal || !modal->isVisible() || !modal->inherits(m_dialogClass.constData()))
            return;
        removed = true;
        if (m_leavePage)
            m_host.startWithHtml(QStringLiteral("<p>another host page</p>"));
        else
            m_host.js(QString::fromLatin1(removeView));
    }

    TestHost &m_host;
    const QByteArray m_dialogClass;
    const bool m_leavePage;
    QTimer m_timer;
};

// What a host heard of a view, through string-based connections.
class Listener : public QObject
{
    Q_OBJECT
public:
    QStringList heard;
public slots:
    void viewDestroyed() { heard.append(QStringLiteral("destroyed")); }
    void titleChanged(const QString &title) { heard.append(title); }
};

enum class HostConnection { FunctorWithoutContext, FunctorInViewContext, FunctorInOtherContext, StringBased, HostPageScript };

} // namespace

Q_DECLARE_METATYPE(HostConnection)

// A view torn down from inside one of its own modal loops: nothing freed is
// touched (run under the sanitizer build), and the host page carries on.
class tst_Teardown : public QObject
{
    Q_OBJECT

private slots:
    void removedInsideModal_data();
    void removedInsideModal();
    void removedByHandler_data();
    void removedByHandler();
    void closedFromScript_data();
    void closedFromScript();
    void topLevelViewDeletedOnClose();
    void hostConnectionsHearTheEnd_data();
    void hostConnectionsHearTheEnd();

private:
    // Opens the page's file input with a real click, posted so that no
    // caller holds the widget while the chooser runs.
    static bool postClickOnFileInput(TestHost &host, bool multiple = false);
    static void checkHostCarriesOn(TestHost &host, const QPointer<QObject> &view);
};

bool tst_Teardown::postClickOnFileInput(TestHost &host, bool multiple)
{
    const QString page = QString::fromLatin1(fileInputPage).arg(multiple ? QStringLiteral("multiple ") : QString());
    if (!host.runAndWaitLoad(QStringLiteral("v0.html(%1)").arg(TestHost::jsString(page))))
        return false;
    QWidget *widget = qobject_cast<QWidget *>(host.view(0));
    const QPoint at = host.elementCentre(QStringLiteral("document.getElementById('f')"));
    if (!widget || !widget->rect().contains(at))
        return false;
    const QPoint global = widget->mapToGlobal(at);
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
    return true;
}

void tst_Teardown::checkHostCarriesOn(TestHost &host, const QPointer<QObject> &view)
{
    QTRY_VERIFY_WITH_TIMEOUT(!view, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
    QVERIFY(host.js(QStringLiteral("document.getElementById('v0') === null")).toBool());
    QCOMPARE(host.js(QStringLiteral("1 + 1")).toInt(), 2);
    // The host can embed a new view at once.
    host.js(QStringLiteral("var n = document.createElement('object'); n.id = 'v1';"
                           "n.type = '" QxWebKitPluginInterface_mimeType "'; document.body.appendChild(n);"));
    QVERIFY(host.waitFor(QStringLiteral("typeof document.getElementById('v1').html === 'function'")));
}

void tst_Teardown::removedInsideModal_data()
{
    QTest::addColumn<QString>("viewScript"); // run in the view on a timer; empty: a click on a file input
    QTest::addColumn<QString>("hostScript"); // run in the host page on a timer
    QTest::addColumn<QByteArray>("dialogClass");
    QTest::addColumn<bool>("leavePage"); // else the object is removed

    QTest::newRow("alert box") << "alert('box')" << "" << QByteArray("QMessageBox") << false;
    QTest::newRow("confirm box") << "confirm('box?')" << "" << QByteArray("QMessageBox") << false;
    QTest::newRow("prompt") << "prompt('name?', 'x')" << "" << QByteArray("QInputDialog") << false;
    QTest::newRow("file chooser") << "" << "" << QByteArray("QFileDialog") << false;
    QTest::newRow("chooser of several files") << "" << "multiple" << QByteArray("QFileDialog") << false;
    QTest::newRow("print preview") << "" << "v0.printPreview()" << QByteArray("QPrintPreviewDialog") << false;
    QTest::newRow("box from a handler's eval")
            << "alert('outer')"
            << "qxtest.handlers.onAlert = function (sender, e) { e.system(false); sender.eval('confirm(\"inner\")'); };"
               "qxtest.handlers.onConfirm = function (sender, e) { e.system(true); };"
            << QByteArray("QMessageBox") << false;
    QTest::newRow("alert box, host page left") << "alert('box')" << "" << QByteArray("QMessageBox") << true;
    QTest::newRow("prompt, host page left") << "prompt('name?', 'x')" << "" << QByteArray("QInputDialog") << true;
    QTest::newRow("file chooser, host page left") << "" << "" << QByteArray("QFileDialog") << true;
}

void tst_Teardown::removedInsideModal()
{
    QFETCH(QString, viewScript);
    QFETCH(QString, hostScript);
    QFETCH(QByteArray, dialogClass);
    QFETCH(bool, leavePage);

    TestHost host;
    QVERIFY(host.start(1, 640, 400));
    const QPointer<QObject> view = host.view(0);
    QVERIFY(view);
    Remover remover(host, dialogClass, leavePage);
    if (hostScript.startsWith(QLatin1String("qxtest.handlers"))) {
        host.js(hostScript);
        hostScript.clear();
    }
    if (!viewScript.isEmpty()) {
        host.viewJs(QStringLiteral("setTimeout(function () { %1; document.title = 'after'; }, 0)").arg(viewScript));
    } else if (hostScript.isEmpty() || hostScript == QLatin1String("multiple")) {
        QVERIFY(postClickOnFileInput(host, !hostScript.isEmpty()));
        hostScript.clear();
    }
    if (!hostScript.isEmpty())
        host.js(QStringLiteral("setTimeout(function () { %1; }, 0)").arg(hostScript));

    QTRY_VERIFY_WITH_TIMEOUT(remover.removed, 20000);
    checkHostCarriesOn(host, view);
}

void tst_Teardown::removedByHandler_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("viewScript"); // empty: a click on a file input
    QTest::addColumn<bool>("system");

    QTest::newRow("onAlert, built-in box after") << "onAlert" << "alert('x')" << true;
    QTest::newRow("onAlert, no box") << "onAlert" << "alert('x')" << false;
    QTest::newRow("onConfirm, built-in box after") << "onConfirm" << "confirm('x?')" << true;
    QTest::newRow("onConfirm, no box") << "onConfirm" << "confirm('x?')" << false;
    QTest::newRow("onChooseFile, built-in chooser after") << "onChooseFile" << "" << true;
    QTest::newRow("onChooseFile, no chooser") << "onChooseFile" << "" << false;
}

void tst_Teardown::removedByHandler()
{
    QFETCH(QString, signal);
    QFETCH(QString, viewScript);
    QFETCH(bool, system);

    TestHost host;
    QVERIFY(host.start(1, 640, 400));
    const QPointer<QObject> view = host.view(0);
    QVERIFY(view);
    host.js(QStringLiteral("qxtest.handlers.%1 = function (sender, e) { e.system(%2); e.message('answer'); %3 }")
                    .arg(signal, system ? QStringLiteral("true") : QStringLiteral("false"), QString::fromLatin1(removeView)));
    // Whatever dialog follows the handler is closed, as a user would.
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(20);
    if (viewScript.isEmpty())
        QVERIFY(postClickOnFileInput(host));
    else
        host.viewJs(QStringLiteral("setTimeout(function () { %1; document.title = 'after'; }, 0)").arg(viewScript));
    checkHostCarriesOn(host, view);
}

void tst_Teardown::closedFromScript_data()
{
    QTest::addColumn<bool>("leavePage"); // else the object is removed

    QTest::newRow("then the object removed") << false;
    QTest::newRow("then the host page left") << true;
}

void tst_Teardown::closedFromScript()
{
    QFETCH(bool, leavePage);

    TestHost host;
    QVERIFY(host.start(1, 640, 400));
    const QPointer<QObject> view = host.view(0);
    QVERIFY(view);
    QVERIFY(host.js(QStringLiteral("v0.close()")).toBool());
    // QtWebKit still holds the embedded view: it hides and stays.
    QTest::qWait(50);
    QVERIFY(view);
    QVERIFY(!qobject_cast<QWidget *>(view.data())->isVisible());
    QCOMPARE(host.viewJs(QStringLiteral("1 + 1")).toInt(), 2);
    host.js(QStringLiteral("v0.show()"));
    QVERIFY(qobject_cast<QWidget *>(view.data())->isVisible());
    QVERIFY(host.js(QStringLiteral("v0.close()")).toBool());

    if (leavePage)
        QVERIFY(host.startWithHtml(QStringLiteral("<p>another host page</p>")));
    else
        host.js(QString::fromLatin1(removeView));
    QTRY_VERIFY_WITH_TIMEOUT(!view, 10000);
    QCOMPARE(host.js(QStringLiteral("1 + 1")).toInt(), 2);
    if (leavePage)
        QVERIFY(host.startWithHtml(QStringLiteral("<p>and another</p>")));
}

void tst_Teardown::topLevelViewDeletedOnClose()
{
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    auto *plugin = qobject_cast<QxWebKitPluginInterface *>(loader.instance());
    QVERIFY2(plugin, qPrintable(loader.errorString()));
    const QPointer<QObject> view = plugin->create(QStringLiteral(QxWebKitPluginInterface_mimeType), QUrl(), {}, {});
    QVERIFY(view);
    QWidget *widget = qobject_cast<QWidget *>(view.data());
    widget->show();
    QVERIFY(widget->close());
    QTRY_VERIFY_WITH_TIMEOUT(!view, 10000);
}

void tst_Teardown::hostConnectionsHearTheEnd_data()
{
    QTest::addColumn<HostConnection>("connection");

    QTest::newRow("functor, no context object") << HostConnection::FunctorWithoutContext;
    QTest::newRow("functor, the view as context") << HostConnection::FunctorInViewContext;
    QTest::newRow("functor, another context object") << HostConnection::FunctorInOtherContext;
    QTest::newRow("SIGNAL and SLOT, another object") << HostConnection::StringBased;
    QTest::newRow("host page script") << HostConnection::HostPageScript;
}

// However a host connects to the view's signals, it hears the last title
// the view takes and the view's destroyed as the host page removes it.
void tst_Teardown::hostConnectionsHearTheEnd()
{
    QFETCH(HostConnection, connection);

    TestHost host;
    QVERIFY(host.start(1, 300, 200));
    QWebView *view = qobject_cast<QWebView *>(host.view(0));
    QVERIFY(view);
    const QPointer<QWebView> guard = view;
    Listener listener;
    QStringList &heard = listener.heard;
    const auto title = [&heard](const QString &text) { heard.append(text); };
    const auto destroyed = [&heard] { heard.append(QStringLiteral("destroyed")); };
    switch (connection) {
    case HostConnection::FunctorWithoutContext:
        connect(view, &QWebView::titleChanged, title);
        connect(view, &QObject::destroyed, destroyed);
        break;
    case HostConnection::FunctorInViewContext:
        connect(view, &QWebView::titleChanged, view, title);
        connect(view, &QObject::destroyed, view, destroyed);
        break;
    case HostConnection::FunctorInOtherContext:
        connect(view, &QWebView::titleChanged, &listener, title);
        connect(view, &QObject::destroyed, &listener, destroyed);
        break;
    case HostConnection::StringBased:
        QVERIFY(connect(view, SIGNAL(titleChanged(QString)), &listener, SLOT(titleChanged(QString))));
        QVERIFY(connect(view, SIGNAL(destroyed()), &listener, SLOT(viewDestroyed())));
        break;
    case HostConnection::HostPageScript:
        host.js(QStringLiteral("window.heard = []; v0.titleChanged.connect(function (t) { heard.push(t); });"
                               "v0.destroyed.connect(function () { heard.push('destroyed'); });"));
        break;
    }
    host.js(QStringLiteral("v0.eval(\"document.title = 'last'\"); %1").arg(QString::fromLatin1(removeView)));
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
    if (connection == HostConnection::HostPageScript)
        heard = host.js(QStringLiteral("heard")).toStringList();
    QCOMPARE(heard, QStringList({ QStringLiteral("last"), QStringLiteral("destroyed") }));
    QCOMPARE(host.js(QStringLiteral("1 + 1")).toInt(), 2);
}

QTEST_MAIN(tst_Teardown)
#include "tst_teardown.moc"
