#include "PlaygroundWindow.h"
#include <QxHostPluginFactory.h>
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QMovie>
#include <QtGui/QImage>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>

// The playground as a user meets it: its window, its host page's panels
// driven by their own buttons, its event log, and a grab of what it shows.
class TestPlayground : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsALocalPageAndLogsTheLoad();
    void capturePanelShowsPictures_data();
    void capturePanelShowsPictures();
    void grabShowsTheEmbeddedPage();
    void clickedLinksAreFollowedWithAutoNav();
    void consoleBridgeAndDialogs();
    void cookiePanelListsCookies();
    void loadingOverlayPlaysTheBundledAnimation();
    void secondViewIsToldApartInTheLog();

private:
    QVariant js(const QString &script) { return m_window->js(script); }
    bool waitFor(const QString &condition, int timeoutMs = 10000);
    void click(const QString &id) { js(QStringLiteral("document.getElementById('%1').click()").arg(id)); }
    void setValue(const QString &id, const QString &value);
    void openTab(const QString &name);
    int eventCount(const QString &signal, const QString &view = QStringLiteral("A"));
    bool navAndWait(const QString &location, const QString &view = QStringLiteral("A"));
    QImage shownPicture();

    QTemporaryDir m_dir;
    TestHttpServer m_server;
    QString m_pageUrl;
    QScopedPointer<PlaygroundWindow> m_window;
};

bool TestPlayground::waitFor(const QString &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!js(condition).toBool()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

void TestPlayground::setValue(const QString &id, const QString &value)
{
    js(QStringLiteral("(function (e, v) { e.value = v; e.dispatchEvent(new Event('change')); })"
                      "(document.getElementById('%1'), %2)")
           .arg(id, QString::fromUtf8(QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
}

void TestPlayground::openTab(const QString &name)
{
    js(QStringLiteral("Array.prototype.forEach.call(document.querySelectorAll('#tabs button'), function (b) {"
                      " if (b.textContent === '%1') b.click(); })").arg(name));
}

int TestPlayground::eventCount(const QString &signal, const QString &view)
{
    return js(QStringLiteral("playground.events.filter(function (e) { return e.signal === '%1' && e.view === '%2'; }).length")
                  .arg(signal, view)).toInt();
}

bool TestPlayground::navAndWait(const QString &location, const QString &view)
{
    const int before = eventCount(QStringLiteral("onLoadFinished"), view);
    js(QStringLiteral("document.getElementById('target').value = '%1'").arg(view));
    setValue(QStringLiteral("address"), location);
    click(QStringLiteral("nav"));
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

    QVERIFY(m_server.listen());
    TestHttpServer::Response cookies;
    cookies.body = "<html><body>cookies</body></html>";
    cookies.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("flavour=oat; Path=/; Max-Age=3600")));
    cookies.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("size=large; Path=/; Max-Age=3600")));
    m_server.setRoute("/cookies", cookies);

    m_window.reset(new PlaygroundWindow(TestHost::pluginDirectory()));
    m_window->load(PlaygroundWindow::defaultPage());
    m_window->show();
    // The playground opens its bundled sample page in view A by itself.
    QVERIFY(waitFor(QStringLiteral("window.playground && playground.ready"), 20000));
    QCOMPARE(js(QStringLiteral("playground.events.filter(function (e) {"
                               " return e.signal === 'onLoadFinished'; })[0].args[0]")).toBool(), true);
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
    QTest::addColumn<QString>("rect");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<uint>("colour");

    QTest::newRow("screenshot") << "screenshot" << "0,0,0,0" << QSize(780, 560) << QPoint(400, 300) << uint(qRgb(255, 128, 0));
    QTest::newRow("screenshot rect") << "screenshot" << "100,30,50,40" << QSize(50, 40) << QPoint(5, 5) << uint(qRgb(0, 0, 255));
    QTest::newRow("elementshot") << "elementshot" << "0,0,0,0" << QSize(120, 60) << QPoint(119, 59) << uint(qRgb(0, 0, 255));
    QTest::newRow("elementgrab") << "elementgrab" << "10,10,0,0" << QSize(120, 60) << QPoint(0, 0) << uint(qRgb(0, 0, 255));
}

void TestPlayground::capturePanelShowsPictures()
{
    QFETCH(QString, button);
    QFETCH(QString, rect);
    QFETCH(QSize, size);
    QFETCH(QPoint, probe);
    QFETCH(uint, colour);

    QVERIFY(navAndWait(m_pageUrl));
    openTab(QStringLiteral("Capture"));
    const QStringList r = rect.split(QLatin1Char(','));
    setValue(QStringLiteral("shotX"), r.at(0));
    setValue(QStringLiteral("shotY"), r.at(1));
    setValue(QStringLiteral("shotW"), r.at(2));
    setValue(QStringLiteral("shotH"), r.at(3));
    setValue(QStringLiteral("shotSelector"), QStringLiteral("#box"));
    js(QStringLiteral("document.getElementById('shot').removeAttribute('src')"));
    click(button);
    QVERIFY(waitFor(QStringLiteral("document.getElementById('shot').naturalWidth > 0")));
    const QImage picture = shownPicture();
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.pixel(probe), QRgb(colour));
    QCOMPARE(js(QStringLiteral("document.getElementById('shot').naturalHeight")).toInt(), size.height());
    QVERIFY(js(QStringLiteral("document.getElementById('shotInfo').textContent")).toString()
                .contains(QStringLiteral("%1 x %2 px").arg(size.width()).arg(size.height())));
}

void TestPlayground::grabShowsTheEmbeddedPage()
{
    QVERIFY(navAndWait(m_pageUrl));
    const QRect view = QRect(js(QStringLiteral("document.getElementById('viewA').getBoundingClientRect().left")).toInt(),
                             js(QStringLiteral("document.getElementById('viewA').getBoundingClientRect().top")).toInt(),
                             780, 560);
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
    setValue(QStringLiteral("alertAnswer"), QStringLiteral("silent"));
    setValue(QStringLiteral("confirmAnswer"), QStringLiteral("yes"));
    js(QStringLiteral("playground.views.A.eval(\"alert('from the page')\")"));
    QCOMPARE(js(QStringLiteral("playground.views.A.eval('confirm(\"sure?\")')")).toBool(), true);
    setValue(QStringLiteral("confirmAnswer"), QStringLiteral("no"));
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
    click(QStringLiteral("addView"));
    QVERIFY(waitFor(QStringLiteral("document.getElementById('target').options.length === 2")));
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
    js(QStringLiteral("document.getElementById('target').value = 'A'"));
    click(QStringLiteral("eval"));
    QCOMPARE(js(QStringLiteral("document.getElementById('evalOut').textContent")).toString(), m_pageUrl);
}

QTEST_MAIN(TestPlayground)
#include "tst_playground.moc"
