#ifndef QXPAGECAPTURE_H
#define QXPAGECAPTURE_H

#include <QtCore/QString>

class QImage;
class QWebPage;

// Pictures of a page as image results: a PNG file in standard base64 with no
// prefix and no line breaks; the empty string means no picture.
namespace QxPageCapture {

// The most bytes one capture image may take (RGB32, four bytes a pixel):
// QImage itself sets no bound, so a huge page must not take the process down.
constexpr qint64 maxImageBytes = qint64(256) * 1024 * 1024;

QString imageResult(const QImage &image);

QString screenshot(QWebPage *page, int x, int y, int width, int height);
QString elementshot(QWebPage *page, const QString &selectorQuery, int x, int y, int width, int height);
QString elementgrab(QWebPage *page, int x, int y);

} // namespace QxPageCapture

#endif // QXPAGECAPTURE_H
