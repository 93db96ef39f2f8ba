// SPDX-License-Identifier: MIT
#ifndef QXBANDSINK_H
#define QXBANDSINK_H

#include <QtCore/QSize>

class QImage;

// Takes a picture band by band, top to bottom, so that no more than one band
// of it is ever held in memory: begin() with the whole size, then bands of
// Format_RGB32 rows as wide as the picture, then finish(). A band's rows lie
// one after another (bytesPerLine() is four bytes a pixel) and stay valid
// only until writeBand() returns.
class QxBandSink
{
public:
    virtual ~QxBandSink();

    // False from any of them stops the capture.
    virtual bool begin(const QSize &size) = 0;
    virtual bool writeBand(const QImage &band) = 0;
    virtual bool finish() = 0;

    // The most rows a band of a picture `width` pixels wide may have: about
    // 16 MiB of them. A band may have fewer (it never spans the line where a
    // tile of a one-piece render ends).
    virtual int bandHeight(int width) const;
};

#endif // QXBANDSINK_H
