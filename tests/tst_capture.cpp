// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include <QxHostPluginFactory.h>
#include <QxWebKitPluginInterface.h>
#include "ImageSink.h"
#include <QxPageCapture.h>
#include <QxPdfPrinter.h>
#include <QxTileCanvas.h>

#include <QtCore/QPluginLoader>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QtTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

#include <cstring>

namespace {

// Blocks of known colours at known places; the page is 1500 px tall.
const char knownPage[] =
        "<html><body style='margin:0;background:#fff;height:1500px'>"
        "<div id='red' style='position:absolute;left:0;top:0;width:100px;height:50px;background:#f00'></div>"
        "<div id='green' style='position:absolute;left:200px;top:100px;width:300px;height:200px;background:#0f0'>"
        "<div id='inner' style='position:absolute;left:50px;top:40px;width:20px;height:30px;background:#00f'></div></div>"
        "<div id='flat' style='position:absolute;left:0;top:600px;width:0;height:10px'></div>"
        "<div id='tail' style='position:absolute;left:0;top:1400px;width:400px;height:100px;background:#ff0'></div>"
        "</body></html>";

// A page of `height` px with a 100 px block of `colour` at each of `tops`.
QString tallPage(int height, const QList<QPair<int, QString>> &blocks)
{
    QString html = QStringLiteral("<html><body style='margin:0'><div style='height:%1px'></div>").arg(height);
    for (const auto &block : blocks) {
        html += QStringLiteral("<div style='position:absolute;left:0;top:%1px;width:300px;height:100px;background:%2'></div>")
                        .arg(block.first).arg(block.second);
    }
    return html + QStringLiteral("</body></html>");
}

// Where two pictures of one size first differ, empty when they do not.
QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        if (std::memcmp(rowA, rowB, size_t(a.width()) * 4) == 0)
            continue;
        int x = 0;
        while (rowA[x] == rowB[x])
            ++x;
        return QStringLiteral("at (%1,%2): %3, %4").arg(x).arg(y).arg(rowA[x], 8, 16, QLatin1Char('0')).arg(rowB[x], 8, 16, QLatin1Char('0'));
    }
    return QString();
}

// Resident and peak resident memory of this process in KiB.
qint64 memoryKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

struct Probe {
    QPoint at;
    QRgb colour;
};

const QRgb red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff, yellow = 0xffffff00,
           white = 0xffffffff, black = 0xff000000;

// The lines logged in one category while it lives.
class LogLines
{
public:
    explicit LogLines(const char *category)
        : m_category(category)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(record);
    }
    ~LogLines()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const { return m_lines; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_current && context.category && qstrcmp(context.category, s_current->m_category) == 0)
            s_current->m_lines << message;
        else if (s_current)
            s_current->m_previous(type, context, message);
    }

    static LogLines *s_current;
    const char *m_category;
    QtMessageHandler m_previous;
    QStringList m_lines;
};

LogLines *LogLines::s_current = nullptr;

} // namespace

Q_DECLARE_METATYPE(Probe)

class tst_Capture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pdfPrinterRefuses_data();
    void pdfPrinterRefuses();
    void pdfPrinterFinishesLater();
    void pdfPrinterCancelLeavesTheTarget();
    void screenshot_data();
    void screenshot();
    void fullPageMatchesOnePassRender();
    void elementshot_data();
    void elementshot();
    void elementgrab_data();
    void elementgrab();
    void elementgrabFindsNothing();
    void refusalsAreAtOnceAndSaid_data();
    void refusalsAreAtOnceAndSaid();
    void viewNeverShown();
    void tallPageIsComplete();
    void widePageIsComplete();
    void pageOverTheCapIsComplete();
    void streamedMatchesOnePiece_data();
    void streamedMatchesOnePiece();
    void bandJoinsAreSeamless_data();
    void bandJoinsAreSeamless();
    void streamedAtScale();

private:
    // Decodes an image result, checking its text form and the PNG it holds.
    static QImage decode(const QString &result);
    bool loadKnownPage(const QString &html);
    QWebPage *page() const;
    static void checkProbes(const QImage &image, const QList<Probe> &probes);

    QScopedPointer<TestHost> m_host;
    QString m_loaded;
    // One canvas for the pictures of every row, as the capture tool keeps one.
    QxTileCanvas m_canvas;
};

QImage tst_Capture::decode(const QString &result)
{
    // Standard alphabet, "=" only as padding at the end, no line breaks, no prefix.
    const int padding = result.endsWith(QLatin1String("==")) ? 2 : result.endsWith(QLatin1Char('=')) ? 1 : 0;
    bool plain = !result.isEmpty() && result.size() % 4 == 0;
    for (int i = 0; plain && i < result.size() - padding; ++i) {
        const QChar c = result.at(i);
        plain = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('/');
    }
    if (!plain) {
        qWarning("not plain base64 text");
        return QImage();
    }
    const QByteArray png = QByteArray::fromBase64(result.toLatin1());
    if (!png.startsWith("\x89PNG\r\n\x1a\n")) {
        qWarning("no PNG signature");
        return QImage();
    }
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        return QImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

void tst_Capture::checkProbes(const QImage &image, const QList<Probe> &probes)
{
    for (const Probe &probe : probes) {
        QVERIFY2(image.rect().contains(probe.at), qPrintable(QStringLiteral("(%1,%2)").arg(probe.at.x()).arg(probe.at.y())));
        const QRgb got = image.pixel(probe.at);
        QVERIFY2(got == probe.colour, qPrintable(QStringLiteral("at (%1,%2): %3, expected %4")
                                                 .arg(probe.at.x()).arg(probe.at.y())
                                                 .arg(got, 8, 16, QLatin1Char('0')).arg(probe.colour, 8, 16, QLatin1Char('0'))));
    }
}

QWebPage *tst_Capture::page() const
{
    return qobject_cast<QWebView *>(m_host->view(0))->page();
}

bool tst_Capture::loadKnownPage(const QString &html)
{
    if (m_loaded == html)
        return true;
    if (!m_host->runAndWaitLoad(QStringLiteral("v0.html(%1)").arg(TestHost::jsString(html))))
        return false;
    m_loaded = html;
    return true;
}

void tst_Capture::initTestCase()
{
    m_host.reset(new TestHost);
    QVERIFY(m_host->start(1, 800, 600));
    QVERIFY(qobject_cast<QWebView *>(m_host->view(0)));
}

void tst_Capture::screenshot_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QSize>("size"); // -1 stands for the contents width or height
    QTest::addColumn<QList<Probe>>("probes");

    const QList<Probe> wholePage { { { 50, 25 }, red }, { { 210, 110 }, green }, { { 255, 145 }, blue },
                                   { { 10, 1450 }, yellow }, { { 600, 800 }, white } };
    // From (200, 100): the page moves up and left, black where it ends.
    const QList<Probe> fromGreen { { { 5, 5 }, green }, { { 55, 45 }, blue }, { { 10, 1350 }, yellow },
                                   { { 5, 1405 }, black } };
    QTest::newRow("no arguments") << QString() << QSize(-1, -1) << wholePage;
    QTest::newRow("x and y only") << QStringLiteral("200, 100") << QSize(-1, -1) << fromGreen;
    QTest::newRow("width without height") << QStringLiteral("200, 100, 50") << QSize(-1, -1) << fromGreen;
    QTest::newRow("height without width") << QStringLiteral("200, 100, 0, 50") << QSize(-1, -1) << fromGreen;
    QTest::newRow("inside") << QStringLiteral("190, 90, 20, 20") << QSize(20, 20)
                            << QList<Probe> { { { 5, 5 }, white }, { { 15, 15 }, green }, { { 5, 15 }, white } };
    QTest::newRow("off the top left") << QStringLiteral("-10, -10, 30, 30") << QSize(30, 30)
                                      << QList<Probe> { { { 5, 5 }, black }, { { 15, 5 }, black }, { { 15, 15 }, red } };
    QTest::newRow("off the bottom") << QStringLiteral("0, 1480, 100, 40") << QSize(100, 40)
                                    << QList<Probe> { { { 5, 10 }, yellow }, { { 5, 30 }, black } };
    QTest::newRow("beside the page") << QStringLiteral("5000, 0, 10, 10") << QSize(10, 10)
                                     << QList<Probe> { { { 0, 0 }, black }, { { 9, 9 }, black } };
    QTest::newRow("at the largest int") << QStringLiteral("2147483647, 2147483647, 10, 10") << QSize(10, 10)
                                        << QList<Probe> { { { 0, 0 }, black }, { { 9, 9 }, black } };
    QTest::newRow("at the smallest int") << QStringLiteral("-2147483648, 0, 10, 10") << QSize(10, 10)
                                         << QList<Probe> { { { 9, 9 }, black } };
    QTest::newRow("negative width") << QStringLiteral("0, 0, -5, 10") << QSize(0, 0) << QList<Probe>();
    QTest::newRow("negative height") << QStringLiteral("0, 0, 10, -5") << QSize(0, 0) << QList<Probe>();
    QTest::newRow("past the size bound") << QStringLiteral("0, 0, 2147483647, 2147483647") << QSize(0, 0) << QList<Probe>();
}

void tst_Capture::screenshot()
{
    QFETCH(QString, args);
    QFETCH(QSize, size);
    QFETCH(QList<Probe>, probes);

    QVERIFY(loadKnownPage(QString::fromLatin1(knownPage)));
    const QSize viewport = page()->viewportSize();
    QCOMPARE(viewport, QSize(800, 600));
    const QSize contents = page()->mainFrame()->contentsSize();
    QCOMPARE(contents.height(), 1500);

    const QString result = m_host->js(QStringLiteral("v0.screenshot(%1)").arg(args)).toString();
    QCOMPARE(page()->viewportSize(), viewport);
    if (size.isNull()) {
        QCOMPARE(result, QString());
        return;
    }
    const QImage image = decode(result);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(size.width() < 0 ? contents.width() : size.width(),
                                 size.height() < 0 ? contents.height() : size.height()));
    checkProbes(image, probes);
}

void tst_Capture::fullPageMatchesOnePassRender()
{
    // Text, gradients, rounded corners and a picture: whatever the renderer does with them, a
    // full picture of a page shorter than 32767 px is exactly one pass of QWebFrame::render.
    QString html = QStringLiteral("<html><body style='margin:8px;font:16px sans-serif'>");
    for (int i = 0; i < 100; ++i) {
        html += QStringLiteral("<p style='border-radius:12px;padding:10px;background:linear-gradient(#fc0,#06c)'>"
                               "Paragraph %1 <i>italic</i> <b>bold</b></p>").arg(i);
    }
    html += QStringLiteral("</body></html>");
    QVERIFY(loadKnownPage(html));

    const QImage captured = decode(m_host->js(QStringLiteral("v0.screenshot()")).toString());
    QVERIFY(!captured.isNull());

    QWebPage *webPage = page();
    const QSize viewport = webPage->viewportSize();
    const QSize contents = webPage->mainFrame()->contentsSize();
    webPage->setViewportSize(contents);
    QImage bare(contents, QImage::Format_RGB32);
    {
        QPainter painter(&bare);
        webPage->mainFrame()->render(&painter, QRegion());
    }
    webPage->setViewportSize(viewport);
    QVERIFY(contents.height() > 4096);
    QCOMPARE(captured.size(), bare.size());
    QVERIFY(captured == bare);
}

void tst_Capture::elementshot_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<Probe>>("probes");

    QTest::newRow("selector only") << QStringLiteral("'#green'") << QSize(300, 200)
                                   << QList<Probe> { { { 5, 5 }, green }, { { 55, 45 }, blue }, { { 299, 199 }, green } };
    QTest::newRow("x and y only") << QStringLiteral("'#green', 50, 40") << QSize(300, 200)
                                  << QList<Probe> { { { 5, 5 }, blue }, { { 30, 5 }, green }, { { 260, 170 }, black } };
    QTest::newRow("rectangle inside") << QStringLiteral("'#green', 50, 40, 20, 30") << QSize(20, 30)
                                      << QList<Probe> { { { 0, 0 }, blue }, { { 19, 29 }, blue } };
    QTest::newRow("partly off the element") << QStringLiteral("'#green', -5, 0, 10, 10") << QSize(10, 10)
                                            << QList<Probe> { { { 2, 5 }, black }, { { 7, 5 }, green } };
    QTest::newRow("nested element") << QStringLiteral("'#inner'") << QSize(20, 30)
                                    << QList<Probe> { { { 0, 0 }, blue }, { { 19, 29 }, blue } };
    QTest::newRow("first of several") << QStringLiteral("'div'") << QSize(100, 50)
                                      << QList<Probe> { { { 50, 25 }, red } };
    const QList<Probe> root { { { 50, 25 }, red }, { { 210, 110 }, green }, { { 10, 1450 }, yellow } };
    QTest::newRow("root by tag") << QStringLiteral("'html'") << QSize(-1, 1500) << root;
    QTest::newRow("root by :root") << QStringLiteral("':root'") << QSize(-1, 1500) << root;
    QTest::newRow("root first of all") << QStringLiteral("'*'") << QSize(-1, 1500) << root;
    QTest::newRow("root in a list") << QStringLiteral("'#inner, html'") << QSize(-1, 1500) << root;
    QTest::newRow("body below the root") << QStringLiteral("'html > body'") << QSize(-1, 1500) << root;
    QTest::newRow("brackets that do not balance") << QStringLiteral("'html) > *, div:matches(p'") << QSize(0, 0)
                                                  << QList<Probe>();
    QTest::newRow("empty selector") << QStringLiteral("''") << QSize(0, 0) << QList<Probe>();
    QTest::newRow("matches nothing") << QStringLiteral("'#nothing'") << QSize(0, 0) << QList<Probe>();
    QTest::newRow("unparsable selector") << QStringLiteral("'div[[('") << QSize(0, 0) << QList<Probe>();
    QTest::newRow("element without width") << QStringLiteral("'#flat'") << QSize(0, 0) << QList<Probe>();
    QTest::newRow("negative width") << QStringLiteral("'#green', 0, 0, -1, 5") << QSize(0, 0) << QList<Probe>();
}

void tst_Capture::elementshot()
{
    QFETCH(QString, args);
    QFETCH(QSize, size);
    QFETCH(QList<Probe>, probes);

    QVERIFY(loadKnownPage(QString::fromLatin1(knownPage)));
    const QSize viewport = page()->viewportSize();
    const QString result = m_host->js(QStringLiteral("v0.elementshot(%1)").arg(args)).toString();
    QCOMPARE(page()->viewportSize(), viewport);
    if (size.isNull()) {
        QCOMPARE(result, QString());
        return;
    }
    const QImage image = decode(result);
    QCOMPARE(image.size(), QSize(size.width() < 0 ? page()->mainFrame()->contentsSize().width() : size.width(),
                                 size.height()));
    checkProbes(image, probes);
}

void tst_Capture::elementgrab_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("colour");

    QTest::newRow("on the inner block") << QPoint(260, 150) << QSize(20, 30) << blue;
    QTest::newRow("on its parent") << QPoint(210, 110) << QSize(300, 200) << green;
}

void tst_Capture::elementgrab()
{
    QFETCH(QPoint, point);
    QFETCH(QSize, size);
    QFETCH(QRgb, colour);

    QVERIFY(loadKnownPage(QString::fromLatin1(knownPage)));
    const QString result = m_host->js(QStringLiteral("v0.elementgrab(%1, %2)").arg(point.x()).arg(point.y())).toString();
    if (size.isNull()) {
        QCOMPARE(result, QString());
        return;
    }
    const QImage image = decode(result);
    QCOMPARE(image.size(), size);
    checkProbes(image, { { { 1, 1 }, colour }, { { size.width() - 1, size.height() - 1 }, colour } });
}

void tst_Capture::elementgrabFindsNothing()
{
    // With no document element the hit test finds nothing anywhere.
    QVERIFY(loadKnownPage(QString::fromLatin1(knownPage)));
    m_host->viewJs(QStringLiteral("document.removeChild(document.documentElement)"));
    m_loaded.clear();
    QCOMPARE(m_host->js(QStringLiteral("v0.elementgrab(10, 10)")).toString(), QString());
    QCOMPARE(m_host->js(QStringLiteral("v0.elementshot('div')")).toString(), QString());
}

void tst_Capture::refusalsAreAtOnceAndSaid_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QSize>("size"); // of the picture, invalid for none; -1 wide for the page's width
    QTest::addColumn<QString>("line"); // the one line logged

    QTest::newRow("screenshot far off, of a huge rectangle") << QStringLiteral("v0.screenshot(-1, 2147483647, 65536, 32768)") << QSize()
            << QStringLiteral("screenshot: no picture: width 65536 by height 32768 is past the bound of 134217728 px");
    QTest::newRow("screenshot of the largest rectangle") << QStringLiteral("v0.screenshot(-2147483648, -2147483648, 2147483647, 2147483647)")
            << QSize() << QStringLiteral("screenshot: no picture: width 2147483647 by height 2147483647 is past the bound of 134217728 px");
    QTest::newRow("screenshot at the bound, off the page") << QStringLiteral("v0.screenshot(2147483647, -2147483648, 8192, 16384)")
            << QSize(8192, 16384) << QString();
    QTest::newRow("screenshot wider than a band") << QStringLiteral("v0.screenshot(0, 0, 67108865, 1)") << QSize()
            << QStringLiteral("screenshot: no picture: width 67108865 is past the 67108864 px that one band holds");
    QTest::newRow("screenshot of the smallest height") << QStringLiteral("v0.screenshot(0, 0, 10, -2147483648)") << QSize()
            << QStringLiteral("screenshot: no picture: height -2147483648 is negative");
    QTest::newRow("elementshot far off, of a huge rectangle") << QStringLiteral("v0.elementshot('#green', -2147483648, 2147483647, 65536, 32768)")
            << QSize() << QStringLiteral("elementshot: no picture: width 65536 by height 32768 is past the bound of 134217728 px");
    QTest::newRow("elementshot of a pixel far off") << QStringLiteral("v0.elementshot('#green', 2147483647, -2147483648, 1, 1)")
            << QSize(1, 1) << QString();
    QTest::newRow("elementshot of a little of an element past the bound")
            << QStringLiteral("(function () { v0.eval(\"var d = document.createElement('div'); d.id = 'huge';"
                              " d.style.cssText = 'position:absolute;left:0;top:0;width:2000px;height:70000px;background:#000';"
                              " document.body.appendChild(d)\"); var shot = v0.elementshot('#huge', 1000, 60000, 20, 20);"
                              " v0.eval(\"document.body.removeChild(document.getElementById('huge'))\"); return shot; })()")
            << QSize(20, 20) << QString();
    QTest::newRow("elementshot, no match") << QStringLiteral("v0.elementshot('#nothing', 0, 0, 2147483647, 2147483647)") << QSize()
            << QStringLiteral("elementshot: no picture: no element matches selectorQuery \"#nothing\"");
    QTest::newRow("elementshot, not a selector") << QStringLiteral("v0.elementshot('p:(\\n', 0, 0, 10, 10)") << QSize()
            << QStringLiteral("elementshot: no picture: selectorQuery \"p:(\\n\" does not parse");
    QTest::newRow("elementshot, no selector") << QStringLiteral("v0.elementshot('', -2147483648, -2147483648)") << QSize()
            << QStringLiteral("elementshot: no picture: selectorQuery is empty");
    QTest::newRow("elementshot, no width") << QStringLiteral("v0.elementshot('#flat', 0, 0, 2147483647, 2147483647)") << QSize()
            << QStringLiteral("elementshot: no picture: the element matching \"#flat\" is 0x10 px");
    QTest::newRow("elementgrab at the smallest ints") << QStringLiteral("v0.elementgrab(-2147483648, -2147483648)") << QSize(-1, 1500)
            << QString();
    QTest::newRow("elementgrab at the largest ints") << QStringLiteral("v0.elementgrab(2147483647, 2147483647)") << QSize(-1, 1500)
            << QString();
}

void tst_Capture::refusalsAreAtOnceAndSaid()
{
    QFETCH(QString, call);
    QFETCH(QSize, size);
    QFETCH(QString, line);

    QVERIFY(loadKnownPage(QString::fromLatin1(knownPage)));
    QElapsedTimer timer;
    timer.start();
    QString result;
    QStringList lines;
    {
        LogLines log("qxwebkit.capture");
        result = m_host->js(call).toString();
        lines = log.lines();
    }
    // Generous: a host call is not to hold the GUI thread for long.
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QStringLiteral("took %1 ms").arg(timer.elapsed())));
    QCOMPARE(lines, line.isEmpty() ? QStringList() : QStringList { line });
    if (size == QSize()) {
        QCOMPARE(result, QString());
        return;
    }
    const QImage image = decode(result);
    QCOMPARE(image.size(), QSize(size.width() < 0 ? page()->mainFrame()->contentsSize().width() : size.width(), size.height()));
    checkProbes(image, { { { 0, 0 }, size.width() < 0 ? red : black } });
}

void tst_Capture::viewNeverShown()
{
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    auto *plugin = qobject_cast<QxWebKitPluginInterface *>(loader.instance());
    QVERIFY(plugin);
    QScopedPointer<QObject> object(plugin->create(QStringLiteral(QxWebKitPluginInterface_mimeType), QUrl(), {}, {}));
    auto *view = qobject_cast<QWebView *>(object.data());
    QVERIFY(view);
    QSignalSpy loaded(view, &QWebView::loadFinished);
    view->setHtml(QStringLiteral("<body style='margin:0'><div style='width:300px;height:200px;background:#f00'></div></body>"));
    QVERIFY(!loaded.isEmpty() || loaded.wait());
    QVERIFY(!view->isVisible());
    const QSize contents = view->page()->mainFrame()->contentsSize();
    auto screenshot = [view] {
        QString result;
        QMetaObject::invokeMethod(view, "screenshot", Q_RETURN_ARG(QString, result));
        return decode(result);
    };

    // QtWebKit gives the page of a widget that was never shown the widget's
    // default size as its viewport; that size comes back.
    const QSize viewport = view->page()->viewportSize();
    QVERIFY(!viewport.isNull());
    QImage image = screenshot();
    QCOMPARE(image.size(), contents);
    checkProbes(image, { { { 10, 10 }, red }, { { 299, 199 }, red } });
    QCOMPARE(view->page()->viewportSize(), viewport);

    // A viewport of 0 by 0 is not restored: the page keeps its contents size.
    view->page()->setViewportSize(QSize(0, 0));
    const QSize laidOutAtZero = view->page()->mainFrame()->contentsSize();
    QCOMPARE(laidOutAtZero, QSize(300, 200));
    image = screenshot();
    QCOMPARE(image.size(), laidOutAtZero);
    checkProbes(image, { { { 10, 10 }, red }, { { 299, 199 }, red } });
    QCOMPARE(view->page()->viewportSize(), laidOutAtZero);
}

void tst_Capture::tallPageIsComplete()
{
    const QList<QPair<int, QString>> blocks { { 0, QStringLiteral("#f00") }, { 32700, QStringLiteral("#0f0") },
                                              { 50000, QStringLiteral("#00f") }, { 69900, QStringLiteral("#ff0") } };
    QVERIFY(loadKnownPage(tallPage(70000, blocks)));
    const QSize viewport = page()->viewportSize();

    const QImage image = decode(m_host->js(QStringLiteral("v0.screenshot()")).toString());
    QCOMPARE(image.height(), 70000);
    // Each block's first and last row, across the band boundary at 32767 too.
    checkProbes(image, { { { 10, 50 }, red }, { { 10, 32700 }, green }, { { 10, 32766 }, green },
                         { { 10, 32767 }, green }, { { 10, 32799 }, green }, { { 10, 32800 }, white },
                         { { 10, 50000 }, blue }, { { 10, 50099 }, blue }, { { 10, 69900 }, yellow },
                         { { 10, 69999 }, yellow }, { { 400, 60000 }, white } });
    QCOMPARE(page()->viewportSize(), viewport);

    // A rectangle far down the page, and an element taller than one band.
    checkProbes(decode(m_host->js(QStringLiteral("v0.screenshot(0, 69990, 20, 20)")).toString()),
                { { { 5, 5 }, yellow }, { { 5, 15 }, black } });
    m_host->viewJs(QStringLiteral("var d = document.createElement('div'); d.id = 'deep';"
                                  "d.style.cssText = 'position:absolute;left:500px;top:0;width:10px;height:40000px;background:#f00';"
                                  "d.innerHTML = \"<div style='margin-top:39000px;height:1000px;background:#00f'></div>\";"
                                  "document.body.appendChild(d);"));
    const QImage deep = decode(m_host->js(QStringLiteral("v0.elementshot('#deep')")).toString());
    QCOMPARE(deep.size(), QSize(10, 40000));
    checkProbes(deep, { { { 5, 100 }, red }, { { 5, 38000 }, red }, { { 5, 39500 }, blue }, { { 5, 39999 }, blue } });
    m_loaded.clear();
}

void tst_Capture::widePageIsComplete()
{
    QVERIFY(loadKnownPage(QStringLiteral(
            "<html><body style='margin:0'><div id='wide' style='position:relative;width:40000px;height:200px;background:#f00'>"
            "<div style='position:absolute;left:35000px;top:50px;width:100px;height:100px;background:#00f'></div>"
            "</div></body></html>")));
    const QImage page = decode(m_host->js(QStringLiteral("v0.screenshot()")).toString());
    QVERIFY(page.width() >= 40000);
    checkProbes(page, { { { 10, 10 }, red }, { { 33000, 10 }, red }, { { 35050, 100 }, blue }, { { 39999, 10 }, red } });
    const QImage element = decode(m_host->js(QStringLiteral("v0.elementshot('#wide')")).toString());
    QCOMPARE(element.size(), QSize(40000, 200));
    checkProbes(element, { { { 33000, 10 }, red }, { { 35050, 100 }, blue }, { { 39999, 199 }, red } });
}

void tst_Capture::pageOverTheCapIsComplete()
{
    // 90,000 rows at the view's width need more than the 256 MiB one picture may take.
    QVERIFY(loadKnownPage(tallPage(90000, { { 0, QStringLiteral("#f00") }, { 60000, QStringLiteral("#00f") },
                                            { 89900, QStringLiteral("#0f0") } })));
    const QSize viewport = page()->viewportSize();
    const QSize contents = page()->mainFrame()->contentsSize();
    const qint64 wholePicture = qint64(contents.width()) * contents.height() * 4;
    QVERIFY(wholePicture > QxPageCapture::maxImageBytes);

    // The peak is measured from here on: the picture is rendered band by band.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
    clearRefs.close();
    const qint64 before = memoryKiB("VmRSS:");
    QString result = m_host->js(QStringLiteral("v0.screenshot()")).toString();
    const qint64 growth = (memoryKiB("VmHWM:") - before) * 1024;
    QCOMPARE(page()->viewportSize(), viewport);
    if (peakReset)
        QVERIFY2(growth < wholePicture / 4, qPrintable(QStringLiteral("grew by %1 MiB").arg(growth >> 20)));

    const QImage image = decode(result);
    result.clear();
    QCOMPARE(image.size(), contents);
    checkProbes(image, { { { 10, 50 }, red }, { { 10, 60000 }, blue }, { { 10, 60099 }, blue },
                         { { 10, 89900 }, green }, { { 10, 89999 }, green }, { { 400, 89950 }, white },
                         { { 10, 60100 }, white } });

    // An element over the cap, and a rectangle of the page past its end.
    const QImage element = decode(m_host->js(QStringLiteral("v0.elementshot('body')")).toString());
    QCOMPARE(element.size(), contents);
    checkProbes(element, { { { 10, 60050 }, blue }, { { 10, 89999 }, green } });
    const QImage past = decode(m_host->js(QStringLiteral("v0.screenshot(0, 89950, %1, 90000)").arg(contents.width())).toString());
    QCOMPARE(past.size(), QSize(contents.width(), 90000));
    checkProbes(past, { { { 10, 10 }, green }, { { 10, 49 }, green }, { { 10, 50 }, black }, { { 10, 89999 }, black } });
    m_loaded.clear();
}

void tst_Capture::streamedMatchesOnePiece_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QRect>("rect");

    QTest::newRow("whole page") << QString() << QRect();
    QTest::newRow("rectangle across a tile edge") << QString() << QRect(-20, 30000, 700, 8000);
    QTest::newRow("element") << QStringLiteral("#list") << QRect();
    QTest::newRow("rectangle of the element") << QStringLiteral("#list") << QRect(30, 30000, 300, 20000);
}

void tst_Capture::streamedMatchesOnePiece()
{
    // Text, gradients, borders and rounded corners down more than one tile of 32767 px.
    QFETCH(QString, selector);
    QFETCH(QRect, rect);
    QString html = QStringLiteral("<html><body style='margin:0;font:14px sans-serif'><div id='list' style='margin:8px'>");
    for (int i = 0; i < 900; ++i) {
        html += QStringLiteral("<p style='margin:0;height:40px;border:1px solid #036;border-radius:9px;"
                               "background:linear-gradient(90deg,#fc0,#06c %1%)'>Line %2 <b>bold</b></p>").arg(i % 100).arg(i);
    }
    QVERIFY(loadKnownPage(html + QStringLiteral("</div></body></html>")));
    QVERIFY(page()->mainFrame()->contentsSize().height() > 32767);

    const QString args = QStringLiteral("%1, %2, %3, %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    const QImage onePiece = decode(m_host->js(selector.isEmpty() ? QStringLiteral("v0.screenshot(%1)").arg(args)
                                                                 : QStringLiteral("v0.elementshot('%1', %2)").arg(selector, args)).toString());
    QVERIFY(!onePiece.isNull());
    ImageSink sink;
    QVERIFY(selector.isEmpty() ? QxPageCapture::streamScreenshot(page(), rect.x(), rect.y(), rect.width(), rect.height(), 1, &sink)
                               : QxPageCapture::streamElementshot(page(), selector, rect.x(), rect.y(), rect.width(), rect.height(), 1, &sink));
    QVERIFY(sink.bands() > 1);
    QCOMPARE(firstDifference(sink.image(), onePiece), QString());
}

void tst_Capture::bandJoinsAreSeamless_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("bandHeight");

    QTest::newRow("whole page") << QString() << QRect() << 61;
    QTest::newRow("rectangle partly off the page") << QString() << QRect(-7, -13, 640, 1200) << 50;
    QTest::newRow("element") << QStringLiteral("#shapes") << QRect() << 47;
    QTest::newRow("rectangle inside the element") << QStringLiteral("#shapes") << QRect(25, 140, 300, 700) << 64;
}

void tst_Capture::bandJoinsAreSeamless()
{
    // Shapes that Qt or WebKit clip before they are rasterised, or paint
    // through layers sized by the clip, of every height up to about 100 px,
    // one under another so that every band join cuts through several.
    QFETCH(QString, selector);
    QFETCH(QRect, rect);
    QFETCH(int, bandHeight);
    QString html = QStringLiteral("<html><body style='margin:0;font:15px serif;background:#f6f6f6'><div id='shapes' style='margin:9px'>");
    const char *borders[] = { "solid", "dotted", "dashed", "double" };
    const char *bullets[] = { "square", "disc", "circle" };
    for (int i = 0; i < 24; ++i) {
        html += QStringLiteral("<div style='margin:5px %1px;height:%2px;border:%3px %4 #036;border-radius:%5px;"
                               "background:%6;box-shadow:%7px %8px %9px rgba(0,0,0,.5);text-shadow:1px 1px %10px #c00'>"
                               "<span style='display:inline-block;transform:rotate(%11deg)'>Turned %12 gyp</span> <i>italic</i> "
                               "<u>under</u> <svg width='60' height='%13'><circle cx='30' cy='%14' r='%15' stroke='green' "
                               "stroke-width='1.7' fill='#ff0'/><path d='M0 0 L60 %13' stroke='#00f' stroke-width='2.5'/></svg>"
                               "<ul style='display:inline-block;margin:0'><li style='list-style:%16'>item</li></ul>"
                               "<span style='opacity:.6;outline:2px dotted red'>faint</span></div>")
                        .arg(i % 13).arg(20 + i * 7 % 70).arg(1 + i % 4).arg(QLatin1String(borders[i % 4])).arg(3 + i % 17)
                        .arg(i % 2 ? QStringLiteral("linear-gradient(%1deg,#fc0,#06c)").arg(i * 37)
                                   : QStringLiteral("radial-gradient(circle,#fff,#c30)"))
                        .arg(i % 7).arg(i % 5).arg(1 + i % 9).arg(i % 4).arg(i * 7 % 90 - 45).arg(i)
                        .arg(20 + i % 30).arg(10 + i % 15).arg(8 + i % 9).arg(QLatin1String(bullets[i % 3]));
    }
    QVERIFY(loadKnownPage(html + QStringLiteral("</div></body></html>")));

    const QString args = QStringLiteral("%1, %2, %3, %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    const QImage onePiece = decode(m_host->js(selector.isEmpty() ? QStringLiteral("v0.screenshot(%1)").arg(args)
                                                                 : QStringLiteral("v0.elementshot('%1', %2)").arg(selector, args)).toString());
    QVERIFY(!onePiece.isNull());
    const auto stream = [&](ImageSink *sink, QxTileCanvas *canvas) {
        return selector.isEmpty()
                       ? QxPageCapture::streamScreenshot(page(), rect.x(), rect.y(), rect.width(), rect.height(), 1, sink, canvas)
                       : QxPageCapture::streamElementshot(page(), selector, rect.x(), rect.y(), rect.width(), rect.height(), 1,
                                                          sink, canvas);
    };
    ImageSink sink(bandHeight);
    QVERIFY(stream(&sink, nullptr));
    QVERIFY(sink.bands() > 10);
    QCOMPARE(firstDifference(sink.image(), onePiece), QString());
    // On a canvas that painted the other rows' pictures, of other sizes,
    // nothing of theirs shows.
    ImageSink again(bandHeight);
    QVERIFY(stream(&again, &m_canvas));
    QCOMPARE(firstDifference(again.image(), onePiece), QString());
}

void tst_Capture::streamedAtScale()
{
    QVERIFY(loadKnownPage(QString::fromLatin1(knownPage)));
    const QSize contents = page()->mainFrame()->contentsSize();
    ImageSink sink;
    QVERIFY(QxPageCapture::streamScreenshot(page(), 0, 0, 0, 0, 2, &sink));
    QCOMPARE(sink.image().size(), contents * 2);
    checkProbes(sink.image(), { { { 199, 99 }, red }, { { 201, 101 }, white }, { { 510, 290 }, blue }, { { 20, 2900 }, yellow } });

    QVERIFY(QxPageCapture::streamElementshot(page(), QStringLiteral("#green"), 0, 0, 0, 0, 1.5, &sink));
    QCOMPARE(sink.image().size(), QSize(450, 300));
    checkProbes(sink.image(), { { { 2, 2 }, green }, { { 80, 65 }, blue }, { { 449, 299 }, green } });

    QVERIFY(!QxPageCapture::streamElementshot(page(), QStringLiteral("#nothing"), 0, 0, 0, 0, 1, &sink));
    QVERIFY(!QxPageCapture::streamScreenshot(page(), 0, 0, -1, 5, 1, &sink));
    QVERIFY(!QxPageCapture::streamScreenshot(page(), 0, 0, 0, 0, qQNaN(), &sink));
}

namespace {

// A document of four pages with headings, loaded in a bare page.
bool loadDocument(QWebPage *page)
{
    QSignalSpy loaded(page, &QWebPage::loadFinished);
    page->mainFrame()->setHtml(QStringLiteral("<title>Doc</title><h1>One</h1><div style='height:3000px'></div>"
                                              "<h2>Two</h2><div style='height:1000px'></div>"));
    return loaded.count() > 0 || loaded.wait(10000);
}

} // namespace

void tst_Capture::pdfPrinterRefuses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withFrame");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no frame") << QStringLiteral("%1/doc.pdf") << false << QStringLiteral("no frame");
    QTest::newRow("a directory") << QStringLiteral("%1") << true << QStringLiteral("is not a file");
    QTest::newRow("no directory") << QStringLiteral("%1/missing/doc.pdf") << true << QStringLiteral("no directory");
    QTest::newRow("no room on the page") << QStringLiteral("%1/margins.pdf") << true << QStringLiteral("no room");
}

void tst_Capture::pdfPrinterRefuses()
{
    QFETCH(QString, path);
    QFETCH(bool, withFrame);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QWebPage page;
    QVERIFY(loadDocument(&page));
    QxPdfOptions options;
    if (path.endsWith(QLatin1String("margins.pdf")))
        options.margins = QMarginsF(110, 10, 110, 10);
    QxPdfPrinter printer;
    QSignalSpy finished(&printer, &QxPdfPrinter::finished);
    const LogLines log("qxwebkit.capture");
    QVERIFY(!printer.print(withFrame ? page.mainFrame() : nullptr, path.arg(dir.path()), options));
    QVERIFY2(printer.errorString().contains(reason), qPrintable(printer.errorString()));
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(QLatin1String("QxPdfPrinter::print: refused: ")));
    QVERIFY(!printer.isBusy());
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

void tst_Capture::pdfPrinterFinishesLater()
{
    QTemporaryDir dir;
    QWebPage page;
    QVERIFY(loadDocument(&page));
    QxPdfPrinter printer;
    QSignalSpy progress(&printer, &QxPdfPrinter::progress);
    QSignalSpy finished(&printer, &QxPdfPrinter::finished);
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    QxPdfOptions options;
    options.footerCenter = QStringLiteral("[page]/[pages]");
    QVERIFY(printer.print(page.mainFrame(), path, options));
    QVERIFY(printer.isBusy());
    // A second print waits for the first.
    const LogLines log("qxwebkit.capture");
    QVERIFY(!printer.print(page.mainFrame(), dir.filePath(QStringLiteral("other.pdf")), options));
    QCOMPARE(log.lines().size(), 1);
    QCOMPARE(finished.count(), 0);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(finished.first().at(1).toString(), path);
    QVERIFY(!printer.isBusy());
    QVERIFY(printer.pageCount() >= 3);
    // One signal a page, the last with the number printed.
    QCOMPARE(progress.count(), printer.pageCount());
    QCOMPARE(progress.last().at(0).toInt(), printer.pageCount());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.endsWith("%%EOF\n"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("other.pdf"))));
}

void tst_Capture::pdfPrinterCancelLeavesTheTarget()
{
    QTemporaryDir dir;
    QWebPage page;
    QVERIFY(loadDocument(&page));
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    QxPdfPrinter printer;
    QSignalSpy finished(&printer, &QxPdfPrinter::finished);
    QVERIFY(printer.print(page.mainFrame(), path, QxPdfOptions()));
    printer.cancel();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(printer.errorString(), QStringLiteral("cancelled"));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "doc.pdf" });
}

QTEST_MAIN(tst_Capture)
#include "tst_capture.moc"
