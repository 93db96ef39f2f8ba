// SPDX-License-Identifier: MIT
#include "QxPageCapture.h"

#include "QxBandSink.h"
#include "QxPngStreamWriter.h"
#include "QxTileCanvas.h"
#include <QxLogging.h>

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

// Bigger pictures are painted in tiles of at most this many pixels a side,
// each from the device origin. A picture that fits takes one pass.
const int tileSide = QxTileCanvas::maxSide;

// The width x height part of image at (left, top), as an image of its own
// that paints straight into image's pixels.
QImage window(QImage *image, int left, int top, int width, int height)
{
    return QImage(image->scanLine(top) + left * 4, width, height, image->bytesPerLine(), QImage::Format_RGB32);
}

QImage window(const QImage &image, int left, int top, int width, int height)
{
    return QImage(image.constScanLine(top) + left * 4, width, height, image.bytesPerLine(), QImage::Format_RGB32);
}

// The part of the width x height rectangle at (x, y) that lies on a source
// of `size`, empty when none does. Computed in 64 bits: the host may pass any int.
QRect onSource(const QSize &size, int x, int y, int width, int height)
{
    const qint64 left = qMax<qint64>(x, 0);
    const qint64 top = qMax<qint64>(y, 0);
    const qint64 right = qMin<qint64>(qint64(x) + width, size.width());
    const qint64 bottom = qMin<qint64>(qint64(y) + height, size.height());
    return left < right && top < bottom ? QRect(int(left), int(top), int(right - left), int(bottom - top)) : QRect();
}

// Whether the overlap found by onSource is the whole rectangle.
bool isWhole(const QRect &overlap, int x, int y, int width, int height)
{
    return overlap.x() == x && overlap.y() == y && overlap.width() == width && overlap.height() == height;
}

// Paints a picture of `size` into target at targetPos, in tiles that the
// raster engine takes whole; paint() draws the tile (picture coordinates) at
// the painter's origin. A picture that fits takes one pass.
void paintInTiles(const QSize &size, QImage *target, const QPoint &targetPos,
                  const std::function<void(QPainter *painter, const QRect &tile)> &paint)
{
    for (int top = 0; top < size.height(); top += tileSide) {
        for (int left = 0; left < size.width(); left += tileSide) {
            const QRect tile(left, top, qMin(tileSide, size.width() - left), qMin(tileSide, size.height() - top));
            QImage pixels = window(target, targetPos.x() + left, targetPos.y() + top, tile.width(), tile.height());
            QPainter painter(&pixels);
            paint(&painter, tile);
        }
    }
}

// Paints the part of the frame inside pageRect (page coordinates) into target
// with its top-left corner at targetPos; nothing outside pageRect is rendered.
void renderFrameRect(QWebFrame *frame, const QRect &pageRect, QImage *target, const QPoint &targetPos)
{
    window(target, targetPos.x(), targetPos.y(), pageRect.width(), pageRect.height()).fill(Qt::white);
    paintInTiles(pageRect.size(), target, targetPos, [&](QPainter *painter, const QRect &tile) {
        const QRect onPage = tile.translated(pageRect.topLeft());
        painter->translate(-onPage.topLeft());
        frame->render(painter, QRegion(onPage));
    });
}

// The element at its own size on white, or a null image.
QImage renderElement(QWebElement element)
{
    const QSize size = element.geometry().size();
    if (!QxPageCapture::fitsOnePiece(size.width(), size.height()))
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
    paintInTiles(size, &image, QPoint(0, 0), [&](QPainter *painter, const QRect &tile) { element.render(painter, tile); });
    return image;
}

// The rectangle of source at (x, y), of the rectangle's size, black where it
// leaves source.
QImage cut(const QImage &source, int x, int y, int width, int height)
{
    if (!QxPageCapture::fitsOnePiece(width, height))
        return QImage();
    if (x == 0 && y == 0 && width == source.width() && height == source.height())
        return source;
    QImage result(width, height, QImage::Format_RGB32);
    if (result.isNull())
        return result;
    result.fill(Qt::black);
    const QRect overlap = onSource(source.size(), x, y, width, height);
    for (int row = overlap.top(); row < overlap.top() + overlap.height(); ++row) {
        std::memcpy(result.scanLine(int(row - qint64(y))) + (overlap.left() - qint64(x)) * 4,
                    source.constScanLine(row) + overlap.left() * 4, size_t(overlap.width()) * 4);
    }
    return result;
}

// How far past a band's top and bottom (and the picture's sides) each band
// is painted. Qt clips some shapes before it rasterises them (thin and thick
// strokes, transformed rectangles) and WebKit sizes its shadow and gradient
// layers by the clip, so such a shape straddling a band join comes out as it
// does in one piece only when the clip lies well past the join.
const int joinMargin = 128;

// What a streamed picture shows, a page or an element, in its own
// coordinates. paint() draws the part inside clip, with those coordinates as
// the painter's. footprint is what a one-piece render of the picture paints:
// on devices of tiles from its top-left corner, no more than 32767 pixels a
// side. A band is painted on a device of the same tile, in the same device
// coordinates, so that its pixels are those of the one-piece render.
struct Source {
    QRect footprint;
    std::function<void(QPainter *painter, const QRect &clip)> paint;
};

// A one-piece screenshot renders the rectangle's part on the page alone.
Source frameSource(QWebFrame *frame, const QSize &contents, int x, int y, int width, int height)
{
    return { onSource(contents, x, y, width, height), [frame](QPainter *painter, const QRect &clip) { frame->render(painter, QRegion(clip)); } };
}

// A one-piece elementshot renders the whole element, then cuts the rectangle.
Source elementSource(const QWebElement &element)
{
    return { QRect(QPoint(0, 0), element.geometry().size()),
             [element](QPainter *painter, const QRect &clip) {
                 // With a clip, the element paints that part of itself at the painter's origin.
                 painter->translate(clip.topLeft());
                 QWebElement(element).render(painter, clip);
             } };
}

// A stretch [from, to) of picture rows or columns, in 64 bits: the host's
// rectangle may lie anywhere in int.
struct Span {
    qint64 from;
    qint64 to;

    Span operator&(const Span &other) const { return { qMax(from, other.from), qMin(to, other.to) }; }
    bool isEmpty() const { return to <= from; }
    int length() const { return int(to - from); }
};

// The stretch of the one-piece tile of `footprint` (picture pixels) that
// holds `at`: tiles start on the footprint's first pixel.
Span tileAt(const Span &footprint, qint64 at)
{
    const qint64 into = ((at - footprint.from) % tileSide + tileSide) % tileSide;
    return Span { at - into, at - into + tileSide } & footprint;
}

// Streams the rectangle of source at (x, y), width x height source units,
// at scale, band by band into sink.
class BandPainter
{
public:
    BandPainter(const Source &source, int x, int y, qreal scale, const QSize &size, QxTileCanvas *canvas)
        : m_source(source)
        , m_origin(x, y)
        , m_scale(scale)
        , m_size(size)
        , m_canvas(canvas ? canvas : &m_ownCanvas)
    {
        const QRect &footprint = source.footprint;
        if (!footprint.isEmpty()) {
            m_columns = { qint64(std::floor((footprint.left() - qint64(x)) * scale)),
                          qint64(std::ceil((footprint.left() + qint64(footprint.width()) - x) * scale)) };
            m_rows = { qint64(std::floor((footprint.top() - qint64(y)) * scale)),
                       qint64(std::ceil((footprint.top() + qint64(footprint.height()) - y) * scale)) };
        }
    }

    // The first row after `from` on which a tile of the one-piece render starts.
    int nextTileRow(int from) const
    {
        if (m_rows.isEmpty() || from >= m_rows.to)
            return m_size.height();
        if (from < m_rows.from)
            return int(qMin<qint64>(m_rows.from, m_size.height()));
        return int(qMin<qint64>(tileAt(m_rows, from).to, m_size.height()));
    }

    // Rows [top, bottom), within one tile row, handed to sink: black off the
    // source, white where it paints nothing.
    bool writeBand(int top, int bottom, QxBandSink *sink)
    {
        const Span rows = Span { top, bottom } & m_rows;
        const Span columns = Span { 0, m_size.width() } & m_columns;
        if (rows.isEmpty() || columns.isEmpty())
            return sink->writeBand(blackBand(bottom - top));
        const Span tileRows = tileAt(m_rows, rows.from);
        // One tile across the whole band: the band is that tile's rows, as painted.
        const Span firstTile = tileAt(m_columns, columns.from);
        if (rows.from == top && rows.to == bottom && firstTile.from == 0 && firstTile.to == m_size.width()) {
            QPoint deviceOrigin;
            const QImage device = paintTile(firstTile, tileRows, top, bottom, &deviceOrigin);
            if (device.isNull())
                return false;
            return sink->writeBand(window(device, 0, top - deviceOrigin.y(), m_size.width(), bottom - top));
        }
        QImage band = blackBand(bottom - top);
        if (band.isNull())
            return false;
        for (qint64 at = columns.from; at < columns.to;) {
            const Span tile = tileAt(m_columns, at);
            QPoint deviceOrigin;
            const QImage device = paintTile(tile, tileRows, top, bottom, &deviceOrigin);
            if (device.isNull())
                return false;
            const Span cut = tile & columns;
            for (qint64 row = rows.from; row < rows.to; ++row) {
                std::memcpy(band.scanLine(int(row - top)) + cut.from * 4,
                            device.constScanLine(int(row - deviceOrigin.y())) + (cut.from - deviceOrigin.x()) * 4,
                            size_t(cut.length()) * 4);
            }
            at = tile.to;
        }
        return sink->writeBand(band);
    }

private:
    // A picture-wide band of rows, black; the buffer is kept from band to band.
    QImage blackBand(int rows)
    {
        if (m_band.height() < rows)
            m_band = QImage(m_size.width(), rows, QImage::Format_RGB32);
        if (m_band.isNull())
            return m_band;
        QImage band = window(&m_band, 0, 0, m_size.width(), rows);
        band.fill(Qt::black);
        return band;
    }

    // Paints the tile columns x tileRows (picture pixels) as far as band rows
    // [top, bottom) need, on its tile's device; *deviceOrigin is the picture
    // pixel that the device's (0, 0) shows.
    QImage paintTile(const Span &columns, const Span &tileRows, int top, int bottom, QPoint *deviceOrigin)
    {
        const QSize tileSize(columns.length(), tileRows.length());
        const Span paintRows = Span { qint64(top) - joinMargin, qint64(bottom) + joinMargin } & tileRows;
        const Span paintColumns = Span { -joinMargin, qint64(m_size.width()) + joinMargin } & columns;
        int firstRow = 0;
        QImage device = m_canvas->rows(tileSize, int(paintRows.from - tileRows.from), int(paintRows.to - tileRows.from), &firstRow);
        if (device.isNull())
            return device;
        *deviceOrigin = QPoint(int(columns.from), int(tileRows.from + firstRow));
        const QRect onDevice(int(paintColumns.from - deviceOrigin->x()), int(paintRows.from - deviceOrigin->y()),
                             paintColumns.length(), paintRows.length());
        window(&device, onDevice.x(), onDevice.y(), onDevice.width(), onDevice.height()).fill(Qt::white);

        // The picture pixels painted, in source coordinates.
        const QRect &footprint = m_source.footprint;
        QRect clip;
        if (m_scale == 1) {
            clip = QRect(int(paintColumns.from + m_origin.x()), int(paintRows.from + m_origin.y()),
                         paintColumns.length(), paintRows.length())
                   & footprint;
        } else {
            const QRectF seen(m_origin.x() + paintColumns.from / m_scale, m_origin.y() + paintRows.from / m_scale,
                              paintColumns.length() / m_scale, paintRows.length() / m_scale);
            clip = (seen & QRectF(footprint)).toAlignedRect() & footprint;
        }
        if (clip.isEmpty())
            return device;
        QPainter painter(&device);
        painter.setClipRect(onDevice);
        if (m_scale == 1) {
            // In integers: the tile's corner on the source.
            painter.translate(-(deviceOrigin->x() + m_origin.x()), -(deviceOrigin->y() + m_origin.y()));
        } else {
            painter.translate(-*deviceOrigin);
            painter.scale(m_scale, m_scale);
            painter.translate(-m_origin);
        }
        m_source.paint(&painter, clip);
        return device;
    }

    const Source &m_source;
    const QPoint m_origin;
    const qreal m_scale;
    const QSize m_size;
    // The footprint on the picture; empty when the rectangle misses the source.
    Span m_columns { 0, 0 };
    Span m_rows { 0, 0 };
    QxTileCanvas m_ownCanvas;
    QxTileCanvas *const m_canvas;
    QImage m_band;
};

// The rectangle of source at (x, y), width x height source units, at scale,
// band by band into sink, painted on canvas or, when null, on one of its own.
bool streamPicture(const Source &source, int x, int y, int width, int height, qreal scale, QxBandSink *sink,
                   QxTileCanvas *canvas = nullptr)
{
    if (width <= 0 || height <= 0 || !std::isfinite(scale) || scale <= 0)
        return false;
    const double outWidth = std::ceil(width * scale);
    const double outHeight = std::ceil(height * scale);
    if (outWidth > INT_MAX || outHeight > INT_MAX || outWidth * 4 > QxPageCapture::maxImageBytes)
        return false;
    const QSize size { int(outWidth), int(outHeight) };
    const int rows = qBound(1, sink->bandHeight(size.width()), tileSide);
    if (!sink->begin(size))
        return false;
    BandPainter painter(source, x, y, scale, size, canvas);
    for (int top = 0; top < size.height();) {
        const int bottom = qMin(qMin<qint64>(size.height(), qint64(top) + rows), qint64(painter.nextTileRow(top)));
        if (!painter.writeBand(top, bottom, sink))
            return false;
        top = bottom;
    }
    return sink->finish();
}

// Every picture a slot refuses or fails to make leaves one line: the slot,
// the argument at fault and the reason.
void refuse(const char *slot, const QString &why)
{
    qCWarning(lcCapture, "%s: no picture: %s", slot, qUtf8Printable(why));
}

// Whether a width x height picture of `what` may be made; the slots keep to
// the bound so that they return in seconds whatever they are asked.
bool allowed(const char *slot, const QString &what, int width, int height)
{
    if (width < 0 || height < 0) {
        refuse(slot, width < 0 ? QStringLiteral("width %1 is negative").arg(width)
                               : QStringLiteral("height %1 is negative").arg(height));
        return false;
    }
    if (width == 0 || height == 0) {
        refuse(slot, QStringLiteral("%1 is %2x%3 px").arg(what).arg(width).arg(height));
        return false;
    }
    if (width > QxPageCapture::maxPicturePixels / height) {
        refuse(slot, QStringLiteral("width %1 by height %2 is past the bound of %3 px")
                             .arg(width)
                             .arg(height)
                             .arg(QxPageCapture::maxPicturePixels));
        return false;
    }
    if (width > QxPageCapture::maxImageBytes / 4) {
        refuse(slot, QStringLiteral("width %1 is past the %2 px that one band holds")
                             .arg(width)
                             .arg(QxPageCapture::maxImageBytes / 4));
        return false;
    }
    return true;
}

// A picture within the cap as an image result, by Qt's own PNG writer.
QString encoded(const char *slot, const QImage &image, const QSize &size)
{
    if (image.isNull()) {
        refuse(slot, QStringLiteral("no memory for a %1x%2 px picture").arg(size.width()).arg(size.height()));
        return QString();
    }
    const QString result = QxPageCapture::imageResult(image);
    if (result.isEmpty())
        refuse(slot, QStringLiteral("Qt's PNG writer failed"));
    return result;
}

// The picture as an image result, encoded as it is rendered.
QString streamedResult(const char *slot, const Source &source, int x, int y, int width, int height)
{
    QByteArray png;
    QxPngStreamWriter writer([&png](const char *data, qint64 size) {
        png.append(data, int(size));
        return true;
    });
    if (!streamPicture(source, x, y, width, height, 1, &writer)) {
        refuse(slot, writer.errorString().isEmpty() ? QStringLiteral("no memory to render a %1 px wide band").arg(width)
                                                    : QStringLiteral("the PNG encoder failed: %1").arg(writer.errorString()));
        return QString();
    }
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
QWebElement firstMatch(const QWebElement &root, const QString &selector)
{
    if (root.isNull() || selector.isEmpty())
        return QWebElement();
    if (balanced(selector) && !root.findFirst(QStringLiteral(":root:matches(%1) > *").arg(selector)).isNull())
        return root;
    return root.findFirst(selector);
}

// The element elementshot captures, or a null one, said why.
QWebElement findElement(QWebFrame *frame, const QString &selector)
{
    const char slot[] = "elementshot";
    const QWebElement root = frame->documentElement();
    if (selector.isEmpty()) {
        refuse(slot, QStringLiteral("selectorQuery is empty"));
        return QWebElement();
    }
    if (root.isNull()) {
        refuse(slot, QStringLiteral("the page has no document element to match selectorQuery %1").arg(QxLogging::quoted(selector)));
        return QWebElement();
    }
    const QWebElement element = firstMatch(root, selector);
    if (element.isNull()) {
        // A list holding a selector that does not parse matches nothing; "*" matches below any root with children.
        const bool parses = root.firstChild().isNull() || !root.findFirst(QStringLiteral("*, ") + selector).isNull();
        refuse(slot, parses ? QStringLiteral("no element matches selectorQuery %1").arg(QxLogging::quoted(selector))
                            : QStringLiteral("selectorQuery %1 does not parse").arg(QxLogging::quoted(selector)));
    }
    return element;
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
    const char slot[] = "screenshot";
    QWebFrame *frame = page->mainFrame();
    const QSize contents = frame->contentsSize();
    sizeOrWhole(contents, width, height);

    return atContentsSize(page, [&] {
        if (!allowed(slot, QStringLiteral("the page"), width, height))
            return QString();
        if (!QxPageCapture::fitsOnePiece(width, height))
            return streamedResult(slot, frameSource(frame, contents, x, y, width, height), x, y, width, height);
        // Only the asked rectangle is rendered, into an image of its size;
        // where it leaves the page it is black, as a cut of the whole page would be.
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull())
            return encoded(slot, image, QSize(width, height));
        const QRect onPage = onSource(contents, x, y, width, height);
        if (!isWhole(onPage, x, y, width, height))
            image.fill(Qt::black);
        if (!onPage.isEmpty())
            renderFrameRect(frame, onPage, &image, QPoint(int(onPage.x() - qint64(x)), int(onPage.y() - qint64(y))));
        return encoded(slot, image, QSize(width, height));
    });
}

bool streamScreenshot(QWebPage *page, int x, int y, int width, int height, qreal scale, QxBandSink *sink,
                      QxTileCanvas *canvas)
{
    QWebFrame *frame = page->mainFrame();
    const QSize contents = frame->contentsSize();
    sizeOrWhole(contents, width, height);
    return atContentsSize(page, [&] {
        return streamPicture(frameSource(frame, contents, x, y, width, height), x, y, width, height, scale, sink, canvas);
    });
}

QString elementshot(QWebPage *page, const QString &selectorQuery, int x, int y, int width, int height)
{
    const char slot[] = "elementshot";
    const QWebElement element = findElement(page->mainFrame(), selectorQuery);
    if (element.isNull())
        return QString();
    const QSize size = element.geometry().size();
    const QString what = QStringLiteral("the element matching %1").arg(QxLogging::quoted(selectorQuery));
    if (size.isEmpty()) {
        refuse(slot, QStringLiteral("%1 is %2x%3 px").arg(what).arg(size.width()).arg(size.height()));
        return QString();
    }
    // The bound is the picture's: a small rectangle of a huge element is fine.
    sizeOrWhole(size, width, height);
    if (!allowed(slot, what, width, height))
        return QString();
    if (!QxPageCapture::fitsOnePiece(size.width(), size.height()) || !QxPageCapture::fitsOnePiece(width, height))
        return streamedResult(slot, elementSource(element), x, y, width, height);
    return encoded(slot, cut(renderElement(element), x, y, width, height), QSize(width, height));
}

QWebElement matchingElement(QWebPage *page, const QString &selectorQuery)
{
    return firstMatch(page->mainFrame()->documentElement(), selectorQuery);
}

bool streamElementshot(QWebPage *page, const QString &selectorQuery, int x, int y, int width, int height,
                       qreal scale, QxBandSink *sink, QxTileCanvas *canvas)
{
    const QWebElement element = matchingElement(page, selectorQuery);
    const QSize size = element.geometry().size();
    if (element.isNull() || size.isEmpty())
        return false;
    sizeOrWhole(size, width, height);
    return streamPicture(elementSource(element), x, y, width, height, scale, sink, canvas);
}

QString elementgrab(QWebPage *page, int x, int y)
{
    const char slot[] = "elementgrab";
    QWebFrame *frame = page->mainFrame();
    // QtWebKit's hit-test result crashes when asked for the element of a
    // document without a document element (a page may remove it).
    if (frame->documentElement().isNull()) {
        refuse(slot, QStringLiteral("the page has no document element to find at x, y %1, %2").arg(x).arg(y));
        return QString();
    }
    const QWebElement element = frame->hitTestContent(QPoint(x, y)).element();
    if (element.isNull()) {
        refuse(slot, QStringLiteral("no element at x, y %1, %2").arg(x).arg(y));
        return QString();
    }
    const QSize size = element.geometry().size();
    if (!allowed(slot, QStringLiteral("the element at x, y %1, %2").arg(x).arg(y), size.width(), size.height()))
        return QString();
    if (!QxPageCapture::fitsOnePiece(size.width(), size.height()))
        return streamedResult(slot, elementSource(element), 0, 0, size.width(), size.height());
    return encoded(slot, renderElement(element), size);
}

} // namespace QxPageCapture
