#include "QxPageCapture.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtWebKit/QWebElement>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <cstring>

namespace {

// The raster paint engine drops everything at or past device coordinate
// 32767, so bigger pictures are painted in tiles of at most this many pixels a
// side, each from the device origin. A picture that fits takes one pass.
const int tileSide = 32767;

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
    if (width == 0 || height == 0) {
        width = contents.width();
        height = contents.height();
    }

    const QSize oldViewport = page->viewportSize();
    page->setViewportSize(contents);

    // Only the asked rectangle is rendered, into an image of its size; where
    // it leaves the page it is black, as a cut of the whole page would be.
    QString result;
    if (fitsCap(width, height)) {
        const qint64 left = qMax<qint64>(x, 0);
        const qint64 top = qMax<qint64>(y, 0);
        const qint64 right = qMin<qint64>(qint64(x) + width, contents.width());
        const qint64 bottom = qMin<qint64>(qint64(y) + height, contents.height());
        QImage image(width, height, QImage::Format_RGB32);
        if (!image.isNull()) {
            const bool onPage = left == x && top == y && right == qint64(x) + width && bottom == qint64(y) + height;
            if (!onPage)
                image.fill(Qt::black);
            if (left < right && top < bottom) {
                renderFrameRect(frame, QRect(int(left), int(top), int(right - left), int(bottom - top)),
                                &image, QPoint(int(left - x), int(top - y)));
            }
            result = imageResult(image);
        }
    }

    // A view that was never laid out keeps the contents size.
    if (oldViewport != QSize(0, 0))
        page->setViewportSize(oldViewport);
    return result;
}

QString elementshot(QWebPage *page, const QString &selectorQuery, int x, int y, int width, int height)
{
    if (selectorQuery.isEmpty())
        return QString();
    const QWebElement element = page->mainFrame()->findFirstElement(selectorQuery);
    if (element.isNull())
        return QString();
    const QImage image = renderElement(element);
    if (image.isNull())
        return QString();
    if (width == 0 || height == 0) {
        width = image.width();
        height = image.height();
    }
    return imageResult(cut(image, x, y, width, height));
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
    return imageResult(renderElement(element));
}

} // namespace QxPageCapture
