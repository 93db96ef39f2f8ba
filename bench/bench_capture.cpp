// SPDX-License-Identifier: MIT
// Page capture beside bare QtWebKit doing the same work, in one run.
//
// The view side is a QxWebView made by the built plug-in, its capture slots
// called through its meta-object as the script bridge calls them. The bare
// side is a plain QWebView showing the same page: QWebFrame::render into a
// QImage, PNG through QImage::save, base64. Pairs are named <figure>/bare and
// <figure>/qx so that scripts/bench.sh prints their ratio:
//   FullPage          a whole 1280 x 8000 page; bare is one render of it
//   Rect400x300       a 400 x 300 rectangle of a 1280 x 20000 page; bare renders
//                     that rectangle alone
//   RectVsWholePage   the same rectangle; bare renders the whole page first and
//                     cuts the rectangle out of it

#include "TestHost.h"
#include <QxWebKitPluginInterface.h>

#include <benchmark/benchmark.h>

#include <QtCore/QBuffer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPluginLoader>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>

#include <memory>

namespace {

const QSize viewportSize(1280, 800);
const QRect rectangle(400, 10000, 400, 300);

// Text, rules and coloured blocks down the whole height.
QString longPage(int height)
{
    QString html = QStringLiteral("<html><body style='margin:0;width:1280px;height:%1px;font:15px sans-serif'>").arg(height);
    for (int top = 0; top + 100 <= height; top += 100) {
        html += QStringLiteral("<div style='position:absolute;top:%1px;left:0;width:1280px;height:100px'>"
                               "<div style='float:left;width:120px;height:80px;margin:10px;background:rgb(%2,%3,200)'></div>"
                               "<p>Row %1: the quick brown fox jumps over the lazy dog, <b>bold</b> and <i>italic</i> text "
                               "that wraps across the line of a wide page so that the encoder has detail to write.</p></div>")
                        .arg(top)
                        .arg((top / 100 * 37) % 256)
                        .arg((top / 100 * 91) % 256);
    }
    return html + QStringLiteral("</body></html>");
}

bool load(QWebView *view, const QString &html)
{
    bool done = false;
    const QMetaObject::Connection connection = QObject::connect(view, &QWebView::loadFinished, [&] { done = true; });
    view->setHtml(html);
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QObject::disconnect(connection);
    view->page()->setViewportSize(viewportSize);
    return done;
}

QString toBase64Png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG", -1);
    return QString::fromLatin1(bytes.toBase64());
}

// Bare QtWebKit: the page laid out at its full size, `rect` rendered alone.
QString bareRect(QWebPage *page, const QRect &rect)
{
    const QSize old = page->viewportSize();
    page->setViewportSize(page->mainFrame()->contentsSize());
    QImage image(rect.size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.translate(-rect.topLeft());
        page->mainFrame()->render(&painter, QRegion(rect));
    }
    const QString result = toBase64Png(image);
    page->setViewportSize(old);
    return result;
}

// Bare QtWebKit: the whole page in one render, then the rectangle cut out.
QString bareWholeThenCut(QWebPage *page, const QRect &rect)
{
    const QSize old = page->viewportSize();
    const QSize contents = page->mainFrame()->contentsSize();
    page->setViewportSize(contents);
    QImage image(contents, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        page->mainFrame()->render(&painter, QRegion());
    }
    const QString result = toBase64Png(rect.isNull() ? image : image.copy(rect));
    page->setViewportSize(old);
    return result;
}

struct Pages {
    QPluginLoader loader { QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE) };
    std::unique_ptr<QObject> qxLong;
    std::unique_ptr<QObject> qxTall;
    std::unique_ptr<QWebView> bareLong;
    std::unique_ptr<QWebView> bareTall;
    bool ready = false;

    Pages()
    {
        auto *plugin = qobject_cast<QxWebKitPluginInterface *>(loader.instance());
        if (!plugin)
            return;
        const QString mime = QStringLiteral(QxWebKitPluginInterface_mimeType);
        qxLong.reset(plugin->create(mime, QUrl(), {}, {}));
        qxTall.reset(plugin->create(mime, QUrl(), {}, {}));
        bareLong.reset(new QWebView);
        bareTall.reset(new QWebView);
        const QString longHtml = longPage(8000);
        const QString tallHtml = longPage(20000);
        ready = qxView(qxLong.get()) && qxView(qxTall.get())
                && load(qxView(qxLong.get()), longHtml) && load(qxView(qxTall.get()), tallHtml)
                && load(bareLong.get(), longHtml) && load(bareTall.get(), tallHtml);
    }
    static QWebView *qxView(QObject *object) { return qobject_cast<QWebView *>(object); }
};

Pages *pages()
{
    static Pages instance;
    return instance.ready ? &instance : nullptr;
}

QString qxScreenshot(QObject *view, const QRect &rect)
{
    QString result;
    QMetaObject::invokeMethod(view, "screenshot", Q_RETURN_ARG(QString, result), Q_ARG(int, rect.x()),
                              Q_ARG(int, rect.y()), Q_ARG(int, rect.width()), Q_ARG(int, rect.height()));
    return result;
}

enum class Side {

    Bare,

    Qx,

};
void FullPage(benchmark::State &state, Side side)
{
    Pages *p = pages();
    if (!p) {
        state.SkipWithError("the plug-in or the pages did not load");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString result = side == Side::Bare ? bareWholeThenCut(p->bareLong->page(), QRect())
                                                  : qxScreenshot(p->qxLong.get(), QRect());
        bytes = result.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["base64_bytes"] = double(bytes);
}

void Rect400x300(benchmark::State &state, Side side)
{
    Pages *p = pages();
    if (!p) {
        state.SkipWithError("the plug-in or the pages did not load");
        return;
    }
    for (auto _ : state) {
        const QString result = side == Side::Bare ? bareRect(p->bareTall->page(), rectangle)
                                                  : qxScreenshot(p->qxTall.get(), rectangle);
        benchmark::DoNotOptimize(result.size());
    }
}

void RectVsWholePage(benchmark::State &state, Side side)
{
    Pages *p = pages();
    if (!p) {
        state.SkipWithError("the plug-in or the pages did not load");
        return;
    }
    for (auto _ : state) {
        const QString result = side == Side::Bare ? bareWholeThenCut(p->bareTall->page(), rectangle)
                                                  : qxScreenshot(p->qxTall.get(), rectangle);
        benchmark::DoNotOptimize(result.size());
    }
}

} // namespace

BENCHMARK_CAPTURE(FullPage, bare, Side::Bare)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(FullPage, qx, Side::Qx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Rect400x300, bare, Side::Bare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rect400x300, qx, Side::Qx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RectVsWholePage, bare, Side::Bare)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(RectVsWholePage, qx, Side::Qx)->Unit(benchmark::kMillisecond);
