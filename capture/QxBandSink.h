// SPDX-License-Identifier: MIT
#ifndef QXBANDSINK_H
#define QXBANDSINK_H

#include <QtCore/QSize>

class QImage;

// Takes a picture band by band, top to bottom, so that no more than one band
// of it is ever held in memory: begin() with the whole size, then bands of
// Format_RGB32 rows as wide as the picture, then finish().
class QxBandSink
{
public:
    virtual ~QxBandSink();

    // False from any of them stops the capture.
    virtual bool begin(const QSize &size) = 0;
    virtual bool writeBand(const QImage &band) = 0;
    virtual bool finish() = 0;
};

#endif // QXBANDSINK_H
