#include "QxPageCapture.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWebKit/QWebElement>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

namespace {

// QPainter loses everything drawn past about 32767 device pixels, so tall
// pictures are rendered in bands of this height and copied together.
const int tileHeight = 4096;

bool fitsCap(int width, int height)
{
    return width > 0 && height > 0 && qint64(width) * height * 4 <= QxPageCapture::maxImageBytes;
}

QImage filledImage(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_RGB32);
    if (!image.isNull())
        image.fill(color);
    return image;
}

// Renders the part of the frame inside pageRect (page coordinates) into
// target at targetOffset; only that part is rendered.
void renderFrameRegion(QWebFrame *frame, const QRect &pageRect, QImage *target, const QPoint &targetOffset)
{
    for (int top = pageRect.top(); top <= pageRect.bottom(); top += tileHeight) {
        const QRect band(pageRect.left(), top, pageRect.width(), qMin(tileHeight, pageRect.bottom() - top + 1));
        QImage tile = filledImage(band.width(), band.height(), Qt::white);
        if (tile.isNull())
            return;
        {
            QPainter painter(&tile);
            painter.translate(-band.topLeft());
            frame->render(&painter, QRegion(band));
        }
        const int destX = targetOffset.x() + band.left() - pageRect.left();
        const int destY = targetOffset.y() + band.top() - pageRect.top();
        const int rowBytes = band.width() * 4;
        for (int row = 0; row < band.height(); ++row)
            memcpy(target->scanLine(destY + row) + destX * 4, tile.constScanLine(row), size_t(rowBytes));
    }
}

QString renderElement(QWebElement element, const QRect &rect, bool cut)
{
    const QSize size = element.geometry().size();
    if (!fitsCap(size.width(), size.height()))
        return QString();
    QImage image = filledImage(size.width(), size.height(), Qt::white);
    if (image.isNull())
        return QString();
    {
        QPainter painter(&image);
        element.render(&painter);
    }
    if (!cut)
        return QxPageCapture::imageResult(image);
    int width = rect.width();
    int height = rect.height();
    if (width == 0 || height == 0) {
        width = size.width();
        height = size.height();
    }
    if (!fitsCap(width, height))
        return QString();
    return QxPageCapture::imageResult(image.copy(rect.x(), rect.y(), width, height));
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

QString screenshot(QWebPage *page, const QRect &requested)
{
    QWebFrame *frame = page->mainFrame();
    if (!frame)
        return QString();
    const QSize contents = frame->contentsSize();
    int width = requested.width();
    int height = requested.height();
    if (width == 0 || height == 0) {
        width = contents.width();
        height = contents.height();
    }

    const QSize oldViewport = page->viewportSize();
    page->setViewportSize(contents);

    QString result;
    if (fitsCap(width, height)) {
        const QRect rect(requested.x(), requested.y(), width, height);
        const QRect onPage = rect.intersected(QRect(QPoint(0, 0), contents));
        // Black where the rectangle leaves the page, as a cut of the whole page would be.
        QImage image = filledImage(width, height, onPage == rect ? Qt::white : Qt::black);
        if (!image.isNull()) {
            if (!onPage.isEmpty())
                renderFrameRegion(frame, onPage, &image, onPage.topLeft() - rect.topLeft());
            result = imageResult(image);
        }
    }

    if (oldViewport != QSize(0, 0))
        page->setViewportSize(oldViewport);
    return result;
}

QString elementshot(QWebPage *page, const QString &selectorQuery, const QRect &rect)
{
    QWebFrame *frame = page->mainFrame();
    if (!frame || selectorQuery.isEmpty())
        return QString();
    QWebElement element = frame->findFirstElement(selectorQuery);
    if (element.isNull())
        return QString();
    return renderElement(element, rect, true);
}

QString elementgrab(QWebPage *page, const QPoint &point)
{
    QWebFrame *frame = page->mainFrame();
    if (!frame)
        return QString();
    QWebElement element = frame->hitTestContent(point).element();
    if (element.isNull())
        return QString();
    return renderElement(element, QRect(), false);
}

void printPreview(QWebView *view)
{
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewDialog dialog(&printer, view, Qt::WindowFlags());
    QObject::connect(&dialog, SIGNAL(paintRequested(QPrinter*)), view, SLOT(print(QPrinter*)));
    dialog.exec();
}

} // namespace QxPageCapture
