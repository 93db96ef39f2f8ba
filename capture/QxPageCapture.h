// SPDX-License-Identifier: MIT
#ifndef QXPAGECAPTURE_H
#define QXPAGECAPTURE_H

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtWebKit/QWebElement>

class QImage;
class QWebPage;
class QxBandSink;
class QxTileCanvas;

// Pictures of a page as image results: a PNG file in standard base64 with no
// prefix and no line breaks; the empty string means no picture.
namespace QxPageCapture {

// The most bytes a capture picture may take in one piece (RGB32, four bytes
// a pixel). A larger one is rendered and encoded in bands instead, so that
// memory holds one band and the compressed output, never the whole picture.
constexpr qint64 maxImageBytes = qint64(256) * 1024 * 1024;

// The most pixels a picture of the capture slots may have (1280 x 104,857,
// say); a larger one is refused at once. Encoding takes time however little
// there is to render (two and a half seconds for this many black pixels),
// and a host call must not hold the GUI thread for long.
constexpr qint64 maxPicturePixels = qint64(1) << 27;

// The longest PNG an image result can carry: its base64 text, 4 characters
// for every 3 bytes, must fit in one QString (1,073,741,810 characters).
constexpr qint64 maxResultBytes = qint64(1073741810) / 4 * 3;

// Even a PNG that does not compress at all (3 bytes a pixel, a filter byte a
// row, chunk and block framing) fits: every picture within the bound has a result.
// Whether a width x height picture fits in one piece. Divided rather than
// multiplied: the sides may be anything a host or a page gives.
constexpr bool fitsOnePiece(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= maxImageBytes / 4 / height;
}

static_assert(maxPicturePixels * 4 + maxPicturePixels * 4 / 512 + 4096 <= maxResultBytes,
              "a picture within the bound must fit in an image result");

QString imageResult(const QImage &image);

QString screenshot(QWebPage *page, int x, int y, int width, int height);
QString elementshot(QWebPage *page, const QString &selectorQuery, int x, int y, int width, int height);
QString elementgrab(QWebPage *page, int x, int y);

// The pictures of screenshot and elementshot, at `scale` device pixels per
// CSS pixel, handed to sink band by band whatever their size (the slots'
// bound is theirs alone), each band's pixels those of a one-piece render.
// False when there is no picture (see the slots) or the sink stopped. The
// bands are painted on canvas when one is given, which keeps the memory of
// the last band's rows for the next picture, else on a canvas of their own.
bool streamScreenshot(QWebPage *page, int x, int y, int width, int height, qreal scale, QxBandSink *sink,
                      QxTileCanvas *canvas = nullptr);
// The first element matching the selector as elementshot finds it, the root
// element included; a null element when none matches.
QWebElement matchingElement(QWebPage *page, const QString &selectorQuery);
bool streamElementshot(QWebPage *page, const QString &selectorQuery, int x, int y, int width, int height,
                       qreal scale, QxBandSink *sink, QxTileCanvas *canvas = nullptr);

} // namespace QxPageCapture

#endif // QXPAGECAPTURE_H
