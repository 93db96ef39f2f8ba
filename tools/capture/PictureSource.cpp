// SPDX-License-Identifier: MIT
#include "PictureSource.h"

#include "CaptureReport.h"

#include <QxPageCapture.h>
#include <QxTileCanvas.h>

#include <QtWebKit/QWebElement>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <cmath>

namespace {

// The tool paints its pictures one after another, on the GUI thread: on one
// canvas, each finds the pages of the last one's rows backed.
QxTileCanvas *canvas()
{
    static QxTileCanvas canvas;
    return &canvas;
}

} // namespace

PictureSource::PictureSource(QWebPage *page, const CaptureOptions &options)
    : m_page(page)
    , m_options(options)
{
    QSize source;
    if (options.selector.isEmpty()) {
        source = page->mainFrame()->contentsSize();
        if (source.isEmpty()) {
            m_problem = QStringLiteral("nothing to capture: the page is empty");
            return;
        }
    } else {
        const QWebElement element = QxPageCapture::matchingElement(page, options.selector);
        source = element.geometry().size();
        if (element.isNull()) {
            m_problem = QStringLiteral("nothing to capture: no element matches the selector %1").arg(options.selector);
            return;
        }
        if (source.isEmpty()) {
            m_problem = QStringLiteral("nothing to capture: the element matching %1 is %2")
                                .arg(options.selector, CaptureReport::sizeText(source));
            return;
        }
    }
    const QRect &rect = options.rect;
    if (!rect.isNull() && (rect.x() >= source.width() || rect.y() >= source.height())) {
        m_problem = QStringLiteral("nothing to capture: the --rect offset %1,%2 lies outside %3 (%4)")
                            .arg(rect.x())
                            .arg(rect.y())
                            .arg(options.selector.isEmpty() ? QStringLiteral("the page") : QStringLiteral("the element"),
                                 CaptureReport::sizeText(source));
        return;
    }
    const QSize cssSize = rect.isNull() ? source : rect.size();
    m_size = QSize(int(std::ceil(cssSize.width() * options.scale)), int(std::ceil(cssSize.height() * options.scale)));
}

bool PictureSource::stream(QxBandSink *sink) const
{
    const QRect &rect = m_options.rect;
    if (m_options.selector.isEmpty())
        return QxPageCapture::streamScreenshot(m_page, rect.x(), rect.y(), rect.width(), rect.height(), m_options.scale,
                                               sink, canvas());
    return QxPageCapture::streamElementshot(m_page, m_options.selector, rect.x(), rect.y(), rect.width(), rect.height(),
                                            m_options.scale, sink, canvas());
}
