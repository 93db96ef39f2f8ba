// SPDX-License-Identifier: MIT
#include "PlaygroundWindow.h"
#include <QxHostPluginFactory.h>
#include <QxWebKitPluginInterface.h>
#include "ModalPoller.h"
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QFontDatabase>
#include <QtGui/QRawFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QMovie>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpSocket>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWebKit/QWebElement>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebInspector>
#include <QtWebKitWidgets/QWebView>

#include <functional>

Q_LOGGING_CATEGORY(lcPlaygroundTest, "qxwebkit.playgroundtest")

// Runs a function whenever the widget is about to paint.
class PaintWatcher : public QObject
{
public:
    PaintWatcher(QWidget *widget, std::function<void()> painting)
        : m_widget(widget)
        , m_painting(std::move(painting))
    {
        widget->installEventFilter(this);
    }
    ~PaintWatcher() override { m_widget->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            m_painting();
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_painting;
};

// The playground as a user meets it: its window, its host page's panels
// driven by mouse clicks and key presses on their controls, its console, its
// event log, and a grab of what it shows.
class TestPlayground : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loadsALocalPageAndLogsTheLoad();
    void capturePanelShowsPictures_data();
    void capturePanelShowsPictures();
    void tallPictureScrollsWhileTheWindowSaysItWaits();
    void grabShowsTheEmbeddedPage();
    void clickedLinksAreFollowedWithAutoNav();
    void consoleBridgeAndDialogs();
    void cookiePanelListsCookies();
    void loadingOverlayPlaysTheBundledAnimation();
    void secondViewIsToldApartInTheLog();
    void panelsAreThoseOfTheDrivenView();
    void consoleRunsHostScript_data();
    void consoleRunsHostScript();
    void consoleKeepsAHistory();
    void consoleFoldsLongEchoesAndUnfoldsResults();
    void callsSayWhatHappened_data();
    void callsSayWhatHappened();
    void libraryLinesBetweenCallsGoToTheLog();
    void settingsPanelShowsWhatTheViewWasGiven_data();
    void settingsPanelShowsWhatTheViewWasGiven();
    void panelSwitchesFollowTheConsole_data();
    void panelSwitchesFollowTheConsole();
    void panelActionShowsTheJavaScriptItRan_data();
    void panelActionShowsTheJavaScriptItRan();
    void savingAPicture_data();
    void savingAPicture();
    void noPictureSaysWhy_data();
    void noPictureSaysWhy();
    void addingAndRemovingViews();
    void eventLogFiltersPausesAndClears();
    void reloadShowsAnHtmlPageAgain();
    void printPreviewShowsItIsWorking();
    void layoutHolds_data();
    void layoutHolds();
    void logAndConsoleCanBeResized();
    void builtInBoxesCanDrawTheirCaptions();
    void hostObjectOnlyOnTheBundledPage();
    void inspectButtons();
    void inspectorsAreTitledAndBesideTheWindow();
    void stateIsReadFromTheView();
    void consolesReachWhatHappened_data();
    void consolesReachWhatHappened();
    void refusalsSayWhatTheLibrarySays_data();
    void refusalsSayWhatTheLibrarySays();
    void localServerAnswers_data();
    void localServerAnswers();
    void localServerGoesWithThePlayground();
    void companionPanels_data();
    void companionPanels();
    void documentationPicture();
    // Last: after megabyte strings through the slots, QtWebKit was seen to
    // crash in later loads of the process (see tst_hugecontent).
    void addressBarTakesWhatNavTakes();
    void pastingALongLocation_data();
    void pastingALongLocation();

private:
    QVariant js(const QString &script) { return m_window->js(script); }
    bool waitFor(const QString &condition, int timeoutMs = 10000)
    {
        return TestHost::waitFor(m_window->page()->mainFrame(), condition, timeoutMs);
    }
    void click(const QString &id) { js(QStringLiteral("document.getElementById('%1').click()").arg(id)); }
    void setValue(const QString &id, const QString &value);
    void openTab(const QString &name);
    // Real input: the mouse and the keyboard on the host page's elements.
    QRect rectOf(const QString &selector);
    bool clickOn(const QString &selector);
    bool typeInto(const QString &selector, const QString &text);
    bool runInConsole(const QString &code);
    bool driveView(const QString &name);
    QString text(const QString &selector);
    QString lastTranscript(const QString &kind);
    QString outcome() { return text(QStringLiteral("#outcome")); }
    QString settingsRow(const QString &row);
    int eventCount(const QString &signal, const QString &view = QStringLiteral("A"));
    bool navAndWait(const QString &location, const QString &view = QStringLiteral("A"));
    QImage shownPicture();
    QWebInspector *shownInspectorFor(QWebPage *page);
    QWebView *viewNamed(const QString &name);
    // Runs steps on the panels: "#field=value" types into a field ("#console=code"
    // runs code), "select#id=value" chooses, any other selector is clicked.
    void runSteps(const QStringList &steps);

    QTemporaryDir m_dir;
    TestHttpServer m_server;
    QString m_pageUrl;
    QScopedPointer<PlaygroundWindow> m_window;
};

void TestPlayground::setValue(const QString &id, const QString &value)
{
    js(QStringLiteral("(function (e, v) { e.value = v; e.dispatchEvent(new Event('change')); })"
                      "(document.getElementById('%1'), %2)").arg(id, TestHost::jsString(value)));
}

QRect TestPlayground::rectOf(const QString &selector)
{
    const QVariantList r = js(QStringLiteral("(function (e) { if (!e) return null; e.scrollIntoViewIfNeeded();"
                                             " var r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })"
                                             "(document.querySelector(%1))").arg(TestHost::jsString(selector))).toList();
    if (r.size() != 4)
        return QRect();
    return QRectF(r.at(0).toDouble(), r.at(1).toDouble(), r.at(2).toDouble(), r.at(3).toDouble()).toAlignedRect();
}

bool TestPlayground::clickOn(const QString &selector)
{
    const QRect r = rectOf(selector);
    if (r.isEmpty() || !m_window->rect().contains(r.center())) {
        qWarning("no element to click at %s", qPrintable(selector));
        return false;
    }
    QTest::mouseClick(m_window.data(), Qt::LeftButton, Qt::NoModifier, r.center());
    return true;
}

bool TestPlayground::typeInto(const QString &selector, const QString &text)
{
    if (!clickOn(selector))
        return false;
    QTest::keyClick(m_window.data(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window.data(), Qt::Key_Delete);
    QTest::keyClicks(m_window.data(), text);
    // Leaving the field fires its change event, as for a user tabbing on.
    js(QStringLiteral("document.activeElement && document.activeElement.blur()"));
    return js(QStringLiteral("document.querySelector(%1).value").arg(TestHost::jsString(selector))).toString() == text;
}

bool TestPlayground::runInConsole(const QString &code)
{
    if (!clickOn(QStringLiteral("#console")))
        return false;
    QTest::keyClick(m_window.data(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window.data(), Qt::Key_Delete);
    QTest::keyClicks(m_window.data(), code);
    QTest::keyClick(m_window.data(), Qt::Key_Return);
    return text(QStringLiteral("#console")).isEmpty();
}

bool TestPlayground::driveView(const QString &name)
{
    return clickOn(QStringLiteral("#driveViews button[data-view=%1]").arg(name))
        && js(QStringLiteral("playground.active")).toString() == name;
}

QString TestPlayground::text(const QString &selector)
{
    return js(QStringLiteral("(function (e) { return e ? (/^(INPUT|TEXTAREA|SELECT)$/.test(e.tagName) ? e.value : e.textContent) : null; })"
                             "(document.querySelector(%1))").arg(TestHost::jsString(selector))).toString();
}

QString TestPlayground::lastTranscript(const QString &kind)
{
    return js(QStringLiteral("(function () { var items = document.querySelectorAll('#transcript li.%1');"
                             " return items.length ? items[items.length - 1].querySelector('.text').textContent : ''; })()").arg(kind)).toString();
}

QString TestPlayground::settingsRow(const QString &row)
{
    return js(QStringLiteral("(function () { var found = '';"
                             " Array.prototype.forEach.call(document.querySelectorAll('#settingsTable tr'), function (r) {"
                             " if (r.cells[0].textContent === %1) found = r.cells[1].textContent + ' | ' + r.cells[2].textContent; });"
                             " return found; })()").arg(TestHost::jsString(row))).toString();
}

void TestPlayground::openTab(const QString &name)
{
    const int index = js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#tabs button'),"
                                        " function (b) { return b.textContent; }).indexOf('%1')").arg(name)).toInt();
    QVERIFY2(index >= 0, qPrintable(name));
    QVERIFY(clickOn(QStringLiteral("#tabs button:nth-child(%1)").arg(index + 1)));
    QCOMPARE(text(QStringLiteral("#tabs button.active")), name);
}

int TestPlayground::eventCount(const QString &signal, const QString &view)
{
    return js(QStringLiteral("playground.events.filter(function (e) { return e.signal === '%1' && e.view === '%2'; }).length")
                  .arg(signal, view)).toInt();
}

bool TestPlayground::navAndWait(const QString &location, const QString &view)
{
    const int before = eventCount(QStringLiteral("onLoadFinished"), view);
    if (!driveView(view) || !typeInto(QStringLiteral("#address"), location) || !clickOn(QStringLiteral("#nav")))
        return false;
    return waitFor(QStringLiteral("playground.events.filter(function (e) {"
                                  " return e.signal === 'onLoadFinished' && e.view === '%1'; }).length > %2")
                       .arg(view).arg(before), 15000);
}

QImage TestPlayground::shownPicture()
{
    const QString src = js(QStringLiteral("document.getElementById('shot').getAttribute('src') || ''")).toString();
    const QString prefix = QStringLiteral("data:image/png;base64,");
    if (!src.startsWith(prefix))
        return QImage();
    return QImage::fromData(QByteArray::fromBase64(src.mid(prefix.size()).toLatin1()), "PNG");
}

QWebInspector *TestPlayground::shownInspectorFor(QWebPage *page)
{
    const QList<QWidget *> widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        auto *inspector = qobject_cast<QWebInspector *>(widget);
        if (inspector && inspector->page() == page && inspector->isVisible())
            return inspector;
    }
    return nullptr;
}

QWebView *TestPlayground::viewNamed(const QString &name)
{
    for (QObject *view : m_window->pluginFactory()->createdObjects()) {
        if (view->objectName() == name)
            return qobject_cast<QWebView *>(view);
    }
    return nullptr;
}

void TestPlayground::runSteps(const QStringList &steps)
{
    for (QString step : steps) {
        step.replace(QLatin1String("%server%"), m_window->serverUrl().toString())
            .replace(QLatin1String("%dir%"), m_dir.path());
        static const QRegularExpression field(QStringLiteral("^(select)?#[\\w-]+="));
        const int equals = field.match(step).hasMatch() ? step.indexOf(QLatin1Char('=')) : -1;
        const QString selector = step.left(equals);
        const QString value = step.mid(equals + 1);
        if (step.startsWith(QLatin1String("tab:"))) {
            openTab(step.mid(4));
        } else if (step.startsWith(QLatin1String("load:"))) {
            QVERIFY2(navAndWait(m_window->serverUrl().resolved(QUrl(step.mid(5))).toString(),
                                js(QStringLiteral("playground.active")).toString()), qPrintable(step));
        } else if (step == QLatin1String("ctrl+wheel")) {
            QWebView *view = viewNamed(js(QStringLiteral("playground.active")).toString());
            QVERIFY(view);
            const QPoint at(view->width() / 2, view->height() / 2);
            QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view, &wheel);
        } else if (equals < 0) {
            QVERIFY2(clickOn(step), qPrintable(step));
        } else if (selector == QLatin1String("#console")) {
            QVERIFY(runInConsole(value));
        } else if (selector.startsWith(QLatin1String("select#"))) {
            setValue(selector.mid(7), value);
        } else {
            QVERIFY2(typeInto(selector, value), qPrintable(step));
        }
    }
}

void TestPlayground::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString page = m_dir.filePath(QStringLiteral("page.html"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE html><html><head><title>Playground test page</title>"
               "<style>body{margin:0;background:#ff8000}</style></head><body>"
               "<div id='box' style='width:120px;height:60px;background:#0000ff'></div></body></html>");
    file.close();
    m_pageUrl = QUrl::fromLocalFile(page).toString();
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("site")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("downloads")));
    QFile site(m_dir.filePath(QStringLiteral("site/index.html")));
    QVERIFY(site.open(QIODevice::WriteOnly));
    site.write("<!DOCTYPE html><title>App page</title><p>served from a directory</p>");
    site.close();

    QVERIFY(m_server.listen());
    TestHttpServer::Response cookies;
    cookies.body = "<html><body>cookies</body></html>";
    cookies.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("flavour=oat; Path=/; Max-Age=3600")));
    cookies.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("size=large; Path=/; Max-Age=3600")));
    m_server.setRoute("/cookies", cookies);

    m_window.reset(new PlaygroundWindow(TestHost::pluginDirectory()));
    m_window->load(PlaygroundWindow::defaultPage());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.data()));
    // The playground opens its bundled sample page in view A by itself.
    QVERIFY(waitFor(QStringLiteral("window.playground && playground.ready"), 20000));
    QCOMPARE(js(QStringLiteral("playground.events.filter(function (e) {"
                               " return e.signal === 'onLoadFinished'; })[0].args[0]")).toBool(), true);
}

void TestPlayground::cleanup()
{
    // A test that failed half-way leaves no view of its own to the next.
    js(QStringLiteral("['B', 'C', 'D'].forEach(function (name) { var box = document.getElementById('box' + name);"
                      " if (box) box.querySelector('.remove').click(); })"));
    QVERIFY(waitFor(QStringLiteral("!playground.views.B && !playground.views.C && !playground.views.D")));
}

void TestPlayground::loadsALocalPageAndLogsTheLoad()
{
    click(QStringLiteral("clearLog"));
    QVERIFY(navAndWait(m_pageUrl));
    QCOMPARE(js(QStringLiteral("playground.events.filter(function (e) { return e.signal === 'onLoadFinished'; })[0].args[0]")).toBool(),
             true);
    QVERIFY(eventCount(QStringLiteral("onLoadStarted")) >= 1);
    QVERIFY(eventCount(QStringLiteral("onLoadProgress")) >= 1);
    // The log the user reads, newest first.
    const QString log = js(QStringLiteral("document.getElementById('log').innerText")).toString();
    QVERIFY2(log.contains(QStringLiteral("[A] onLoadStarted()")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("[A] onLoadFinished(true)")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("[A] onTitleChanged(\"Playground test page\")")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("[A] onUrlChanged(\"%1\")").arg(m_pageUrl)), qPrintable(log));
    QVERIFY(log.indexOf(QStringLiteral("onLoadFinished")) < log.indexOf(QStringLiteral("onLoadStarted")));
    QVERIFY2(!log.contains(QStringLiteral("onLoadProgress")), "progress is hidden unless asked for");
    QCOMPARE(js(QStringLiteral("document.getElementById('address').value")).toString(), m_pageUrl);
}

void TestPlayground::capturePanelShowsPictures_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<uint>("colour");

    // Every slot has fields of its own, filled differently: each picture
    // shows only its own were used. An empty size: the view's own.
    QTest::newRow("screenshot") << "screenshot" << QSize(50, 40) << QPoint(5, 5) << uint(qRgb(0, 0, 255));
    QTest::newRow("elementshot") << "elementshot" << QSize(120, 60) << QPoint(119, 59) << uint(qRgb(0, 0, 255));
    QTest::newRow("elementgrab") << "elementgrab" << QSize(120, 60) << QPoint(0, 0) << uint(qRgb(0, 0, 255));
    QTest::newRow("screenshot, whole") << "screenshot" << QSize() << QPoint(400, 300) << uint(qRgb(255, 128, 0));
}

void TestPlayground::capturePanelShowsPictures()
{
    QFETCH(QString, button);
    QFETCH(QSize, size);
    QFETCH(QPoint, probe);
    QFETCH(uint, colour);

    QVERIFY(navAndWait(m_pageUrl));
    openTab(QStringLiteral("Capture"));
    const QStringList shot = size.isEmpty() ? QStringList { "0", "0", "0", "0" } : QStringList { "100", "30", "50", "40" };
    const QStringList fields { "shotX", "shotY", "shotW", "shotH", "elemX", "elemY", "elemW", "elemH", "grabX", "grabY" };
    const QStringList values = shot + QStringList { "0", "0", "0", "0", "10", "10" };
    for (int i = 0; i < fields.size(); ++i)
        setValue(fields.at(i), values.at(i));
    setValue(QStringLiteral("elemSelector"), QStringLiteral("#box"));
    js(QStringLiteral("document.getElementById('shot').removeAttribute('src')"));
    QVERIFY(clickOn(QLatin1Char('#') + button));
    QVERIFY(waitFor(QStringLiteral("document.getElementById('shot').naturalWidth > 0")));
    if (size.isEmpty())
        size = rectOf(QStringLiteral("#viewA")).size();
    const QImage picture = shownPicture();
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.pixel(probe), QRgb(colour));
    // The label is this capture's, even when the picture equals the last one.
    const QString info = text(QStringLiteral("#shotInfo"));
    QVERIFY2(info.startsWith(button + QLatin1Char(':')), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("%1 x %2 px").arg(size.width()).arg(size.height())), qPrintable(info));
    QCOMPARE(js(QStringLiteral("picture.length")).toInt(), js(QStringLiteral("document.getElementById('shot').src.length")).toInt() - 22);
}

void TestPlayground::tallPictureScrollsWhileTheWindowSaysItWaits()
{
    QVERIFY(driveView(QStringLiteral("A")));
    QVERIFY(runInConsole(QStringLiteral("view.html('<body style=\"margin:0\"><div style=\"height:20000px;"
                                        "background:-webkit-linear-gradient(#f00, #00f)\"></div></body>')")));
    openTab(QStringLiteral("Capture"));
    for (const QString &field : { QStringLiteral("shotX"), QStringLiteral("shotY"), QStringLiteral("shotW"), QStringLiteral("shotH") })
        setValue(field, QStringLiteral("0"));

    // What the window shows each time it paints during the click.
    QStringList notes;
    PaintWatcher watcher(m_window.data(), [&] {
        const QString note = m_window->page()->mainFrame()->findFirstElement(QStringLiteral("#busy")).toPlainText();
        if (!note.isEmpty())
            notes.append(note);
    });
    QVERIFY(clickOn(QStringLiteral("#screenshot")));
    QVERIFY2(!notes.isEmpty() && notes.first().startsWith(QStringLiteral("[A] view.screenshot(0, 0, 0, 0)")), qPrintable(notes.join(QLatin1Char('|'))));
    QCOMPARE(text(QStringLiteral("#busy")), QString());
    QVERIFY(!QApplication::overrideCursor() || QTest::qWaitFor([] { return !QApplication::overrideCursor(); }, 2000));

    QVERIFY(waitFor(QStringLiteral("document.getElementById('shot').naturalHeight === 20000")));
    // Fitted to the frame's width and scrolled: not a sliver.
    const QVariantList frame = js(QStringLiteral("(function (f, s) { return [f.clientWidth, f.clientHeight, f.scrollHeight, s.width]; })"
                                                 "(document.getElementById('shotFrame'), document.getElementById('shot'))")).toList();
    QCOMPARE(frame.size(), 4);
    QVERIFY2(frame.at(3).toInt() >= frame.at(0).toInt() - 2, qPrintable(frame.at(3).toString()));
    QVERIFY(frame.at(2).toInt() > 10 * frame.at(1).toInt());
    QVERIFY2(text(QStringLiteral("#shotInfo")).contains(QStringLiteral(" x 20000 px")), qPrintable(text(QStringLiteral("#shotInfo"))));
    // At its own size it scrolls both ways.
    QVERIFY(clickOn(QStringLiteral("#shotActual")));
    QCOMPARE(js(QStringLiteral("document.getElementById('shot').width")).toInt(),
             js(QStringLiteral("document.getElementById('shot').naturalWidth")).toInt());
    QVERIFY(clickOn(QStringLiteral("#shotActual")));
}

void TestPlayground::grabShowsTheEmbeddedPage()
{
    QVERIFY(navAndWait(m_pageUrl));
    const QRect view = rectOf(QStringLiteral("#viewA"));
    QVERIFY(view.width() > 400 && view.height() > 300);
    const QImage grab = m_window->grab().toImage();
    QVERIFY(grab.rect().contains(view));
    // Inside the object: the embedded page's orange, and its blue box at the top left.
    QCOMPARE(grab.pixel(view.center()), qRgb(255, 128, 0));
    QCOMPARE(grab.pixel(view.topLeft() + QPoint(20, 20)), qRgb(0, 0, 255));
    // Around it: the host page's own toolbar colour.
    QCOMPARE(grab.pixel(2, 2), qRgb(0x2c, 0x3e, 0x50));
}

void TestPlayground::clickedLinksAreFollowedWithAutoNav()
{
    QVERIFY(navAndWait(QStringLiteral("qrc:/playground/sample.html")));
    auto *view = qobject_cast<QWidget *>(m_window->pluginFactory()->createdObjects().value(0));
    QVERIFY(view);
    const QPoint link(js(QStringLiteral("playground.views.A.eval(\"document.querySelector('a[target=side]').getBoundingClientRect().left\")")).toInt() + 5,
                      js(QStringLiteral("playground.views.A.eval(\"document.querySelector('a[target=side]').getBoundingClientRect().top\")")).toInt() + 5);
    const int clicks = eventCount(QStringLiteral("onLinkClicked"));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, link);
    QVERIFY(waitFor(QStringLiteral("playground.views.A.eval(\"frames['side'].location.href\") === 'qrc:/playground/frame.html'")));
    QCOMPARE(eventCount(QStringLiteral("onLinkClicked")), clicks + 1);
    // The link named a frame: the view itself stayed on its page.
    QCOMPARE(js(QStringLiteral("playground.views.A.eval('location.href')")).toString(), QStringLiteral("qrc:/playground/sample.html"));
}

void TestPlayground::consoleBridgeAndDialogs()
{
    QVERIFY(navAndWait(m_pageUrl));
    openTab(QStringLiteral("Script"));
    setValue(QStringLiteral("evalSource"), QStringLiteral("document.title + ':' + (6 * 7)"));
    click(QStringLiteral("eval"));
    QCOMPARE(js(QStringLiteral("document.getElementById('evalOut').textContent")).toString(),
             QStringLiteral("Playground test page:42"));

    setValue(QStringLiteral("msgCmd"), QStringLiteral("hello"));
    setValue(QStringLiteral("msgBody"), QStringLiteral("{\"n\": 1, \"list\": [1, 2]}"));
    click(QStringLiteral("postMessage"));
    QCOMPARE(js(QStringLiteral("JSON.stringify(playground.events.filter(function (e) {"
                               " return e.signal === 'onMessage'; }).pop().args)")).toString(),
             QStringLiteral("[\"hello\",{\"list\":[1,2],\"n\":1}]"));

    // A page message: the host's handler answers 'ping' into the page.
    js(QStringLiteral("playground.views.A.eval(\"window.onHostReply = function (r) { document.title = JSON.stringify(r); };"
                      " InvokeMe.postMessage('ping', 7)\")"));
    QCOMPARE(js(QStringLiteral("playground.views.A.eval('document.title')")).toString(), QStringLiteral("{\"pong\":7}"));

    // In-handler answers: silenced alerts and a confirm answered yes, no boxes.
    openTab(QStringLiteral("Dialogs"));
    QVERIFY(clickOn(QStringLiteral("input[name=alertAnswer][value=silent]")));
    QVERIFY(clickOn(QStringLiteral("input[name=confirmAnswer][value=yes]")));
    js(QStringLiteral("playground.views.A.eval(\"alert('from the page')\")"));
    QCOMPARE(js(QStringLiteral("playground.views.A.eval('confirm(\"sure?\")')")).toBool(), true);
    QVERIFY(clickOn(QStringLiteral("input[name=confirmAnswer][value=no]")));
    QCOMPARE(js(QStringLiteral("playground.views.A.eval('confirm(\"sure?\")')")).toBool(), false);
    const QString log = js(QStringLiteral("document.getElementById('log').innerText")).toString();
    QVERIFY2(log.contains(QStringLiteral("[A] onAlert(e, \"from the page\")")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("[A] onConfirm(e, \"sure?\")")), qPrintable(log));

    // Hooks: answered ahead of time, no signal, the text kept.
    const int alerts = eventCount(QStringLiteral("onAlert"));
    js(QStringLiteral("document.getElementById('hookAlert').checked = true"));
    setValue(QStringLiteral("hookAlert"), QString());
    js(QStringLiteral("playground.views.A.eval(\"alert('hooked')\")"));
    QCOMPARE(eventCount(QStringLiteral("onAlert")), alerts);
    click(QStringLiteral("getAlertMsg"));
    QCOMPARE(js(QStringLiteral("document.getElementById('dialogOut').textContent")).toString(), QStringLiteral("last alert: hooked"));
    js(QStringLiteral("document.getElementById('hookAlert').checked = false"));
    setValue(QStringLiteral("hookAlert"), QString());
    QVERIFY(clickOn(QStringLiteral("input[name=alertAnswer][value=system]")));
    QVERIFY(clickOn(QStringLiteral("input[name=confirmAnswer][value=system]")));
}

void TestPlayground::cookiePanelListsCookies()
{
    openTab(QStringLiteral("Cookies"));
    setValue(QStringLiteral("cookiePath"), m_dir.filePath(QStringLiteral("cookies.dat")));
    click(QStringLiteral("setCookiePath"));
    QVERIFY(navAndWait(m_server.url(QStringLiteral("/cookies"))));
    click(QStringLiteral("getCookie"));
    const QString rows = QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#cookieTable tbody tr'),"
                                        " function (r) { return r.cells[0].textContent + '=' + r.cells[1].textContent; }).sort().join(' ')");
    QCOMPARE(js(rows).toString(), QStringLiteral("flavour=oat size=large"));

    setValue(QStringLiteral("cookieKey"), QStringLiteral("added"));
    setValue(QStringLiteral("cookieValue"), QStringLiteral("yes"));
    click(QStringLiteral("setCookie"));
    QCOMPARE(js(rows).toString(), QStringLiteral("added=yes flavour=oat size=large"));

    // The row's own delete button.
    js(QStringLiteral("Array.prototype.forEach.call(document.querySelectorAll('#cookieTable tbody tr'), function (r) {"
                      " if (r.cells[0].textContent === 'flavour') r.cells[2].firstChild.click(); })"));
    QCOMPARE(js(rows).toString(), QStringLiteral("added=yes size=large"));
    click(QStringLiteral("clearCookie"));
    QCOMPARE(js(rows).toString(), QString());
}

void TestPlayground::loadingOverlayPlaysTheBundledAnimation()
{
    openTab(QStringLiteral("Overlay"));
    js(QStringLiteral("document.getElementById('loadingVisible').checked = true"));
    click(QStringLiteral("setLoadingVisible"));
    QObject *view = m_window->pluginFactory()->createdObjects().value(0);
    QVERIFY(view);
    QMovie *movie = nullptr;
    for (QLabel *label : view->findChildren<QLabel *>()) {
        if (label->movie())
            movie = label->movie();
    }
    QVERIFY(movie);
    QVERIFY(movie->isValid());
    QVERIFY(movie->frameCount() > 1);
    QCOMPARE(movie->frameRect().size(), QSize(48, 48));
    js(QStringLiteral("document.getElementById('loadingVisible').checked = false"));
    click(QStringLiteral("setLoadingVisible"));
}

void TestPlayground::secondViewIsToldApartInTheLog()
{
    QVERIFY(navAndWait(m_pageUrl));
    QVERIFY(clickOn(QStringLiteral("#addView")));
    QVERIFY(waitFor(QStringLiteral("!!playground.views.B")));
    const int loadsOfA = eventCount(QStringLiteral("onLoadFinished"));
    const QString pageOfB = m_pageUrl + QStringLiteral("?b");
    QVERIFY(navAndWait(pageOfB, QStringLiteral("B")));
    QCOMPARE(eventCount(QStringLiteral("onLoadFinished")), loadsOfA);
    QVERIFY(eventCount(QStringLiteral("onTitleChanged"), QStringLiteral("B")) >= 1);
    const QString log = js(QStringLiteral("document.getElementById('log').innerText")).toString();
    QVERIFY2(log.contains(QStringLiteral("[B] onLoadFinished(true)")), qPrintable(log));
    // The panels drive the view chosen in the toolbar.
    openTab(QStringLiteral("Script"));
    setValue(QStringLiteral("evalSource"), QStringLiteral("location.href"));
    click(QStringLiteral("eval"));
    QCOMPARE(js(QStringLiteral("document.getElementById('evalOut').textContent")).toString(), pageOfB);
    QVERIFY(driveView(QStringLiteral("A")));
    setValue(QStringLiteral("evalSource"), QStringLiteral("location.href"));
    click(QStringLiteral("eval"));
    QCOMPARE(js(QStringLiteral("document.getElementById('evalOut').textContent")).toString(), m_pageUrl);
    QVERIFY(clickOn(QStringLiteral("#boxB .remove")));
    QVERIFY(waitFor(QStringLiteral("!playground.views.B")));
}

void TestPlayground::panelsAreThoseOfTheDrivenView()
{
    QVERIFY(navAndWait(m_pageUrl));
    const QString pathOfA = m_dir.filePath(QStringLiteral("cookies-of-a.dat"));
    openTab(QStringLiteral("Cookies"));
    QVERIFY(typeInto(QStringLiteral("#cookiePath"), pathOfA));
    QVERIFY(clickOn(QStringLiteral("#setCookiePath")));
    openTab(QStringLiteral("Script"));
    QVERIFY(typeInto(QStringLiteral("#evalSource"), QStringLiteral("'answer of ' + document.title")));
    QVERIFY(clickOn(QStringLiteral("#eval")));
    QCOMPARE(text(QStringLiteral("#evalOut")), QStringLiteral("answer of Playground test page"));
    QVERIFY(text(QStringLiteral("#codeView")).startsWith(QStringLiteral("view A")));

    QVERIFY(clickOn(QStringLiteral("#addView")));
    QVERIFY(waitFor(QStringLiteral("!!playground.views.B && playground.active === 'B'")));
    // B's panels: its own fields, no answer of A's, its own last action.
    QCOMPARE(text(QStringLiteral("#evalOut")), QString());
    QCOMPARE(text(QStringLiteral("#evalSource")), QStringLiteral("document.title + ' has ' + document.links.length + ' links'"));
    QVERIFY2(text(QStringLiteral("#codeView")).startsWith(QStringLiteral("view B")), qPrintable(text(QStringLiteral("#codeView"))));
    QVERIFY(text(QStringLiteral("#code")).contains(QStringLiteral("'viewB'")));
    openTab(QStringLiteral("Cookies"));
    QCOMPARE(text(QStringLiteral("#cookiePath")), QString());
    openTab(QStringLiteral("Settings"));
    QVERIFY2(settingsRow(QStringLiteral("cookie file")).startsWith(QStringLiteral("none")), qPrintable(settingsRow(QStringLiteral("cookie file"))));

    QVERIFY(driveView(QStringLiteral("A")));
    QVERIFY2(settingsRow(QStringLiteral("cookie file")).startsWith(pathOfA), qPrintable(settingsRow(QStringLiteral("cookie file"))));
    openTab(QStringLiteral("Script"));
    QCOMPARE(text(QStringLiteral("#evalOut")), QStringLiteral("answer of Playground test page"));
    QCOMPARE(text(QStringLiteral("#evalSource")), QStringLiteral("'answer of ' + document.title"));
    openTab(QStringLiteral("Cookies"));
    QCOMPARE(text(QStringLiteral("#cookiePath")), pathOfA);
    QVERIFY(clickOn(QStringLiteral("#boxB .remove")));
    QVERIFY(waitFor(QStringLiteral("!playground.views.B")));
}

void TestPlayground::consoleRunsHostScript_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("printed");

    QTest::newRow("a slot of the view") << "view.eval('6 * 7')" << "value" << "42";
    QTest::newRow("a string result") << "view.eval('document.title')" << "value" << "\"Playground test page\"";
    QTest::newRow("the views by name") << "views.A.objectName + views.A.html().length" << "value" << "";
    QTest::newRow("host variables stay") << "var answer = 41; answer + 1" << "value" << "42";
    QTest::newRow("a slot the view lacks") << "view.noSuchSlot()" << "thrown" << "TypeError";
    QTest::newRow("a syntax error") << "view.eval(" << "thrown" << "SyntaxError";
}

void TestPlayground::consoleRunsHostScript()
{
    QFETCH(QString, code);
    QFETCH(QString, kind);
    QFETCH(QString, printed);

    QVERIFY(navAndWait(m_pageUrl));
    QVERIFY(runInConsole(code));
    QCOMPARE(lastTranscript(QStringLiteral("echo")), code);
    const QString result = lastTranscript(kind);
    if (printed.isEmpty())
        QVERIFY2(result.startsWith(QStringLiteral("\"A")), qPrintable(result));
    else
        QVERIFY2(kind == QLatin1String("value") ? result == printed : result.contains(printed), qPrintable(result));
    // The transcript ends with this entry's outcome.
    QCOMPARE(js(QStringLiteral("document.querySelector('#transcript li:last-child').className")).toString(), kind);
}

void TestPlayground::consoleKeepsAHistory()
{
    QVERIFY(runInConsole(QStringLiteral("1 + 1")));
    QVERIFY(runInConsole(QStringLiteral("view.objectName")));
    QVERIFY(clickOn(QStringLiteral("#console")));
    QTest::keyClick(m_window.data(), Qt::Key_Up);
    QCOMPARE(text(QStringLiteral("#console")), QStringLiteral("view.objectName"));
    QTest::keyClick(m_window.data(), Qt::Key_Up);
    QCOMPARE(text(QStringLiteral("#console")), QStringLiteral("1 + 1"));
    QTest::keyClick(m_window.data(), Qt::Key_Down);
    QCOMPARE(text(QStringLiteral("#console")), QStringLiteral("view.objectName"));
    QTest::keyClick(m_window.data(), Qt::Key_Down);
    QCOMPARE(text(QStringLiteral("#console")), QString());
    // Shift+Enter starts a new line instead of running.
    QTest::keyClicks(m_window.data(), QStringLiteral("1 +"));
    QTest::keyClick(m_window.data(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(m_window.data(), QStringLiteral("2"));
    QCOMPARE(text(QStringLiteral("#console")), QStringLiteral("1 +\n2"));
    QTest::keyClick(m_window.data(), Qt::Key_Return);
    QCOMPARE(lastTranscript(QStringLiteral("value")), QStringLiteral("3"));
}

void TestPlayground::consoleFoldsLongEchoesAndUnfoldsResults()
{
    const QString code = QStringLiteral("view.eval('\"%1\".length')").arg(QString(37000, QLatin1Char('x')));
    setValue(QStringLiteral("console"), code);
    QVERIFY(clickOn(QStringLiteral("#console")));
    QTest::keyClick(m_window.data(), Qt::Key_Return);
    QCOMPARE(lastTranscript(QStringLiteral("value")), QStringLiteral("37000"));
    const QString echo = lastTranscript(QStringLiteral("echo"));
    QVERIFY2(echo.size() < 400 && code.startsWith(echo.chopped(1)), qPrintable(echo.left(500)));
    const QString echoItem = QStringLiteral("#transcript li.echo:nth-last-child(3)");
    QCOMPARE(text(echoItem + QStringLiteral(" button.fold")),
             QStringLiteral("show all %1 characters").arg(QLocale(QLocale::English).toString(code.size())));
    QVERIFY(clickOn(echoItem + QStringLiteral(" button.fold")));
    QCOMPARE(lastTranscript(QStringLiteral("echo")), code);

    // A long result shows its start, and all of it on demand.
    QVERIFY(runInConsole(QStringLiteral("new Array(2001).join('ab')")));
    const QString full = QLatin1Char('"') + QString(QStringLiteral("ab")).repeated(2000) + QLatin1Char('"');
    QVERIFY(lastTranscript(QStringLiteral("value")).size() < 400);
    QVERIFY(clickOn(QStringLiteral("#transcript li.value:last-child button.fold")));
    QCOMPARE(lastTranscript(QStringLiteral("value")), full);
    const QString clipped = QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('#transcript li'),"
                                           " function (item) { return item.scrollHeight > item.clientHeight + 1; }).length");
    QCOMPARE(js(clipped).toInt(), 0);
    QVERIFY(clickOn(QStringLiteral("#transcript li.value:last-child button.fold")));
    QVERIFY(lastTranscript(QStringLiteral("value")).size() < 400);    // No entry is cut inside the transcript: each shows all its lines.
    QVERIFY(runInConsole(QStringLiteral("'first line\\nsecond line\\nthird line'")));
    QCOMPARE(js(clipped).toInt(), 0);
}

void TestPlayground::callsSayWhatHappened_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("rowHas");
    QTest::addColumn<QString>("rowLacks");
    // The library's own line about the call, shown with it.
    QTest::addColumn<QString>("logged");

    // Steps: "#field=value" types into a field, any other selector is clicked.
    // Each row runs on a view of its own, new for it.
    QTest::newRow("storage path on a file") << "Network" << QStringList { "#storagePath=%file%", "#setStoragePath" }
        << "#outcome" << "refused, the call did nothing: no directory can be made there; the storage stays where it was" << "refused"
        << "storage" << "none" << "%file%"
        << "qxwebkit.storage warning: setStoragePath(\"%file%\"): no directory can be made there";
    QTest::newRow("cookie path in a missing directory") << "Cookies" << QStringList { "#cookiePath=%dir%/missing/c.dat", "#setCookiePath" }
        << "#outcome" << "cookies in memory only, lost at exit: its directory does not exist" << "note"
        << "cookie file" << "in memory only" << "c.dat"
        << "qxwebkit.cookies warning: setCookiePath(\"%dir%/missing/c.dat\"): its directory does not exist";
    // The jar writes the file the link leads to: a link to no file yet is a
    // cookie file like any other.
    QTest::newRow("cookie path a link to no file yet") << "Cookies" << QStringList { "#cookiePath=%dir%/dangling", "#setCookiePath" }
        << "#outcome" << "cookies are kept in \"%dir%/dangling\"" << "done"
        << "cookie file" << "%dir%/dangling" << "memory"
        << "";
    QTest::newRow("cookie before a cookie file") << "Cookies"
        << QStringList { "#cookieKey=k", "#cookieValue=v", "#cookieDomain=example.org", "#setCookie" }
        << "#outcome" << "refused, the call did nothing: the view has no cookie jar yet: call setCookiePath first" << "refused"
        << "" << "" << ""
        << "qxwebkit.cookies warning: setCookie: no cookie file yet";
    QTest::newRow("eval that throws") << "Script" << QStringList { "#evalSource=no.such.thing", "#eval" }
        << "#evalOut" << "null\n(the script threw ReferenceError: Can't find variable: no: eval gives null)" << "error"
        << "" << "" << ""
        << "";
    QTest::newRow("eval with JavaScript off") << "Network" << QStringList { "#disableJavascript", "#console=view.eval('1 + 1')" }
        << "#transcript" << "JavaScript is off in this view: eval runs nothing and gives null" << "note"
        << "JavaScript" << "off" << ""
        << "qxwebkit.view warning: eval(<script of 5 characters>): JavaScript is switched off";
    QTest::newRow("empty nav") << "" << QStringList { "#address= ", "#nav" }
        << "#outcome" << "refused, the call did nothing: the library says: nav(\" \"): the location is empty or only white space" << "refused" << "" << "" << ""
        << "qxwebkit.view warning: nav(\" \"): the location is empty or only white space";
    QTest::newRow("missing overlay file") << "Overlay"
        << QStringList { "#loadingVisible", "#loadingPath=%dir%/none.gif", "#setLoadingVisible" }
        << "#outcome" << "the overlay shows nothing: no such file" << "note"
        << "loading overlay" << "on" << ""
        << "qxwebkit.view warning: setLoadingVisible(true, \"%dir%/none.gif\"): no such file";
    QTest::newRow("directory as overlay file") << "Overlay"
        << QStringList { "#loadingVisible", "#loadingPath=%dir%", "#setLoadingVisible" }
        << "#outcome" << "refused, the call did nothing: not a regular file (a FIFO or a device would hold the view); the overlay shown before stays" << "refused"
        << "loading overlay" << "off" << "%dir%"
        << "qxwebkit.view warning: setLoadingVisible(true, \"%dir%\"): not a regular file";
    QTest::newRow("proxy port out of range") << "Network"
        << QStringList { "input[name=proxyType][value=http]", "#proxyHost=127.0.0.1", "#proxyPort=99999", "#applyProxy" }
        << "#networkOut" << "the port 99999 is out of range (0 to 65535): the view uses its low 16 bits, 34463" << "note"
        << "proxy" << "HTTP 127.0.0.1:34463 | view.httpProxy(\"127.0.0.1\", 34463)" << "99999"
        << "qxwebkit.network warning: httpProxy(\"127.0.0.1\", 99999): the port 99999 is outside 0 to 65535";
    QTest::newRow("proxy port in the host not a number") << "Network"
        << QStringList { "input[name=proxyType][value=http]", "#proxyHost=127.0.0.1:abc", "#applyProxy" }
        << "#networkOut" << "the port \"abc\" is not a number: the proxy gets port 0" << "note"
        << "proxy" << "HTTP 127.0.0.1:0" << ""
        << "qxwebkit.network warning: httpProxy(\"127.0.0.1:abc\"): the port \"abc\" is not a number";
    QTest::newRow("proxy port field not a number") << "Network"
        << QStringList { "input[name=proxyType][value=http]", "#proxyHost=127.0.0.1", "#proxyPort=abc", "#applyProxy" }
        << "#networkOut" << "not run: the port field holds \"abc\", not a whole number" << ""
        << "proxy" << "none" << ""
        << "";
}

void TestPlayground::callsSayWhatHappened()
{
    QFETCH(QString, tab);
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(QString, said);
    QFETCH(QString, status);
    QFETCH(QString, row);
    QFETCH(QString, rowHas);
    QFETCH(QString, rowLacks);
    QFETCH(QString, logged);
    const QString file = m_dir.filePath(QStringLiteral("a-file"));
    {
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    const QString dangling = m_dir.filePath(QStringLiteral("dangling"));
    QVERIFY(QFileInfo(dangling).isSymLink() || QFile::link(m_dir.filePath(QStringLiteral("jar-to-be.dat")), dangling));
    const auto fill = [&](QString text) {
        return text.replace(QLatin1String("%file%"), file).replace(QLatin1String("%dir%"), m_dir.path());
    };

    QVERIFY(clickOn(QStringLiteral("#addView")));
    QVERIFY(waitFor(QStringLiteral("!!playground.views.B && playground.active === 'B'")));
    if (!tab.isEmpty())
        openTab(tab);
    for (const QString &step : steps) {
        const int equals = step.startsWith(QLatin1Char('#')) ? step.indexOf(QLatin1Char('=')) : -1;
        const QString selector = step.left(equals);
        const QString value = fill(step.mid(equals + 1));
        if (equals < 0) {
            QVERIFY(clickOn(step));
        } else if (selector == QLatin1String("#console")) {
            QVERIFY(runInConsole(value));
        } else {
            QVERIFY(typeInto(selector, value));
        }
    }
    const QString shownText = text(shown);
    QVERIFY2(shownText.contains(fill(said)), qPrintable(shownText.left(2000)));
    if (!status.isEmpty()) {
        // The call's own line names the view and says how it went.
        const QString last = QStringLiteral("(function () { var items = document.querySelectorAll('%1 li.call');"
                                            " return items.length ? items[items.length - 1] : null; })()")
                                 .arg(shown == QLatin1String("#transcript") ? shown : QStringLiteral("#outcome"));
        QCOMPARE(js(last + QStringLiteral(".className")).toString(), QStringLiteral("call ") + status);
        QVERIFY(js(last + QStringLiteral(".querySelector('.head').textContent")).toString().startsWith(QStringLiteral("[B] view.")));
    }
    if (!logged.isEmpty()) {
        const QString where = shown == QLatin1String("#transcript") ? shown : QStringLiteral("#outcome");
        QVERIFY2(text(where).contains(fill(logged)), qPrintable(text(where).left(2000)));
    }
    if (!row.isEmpty()) {
        openTab(QStringLiteral("Settings"));
        const QString cells = settingsRow(row);
        QVERIFY2(cells.contains(fill(rowHas)), qPrintable(cells));
        if (!rowLacks.isEmpty()) {
            QVERIFY2(!cells.contains(fill(rowLacks)), qPrintable(cells));
            QVERIFY2(!text(QStringLiteral("#settingsCode")).contains(fill(rowLacks)), qPrintable(text(QStringLiteral("#settingsCode"))));
        }
    }
    QVERIFY(clickOn(QStringLiteral("#boxB .remove")));
    QVERIFY(waitFor(QStringLiteral("!playground.views.B")));
}

void TestPlayground::libraryLinesBetweenCallsGoToTheLog()
{
    qCInfo(lcPlaygroundTest, "a server sent what was turned away");
    QVERIFY(waitFor(QStringLiteral("document.getElementById('log').innerText.indexOf("
                                   "'[library] qxwebkit.playgroundtest info: a server sent what was turned away') >= 0")));
    QVERIFY(clickOn(QStringLiteral("#logViews button[data-view=library]")));
    QVERIFY(!js(QStringLiteral("document.getElementById('log').innerText")).toString().contains(QStringLiteral("[library]")));
    QVERIFY(clickOn(QStringLiteral("#logViews button[data-view=library]")));
}

void TestPlayground::settingsPanelShowsWhatTheViewWasGiven_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("undo");

    QTest::newRow("http proxy") << "Network" << "#proxyHost" << "127.0.0.1:3128"
                                << QStringList { "input[name=proxyType][value=http]", "#applyProxy" }
                                << "proxy" << "HTTP 127.0.0.1:3128" << "view.noProxy()";
    QTest::newRow("socks5 proxy, password hidden") << "" << "#console" << "view.socks5Proxy('127.0.0.1', 1080, 'kiosk', 'secret')"
                                << QStringList() << "proxy" << "SOCKS5 kiosk:***@127.0.0.1:1080" << "view.noProxy()";
    QTest::newRow("user agent") << "Network" << "#userAgent" << "Kiosk/1.0" << QStringList { "#setUserAgent" }
                                << "user agent" << "Kiosk/1.0" << "view.setUserAgent('')";
    QTest::newRow("images off") << "Network" << "" << "" << QStringList { "#disableImage" }
                                << "images" << "off" << "view.disableImage(false)";
    QTest::newRow("alert hook") << "Dialogs" << "" << "" << QStringList { "#hookAlert" }
                                << "alert hook" << "on" << "view.setHookAlert(false)";
    QTest::newRow("injected script") << "Script" << "#scriptKey" << "zz" << QStringList { "#insertScript" }
                                << "script \"zz\"" << "document.addEventListener('DOMContentLoaded', function ()"
                                << "view.removeScript('zz')";
    QTest::newRow("cookie file") << "Cookies" << "#cookiePath" << "%dir%/settings-cookies.dat" << QStringList { "#setCookiePath" }
                                 << "cookie file" << "%dir%/settings-cookies.dat" << "";
    QTest::newRow("loading overlay") << "Overlay" << "" << "" << QStringList { "#loadingVisible", "#setLoadingVisible" }
                                     << "loading overlay" << "on: \":/playground/loading.gif\", 48 x 48" << "view.setLoadingVisible(false)";
    QTest::newRow("from the console") << "" << "#console" << "view.setStoragePath('%dir%/storage')" << QStringList()
                                      << "storage" << "%dir%/storage" << "";
}

void TestPlayground::settingsPanelShowsWhatTheViewWasGiven()
{
    QFETCH(QString, tab);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QStringList, clicks);
    QFETCH(QString, row);
    QFETCH(QString, value);
    QFETCH(QString, undo);
    typed.replace(QLatin1String("%dir%"), m_dir.path());
    value.replace(QLatin1String("%dir%"), m_dir.path());

    QVERIFY(driveView(QStringLiteral("A")));
    if (!tab.isEmpty())
        openTab(tab);
    if (field == QLatin1String("#console"))
        QVERIFY(runInConsole(typed));
    else if (!field.isEmpty())
        QVERIFY(typeInto(field, typed));
    for (const QString &control : clicks)
        QVERIFY(clickOn(control));

    openTab(QStringLiteral("Settings"));
    const QVariantList cells = js(QStringLiteral("(function () { var found = null;"
        " Array.prototype.forEach.call(document.querySelectorAll('#settingsTable tr'), function (r) {"
        " if (r.cells[0].textContent === %1) found = [r.cells[1].textContent, r.cells[2].textContent]; });"
        " return found; })()").arg(TestHost::jsString(row))).toList();
    QCOMPARE(cells.size(), 2);
    QVERIFY2(cells.at(0).toString().startsWith(value), qPrintable(cells.at(0).toString()));
    // The call that set it, which the code for a new view repeats.
    const QString call = cells.at(1).toString();
    QVERIFY2(call.startsWith(QStringLiteral("view.")), qPrintable(call));
    if (!row.startsWith(QLatin1String("script")))
        QVERIFY(text(QStringLiteral("#settingsCode")).contains(call));
    if (!undo.isEmpty())
        QVERIFY(runInConsole(undo));
}

void TestPlayground::panelSwitchesFollowTheConsole_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("box");

    QTest::newRow("disableImage") << "disableImage" << "#disableImage";
    QTest::newRow("disableDiskCache") << "disableDiskCache" << "#disableDiskCache";
    QTest::newRow("setHookAlert") << "setHookAlert" << "#hookAlert";
    QTest::newRow("setConfirmReturn") << "setConfirmReturn" << "#confirmReturn";
}

void TestPlayground::panelSwitchesFollowTheConsole()
{
    QFETCH(QString, slot);
    QFETCH(QString, box);
    const QString isChecked = QStringLiteral("document.querySelector('%1').checked").arg(box);
    QVERIFY(!js(isChecked).toBool());
    QVERIFY(runInConsole(QStringLiteral("view.%1(true)").arg(slot)));
    QVERIFY(js(isChecked).toBool());
    QVERIFY(runInConsole(QStringLiteral("view.%1(false)").arg(slot)));
    QVERIFY(!js(isChecked).toBool());
}

void TestPlayground::panelActionShowsTheJavaScriptItRan_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("code");
    // The comment that marks names a host of yours does not have.
    QTest::addColumn<QString>("marked");

    QTest::newRow("html()") << "Content" << "" << "" << "#getHtml" << "view.html()" << "";
    QTest::newRow("eval") << "Script" << "#evalSource" << "document.title + ' \"quoted\"'" << "#eval"
                          << "view.eval(\"document.title + ' \\\"quoted\\\"'\")" << "";
    QTest::newRow("clearMemory") << "Network" << "" << "" << "#clearMemory" << "view.clearMemory()" << "";
    QTest::newRow("setCookiePath") << "Cookies" << "#cookiePath" << "/tmp/c \"1\".dat" << "#setCookiePath"
                                   << "view.setCookiePath(\"/tmp/c \\\"1\\\".dat\")" << "";
    QTest::newRow("getAlertMsg") << "Dialogs" << "" << "" << "#getAlertMsg" << "view.getAlertMsg()" << "";
    QTest::newRow("an answer for onConfirm") << "Dialogs" << "" << "" << "input[name=confirmAnswer][value=system]"
                                             << "answers.onConfirm = function (sender, e, msg) {\n    e.system(true);\n};"
                                             << "// playground only: the playground's handlers call answers.onAlert";
    QTest::newRow("the bundled animation") << "Overlay" << "" << "" << "#setLoadingVisible"
                                           << "view.setLoadingVisible(false, \":/playground/loading.gif\", 48, 48)"
                                           << "// playground only: :/playground/... is a resource of the playground's binary";
    QTest::newRow("saving a picture") << "Capture" << "#picturePath" << "/tmp/none.png" << "#savePicture"
                                      << "playgroundHost.savePicture(picture, \"/tmp/none.png\")"
                                      << "// playground only: playgroundHost is the playground's own host object";
}

void TestPlayground::panelActionShowsTheJavaScriptItRan()
{
    QFETCH(QString, tab);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, control);
    QFETCH(QString, code);
    QFETCH(QString, marked);

    QVERIFY(navAndWait(m_pageUrl));
    openTab(tab);
    if (!field.isEmpty())
        QVERIFY(typeInto(field, typed));
    if (control.startsWith(QLatin1String("input[name=")))
        QVERIFY(clickOn(QStringLiteral("input[name=confirmAnswer][value=no]")));
    QVERIFY(clickOn(control));
    const QString shown = text(QStringLiteral("#code"));
    if (marked.isEmpty()) {
        QCOMPARE(shown, code);
    } else {
        QVERIFY2(shown.startsWith(marked) && shown.endsWith(QLatin1Char('\n') + code), qPrintable(shown));
    }
    // What ran is what is shown, without the marks.
    QCOMPARE(js(QStringLiteral("playground.lastRan")).toString(), code);

    QGuiApplication::clipboard()->clear();
    QVERIFY(clickOn(QStringLiteral("#copyCode")));
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);

    // Copied into the console, it runs as it is.
    QVERIFY(clickOn(QStringLiteral("#editCode")));
    QCOMPARE(text(QStringLiteral("#console")), shown);
    QTest::keyClick(m_window.data(), Qt::Key_Return);
    QCOMPARE(js(QStringLiteral("playground.lastRan")).toString(), shown);
    QCOMPARE(js(QStringLiteral("document.querySelector('#transcript li:last-child').className")).toString(),
             QStringLiteral("value"));
}

void TestPlayground::savingAPicture_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("said");

    QTest::newRow("to a new file") << "#box" << "%dir%/box.png" << true << "saved %dir%/box.png (";
    QTest::newRow("over an old file") << "#box" << "%dir%/old.png" << true << "saved %dir%/old.png (";
    QTest::newRow("onto a directory") << "#box" << "%dir%/folder" << false << "not saved: ";
    QTest::newRow("a relative path") << "#box" << "box.png" << false << "not saved: give the file's absolute path";
    QTest::newRow("no picture") << "#nothing" << "%dir%/none.png" << false << "not saved: there is no picture to save";
}

void TestPlayground::savingAPicture()
{
    QFETCH(QString, selector);
    QFETCH(QString, path);
    QFETCH(bool, saved);
    QFETCH(QString, said);
    path.replace(QLatin1String("%dir%"), m_dir.path());
    said.replace(QLatin1String("%dir%"), m_dir.path());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    {
        QFile old(m_dir.filePath(QStringLiteral("old.png")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a picture");
    }

    QVERIFY(navAndWait(m_pageUrl));
    openTab(QStringLiteral("Capture"));
    for (const QString &field : { QStringLiteral("#elemX"), QStringLiteral("#elemY"), QStringLiteral("#elemW"), QStringLiteral("#elemH") })
        QVERIFY(typeInto(field, QStringLiteral("0")));
    QVERIFY(typeInto(QStringLiteral("#elemSelector"), selector));
    QVERIFY(clickOn(QStringLiteral("#elementshot")));
    QVERIFY(typeInto(QStringLiteral("#picturePath"), path));
    QVERIFY(clickOn(QStringLiteral("#savePicture")));
    QVERIFY(text(QStringLiteral("#code")).endsWith(QStringLiteral("\nplaygroundHost.savePicture(picture, %1)").arg(TestHost::jsString(path))));
    const QString info = text(QStringLiteral("#saveInfo"));
    QVERIFY2(info.startsWith(said), qPrintable(info));

    const QFileInfo target(path);
    if (saved) {
        QImage picture;
        QVERIFY(picture.load(path, "PNG"));
        QCOMPARE(picture.size(), QSize(120, 60));
        QCOMPARE(picture.pixel(5, 5), qRgb(0, 0, 255));
    } else if (path.endsWith(QLatin1String("folder"))) {
        QVERIFY(target.isDir());
    } else {
        QVERIFY(!target.exists());
    }
}

void TestPlayground::noPictureSaysWhy_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("reason");

    QTest::newRow("nothing matches") << "elementshot" << "#nothing" << "0" << "nothing in the page matches \"#nothing\"";
    QTest::newRow("selector does not parse") << "elementshot" << "[[" << "0" << "the selector does not parse";
    QTest::newRow("element without size") << "elementshot" << "head" << "0" << "the element has no size";
    QTest::newRow("empty selector") << "elementshot" << "" << "0" << "the selector is empty";
    QTest::newRow("negative size") << "screenshot" << "" << "-5" << "a negative width or height";
}

void TestPlayground::noPictureSaysWhy()
{
    QFETCH(QString, slot);
    QFETCH(QString, selector);
    QFETCH(QString, width);
    QFETCH(QString, reason);

    QVERIFY(navAndWait(m_pageUrl));
    openTab(QStringLiteral("Capture"));
    const QString prefix = slot == QLatin1String("screenshot") ? QStringLiteral("#shot") : QStringLiteral("#elem");
    QVERIFY(typeInto(prefix + QLatin1Char('W'), width));
    QVERIFY(typeInto(prefix + QLatin1Char('H'), QStringLiteral("10")));
    QVERIFY(typeInto(QStringLiteral("#elemSelector"), selector));
    QVERIFY(clickOn(QLatin1Char('#') + slot));
    const QString info = text(QStringLiteral("#shotInfo"));
    QVERIFY2(info.startsWith(QStringLiteral("%1: no picture: %2").arg(slot, reason)), qPrintable(info));
    QVERIFY2(outcome().contains(QStringLiteral("no picture: ") + reason), qPrintable(outcome()));
    QCOMPARE(js(QStringLiteral("document.getElementById('shot').hasAttribute('src')")).toBool(), false);
    QCOMPARE(js(QStringLiteral("picture")).toString(), QString());
    QVERIFY(typeInto(prefix + QLatin1Char('W'), QStringLiteral("0")));
    QVERIFY(typeInto(prefix + QLatin1Char('H'), QStringLiteral("0")));
}

void TestPlayground::addingAndRemovingViews()
{
    QVERIFY(navAndWait(m_pageUrl));
    QVERIFY2(js(QStringLiteral("document.querySelector('#boxA .remove').disabled")).toBool(), "the last view stays");
    const QList<QObject *> before = m_window->pluginFactory()->createdObjects();

    QVERIFY(clickOn(QStringLiteral("#addView")));
    QVERIFY(waitFor(QStringLiteral("!!playground.views.B && playground.events.some(function (e) {"
                                   " return e.view === 'B' && e.signal === 'onLoadFinished'; })")));
    QPointer<QObject> viewB;
    for (QObject *object : m_window->pluginFactory()->createdObjects()) {
        if (!before.contains(object))
            viewB = object;
    }
    QVERIFY(viewB);
    QCOMPARE(viewB->objectName(), QStringLiteral("B"));
    // The new view is the one driven, and its embedding code is shown.
    QCOMPARE(js(QStringLiteral("playground.active")).toString(), QStringLiteral("B"));
    QVERIFY(text(QStringLiteral("#code")).contains(QStringLiteral("element.type = '" QxWebKitPluginInterface_mimeType "';")));
    QVERIFY(runInConsole(QStringLiteral("view.eval('document.querySelector(\"h3\").textContent')")));
    QCOMPARE(lastTranscript(QStringLiteral("value")), QStringLiteral("\"View B\""));
    QVERIFY(!js(QStringLiteral("document.querySelector('#boxA .remove').disabled")).toBool());

    // Keyboard focus inside B, then B removed by its own button.
    QVERIFY(runInConsole(QStringLiteral("view.html('<input id=f autofocus>')")));
    QTest::mouseClick(qobject_cast<QWidget *>(viewB.data()), Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    QVERIFY(clickOn(QStringLiteral("#boxB .remove")));
    QVERIFY(QTest::qWaitFor([&] { return viewB.isNull(); }, 10000));
    QVERIFY(!js(QStringLiteral("!!document.getElementById('boxB') || !!playground.views.B")).toBool());
    QCOMPARE(js(QStringLiteral("playground.active")).toString(), QStringLiteral("A"));
    QVERIFY(runInConsole(QStringLiteral("view.eval('location.href')")));
    QCOMPARE(lastTranscript(QStringLiteral("value")), TestHost::jsString(m_pageUrl).replace(QLatin1Char('\''), QLatin1Char('"')));
    QVERIFY(js(QStringLiteral("document.querySelector('#boxA .remove').disabled")).toBool());

    // A view can come back under the same name.
    QVERIFY(clickOn(QStringLiteral("#addView")));
    QVERIFY(waitFor(QStringLiteral("!!playground.views.B")));
    QVERIFY(clickOn(QStringLiteral("#boxB .remove")));
    QVERIFY(waitFor(QStringLiteral("!playground.views.B")));
}

void TestPlayground::eventLogFiltersPausesAndClears()
{
    const QString log = QStringLiteral("document.getElementById('log').innerText");
    QVERIFY(clickOn(QStringLiteral("#clearLog")));
    QCOMPARE(js(log).toString(), QString());
    QVERIFY(navAndWait(m_pageUrl));
    QVERIFY(js(log).toString().contains(QStringLiteral("[A] onLoadFinished(true)")));
    // Noisy signals are off by default, one click away, past events included.
    for (const QString &noisy : { QStringLiteral("onLoadProgress"), QStringLiteral("onFinished"), QStringLiteral("onStatusBarMessage") }) {
        QVERIFY(!js(QStringLiteral("document.querySelector('#logSignals input[value=%1]').checked").arg(noisy)).toBool());
    }
    QVERIFY2(!js(log).toString().contains(QStringLiteral("onLoadProgress(")), qPrintable(js(log).toString()));
    QVERIFY(clickOn(QStringLiteral("#logSignals input[value=onLoadProgress]")));
    QVERIFY(js(log).toString().contains(QStringLiteral("[A] onLoadProgress(")));
    QVERIFY(clickOn(QStringLiteral("#logSignals input[value=onLoadProgress]")));
    QVERIFY(!js(log).toString().contains(QStringLiteral("onLoadProgress(")));
    // Any signal can go.
    QVERIFY(clickOn(QStringLiteral("#logSignals input[value=onTitleChanged]")));
    QVERIFY(!js(log).toString().contains(QStringLiteral("onTitleChanged(")));
    QVERIFY(clickOn(QStringLiteral("#logSignals input[value=onTitleChanged]")));
    QVERIFY(js(log).toString().contains(QStringLiteral("onTitleChanged(")));

    // By view.
    QVERIFY(clickOn(QStringLiteral("#logViews button[data-view=A]")));
    QCOMPARE(js(log).toString(), QString());
    QVERIFY(clickOn(QStringLiteral("#logViews button[data-view=A]")));
    QVERIFY(js(log).toString().contains(QStringLiteral("[A] ")));

    // Paused, the list stands still while events are still kept.
    QVERIFY(clickOn(QStringLiteral("#pauseLog")));
    const QString standing = js(log).toString();
    QVERIFY(navAndWait(m_pageUrl + QStringLiteral("?paused")));
    QCOMPARE(js(log).toString(), standing);
    QVERIFY(clickOn(QStringLiteral("#pauseLog")));
    QVERIFY(js(log).toString().contains(QStringLiteral("?paused")));

    QVERIFY(clickOn(QStringLiteral("#clearLog")));
    QCOMPARE(js(log).toString(), QString());
}

void TestPlayground::reloadShowsAnHtmlPageAgain()
{
    QVERIFY(navAndWait(m_pageUrl));
    openTab(QStringLiteral("Content"));
    QVERIFY(typeInto(QStringLiteral("#htmlBase"), QStringLiteral("qrc:/playground/")));
    QVERIFY(clickOn(QStringLiteral("#setHtml")));
    QVERIFY(waitFor(QStringLiteral("playground.views.A.eval('document.body.innerText').indexOf('Hello') >= 0")));
    const int loads = eventCount(QStringLiteral("onLoadFinished"));
    QVERIFY(clickOn(QStringLiteral("#reload")));
    QVERIFY(waitFor(QStringLiteral("playground.events.filter(function (e) {"
                                   " return e.signal === 'onLoadFinished' && e.view === 'A'; }).length > %1").arg(loads)));
    // The base URL is the playground's own resource, and the code says so.
    QVERIFY(text(QStringLiteral("#code")).contains(QStringLiteral("\nview.html(")));
    QVERIFY(text(QStringLiteral("#code")).startsWith(QStringLiteral("// playground only: :/playground/")));
    QVERIFY(js(QStringLiteral("playground.views.A.eval('document.body.innerText')")).toString().contains(QStringLiteral("Hello")));
    QCOMPARE(js(QStringLiteral("playground.views.A.eval('location.href')")).toString(), QStringLiteral("qrc:/playground/"));

    // A page loaded by location reloads as such.
    QVERIFY(navAndWait(m_pageUrl));
    QVERIFY(clickOn(QStringLiteral("#reload")));
    QCOMPARE(text(QStringLiteral("#code")), QStringLiteral("view.reload()"));
}

void TestPlayground::printPreviewShowsItIsWorking()
{
    QString tall = QStringLiteral("<body>");
    for (int i = 0; i < 300; ++i)
        tall += QStringLiteral("<p>Line %1 of a long page</p>").arg(i);
    QVERIFY(runInConsole(QStringLiteral("view.html(%1)").arg(TestHost::jsString(tall))));
    openTab(QStringLiteral("Overlay"));

    QString busyWhileOpen;
    bool opened = false;
    ModalPoller answer([&](QWidget *modal) {
        if (!qobject_cast<QPrintPreviewDialog *>(modal))
            return false;
        opened = true;
        busyWhileOpen = text(QStringLiteral("#busy"));
        return true;
    });
    QVERIFY(clickOn(QStringLiteral("#printPreview")));
    QVERIFY(QTest::qWaitFor([&] { return opened; }, 25000));
    QVERIFY2(busyWhileOpen.startsWith(QStringLiteral("[A] view.printPreview()")), qPrintable(busyWhileOpen));
    QCOMPARE(text(QStringLiteral("#busy")), QString());
    QCOMPARE(text(QStringLiteral("#code")), QStringLiteral("view.printPreview()"));
    QVERIFY(!QApplication::overrideCursor());
}

void TestPlayground::layoutHolds_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("added");
    QTest::newRow("the minimum size") << m_window->minimumSize() << QStringList();
    QTest::newRow("1024x700") << QSize(1024, 700) << QStringList();
    QTest::newRow("1280x800") << QSize(1280, 800) << QStringList();
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QStringList();
    QTest::newRow("1280x800, four views") << QSize(1280, 800) << QStringList { "B", "C", "D" };
}

void TestPlayground::layoutHolds()
{
    QFETCH(QSize, size);
    QFETCH(QStringList, added);
    m_window->resize(size);
    QVERIFY(waitFor(QStringLiteral("window.innerWidth === %1 && window.innerHeight === %2").arg(size.width()).arg(size.height())));
    QVERIFY(navAndWait(m_pageUrl));
    for (const QString &name : added) {
        QVERIFY(clickOn(QStringLiteral("#addView")));
        QVERIFY(waitFor(QStringLiteral("!!playground.views.%1").arg(name)));
    }
    if (!added.isEmpty()) {
        QVERIFY2(js(QStringLiteral("document.getElementById('addView').disabled")).toBool(), "four views at most");
        // They share the column, each still a usable size.
        for (const QString &name : QStringList { QStringLiteral("A") } + added) {
            const QRect view = rectOf(QStringLiteral("#view") + name);
            QVERIFY2(view.height() >= 80 && view.width() >= 400, qPrintable(name));
        }
        QVERIFY(driveView(QStringLiteral("A")));
    }
    const QStringList tabs = js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#tabs button'),"
                                               " function (b) { return b.textContent; })")).toStringList();
    QVERIFY(tabs.contains(QStringLiteral("Dialogs")));
    // The areas share the window without overlapping, each big enough to use,
    // and every tab is in sight, on two rows at most.
    const QString areas = QStringLiteral(
        "(function () { var bad = [];"
        " function box(id) { return document.querySelector(id).getBoundingClientRect(); }"
        " var apart = [['#toolbar', '#viewsColumn', '#panels', '#footerSplit', '#logPane', '#consoleSplit', '#consolePane'],"
        "              ['#tabs', '#sections', '#codebox']];"
        " apart.forEach(function (group) { group.forEach(function (a, i) { var r = box(a);"
        "  if (r.left < -1 || r.top < -1 || r.right > innerWidth + 1 || r.bottom > innerHeight + 1) bad.push(a + ' leaves the window');"
        "  group.slice(i + 1).forEach(function (b) { var s = box(b);"
        "   if (r.left < s.right - 1 && s.left < r.right - 1 && r.top < s.bottom - 1 && s.top < r.bottom - 1) bad.push(a + ' overlaps ' + b); }); }); });"
        " [['#sections', 100], ['#transcript', 60], ['#log', 40], ['#outcome', 40], ['#views', 150]].forEach(function (least) {"
        "  if (box(least[0]).height < least[1]) bad.push(least[0] + ' is ' + box(least[0]).height + ' px high'); });"
        " var tops = Array.prototype.map.call(document.querySelectorAll('#tabs button'), function (b) { return b.getBoundingClientRect().top; });"
        " if (tops.filter(function (top, i) { return tops.indexOf(top) === i; }).length > 2) bad.push('the tabs take more than two rows');"
        " var row = box('#tabs'); Array.prototype.forEach.call(document.querySelectorAll('#tabs button'), function (b) { var r = b.getBoundingClientRect();"
        "  if (r.left < row.left - 1 || r.right > row.right + 1 || r.bottom > row.bottom + 1 || r.width < 20) bad.push('the tab ' + b.textContent + ' is out of sight'); });"
        " return bad.join('; '); })()");
    // Nothing leaves its own area sideways, on any tab.
    const QString overflowing = QStringLiteral(
        "(function () { var bad = [];"
        " var areas = ['#toolbar', '#sections', '#codebox', '#logPane', '#consolePane', '#viewsColumn'];"
        " areas.forEach(function (area) { var box = document.querySelector(area).getBoundingClientRect();"
        "  Array.prototype.forEach.call(document.querySelectorAll(area + ' *'), function (e) {"
        "   var r = e.getBoundingClientRect(); if (!r.width || !r.height) return;"
        "   for (var p = e.parentNode; p && p.nodeType === 1; p = p.parentNode) if (p.id === 'log' || p.id === 'transcript' || p.id === 'shotFrame' || p.classList.contains('out')) return;"
        "   if (r.left < box.left - 1 || r.right > box.right + 1) bad.push(area + ' ' + e.tagName + '#' + e.id + ' ' + r.left + '-' + r.right); }); });"
        " if (document.body.scrollWidth > innerWidth || document.body.scrollHeight > innerHeight) bad.push('body scrolls');"
        " return bad.join('; '); })()");
    for (const QString &tab : tabs) {
        openTab(tab);
        const QString bad = js(areas).toString() + js(overflowing).toString();
        QVERIFY2(bad.isEmpty(), qPrintable(tab + QLatin1String(": ") + bad));
    }
    // A long result scrolls in its own box: the buttons stay under the pointer.
    openTab(QStringLiteral("Script"));
    const QString placeInSection = QStringLiteral("[document.getElementById('eval').offsetTop, document.getElementById('postMessage').offsetTop]");
    const QVariant places = js(placeInSection);
    setValue(QStringLiteral("evalSource"), QStringLiteral("new Array(400).join('a long result line\\n')"));
    QVERIFY(clickOn(QStringLiteral("#eval")));
    QVERIFY(text(QStringLiteral("#evalOut")).size() > 5000);
    QCOMPARE(js(placeInSection), places);
    setValue(QStringLiteral("evalSource"), QStringLiteral("document.title + ' has ' + document.links.length + ' links'"));
    // The file path fields of the Dialogs panel are whole.
    openTab(QStringLiteral("Dialogs"));
    const QRect panel = rectOf(QStringLiteral("#sections"));
    for (const QString &field : { QStringLiteral("#hookFilePath"), QStringLiteral("#chooseAnswerPath"), QStringLiteral("#confirmText") }) {
        const QRect r = rectOf(field);
        QVERIFY2(r.width() >= 100 && panel.contains(r), qPrintable(field));
    }
    for (const QString &name : added) {
        QVERIFY(clickOn(QStringLiteral("#box%1 .remove").arg(name)));
        QVERIFY(waitFor(QStringLiteral("!playground.views.%1").arg(name)));
    }
    // Never smaller than the size at which all of this holds.
    m_window->resize(480, 360);
    QTRY_COMPARE(m_window->size(), m_window->minimumSize());
    m_window->resize(1280, 800);
    QVERIFY(waitFor(QStringLiteral("window.innerWidth === 1280")));
}

void TestPlayground::logAndConsoleCanBeResized()
{
    QVERIFY(waitFor(QStringLiteral("window.innerWidth === 1280 && window.innerHeight === 800")));
    const auto height = [this](const QString &selector) { return rectOf(selector).height(); };
    QVERIFY2(height(QStringLiteral("#transcript")) >= 180, qPrintable(QString::number(height(QStringLiteral("#transcript")))));

    // Dragged with the mouse: the bar above the log and console, then the one between them.
    const auto drag = [this](const QString &bar, const QPoint &by) {
        QWindow *window = m_window->windowHandle();
        const QPoint from = rectOf(bar).center();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(window, from + by / 2);
        QTest::mouseMove(window, from + by);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + by);
    };
    const int footer = height(QStringLiteral("footer"));
    drag(QStringLiteral("#footerSplit"), QPoint(0, -150));
    QVERIFY2(qAbs(height(QStringLiteral("footer")) - (footer + 150)) <= 2, qPrintable(QString::number(height(QStringLiteral("footer")))));
    const int console = rectOf(QStringLiteral("#consolePane")).width();
    drag(QStringLiteral("#consoleSplit"), QPoint(-120, 0));
    QVERIFY(qAbs(rectOf(QStringLiteral("#consolePane")).width() - (console + 120)) <= 2);
    // However far it is dragged, the panels keep their room.
    drag(QStringLiteral("#footerSplit"), QPoint(0, -2000));
    QVERIFY(height(QStringLiteral("#sections")) >= 100);

    js(QStringLiteral("document.querySelector('footer').style.height = ''; document.getElementById('consolePane').style.width = ''"));
}

void TestPlayground::builtInBoxesCanDrawTheirCaptions()
{
    QVERIFY(navAndWait(QStringLiteral("qrc:/playground/sample.html")));
    openTab(QStringLiteral("Dialogs"));
    QVERIFY(clickOn(QStringLiteral("input[name=alertAnswer][value=system]")));
    auto *view = qobject_cast<QWidget *>(m_window->pluginFactory()->createdObjects().value(0));
    QVERIFY(view);
    const QVariantList r = js(QStringLiteral("playground.views.A.eval(\"(function (r) { return [r.left, r.top, r.width, r.height]; })"
                                             "(document.querySelector('button').getBoundingClientRect())\")")).toList();
    QCOMPARE(r.size(), 4);
    const QPoint alertButton = QRectF(r.at(0).toDouble(), r.at(1).toDouble(), r.at(2).toDouble(), r.at(3).toDouble()).toAlignedRect().center();

    QStringList captions;
    QStringList undrawable;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer waited;
    waited.start();
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (waited.elapsed() > 15000 && QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
            return;
        }
        poll.stop();
        const QStringList families = QFontDatabase().families();
        QAbstractButton *press = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            captions.append(b->text());
            press = b;
            for (const QChar ch : b->text()) {
                if (ch == QLatin1Char('&') || ch.isSpace())
                    continue;
                const bool drawable = std::any_of(families.cbegin(), families.cend(), [ch](const QString &family) {
                    return QRawFont::fromFont(QFont(family)).supportsCharacter(ch);
                });
                if (!drawable)
                    undrawable.append(ch);
            }
        }
        QTest::mouseClick(press, Qt::LeftButton);
    });
    poll.start();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, alertButton);
    QVERIFY(QTest::qWaitFor([&] { return !captions.isEmpty() && !QApplication::activeModalWidget(); }, 20000));
    QVERIFY2(undrawable.isEmpty(), qPrintable(QStringLiteral("no installed font draws %1 of %2").arg(undrawable.join(QString()), captions.join(QLatin1Char(' ')))));
    QVERIFY(js(QStringLiteral("document.getElementById('log').innerText")).toString().contains(QStringLiteral("onAlert(e, \"Hello from the page\")")));
}

void TestPlayground::hostObjectOnlyOnTheBundledPage()
{
    m_window->load(QUrl(m_pageUrl));
    QVERIFY(QTest::qWaitFor([&] { return m_window->url() == QUrl(m_pageUrl) && js(QStringLiteral("document.title")).toString() == QLatin1String("Playground test page"); }, 10000));
    QCOMPARE(js(QStringLiteral("typeof playgroundHost")).toString(), QStringLiteral("undefined"));

    m_window->load(PlaygroundWindow::defaultPage());
    QVERIFY(waitFor(QStringLiteral("window.playground && playground.ready"), 20000));
    QCOMPARE(js(QStringLiteral("typeof playgroundHost.savePicture")).toString(), QStringLiteral("function"));
}

void TestPlayground::inspectButtons()
{
    QVERIFY(navAndWait(m_pageUrl));
    auto *viewA = qobject_cast<QWebView *>(m_window->pluginFactory()->createdObjects().value(0));
    QVERIFY(viewA);
    const auto shownFor = [](QWebPage *page) {
        const QList<QWidget *> widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets) {
            auto *inspector = qobject_cast<QWebInspector *>(widget);
            if (inspector && inspector->page() == page && inspector->isVisible())
                return inspector;
        }
        return static_cast<QWebInspector *>(nullptr);
    };
    // The driven view's, then the host page's; "Inspect" is in their context menus meanwhile.
    QVERIFY(clickOn(QStringLiteral("#inspectView")));
    QVERIFY(QTest::qWaitFor([&] { return shownFor(viewA->page()); }, 5000));
    QVERIFY(viewA->page()->settings()->testAttribute(QWebSettings::DeveloperExtrasEnabled));
    QVERIFY(clickOn(QStringLiteral("#inspectHost")));
    QVERIFY(QTest::qWaitFor([&] { return shownFor(m_window->page()); }, 5000));
    shownFor(viewA->page())->window()->close();
    shownFor(m_window->page())->window()->close();
}

void TestPlayground::inspectorsAreTitledAndBesideTheWindow()
{
    QVERIFY(navAndWait(m_pageUrl));
    QWebView *viewA = viewNamed(QStringLiteral("A"));
    QVERIFY(viewA);
    // F12 with the keyboard in the embedded view: the driven view's inspector.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.data()));
    QTest::mouseClick(viewA, Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    QTest::keyClick(m_window->windowHandle(), Qt::Key_F12);
    QVERIFY(QTest::qWaitFor([&] { return shownInspectorFor(viewA->page()); }, 5000));
    QWidget *inspector = shownInspectorFor(viewA->page())->window();
    QCOMPARE(inspector->windowTitle(), QStringLiteral("Web Inspector - view A - ") + m_pageUrl);
    // Beside the window: it hides none of it, the console least of all.
    QTRY_VERIFY2(!inspector->frameGeometry().intersects(m_window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inspector->x()).arg(inspector->y()).arg(inspector->width()).arg(inspector->height())));
    // Its title follows the view's page.
    QVERIFY(navAndWait(m_pageUrl + QStringLiteral("?next")));
    QTRY_COMPARE(inspector->windowTitle(), QStringLiteral("Web Inspector - view A - ") + m_pageUrl + QStringLiteral("?next"));

    QVERIFY(clickOn(QStringLiteral("#inspectHost")));
    QVERIFY(QTest::qWaitFor([&] { return shownInspectorFor(m_window->page()); }, 5000));
    QWidget *hostInspector = shownInspectorFor(m_window->page())->window();
    QCOMPARE(hostInspector->windowTitle(), QStringLiteral("Web Inspector - the playground's host page"));
    QVERIFY(!hostInspector->frameGeometry().intersects(m_window->frameGeometry()));
    inspector->close();
    hostInspector->close();
}

void TestPlayground::stateIsReadFromTheView()
{
    QVERIFY(driveView(QStringLiteral("A")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("state-storage")));
    const QString storage = QDir(m_dir.filePath(QStringLiteral("state-storage"))).canonicalPath();
    QVERIFY(runInConsole(QStringLiteral("view.setStoragePath(%1)").arg(TestHost::jsString(storage))));

    // A view made afterwards keeps its localStorage there too: the directory is the process's.
    QVERIFY(clickOn(QStringLiteral("#addView")));
    QVERIFY(waitFor(QStringLiteral("!!playground.views.B && playground.active === 'B'")));
    openTab(QStringLiteral("Settings"));
    const QString row = settingsRow(QStringLiteral("storage"));
    QVERIFY2(row.startsWith(storage + QStringLiteral("/LocalStorage: localStorage kept on disk there")), qPrintable(row));
    openTab(QStringLiteral("Network"));
    QCOMPARE(text(QStringLiteral("#storagePath")), storage);
    QVERIFY(navAndWait(m_window->serverUrl().resolved(QUrl(QStringLiteral("/find"))).toString(), QStringLiteral("B")));
    QCOMPARE(js(QStringLiteral("document.getElementById('viewB').eval(\"localStorage.setItem('k', 'v'); localStorage.getItem('k')\")")).toString(),
             QStringLiteral("v"));
    QVERIFY(QTest::qWaitFor([&] { return !QDir(storage + QStringLiteral("/LocalStorage")).entryList({ QStringLiteral("*.localstorage") }).isEmpty(); }, 10000));

    // Given past the playground (on the element itself), it still shows.
    js(QStringLiteral("var b = document.getElementById('viewB'); b.disableImage(true); b.companion.setZoom(2, true)"));
    openTab(QStringLiteral("Settings"));
    QVERIFY2(settingsRow(QStringLiteral("images")).startsWith(QStringLiteral("off")), qPrintable(settingsRow(QStringLiteral("images"))));
    QVERIFY2(settingsRow(QStringLiteral("zoom")).startsWith(QStringLiteral("2, text only")), qPrintable(settingsRow(QStringLiteral("zoom"))));
    QVERIFY(js(QStringLiteral("document.getElementById('disableImage').checked")).toBool());
    QCOMPARE(text(QStringLiteral("#zoomFactor")), QStringLiteral("2"));
    // Each view its own: A's images are on.
    QVERIFY(driveView(QStringLiteral("A")));
    openTab(QStringLiteral("Settings"));
    QVERIFY(settingsRow(QStringLiteral("images")).startsWith(QStringLiteral("on")));
    QVERIFY(!js(QStringLiteral("document.getElementById('disableImage').checked")).toBool());
}

void TestPlayground::consolesReachWhatHappened_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("said");

    QTest::newRow("the page's console during eval") << QStringList { "tab:Script", "#evalSource=console.warn('low on', 3, {a: 1})", "#eval" }
        << "#outcome" << QStringList { "page console warning: low on 3 {\"a\":1}" };
    QTest::newRow("a page's console and its error as it loads") << QStringList { "tab:Server", "#serverPages button[data-path='/console']" }
        << "#outcome" << QStringList { "page console log: hello from /console {\"items\":2}", "page console warning: 3 items left",
                                       "page console error: something failed",
                                       "page console uncaught error: ReferenceError: Can't find variable: undefinedFunction" };
    QTest::newRow("the host console") << QStringList { "#console=console.log('from the host', {a: 1}); 5" }
        << "#transcript" << QStringList { "host console log: from the host {\"a\":1}" };
}

void TestPlayground::consolesReachWhatHappened()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(QStringList, said);
    QVERIFY(clickOn(QStringLiteral("#addView")));
    QVERIFY(waitFor(QStringLiteral("!!playground.views.B && playground.active === 'B'")));
    runSteps(steps);
    for (const QString &line : said)
        QVERIFY2(QTest::qWaitFor([&] { return text(shown).contains(line); }, 10000), qPrintable(line + QLatin1String(" not in ") + text(shown).left(2000)));
    // In the event log too.
    if (shown == QLatin1String("#outcome"))
        QVERIFY(eventCount(QStringLiteral("onConsoleMessage"), QStringLiteral("B")) >= 1);
}

void TestPlayground::refusalsSayWhatTheLibrarySays_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("status");

    QTest::newRow("a picture past the pixel bound") << QStringList { "tab:Capture", "#shotW=20000", "#shotH=20000", "#screenshot" }
        << "#shotInfo" << "screenshot: no picture: the picture would be 20000 x 20000 px, past the bound of 134,217,728 px" << "refused";
    QTest::newRow("an object as a host name") << QStringList { "#console=view.httpProxy({}, 8080)" }
        << "#transcript" << "argument 1 is an object, not a string: the slot takes text, and the bridge converts it" << "note";
    QTest::newRow("a number as a cookie path") << QStringList { "#console=view.setCookiePath(42)" }
        << "#transcript" << "argument 1 is a number, not a string" << "note";
    QTest::newRow("a zoom out of range") << QStringList { "tab:Tools", "#zoomFactor=9", "#setZoom" }
        << "#outcome" << "refused, the call did nothing: the library says: setZoom(9): not a factor from 0.25 to 5; the zoom stays 1" << "refused";
    QTest::newRow("a URL the cache lacks") << QStringList { "tab:Network", "#cacheUrl=http://127.0.0.1:9/none", "#saveAsCache" }
        << "#networkOut" << "refused, the call did nothing: the library says: saveAsCache(" << "refused";
}

void TestPlayground::refusalsSayWhatTheLibrarySays()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(QString, said);
    QFETCH(QString, status);
    QVERIFY(clickOn(QStringLiteral("#addView")));
    QVERIFY(waitFor(QStringLiteral("!!playground.views.B && playground.active === 'B'")));
    runSteps(steps);
    QVERIFY2(text(shown).contains(said), qPrintable(text(shown).left(2000)));
    QVERIFY(!text(shown).contains(QStringLiteral("MiB")));
    const QString where = shown == QLatin1String("#transcript") ? shown : QStringLiteral("#outcome");
    QCOMPARE(js(QStringLiteral("(function () { var items = document.querySelectorAll('%1 li.call');"
                               " return items.length ? items[items.length - 1].className : ''; })()").arg(where)).toString(),
             QStringLiteral("call ") + status);
    // The fields of this view go back to what the others expect.
    if (steps.contains(QStringLiteral("#screenshot"))) {
        QVERIFY(typeInto(QStringLiteral("#shotW"), QStringLiteral("0")));
        QVERIFY(typeInto(QStringLiteral("#shotH"), QStringLiteral("0")));
    }
}

void TestPlayground::localServerAnswers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("body");
    // The page's title when the driven view loads it from the Server panel.
    QTest::addColumn<QString>("title");

    QTest::newRow("cookies") << "/cookies" << 200 << QByteArray("Set-Cookie") << QByteArray("flavour=oat; Path=/; Max-Age=3600")
                             << QByteArray("<title>Cookies</title>") << "Cookies";
    QTest::newRow("a cacheable page") << "/cached" << 200 << QByteArray("Cache-Control") << QByteArray("max-age=3600")
                                      << QByteArray("Made at") << "Cached";
    QTest::newRow("a PDF") << "/document.pdf" << 200 << QByteArray("Content-Type") << QByteArray("application/pdf")
                           << QByteArray("%PDF-") << "";
    QTest::newRow("a redirect") << "/redirect" << 302 << QByteArray("Location") << QByteArray("/cookies") << QByteArray() << "Cookies";
    QTest::newRow("the request's headers") << "/headers" << 200 << QByteArray("Content-Type") << QByteArray("text/plain")
                                           << QByteArray("GET /headers HTTP/1.1\r\n") << "";
    QTest::newRow("a download") << "/download" << 200 << QByteArray("Content-Disposition")
                                << QByteArray("attachment; filename=\"playground-notes.txt\"") << QByteArray("Notes") << "";
    QTest::newRow("no such page") << "/nothing" << 404 << QByteArray("Content-Type") << QByteArray("text/html")
                                  << QByteArray("no such page") << "";
}

void TestPlayground::localServerAnswers()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    const QUrl server = m_window->serverUrl();
    QCOMPARE(server.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(server.port() > 0);

    QNetworkAccessManager network;
    QScopedPointer<QNetworkReply> reply(network.get(QNetworkRequest(server.resolved(QUrl(path)))));
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QVERIFY2(reply->rawHeader(header).contains(value), reply->rawHeader(header).constData());
    const QByteArray got = reply->readAll();
    QVERIFY2(got.contains(body), got.left(300).constData());
    if (path.endsWith(QLatin1String(".pdf")))
        QVERIFY(got.startsWith("%PDF-") && got.trimmed().endsWith("%%EOF"));

    if (!title.isEmpty()) {
        QVERIFY(driveView(QStringLiteral("A")));
        openTab(QStringLiteral("Server"));
        const int loads = eventCount(QStringLiteral("onLoadFinished"));
        QVERIFY(clickOn(QStringLiteral("#serverPages button[data-path='%1']").arg(path)));
        QVERIFY(waitFor(QStringLiteral("playground.events.filter(function (e) {"
                                       " return e.signal === 'onLoadFinished' && e.view === 'A'; }).length > %1").arg(loads)));
        QCOMPARE(viewNamed(QStringLiteral("A"))->title(), title);
    }
}

void TestPlayground::localServerGoesWithThePlayground()
{
    // The slow page keeps its answer back.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, quint16(m_window->serverUrl().port()));
    QVERIFY(slow.waitForConnected(5000));
    slow.write("GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY(!slow.waitForReadyRead(500));
    slow.abort();

    QUrl url;
    {
        PlaygroundWindow other(TestHost::pluginDirectory());
        url = other.serverUrl();
        QVERIFY(url.port() > 0 && url.port() != m_window->serverUrl().port());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
        QVERIFY(socket.waitForConnected(5000));
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    QVERIFY(!socket.waitForConnected(2000));
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
}

void TestPlayground::companionPanels_data()
{
    QTest::addColumn<QStringList>("steps");
    // A selector of the host page, or "view" for the driven view's text.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("said");

    QTest::newRow("find") << QStringList { "load:/find", "tab:Tools", "#findText=apple", "#find" } << "#findOut" << "1 of 6";
    QTest::newRow("find again") << QStringList { "load:/find", "tab:Tools", "#findText=apple", "#find", "#find" } << "#findOut" << "2 of 6";
    QTest::newRow("find whole words") << QStringList { "load:/find", "tab:Tools", "#findText=apple", "#findWord", "#find" }
                                      << "#findOut" << "1 of 4";
    QTest::newRow("find with case") << QStringList { "load:/find", "tab:Tools", "#findText=apple", "#findCase", "#find" }
                                    << "#findOut" << "1 of 3";
    QTest::newRow("find nothing") << QStringList { "load:/find", "tab:Tools", "#findText=kiwi", "#find" }
                                  << "#findOut" << "no match for \"kiwi\"";
    QTest::newRow("clear the search") << QStringList { "load:/find", "tab:Tools", "#findText=apple", "#find", "#clearFind" }
                                      << "#outcome" << "view.companion.clearFind()";
    QTest::newRow("highlight all") << QStringList { "load:/find", "tab:Tools", "#findHighlight" }
                                   << "#outcome" << "[B] view.companion.setFindHighlightAll(true) \u2192 done";
    QTest::newRow("Ctrl with the wheel, when let") << QStringList { "load:/find", "tab:Tools", "#userZoom", "ctrl+wheel", "tab:Settings" }
                                                   << "#settingsTable" << "1.1, the whole page";
    QTest::newRow("Ctrl with the wheel, by default") << QStringList { "load:/find", "tab:Tools", "ctrl+wheel", "tab:Settings" }
                                                     << "#settingsTable" << "zoom1, the whole page";
    QTest::newRow("zoom") << QStringList { "tab:Tools", "#zoomFactor=1.5", "#zoomTextOnly", "#setZoom", "tab:Settings" }
                          << "#settingsTable" << "1.5, text only";
    QTest::newRow("a blocked host") << QStringList { "tab:Rules", "#blockList=localhost", "#blockHosts", "load:/pictures" }
                                    << "#blockedCount" << "blocked so far: 1";
    QTest::newRow("a blocked URL pattern") << QStringList { "tab:Rules", "#blockPattern=*/ads/*", "#blockUrl", "load:/pictures" }
                                           << "#blockedCount" << "blocked so far: 1";
    QTest::newRow("a header added") << QStringList { "tab:Rules", "#headerName=X-Playground", "#headerValue=on", "#setRequestHeader",
                                                     "load:/headers" }
                                    << "view" << "X-Playground: on";
    QTest::newRow("a scheme from a directory") << QStringList { "tab:Rules", "#schemeName=app", "#schemeDirectory=%dir%/site",
                                                                "#serveScheme", "#address=app://x/index.html", "#nav" }
                                               << "view" << "served from a directory";
    QTest::newRow("a scheme the host answers") << QStringList { "tab:Rules", "#schemeName=ui", "#schemeDirectory=", "#serveScheme",
                                                                "#address=ui://kiosk/start", "#nav" }
                                               << "view" << "GET ui://kiosk/start: not found (replace answers.onSchemeRequest to answer it)";
    QTest::newRow("reply limits refused") << QStringList { "tab:Tools", "select#limitKey=documentBytes", "#limitValue=0", "#setReplyLimits" }
                                          << "#limitsOut" << "refused, the call did nothing: the library says: setReplyLimits";
    QTest::newRow("the disk cache's size") << QStringList { "tab:Tools", "#cacheMax=1048576", "#setDiskCacheMaximumSize", "tab:Settings" }
                                           << "#settingsTable" << "at most 1,048,576 bytes";
    QTest::newRow("the cacheable page, saved from the cache") << QStringList { "load:/cached", "tab:Network", "#cacheUrl=%server%cached",
                                                                               "#cacheFile=%dir%/cached.html", "#saveAsCache" }
                                                              << "#networkOut" << "the cached body is written to \"%dir%/cached.html\"";
    QTest::newRow("a popup in a new view") << QStringList { "tab:Windows", "input[name=windowAnswer][value=newView]", "load:/popup" }
                                           << "view" << "Signed in as kiosk";
    QTest::newRow("a position, denied") << QStringList { "tab:Windows", "load:/where" } << "view" << "no position (1)";
    QTest::newRow("a notification, granted") << QStringList { "tab:Windows", "input[name=permissionAnswer][value=grant]", "load:/notify" }
                                             << "#windowsOut" << "notification: Build finished: 3 warnings";
    QTest::newRow("a prompt, hooked") << QStringList { "tab:Dialogs", "#hookPrompt", "load:/prompt" } << "view" << "Answer: Kiosk";
    QTest::newRow("a prompt, answered") << QStringList { "tab:Dialogs", "input[name=promptAnswer][value=answer]", "load:/prompt" }
                                        << "view" << "Answer: Guest";
    QTest::newRow("print to PDF") << QStringList { "load:/find", "tab:Overlay", "#pdfPath=%dir%/find.pdf", "#printToPdf" }
                                  << "#pdfOut" << "saved to %dir%/find.pdf (1 page)";
    QTest::newRow("print to PDF, refused") << QStringList { "load:/find", "tab:Overlay", "#pdfPath=%dir%/none.pdf", "#pdfMargins=600",
                                                            "#printToPdf" }
                                           << "#outcome" << "refused, the call did nothing: the library says: printToPdf";
    QTest::newRow("an attachment, accepted") << QStringList { "tab:Downloads", "#downloadDirectory=%dir%/downloads", "tab:Server",
                                                              "#serverPages button[data-path='/download']", "tab:Downloads" }
                                             << "#downloadList" << "saved to %dir%/downloads/playground-notes.txt";
    QTest::newRow("a download of the host's") << QStringList { "tab:Downloads", "#downloadDirectory=%dir%/downloads",
                                                               "#downloadUrl=%server%document.pdf", "#download" }
                                               << "#downloadList" << "saved to %dir%/downloads/document.pdf";
    QTest::newRow("an attachment, declined") << QStringList { "tab:Downloads", "input[name=downloadAnswer][value=decline]", "tab:Server",
                                                              "#serverPages button[data-path='/download']", "tab:Downloads" }
                                             << "#downloadList" << "failed: declined";
}

void TestPlayground::companionPanels()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(QString, said);
    QVERIFY(clickOn(QStringLiteral("#addView")));
    QVERIFY(waitFor(QStringLiteral("!!playground.views.B && playground.active === 'B'")));
    runSteps(steps);
    said.replace(QLatin1String("%dir%"), m_dir.path());
    const auto shownText = [&] {
        return shown == QLatin1String("view")
                ? js(QStringLiteral("document.getElementById('viewB').eval('document.body ? document.body.innerText : \"\"')")).toString()
                : text(shown);
    };
    QVERIFY2(QTest::qWaitFor([&] { return shownText().contains(said); }, 10000), qPrintable(shownText().left(2000)));
    if (said.startsWith(QLatin1String("saved to ")))
        QVERIFY(QFileInfo(said.mid(9).section(QStringLiteral(" ("), 0, 0)).isFile());
    // The answers serve every view: back to those the others expect.
    js(QStringLiteral("['downloadAnswer=accept', 'windowAnswer=here', 'permissionAnswer=deny', 'promptAnswer=system'].forEach(function (a) {"
                      " var p = a.split('='); document.querySelector('input[name=' + p[0] + '][value=' + p[1] + ']').click(); })"));
}

void TestPlayground::documentationPicture()
{
    m_window->resize(1280, 800);
    QVERIFY(waitFor(QStringLiteral("window.innerWidth === 1280 && window.innerHeight === 800")));
    QVERIFY(navAndWait(QStringLiteral("qrc:/playground/sample.html")));
    QVERIFY(clickOn(QStringLiteral("#clearLog")));
    QVERIFY(navAndWait(QStringLiteral("qrc:/playground/sample.html")));
    openTab(QStringLiteral("Capture"));
    for (const QString &field : { QStringLiteral("#elemX"), QStringLiteral("#elemY"), QStringLiteral("#elemW"), QStringLiteral("#elemH") })
        QVERIFY(typeInto(field, QStringLiteral("0")));
    QVERIFY(typeInto(QStringLiteral("#elemSelector"), QStringLiteral("h1")));
    QVERIFY(clickOn(QStringLiteral("#elementshot")));
    QVERIFY(waitFor(QStringLiteral("document.getElementById('shot').naturalWidth > 0")));
    QVERIFY(typeInto(QStringLiteral("#picturePath"), QStringLiteral("/home/me/Pictures/heading.png")));
    // A refused call last, for What happened to show.
    openTab(QStringLiteral("Network"));
    QVERIFY(typeInto(QStringLiteral("#storagePath"), QStringLiteral("/etc/hostname")));
    QVERIFY(clickOn(QStringLiteral("#setStoragePath")));
    openTab(QStringLiteral("Capture"));
    js(QStringLiteral("document.getElementById('sections').scrollTop = 0"));
    QTest::qWait(200);

    const QImage grab = m_window->grab().toImage();
    QCOMPARE(grab.size(), QSize(1280, 800));
    // The embedded sample page's heading band is in the picture.
    const QRect view = rectOf(QStringLiteral("#viewA"));
    QCOMPARE(grab.pixel(view.topLeft() + QPoint(view.width() / 2, 10)), qRgb(0x2f, 0x6f, 0xd6));
    const QString target = qEnvironmentVariable("QXWEBKIT_PLAYGROUND_PICTURE");
    if (!target.isEmpty())
        QVERIFY(grab.save(target, "PNG"));
}

void TestPlayground::addressBarTakesWhatNavTakes()
{
    QVERIFY(driveView(QStringLiteral("A")));
    QString location = m_pageUrl + QStringLiteral("?q=");
    location += QString(100000 - location.size(), QLatin1Char('x'));
    QGuiApplication::clipboard()->setText(location);
    QVERIFY(clickOn(QStringLiteral("#address")));
    QTest::keyClick(m_window.data(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window.data(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(text(QStringLiteral("#address")).size(), location.size());
    const int loads = eventCount(QStringLiteral("onLoadFinished"));
    QTest::keyClick(m_window.data(), Qt::Key_Return);
    QVERIFY(waitFor(QStringLiteral("playground.events.filter(function (e) {"
                                   " return e.signal === 'onLoadFinished' && e.view === 'A'; }).length > %1").arg(loads)));
    QCOMPARE(js(QStringLiteral("playground.views.A.eval('location.search.length')")).toInt(), location.size() - m_pageUrl.size());
    // The address bar stays one line high.
    QVERIFY(rectOf(QStringLiteral("#address")).height() < 30);

    // Past what nav takes, it still holds what was given, and nav says no.
    js(QStringLiteral("document.getElementById('address').value = 'http://example.org/?' + new Array(2200001).join('x')"));
    QVERIFY(clickOn(QStringLiteral("#nav")));
    QCOMPARE(js(QStringLiteral("document.getElementById('address').value.length")).toInt(), 2200020);
    QVERIFY2(outcome().contains(QStringLiteral("refused, the call did nothing: the library says: nav(")), qPrintable(outcome().left(500)));
    QVERIFY2(outcome().contains(QStringLiteral("nav(\"http://example.org/?\u2026\"): longer than the")), qPrintable(outcome().left(500)));
    QVERIFY(text(QStringLiteral("#code")).size() < 110000);
}

void TestPlayground::pastingALongLocation_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("over");

    QTest::newRow("300,000 characters") << 300000 << false;
    QTest::newRow("3,000,000 characters") << 3000000 << true;
}

void TestPlayground::pastingALongLocation()
{
    QFETCH(int, length);
    QFETCH(bool, over);
    QVERIFY(driveView(QStringLiteral("A")));
    QString location = m_pageUrl + QStringLiteral("?q=");
    location += QString(length - location.size(), QLatin1Char('x'));
    QGuiApplication::clipboard()->setText(location);
    QVERIFY(clickOn(QStringLiteral("#address")));
    QTest::keyClick(m_window.data(), Qt::Key_A, Qt::ControlModifier);
    // QtWebKit's own paste of this would hold the window for seconds, or minutes.
    QTest::keyClick(m_window.data(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(js(QStringLiteral("document.getElementById('address').value.length")).toInt(), length);
    const QString note = text(QStringLiteral("#addressNote"));
    if (!over) {
        QCOMPARE(note, QString());
        const int loads = eventCount(QStringLiteral("onLoadFinished"));
        QTest::keyClick(m_window.data(), Qt::Key_Return);
        QVERIFY(waitFor(QStringLiteral("playground.events.filter(function (e) {"
                                       " return e.signal === 'onLoadFinished' && e.view === 'A'; }).length > %1").arg(loads)));
        QCOMPARE(js(QStringLiteral("playground.views.A.eval('location.search.length')")).toInt(), length - m_pageUrl.size());
        return;
    }
    // Said at once, before any nav.
    QCOMPARE(note, QStringLiteral("the location is 3,000,000 characters: nav takes at most 2,097,152 and refuses it"));
    QVERIFY(js(QStringLiteral("document.getElementById('address').classList.contains('toolong')")).toBool());
    QTest::keyClick(m_window.data(), Qt::Key_Return);
    QVERIFY2(outcome().contains(QStringLiteral("refused, the call did nothing: the library says: nav(")), qPrintable(outcome().left(500)));
    QVERIFY2(outcome().contains(QStringLiteral("longer than the 2097152 characters a location may have")), qPrintable(outcome().left(500)));
}

QTEST_MAIN(TestPlayground)
#include "tst_playground.moc"
