// SPDX-License-Identifier: MIT
#include "QxPageCapture.h"

#include "QxBandSink.h"
#include "QxPngStreamWriter.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtWebKit/QWebElement>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// The raster paint engine drops everything at or past device coordinate
// 32767, so bigger pictures are painted in tiles of at most this many pixels a
// side, each from the device origin. A picture that fits takes one pass.
const int tileSide = 32767;

// A picture past the cap is rendered in bands of at most this many bytes.
const qint64 bandBytes = qint64(16) * 1024 * 1024;

// Deflate codes at best about 1032 input bytes in one output byte.
const qint64 deflateBestRatio = 1032;

bool fitsCap(qint64 width, qint64 height)
{
    // Divided rather than multiplied: the sizes come from the host unchecked.
    return width > 0 && height > 0 && width <= QxPageCapture::maxImageBytes / 4 / height;
}

// The width x height part of image at (left, top), as an image of its own
// that paints straight into image's pixels.
QImage window(QImage *image, int left, int top, int width, int height)
{
    return QImage(image->scanLine(top) + left * 4, width, height, image->bytesPerLine(), QImage::Format_RGB32);
}

// Paints the part of the frame inside pageRect (page coordinates) into target
// with its top-left corner at targetPos; nothing outside pageRect is rendered.
void renderFrameRect(QWebFrame *frame, const QRect &pageRect, QImage *target, const QPoint &targetPos)
{
    for (int top = 0; top < pageRect.height(); top += tileSide) {
        for (int left = 0; left < pageRect.width(); left += tileSide) {
            const QRect tile(pageRect.left() + left, pageRect.top() + top,
                             qMin(tileSide, pageRect.width() - left), qMin(tileSide, pageRect.height() - top));
            QImage pixels = window(target, targetPos.x() + left, targetPos.y() + top, tile.width(), tile.height());
            pixels.fill(Qt::white);
            QPainter painter(&pixels);
            painter.translate(-tile.topLeft());
            frame->render(&painter, QRegion(tile));
        }
    }
}

// The element at its own size on white, or a null image.
QImage renderElement(QWebElement element)
{
    const QSize size = element.geometry().size();
    if (!fitsCap(size.width(), size.height()))
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    if (size.width() <= tileSide && size.height() <= tileSide) {
        QPainter painter(&image);
        element.render(&painter);
        return image;
    }
    // With a clip, the element paints that part of itself (element
    // coordinates) at the device origin.
    for (int top = 0; top < size.height(); top += tileSide) {
        for (int left = 0; left < size.width(); left += tileSide) {
            const QRect tile(left, top, qMin(tileSide, size.width() - left), qMin(tileSide, size.height() - top));
            QImage pixels = window(&image, left, top, tile.width(), tile.height());
            QPainter painter(&pixels);
            element.render(&painter, tile);
        }
    }
    return image;
}

// The rectangle of source at (x, y), of the rectangle's size, black where it
// leaves source. Computed in 64 bits: the host may pass any int.
QImage cut(const QImage &source, int x, int y, int width, int height)
{
    if (!fitsCap(width, height))
        return QImage();
    const qint64 left = qMax<qint64>(x, 0);
    const qint64 top = qMax<qint64>(y, 0);
    const qint64 right = qMin<qint64>(qint64(x) + width, source.width());
    const qint64 bottom = qMin<qint64>(qint64(y) + height, source.height());
    if (x == 0 && y == 0 && width == source.width() && height == source.height())
        return source;
    QImage result(width, height, QImage::Format_RGB32);
    if (result.isNull())
        return result;
    result.fill(Qt::black);
    for (qint64 row = top; row < bottom && left < right; ++row) {
        std::memcpy(result.scanLine(int(row - y)) + (left - x) * 4,
                    source.constScanLine(int(row)) + left * 4, size_t(right - left) * 4);
    }
    return result;
}

// What a streamed picture shows: a page or an element, in its own
// coordinates. paint() draws the part inside clip with those coordinates
// as the painter's. grid is where the one-piece render starts its tiles:
// streamed tiles meet at the same lines, so antialiased edges match.
struct Source {
    QRect bounds;
    QPoint grid;
    std::function<void(QPainter *painter, const QRect &clip)> paint;
};

Source frameSource(QWebFrame *frame, const QSize &contents, int x, int y)
{
    return { QRect(QPoint(0, 0), contents), QPoint(qMax(x, 0), qMax(y, 0)),
             [frame](QPainter *painter, const QRect &clip) { frame->render(painter, QRegion(clip)); } };
}

Source elementSource(const QWebElement &element)
{
    return { QRect(QPoint(0, 0), element.geometry().size()), QPoint(0, 0),
             [element](QPainter *painter, const QRect &clip) {
                 painter->translate(clip.topLeft());
                 QWebElement(element).render(painter, clip);
             } };
}

// The first picture row (or column) after `from` on which a tile of the
// one-piece render starts, when picture row 0 lies `offset` past a tile line.
int nextGridLine(int from, qint64 offset)
{
    const qint64 into = ((offset + from) % tileSide + tileSide) % tileSide;
    return int(qMin<qint64>(INT_MAX, from + (tileSide - into)));
}

// Rows [top, top + band->height()) of the picture whose pixel (u, v) shows
// the source at origin + (u, v) / scale: black off the source, white where
// it paints nothing. At scale 1 each tile gets exactly the transform and clip
// of the one-piece render, and so the same pixels.
void renderBand(const Source &source, const QPointF &origin, qreal scale, qint64 top, QImage *band)
{
    band->fill(Qt::black);
    const QRectF onSource((source.bounds.left() - origin.x()) * scale, (source.bounds.top() - origin.y()) * scale - top,
                          source.bounds.width() * scale, source.bounds.height() * scale);
    // Intersected in floating point first: origin may be any int.
    const QRect covered = (onSource & QRectF(band->rect())).toAlignedRect() & band->rect();
    for (int left = covered.left(); left <= covered.right();) {
        const int right = qMin(covered.right() + 1, scale == 1 ? nextGridLine(left, qint64(origin.x()) - source.grid.x())
                                                               : left + tileSide);
        const QRect tile(left, covered.top(), right - left, covered.height());
        left = right;
        const QRectF seen(origin.x() + tile.left() / scale, origin.y() + (top + tile.top()) / scale,
                          tile.width() / scale, tile.height() / scale);
        const QRect clip = (seen & QRectF(source.bounds)).toAlignedRect() & source.bounds;
        QImage pixels = window(band, tile.left(), tile.top(), tile.width(), tile.height());
        pixels.fill(Qt::white);
        if (clip.isEmpty())
            continue;
        QPainter painter(&pixels);
        painter.translate(-tile.left(), -(top + tile.top()));
        if (scale != 1)
            painter.scale(scale, scale);
        painter.translate(-origin);
        source.paint(&painter, clip);
    }
}

// The rectangle of source at (x, y), width x height source units, at scale,
// band by band into sink.
bool streamPicture(const Source &source, int x, int y, int width, int height, qreal scale, QxBandSink *sink)
{
    if (width <= 0 || height <= 0 || !std::isfinite(scale) || scale <= 0)
        return false;
    const double outWidth = std::ceil(width * scale);
    const double outHeight = std::ceil(height * scale);
    if (outWidth > INT_MAX || outHeight > INT_MAX || outWidth * 4 > QxPageCapture::maxImageBytes)
        return false;
    const QSize size { int(outWidth), int(outHeight) };
    const int rows = int(qBound<qint64>(1, bandBytes / 4 / size.width(), tileSide));
    QImage band(size.width(), qMin(rows, size.height()), QImage::Format_RGB32);
    if (band.isNull() || !sink->begin(size))
        return false;
    for (int top = 0; top < size.height();) {
        int bottom = int(qMin<qint64>(size.height(), qint64(top) + band.height()));
        if (scale == 1)
            bottom = qMin(bottom, nextGridLine(top, qint64(y) - source.grid.y()));
        QImage pixels = window(&band, 0, 0, size.width(), bottom - top);
        renderBand(source, QPointF(x, y), scale, top, &pixels);
        if (!sink->writeBand(pixels))
            return false;
        top = bottom;
    }
    return sink->finish();
}

// The picture as an image result, encoded as it is rendered. Empty when its
// PNG could not fit in a QString's base64 even at deflate's best.
QString streamedResult(const Source &source, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0 || (qint64(width) * 3 + 1) / deflateBestRatio > QxPageCapture::maxResultBytes / height)
        return QString();
    QByteArray png;
    QxPngStreamWriter writer([&png](const char *data, qint64 size) {
        if (size > QxPageCapture::maxResultBytes - png.size())
            return false;
        png.append(data, int(size));
        return true;
    });
    if (!streamPicture(source, x, y, width, height, 1, &writer))
        return QString();
    return QString::fromLatin1(png.toBase64());
}

// The selector's meaning cannot change inside :matches(...) when its
// brackets and quotes balance.
bool balanced(const QString &selector)
{
    int depth = 0;
    QChar quote;
    for (int i = 0; i < selector.size(); ++i) {
        const QChar c = selector.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
            if (--depth < 0)
                return false;
        }
    }
    return depth == 0 && quote.isNull();
}

// The first element of the frame's document matching the selector, the
// root element included: QWebElement::findFirst searches below an element
// only, so the root is asked whether its children have a matching parent.
QWebElement firstMatch(QWebFrame *frame, const QString &selector)
{
    const QWebElement root = frame->documentElement();
    if (root.isNull() || selector.isEmpty())
        return QWebElement();
    if (balanced(selector) && !root.findFirst(QStringLiteral(":root:matches(%1) > *").arg(selector)).isNull())
        return root;
    return root.findFirst(selector);
}

// Runs capture with the page laid out at its full contents size, then puts
// the viewport back (a view never laid out keeps the contents size).
template<typename Capture>
auto atContentsSize(QWebPage *page, Capture capture)
{
    const QSize oldViewport = page->viewportSize();
    page->setViewportSize(page->mainFrame()->contentsSize());
    auto result = capture();
    if (oldViewport != QSize(0, 0))
        page->setViewportSize(oldViewport);
    return result;
}

// A rectangle with a zero side means the whole of what is captured.
void sizeOrWhole(const QSize &whole, int &width, int &height)
{
    if (width == 0 || height == 0) {
        width = whole.width();
        height = whole.height();
    }
}

} // namespace

namespace QxPageCapture {

QString imageResult(const QImage &image)
{
    if (image.isNull())
        return QString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!image.save(&buffer, "PNG", -1))
        return QString();
    buffer.close();
    return QString::fromLatin1(bytes.toBase64());
}

QString screenshot(QWebPage *page, int x, int y, int width, int height)
{
    QWebFrame *frame = page->mainFrame();
    const QSize contents = frame->contentsSize();
    sizeOrWhole(contents, width, height);

    return atContentsSize(page, [&] {
        if (!fitsCap(width, height))
            return streamedResult(frameSource(frame, contents, x, y), x, y, width, height);
        // Only the asked rectangle is rendered, into an image of its size;
        // where it leaves the page it is black, as a cut of the whole page would be.
        const qint64 left = qMax<qint64>(x, 0);
        const qint64 top = qMax<qint64>(y, 0);
        const qint64 right = qMin<qint64>(qint64(x) + width, contents.width());
        const qint64 bottom = qMin<qint64>(qint64(y) + height, contents.height());
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull())
            return QString();
        const bool onPage = left == x && top == y && right == qint64(x) + width && bottom == qint64(y) + height;
        if (!onPage)
            image.fill(Qt::black);
        if (left < right && top < bottom) {
            renderFrameRect(frame, QRect(int(left), int(top), int(right - left), int(bottom - top)),
                            &image, QPoint(int(left - x), int(top - y)));
        }
        return imageResult(image);
    });
}

bool streamScreenshot(QWebPage *page, int x, int y, int width, int height, qreal scale, QxBandSink *sink)
{
    QWebFrame *frame = page->mainFrame();
    const QSize contents = frame->contentsSize();
    sizeOrWhole(contents, width, height);
    return atContentsSize(page, [&] {
        return streamPicture(frameSource(frame, contents, x, y), x, y, width, height, scale, sink);
    });
}

QString elementshot(QWebPage *page, const QString &selectorQuery, int x, int y, int width, int height)
{
    const QWebElement element = firstMatch(page->mainFrame(), selectorQuery);
    if (element.isNull())
        return QString();
    const QSize size = element.geometry().size();
    sizeOrWhole(size, width, height);
    if (!fitsCap(size.width(), size.height()) || !fitsCap(width, height)) {
        if (size.isEmpty())
            return QString();
        return streamedResult(elementSource(element), x, y, width, height);
    }
    return imageResult(cut(renderElement(element), x, y, width, height));
}

QSize elementSize(QWebPage *page, const QString &selectorQuery)
{
    const QWebElement element = firstMatch(page->mainFrame(), selectorQuery);
    return element.isNull() ? QSize() : element.geometry().size();
}

bool streamElementshot(QWebPage *page, const QString &selectorQuery, int x, int y, int width, int height,
                       qreal scale, QxBandSink *sink)
{
    const QWebElement element = firstMatch(page->mainFrame(), selectorQuery);
    const QSize size = element.geometry().size();
    if (element.isNull() || size.isEmpty())
        return false;
    sizeOrWhole(size, width, height);
    return streamPicture(elementSource(element), x, y, width, height, scale, sink);
}

QString elementgrab(QWebPage *page, int x, int y)
{
    QWebFrame *frame = page->mainFrame();
    // QtWebKit's hit-test result crashes when asked for the element of a
    // document without a document element (a page may remove it).
    if (frame->documentElement().isNull())
        return QString();
    const QWebElement element = frame->hitTestContent(QPoint(x, y)).element();
    if (element.isNull())
        return QString();
    const QSize size = element.geometry().size();
    if (!fitsCap(size.width(), size.height()))
        return size.isEmpty() ? QString() : streamedResult(elementSource(element), 0, 0, size.width(), size.height());
    return imageResult(renderElement(element));
}

} // namespace QxPageCapture
